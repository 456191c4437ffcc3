/*
 * Writes a Recipe as one Markdown string, from the title and fields down to the notes. Every text
 * from the recipe goes through MarkdownText, while the marks that give the document its structure
 * are added outside it and so stay unescaped. Each block begins with its own empty line and ends
 * with a line end, so the next can follow whatever came before. A part's "##" heading is written
 * when its first entry turns up.
 */
#include "recipe/MarkdownWriter.h"

#include <array>
#include <utility>

#include "recipe/Ingredient.h"

namespace kc::recipe {

namespace {

// A reader of a document wants words: a Meal-Master unit code in words ("c" -> "cup", "cups" for
// more than one), any other unit as written.
Ingredient InWords(Ingredient ingredient) {
  // Only a unit already spelled as its code is changed: "c" gives back "c" and is put in words,
  // while "cups" also gives "c", differs, and stays as written.
  if (ingredient.unit.empty() || MealMasterUnitCode(ingredient.unit) != ingredient.unit) {
    return ingredient;
  }
  const std::string& amount = ingredient.amount;
  // Singular is for no amount, exactly "1", and amounts that start as a fraction or a decimal
  // below one, such as "1/2", "0.5" or ".5"; an amount without ASCII digits, such as "½", counts
  // too. "1 1/2", "1-2" and "10" match none of these and take the plural.
  const bool one = amount.empty() || amount == "1" || amount.starts_with("1/") ||
                   amount.starts_with("0") || amount.starts_with(".") ||
                   (amount.find_first_of("0123456789") == std::string::npos);
  ingredient.unit = UnitWord(ingredient.unit, !one);
  return ingredient;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

void AddHeading(std::string& out, std::string_view marks, std::string_view text) {
  // The line end before the marks makes an empty line, provided that out already ends in a line
  // end.
  out += '\n';
  out += marks;
  out += ' ';
  out += MarkdownText(text);
  out += '\n';
}

}  // namespace

std::string MarkdownText(std::string_view text) {
  // The characters Markdown gives a meaning, looked up by byte.
  static const std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> escaped{};
    for (const char c : std::string_view("\\`*_[]()<>&#+-.!|~")) {
      // Bytes of UTF-8 characters are above 0x7F and may be negative as char, so the index goes
      // through unsigned char here and in the lookup.
      escaped[static_cast<unsigned char>(c)] = true;
    }
    return escaped;
  }();
  text = TrimSpaces(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    // "2-3 c." comes out as "2\-3 c\.". Bytes outside ASCII are never marked, so UTF-8 characters
    // stay whole.
    if (kEscaped[static_cast<unsigned char>(c)]) out += '\\';
    out += c;
  }
  return out;
}

std::string MarkdownRecipe(const Recipe& recipe) {
  std::string out = "# " + MarkdownText(recipe.title) + "\n";
  std::string categories;
  for (const std::string& category : recipe.categories) {
    if (category.empty()) continue;
    if (!categories.empty()) categories += ", ";
    categories += category;
  }
  // The table holds pointers, so categories must be complete before the loop below reads it.
  const std::array<std::pair<std::string_view, const std::string*>, 6> fields = {{
      {"Categories", &categories},
      {"Yield", &recipe.yield},
      {"Source", &recipe.source},
      {"Prep", &recipe.prepTime},
      {"Cook", &recipe.cookTime},
      {"Total", &recipe.totalTime},
  }};
  bool first = true;
  for (const auto& [name, value] : fields) {
    if (value->empty()) continue;
    // One paragraph, a hard line break (a backslash at the end) between the fields.
    out += first ? "\n" : "\\\n";
    // The break is written before a field rather than after it, so the last field has no backslash
    // behind it.
    out += "**" + std::string(name) + ":** " + MarkdownText(*value);
    first = false;
  }
  if (!first) out += '\n';

  bool anyIngredient = false;
  for (const IngredientGroup& group : recipe.ingredients) {
    // A group with a heading but no items still gets its heading; only one with neither is passed
    // over.
    if (group.items.empty() && group.heading.empty()) continue;
    if (!anyIngredient) AddHeading(out, "##", "Ingredients");
    anyIngredient = true;
    if (!group.heading.empty()) AddHeading(out, "###", group.heading);
    if (!group.items.empty()) out += '\n';
    for (const Ingredient& ingredient : group.items) {
      const std::string line = IngredientLine(InWords(ingredient));
      if (!line.empty()) out += "- " + MarkdownText(line) + '\n';
    }
  }

  bool anyDirection = false;
  for (const DirectionSection& section : recipe.directions) {
    if (section.paragraphs.empty() && section.heading.empty()) continue;
    if (!anyDirection) AddHeading(out, "##", "Directions");
    anyDirection = true;
    if (!section.heading.empty()) AddHeading(out, "###", section.heading);
    if (!section.paragraphs.empty()) out += '\n';
    // Numbering starts again at 1 in each section, and an empty paragraph uses up no number.
    size_t number = 0;
    for (const std::string& paragraph : section.paragraphs) {
      if (paragraph.empty()) continue;
      out += std::to_string(++number) + ". " + MarkdownText(paragraph) + '\n';
    }
  }

  bool anyNote = false;
  for (const std::string& note : recipe.notes) {
    if (note.empty()) continue;
    if (!anyNote) AddHeading(out, "##", "Notes");
    anyNote = true;
    out += '\n' + MarkdownText(note) + '\n';
  }
  return out;
}

}  // namespace kc::recipe
