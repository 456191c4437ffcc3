// The title codes of the terminal curses runs on. term.h defines a macro for every capability
// name, so it is kept to this file.
#include <curses.h>
#include <term.h>

#include <cstdint>
#include <cstdlib>

#include "platform/terminal/TerminalTitle.h"

namespace kc {
namespace {

const char* StringCapability(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr gives (char*)-1 for a name that is no string capability.
  if (value == nullptr || reinterpret_cast<intptr_t>(value) == -1) return nullptr;
  return value;
}

}  // namespace

std::optional<TitleCodes> CurrentTitleCodes() {
  const char* term = std::getenv("TERM");
  const char* tmux = std::getenv("TMUX");
  const char* sty = std::getenv("STY");
  const bool gnuScreen = (sty != nullptr && *sty != '\0') && (tmux == nullptr || *tmux == '\0');
  return TitleCodesFor(term != nullptr ? term : "", StringCapability("tsl"),
                       StringCapability("fsl"), gnuScreen);
}

}  // namespace kc
