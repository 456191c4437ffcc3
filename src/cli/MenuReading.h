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

// Every menu in file order, one at a time, counted exactly as ReadTitles counts them: what the
// commands read the file with, so that their memory does not grow with the file. Next gives the
// menus one by one; when a reading error ends the file early, the last menu it gives is the one
// the error stopped in (what was read of it, an empty title when not even that could be read),
// and Error tells the number. The file stays open until the stream ends or is destroyed.
class MenuStream {
 public:
  // Opens the file; throws Error when it cannot be opened.
  explicit MenuStream(MenuFile& file);
  ~MenuStream();
  MenuStream(const MenuStream&) = delete;
  MenuStream& operator=(const MenuStream&) = delete;

  // The next menu into menu, whose strings are reused; false when there is none.
  bool Next(Menu& menu);
  // Reads the next menu's title only (Title gives it), passing over its lines; false when there
  // is none. Counts as Next counts.
  bool NextTitle();
  const std::string& Title() const { return scratch_; }
  // Where the next menu's bytes begin in the file (before any zero bytes in front of it).
  uint64_t Offset() const { return file_.ReadOffset(); }
  // The menus given so far, the one an error stopped in included.
  size_t Count() const { return count_; }
  // The number of the error that ended the reading, 0 while there is none.
  int ErrorNumber() const { return error_; }

 private:
  void Finish();

  MenuFile& file_;
  size_t count_ = 0;
  int error_ = 0;
  bool done_ = false;
  std::vector<std::string> spare_;  // line strings kept for reuse, with their room
  std::string scratch_;             // the title NextTitle read
  std::string item_;                // the item Next reads, before it is known to be a line
};

// The number of menus, counted as ReadTitles counts them, and the error that ended the count.
// limit: stop once this many are counted (the rest of the file is not read).
struct CountedMenus {
  size_t count = 0;
  int error = 0;
};
CountedMenus CountMenus(MenuFile& file, size_t limit = static_cast<size_t>(-1));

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
