// Meal-Master text as recipes, as the DOS program and the programs that export its format (Now
// You're Cooking!, Cookmate, Krecipes, AnyMeal, ...) write it.
#pragma once

#include <string_view>
#include <vector>

#include "recipe/Recipe.h"

namespace kc::recipe {

// Whether a line of the text is a Meal-Master header: "MMMMM" or five or more dashes, and the
// name of Meal-Master, of its export format or of a program that writes it
// ("MMMMM----- Recipe via Meal-Master (tm) v8.05", "----- Recipe via Cookmate ...").
bool LooksLikeMealMaster(std::string_view text);

// Every recipe of a Meal-Master text (UTF-8; any line ends; Ctrl-Z ignored): from a header to
// a footer ("MMMMM", or a line of five or more dashes alone) or the next header; what stands
// between recipes is ignored.
// - Header fields: Title, Categories (comma separated), Yield as written, Servings ("4" as
//   "4 servings"), and the source and times where a writer adds them.
// - Ingredients in their columns: amount (columns 0-6), unit code (8-9), text (from 11); two a
//   line when a second ingredient stands at column 41 (or 40). Each block (up to an empty line
//   or a heading) is read down its left column, then its right; a line with only "-more text"
//   in the text column continues the ingredient before it in that order. Amounts and unit codes
//   stay as written.
// - "MMMMM-----SAUCE-----" and "-----SAUCE-----": the heading of an ingredient group, or of a
//   direction section when directions follow it.
// - Directions: paragraphs are runs of lines between empty lines, joined with single spaces; a
//   line ending in 0x14 (or in U+00B6, what code page 437 shows for it) or a line starting with
//   ':' breaks the paragraph there. A "NOTES:" line starts the notes; "Source:", "From:",
//   "Recipe by:" and "Contributor:" lines give the source.
// A recipe without a title is left out.
std::vector<Recipe> ReadMealMaster(std::string_view text);

}  // namespace kc::recipe
