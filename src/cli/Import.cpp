#include "cli/Import.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "recipe/TextEncoding.h"

namespace kc::cli {

namespace {

constexpr std::string_view kSpaces = " \t";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kSpaces);
  if (first == text.npos) return {};
  const size_t last = text.find_last_not_of(kSpaces);
  return text.substr(first, last - first + 1);
}

bool IsBlank(std::string_view line) {
  return Trim(line).empty();
}

// The text split at CR LF, lone LF and lone CR.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](char a, char b) { return LowerAscii(a) == LowerAscii(b); }) != text.end();
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// --- Meal-Master
// ----------------------------------------------------------------------------------

bool IsMealMasterHeader(std::string_view line) {
  return (StartsWith(line, "MMMMM-----") || StartsWith(line, "----------")) &&
         ContainsIgnoringCase(line, "meal-master");
}

// The footer stands at the start of its line; an indented "-----" is text of the directions.
bool IsMealMasterFooter(std::string_view line) {
  line = line.substr(0, line.find_last_not_of(kSpaces) + 1);
  return line == "MMMMM" || line == "-----";
}

// A heading inside a recipe ("MMMMM---SAUCE---", "-----SAUCE-----"): its text, else nullopt.
std::optional<std::string> SubHeading(std::string_view line) {
  if (!StartsWith(line, "MMMMM") && !StartsWith(line, "-----")) return std::nullopt;
  std::string_view t = Trim(line);
  if (StartsWith(t, "MMMMM")) t.remove_prefix(5);
  const size_t first = t.find_first_not_of('-');
  if (first == t.npos) return std::nullopt;
  const size_t last = t.find_last_not_of('-');
  return std::string(Trim(t.substr(first, last - first + 1)));
}

// A header field ("      Title: Soup"): its name and value.
bool HeaderField(std::string_view line, std::string_view name, std::string& value) {
  const std::string_view t = Trim(line);
  if (t.size() <= name.size() || t.substr(0, name.size()) != name || t[name.size()] != ':') {
    return false;
  }
  value = std::string(Trim(t.substr(name.size() + 1)));
  return true;
}

constexpr std::array<std::string_view, 36> kUnits = {
    "x",  "sm", "md", "lg", "cn", "pk", "pn", "dr", "ds", "ct", "bn", "sl",
    "ea", "t",  "ts", "T",  "tb", "fl", "c",  "pt", "qt", "ga", "oz", "lb",
    "ml", "cb", "cl", "dl", "l",  "mg", "cg", "dg", "g",  "kg", "",   "  "};

// One ingredient in the Meal-Master columns: amount in columns 1-7, unit in 9-10, text from 12.
struct Ingredient {
  std::string amount, unit, text;
};

std::optional<Ingredient> ParseIngredient(std::string_view field) {
  if (field.size() < 12) return std::nullopt;
  const std::string_view amount = field.substr(0, 7);
  if (amount.find_first_not_of("0123456789 /.-") != amount.npos) return std::nullopt;
  if (field[7] != ' ' || field[10] != ' ') return std::nullopt;
  const std::string_view unit = Trim(field.substr(8, 2));
  if (std::find(kUnits.begin(), kUnits.end(), unit) == kUnits.end()) return std::nullopt;
  Ingredient ingredient{std::string(Trim(amount)), std::string(unit),
                        std::string(Trim(field.substr(11)))};
  if (ingredient.text.empty() && ingredient.amount.empty()) return std::nullopt;
  return ingredient;
}

std::string JoinIngredient(const Ingredient& ingredient) {
  std::string out;
  for (const std::string* part : {&ingredient.amount, &ingredient.unit, &ingredient.text}) {
    if (part->empty()) continue;
    if (!out.empty()) out += ' ';
    out += *part;
  }
  return out;
}

// The ingredients of one line: one, or two side by side (the second from column 41).
std::optional<std::vector<Ingredient>> IngredientLine(std::string_view line) {
  constexpr size_t kSecondColumn = 40;
  if (line.size() > kSecondColumn + 11) {
    const auto left = ParseIngredient(line.substr(0, kSecondColumn));
    const auto right = ParseIngredient(line.substr(kSecondColumn));
    if (left && right) return std::vector<Ingredient>{*left, *right};
  }
  if (auto one = ParseIngredient(line)) return std::vector<Ingredient>{*one};
  return std::nullopt;
}

class MealMasterReader {
 public:
  std::vector<Recipe> Read(std::string_view text) {
    for (const std::string_view line : SplitLines(text)) Take(line);
    Finish();
    return std::move(recipes_);
  }

 private:
  enum class Part { Outside, Header, Ingredients, Directions };

  void Take(std::string_view line) {
    if (IsMealMasterHeader(line)) {
      Finish();
      part_ = Part::Header;
      recipes_.emplace_back();
      extra_.clear();
      return;
    }
    if (part_ == Part::Outside) return;
    if (IsMealMasterFooter(line)) {
      Finish();
      return;
    }
    if (part_ == Part::Header) {
      if (IsBlank(line)) return;
      std::string value;
      if (HeaderField(line, "Title", value)) {
        recipes_.back().title = value;
        return;
      }
      for (const std::string_view name : {"Categories", "Yield", "Servings"}) {
        if (HeaderField(line, name, value)) {
          if (!value.empty()) extra_.push_back(std::string(name) + ": " + value);
          return;
        }
      }
      Recipe& recipe = recipes_.back();
      recipe.lines.insert(recipe.lines.end(), extra_.begin(), extra_.end());
      extra_.clear();
      part_ = Part::Ingredients;
    }
    Body(line);
  }

  void Body(std::string_view line) {
    Recipe& recipe = recipes_.back();
    if (IsBlank(line)) {
      EndParagraph();
      return;
    }
    if (const auto heading = SubHeading(line)) {
      EndParagraph();
      if (!heading->empty()) recipe.lines.push_back(*heading);
      part_ = Part::Ingredients;
      lastIngredient_ = {npos, npos};
      return;
    }
    if (part_ == Part::Ingredients) {
      if (const auto ingredients = IngredientLine(line)) {
        for (size_t column = 0; column < ingredients->size(); ++column) {
          const Ingredient& ingredient = (*ingredients)[column];
          size_t& last = lastIngredient_[column];
          // "-more text" under an ingredient continues it.
          if (ingredient.amount.empty() && ingredient.unit.empty() &&
              StartsWith(ingredient.text, "-") && last != npos) {
            recipe.lines[last] += ' ' + std::string(Trim(ingredient.text.substr(1)));
            continue;
          }
          last = recipe.lines.size();
          recipe.lines.push_back(JoinIngredient(ingredient));
        }
        return;
      }
      part_ = Part::Directions;
    }
    if (!paragraph_.empty()) paragraph_ += ' ';
    paragraph_ += Trim(line);
  }

  void EndParagraph() {
    if (!paragraph_.empty()) recipes_.back().lines.push_back(std::move(paragraph_));
    paragraph_.clear();
  }

  void Finish() {
    if (part_ == Part::Outside) return;
    EndParagraph();
    Recipe& recipe = recipes_.back();
    recipe.lines.insert(recipe.lines.end(), extra_.begin(), extra_.end());
    extra_.clear();
    part_ = Part::Outside;
    lastIngredient_ = {npos, npos};
  }

  static constexpr size_t npos = static_cast<size_t>(-1);
  std::vector<Recipe> recipes_;
  Part part_ = Part::Outside;
  std::vector<std::string> extra_;  // categories and yield, put before the ingredients
  std::string paragraph_;
  std::array<size_t, 2> lastIngredient_{npos, npos};  // per column, the line it was joined into
};

// --- schema.org Recipe JSON ----------------------------------------------------------------------

using Json = nlohmann::json;

bool HasType(const Json& node, std::string_view type) {
  if (!node.is_object() || !node.contains("@type")) return false;
  const Json& t = node["@type"];
  if (t.is_string()) return t.get<std::string>() == type;
  if (t.is_array()) {
    for (const Json& each : t) {
      if (each.is_string() && each.get<std::string>() == type) return true;
    }
  }
  return false;
}

std::string StringOf(const Json& node) {
  if (node.is_string()) return node.get<std::string>();
  if (node.is_array() && !node.empty()) return StringOf(node.front());
  if (node.is_number()) return node.dump();
  return {};
}

// Instruction texts: a text (one line per line of it), a list, HowToStep, HowToSection.
void AddInstructions(const Json& node, std::vector<std::string>& lines, int depth) {
  if (depth > 16) return;
  if (node.is_string()) {
    for (const std::string_view line : SplitLines(node.get_ref<const std::string&>())) {
      if (!IsBlank(line)) lines.emplace_back(Trim(line));
    }
  } else if (node.is_array()) {
    for (const Json& each : node) AddInstructions(each, lines, depth + 1);
  } else if (node.is_object()) {
    if (node.contains("itemListElement")) {
      if (node.contains("name")) lines.push_back(StringOf(node["name"]));
      AddInstructions(node["itemListElement"], lines, depth + 1);
    } else if (node.contains("text")) {
      lines.push_back(StringOf(node["text"]));
    } else if (node.contains("name")) {
      lines.push_back(StringOf(node["name"]));
    }
  }
}

Recipe RecipeOf(const Json& node) {
  Recipe recipe;
  if (node.contains("name")) recipe.title = StringOf(node["name"]);
  for (const char* key : {"recipeIngredient", "ingredients"}) {
    if (!node.contains(key)) continue;
    const Json& ingredients = node[key];
    if (ingredients.is_array()) {
      for (const Json& each : ingredients) recipe.lines.push_back(StringOf(each));
    } else if (ingredients.is_string()) {
      recipe.lines.push_back(ingredients.get<std::string>());
    }
    break;
  }
  if (node.contains("recipeInstructions")) {
    AddInstructions(node["recipeInstructions"], recipe.lines, 0);
  }
  return recipe;
}

// Every Recipe in a JSON value: the value itself, the members of an array, of @graph.
void CollectRecipes(const Json& node, std::vector<Recipe>& recipes, int depth) {
  if (depth > 16) return;
  if (node.is_array()) {
    for (const Json& each : node) CollectRecipes(each, recipes, depth + 1);
  } else if (node.is_object()) {
    if (HasType(node, "Recipe")) {
      recipes.push_back(RecipeOf(node));
    } else if (node.contains("@graph")) {
      CollectRecipes(node["@graph"], recipes, depth + 1);
    }
  }
}

// The contents of the <script type="application/ld+json"> elements of an HTML page.
std::vector<std::string_view> JsonLdScripts(std::string_view page) {
  std::vector<std::string_view> scripts;
  std::string lower(page);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
  size_t pos = 0;
  while ((pos = lower.find("<script", pos)) != lower.npos) {
    const size_t tagEnd = lower.find('>', pos);
    if (tagEnd == lower.npos) break;
    const size_t close = lower.find("</script", tagEnd);
    if (close == lower.npos) break;
    if (lower.substr(pos, tagEnd - pos).find("application/ld+json") != lower.npos) {
      scripts.push_back(page.substr(tagEnd + 1, close - tagEnd - 1));
    }
    pos = close;
  }
  return scripts;
}

// --- Turning a recipe into a menu ----------------------------------------------------------------

// The code page bytes of one text: see MenuFromRecipe. The characters that have no form in the
// code page go to dropped.
std::string MenuText(std::string_view utf8, bool& changed, std::vector<char32_t>& dropped) {
  std::string text;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    const std::optional<char32_t> c = NextUtf8(utf8, pos);
    if (!c) {
      changed = true;
      continue;
    }
    if (*c == '\t' || *c == '\n' || *c == '\r' || *c == '\v' || *c == '\f') {
      text += ' ';
      continue;
    }
    if (*c < 0x20 || *c == 0x7F || (*c >= 0x80 && *c < 0xA0)) {
      changed = true;  // a control character (Ctrl-Z among them): no place in a line
      continue;
    }
    if (!UnicodeToCp437(*c)) changed = true;
    text += utf8.substr(start, pos - start);
  }
  const CodePageText stored = StoredText(text);
  for (const DroppedCharacter& each : stored.dropped) dropped.push_back(each.character);
  std::string out;
  for (const char b : stored.bytes) {
    if (b == '"') {
      out += '\'';  // a quote would end the line's text where it stands
      changed = true;
    } else if (static_cast<uint8_t>(b) < 0x20) {
      changed = true;  // the glyph of a control byte: as a byte it would act, not show
    } else {
      out += b;
    }
  }
  return out;
}

// A note naming the characters of one text that were left out, if any.
void NoteDropped(const std::string& where, std::vector<char32_t>& dropped,
                 std::vector<std::string>& notes) {
  if (dropped.empty()) return;
  std::string note = where + ": left out";
  for (size_t i = 0; i < dropped.size(); ++i)
    note += (i == 0 ? " " : ", ") + DroppedName(dropped[i]);
  notes.push_back(std::move(note));
  dropped.clear();
}

// Splits text into pieces of at most kLineLimit bytes, at the last space that allows it.
std::vector<std::string> Wrap(std::string text) {
  std::vector<std::string> pieces;
  while (text.size() > kLineLimit) {
    size_t cut = text.rfind(' ', kLineLimit);
    size_t next = cut + 1;
    if (cut == text.npos || cut == 0) cut = next = kLineLimit;
    pieces.push_back(text.substr(0, cut));
    text.erase(0, next);
  }
  pieces.push_back(std::move(text));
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

std::string DecodeInput(std::string_view bytes) {
  return recipe::DecodeImportBytes(bytes).utf8;
}

ImportFormat DetectFormat(std::string_view text) {
  for (const std::string_view line : SplitLines(text)) {
    if (IsMealMasterHeader(line)) return ImportFormat::MealMaster;
  }
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != text.npos && (text[first] == '{' || text[first] == '[')) return ImportFormat::Json;
  if (ContainsIgnoringCase(text, "application/ld+json")) return ImportFormat::Json;
  return ImportFormat::Text;
}

std::vector<Recipe> ReadMealMaster(std::string_view text) {
  return MealMasterReader().Read(text);
}

std::vector<Recipe> ReadRecipeJson(std::string_view text, std::string& error) {
  std::vector<Recipe> recipes;
  Json document = Json::parse(text, nullptr, false);
  if (!document.is_discarded()) {
    CollectRecipes(document, recipes, 0);
    return recipes;
  }
  const std::vector<std::string_view> scripts = JsonLdScripts(text);
  if (scripts.empty()) {
    error = "not JSON, and no JSON-LD script in it";
    return recipes;
  }
  for (const std::string_view script : scripts) {
    const Json part = Json::parse(script, nullptr, false);
    if (!part.is_discarded()) CollectRecipes(part, recipes, 0);
  }
  return recipes;
}

std::vector<Recipe> ReadPlainText(std::string_view text) {
  std::vector<Recipe> recipes;
  bool inRecipe = false;
  for (const std::string_view line : SplitLines(text)) {
    if (IsBlank(line)) {
      inRecipe = false;
      continue;
    }
    if (!inRecipe) {
      recipes.push_back({std::string(Trim(line)), {}});
      inRecipe = true;
    } else {
      recipes.back().lines.emplace_back(line.substr(0, line.find_last_not_of(kSpaces) + 1));
    }
  }
  return recipes;
}

std::vector<Recipe> ReadRecipes(std::string_view text, ImportFormat format, std::string& error) {
  if (format == ImportFormat::Auto) format = DetectFormat(text);
  switch (format) {
    case ImportFormat::MealMaster:
      return ReadMealMaster(text);
    case ImportFormat::Json:
      return ReadRecipeJson(text, error);
    case ImportFormat::Text:
    case ImportFormat::Auto:
      break;
  }
  return ReadPlainText(text);
}

std::optional<Menu> MenuFromRecipe(const Recipe& recipe, std::vector<std::string>& notes) {
  bool changed = false;
  std::vector<char32_t> dropped;
  std::string title = MenuText(recipe.title, changed, dropped);
  NoteDropped("the title", dropped, notes);
  const size_t first = title.find_first_not_of(' ');
  title = first == title.npos ? std::string()
                              : title.substr(first, title.find_last_not_of(' ') - first + 1);
  if (title.empty()) return std::nullopt;

  Menu menu;
  std::vector<std::string> pieces = Wrap(std::move(title));
  menu.title = std::move(pieces.front());
  menu.lines.assign(pieces.begin() + 1, pieces.end());
  bool wrapped = pieces.size() > 1;
  for (size_t i = 0; i < recipe.lines.size(); ++i) {
    pieces = Wrap(MenuText(recipe.lines[i], changed, dropped));
    NoteDropped("line " + std::to_string(i + 1), dropped, notes);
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
  if (changed) notes.emplace_back("characters the menu file cannot hold were changed or left out");
  if (wrapped) notes.emplace_back("lines longer than 255 characters were wrapped");
  if (terminator) notes.emplace_back("a line \"**\" became \"* *\"");
  if (menu.lines.size() > kViewLines) {
    notes.push_back(std::to_string(menu.lines.size()) +
                    " lines: the menu view shows 15 at once and scrolls for the rest");
  }
  return menu;
}

}  // namespace kc::cli
