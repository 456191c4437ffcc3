/*
 * Carries print failures from the program thread to the window thread: the text is kept under a
 * mutex, and an SDL event wakes the reader.
 */
#include "platform/sdl/SdlPlatform.h"

#include <SDL.h>

#include <utility>

namespace kc {

SdlPlatform::SdlPlatform(FrontEndOptions options, uint32_t wakeEventType)
    : RealPlatform(std::move(options)), handOver_([wakeEventType] {
        SDL_Event event{};
        event.type = wakeEventType;
        return SDL_PushEvent(&event) == 1;
      }) {}

void SdlPlatform::PrintFailed(std::string_view errorText) {
  {
    std::lock_guard<std::mutex> lock(printFailureMutex_);
    printFailure_ = std::string(errorText);
  }
  // Comes after the text is stored, so the woken thread can find it.
  handOver_.Wake();
}

std::optional<std::string> SdlPlatform::TakePrintFailure() {
  std::lock_guard<std::mutex> lock(printFailureMutex_);
  return std::exchange(printFailure_, std::nullopt);
}

}  // namespace kc
