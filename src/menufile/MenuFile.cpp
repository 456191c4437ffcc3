#include "menufile/MenuFile.h"

#include <algorithm>

namespace kc {

MenuFile::MenuFile(std::string directory, std::function<void()> pollPoint,
                   const std::atomic<bool>* attention)
    : path_(std::move(directory)), reader_(path_, std::move(pollPoint), attention) {}

AppendResult MenuFile::AppendMenu(std::string_view title, const std::vector<std::string>& lines) {
  return AppendMenus({MenuBytes(title, lines)});
}

AppendResult MenuFile::AppendMenus(const std::vector<std::string>& menus) {
  // Nothing to add leaves the file alone, and open for reading if it was.
  if (std::all_of(menus.begin(), menus.end(), [](const std::string& m) { return m.empty(); })) {
    return AppendResult::Ok();
  }
  // A save ends the reading: whatever reads next opens the file afresh.
  CloseAll();
  return appender_.AppendMenus(path_, menus);
}

RewriteResult MenuFile::Rewrite(std::string_view expected, std::string_view bytes) {
  CloseAll();
  // The file is replaced: the next append reads the new one from its start.
  appender_.SetReadingState(ReadingState{});
  return rewriter_.Rewrite(path_, expected, bytes);
}

}  // namespace kc
