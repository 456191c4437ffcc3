// The terminal front end: the program full screen in an ncursesw terminal.
#pragma once

#include "platform/RealPlatform.h"

namespace kc {

// Takes over the terminal, runs programMain on a program thread of its own and pumps terminal
// input on the calling thread until the program ends; the terminal is always given back as it
// was. Returns the program's exit status.
int RunTerminal(const ProgramMain& programMain, const FrontEndOptions& options);

}  // namespace kc
