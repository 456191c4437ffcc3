/*
 * Splits an ingredient line into amount, unit and text, and translates units between their
 * spellings, words and codes. ParseIngredient cuts the line where AmountLength says the leading
 * number or range ends, then takes the next word as the unit if the table knows it. The unit
 * functions all look words up through FindUnit and differ mainly in what they return for an
 * unknown one. Units are kept as written and translated only when asked, so IngredientLine can put
 * the parts together again in the writer's own words.
 */
#include "recipe/Ingredient.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kc::recipe {

namespace {

// One unit: its Meal-Master code (empty when there is none), its word and plural, and the other
// ways it is written. Codes and spellings compare without case, except t and T below.
struct Unit {
  std::string_view code;
  std::string_view word;
  std::string_view plural;
  // Unused places stay empty and match nothing, as FindUnit turns empty words away first. The
  // package and tablespoon rows fill all six, so another spelling there needs a larger array.
  std::array<std::string_view, 6> spellings;
};

// The order matters: FindUnit reaches teaspoon and tablespoon by their positions, 13 and 14, so a
// row added or removed before them must change those numbers. Small, medium and large have no
// spellings, so "2 large eggs" keeps "large" in its text.
constexpr std::array kUnits = {
    Unit{"x", "per serving", "per serving", {}},
    Unit{"sm", "small", "small", {}},
    Unit{"md", "medium", "medium", {}},
    Unit{"lg", "large", "large", {}},
    Unit{"cn", "can", "cans", {"can", "cans"}},
    Unit{"pk", "package", "packages", {"pkg", "pkgs", "package", "packages", "packet", "packets"}},
    Unit{"pn", "pinch", "pinches", {"pinch", "pinches"}},
    Unit{"dr", "drop", "drops", {"drop", "drops"}},
    Unit{"ds", "dash", "dashes", {"dash", "dashes"}},
    Unit{"ct", "carton", "cartons", {"carton", "cartons"}},
    Unit{"bn", "bunch", "bunches", {"bunch", "bunches"}},
    Unit{"sl", "slice", "slices", {"slice", "slices"}},
    Unit{"ea", "each", "each", {}},
    Unit{"ts", "teaspoon", "teaspoons", {"tsp", "tsps", "teaspoon", "teaspoons"}},
    Unit{"tb",
         "tablespoon",
         "tablespoons",
         {"tbsp", "tbsps", "tbs", "tbl", "tablespoon", "tablespoons"}},
    Unit{"fl", "fluid ounce", "fluid ounces", {"floz"}},
    Unit{"c", "cup", "cups", {"cup", "cups"}},
    Unit{"pt", "pint", "pints", {"pint", "pints"}},
    Unit{"qt", "quart", "quarts", {"quart", "quarts"}},
    Unit{"ga", "gallon", "gallons", {"gal", "gallon", "gallons"}},
    Unit{"oz", "ounce", "ounces", {"ounce", "ounces"}},
    Unit{"lb", "pound", "pounds", {"lbs", "pound", "pounds"}},
    Unit{"ml",
         "milliliter",
         "milliliters",
         {"milliliter", "milliliters", "millilitre", "millilitres", "mls"}},
    Unit{"cb", "cubic cm", "cubic cm", {"cc"}},
    Unit{"cl",
         "centiliter",
         "centiliters",
         {"centiliter", "centiliters", "centilitre", "centilitres"}},
    Unit{"dl", "deciliter", "deciliters", {"deciliter", "deciliters", "decilitre", "decilitres"}},
    Unit{"l", "liter", "liters", {"liter", "liters", "litre", "litres", "ltr"}},
    Unit{"mg", "milligram", "milligrams", {"milligram", "milligrams"}},
    Unit{"cg", "centigram", "centigrams", {"centigram", "centigrams"}},
    Unit{"dg", "decigram", "decigrams", {"decigram", "decigrams"}},
    Unit{"g", "gram", "grams", {"gr", "gram", "grams", "gramme", "grammes"}},
    Unit{"kg", "kilogram", "kilograms", {"kilo", "kilos", "kilogram", "kilograms"}},
    Unit{"", "clove", "cloves", {"clove", "cloves"}},
    Unit{"", "stick", "sticks", {"stick", "sticks"}},
    Unit{"", "sprig", "sprigs", {"sprig", "sprigs"}},
    Unit{"", "head", "heads", {"head", "heads"}},
    Unit{"", "jar", "jars", {"jar", "jars"}},
    Unit{"", "bottle", "bottles", {"bottle", "bottles"}},
    Unit{"", "handful", "handfuls", {"handful", "handfuls"}},
};

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts are needed since tolower is undefined for negative values, which UTF-8 bytes can be as
// char.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The unit a word names, or nullptr. t is a teaspoon and T a tablespoon, as Meal-Master has them.
const Unit* FindUnit(std::string_view word) {
  // Drops one full stop, so "tbsp." is found as "tbsp"; a word that was only a full stop is then
  // empty and names no unit.
  if (!word.empty() && word.back() == '.') word.remove_suffix(1);
  if (word.empty()) return nullptr;
  // Compared exactly and before the loop, which ignores case and could not tell the two apart.
  if (word == "t") return &kUnits[13];
  if (word == "T") return &kUnits[14];
  for (const Unit& unit : kUnits) {
    if (!unit.code.empty() && SameLetters(word, unit.code)) return &unit;
    for (const std::string_view spelling : unit.spellings) {
      if (!spelling.empty() && SameLetters(word, spelling)) return &unit;
    }
  }
  return nullptr;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The length of a vulgar fraction character (UTF-8) at the start of text, or 0.
size_t FractionCharLength(std::string_view text) {
  // U+00BC-U+00BE (two bytes) and U+2150-U+215E (three bytes).
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xC2) {
    // The bytes BC, BD and BE after C2 are ¼, ½ and ¾.
    const auto b = static_cast<unsigned char>(text[1]);
    if (b >= 0xBC && b <= 0xBE) return 2;
  }
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xE2 &&
      static_cast<unsigned char>(text[1]) == 0x85) {
    // Stops at 9E because the next character, U+215F, is a numerator one with no denominator, not
    // a whole fraction.
    const auto b = static_cast<unsigned char>(text[2]);
    if (b >= 0x90 && b <= 0x9E) return 3;
  }
  return 0;
}

// One number at the start of text: 1, 1.5, 1,5, 1/2, ½, 1½, 1⅓. 0 when there is none.
size_t NumberLength(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && IsDigit(text[n])) ++n;
  // A separator counts only with a digit after it, so in "1, chopped" the number ends before the
  // comma.
  if (n > 0 && n + 1 < text.size() && (text[n] == '.' || text[n] == ',' || text[n] == '/') &&
      IsDigit(text[n + 1])) {
    ++n;
    while (n < text.size() && IsDigit(text[n])) ++n;
  } else if (n == 0 && text.size() >= 2 && text[0] == '.' && IsDigit(text[1])) {
    n = 1;
    while (n < text.size() && IsDigit(text[n])) ++n;
  }
  // Lengths are in bytes: "1½" gives 1 + 2 = 3. With no digits before it, a fraction character
  // alone is a number too.
  return n + FractionCharLength(text.substr(n));
}

}  // namespace

// end stays just behind the last number accepted, so the amount never takes in trailing spaces.
// For "1 1/2 cups" it goes from 1 to 5, and "cups" then stops the loop.
size_t AmountLength(std::string_view text) {
  size_t end = NumberLength(text);
  if (end == 0) return 0;
  for (;;) {
    // A fraction after a whole number ("1 1/2", "1 ½"), or the other end of a range ("1-2",
    // "1 - 2", "1 to 2").
    size_t pos = end;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    const bool spaced = pos > end;
    size_t joiner = pos;
    // A hyphen joins with or without spaces around it, but "to" and "or" need a space on both
    // sides, so that the start of a longer word is not taken for one.
    if (joiner < text.size() && text[joiner] == '-') {
      ++joiner;
    } else if (spaced &&
               (text.substr(joiner).starts_with("to ") || text.substr(joiner).starts_with("or "))) {
      joiner += 2;
    }
    if (joiner > pos) {
      while (joiner < text.size() && text[joiner] == ' ') ++joiner;
      const size_t next = NumberLength(text.substr(joiner));
      // What looked like a range has no second number, so the amount ends before the joiner.
      // "2-inch" gives 1, and ParseIngredient then sees the hyphen and finds no amount.
      if (next == 0) return end;
      end = joiner + next;
      continue;
    }
    if (!spaced) return end;
    const std::string_view rest = text.substr(pos);
    const size_t next = NumberLength(rest);
    // After a space only a plain fraction continues the amount. In "1 14 oz can" the 14 is no
    // fraction, so the amount is "1" and the rest stays text.
    const bool fraction = next > 0 && (rest.substr(0, next).find('/') != std::string_view::npos ||
                                       FractionCharLength(rest) == next);
    if (!fraction) return end;
    end = pos + next;
  }
}

Ingredient ParseIngredient(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  Ingredient out;
  const size_t amount = AmountLength(line);
  // "2x" and "3rd" are no amounts.
  if (amount == 0 || (amount < line.size() && line[amount] != ' ')) {
    out.text = line;
    return out;
  }
  out.amount = line.substr(0, amount);
  std::string_view rest = line.substr(amount);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // find gives npos when no space is left; min turns that into the length of the rest, so in "2
  // cups" the last word is still tested as a unit.
  const size_t wordEnd = std::min(rest.find(' '), rest.size());
  if (wordEnd > 0 && IsUnit(rest.substr(0, wordEnd))) {
    out.unit = rest.substr(0, wordEnd);
    rest.remove_prefix(wordEnd);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  out.text = rest;
  return out;
}

bool IsUnit(std::string_view word) {
  return FindUnit(word) != nullptr;
}

// An unknown unit comes back as it was given, so the result can be shown either way; "T" in the
// plural gives "tablespoons".
std::string UnitWord(std::string_view unit, bool plural) {
  const Unit* found = FindUnit(unit);
  if (found == nullptr) return std::string(unit);
  return std::string(plural ? found->plural : found->word);
}

std::string MealMasterUnitCode(std::string_view unit) {
  const Unit* found = FindUnit(unit);
  // t and T are codes in their own right and stay as written, where the table would give "ts" and
  // "tb". An empty result means an unknown unit or one without a code, such as "clove".
  if (unit == "t" || unit == "T") return std::string(unit);
  return found == nullptr ? std::string() : std::string(found->code);
}

// Gives all spellings of a unit one key for comparing: "Tbsp." and "T" both become "tablespoon".
// Unknown units are only put in lower case, so they match when they differ in nothing but case.
std::string UnitKey(std::string_view unit) {
  if (const Unit* found = FindUnit(unit)) return std::string(found->word);
  std::string key(unit);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

bool IsMetricUnit(std::string_view unit) {
  const Unit* found = FindUnit(unit);
  if (found == nullptr) return false;
  // These are codes from kUnits, so a metric unit added there must be added here too. Units
  // without a code are never found in it.
  constexpr std::array<std::string_view, 10> kMetric = {"ml", "cb", "cl", "dl", "l",
                                                        "mg", "cg", "dg", "g",  "kg"};
  return std::find(kMetric.begin(), kMetric.end(), found->code) != kMetric.end();
}

// Puts a space only between parts that are not empty: "2", "" and "eggs" give "2 eggs".
std::string IngredientLine(const Ingredient& ingredient) {
  std::string out = ingredient.amount;
  for (const std::string* part : {&ingredient.unit, &ingredient.text}) {
    if (part->empty()) continue;
    if (!out.empty()) out += ' ';
    out += *part;
  }
  return out;
}

}  // namespace kc::recipe
