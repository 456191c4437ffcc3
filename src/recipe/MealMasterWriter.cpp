#include "recipe/MealMasterWriter.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "recipe/Ingredient.h"
#include "recipe/MenuLayout.h"

namespace kc::recipe {

namespace {

constexpr std::string_view kHeader = "MMMMM----- Recipe via Meal-Master (tm) v8.05";
constexpr std::string_view kFooter = "MMMMM";
constexpr size_t kAmountWidth = 7;
// The ingredient text's columns in the one-column form (the text starts in column 12), and the
// indent of the direction paragraphs.
constexpr size_t kIngredientTextWidth = 28;
constexpr size_t kHeadingWidth = 64;
constexpr std::string_view kParagraphIndent = "  ";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The amount with vulgar fractions as n/d ("1½" -> "1 1/2").
std::string PlainAmount(std::string_view amount) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kFractions = {{
      {"\u00bd", "1/2"},
      {"\u00bc", "1/4"},
      {"\u00be", "3/4"},
      {"\u2150", "1/7"},
      {"\u2151", "1/9"},
      {"\u2152", "1/10"},
      {"\u2153", "1/3"},
      {"\u2154", "2/3"},
      {"\u2155", "1/5"},
      {"\u2156", "2/5"},
      {"\u2157", "3/5"},
      {"\u2158", "4/5"},
      {"\u2159", "1/6"},
      {"\u215a", "5/6"},
      {"\u215b", "1/8"},
      {"\u215c", "3/8"},
      {"\u215d", "5/8"},
      {"\u215e", "7/8"},
  }};
  std::string out;
  size_t i = 0;
  while (i < amount.size()) {
    bool replaced = false;
    for (const auto& [glyph, plain] : kFractions) {
      if (amount.substr(i).starts_with(glyph)) {
        if (!out.empty() && IsDigit(out.back())) out += ' ';
        out += plain;
        i += glyph.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += amount[i++];
  }
  return out;
}

// Whether a Meal-Master reader takes the amount in its columns: digits, spaces, / . and -.
bool FitsAmountColumns(std::string_view amount) {
  return amount.size() <= kAmountWidth &&
         amount.find_first_not_of("0123456789 /.-") == std::string_view::npos;
}

// Text in pieces of at most firstWidth characters and then width, broken only at spaces (readers
// join a continuation line to the line before with a space); a longer word stays whole.
std::vector<std::string> WordPieces(std::string_view text, size_t firstWidth, size_t width) {
  std::vector<std::string> pieces(1);
  size_t columns = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = std::min(text.find(' ', pos), text.size());
    const std::string_view word = text.substr(pos, end - pos);
    pos = end + 1;
    if (word.empty()) continue;
    size_t length = 0;
    for (const char c : word) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    if (columns > 0 && columns + 1 + length > (pieces.size() == 1 ? firstWidth : width)) {
      pieces.emplace_back();
      columns = 0;
    }
    if (columns > 0) {
      pieces.back() += ' ';
      ++columns;
    }
    pieces.back() += word;
    columns += length;
  }
  return pieces;
}

void AddIngredient(std::string& out, const Ingredient& ingredient) {
  std::string amount = PlainAmount(ingredient.amount);
  std::string code = MealMasterUnitCode(ingredient.unit);
  std::string text = ingredient.text;
  const auto prepend = [&text](const std::string& word) {
    if (word.empty()) return;
    text = text.empty() ? word : word + ' ' + text;
  };
  if (code.empty()) prepend(ingredient.unit);
  // An amount with nothing after it goes into the text: alone in its columns it would read as
  // a line of the directions.
  if (!FitsAmountColumns(amount) || (code.empty() && text.empty())) {
    if (!code.empty()) prepend(code);
    prepend(ingredient.amount);
    amount.clear();
    code.clear();
  }
  if (amount.empty() && code.empty() && text.empty()) return;
  std::string line = std::string(kAmountWidth - amount.size(), ' ') + amount + ' ' + code;
  line.append(2 - code.size(), ' ');
  const std::vector<std::string> pieces =
      WordPieces(text, kIngredientTextWidth, kIngredientTextWidth - 1);
  line += ' ' + pieces.front();
  out += line.substr(0, line.find_last_not_of(' ') + 1) + '\n';
  for (size_t i = 1; i < pieces.size(); ++i) {
    out += std::string(kAmountWidth + 4, ' ') + '-' + pieces[i] + '\n';
  }
}

void AddHeading(std::string& out, std::string_view heading) {
  const size_t length = heading.size();
  const size_t dashes = length + 10 < kHeadingWidth ? kHeadingWidth - 5 - length : 5;
  const size_t left = dashes / 2;
  out += "MMMMM" + std::string(left, '-') + std::string(heading) + std::string(dashes - left, '-') +
         '\n';
}

// Broken only at spaces: readers join a paragraph's lines with a space, so a word cut at the end
// of a line would come back as two.
void AddParagraph(std::string& out, std::string_view text) {
  for (const std::string& line : WordPieces(text, kLayoutWidth - kParagraphIndent.size(),
                                            kLayoutWidth - kParagraphIndent.size())) {
    out += std::string(kParagraphIndent) + line + '\n';
  }
  out += '\n';
}

bool StartsWithNumber(std::string_view text) {
  return AmountLength(text) > 0;
}

}  // namespace

std::string MealMasterRecipe(const Recipe& recipe) {
  std::string out = std::string(kHeader) + "\n\n";
  out += "      Title: " + recipe.title + '\n';
  std::string categories;
  for (const std::string& category : recipe.categories) {
    if (category.empty()) continue;
    if (!categories.empty()) categories += ", ";
    categories += category;
  }
  out += " Categories: " + categories + '\n';
  const bool numberedYield = StartsWithNumber(recipe.yield);
  if (numberedYield) out += "      Yield: " + recipe.yield + '\n';
  out += '\n';

  for (const IngredientGroup& group : recipe.ingredients) {
    if (!group.heading.empty()) AddHeading(out, group.heading);
    for (const Ingredient& ingredient : group.items) AddIngredient(out, ingredient);
  }
  if (!recipe.ingredients.empty()) out += '\n';

  const std::array<std::pair<std::string_view, const std::string*>, 5> fields = {{
      {"Yield: ", numberedYield ? nullptr : &recipe.yield},
      {"Source: ", &recipe.source},
      {"Prep: ", &recipe.prepTime},
      {"Cook: ", &recipe.cookTime},
      {"Total: ", &recipe.totalTime},
  }};
  for (const auto& [name, value] : fields) {
    if (value != nullptr && !value->empty()) AddParagraph(out, std::string(name) + *value);
  }
  for (const DirectionSection& section : recipe.directions) {
    if (!section.heading.empty()) AddHeading(out, section.heading);
    for (const std::string& paragraph : section.paragraphs) {
      if (!paragraph.empty()) AddParagraph(out, paragraph);
    }
  }
  if (!recipe.notes.empty()) {
    out += std::string(kParagraphIndent) + "Notes:\n\n";
    for (const std::string& note : recipe.notes) {
      if (!note.empty()) AddParagraph(out, note);
    }
  }
  out += std::string(kFooter) + '\n';
  return out;
}

}  // namespace kc::recipe
