#include "cli/Export.h"

#include <nlohmann/json.hpp>

#include "cli/TextForms.h"
#include "core/CodePage.h"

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

// Markdown that a parser reads back as the literal text: every mark that can begin emphasis,
// code, a link, HTML, an entity, a heading or a list is backslash-escaped, as CommonMark allows
// for any ASCII punctuation. Spaces at the edges carry no meaning in Markdown and are left off.
std::string MarkdownText(std::string_view bytes) {
  std::string out;
  for (const char c : Cp437ToUtf8(TrimSpaces(bytes))) {
    if (std::string_view("\\`*_[]()<>&#+-.!|~").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string MarkdownOf(const Menu& menu) {
  std::string out = "# " + MarkdownText(menu.title) + "\n";
  if (!menu.lines.empty()) out += '\n';
  for (size_t i = 0; i < menu.lines.size(); ++i) {
    out += std::to_string(i + 1) + ". " + MarkdownText(menu.lines[i]) + '\n';
  }
  return out;
}

nlohmann::ordered_json JsonOf(const Menu& menu) {
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const std::string& line : menu.lines) {
    steps.push_back({{"@type", "HowToStep"}, {"text", Cp437ToUtf8(line)}});
  }
  return {{"@context", "https://schema.org"},
          {"@type", "Recipe"},
          {"name", Cp437ToUtf8(menu.title)},
          {"recipeInstructions", std::move(steps)}};
}

// A Meal-Master recipe: header, title, empty categories and yield (the menu has none), no
// ingredients, each line a paragraph of directions, footer.
std::string MealMasterOf(const Menu& menu) {
  std::string out = std::string(kMealMasterHeader) + "\n \n";
  out += "      Title: " + Cp437ToUtf8(TrimSpaces(menu.title)) + '\n';
  out += " Categories: \n";
  out += "      Yield: \n \n";
  for (const std::string& line : menu.lines) out += "  " + Cp437ToUtf8(TrimSpaces(line)) + "\n \n";
  out += std::string(kMealMasterFooter) + "\n";
  return out;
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

std::optional<ExportFormat> ExportFormatNamed(std::string_view name) {
  if (name == "text") return ExportFormat::Text;
  if (name == "markdown") return ExportFormat::Markdown;
  if (name == "json") return ExportFormat::Json;
  if (name == "mealmaster") return ExportFormat::MealMaster;
  return std::nullopt;
}

std::string ExportMenu(const Menu& menu, ExportFormat format) {
  if (format == ExportFormat::Json) return JsonOf(menu).dump(2) + '\n';
  return ExportMenus({menu}, format);
}

std::string ExportMenus(const std::vector<Menu>& menus, ExportFormat format) {
  if (format == ExportFormat::Json) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const Menu& menu : menus) all.push_back(JsonOf(menu));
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
        out += MarkdownOf(menus[i]);
        break;
      case ExportFormat::MealMaster:
        if (i > 0) out += '\n';
        out += MealMasterOf(menus[i]);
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
