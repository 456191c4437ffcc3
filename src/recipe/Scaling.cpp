/*
 * Scales amounts either in a Recipe or directly in menu lines. For menu lines the result is at
 * most one edit per line, a range in code points with its replacement text, so that the rest of
 * the line stays as it was. ApplyLineEdit converts such a range to byte offsets and carries it
 * out.
 */
#include "recipe/Scaling.h"

#include "recipe/Amount.h"
#include "recipe/Ingredient.h"
#include "recipe/MenuLayout.h"

namespace kc::recipe {

namespace {

// Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), that is, one per character.
size_t CodePoints(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The byte offset of code point `points` in text.
size_t BytesOfCodePoints(std::string_view text, size_t points) {
  // Stops at the end of the text, so a count beyond it gives text.size(), which is still a valid
  // argument for substr.
  size_t bytes = 0;
  while (bytes < text.size() && points > 0) {
    ++bytes;
    while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
      ++bytes;
    }
    --points;
  }
  return bytes;
}

constexpr std::string_view kYield = "Yield:";

// The yield line with its first number scaled; the edit covers the number alone.
std::optional<LineEdit> ScaleYieldLine(std::string_view line, double factor) {
  if (!line.starts_with(kYield)) return std::nullopt;
  const std::string scaled = std::string(kYield) + ScaleYield(line.substr(kYield.size()), factor);
  if (scaled == line) return std::nullopt;
  size_t begin = 0;
  while (begin < line.size() && begin < scaled.size() && line[begin] == scaled[begin]) ++begin;
  // The common end may only use what the common start left over, or shared characters would count
  // twice. If "Yield: 1 loaf" becomes "Yield: 11 loaf", the start takes 8 characters and the end
  // stops at 5, leaving the insertion of "1" at 8.
  size_t tail = 0;
  while (tail < line.size() - begin && tail < scaled.size() - begin &&
         line[line.size() - 1 - tail] == scaled[scaled.size() - 1 - tail]) {
    ++tail;
  }
  // Whole characters: back to the start of the one the difference begins in.
  while (begin > 0 && (static_cast<unsigned char>(line[begin]) & 0xC0) == 0x80) --begin;
  // The common end must not start inside a character either; its leading continuation bytes go
  // back into the edit.
  while (tail > 0 && (static_cast<unsigned char>(line[line.size() - tail]) & 0xC0) == 0x80) {
    --tail;
  }
  return LineEdit{CodePoints(line.substr(0, begin)), CodePoints(line.substr(0, line.size() - tail)),
                  scaled.substr(begin, scaled.size() - tail - begin)};
}

std::optional<LineEdit> ScaleColumnsLine(std::string_view line, double factor) {
  const std::optional<Ingredient> ingredient = ReadIngredientColumns(line);
  if (!ingredient) return std::nullopt;
  const std::optional<std::string> amount =
      ScaleAmount(ingredient->amount, ingredient->unit, factor);
  if (!amount || *amount == ingredient->amount) return std::nullopt;
  // Everything before the text is laid out anew; the text stays as it was.
  const std::string scaled = IngredientColumns({*amount, ingredient->unit, ingredient->text});
  // The text closes both strings, so cutting its length off each leaves the columns before it.
  // When 1/2 becomes 1 in "    1/2 c     sugar", columns 0 to 14 are replaced and "sugar" keeps
  // its place.
  const size_t text = ingredient->text.size();
  return LineEdit{0, CodePoints(line.substr(0, line.size() - text)),
                  scaled.substr(0, scaled.size() - text)};
}

// An unindented line that starts with an amount and a unit, as freehand reading sees an
// ingredient; indented is allowed in a menu typed freehand, whose lines are read trimmed.
std::optional<LineEdit> ScaleFreehandLine(std::string_view line, double factor, bool indented) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos || (start > 0 && !indented)) return std::nullopt;
  const std::string_view rest = line.substr(start);
  const Ingredient ingredient = ParseIngredient(rest);
  if (ingredient.amount.empty() || ingredient.unit.empty()) return std::nullopt;
  // Measured on the line itself, so that the edit covers exactly the characters the amount takes
  // up there.
  const size_t length = AmountLength(rest);
  const std::optional<std::string> amount =
      ScaleAmount(rest.substr(0, length), ingredient.unit, factor);
  if (!amount || *amount == rest.substr(0, length)) return std::nullopt;
  // Only one-byte spaces precede start, so this byte offset is also a count of characters and can
  // be added to one.
  return LineEdit{start, start + CodePoints(rest.substr(0, length)), *amount};
}

}  // namespace

Recipe ScaleRecipe(const Recipe& recipe, double factor) {
  Recipe out = recipe;
  out.yield = ScaleYield(recipe.yield, factor);
  for (IngredientGroup& group : out.ingredients) {
    for (Ingredient& item : group.items) {
      // An amount that ScaleAmount gives no result for stays as written.
      if (std::optional<std::string> amount = ScaleAmount(item.amount, item.unit, factor)) {
        item.amount = std::move(*amount);
      }
    }
  }
  return out;
}

std::vector<std::optional<LineEdit>> ScaleMenuLines(const std::vector<std::string>& lines,
                                                    double factor) {
  std::vector<std::optional<LineEdit>> edits(lines.size());
  if (factor == 1) return edits;
  // Decided once from all the lines, since a single line cannot show whether its indentation
  // matters.
  const bool laidOut = IsLaidOut(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    edits[i] = ScaleYieldLine(line, factor);
    // The columns come before freehand reading, so an aligned amount is realigned even in a menu
    // that does not count as laid out.
    if (!edits[i]) edits[i] = ScaleColumnsLine(line, factor);
    if (!edits[i]) edits[i] = ScaleFreehandLine(line, factor, !laidOut);
  }
  return edits;
}

std::string ApplyLineEdit(std::string_view line, const LineEdit& edit) {
  // Both offsets refer to the unedited line, and edit.begin must not exceed edit.end, or the
  // characters between them would appear twice.
  const size_t begin = BytesOfCodePoints(line, edit.begin);
  const size_t end = BytesOfCodePoints(line, edit.end);
  return std::string(line.substr(0, begin)) + edit.text + std::string(line.substr(end));
}

}  // namespace kc::recipe
