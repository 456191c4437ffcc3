/*
 * Checks how recipe amounts are read, scaled, added and written back, and how whole menus are
 * scaled line by line. The amount tests run tables of texts through free functions whose optional
 * results are empty when a text holds no amount. Two of the menu tests pass their lines through
 * Scaled, which asks ScaleMenuLines for edits and applies them, and compare the lines that come
 * out. The tests share no state, so they can run in any order.
 */
#include "recipe/Amount.h"

#include <gtest/gtest.h>

#include <vector>

#include "recipe/MenuLayout.h"
#include "recipe/Scaling.h"

namespace kc::recipe {
namespace {

TEST(AmountTest, ReadsWhatCooksWrite) {
  struct Case {
    const char* amount;
    double low;
    double high;
  };
  const Case cases[] = {
      {"2", 2, 2},
      {"1 1/2", 1.5, 1.5},
      {"1/2", 0.5, 0.5},
      {"1\xC2\xBD", 1.5, 1.5},                       // 1½
      {"1 \xC2\xBD", 1.5, 1.5},                      // 1 ½
      {"\xC2\xBC", 0.25, 0.25},                      // ¼
      {"2 \xE2\x85\x93", 2 + 1 / 3.0, 2 + 1 / 3.0},  // 2 ⅓
      {"\xE2\x85\x9B", 0.125, 0.125},                // ⅛
      {".5", 0.5, 0.5},
      {"1.25", 1.25, 1.25},
      {"1,5", 1.5, 1.5},
      {"2-3", 2, 3},
      {"2 - 3", 2, 3},
      {"1 to 2", 1, 2},
      {"1 1/2-2", 1.5, 2},
      {"1/2 or 3/4", 0.5, 0.75},
  };
  for (const Case& c : cases) {
    const std::optional<Quantity> q = ReadQuantity(c.amount);
    ASSERT_TRUE(q.has_value()) << c.amount;
    EXPECT_DOUBLE_EQ(q->low, c.low) << c.amount;
    EXPECT_DOUBLE_EQ(q->high, c.high) << c.amount;
    EXPECT_EQ(q->IsRange(), c.low != c.high) << c.amount;
  }
  // A text counts only if all of it reads as an amount: "2x4" and "3rd" start with a digit yet
  // give nothing, and so do a zero denominator and a range with three ends.
  for (const char* notAnAmount : {"", "a few", "2x4", "1/0", "1-2-3", "3rd"}) {
    EXPECT_FALSE(ReadQuantity(notAnAmount).has_value()) << notAnAmount;
  }
}

TEST(AmountTest, ScalesAsCooksWrite) {
  struct Case {
    const char* amount;
    const char* unit;
    double factor;
    const char* want;
  };
  // The unit picks the style of the result. 1/2 T by a third is about 0.167, which is 0.042 from
  // 1/8 and 0.083 from 1/4, so "1/8" is wanted; 125 g halved is 62.5 and becomes a whole "63".
  const Case cases[] = {
      {"1", "c", 1.5, "1 1/2"},   // fractions for cups, not 1.5
      {"1.5", "cups", 1, "1.5"},  // a factor of 1 keeps what was written
      {"1.5", "cups", 2, "3"},
      {"3/4", "t", 2, "1 1/2"},
      {"1/2", "T", 1.0 / 3, "1/8"},  // 1/6 is nearest to an eighth
      {"1", "c", 1.0 / 3, "1/3"},
      {"2", "c", 1.0 / 3, "2/3"},
      {"1\xC2\xBD", "c", 2, "3"},
      {"2-3", "c", 2, "4-6"},
      {"1 to 2", "lb", 1.5, "1 1/2 to 3"},
      {"250", "g", 1.5, "375"},  // decimals for grams
      {"125", "g", 0.5, "63"},
      {"1", "kg", 1.25, "1.25"},
      {"1", "kg", 1.333, "1.33"},
      {"0.5", "l", 0.5, "0.25"},
      {"1,5", "l", 2, "3"},
      {"1,5", "dl", 1.5, "2,25"},  // a decimal comma stays a comma
      {"3", "", 1.5, "4 1/2"},     // eggs: fractions
      {"1", "pn", 0.01, "0.01"},   // never 0
      {"12", "", 0.5, "6"},
  };
  for (const Case& c : cases) {
    // No case wants "?", so a refused amount fails with a readable text instead of reading an
    // empty optional.
    EXPECT_EQ(ScaleAmount(c.amount, c.unit, c.factor).value_or("?"), c.want)
        << c.amount << " " << c.unit << " x" << c.factor;
  }
  EXPECT_FALSE(ScaleAmount("a few", "", 2).has_value());
}

TEST(AmountTest, AddsUp) {
  EXPECT_EQ(AddAmounts("1/2", "3/4", "c").value_or("?"), "1 1/4");
  // A single amount is added to both ends of a range: 1 + 1 and 2 + 1 give "2-3".
  EXPECT_EQ(AddAmounts("1-2", "1", "c").value_or("?"), "2-3");
  EXPECT_EQ(AddAmounts("200", "50", "g").value_or("?"), "250");
  EXPECT_EQ(AddAmounts("\xC2\xBD", "1 1/2", "").value_or("?"), "2");
  EXPECT_FALSE(AddAmounts("some", "1", "c").has_value());
}

TEST(AmountTest, ReadsFactorsAndYields) {
  EXPECT_EQ(ReadScaleFactor("1.5").value_or(0), 1.5);
  EXPECT_EQ(ReadScaleFactor("1/2").value_or(0), 0.5);
  EXPECT_EQ(ReadScaleFactor("1 1/2").value_or(0), 1.5);
  // A factor is one positive number below some upper bound, so "2-3" is refused here although
  // ReadQuantity reads it as a range.
  for (const char* bad : {"0", "-1", "x", "", "2-3", "1e9", "100000"}) {
    EXPECT_FALSE(ReadScaleFactor(bad).has_value()) << bad;
  }
  EXPECT_EQ(YieldCount("4 servings").value_or(0), 4);
  // A yield that is a range counts by its lower end.
  EXPECT_EQ(YieldCount("Serves 4-6").value_or(0), 4);
  EXPECT_EQ(YieldCount("1 loaf").value_or(0), 1);
  EXPECT_FALSE(YieldCount("one loaf").has_value());
  EXPECT_EQ(ScaleYield("4 servings", 1.5), "6 servings");
  EXPECT_EQ(ScaleYield("Serves 4-6", 2), "Serves 8-12");
  EXPECT_EQ(ScaleYield("a big pot", 2), "a big pot");
}

std::vector<std::string> Scaled(const std::vector<std::string>& lines, double factor) {
  std::vector<std::string> out;
  const std::vector<std::optional<LineEdit>> edits = ScaleMenuLines(lines, factor);
  // Edits are matched to lines by index, so ScaleMenuLines has to return one entry per line; an
  // empty entry means the line is copied as it is.
  for (size_t i = 0; i < lines.size(); ++i) {
    out.push_back(edits[i] ? ApplyLineEdit(lines[i], *edits[i]) : lines[i]);
  }
  return out;
}

TEST(ScalingTest, ScalesALaidOutMenuInItsColumns) {
  Recipe recipe;
  recipe.title = "Scones";
  recipe.yield = "8 scones";
  recipe.ingredients = {{"",
                         {{"2", "c", "flour"},
                          {"1/2", "t", "salt"},
                          {"", "", "milk as needed"},
                          {"3", "",
                           "eggs, beaten well and then beaten a little more so that "
                           "the line goes on"}}}};
  recipe.directions = {{"",
                        {"Mix 2 c of it with the rest, then bake them for 12 minutes at "
                         "425 degrees until golden on top and done."}}};
  const MenuText menu = LayOutRecipe(recipe);
  ASSERT_TRUE(IsLaidOut(menu.lines));

  // At 1.5 the yield goes from 8 to 12 and the amounts from 2 to 3, 1/2 to 3/4 and 3 to 4 1/2. The
  // item at index 2 has no amount and stays, as must the "2 c" inside the direction.
  Recipe want = recipe;
  want.yield = "12 scones";
  want.ingredients[0].items[0].amount = "3";
  want.ingredients[0].items[1].amount = "3/4";
  want.ingredients[0].items[3].amount = "4 1/2";
  // The scaled menu is the scaled recipe laid out: columns kept, the directions untouched.
  EXPECT_EQ(Scaled(menu.lines, 1.5), LayOutRecipe(want).lines);
  EXPECT_EQ(Scaled(menu.lines, 1), menu.lines);
}

TEST(ScalingTest, ScalesAFreehandMenuWhereItReadsIngredients) {
  const std::vector<std::string> lines = {
      "2 c flour",  "  1 1/2 t baking soda", "2 eggs", "Bake 20 min at 350", "Yield: 4",
      "a few nuts",
  };
  ASSERT_FALSE(IsLaidOut(lines));
  // "2 eggs" stays 2 here, though a laid-out menu does scale its eggs. Amounts with a unit and the
  // yield line double, and the indent before "3 t" is kept.
  const std::vector<std::string> want = {
      "4 c flour", "  3 t baking soda", "2 eggs", "Bake 20 min at 350", "Yield: 8", "a few nuts",
  };
  EXPECT_EQ(Scaled(lines, 2), want);
}

TEST(ScalingTest, EditsCountCodePoints) {
  // A line with a letter of two bytes before and after the amount: the edit's places are code
  // points, so the same edit applies to the line in a one-byte code page.
  const std::vector<std::string> lines = {"\xC2\xBD c cr\xC3\xA8me"};  // ½ c crème
  const std::vector<std::optional<LineEdit>> edits = ScaleMenuLines(lines, 2);
  ASSERT_TRUE(edits[0].has_value());
  EXPECT_EQ(edits[0]->begin, 0U);
  // The ½ takes two bytes but is one code point, so the edit ends at 1, not 2.
  EXPECT_EQ(edits[0]->end, 1U);
  EXPECT_EQ(edits[0]->text, "1");
  EXPECT_EQ(ApplyLineEdit(lines[0], *edits[0]), "1 c cr\xC3\xA8me");
}

}  // namespace
}  // namespace kc::recipe
