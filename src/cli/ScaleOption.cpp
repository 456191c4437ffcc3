/*
 * Scales a menu's amounts by a factor given directly or worked out from the servings wanted.
 * Scaled asks FactorFor for the factor and hands it to ScaleMenu; when there is none, problem
 * holds the reason and no menu comes back. MenuYield supplies the yield text that the servings are
 * divided by. The menu passed in is never changed, as the edits go into a copy.
 */
#include "cli/ScaleOption.h"

#include <CLI/CLI.hpp>

#include "cli/Export.h"
#include "core/CodePage.h"
#include "recipe/Amount.h"
#include "recipe/Scaling.h"

namespace kc::cli {

void ScaleOption::Declare(CommandSyntax& syntax) {
  CLI::Option* scale =
      syntax.Value("--scale", scale_, "amounts times F (1.5, 1/2): as made for more or fewer", "F");
  CLI::Option* servings =
      syntax.Value("--servings", servings_, "amounts scaled to make N (from the yield)", "N");
  // The parser refuses both options together, so the order FactorFor tests them in decides
  // nothing.
  scale->excludes(servings);
}

std::optional<double> ScaleOption::FactorFor(const Menu& menu, size_t number,
                                             std::string& problem) const {
  if (!scale_.empty()) {
    const std::optional<double> factor = recipe::ReadScaleFactor(scale_);
    if (!factor) problem = "--scale " + scale_ + ": not a number above 0 (up to 1000)";
    return factor;
  }
  // With neither option the factor is 1, and the menu's yield is not looked at.
  if (servings_.empty()) return 1.0;
  const std::optional<double> wanted = recipe::ReadScaleFactor(servings_);
  if (!wanted) {
    problem = "--servings " + servings_ + ": not a number above 0 (up to 1000)";
    return std::nullopt;
  }
  const std::string yield = MenuYield(menu);
  const std::optional<double> made = recipe::YieldCount(yield);
  if (!made) {
    problem = "menu " + std::to_string(number) +
              (yield.empty() ? " has no yield" : " has no number in its yield") +
              " to scale from; use --scale";
    return std::nullopt;
  }
  // For 6 servings of a menu that yields 4, the factor is 6 / 4 = 1.5.
  return *wanted / *made;
}

std::optional<Menu> ScaleOption::Scaled(const Menu& menu, size_t number,
                                        std::string& problem) const {
  const std::optional<double> factor = FactorFor(menu, number, problem);
  if (!factor) return std::nullopt;
  return ScaleMenu(menu, *factor);
}

std::string MenuYield(const Menu& menu) {
  std::string yield = MenuRecipe(menu).yield;
  if (!yield.empty()) return yield;
  // A menu typed freehand may say its yield on a line of its own.
  for (const std::string& line : menu.lines) {
    // The 6 is the length of "Yield:"; a blank after the colon stays in the text.
    if (line.starts_with("Yield:")) return Cp437ToUtf8(line.substr(6));
  }
  return {};
}

Menu ScaleMenu(const Menu& menu, double factor) {
  std::vector<std::string> lines;
  lines.reserve(menu.lines.size());
  for (const std::string& line : menu.lines) lines.push_back(Cp437ToUtf8(line));
  const std::vector<std::optional<recipe::LineEdit>> edits = recipe::ScaleMenuLines(lines, factor);
  Menu out = menu;
  for (size_t i = 0; i < edits.size(); ++i) {
    if (!edits[i]) continue;
    // One byte for each character in the code page, so the edit's places are byte places.
    const recipe::LineEdit& edit = *edits[i];
    // Each line has at most one edit, so a replacement of another length shifts no later place:
    // putting 10 over places 0 to 1 of "5 eggs" gives "10 eggs".
    out.lines[i].replace(edit.begin, edit.end - edit.begin, ToCodePage(edit.text).bytes);
  }
  return out;
}

}  // namespace kc::cli
