// A recipe made for more or fewer: its amounts and its yield times a factor, written as cooks
// write them (see Amount.h). Text without an amount is left alone, and so is an amount that is
// not one number or range (such as "2x4"). Nothing here changes a menu file: the commands scale
// what they show, print or export.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recipe/Recipe.h"

namespace kc::recipe {

// The recipe with every ingredient amount and the yield times factor.
Recipe ScaleRecipe(const Recipe& recipe, double factor);

// One change to a menu line: the characters (code points) from begin to end replaced by text.
struct LineEdit {
  size_t begin = 0;
  size_t end = 0;
  std::string text;
};

// The changes that scale a menu's lines (UTF-8) by factor, one for each line, nothing for a line
// that holds no amount to scale. A line holds one when it is
//  - the yield line ("Yield: 4 servings"), whose first number is scaled;
//  - an ingredient in the layout's columns ("    1/2 c     sugar": the amount right-aligned in
//    seven columns, a space, a unit in five or five spaces, a space, the text), whose amount is
//    written anew in the same columns (a longer one pushes the rest right);
//  - an ingredient as freehand reading sees one, an amount and a known unit ("2 c flour"), whose
//    amount is replaced: unindented in a laid-out menu (whose indented lines go on paragraphs),
//    indented or not in a menu typed freehand.
// Edits count code points, so that they apply alike to the line in a one-byte code page.
std::vector<std::optional<LineEdit>> ScaleMenuLines(const std::vector<std::string>& lines,
                                                    double factor);

// The line with the edit applied (UTF-8).
std::string ApplyLineEdit(std::string_view line, const LineEdit& edit);

}  // namespace kc::recipe
