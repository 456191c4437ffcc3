// Reading recipes from the formats other programs write (web pages with schema.org data,
// schema.org JSON, Meal-Master, plain text) into the recipe model, and turning each into a menu
// the menu file can hold, laid out as every import lays recipes out (recipe/MenuLayout.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/MenuReading.h"
#include "recipe/Recipe.h"

namespace kc::cli {

// auto decides by the content; json also reads an HTML page's schema.org data.
enum class ImportFormat { Auto, MealMaster, Json, Text };

// The format named auto, mealmaster, json or text.
std::optional<ImportFormat> ImportFormatNamed(std::string_view name);

// What one input gave: its recipes, or why it gave none, and the encoding its bytes were read in.
struct ImportedInput {
  std::vector<recipe::Recipe> recipes;
  std::string error;          // set when there is no recipe to import
  std::string_view encoding;  // recipe::kUtf8, kWindows1252 or kCodePage437
};

// Reads the bytes of one input: decoded (UTF-8, else Windows-1252 or code page 437, whichever
// fits), then in the format given. Auto: JSON when the text starts as JSON, a web page when it is
// HTML (or page is true: its server said so), Meal-Master when a line is a Meal-Master header,
// else plain text. A web page is read only for its schema.org recipes (JSON-LD, else Microdata),
// never as text: one without them gives an error and no recipe.
ImportedInput ReadImport(std::string_view bytes, ImportFormat format, bool page = false);

// The menu for a recipe, laid out in menu lines: its texts in code page 437 (characters it lacks
// in their plain forms or spelled in Latin), double quotes as ', control characters left out, no
// line "**", no line longer than kLineLimit. nullopt when the title is empty. Notes on what was
// changed (each character left out, named with the text it was in) go to notes.
std::optional<Menu> MenuFromRecipe(const recipe::Recipe& recipe, std::vector<std::string>& notes);

}  // namespace kc::cli
