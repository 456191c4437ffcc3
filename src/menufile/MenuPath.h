// Where the menu file is: KelvCook.Txt in a directory, found without regard to letter case, or
// a path the user named. Reading and appending both ask it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kc {

class MenuPath {
 public:
  static constexpr std::string_view kFileName = "KelvCook.Txt";

  // directory: "." for the current directory; empty means the same.
  explicit MenuPath(std::string directory) : directory_(std::move(directory)) {}

  // The path of the file to open: the exact name when it exists, else a name that differs only
  // in letter case, else the exact name.
  std::string Resolve() const;
  // Where a menu file that cannot be opened is created: the exact name, never another spelling.
  std::string ForCreating() const;
  // Uses this path as it stands for the menu file from now on (no search by letter case): for
  // a file the user names.
  void UseExact(std::string path) { exactPath_ = std::move(path); }

 private:
  std::string directory_;
  std::string exactPath_;  // when set, the menu file's path
};

}  // namespace kc
