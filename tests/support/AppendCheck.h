// The promise of an append, checked for any bytes already in the menu file: afterwards the
// reader reads every title and line it read before, unchanged, and then the new menu whole and
// nothing after it; or the append refuses, for a damage it cannot complete, and the file is
// untouched. Shared by the unit tests and the fuzz target, so it uses no test framework.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "menufile/MenuFile.h"

namespace kc {

// How a test shows a result that differs from the one it expects.
inline void PrintTo(const AppendResult& result, std::ostream* out) {
  if (result.IsOk()) {
    *out << "Ok";
  } else if (result.status == AppendStatus::Failed) {
    *out << "Failed(" << result.error << ": " << result.Text() << ")";
  } else {
    *out << result.Text();
  }
}

}  // namespace kc

namespace kc::test {

// What a result holds before the append has run: no outcome an append gives.
inline constexpr AppendResult kNoAppendYet = AppendResult::Failed(-1);

// A menu as the reading patterns see it: a title, then items up to the terminator "**".
struct ReadMenu {
  std::string title;
  std::vector<std::string> lines;  // without the terminator
  bool complete = false;           // its terminator was read
  bool operator==(const ReadMenu&) const = default;
};

struct FileReading {
  std::vector<ReadMenu> menus;
  int error = 0;  // what the ReadItem that ended the reading failed with
};

// Reads items until ReadItem fails and groups them into menus.
inline FileReading ReadMenus(MenuFile& file) {
  FileReading reading;
  try {
    file.OpenForReading();
  } catch (const Error& e) {
    reading.error = e.number;
    return reading;
  }
  for (;;) {
    std::string item;
    try {
      item = file.ReadItem();
    } catch (const Error& e) {
      reading.error = e.number;
      break;
    }
    if (reading.menus.empty() || reading.menus.back().complete) {
      reading.menus.push_back(ReadMenu{std::move(item), {}, false});
    } else if (item == "**") {
      reading.menus.back().complete = true;
    } else {
      reading.menus.back().lines.push_back(std::move(item));
    }
  }
  file.CloseAll();
  return reading;
}

inline std::string Readable(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// Reads the file, appends the menu and reads it again. Returns an empty text when the promise
// held, else what broke it. `result` receives what AppendMenu returned.
inline std::string CheckAppend(MenuFile& file, const std::string& path, std::string_view before,
                               const std::string& title, const std::vector<std::string>& lines,
                               AppendResult& result, std::string (*readBytes)(const std::string&)) {
  const FileReading old = ReadMenus(file);
  result = file.AppendMenu(title, lines);
  const std::string after = readBytes(path);
  if (!result.IsOk()) {
    if (after != before) return "a refused append changed the file";
    const size_t ctrlZ = before.find('\x1a');
    const bool hidden = ctrlZ != std::string::npos && before.size() - ctrlZ > 128;
    if (result.status == AppendStatus::EndHiddenByCtrlZ && !hidden)
      return "refused for a Ctrl-Z near the end";
    if (result.status == AppendStatus::ItemTooLong && old.error != err::kIllegalFunctionCall) {
      return "refused for a long item that the reader reads";
    }
    if (result.status == AppendStatus::Failed) {
      return "failed with error " + std::to_string(result.error);
    }
    return {};
  }
  if (old.error == err::kIllegalFunctionCall) return "appended behind an item the reader fails on";
  if (after.size() < before.size()) return "the file was shortened";
  const size_t dataEnd = std::min(before.find('\x1a'), before.size());
  if (after.compare(0, dataEnd, before, 0, dataEnd) != 0) return "bytes of the data were changed";

  const FileReading now = ReadMenus(file);
  if (now.error != err::kInputPastEnd)
    return "the reading now ends in error " + std::to_string(now.error);
  if (now.menus.size() != old.menus.size() + 1) {
    return "read " + std::to_string(now.menus.size()) + " menus after, " +
           std::to_string(old.menus.size()) + " before";
  }
  for (size_t i = 0; i < old.menus.size(); ++i) {
    ReadMenu expected = old.menus[i];
    expected.complete = true;  // a menu cut short is ended, with what it held
    if (!(now.menus[i] == expected)) return "menu " + std::to_string(i + 1) + " reads differently";
  }
  ReadMenu added{title, lines, true};
  if (!added.lines.empty() && added.lines.back() == "**") added.lines.pop_back();
  if (!(now.menus.back() == added)) return "the new menu does not read as itself";
  return {};
}

}  // namespace kc::test
