// Writing menus out in the formats other programs read: plain text (what show prints), Markdown,
// schema.org Recipe JSON and Meal-Master. The menus are the file's code page 437 texts; each is
// read as a recipe in the menu layout (recipe/MenuLayout.h: header, ingredients, directions,
// notes; a menu typed freehand line by line) and written by the recipe layer's writers, in UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/MenuReading.h"
#include "recipe/Recipe.h"

namespace kc::cli {

enum class ExportFormat { Text, Markdown, Json, MealMaster };

// The format named text, markdown, json or mealmaster.
std::optional<ExportFormat> ExportFormatNamed(std::string_view name);

// The menu read as a recipe in the menu layout (UTF-8).
recipe::Recipe MenuRecipe(const Menu& menu);

// One document holding every menu.
std::string ExportMenus(const std::vector<Menu>& menus, ExportFormat format);

// The same document written menu by menu, for a file of any size: Add appends each menu's part
// to out, End what follows the last; put together they are ExportMenus of the same menus.
class ExportDocument {
 public:
  explicit ExportDocument(ExportFormat format) : format_(format) {}
  void Add(const Menu& menu, std::string& out);
  void End(std::string& out) const;

 private:
  ExportFormat format_;
  size_t count_ = 0;
};
// One menu as a document of its own (for one file per menu).
std::string ExportMenu(const Menu& menu, ExportFormat format);
// A file name for menu `number` in that format: the number, the title's letters and digits.
std::string ExportFileName(size_t number, const Menu& menu, ExportFormat format);

// The Meal-Master header and footer lines this writer uses.
inline constexpr std::string_view kMealMasterHeader =
    "MMMMM----- Recipe via Meal-Master (tm) v8.05";
inline constexpr std::string_view kMealMasterFooter = "MMMMM";

}  // namespace kc::cli
