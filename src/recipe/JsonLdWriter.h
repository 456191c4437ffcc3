// A recipe as schema.org Recipe JSON-LD, as recipe pages embed it and recipe programs read it.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "recipe/Recipe.h"

namespace kc::recipe {

// The recipe as a schema.org Recipe object ("@context" https://schema.org):
//   name, recipeCategory (a list), recipeYield (as written), prepTime/cookTime/totalTime as
//   ISO 8601 durations (left out when the time does not read as one), isBasedOn (the source: a
//   web address as it is, anything else as a CreativeWork's name);
//   recipeIngredient: every ingredient as one line (IngredientLine), in order, nothing else, so
//   that every reader gets exactly the ingredients; where groups have headings they are kept
//   besides, in recipeIngredientGroups: [{"name": heading, "recipeIngredient": [...]}], which
//   readers that do not know it pass over;
//   recipeInstructions: HowToStep objects (one per paragraph); a section with a heading is a
//   HowToSection with its name and its steps in itemListElement;
//   description: the notes, one paragraph a line.
nlohmann::ordered_json RecipeJsonLd(const Recipe& recipe);

// A time as a person writes it ("20 minutes", "1 hour 15 mins", "1 1/2 hours", "1h30m", or
// already "PT20M") as an ISO 8601 duration ("PT1H15M"); nullopt when it does not read as one.
std::optional<std::string> IsoDuration(std::string_view time);

}  // namespace kc::recipe
