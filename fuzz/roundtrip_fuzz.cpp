// Any bytes as one menu (its lines split at LF, in code page 437, as the menu file can hold them:
// no control byte, no double quote, no line "**"; the non-breaking space 0xFF as a space) written
// out in each export format and read back by the import. What comes back is "the same" as far as
// each format holds a recipe (the title single-spaced, as the readers take other programs' texts):
//   JSON-LD: the recipe the menu reads as (recipe/MenuLayout.h), every part of it, with each
//     ingredient compared as its line (JSON-LD holds it so, for the reader to split again), the
//     categories split at commas and each kept once (the reader takes a page's lists so), and a
//     time compared by its presence: one that reads as an ISO 8601 duration of more than nothing
//     comes back (in its normal words), any other is left out. Compared for menus without "<" or
//     "&": the reader takes schema.org texts as a web page's, with tags and character references.
//   Meal-Master: the title, every ingredient as its line (its unit as Meal-Master's code, a vulgar
//     fraction as n/d in an amount that fits the columns, any other amount in the text), and every
//     direction paragraph in order (the source, the times and a yield without a number come back
//     as paragraphs, the notes after a "Notes:" one). Not for menus with the labels the reader
//     takes out of the directions ("Notes:", "Source:", "Prep:" and the like), with which a line of
//     a paragraph may start, or the header's fields ("Categories:", "Title:"), which a first
//     paragraph after the header reads as; the ingredients not for a recipe with an ingredient of
//     text alone that starts with "-", which reads as the rest of the one before. A document with
//     "<" is read back as --format mealmaster reads it (by its content a "<body" may make it a
//     page).
//   Both: what came back, written out and read back again, is the same menu line for line
//     (Meal-Master again without those labels).
//   Text: the menu's characters other than spaces, in the order plain text reads them: each run of
//     lines without a blank one a recipe, its first line the title, then its ingredient lines (an
//     amount and a known unit), then its other lines (the import lays them out anew, ingredients
//     first); unless the text reads as a web page (the import reads a page only for its data).
//   Markdown (no reader of its own, read as plain text): the title, once its "# " and escapes are
//     taken off (unless the document reads as a web page, as for text).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "cli/Export.h"
#include "cli/Import.h"
#include "core/CodePage.h"
#include "core/Limits.h"
#include "recipe/HtmlRecipes.h"
#include "recipe/Ingredient.h"
#include "recipe/JsonLdWriter.h"
#include "recipe/MenuLayout.h"

namespace {

using kc::cli::ExportFormat;
using kc::cli::ImportFormat;
using kc::cli::Menu;

// What a failed check was about, for the report: the document written out.
std::string gDocument;

void Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "the document:\n%s\n", gDocument.c_str());
  kc::fuzz::Check(ok, what);
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A text with each run of spaces as one.
std::string SingleSpaced(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  }
  return out;
}

// The menu as the export reads it.
kc::recipe::Recipe AsRecipe(const Menu& menu) {
  std::vector<std::string> lines;
  lines.reserve(menu.lines.size());
  for (const std::string& line : menu.lines) lines.push_back(kc::Cp437ToUtf8(line));
  return kc::recipe::ReadMenuLayout(kc::Cp437ToUtf8(TrimSpaces(menu.title)), lines);
}

// The menus the import makes of a document.
std::vector<Menu> ReadBack(const std::string& document, ImportFormat format) {
  const kc::cli::ImportedInput input = kc::cli::ReadImport(document, format);
  std::vector<Menu> menus;
  std::vector<std::string> notes;
  for (const kc::recipe::Recipe& recipe : input.recipes) {
    if (auto menu = kc::cli::MenuFromRecipe(recipe, notes)) menus.push_back(std::move(*menu));
  }
  return menus;
}

// The menu the bytes stand for; false when it has no title. The code page's non-breaking space
// (0xFF) is a space in it: every reader of text takes it for one.
bool MenuOf(std::string_view bytes, Menu& menu) {
  std::vector<std::string> texts(1);
  for (const char c : bytes) {
    if (c == '\n') {
      if (texts.size() == 64) break;
      texts.emplace_back();
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"') continue;
    if (texts.back().size() < kc::kLineLimit) texts.back().push_back(byte == 0xFF ? ' ' : c);
  }
  // A text "**" would end the menu in the file, and the import makes one that trims to it so.
  for (std::string& text : texts) {
    if (TrimSpaces(text) == "**") text = "* *";
  }
  menu.title = std::move(texts.front());
  menu.lines.assign(texts.begin() + 1, texts.end());
  return !TrimSpaces(menu.title).empty();
}

// The characters of texts other than spaces (a non-breaking space is one), in order.
std::string Unspaced(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    const std::string utf8 = kc::Cp437ToUtf8(text);
    for (size_t i = 0; i < utf8.size(); ++i) {
      if (utf8[i] == ' ') continue;
      if (utf8.compare(i, 2, "\xC2\xA0") == 0) {
        ++i;
        continue;
      }
      out += utf8[i];
    }
  }
  return out;
}

// The menu's texts in the order the plain-text reading gives them back.
std::vector<std::string> PlainTextOrder(const Menu& menu) {
  std::vector<std::string> texts = {menu.title};
  texts.insert(texts.end(), menu.lines.begin(), menu.lines.end());
  std::vector<std::string> out;
  std::vector<std::string> others;
  bool inRecipe = false;
  for (std::string& text : texts) {
    if (TrimSpaces(text).empty()) {
      out.insert(out.end(), others.begin(), others.end());
      others.clear();
      inRecipe = false;
    } else if (!inRecipe) {
      out.push_back(std::move(text));
      inRecipe = true;
    } else {
      const kc::recipe::Ingredient item = kc::recipe::ParseIngredient(kc::Cp437ToUtf8(text));
      if (!item.amount.empty() && !item.unit.empty()) {
        out.push_back(std::move(text));
      } else {
        others.push_back(std::move(text));
      }
    }
  }
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

std::vector<std::string> TextsOf(const std::vector<Menu>& menus) {
  std::vector<std::string> texts;
  for (const Menu& menu : menus) {
    texts.push_back(menu.title);
    texts.insert(texts.end(), menu.lines.begin(), menu.lines.end());
  }
  return texts;
}

std::vector<std::string> Paragraphs(const kc::recipe::Recipe& recipe) {
  std::vector<std::string> out;
  for (const kc::recipe::DirectionSection& section : recipe.directions) {
    out.insert(out.end(), section.paragraphs.begin(), section.paragraphs.end());
  }
  return out;
}

bool InOrderWithin(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t at = 0;
  for (const std::string& text : whole) {
    if (at < part.size() && part[at] == text) ++at;
  }
  return at == part.size();
}

// The ingredients as lines under their headings: JSON-LD holds each ingredient as one line, and
// Meal-Master an amount it cannot put in its columns in the text, for the readers to split again.
struct GroupLines {
  std::string heading;
  std::vector<std::string> lines;
  bool operator==(const GroupLines&) const = default;
};
std::vector<GroupLines> IngredientLines(const kc::recipe::Recipe& recipe) {
  std::vector<GroupLines> groups;
  for (const kc::recipe::IngredientGroup& group : recipe.ingredients) {
    GroupLines& lines = groups.emplace_back(GroupLines{group.heading, {}});
    for (const kc::recipe::Ingredient& item : group.items) {
      lines.lines.push_back(kc::recipe::IngredientLine(item));
    }
  }
  return groups;
}

std::string Shown(const std::vector<GroupLines>& groups) {
  std::string out;
  for (const GroupLines& group : groups) {
    out += "[" + group.heading + "]";
    for (const std::string& line : group.lines) out += " {" + line + "}";
    out += "\n";
  }
  return out;
}

// Every field of a recipe, for the report.
std::string Dump(const kc::recipe::Recipe& r) {
  std::string out = "title {" + r.title + "} yield {" + r.yield + "} source {" + r.source +
                    "} times {" + r.prepTime + "|" + r.cookTime + "|" + r.totalTime + "}\n";
  for (const std::string& category : r.categories) out += "category {" + category + "}\n";
  for (const kc::recipe::IngredientGroup& group : r.ingredients) {
    out += "group {" + group.heading + "}\n";
    for (const kc::recipe::Ingredient& item : group.items) {
      out += "  {" + item.amount + "} {" + item.unit + "} {" + item.text + "}\n";
    }
  }
  for (const kc::recipe::DirectionSection& section : r.directions) {
    out += "section {" + section.heading + "}\n";
    for (const std::string& paragraph : section.paragraphs) out += "  {" + paragraph + "}\n";
  }
  for (const std::string& note : r.notes) out += "note {" + note + "}\n";
  return out;
}

void CheckJson(const Menu& menu, const Menu& back) {
  kc::recipe::Recipe want = AsRecipe(menu);
  want.title = SingleSpaced(want.title);
  kc::recipe::Recipe got = AsRecipe(back);
  for (auto time : {&kc::recipe::Recipe::prepTime, &kc::recipe::Recipe::cookTime,
                    &kc::recipe::Recipe::totalTime}) {
    // A duration of nothing is none to the reader: pages write PT0S for a time they lack.
    const std::optional<std::string> iso = kc::recipe::IsoDuration(want.*time);
    const bool held = iso && iso->find_first_of("123456789") != std::string::npos;
    Check(held == !(got.*time).empty(),
          "JSON-LD: a time that reads as a duration is lost, or one that does not is kept");
    want.*time = got.*time;
  }
  gDocument += "\ningredients read back:\n" + Shown(IngredientLines(got)) + "not:\n" +
               Shown(IngredientLines(want));
  // The reader splits categories at commas (pages list them in one text) and keeps each once.
  std::vector<std::string> categories;
  for (const std::string& category : want.categories) {
    for (size_t start = 0; start <= category.size();) {
      const size_t comma = std::min(category.find(',', start), category.size());
      const std::string part(TrimSpaces(std::string_view(category).substr(start, comma - start)));
      if (!part.empty() &&
          std::find(categories.begin(), categories.end(), part) == categories.end()) {
        categories.push_back(part);
      }
      start = comma + 1;
    }
  }
  want.categories = std::move(categories);
  Check(IngredientLines(got) == IngredientLines(want), "JSON-LD: other ingredients");
  want.ingredients = got.ingredients;
  if (got != want) {
    gDocument += "\nread back as:\n" + Dump(got) + "not as:\n" + Dump(want);
  }
  Check(got == want, "JSON-LD: the recipe read back is another");
}

// Whether a text holds a label the Meal-Master reader takes out of the directions, or a header
// field it takes for one when a paragraph comes first after the header.
bool HoldsLabel(std::string_view text) {
  static constexpr std::string_view kLabels[] = {
      "prep:",          "prep time:",       "preparation time:",
      "cook:",          "cook time:",       "cooking time:",
      "total:",         "total time:",      "notes:",
      "note:",          "source:",          "from:",
      "recipe by:",     "contributor:",     "author:",
      "nyc nutrilink:", "** exported from", "yield:",
      "title:",         "categories:",      "category:",
      "tags:",          "servings:",        "serves:",
      "ready in:"};
  std::string lower;
  for (const char c : SingleSpaced(text)) {
    if (c == ':' && !lower.empty() && lower.back() == ' ') lower.pop_back();
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (const std::string_view label : kLabels) {
    if (lower.find(label) != std::string::npos) return true;
  }
  return false;
}

void CheckMealMaster(const Menu& menu, const Menu& back) {
  for (const std::string& text : TextsOf({menu})) {
    if (HoldsLabel(text)) return;
  }
  kc::recipe::Recipe want = AsRecipe(menu);
  want.title = SingleSpaced(want.title);
  const kc::recipe::Recipe got = AsRecipe(back);
  for (kc::recipe::IngredientGroup& group : want.ingredients) {
    for (kc::recipe::Ingredient& item : group.items) {
      const std::string code = kc::recipe::MealMasterUnitCode(item.unit);
      if (!code.empty()) item.unit = code;
      // Meal-Master writes the code page's vulgar fractions as n/d, in an amount that then fits
      // its columns (another goes into the text as it is).
      std::string plain = item.amount;
      for (const auto& [glyph, fraction] :
           {std::pair<std::string_view, std::string_view>{"\u00BD", "1/2"}, {"\u00BC", "1/4"}}) {
        for (size_t at; (at = plain.find(glyph)) != std::string::npos;) {
          const bool afterDigit = at > 0 && plain[at - 1] >= '0' && plain[at - 1] <= '9';
          plain.replace(at, glyph.size(),
                        std::string(afterDigit ? " " : "") + std::string(fraction));
        }
      }
      if (plain.size() <= 7 && plain.find_first_not_of("0123456789 /.-") == std::string::npos) {
        item.amount = std::move(plain);
      }
    }
  }
  gDocument += "\nread back as:\n" + kc::recipe::RecipeJsonLd(got).dump(1) + "\nnot as:\n" +
               kc::recipe::RecipeJsonLd(want).dump(1);
  Check(got.title == want.title, "Meal-Master: another title");
  // An ingredient of text alone that starts with a dash reads as the rest of the one before.
  bool dashed = false;
  for (const kc::recipe::IngredientGroup& group : want.ingredients) {
    for (const kc::recipe::Ingredient& item : group.items) {
      dashed = dashed || (item.amount.empty() && item.unit.empty() && item.text.starts_with('-'));
    }
  }
  Check(dashed || IngredientLines(got) == IngredientLines(want), "Meal-Master: other ingredients");
  Check(InOrderWithin(Paragraphs(want), Paragraphs(got)),
        "Meal-Master: a direction paragraph is lost or out of order");
}

// A Markdown text without its escapes.
std::string Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Menu menu;
  if (!MenuOf(std::string_view(reinterpret_cast<const char*>(data), size), menu)) return 0;

  bool markup = false;
  bool labels = false;
  for (const std::string& text : TextsOf({menu})) {
    markup = markup || text.find_first_of("<&") != std::string::npos;
    labels = labels || HoldsLabel(text);
  }
  for (const ExportFormat format : {ExportFormat::Json, ExportFormat::MealMaster}) {
    if (format == ExportFormat::Json && markup) continue;
    // A document with "<" in it may be taken for a web page by the choice by content; read it
    // as the format it is in, as --format does.
    const ImportFormat reading = markup ? ImportFormat::MealMaster : ImportFormat::Auto;
    gDocument = kc::cli::ExportMenu(menu, format);
    const std::vector<Menu> once = ReadBack(gDocument, reading);
    Check(once.size() == 1, "one menu written out reads back as another number of menus");
    if (format == ExportFormat::Json) {
      CheckJson(menu, once.front());
    } else {
      CheckMealMaster(menu, once.front());
    }
    if (format == ExportFormat::MealMaster && labels) continue;
    gDocument = kc::cli::ExportMenu(once.front(), format);
    Check(ReadBack(gDocument, reading) == once,
          "a menu the import made, written out and read back, is another");
  }

  gDocument = kc::cli::ExportMenu(menu, ExportFormat::Text);
  const std::vector<Menu> text = ReadBack(gDocument, ImportFormat::Text);
  if (!kc::recipe::LooksLikeHtml(gDocument)) {
    gDocument += "\nread back as:\n" + Unspaced(TextsOf(text)) + "\nnot as:\n" +
                 Unspaced(PlainTextOrder(menu));
    Check(Unspaced(PlainTextOrder(menu)) == Unspaced(TextsOf(text)),
          "text: the characters read back are others");
  }

  gDocument = kc::cli::ExportMenu(menu, ExportFormat::Markdown);
  const std::vector<Menu> markdown = ReadBack(gDocument, ImportFormat::Text);
  // A title the heading's marks make longer than a menu line goes on in the lines after it.
  if (!kc::recipe::LooksLikeHtml(gDocument) && menu.title.size() < kc::kLineLimit / 2) {
    Check(!markdown.empty(), "Markdown: nothing read back");
    const std::string title = kc::Cp437ToUtf8(markdown.front().title);
    Check(title.starts_with("# "), "Markdown: the first line is not the title's heading");
    Check(Unspaced({kc::Utf8ToCp437(Unescaped(title.substr(2)))}) == Unspaced({menu.title}),
          "Markdown: the title read back is another");
  }
  return 0;
}
