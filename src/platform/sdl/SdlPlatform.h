// The platform of the window front end: the shared real-machine parts plus presenting the
// console snapshot to the window thread and the bell.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/RealPlatform.h"
#include "platform/frontend/SnapshotHandOver.h"

namespace kc {

class SdlPlatform : public RealPlatform {
 public:
  // wakeEventType: the SDL user event that wakes the window thread.
  SdlPlatform(FrontEndOptions options, uint32_t wakeEventType);

  // Program thread: hands the snapshot over to the window thread.
  void Present(const ConsoleSnapshot& screen) noexcept override { handOver_.Put(screen); }
  // Program thread: asks the window thread to sound the bell.
  void Bell() noexcept override { handOver_.Bell(); }
  // Program thread: asks the window thread to say in the title that a print failed.
  void PrintFailed(std::string_view errorText) override;

  // The snapshots, bells and settling for the window thread.
  SnapshotHandOver& HandOver() { return handOver_; }
  // Window thread: the error text of the last print that failed since the last call, if any.
  std::optional<std::string> TakePrintFailure();

 private:
  void ProgramSettled() noexcept override { handOver_.Settled(); }

  SnapshotHandOver handOver_;
  std::mutex printFailureMutex_;
  std::optional<std::string> printFailure_;  // under printFailureMutex_
};

}  // namespace kc
