// Reading an ingredient line into amount, unit and text, and the units cooks write: Meal-Master's
// two-letter codes and the words and abbreviations of recipe pages.
#pragma once

#include <string>
#include <string_view>

#include "recipe/Recipe.h"

namespace kc::recipe {

// An ingredient line ("1 1/2 cups flour, sifted", "2-3 T butter", "1½ c milk", "salt") split
// into its amount (numbers, fractions as digits or characters, a range), a known unit after the
// amount, and the rest, each as written. Without an amount the whole line is the text; an
// unknown word after the amount belongs to the text ("2 eggs").
Ingredient ParseIngredient(std::string_view line);

// The amount's length at the start of text (0 when it does not start with an amount): digits,
// decimals, fractions (1/2, ½, and a whole number before them), and ranges (1-2, 1 to 2).
size_t AmountLength(std::string_view text);

// Whether word is a unit: a Meal-Master code (c, T, t, tb, ts, oz, lb, pn, ...; case counts only
// for t and T) or a unit word or abbreviation (cup, cups, tablespoon, tbsp, Tbsp., grams, ml,
// ...; any case, a full stop after it allowed).
bool IsUnit(std::string_view word);

// The unit in words for writers that need words: a Meal-Master code or abbreviation as its word
// ("c" -> "cup", "T" -> "tablespoon", "lg" -> "large"), in the plural when plural ("cups");
// any other unit as given.
std::string UnitWord(std::string_view unit, bool plural);

// The Meal-Master code of a unit ("cups" -> "c", "Tbsp" -> "tb", "grams" -> "g"), or empty
// when Meal-Master has none.
std::string MealMasterUnitCode(std::string_view unit);

// What makes two units the same unit: the unit's word for a unit IsUnit knows ("c", "cups" and
// "Cup." -> "cup"; "t" and "tsp" -> "teaspoon"), else the word itself in lower case.
std::string UnitKey(std::string_view unit);

// Whether the unit is metric (grams, liters and their parts), whose amounts cooks write as
// decimals rather than as fractions.
bool IsMetricUnit(std::string_view unit);

// The ingredient as one line: amount, unit and text separated by single spaces, the empty ones
// left out.
std::string IngredientLine(const Ingredient& ingredient);

}  // namespace kc::recipe
