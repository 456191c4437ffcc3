// The option every command takes: --file PATH, the menu file to work on. Without it, the menu
// file of the current directory, found as the screens find it.
#pragma once

#include <memory>
#include <string>

#include "cli/CommandSyntax.h"
#include "menufile/MenuFile.h"

namespace kc::cli {

class MenuFileOption {
 public:
  // Declares --file on the command.
  void Declare(CommandSyntax& syntax);
  // The menu file the command works on.
  std::unique_ptr<MenuFile> Open() const;

 private:
  std::string path_;  // empty: the menu file of the current directory
};

}  // namespace kc::cli
