// The menus of the menu file as the screens read them: the titles numbered as the title list
// numbers them, one menu as the menu view reads it, and every menu in file order. The texts are
// the file's own bytes (code page 437).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "menufile/MenuFile.h"

namespace kc::cli {

struct Menu {
  std::string title;
  std::vector<std::string> lines;  // the procedure lines, without the terminator
  bool operator==(const Menu&) const = default;
};

// The title index as start-up loads it: titles 1 to count. error is the number that ended the
// loading early (0 when the file read to its end); the menus it counted stay counted.
struct TitleList {
  TitleIndex titles;
  size_t count = 0;
  int error = 0;
};
// Throws Error when the file cannot be opened.
TitleList ReadTitles(MenuFile& file);

// Every menu in file order, counted exactly as ReadTitles counts them. When error is not 0 the
// reading stopped inside the last menu of the list, which holds what was read of it (an empty
// title when not even that could be read).
struct MenuList {
  std::vector<Menu> menus;
  int error = 0;
};
// Throws Error when the file cannot be opened.
MenuList ReadMenus(MenuFile& file);

// Menu `reference` (1-based) as the menu view finds and reads it. found is false when the menu
// is not in the file; error is the number a failed reading stopped with (what was read of the
// menu stays in menu). Throws Error when the file cannot be opened.
struct FoundMenu {
  bool found = false;
  Menu menu;
  int error = 0;
};
FoundMenu ReadMenu(MenuFile& file, size_t reference);

}  // namespace kc::cli
