// The data directory of the program started from the desktop's launcher (--data-home):
// ${XDG_DATA_HOME:-$HOME/.local/share}/kelvcook, where the menu file is kept. The current
// directory stays the one the program was started in, so the paths of the command line are
// taken from there.
#pragma once

#include <string>

namespace kc {

// The data directory for these values of XDG_DATA_HOME and HOME (either may be null). A value
// that is empty or not an absolute path counts as unset. Empty when neither gives a directory.
std::string DataHomePath(const char* xdgDataHome, const char* home);

// Creates `path` with its missing parents (new directories only for their owner, 0700); an
// existing directory is left as it is. Returns the empty text on success, else what went wrong.
std::string CreateDataHome(const std::string& path);

}  // namespace kc
