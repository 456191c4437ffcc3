/*
 * Carries a failed print's error text from the program thread to the terminal thread through one
 * mutex-guarded slot and a wake byte.
 */
#include "platform/terminal/TerminalPlatform.h"

#include <unistd.h>

#include <utility>

namespace kc {

TerminalPlatform::TerminalPlatform(FrontEndOptions options, int wakeFd)
    : RealPlatform(std::move(options)), handOver_([wakeFd] {
        // A full pipe wakes the terminal thread as well.
        const char byte = 'p';
        const ssize_t ignored = ::write(wakeFd, &byte, 1);
        (void)ignored;
        return true;
      }) {}

void TerminalPlatform::PrintFailed(std::string_view errorText) {
  {
    std::lock_guard<std::mutex> lock(printFailureMutex_);
    printFailure_ = std::string(errorText);
  }
  // Comes after the store and outside the lock, so the woken thread finds the text.
  handOver_.Wake();
}

std::optional<std::string> TerminalPlatform::TakePrintFailure() {
  std::lock_guard<std::mutex> lock(printFailureMutex_);
  // Empties the slot, so a text is returned once; an untaken one is overwritten by the next
  // failure.
  return std::exchange(printFailure_, std::nullopt);
}

}  // namespace kc
