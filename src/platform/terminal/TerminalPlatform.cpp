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

}  // namespace kc
