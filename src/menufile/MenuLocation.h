// Which menu file the program works on, the same rule for the screens and every command:
// --file PATH; else --data-home (the data home's file); else $KELVCOOK_FILE; else KelvCook.Txt in
// the current directory when it exists (any letter case); else the data home's when it exists;
// else the current directory, where the first save creates the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kc {

// What the rule is given: the command line's choice and the environment, read by the caller.
struct MenuSources {
  std::string fileOption;       // --file PATH; empty when not given
  bool dataHomeOption = false;  // --data-home
  std::string environmentFile;  // $KELVCOOK_FILE; empty when unset
  std::string dataHome;         // the data directory; empty when there is none
};

// Why the rule picked the file.
enum class MenuSource : uint8_t {
  FileOption,        // --file
  DataHomeOption,    // --data-home
  Environment,       // KELVCOOK_FILE
  CurrentDirectory,  // KelvCook.Txt found in the current directory
  DataHome,          // none here, the data home's taken
  NewHere,           // none anywhere: the current directory, created on the first save
};

struct MenuLocation {
  MenuSource source = MenuSource::NewHere;
  // Where the menu file is looked for by letter case: "." or the data home (empty for
  // --data-home without a data directory); unused for a path the user named.
  std::string directory = ".";
  // The path the user named (--file, KELVCOOK_FILE), used as it stands; else empty.
  std::string exactPath;
  // The file the rule picked, as it is now: the exact path, or the name found in directory.
  std::string path;
  bool exists = false;
};

// Applies the rule. Looks at the file system (which files exist) but changes nothing.
MenuLocation LocateMenuFile(const MenuSources& sources);

// Why, in words: "--file", "KELVCOOK_FILE", "the current directory", "the data home", ...
std::string_view MenuSourceText(MenuSource source);

// path made absolute against the current directory, without its "." parts.
std::string AbsoluteMenuPath(const std::string& path);

}  // namespace kc
