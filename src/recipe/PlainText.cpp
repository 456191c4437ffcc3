/*
 * Walks the lines once, with inRecipe deciding whether a line opens a new recipe as its title or
 * belongs to the one last appended.
 */
#include "recipe/PlainText.h"

#include <string>

#include "recipe/Ingredient.h"
#include "recipe/PlainTextLines.h"

namespace kc::recipe {

std::vector<Recipe> ReadPlainText(std::string_view text) {
  std::vector<Recipe> recipes;
  bool inRecipe = false;
  for (const std::u32string& chars : TextLines(text)) {
    std::string line = ModelText(chars);
    if (line.empty()) {
      inRecipe = false;
      continue;
    }
    if (!inRecipe) {
      recipes.emplace_back().title = std::move(line);
      inRecipe = true;
      continue;
    }
    // A title has been appended whenever inRecipe is true, so back() has an element.
    Recipe& recipe = recipes.back();
    Ingredient ingredient = ParseIngredient(line);
    // Both parts are required: an amount without a unit sends the whole line to the directions.
    if (!ingredient.amount.empty() && !ingredient.unit.empty()) {
      if (recipe.ingredients.empty()) recipe.ingredients.emplace_back();
      recipe.ingredients.back().items.push_back(std::move(ingredient));
    } else {
      if (recipe.directions.empty()) recipe.directions.emplace_back();
      recipe.directions.back().paragraphs.push_back(std::move(line));
    }
  }
  return recipes;
}

}  // namespace kc::recipe
