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

MenuStream::MenuStream(MenuFile& file) : file_(file) {
  file_.OpenForReading();  // a file that cannot be opened is the caller's error
}

MenuStream::~MenuStream() {
  if (!done_) file_.CloseAll();
}

void MenuStream::Finish() {
  done_ = true;
  file_.CloseAll();
}

// The loop of the title index: one more menu, its title, the rest of it, until the data ends.
bool MenuStream::Next(Menu& menu) {
  if (done_) return false;
  ++count_;
  // The lines are read into the strings the menu holds from the menu before, so that a file of
  // menus of like lengths is read without allocating; strings left over wait in spare_.
  size_t used = 0;
  const auto keepUsed = [&] {
    while (menu.lines.size() > used) {
      spare_.push_back(std::move(menu.lines.back()));
      menu.lines.pop_back();
    }
  };
  bool titleRead = false;
  try {
    file_.ReadItemInto(menu.title);
    titleRead = true;
    for (;;) {
      file_.ReadItemInto(item_);
      if (item_ == kTerminator) break;
      if (used == menu.lines.size()) {
        if (spare_.empty()) {
          menu.lines.emplace_back();
        } else {
          menu.lines.push_back(std::move(spare_.back()));
          spare_.pop_back();
        }
      }
      // A swap: the line's room goes on to the next item.
      std::swap(menu.lines[used], item_);
      ++used;
    }
  } catch (const Error& e) {
    if (!titleRead) menu.title.clear();  // not even the title could be read: none
    keepUsed();
    error_ = e.number;
    Finish();
    return true;
  }
  keepUsed();
  if (file_.AtEndOfData()) Finish();
  return true;
}

bool MenuStream::NextTitle() {
  if (done_) return false;
  ++count_;
  bool titleRead = false;
  try {
    file_.ReadItemInto(scratch_);
    titleRead = true;
    file_.SkipMenu();
  } catch (const Error& e) {
    if (!titleRead) scratch_.clear();
    error_ = e.number;
    Finish();
    return true;
  }
  if (file_.AtEndOfData()) Finish();
  return true;
}

CountedMenus CountMenus(MenuFile& file, size_t limit) {
  MenuStream stream(file);
  while (stream.Count() < limit && stream.NextTitle()) {
  }
  return {stream.Count(), stream.ErrorNumber()};
}

MenuList ReadMenus(MenuFile& file) {
  MenuList list;
  MenuStream stream(file);
  Menu menu;
  while (stream.Next(menu)) list.menus.push_back(menu);
  list.error = stream.ErrorNumber();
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
