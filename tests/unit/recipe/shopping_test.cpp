/*
 * Checks the shopping list made from recipes paired with menu numbers. Named builds small recipes,
 * MakeShoppingList merges their ingredients, and the tests compare the result as data, text,
 * Markdown and JSON. An ingredient that adds up across recipes moves to the shared part with the
 * numbers of its menus; the others stay under their recipe.
 */
#include "recipe/Shopping.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kc::recipe {
namespace {

Recipe Named(const char* title, std::vector<Ingredient> items) {
  Recipe recipe;
  recipe.title = title;
  recipe.ingredients = {{"", std::move(items)}};
  return recipe;
}

// 1/2 c and 3/4 cup give 1 1/4 c: cup counts as c and "Sugar." as "sugar", so neither case nor the
// full stop keeps them apart. Salt has no amount in either recipe and is still joined, with its
// amount left empty.
TEST(ShoppingTest, AddsUpEqualIngredientsInTheSameUnit) {
  const ShoppingList list = MakeShoppingList({
      {1, Named("Pancakes", {{"1/2", "c", "sugar"},
                             {"1", "c", "milk"},
                             {"", "", "salt"},
                             {"2", "", "eggs"},
                             {"100", "g", "flour"}})},
      {5, Named("Shortbread", {{"3/4", "cup", "Sugar."},
                               {"", "", "salt"},
                               {"1", "", "eggs"},
                               {"1", "c", "flour"},
                               {"a few", "", "almonds"}})},
  });
  const std::vector<ShoppingItem> together = {
      {{"1 1/4", "c", "sugar"}, {1, 5}},
      {{"", "", "salt"}, {1, 5}},
      {{"3", "", "eggs"}, {1, 5}},
  };
  EXPECT_EQ(list.together, together);
  // Stops the test here if a recipe is missing, as the checks below index both.
  ASSERT_EQ(list.recipes.size(), 2U);
  // Flour in grams and in cups is not added up; an amount that is no number stays alone.
  const std::vector<ShoppingItem> first = {{{"1", "c", "milk"}, {1}}, {{"100", "g", "flour"}, {1}}};
  const std::vector<ShoppingItem> second = {{{"1", "c", "flour"}, {5}},
                                            {{"a few", "", "almonds"}, {5}}};
  EXPECT_EQ(list.recipes[0].items, first);
  EXPECT_EQ(list.recipes[1].items, second);
}

TEST(ShoppingTest, AddsUpWithinOneRecipeAndKeepsWhatCannotBeAdded) {
  // Sugar adds up to 1 + 1/4 = 1 1/4 c but stays under Cake, since no other recipe has it. Adding
  // to a range moves both ends: 2-3 T and 1 T make 3-4 T.
  const ShoppingList list = MakeShoppingList({
      {2, Named("Cake", {{"1", "c", "sugar"},
                         {"1/4", "c", "sugar"},
                         {"", "", "sugar"},
                         {"2-3", "T", "butter"},
                         {"1", "T", "butter"}})},
      {3, Named("Tea", {{"1", "", "lemon"}})},
  });
  EXPECT_TRUE(list.together.empty());
  // Sugar without a unit is not sugar in cups: it stays a line of its own.
  const std::vector<ShoppingItem> cake = {
      {{"1 1/4", "c", "sugar"}, {2}}, {{"", "", "sugar"}, {2}}, {{"3-4", "T", "butter"}, {2}}};
  EXPECT_EQ(list.recipes[0].items, cake);
}

TEST(ShoppingTest, WritesTextMarkdownAndJson) {
  const ShoppingList list = MakeShoppingList({
      {1, Named("Pancakes", {{"1/2", "c", "sugar"}, {"1", "c", "milk"}})},
      {5, Named("Shortbread", {{"3/4", "c", "sugar"}})},
  });
  // Shortbread's only item went to the shared part, so the text names the recipe at the top but
  // gives it no section.
  EXPECT_EQ(ShoppingText(list),
            "Shopping list\n"
            "  1  Pancakes\n"
            "  5  Shortbread\n"
            "\n"
            "Together\n"
            "  1 1/4 c     sugar  (1, 5)\n"
            "\n"
            "1  Pancakes\n"
            "      1 c     milk\n");
  EXPECT_NE(ShoppingMarkdown(list).find("- [ ] 1 1/4 c sugar (1, 5)\n"), std::string::npos);
  const nlohmann::json json = nlohmann::json::parse(ShoppingJson(list));
  EXPECT_EQ(json["together"][0]["amount"], "1 1/4");
  EXPECT_EQ(json["together"][0]["menus"], nlohmann::json::array({1, 5}));
  EXPECT_EQ(json["recipes"][1]["title"], "Shortbread");
  EXPECT_TRUE(json["recipes"][1]["items"].empty());
}

}  // namespace
}  // namespace kc::recipe
