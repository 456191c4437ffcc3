// A recipe in the Meal-Master export format, as Meal-Master 8.05 writes it and its readers take it.
#pragma once

#include <string>

#include "recipe/Recipe.h"

namespace kc::recipe {

// One recipe, from its "MMMMM----- Recipe via Meal-Master (tm) v8.05" header to its "MMMMM"
// footer, lines ending in LF:
//   Title, Categories (comma-separated), and Yield when the yield starts with a number; readers
//   read the yield's number, and one without it (or an empty one) is refused, so a yield with no
//   number is left out of the header and kept as a "Yield: ..." line of the directions instead;
//   the ingredients in the columns (amount right-aligned in 7, Meal-Master's two-letter unit
//   code, text from column 12, a long text going on in "-" lines under it); an amount that does
//   not fit or is no number, and a unit without a code, go into the text; vulgar fractions
//   become n/d; group headings and direction headings as "MMMMM-----heading-----" lines;
//   the source and times as lines of the directions ("Source: ...", "Prep: ..."), then the
//   direction paragraphs indented by two and wrapped, and the notes under a "Notes:" line.
std::string MealMasterRecipe(const Recipe& recipe);

}  // namespace kc::recipe
