#include "recipe/MealMaster.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "recipe/Ingredient.h"
#include "recipe/PlainTextLines.h"

namespace kc::recipe {

namespace {

using Line = std::u32string_view;

constexpr size_t npos = Line::npos;
constexpr char32_t kForcedBreak = 0x14;  // Meal-Master's hard line end in the directions
constexpr char32_t kPilcrow = 0xB6;      // the same byte as code page 437 shows it

// --- Header, footer and heading lines ----------------------------------------------------------

bool IsDashRun(Line line) {
  return line.size() >= 5 && line.find_first_not_of(U'-') == npos;
}

// The footer stands at the start of its line: "MMMMM", or dashes alone (five, ten, 77, ...).
bool IsFooter(Line line) {
  line = TrimLineEnd(line);
  return line == U"MMMMM" || IsDashRun(line);
}

bool NamesMealMaster(Line line) {
  const std::string lower = AsciiLower(line);
  for (const std::string_view name :
       {"meal-master", "mealmaster", "meal master", "now you're cooking", "cookmate"}) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

bool IsHeader(Line line) {
  line = TrimLineStart(line);
  return (line.starts_with(U"MMMMM-") || line.starts_with(U"-----")) && NamesMealMaster(line);
}

// A heading inside a recipe ("MMMMM-----SAUCE-----", "-----SAUCE-----"): its text, else
// nullopt. "MMMMM-----" with no name gives an empty heading. Test IsFooter first.
std::optional<std::string> Heading(Line line) {
  if (line.starts_with(U"MMMMM-")) {
    line.remove_prefix(5);
  } else if (!line.starts_with(U"-----")) {
    return std::nullopt;
  }
  line = TrimLine(line);
  const size_t first = line.find_first_not_of(U'-');
  if (first == npos) return std::string();
  const size_t last = line.find_last_not_of(U'-');
  return ModelText(line.substr(first, last - first + 1));
}

// --- Header fields -------------------------------------------------------------------------------

std::string ServingsYield(std::string value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return value;
  return value + (value == "1" ? " serving" : " servings");
}

void AddCategories(Recipe& recipe, std::string_view list) {
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    std::string_view name = list.substr(start, comma - start);
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    name.remove_suffix(name.size() - (name.find_last_not_of(' ') + 1));
    if (!name.empty()) recipe.categories.emplace_back(name);
    start = comma + 1;
  }
}

// A header field ("      Title: Soup", " Categories: Soups, Fish"): true when the line is one
// the reader knows, its value put in the recipe.
bool TakeHeaderField(Recipe& recipe, Line line) {
  const size_t colon = line.find(U':');
  if (colon == npos) return false;
  const std::string name = AsciiLower(TrimLine(line.substr(0, colon)));
  std::string value = ModelText(line.substr(colon + 1));
  if (name == "title") {
    recipe.title = std::move(value);
  } else if (name == "categories" || name == "category" || name == "tags") {
    AddCategories(recipe, value);
  } else if (name == "yield") {
    recipe.yield = std::move(value);
  } else if (name == "servings" || name == "serves") {
    recipe.yield = ServingsYield(std::move(value));
  } else if (name == "source" || name == "recipe by" || name == "author") {
    recipe.source = std::move(value);
  } else if (name == "preparation time" || name == "prep time") {
    recipe.prepTime = std::move(value);
  } else if (name == "cook time" || name == "cooking time") {
    recipe.cookTime = std::move(value);
  } else if (name == "total time" || name == "ready in") {
    recipe.totalTime = std::move(value);
  } else {
    return false;
  }
  return true;
}

// --- Ingredient columns --------------------------------------------------------------------------

// One ingredient as it stands in its columns; a continuation has only "-more text" in the text
// column, its dash left off.
struct Entry {
  Ingredient ingredient;
  bool continues = false;
};

char32_t At(Line field, size_t column) {
  return column < field.size() ? field[column] : U' ';
}

bool IsAmountChar(char32_t c) {
  return c == U' ' || (c >= U'0' && c <= U'9') || c == U'.' || c == U'/' || c == U'-';
}

// The ingredient in the columns of field: amount in 0-6, a space, the unit code in 8-9, a space,
// the text from 11. exact asks for the columns as the writers fill them (the amount right
// aligned, the text starting at 11), as a second ingredient beside another must.
std::optional<Entry> IngredientField(Line field, bool exact) {
  bool digit = false;
  for (size_t i = 0; i < 7; ++i) {
    if (!IsAmountChar(At(field, i))) return std::nullopt;
    digit = digit || (At(field, i) >= U'0' && At(field, i) <= U'9');
  }
  const Line amount = TrimLine(field.substr(0, std::min<size_t>(7, field.size())));
  if (!amount.empty() && !digit) return std::nullopt;
  // The columns hold one amount ("1 1/2", "2-3"), not numbers a paragraph starts with ("22 22").
  if (const std::string number = ModelText(amount);
      !number.empty() && AmountLength(number) != number.size()) {
    return std::nullopt;
  }
  if (At(field, 7) != U' ' || At(field, 10) != U' ') return std::nullopt;
  const std::u32string unitColumns{At(field, 8), At(field, 9)};
  const Line unit = TrimLine(unitColumns);
  // Codes stand at the left of their columns ("c ", "tb").
  if (!unit.empty() && (At(field, 8) == U' ' || !IsUnit(ModelText(unit)))) return std::nullopt;
  const Line text = field.size() > 11 ? field.substr(11) : Line();
  if (exact) {
    if (text.empty() || text.front() == U' ') return std::nullopt;
    if (!amount.empty() && At(field, 6) == U' ') return std::nullopt;
  }
  Entry entry;
  entry.ingredient.amount = ModelText(amount);
  entry.ingredient.unit = ModelText(unit);
  entry.ingredient.text = ModelText(text);
  // A number with nothing after it names nothing: a line of the directions ("  2", as a
  // paragraph of a number alone is written).
  if (entry.ingredient.unit.empty() && entry.ingredient.text.empty()) return std::nullopt;
  if (entry.ingredient.amount.empty() && entry.ingredient.unit.empty()) {
    if (entry.ingredient.text.front() == '-') {
      entry.continues = true;
      // The one dash that marks the line and the spaces after it: a dash after them is the
      // text's own ("-" "-free", a word cut after its dash).
      const size_t rest = entry.ingredient.text.find_first_not_of(' ', 1);
      entry.ingredient.text.erase(0,
                                  rest == std::string::npos ? entry.ingredient.text.size() : rest);
    }
  }
  return entry;
}

// The ingredients of one line: the left column's (or the only one's) and the right column's.
struct Row {
  std::optional<Entry> left;
  std::optional<Entry> right;
};

// The columns where a second ingredient starts: 41 as the writers put it, 40 as some have it.
constexpr std::array<size_t, 2> kSecondColumns = {41, 40};

std::optional<Row> IngredientRow(Line line) {
  for (const size_t column : kSecondColumns) {
    if (line.size() <= column + 11 || line[column - 1] != U' ') continue;
    std::optional<Entry> right = IngredientField(line.substr(column), true);
    if (!right) continue;
    const Line left = line.substr(0, column);
    if (IsBlankLine(left)) return Row{std::nullopt, std::move(right)};
    if (std::optional<Entry> entry = IngredientField(left, false)) {
      return Row{std::move(entry), std::move(right)};
    }
  }
  std::optional<Entry> one = IngredientField(line, false);
  if (!one) return std::nullopt;
  return Row{std::move(one), std::nullopt};
}

// --- Labels in the directions --------------------------------------------------------------------

// The longest value a time or yield line of the directions gives its field.
constexpr size_t kFieldLimit = 40;

enum class Label { None, Notes, Source, Dropped, Prep, Cook, Total, Yield };

// What a line of the directions starts with, and where the text after the label starts.
Label LabelOf(const std::string& text, size_t& rest) {
  struct Known {
    std::string_view prefix;
    Label label;
  };
  static constexpr std::array<Known, 18> kKnown = {{
      {"prep:", Label::Prep},
      {"prep time:", Label::Prep},
      {"preparation time:", Label::Prep},
      {"cook:", Label::Cook},
      {"cook time:", Label::Cook},
      {"cooking time:", Label::Cook},
      {"total:", Label::Total},
      {"total time:", Label::Total},
      {"notes:", Label::Notes},
      {"note:", Label::Notes},
      {"source:", Label::Source},
      {"from:", Label::Source},
      {"recipe by:", Label::Source},
      {"contributor:", Label::Source},
      {"author:", Label::Source},
      {"nyc nutrilink:", Label::Dropped},  // Now You're Cooking's nutrient references
      {"** exported from", Label::Dropped},
      {"yield:", Label::Yield},
  }};
  for (const Known& known : kKnown) {
    if (text.size() < known.prefix.size()) continue;
    bool same = true;
    for (size_t i = 0; i < known.prefix.size() && same; ++i) {
      const char c = text[i];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == known.prefix[i];
    }
    if (!same) continue;
    rest = text.find_first_not_of(' ', known.prefix.size());
    if (rest == std::string::npos) rest = text.size();
    return known.label;
  }
  return Label::None;
}

// --- The reader ----------------------------------------------------------------------------------

class Reader {
 public:
  std::vector<Recipe> Read(std::string_view text) {
    for (const std::u32string& line : TextLines(text)) Take(line);
    Finish();
    return std::move(recipes_);
  }

 private:
  enum class Part { Outside, Header, Ingredients, Directions };

  void Take(Line line) {
    if (IsHeader(line)) {
      Finish();
      recipes_.emplace_back();
      part_ = Part::Header;
      return;
    }
    if (part_ == Part::Outside) return;
    if (IsFooter(line)) {
      Finish();
      return;
    }
    if (part_ == Part::Header) {
      if (IsBlankLine(line) || TakeHeaderField(recipes_.back(), line)) return;
      part_ = Part::Ingredients;
    }
    if (std::optional<std::string> heading = Heading(line)) {
      EndBlock();
      EndParagraph();
      notes_ = false;
      heading_ = std::move(heading);
      part_ = Part::Ingredients;  // the lines after it tell which
      return;
    }
    if (part_ == Part::Ingredients) {
      if (IsBlankLine(line)) {
        EndBlock();
        return;
      }
      if (std::optional<Row> row = IngredientRow(line)) {
        if (row->left) left_.push_back(std::move(*row->left));
        if (row->right) right_.push_back(std::move(*row->right));
        return;
      }
      EndBlock();
      part_ = Part::Directions;
    }
    DirectionLine(line);
  }

  // --- Ingredients

  // The group ingredients go to: a new one under a heading just read, else the last.
  IngredientGroup& Group() {
    Recipe& recipe = recipes_.back();
    if (heading_) {
      recipe.ingredients.push_back({std::move(*heading_), {}});
      heading_.reset();
    } else if (recipe.ingredients.empty()) {
      recipe.ingredients.emplace_back();
    }
    return recipe.ingredients.back();
  }

  void Add(Entry& entry) {
    IngredientGroup& group = Group();
    if (entry.continues && !group.items.empty()) {
      std::string& text = group.items.back().text;
      if (!text.empty() && !entry.ingredient.text.empty()) text += ' ';
      text += entry.ingredient.text;
      return;
    }
    // A lone dash with nothing to continue holds nothing.
    if (entry.ingredient.amount.empty() && entry.ingredient.unit.empty() &&
        entry.ingredient.text.empty()) {
      return;
    }
    group.items.push_back(std::move(entry.ingredient));
  }

  // Meal-Master lists a block's left column first, then its right.
  void EndBlock() {
    for (Entry& entry : left_) Add(entry);
    for (Entry& entry : right_) Add(entry);
    left_.clear();
    right_.clear();
  }

  // --- Directions

  DirectionSection& Section() {
    Recipe& recipe = recipes_.back();
    if (heading_) {
      recipe.directions.push_back({std::move(*heading_), {}});
      heading_.reset();
    } else if (recipe.directions.empty()) {
      recipe.directions.emplace_back();
    }
    return recipe.directions.back();
  }

  void DirectionLine(Line line) {
    if (IsBlankLine(line)) {
      EndParagraph();
      return;
    }
    if (line.front() == U':') {  // a line break before it
      EndParagraph();
      line.remove_prefix(1);
    }
    // A line break after each 0x14, and after a U+00B6 that ends the line.
    for (;;) {
      const size_t cut = line.find(kForcedBreak);
      Line piece = line.substr(0, cut);
      bool forced = cut != npos;
      if (!forced) {
        const Line trimmed = TrimLineEnd(piece);
        if (!trimmed.empty() && trimmed.back() == kPilcrow) {
          piece = trimmed.substr(0, trimmed.size() - 1);
          forced = true;
        }
      }
      AddText(ModelText(piece));
      if (forced) EndParagraph();
      if (cut == npos) break;
      line.remove_prefix(cut + 1);
    }
  }

  void AddText(std::string text) {
    if (text.empty()) return;
    size_t rest = 0;
    switch (LabelOf(text, rest)) {
      case Label::None:
        break;
      case Label::Dropped:
        EndParagraph();
        return;
      case Label::Notes:
        EndParagraph();
        notes_ = true;  // what follows in this section is notes too
        text.erase(0, rest);
        break;
      case Label::Prep:
      case Label::Cook:
      case Label::Total:
      case Label::Yield: {
        // A time or the yield on a line of its own, as writers put the fields Meal-Master's
        // header lacks: taken when short and not known yet, else a line of the directions.
        Recipe& recipe = recipes_.back();
        const Label label = LabelOf(text, rest);
        std::string* field = label == Label::Prep    ? &recipe.prepTime
                             : label == Label::Cook  ? &recipe.cookTime
                             : label == Label::Total ? &recipe.totalTime
                                                     : &recipe.yield;
        if (field->empty() && rest < text.size() && text.size() - rest <= kFieldLimit &&
            paragraph_.empty()) {
          *field = text.substr(rest);
          return;
        }
        break;
      }
      case Label::Source: {
        EndParagraph();
        Recipe& recipe = recipes_.back();
        if (rest == text.size()) return;
        if (recipe.source.empty()) {
          recipe.source = text.substr(rest);
        } else {
          recipe.notes.push_back(std::move(text));
        }
        return;
      }
    }
    if (text.empty()) return;
    if (paragraph_.empty()) {
      paragraphIsNote_ = notes_;
    } else {
      paragraph_ += ' ';
    }
    paragraph_ += text;
  }

  void EndParagraph() {
    if (paragraph_.empty()) return;
    if (paragraphIsNote_) {
      recipes_.back().notes.push_back(std::move(paragraph_));
    } else {
      Section().paragraphs.push_back(std::move(paragraph_));
    }
    paragraph_.clear();
  }

  void Finish() {
    if (part_ == Part::Outside) return;
    EndBlock();
    EndParagraph();
    if (recipes_.back().title.empty()) recipes_.pop_back();
    part_ = Part::Outside;
    heading_.reset();
    notes_ = false;
  }

  std::vector<Recipe> recipes_;
  Part part_ = Part::Outside;
  std::vector<Entry> left_;             // the block being read, its left column
  std::vector<Entry> right_;            // and its right
  std::optional<std::string> heading_;  // a heading read, for the group or section after it
  std::string paragraph_;
  bool paragraphIsNote_ = false;
  bool notes_ = false;  // after a "NOTES:" line
};

}  // namespace

bool LooksLikeMealMaster(std::string_view text) {
  for (const std::u32string& line : TextLines(text)) {
    if (IsHeader(line)) return true;
  }
  return false;
}

std::vector<Recipe> ReadMealMaster(std::string_view text) {
  return Reader().Read(text);
}

}  // namespace kc::recipe
