// The platform of the window front end: the shared real-machine parts plus presenting the
// console snapshot to the window thread and the bell.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/RealPlatform.h"

namespace kc {

class SdlPlatform : public RealPlatform {
 public:
  // wakeEventType: the SDL user event that wakes the window thread.
  SdlPlatform(FrontEndOptions options, uint32_t wakeEventType);

  // Program thread: keeps a copy of the snapshot (a short lock) and wakes the window thread.
  void Present(const Screen& screen) noexcept override;
  // Program thread: asks the window thread to sound the bell.
  void Bell() noexcept override;
  // Program thread: asks the window thread to say in the title that a print failed.
  void PrintFailed(std::string_view errorText) override;

  // Window thread: copies the latest snapshot into `into` when it is newer than into.version;
  // returns whether it did.
  bool TakeSnapshot(Screen& into);
  // Window thread: the error text of the last print that failed since the last call, if any.
  std::optional<std::string> TakePrintFailure();
  // Window thread: whether the program settled since the last call.
  bool TakeSettled() { return settled_.exchange(false, std::memory_order_acq_rel); }
  // Window thread: the bells asked for since the last call.
  int TakeBells() { return bells_.exchange(0, std::memory_order_acq_rel); }
  // Any thread: wakes the window thread out of its wait for events.
  void WakeWindow() noexcept;

 private:
  uint32_t wakeEventType_;
  std::mutex snapshotMutex_;
  Screen latest_;
  std::atomic<bool> wakePosted_{false};
  std::atomic<int> bells_{0};
  std::atomic<bool> settled_{false};

  void ProgramSettled() noexcept override {
    settled_.store(true, std::memory_order_release);
    WakeWindow();
  }
  std::optional<std::string> printFailure_;  // under snapshotMutex_
};

}  // namespace kc
