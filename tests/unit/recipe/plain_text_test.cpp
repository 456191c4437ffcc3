/*
 * Feeds text to ReadPlainText and compares the resulting recipes field by field with ones that
 * Make builds. A blank line closes a recipe, the next line with text is a title, and the lines
 * below it become ingredients or direction paragraphs. A second test covers bytes that are not
 * valid UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recipe/PlainText.h"

namespace kc::recipe {
namespace {

// An empty list adds no group or section at all: a title alone must equal a recipe with empty
// vectors, not one that holds an empty group.
Recipe Make(std::string title, std::vector<Ingredient> items, std::vector<std::string> steps) {
  Recipe recipe;
  recipe.title = std::move(title);
  if (!items.empty()) recipe.ingredients.push_back({"", std::move(items)});
  if (!steps.empty()) recipe.directions.push_back({"", std::move(steps)});
  return recipe;
}

TEST(PlainTextTest, ReadsTitleIngredientsAndParagraphs) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Recipe> want;
  };
  // "2 eggs" has an amount but no unit, so it is expected as the first paragraph, ahead of "Mix it
  // all.".
  const Case cases[] = {
      {"one recipe",
       "Pancakes\n1 1/2 cups flour\n2 T butter, melted\n2 eggs\nMix it all.\n  Fry in a pan.  \n",
       {Make("Pancakes", {{"1 1/2", "cups", "flour"}, {"2", "T", "butter, melted"}},
             {"2 eggs", "Mix it all.", "Fry in a pan."})}},
      {"a blank line between recipes, spaces and tabs count as blank",
       "Tea\nSteep.\n \t \nCoffee\r\n250 ml water\r\nBrew.\r\n",
       {Make("Tea", {}, {"Steep."}), Make("Coffee", {{"250", "ml", "water"}}, {"Brew."})}},
      {"several blank lines, CR line ends, Ctrl-Z and a byte order mark",
       "\xEF\xBB\xBF\rToast\r\r\rBread\rToast it.\r\x1A",
       {Make("Toast", {}, {}), Make("Bread", {}, {"Toast it."})}},
      {"a line of control characters is blank; tabs become spaces",
       "Soup\x01\n\x07\x7F\nStew\n1\tlb beef\n",
       {Make("Soup", {}, {}), Make("Stew", {{"1", "lb", "beef"}}, {})}},
      {"nothing at all", "\n\n  \n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadPlainText(c.text), c.want) << c.name;
  }
}

TEST(PlainTextTest, KeepsBrokenBytesOutOfTheTexts) {
  const std::vector<Recipe> recipes = ReadPlainText("Cr\xE8me\nStir \xFF well.\n");
  // Stops the test here on a wrong count, as recipes[0] below needs an element.
  ASSERT_EQ(recipes.size(), 1u);
  EXPECT_EQ(recipes[0].title, "Cr\xEF\xBF\xBDme");  // U+FFFD for the lone byte
  EXPECT_EQ(recipes[0].directions.at(0).paragraphs,
            std::vector<std::string>{"Stir \xEF\xBF\xBD well."});
}

}  // namespace
}  // namespace kc::recipe
