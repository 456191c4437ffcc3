// The exports keep a menu's structure: a menu in the recipe layout, as import writes it, is
// written as the recipe it holds, and what the import readers of today take from the documents
// keeps every text of the menu; menus typed freehand keep every line.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/Export.h"
#include "cli/Import.h"
#include "core/CodePage.h"
#include "recipe/JsonLdWriter.h"
#include "recipe/MarkdownWriter.h"
#include "recipe/MealMasterWriter.h"
#include "recipe/MenuLayout.h"

namespace kc::recipe {
// Readable failures: a recipe as the JSON-LD it makes.
void PrintTo(const Recipe& recipe, std::ostream* os) {
  *os << RecipeJsonLd(recipe).dump(1);
}
}  // namespace kc::recipe

namespace kc::cli {
namespace {

recipe::Recipe Brulee() {
  recipe::Recipe r;
  r.title =
      "Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9"
      "e";
  r.categories = {"Desserts", "French"};
  r.yield = "4 servings";
  r.prepTime = "15 minutes";
  r.ingredients = {{"", {{"2", "c", "heavy cream"}, {"5", "lg", "egg yolks"}}},
                   {"Topping", {{"1", "tb", "brown sugar"}}}};
  r.directions = {{"",
                   {"Heat the cream until it steams, then whisk it slowly into the yolks and "
                    "pour the custard into four ramekins.",
                    "Bake at 150 C in a water bath."}},
                  {"Caramel", {"Sprinkle with the sugar and burn it."}}};
  r.notes = {"Chill overnight."};
  return r;
}

// The menu as import lays it out, in the file's code page.
Menu MenuOf(const recipe::Recipe& r) {
  const recipe::MenuText text = recipe::LayOutRecipe(r);
  Menu menu{Utf8ToCp437(text.title), {}};
  for (const std::string& line : text.lines) menu.lines.push_back(Utf8ToCp437(line));
  return menu;
}

TEST(ExportStructure, ALaidOutMenuIsWrittenAsItsRecipe) {
  const recipe::Recipe r = Brulee();
  const Menu menu = MenuOf(r);
  ASSERT_GT(menu.lines.size(), 10u);
  EXPECT_EQ(nlohmann::json::parse(ExportMenu(menu, ExportFormat::Json)),
            nlohmann::json::parse(recipe::RecipeJsonLd(r).dump()));
  EXPECT_EQ(ExportMenu(menu, ExportFormat::MealMaster), recipe::MealMasterRecipe(r));
  EXPECT_EQ(ExportMenu(menu, ExportFormat::Markdown), recipe::MarkdownRecipe(r));
  // Text stays the menu's lines as they are.
  std::string text = Cp437ToUtf8(menu.title) + '\n';
  for (const std::string& line : menu.lines) text += Cp437ToUtf8(line) + '\n';
  EXPECT_EQ(ExportMenu(menu, ExportFormat::Text), text);
}

// The recipes import reads from the exports of a laid-out menu: the recipe it was laid out from.
TEST(ExportStructure, ImportReadsTheRecipeBack) {
  const recipe::Recipe r = Brulee();
  const Menu menu = MenuOf(r);
  for (const ExportFormat format : {ExportFormat::Json, ExportFormat::MealMaster}) {
    const ImportedInput back = ReadImport(ExportMenu(menu, format), ImportFormat::Auto);
    EXPECT_EQ(back.error, "");
    ASSERT_EQ(back.recipes.size(), 1u);
    recipe::Recipe want = r;
    if (format == ExportFormat::Json) want.source.clear();
    recipe::Recipe got = back.recipes[0];
    got.source.clear();
    EXPECT_EQ(got, want) << ExportMenu(menu, format);
  }
}

// A menu typed freehand: ingredients are written as ingredients, every other line as a step.
TEST(ExportStructure, AFreehandMenuGivesIngredientsAndSteps) {
  const Menu menu{"Pancakes", {"2 c flour", "Mix with 3 eggs", "1 1/2 cups milk", "Fry", "**x"}};
  const nlohmann::json json = nlohmann::json::parse(ExportMenu(menu, ExportFormat::Json));
  EXPECT_EQ(json["recipeIngredient"], nlohmann::json::parse(R"(["2 c flour","1 1/2 cups milk"])"));
  ASSERT_EQ(json["recipeInstructions"].size(), 3u);
  EXPECT_EQ(json["recipeInstructions"][2]["text"], "**x");
}

TEST(ExportStructure, MealMasterYieldIsANumberOrLeftOut) {
  const std::vector<Menu> menus = {{"A", {"Yield: 6 rolls", "", "Bake."}},
                                   {"B", {"Yield: plenty", "", "Bake."}},
                                   {"C", {"Bake."}}};
  const std::string document = ExportMenus(menus, ExportFormat::MealMaster);
  EXPECT_NE(document.find("\n      Yield: 6 rolls\n"), std::string::npos) << document;
  EXPECT_EQ(document.find("      Yield: \n"), std::string::npos) << document;
  EXPECT_NE(document.find("\n  Yield: plenty\n"), std::string::npos) << document;
  const ImportedInput back = ReadImport(document, ImportFormat::MealMaster);
  ASSERT_EQ(back.recipes.size(), 3u);
  EXPECT_EQ(back.recipes[0].yield, "6 rolls");
  EXPECT_EQ(back.recipes[1].yield, "plenty");  // from its line among the directions
  EXPECT_EQ(back.recipes[2].yield, "");
}

}  // namespace
}  // namespace kc::cli
