// Recipes in schema.org's vocabulary (https://schema.org/Recipe), as recipe pages publish them
// in JSON-LD and Microdata.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "recipe/Recipe.h"

namespace kc::recipe {

// The recipes of schema.org JSON (read leniently, see ParseLenientJson): a Recipe object, an
// array, a @graph, a page or list holding them (mainEntity, mainEntityOfPage, ItemList's
// itemListElement and ListItem's item). An empty result with error set when the text is not
// JSON or holds no Recipe.
std::vector<Recipe> ReadSchemaJson(std::string_view json, std::string& error);

// The recipes found in a JSON value (see ReadSchemaJson), appended to recipes; pageUrl is the
// source when a recipe names no address of its own. Recipes already there are not added twice.
void CollectSchemaRecipes(const nlohmann::json& value, std::string_view pageUrl,
                          std::vector<Recipe>& recipes);

// An ISO 8601 duration ("PT1H15M", "P1DT2H", "PT0.5H") as a person reads it ("1 hour 15
// minutes"); empty for a zero duration; any other text as it stands (made one plain line).
std::string ReadableDuration(std::string_view duration);

}  // namespace kc::recipe
