#include "cli/MenuReading.h"

#include "core/Error.h"

namespace kc::cli {
namespace {

constexpr std::string_view kTerminator = "**";

// The procedure lines up to the terminator, read into menu. An error ends them; its number is
// returned (0 when the terminator was read).
int ReadLines(MenuFile& file, Menu& menu) {
  try {
    for (;;) {
      std::string line = file.ReadItem();
      if (line == kTerminator) return 0;
      menu.lines.push_back(std::move(line));
    }
  } catch (const Error& e) {
    return e.number;
  }
}

}  // namespace

TitleList ReadTitles(MenuFile& file) {
  TitleList list;
  double count = 0;
  file.OpenForReading();  // a file that cannot be opened is the caller's error
  try {
    file.LoadTitleIndex(list.titles, count);
  } catch (const Error& e) {
    list.error = e.number;
  }
  file.CloseAll();
  list.count = static_cast<size_t>(count);
  return list;
}

MenuList ReadMenus(MenuFile& file) {
  MenuList list;
  file.OpenForReading();
  // The loop of the title index: one more menu, its title, the rest of it, until the data ends.
  for (;;) {
    Menu& menu = list.menus.emplace_back();
    try {
      menu.title = file.ReadItem();
    } catch (const Error& e) {
      list.error = e.number;
      break;
    }
    list.error = ReadLines(file, menu);
    if (list.error != 0 || file.AtEndOfData()) break;
  }
  file.CloseAll();
  return list;
}

FoundMenu ReadMenu(MenuFile& file, size_t reference) {
  FoundMenu result;
  file.OpenForReading();  // a file that cannot be opened is the caller's error
  try {
    result.found = file.FindMenu(static_cast<double>(reference));
    if (!result.found) return result;
    result.menu.title = file.ReadItem();
  } catch (const Error& e) {
    result.error = e.number;
    file.CloseAll();
    return result;
  }
  result.error = ReadLines(file, result.menu);
  file.CloseAll();
  return result;
}

}  // namespace kc::cli
