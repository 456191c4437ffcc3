/*
 * Checks how an ingredient line is cut into amount, unit and text, and how units and whole
 * ingredients are written out again. The tests share no state and compare fixed inputs with fixed
 * results. Only the last one chains two steps, giving ParseIngredient's result to IngredientLine.
 */
#include "recipe/Ingredient.h"

#include <gtest/gtest.h>

namespace kc::recipe {
namespace {

TEST(IngredientTest, SplitsAmountUnitAndText) {
  struct Case {
    const char* line;
    Ingredient want;
  };
  // A number is an amount only when it stands apart, so "3rd" and "2x4" stay in the text. A word
  // that is no known unit stays there too: "large" does, while "lg" is split off.
  const Case cases[] = {
      {"1 1/2 cups flour, sifted", {"1 1/2", "cups", "flour, sifted"}},
      {"2-3 T butter", {"2-3", "T", "butter"}},
      {"1 to 2 Tbsp. olive oil", {"1 to 2", "Tbsp.", "olive oil"}},
      {"1\xC2\xBD c milk", {"1\xC2\xBD", "c", "milk"}},                  // 1½
      {"1 \xE2\x85\x93 cup sugar", {"1 \xE2\x85\x93", "cup", "sugar"}},  // 1 ⅓
      {"  .5 lb  ground beef ", {".5", "lb", "ground beef"}},
      {"2 eggs", {"2", "", "eggs"}},
      {"2 large eggs", {"2", "", "large eggs"}},
      {"2 lg eggs", {"2", "lg", "eggs"}},
      {"salt and pepper", {"", "", "salt and pepper"}},
      {"3rd batch of dough", {"", "", "3rd batch of dough"}},
      {"2x4 inch pan", {"", "", "2x4 inch pan"}},
      {"1,5 l water", {"1,5", "l", "water"}},
      {"4 cloves garlic", {"4", "cloves", "garlic"}},
      {"12", {"12", "", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIngredient(c.line), c.want) << c.line;
  }
}

TEST(IngredientTest, TellsTeaspoonFromTablespoonOnlyByCase) {
  // The second argument asks for the plural.
  EXPECT_EQ(UnitWord("t", false), "teaspoon");
  EXPECT_EQ(UnitWord("T", true), "tablespoons");
  EXPECT_EQ(UnitWord("Tbsp.", false), "tablespoon");
  EXPECT_EQ(UnitWord("TSP", true), "teaspoons");
  EXPECT_EQ(UnitWord("c", true), "cups");
  EXPECT_EQ(UnitWord("handwritten", true), "handwritten");  // not a unit: as given
}

TEST(IngredientTest, MealMasterCodes) {
  EXPECT_EQ(MealMasterUnitCode("cups"), "c");
  EXPECT_EQ(MealMasterUnitCode("Tablespoons"), "tb");
  // The single letter T stays as it is, although "Tablespoons" gives tb.
  EXPECT_EQ(MealMasterUnitCode("T"), "T");
  EXPECT_EQ(MealMasterUnitCode("grams"), "g");
  EXPECT_EQ(MealMasterUnitCode("cloves"), "");  // Meal-Master has no code for it
  EXPECT_EQ(MealMasterUnitCode("eggs"), "");
}

TEST(IngredientTest, LineJoinsWhatIsThere) {
  EXPECT_EQ(IngredientLine({"1", "c", "milk"}), "1 c milk");
  // An empty part leaves no extra space.
  EXPECT_EQ(IngredientLine({"2", "", "eggs"}), "2 eggs");
  EXPECT_EQ(IngredientLine({"", "", "salt"}), "salt");
  EXPECT_EQ(IngredientLine(ParseIngredient("1 1/2 cups flour")), "1 1/2 cups flour");
}

}  // namespace
}  // namespace kc::recipe
