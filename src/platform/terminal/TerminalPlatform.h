// The platform the program thread sees in the terminal: the shared real-machine parts, with the
// snapshots, the bells and the settling handed over to the terminal thread, which a byte in its
// pipe wakes.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/RealPlatform.h"
#include "platform/frontend/SnapshotHandOver.h"

namespace kc {

class TerminalPlatform final : public RealPlatform {
 public:
  // wakeFd: the write end of the pipe that wakes the terminal thread.
  TerminalPlatform(FrontEndOptions options, int wakeFd);

  void Present(const ConsoleSnapshot& screen) noexcept override { handOver_.Put(screen); }
  void Bell() noexcept override { handOver_.Bell(); }
  // Program thread: asks the terminal thread to say in the terminal's title that a print failed.
  void PrintFailed(std::string_view errorText) override;

  // The snapshots, bells and settling for the terminal thread.
  SnapshotHandOver& HandOver() { return handOver_; }
  // Terminal thread: the error text of the last print that failed since the last call, if any.
  std::optional<std::string> TakePrintFailure();

 private:
  void ProgramSettled() noexcept override { handOver_.Settled(); }

  SnapshotHandOver handOver_;
  std::mutex printFailureMutex_;
  std::optional<std::string> printFailure_;  // under printFailureMutex_
};

}  // namespace kc
