// Any bytes as the text an editor leaves for kelvcook edit: a text taken as a menu keeps every
// rule of the menu file (a title, no line "**", no double quote, no control byte, no line longer
// than the line input takes), and that menu as text to edit is taken back as the same menu; a
// text refused has a reason. The same bytes as an editor's command line: words quoted back one by
// one split into the same words.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "cli/MenuText.h"
#include "core/Limits.h"

using kc::fuzz::Check;

namespace {

void CheckStored(const std::string& text) {
  Check(text.size() <= kc::kLineLimit, "a line longer than the limit");
  Check(text != "**", "a line that ends the menu");
  for (const char c : text) {
    Check(c != '"', "a double quote in a line");
    Check(static_cast<uint8_t>(c) >= 0x20, "a control byte in a line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  kc::cli::Menu menu;
  std::string reason;
  std::vector<std::string> notes;
  if (kc::cli::MenuFromText(text, menu, reason, notes)) {
    Check(!menu.title.empty(), "a menu without a title");
    CheckStored(menu.title);
    for (const std::string& line : menu.lines) CheckStored(line);
    kc::cli::Menu again;
    std::vector<std::string> moreNotes;
    Check(kc::cli::MenuFromText(kc::cli::EditableText(menu), again, reason, moreNotes),
          "a menu's own text refused");
    Check(again == menu, "a menu's own text read back as another menu");
    Check(moreNotes.empty(), "a menu's own text needed a change");
  } else {
    Check(!reason.empty(), "a refusal without a reason");
  }

  const std::vector<std::string> words = kc::cli::CommandWords(text);
  std::string quoted;
  for (const std::string& word : words) {
    quoted += " '";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
  }
  Check(kc::cli::CommandWords(quoted) == words, "quoted words split into other words");
  return 0;
}
