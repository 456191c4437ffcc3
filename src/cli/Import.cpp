#include "cli/Import.h"

#include <utility>

#include "cli/HtmlModule.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/Limits.h"
#include "recipe/HtmlRecipes.h"
#include "recipe/MealMaster.h"
#include "recipe/MenuLayout.h"
#include "recipe/PlainText.h"
#include "recipe/SchemaOrg.h"
#include "recipe/TextEncoding.h"

namespace kc::cli {

namespace {

bool StartsAsJson(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != text.npos && (text[first] == '{' || text[first] == '[');
}

// Turns the texts of a recipe into what the menu file can hold, in UTF-8 again for the layout
// (one character a column), and notes what it had to change.
class StoredRecipe {
 public:
  explicit StoredRecipe(std::vector<std::string>& notes) : notes_(notes) {}

  // The text in the code page's characters, single-spaced; where names it in a note.
  std::string Text(std::string_view utf8, const std::string& where) {
    std::string spaced(utf8);
    for (char& c : spaced) {
      if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = ' ';
    }
    const CodePageText stored = StoredText(spaced);
    if (!stored.dropped.empty()) {
      std::string note = where + ": left out";
      for (size_t i = 0; i < stored.dropped.size(); ++i) {
        note += (i == 0 ? " " : ", ") + DroppedName(stored.dropped[i].character);
      }
      notes_.push_back(std::move(note));
    }
    std::string bytes;
    bool space = false;
    for (const char c : stored.bytes) {
      const auto b = static_cast<uint8_t>(c);
      if (b < 0x20 || c == ' ') {  // a control byte would act, not show
        space = !bytes.empty();
        continue;
      }
      if (space) bytes += ' ';
      space = false;
      if (c == '"') {
        bytes += kQuoteInMenuLine;  // a quote would end the line's text where it stands
        quotes_ = true;
      } else {
        bytes += c;
      }
    }
    return Cp437ToUtf8(bytes);
  }

  // Converts every text; items that become empty go.
  recipe::Recipe Convert(const recipe::Recipe& in) {
    recipe::Recipe out;
    out.title = Text(in.title, "the title");
    for (const std::string& category : in.categories) {
      std::string text = Text(category, "the categories");
      // ", " separates the categories in the menu's header.
      for (size_t at; (at = text.find(", ")) != text.npos;) text.erase(at + 1, 1);
      if (!text.empty()) out.categories.push_back(std::move(text));
    }
    out.yield = Text(in.yield, "the yield");
    out.prepTime = Text(in.prepTime, "the preparation time");
    out.cookTime = Text(in.cookTime, "the cooking time");
    out.totalTime = Text(in.totalTime, "the total time");
    out.source = Text(in.source, "the source");
    size_t number = 0;
    for (const recipe::IngredientGroup& group : in.ingredients) {
      recipe::IngredientGroup converted;
      converted.heading = Text(group.heading, "an ingredient heading");
      for (const recipe::Ingredient& item : group.items) {
        const std::string where = "ingredient " + std::to_string(++number);
        recipe::Ingredient ingredient{Text(item.amount, where), Text(item.unit, where),
                                      Text(item.text, where)};
        if (ingredient.amount.empty() && ingredient.unit.empty() && ingredient.text.empty()) {
          continue;
        }
        converted.items.push_back(std::move(ingredient));
      }
      Keep(std::move(converted), out.ingredients);
    }
    number = 0;
    for (const recipe::DirectionSection& section : in.directions) {
      recipe::DirectionSection converted;
      converted.heading = Text(section.heading, "a direction heading");
      for (const std::string& paragraph : section.paragraphs) {
        std::string text = Text(paragraph, "direction " + std::to_string(++number));
        if (!text.empty()) converted.paragraphs.push_back(std::move(text));
      }
      Keep(std::move(converted), out.directions);
    }
    number = 0;
    for (const std::string& note : in.notes) {
      std::string text = Text(note, "note " + std::to_string(++number));
      if (!text.empty()) out.notes.push_back(std::move(text));
    }
    return out;
  }

  bool Quotes() const { return quotes_; }

 private:
  // A group or section that kept something: a heading or items. Only the first may go without a
  // heading; a later one without becomes part of the one before.
  static void Keep(recipe::IngredientGroup&& group, std::vector<recipe::IngredientGroup>& groups) {
    if (group.heading.empty() && group.items.empty()) return;
    if (group.heading.empty() && !groups.empty()) {
      for (auto& item : group.items) groups.back().items.push_back(std::move(item));
      return;
    }
    groups.push_back(std::move(group));
  }
  static void Keep(recipe::DirectionSection&& section,
                   std::vector<recipe::DirectionSection>& sections) {
    if (section.heading.empty() && section.paragraphs.empty()) return;
    if (section.heading.empty() && !sections.empty()) {
      for (auto& p : section.paragraphs) sections.back().paragraphs.push_back(std::move(p));
      return;
    }
    sections.push_back(std::move(section));
  }

  std::vector<std::string>& notes_;
  bool quotes_ = false;
};

// Splits text into pieces of at most kLineLimit bytes, at the last space that allows it.
// Linear in the text's size: the pieces are cut off a view, never erased from the front of the
// text (a line of 10 MB took seconds that way).
std::vector<std::string> Wrap(std::string_view text) {
  std::vector<std::string> pieces;
  while (text.size() > kLineLimit) {
    size_t cut = text.rfind(' ', kLineLimit);
    size_t next = cut + 1;
    if (cut == text.npos || cut == 0) cut = next = kLineLimit;
    pieces.emplace_back(text.substr(0, cut));
    text.remove_prefix(next);
  }
  pieces.emplace_back(text);
  return pieces;
}

}  // namespace

std::optional<ImportFormat> ImportFormatNamed(std::string_view name) {
  if (name == "auto") return ImportFormat::Auto;
  if (name == "mealmaster") return ImportFormat::MealMaster;
  if (name == "json") return ImportFormat::Json;
  if (name == "text") return ImportFormat::Text;
  return std::nullopt;
}

ImportedInput ReadImport(std::string_view bytes, ImportFormat format, bool page) {
  recipe::DecodedText decoded = recipe::DecodeImportBytes(bytes);
  ImportedInput input;
  input.encoding = decoded.encoding;
  const std::string& text = decoded.utf8;
  const bool json = StartsAsJson(text);
  const bool html = !json && (page || recipe::LooksLikeHtml(text));
  // Pages, and the texts in a recipe's JSON, are read with the html module's parser.
  if (json || html) {
    if (std::string why = UseHtmlModule(); !why.empty()) {
      input.error = why;
      return input;
    }
  }
  switch (format) {
    case ImportFormat::Auto:
      if (json) {
        input.recipes = recipe::ReadSchemaJson(text, input.error);
      } else if (html) {
        input.recipes = recipe::ReadHtmlRecipes(text, input.error);
      } else if (recipe::LooksLikeMealMaster(text)) {
        input.recipes = recipe::ReadMealMaster(text);
      } else {
        input.recipes = recipe::ReadPlainText(text);
      }
      break;
    case ImportFormat::MealMaster:
      input.recipes = recipe::ReadMealMaster(text);
      if (input.recipes.empty()) {
        input.error = "no Meal-Master recipe (no header line naming Meal-Master)";
      }
      break;
    case ImportFormat::Json:
      input.recipes = html ? recipe::ReadHtmlRecipes(text, input.error)
                           : recipe::ReadSchemaJson(text, input.error);
      break;
    case ImportFormat::Text:
      // Its markup read as text would only make menus of tags.
      if (html) {
        input.error = "a web page is read for its recipe data, not as text (--format json)";
      } else {
        input.recipes = recipe::ReadPlainText(text);
      }
      break;
  }
  if (!input.error.empty()) input.recipes.clear();
  if (input.recipes.empty() && input.error.empty()) input.error = "no recipe found";
  return input;
}

std::optional<Menu> MenuFromRecipe(const recipe::Recipe& recipe, std::vector<std::string>& notes) {
  StoredRecipe stored(notes);
  const recipe::MenuText laidOut = recipe::LayOutRecipe(stored.Convert(recipe));
  std::string title = Utf8ToCp437(laidOut.title);
  if (title.empty()) return std::nullopt;

  Menu menu;
  std::vector<std::string> pieces = Wrap(title);
  menu.title = std::move(pieces.front());
  menu.lines.assign(pieces.begin() + 1, pieces.end());
  bool wrapped = pieces.size() > 1;
  for (const std::string& line : laidOut.lines) {
    pieces = Wrap(Utf8ToCp437(line));
    wrapped = wrapped || pieces.size() > 1;
    menu.lines.insert(menu.lines.end(), pieces.begin(), pieces.end());
  }
  // A line "**" would end the menu where it stands.
  bool terminator = false;
  for (std::string& line : menu.lines) {
    if (line == "**") {
      line = "* *";
      terminator = true;
    }
  }
  if (menu.title == "**") menu.title = "* *";
  if (stored.Quotes()) notes.emplace_back("double quotes became ''");
  if (wrapped) notes.emplace_back("lines longer than 255 characters were wrapped");
  if (terminator) notes.emplace_back("a line \"**\" became \"* *\"");
  return menu;
}

}  // namespace kc::cli
