// Any bytes as a file to import: each format (Meal-Master, schema.org JSON or a web page, plain
// text, and the choice by content) must end, and every menu made from what it read must be one the
// menu file can hold: a title, no double quote, no control byte, no line "**", no line longer than
// the line editor takes. The mended copy of the same bytes as a menu file must end every line in
// CR LF outside its quoted texts, and close every quote.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/Check.h"
#include "cli/Import.h"
#include "core/Limits.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "import_fuzz: %s\n", what);
    std::abort();
  }
}

void CheckText(const std::string& text) {
  Check(text.size() <= kc::kLineLimit, "a text longer than the line limit");
  for (const char c : text) {
    Check(c != '"', "a double quote in a menu text");
    Check(static_cast<uint8_t>(c) >= 0x20, "a control byte in a menu text");
  }
}

void CheckRecipes(const std::vector<kc::recipe::Recipe>& recipes) {
  for (const kc::recipe::Recipe& recipe : recipes) {
    std::vector<std::string> notes;
    const std::optional<kc::cli::Menu> menu = kc::cli::MenuFromRecipe(recipe, notes);
    if (!menu) continue;
    Check(!menu->title.empty(), "a menu without a title");
    CheckText(menu->title);
    for (const std::string& line : menu->lines) {
      CheckText(line);
      Check(line != "**", "a line that ends the menu early");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const kc::cli::ImportFormat format :
       {kc::cli::ImportFormat::Auto, kc::cli::ImportFormat::MealMaster, kc::cli::ImportFormat::Json,
        kc::cli::ImportFormat::Text}) {
    const kc::cli::ImportedInput input = kc::cli::ReadImport(bytes, format);
    Check(input.recipes.empty() != input.error.empty(), "recipes and an error, or neither");
    CheckRecipes(input.recipes);
  }
  const std::string repaired = kc::cli::RepairMenuBytes(bytes);
  const std::string_view data437 = std::string_view(repaired).substr(0, repaired.find('\x1A'));
  // Outside the quoted texts every line ends in CR LF; a CR or LF inside a quoted text is part of
  // that text, as the program reads it, and stays.
  bool quoted = false;
  for (size_t i = 0; i < data437.size(); ++i) {
    if (data437[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && data437[i] == '\n') {
      Check(i > 0 && data437[i - 1] == '\r', "a lone LF after repair");
    } else if (!quoted && data437[i] == '\r') {
      Check(i + 1 < data437.size() && data437[i + 1] == '\n', "a lone CR");
    }
  }
  Check(!quoted, "a quoted text left open after repair");
  return 0;
}
