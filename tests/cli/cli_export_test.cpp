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

// What the JSON and Meal-Master readers of import take today from the exports of a laid-out
// menu: every ingredient, heading, paragraph and header text (the JSON reader reads no header
// fields), each as one line.
TEST(ExportStructure, TodaysImportReadersGetEveryTextBack) {
  const Menu menu = MenuOf(Brulee());
  std::string error;
  const std::vector<Recipe> json = ReadRecipeJson(ExportMenu(menu, ExportFormat::Json), error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json[0].title,
            "Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9"
            "e");
  EXPECT_EQ(
      json[0].lines,
      (std::vector<std::string>{
          "2 c heavy cream", "5 lg egg yolks", "1 tb brown sugar",
          "Heat the cream until it steams, then whisk it slowly into the yolks and pour "
          "the custard into four ramekins.",
          "Bake at 150 C in a water bath.", "Caramel", "Sprinkle with the sugar and burn it."}));

  const std::vector<Recipe> mm = ReadMealMaster(ExportMenu(menu, ExportFormat::MealMaster));
  ASSERT_EQ(mm.size(), 1u);
  EXPECT_EQ(mm[0].title, json[0].title);
  EXPECT_EQ(mm[0].lines,
            (std::vector<std::string>{
                "Categories: Desserts, French", "Yield: 4 servings", "2 c heavy cream",
                "5 lg egg yolks", "Topping", "1 tb brown sugar", "Prep: 15 minutes",
                "Heat the cream until it steams, then whisk it slowly into the yolks and pour "
                "the custard into four ramekins.",
                "Bake at 150 C in a water bath.", "Caramel", "Sprinkle with the sugar and burn it.",
                "Notes:", "Chill overnight."}));
}

// A menu typed freehand: ingredients are written as ingredients, every other line as a step;
// the readers give back every line (ingredients first, as they read them).
TEST(ExportStructure, AFreehandMenuKeepsEveryLine) {
  const Menu menu{"Pancakes", {"2 c flour", "Mix with 3 eggs", "1 1/2 cups milk", "Fry", "**x"}};
  std::vector<std::string> sorted = menu.lines;
  std::sort(sorted.begin(), sorted.end());
  for (const ExportFormat format : {ExportFormat::Json, ExportFormat::MealMaster}) {
    std::string error;
    std::vector<Recipe> back = ReadRecipes(ExportMenu(menu, format), ImportFormat::Auto, error);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].lines.front(), "2 c flour");
    std::sort(back[0].lines.begin(), back[0].lines.end());
    if (format == ExportFormat::MealMaster) {
      // Meal-Master writes its unit codes.
      std::replace(back[0].lines.begin(), back[0].lines.end(), std::string("1 1/2 c milk"),
                   std::string("1 1/2 cups milk"));
      std::sort(back[0].lines.begin(), back[0].lines.end());
    }
    EXPECT_EQ(back[0].lines, sorted);
  }
  const nlohmann::json json = nlohmann::json::parse(ExportMenu(menu, ExportFormat::Json));
  EXPECT_EQ(json["recipeIngredient"], nlohmann::json::parse(R"(["2 c flour","1 1/2 cups milk"])"));
  EXPECT_EQ(json["recipeInstructions"].size(), 3u);
}

TEST(ExportStructure, MealMasterYieldIsANumberOrLeftOut) {
  const std::vector<Menu> menus = {{"A", {"Yield: 6 rolls", "", "Bake."}},
                                   {"B", {"Yield: plenty", "", "Bake."}},
                                   {"C", {"Bake."}}};
  const std::string document = ExportMenus(menus, ExportFormat::MealMaster);
  EXPECT_NE(document.find("\n      Yield: 6 rolls\n"), std::string::npos) << document;
  EXPECT_EQ(document.find("      Yield: \n"), std::string::npos) << document;
  EXPECT_NE(document.find("\n  Yield: plenty\n"), std::string::npos) << document;
  std::string error;
  const std::vector<Recipe> back = ReadMealMaster(document);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].lines, (std::vector<std::string>{"Yield: 6 rolls", "Bake."}));
  EXPECT_EQ(back[1].lines, (std::vector<std::string>{"Yield: plenty", "Bake."}));
  EXPECT_EQ(back[2].lines, (std::vector<std::string>{"Bake."}));
}

}  // namespace
}  // namespace kc::cli
