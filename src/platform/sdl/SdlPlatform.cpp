#include "platform/sdl/SdlPlatform.h"

#include <SDL.h>

#include <utility>

namespace kc {

SdlPlatform::SdlPlatform(FrontEndOptions options, uint32_t wakeEventType)
    : RealPlatform(std::move(options)), wakeEventType_(wakeEventType) {}

void SdlPlatform::Present(const Screen& screen) noexcept {
  {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    latest_ = screen;
  }
  WakeWindow();
}

void SdlPlatform::Bell() noexcept {
  bells_.fetch_add(1, std::memory_order_acq_rel);
  WakeWindow();
}

void SdlPlatform::PrintFailed(std::string_view errorText) {
  {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    printFailure_ = std::string(errorText);
  }
  WakeWindow();
}

std::optional<std::string> SdlPlatform::TakePrintFailure() {
  std::lock_guard<std::mutex> lock(snapshotMutex_);
  return std::exchange(printFailure_, std::nullopt);
}

bool SdlPlatform::TakeSnapshot(Screen& into) {
  // Cleared before the copy: a Present after this point posts a fresh wake-up.
  wakePosted_.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> lock(snapshotMutex_);
  if (latest_.version == into.version || !latest_.pixels) return false;
  into = latest_;
  return true;
}

void SdlPlatform::WakeWindow() noexcept {
  // One wake-up in the queue is enough; the window thread takes whatever is newest.
  if (wakePosted_.exchange(true, std::memory_order_acq_rel)) return;
  SDL_Event event{};
  event.type = wakeEventType_;
  if (SDL_PushEvent(&event) != 1) wakePosted_.store(false, std::memory_order_release);
}

}  // namespace kc
