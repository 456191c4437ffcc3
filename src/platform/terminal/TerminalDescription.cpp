// Reading the terminal description. term.h defines a macro for every capability name (lines,
// columns, ...), so it is kept to this file.
#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/terminal/TerminalCheck.h"

namespace kc {

TerminalFacts ReadTerminalFacts() {
  TerminalFacts facts;
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    facts.described = false;
    return facts;
  }
  facts.hardcopy = tigetflag("hc") > 0;
  facts.generic = tigetflag("gn") > 0;
  const char* cup = tigetstr("cup");
  // tigetstr gives (char*)-1 for a name that is no string capability.
  facts.cursorAddressing = cup != nullptr && reinterpret_cast<intptr_t>(cup) != -1;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    facts.height = size.ws_row;
    facts.width = size.ws_col;
    facts.sizeReported = true;
  } else {
    facts.height = std::max(0, tigetnum("lines"));
    facts.width = std::max(0, tigetnum("cols"));
    facts.sizeReported = false;
  }
  del_curterm(cur_term);
  return facts;
}

}  // namespace kc
