// Reading the terminal description. term.h defines a macro for every capability name (lines,
// columns, ...), so it is kept to this file.
#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/terminal/CursesSession.h"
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

std::optional<std::vector<int>> DescriptionKeyCodes() {
  if (cur_term == nullptr) return std::nullopt;
  // Read only, as term.h allows: the extended capabilities' names (those of the booleans and the
  // numbers first) and their strings after the standard ones.
  const TERMTYPE& type = cur_term->type;
  if (type.ext_Names == nullptr || type.num_Strings < type.ext_Strings) return std::nullopt;
  const size_t names = size_t{type.ext_Booleans} + type.ext_Numbers;
  const size_t first = size_t{type.num_Strings} - type.ext_Strings;
  std::vector<int> codes;
  for (size_t n = 0; n < type.ext_Strings; ++n) {
    const char* name = type.ext_Names[names + n];
    const char* value = type.Strings[first + n];
    // Curses makes keys of the extended strings named k..., as of the standard ones.
    if (name == nullptr || name[0] != 'k' || value == nullptr ||
        reinterpret_cast<intptr_t>(value) == -1 || value[0] == '\0') {
      continue;
    }
    const int code = key_defined(value);
    if (code < 0) return std::nullopt;  // it leads to other keys: which code it has is unknown
    if (code > KEY_MAX) codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace kc
