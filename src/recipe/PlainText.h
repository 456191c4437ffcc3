// Plain text as recipes: what a person types or copies out of a mail or a page.
#pragma once

#include <string_view>
#include <vector>

#include "recipe/Recipe.h"

namespace kc::recipe {

// One recipe for each run of non-blank lines (a blank line ends a recipe): its first line the
// title, each further line an ingredient when it starts with an amount and a known unit
// ("1 1/2 cups flour", "2 T butter"), else a paragraph of the directions. A line is blank when
// nothing but spaces and control characters stands in it. Each text is trimmed.
std::vector<Recipe> ReadPlainText(std::string_view text);

}  // namespace kc::recipe
