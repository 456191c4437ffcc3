// Reading recipes from the formats other programs write (Meal-Master, schema.org Recipe JSON,
// plain text) and turning each into a menu the menu file can hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/MenuReading.h"
#include "core/Limits.h"

namespace kc::cli {

enum class ImportFormat { Auto, MealMaster, Json, Text };

// The format named auto, mealmaster, json or text.
std::optional<ImportFormat> ImportFormatNamed(std::string_view name);

// A recipe as read, in UTF-8.
struct Recipe {
  std::string title;
  std::vector<std::string> lines;
  bool operator==(const Recipe&) const = default;
};

// A file's bytes as UTF-8 text: UTF-8 with its byte order mark left off, or, when the bytes are
// not valid UTF-8, Windows-1252 or code page 437 as DOS programs wrote it, whichever fits
// (recipe::DecodeImportBytes; control bytes kept as controls).
std::string DecodeInput(std::string_view bytes);

// Which format the text is in, by its content: a Meal-Master header line, JSON, or an HTML page
// with JSON-LD; else plain text.
ImportFormat DetectFormat(std::string_view text);

// Meal-Master, one or many recipes: "MMMMM-----" or "----------" headers, Title, Categories and
// Yield (or Servings); ingredient lines in their columns (one or two a line) each joined into one
// line; then the direction paragraphs, each one line.
std::vector<Recipe> ReadMealMaster(std::string_view text);
// schema.org Recipe JSON: an object, an array, JSON-LD with @graph, or an HTML page holding such
// JSON-LD in script elements. The ingredients, then the instruction texts. error is set when the
// text is no JSON at all.
std::vector<Recipe> ReadRecipeJson(std::string_view text, std::string& error);
// Plain text: the first line the title, each further non-empty line a line; a blank line between
// recipes.
std::vector<Recipe> ReadPlainText(std::string_view text);

// Reads text in the given format (Auto: the detected one).
std::vector<Recipe> ReadRecipes(std::string_view text, ImportFormat format, std::string& error);

// The lines of the menu view that show procedure lines without scrolling.
inline constexpr size_t kViewLines = 15;

// The menu for a recipe: its texts in code page 437 (characters it lacks in their plain forms),
// double quotes as ', control characters and Ctrl-Z removed, a line "**" changed so it cannot
// end the menu, lines longer than kLineLimit wrapped at a space. nullopt when the title is
// empty. Notes on what was changed go to notes, with one for each line (or the title) that had
// characters left out, naming them ("line 3: left out U+1F600 (😀)").
std::optional<Menu> MenuFromRecipe(const Recipe& recipe, std::vector<std::string>& notes);

}  // namespace kc::cli
