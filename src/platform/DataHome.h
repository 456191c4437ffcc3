// The data directory of the program started from the desktop's launcher (--data-home):
// ${XDG_DATA_HOME:-$HOME/.local/share}/kelvcook. The program changes into it before anything
// else, so the menu file and every relative path of the command line are taken from there.
#pragma once

#include <string>

namespace kc {

// The data directory for these values of XDG_DATA_HOME and HOME (either may be null). A value
// that is empty or not an absolute path counts as unset. Empty when neither gives a directory.
std::string DataHomePath(const char* xdgDataHome, const char* home);

// Creates `path` with its missing parents (new directories only for their owner, 0700) and
// makes it the current directory. Returns the empty text on success, else what went wrong.
std::string EnterDataHome(const std::string& path);

}  // namespace kc
