#include "cli/Export.h"

#include <nlohmann/json.hpp>

#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "recipe/JsonLdWriter.h"
#include "recipe/MarkdownWriter.h"
#include "recipe/MealMasterWriter.h"
#include "recipe/MenuLayout.h"

namespace kc::cli {

namespace {

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string TextOf(const Menu& menu) {
  std::string out = Cp437ToUtf8(menu.title) + '\n';
  for (const std::string& line : menu.lines) out += Cp437ToUtf8(line) + '\n';
  return out;
}

// The menu's recipe: its lines in UTF-8 read as the menu layout (or as typed freehand).
recipe::Recipe RecipeOf(const Menu& menu) {
  std::vector<std::string> lines;
  lines.reserve(menu.lines.size());
  for (const std::string& line : menu.lines) lines.push_back(Cp437ToUtf8(line));
  return recipe::ReadMenuLayout(Cp437ToUtf8(TrimSpaces(menu.title)), lines);
}

const char* Extension(ExportFormat format) {
  switch (format) {
    case ExportFormat::Text:
      return ".txt";
    case ExportFormat::Markdown:
      return ".md";
    case ExportFormat::Json:
      return ".json";
    case ExportFormat::MealMaster:
      return ".mmf";
  }
  return "";
}

}  // namespace

recipe::Recipe MenuRecipe(const Menu& menu) {
  return RecipeOf(menu);
}

std::optional<ExportFormat> ExportFormatNamed(std::string_view name) {
  if (name == "text") return ExportFormat::Text;
  if (name == "markdown") return ExportFormat::Markdown;
  if (name == "json") return ExportFormat::Json;
  if (name == "mealmaster") return ExportFormat::MealMaster;
  return std::nullopt;
}

std::string ExportMenu(const Menu& menu, ExportFormat format) {
  if (format == ExportFormat::Json) return recipe::RecipeJsonLd(RecipeOf(menu)).dump(2) + '\n';
  return ExportMenus({menu}, format);
}

std::string ExportMenus(const std::vector<Menu>& menus, ExportFormat format) {
  if (format == ExportFormat::Json) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const Menu& menu : menus) all.push_back(recipe::RecipeJsonLd(RecipeOf(menu)));
    return all.dump(2) + '\n';
  }
  std::string out;
  for (size_t i = 0; i < menus.size(); ++i) {
    switch (format) {
      case ExportFormat::Text:
        if (i > 0) out += '\n';
        out += TextOf(menus[i]);
        break;
      case ExportFormat::Markdown:
        if (i > 0) out += '\n';
        out += recipe::MarkdownRecipe(RecipeOf(menus[i]));
        break;
      case ExportFormat::MealMaster:
        if (i > 0) out += '\n';
        out += recipe::MealMasterRecipe(RecipeOf(menus[i]));
        break;
      case ExportFormat::Json:
        break;
    }
  }
  return out;
}

std::string ExportFileName(size_t number, const Menu& menu, ExportFormat format) {
  std::string name = std::to_string(number);
  while (name.size() < 3) name.insert(name.begin(), '0');
  // Letters and digits of the title, accents dropped, everything else one dash: a name that is
  // safe on any file system and never leaves the directory.
  bool dash = true;
  std::string slug;
  for (const char32_t c : SearchFormOfCp437(menu.title)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (dash && slug.size() < 48) slug += '-';
      if (slug.size() < 49) slug += static_cast<char>(c);
      dash = false;
    } else {
      dash = true;
    }
  }
  return name + slug + Extension(format);
}

}  // namespace kc::cli
