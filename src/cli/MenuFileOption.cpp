#include "cli/MenuFileOption.h"

namespace kc::cli {

void MenuFileOption::Declare(CommandSyntax& syntax) {
  syntax.Value("--file", path_, "the menu file (default: KelvCook.Txt here)", "PATH");
}

std::unique_ptr<MenuFile> MenuFileOption::Open() const {
  auto menuFile = std::make_unique<MenuFile>(".");
  if (!path_.empty()) menuFile->UseExactPath(path_);
  return menuFile;
}

}  // namespace kc::cli
