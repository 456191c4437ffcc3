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
  ExportDocument document(format);
  std::string out;
  for (const Menu& menu : menus) document.Add(menu, out);
  document.End(out);
  return out;
}

void ExportDocument::Add(const Menu& menu, std::string& out) {
  const bool first = count_++ == 0;
  switch (format_) {
    case ExportFormat::Json: {
      // An element of the array as dump(2) writes it inside the array: each of its lines one
      // level in. Line ends stand only between lines, those in texts being escaped.
      out += first ? "[\n  " : ",\n  ";
      const std::string element = recipe::RecipeJsonLd(RecipeOf(menu)).dump(2);
      size_t from = 0;
      for (size_t end; (end = element.find('\n', from)) != std::string::npos; from = end + 1) {
        out.append(element, from, end + 1 - from);
        out += "  ";
      }
      out.append(element, from);
      return;
    }
    case ExportFormat::Text:
      if (!first) out += '\n';
      out += Cp437ToUtf8(menu.title);
      out += '\n';
      for (const std::string& line : menu.lines) {
        out += Cp437ToUtf8(line);
        out += '\n';
      }
      return;
    case ExportFormat::Markdown:
      if (!first) out += '\n';
      out += recipe::MarkdownRecipe(RecipeOf(menu));
      return;
    case ExportFormat::MealMaster:
      if (!first) out += '\n';
      out += recipe::MealMasterRecipe(RecipeOf(menu));
      return;
  }
}

void ExportDocument::End(std::string& out) const {
  if (format_ == ExportFormat::Json) out += count_ == 0 ? "[]\n" : "\n]\n";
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
