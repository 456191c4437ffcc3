#include "recipe/MealMaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kc::recipe {
namespace {

// One ingredient in Meal-Master's columns: the amount right aligned in 0-6, the unit code in
// 8-9, the text from 11.
std::string Field(const std::string& amount, const std::string& unit, const std::string& text) {
  std::string out(7 - amount.size(), ' ');
  out += amount + ' ' + unit + std::string(2 - unit.size(), ' ') + ' ' + text;
  return out;
}

// Two ingredients side by side, the second from column (41 as the writers put it).
std::string Pair(const std::string& left, const std::string& right, size_t column = 41) {
  std::string out = left;
  out.resize(column, ' ');
  return out + right;
}

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string out;
  for (const std::string& line : lines) out += line + end;
  return out;
}

const std::string kHeader = "MMMMM----- Recipe via Meal-Master (tm) v8.05";

// A recipe around the given ingredient and direction lines.
std::string Wrap(const std::vector<std::string>& body, const std::string& title = "Test") {
  std::vector<std::string> lines = {kHeader, "", "      Title: " + title, "", ""};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.insert(lines.end(), {"", "MMMMM"});
  return Lines(lines);
}

std::vector<Ingredient> Items(const Recipe& recipe) {
  std::vector<Ingredient> items;
  for (const IngredientGroup& group : recipe.ingredients) {
    items.insert(items.end(), group.items.begin(), group.items.end());
  }
  return items;
}

std::vector<std::string> Paragraphs(const Recipe& recipe) {
  std::vector<std::string> paragraphs;
  for (const DirectionSection& section : recipe.directions) {
    paragraphs.insert(paragraphs.end(), section.paragraphs.begin(), section.paragraphs.end());
  }
  return paragraphs;
}

Recipe One(const std::string& text) {
  const std::vector<Recipe> recipes = ReadMealMaster(text);
  EXPECT_EQ(recipes.size(), 1u) << text;
  return recipes.empty() ? Recipe{} : recipes.front();
}

TEST(MealMasterTest, KnowsTheHeadersOfBothFamilies) {
  struct Case {
    const char* line;
    bool header;
  };
  const Case cases[] = {
      {"MMMMM----- Recipe via Meal-Master (tm) v8.05", true},
      {"MMMMM----- Recipe via Meal-Master (tm) v7.07", true},
      {"MMMMM----------------Meal-Master recipe exported by AnyMeal-----------------", true},
      {"MMMMM----- Now You're Cooking! v5.65 [Meal-Master Export Format]", true},
      {"---------- Recipe via Meal-Master (tm) v8.02", true},
      {"----- Exported by Krecipes v2.0 [Meal-Master Export Format] -----", true},
      {"----- Now You're Cooking! v4.02 [Meal-Master Export Format]", true},
      {"----- Recipe via Cookmate 5.1 -----", true},
      {"-----SAUCE-----", false},                    // a heading inside a recipe
      {"MMMMM-----FOR THE SAUCE-----", false},       // also a heading
      {"MMMMM", false},                              // a footer
      {"----- Recipe via MasterCook -----", false},  // another program's own format
      {"---- Recipe via Meal-Master", false},        // four dashes are no mark
      {"Recipe via Meal-Master (tm) v8.05", false},  // no mark at all
  };
  for (const Case& c : cases) {
    const std::string text = std::string("Junk before\n") + c.line + "\n      Title: Bread\n";
    EXPECT_EQ(LooksLikeMealMaster(text), c.header) << c.line;
    EXPECT_EQ(ReadMealMaster(text).size(), c.header ? 1u : 0u) << c.line;
  }
}

TEST(MealMasterTest, ReadsTheHeaderFields) {
  struct Case {
    std::vector<std::string> header;
    std::string title;
    std::vector<std::string> categories;
    std::string yield;
  };
  const Case cases[] = {
      {{"      Title: Rye Bread", " Categories: Breads, Scandinavian", "      Yield: 1 loaf"},
       "Rye Bread",
       {"Breads", "Scandinavian"},
       "1 loaf"},
      {{"     Title: Fruit Pie", "Categories: pastries,cakes,", "  Servings: 4"},
       "Fruit Pie",
       {"pastries", "cakes"},
       "4 servings"},
      {{"      Title: Soup", "   Servings: 1"}, "Soup", {}, "1 serving"},
      {{"      Title: Pie", "  Servings: 1 pie"}, "Pie", {}, "1 pie"},
      {{"      Title: Stew", "      Yield: 6"}, "Stew", {}, "6"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = {kHeader, ""};
    lines.insert(lines.end(), c.header.begin(), c.header.end());
    lines.insert(lines.end(), {"", Field("1", "c", "Water"), "", "Boil.", "MMMMM"});
    const Recipe recipe = One(Lines(lines));
    EXPECT_EQ(recipe.title, c.title);
    EXPECT_EQ(recipe.categories, c.categories) << c.title;
    EXPECT_EQ(recipe.yield, c.yield) << c.title;
    EXPECT_EQ(Items(recipe), (std::vector<Ingredient>{{"1", "c", "Water"}})) << c.title;
    EXPECT_EQ(Paragraphs(recipe), std::vector<std::string>{"Boil."}) << c.title;
  }
}

// Two columns at 41 (as real files have them) and at 40: the left column first, then the right,
// a line with only a left ingredient among them.
TEST(MealMasterTest, ReadsTwoColumnBlocksDownEachColumn) {
  for (const size_t column : {size_t{41}, size_t{40}}) {
    const Recipe recipe = One(Wrap({
        Pair(Field("1 1/2", "c", "Flour"), Field("2", "lg", "Eggs"), column),
        Pair(Field("1/2", "ts", "Salt"), Field("", "", "Pepper to taste"), column),
        Field("3", "T", "Butter"),
    }));
    const std::vector<Ingredient> want = {{"1 1/2", "c", "Flour"},
                                          {"1/2", "ts", "Salt"},
                                          {"3", "T", "Butter"},
                                          {"2", "lg", "Eggs"},
                                          {"", "", "Pepper to taste"}};
    EXPECT_EQ(Items(recipe), want) << "second column at " << column;
  }
}

// The first line of the right column continues the left column's last ingredient, and each
// column has continuations of its own; a block ends at an empty line and at a heading.
TEST(MealMasterTest, JoinsContinuationsInColumnOrder) {
  const Recipe recipe = One(Wrap({
      "-----------------------------------CRUST-----------------------------------",
      Pair(Field("2", "c", "Pastry flour;"), Field("1/2", "c", "Cold butter;")),
      Pair(Field("", "", "- sifted twice"), Field("", "", "- cut in cubes")),
      Field("1", "pn", "Salt"),
      "",
      Pair(Field("4", "tb", "Iced water, or more"), Field("", "", "- as needed")),
      "-----------------------------------FILLING---------------------------------",
      Pair(Field("3", "", "Lemons"), Field("", "", "- or white wine")),
      Field("1/4", "c", "Lemon juice"),
  }));
  const std::vector<IngredientGroup> want = {
      {"CRUST",
       {{"2", "c", "Pastry flour; sifted twice"},
        {"1", "pn", "Salt"},
        {"1/2", "c", "Cold butter; cut in cubes"},
        {"4", "tb", "Iced water, or more as needed"}}},
      {"FILLING", {{"3", "", "Lemons"}, {"1/4", "c", "Lemon juice or white wine"}}},
  };
  EXPECT_EQ(recipe.ingredients, want);
}

// A continuation line's one dash marks it; a dash after it is the text's own.
TEST(MealMasterTest, AContinuationKeepsTheDashesOfItsText) {
  const Recipe recipe = One(
      Wrap({Field("2", "c", "Stock,"), Field("", "", "--low salt"), Field("", "", "- -or water")}));
  const std::vector<Ingredient> want = {{"2", "c", "Stock, -low salt -or water"}};
  EXPECT_EQ(Items(recipe), want);
}

// A continuation with nothing to continue and nothing in it is no ingredient.
TEST(MealMasterTest, ALoneDashBeforeAnyIngredientHoldsNothing) {
  const Recipe recipe = One(Wrap({
      "-----------------------------------FILLING---------------------------------",
      Field("", "", "-"),
      Field("2", "c", "Milk"),
  }));
  const std::vector<IngredientGroup> want = {{"FILLING", {{"2", "c", "Milk"}}}};
  EXPECT_EQ(recipe.ingredients, want);
}

// A number alone in the ingredients' columns, or numbers that are no one amount, make no
// ingredient: they are a paragraph of the directions, as a writer indents one ("  2"), also
// right after the ingredients' blank line.
TEST(MealMasterTest, ANumberAloneIsAParagraphNotAnIngredient) {
  for (const std::string number : {"  2", "  1 1/2", "      12", "  3-4", "  22 22 c. Stir"}) {
    const Recipe recipe = One(Wrap({Field("1", "c", "Milk"), "", number, "", "  Stir."}));
    const std::vector<Ingredient> want = {{"1", "c", "Milk"}};
    EXPECT_EQ(Items(recipe), want) << number;
    const std::vector<std::string> paragraphs = {
        std::string(number.substr(number.find_first_not_of(' '))), "Stir."};
    EXPECT_EQ(Paragraphs(recipe), paragraphs) << number;
  }
}

// The same block as a writer puts it, written out: columns count characters, not bytes.
TEST(MealMasterTest, CountsColumnsInCharacters) {
  const std::string block =
      "      1 c  Cr\xC3\xA8me fra\xC3\xAE"
      "che                       2 tb Sugar\n"
      "      3    Eggs                                1 ts Vanilla\n";
  const Recipe recipe = One(kHeader + "\n      Title: Cream\n\n" + block + "\nWhisk.\nMMMMM\n");
  const std::vector<Ingredient> want = {{"1", "c",
                                         "Cr\xC3\xA8me fra\xC3\xAE"
                                         "che"},
                                        {"3", "", "Eggs"},
                                        {"2", "tb", "Sugar"},
                                        {"1", "ts", "Vanilla"}};
  EXPECT_EQ(Items(recipe), want);
}

// A long one-column line stays one ingredient unless its second half fills the columns of one.
TEST(MealMasterTest, SplitsALineOnlyWhereASecondIngredientStands) {
  struct Case {
    std::string line;
    std::vector<Ingredient> want;
  };
  const Case cases[] = {
      {Field("1", "c", "Walnuts, toasted and chopped, or pecans if you like"),
       {{"1", "c", "Walnuts, toasted and chopped, or pecans if you like"}}},
      {Field("2", "lb", "Potatoes (the floury kind)      1 or 2 more"),
       {{"2", "lb", "Potatoes (the floury kind)      1 or 2 more"}}},
      {Pair(Field("1", "c", "Rice"), Field("2", "c", "Water")),
       {{"1", "c", "Rice"}, {"2", "c", "Water"}}},
      // No left ingredient: the right column alone.
      {Pair("", Field("1", "x", "Lemon")), {{"1", "x", "Lemon"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Items(One(Wrap({c.line}))), c.want) << c.line;
  }
}

// Headings: in the ingredients they head a group, in the directions a section.
TEST(MealMasterTest, ReadsHeadingsOfGroupsAndSections) {
  const Recipe recipe = One(Wrap({
      Field("1", "c", "Flour"),
      "MMMMM-----FOR THE SAUCE-----",
      Field("2", "tb", "Butter"),
      "-----TOPPING-----",
      Field("1", "c", "Cream"),
      "",
      "  Mix the dough.",
      "",
      "MMMMM-----FOR THE SAUCE-----",
      "  Melt the butter.",
      "-----TOPPING-----",
      "  Whip the cream.",
  }));
  const std::vector<IngredientGroup> groups = {{"", {{"1", "c", "Flour"}}},
                                               {"FOR THE SAUCE", {{"2", "tb", "Butter"}}},
                                               {"TOPPING", {{"1", "c", "Cream"}}}};
  const std::vector<DirectionSection> sections = {{"", {"Mix the dough."}},
                                                  {"FOR THE SAUCE", {"Melt the butter."}},
                                                  {"TOPPING", {"Whip the cream."}}};
  EXPECT_EQ(recipe.ingredients, groups);
  EXPECT_EQ(recipe.directions, sections);
}

TEST(MealMasterTest, BreaksParagraphsWhereTheWriterForcedIt) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"  Heat the oven.", "  Grease a pan.", "", "  Bake."},
       {"Heat the oven. Grease a pan.", "Bake."}},
      {{"Heat the oven.\x14", "Grease a pan."}, {"Heat the oven.", "Grease a pan."}},
      {{"Heat the oven.\xC2\xB6  ", "Grease a pan."}, {"Heat the oven.", "Grease a pan."}},
      {{"Heat the oven.", ":Grease a pan.", "Then bake."},
       {"Heat the oven.", "Grease a pan. Then bake."}},
      {{"One\x14two\x14", "three"}, {"One", "two", "three"}},
      // Only a colon at the start of the line counts: writers indent text to keep it plain.
      {{"Serve with", "  :-) a smile."}, {"Serve with :-) a smile."}},
      {{"A pilcrow \xC2\xB6 inside stays", "as written."},
       {"A pilcrow \xC2\xB6 inside stays as written."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Paragraphs(One(Wrap(c.lines))), c.want) << c.lines.front();
  }
}

TEST(MealMasterTest, EndsARecipeAtEveryFooter) {
  const std::string footers[] = {"MMMMM", "-----", "----------", std::string(77, '-'), "MMMMM   "};
  for (const std::string& footer : footers) {
    const std::string text = Lines({kHeader, "      Title: Tea", "", Field("1", "ts", "Tea"), "",
                                    "Steep.", footer, "Junk after the footer.", ""});
    const Recipe recipe = One(text);
    EXPECT_EQ(Paragraphs(recipe), std::vector<std::string>{"Steep."}) << footer;
    EXPECT_EQ(Items(recipe), (std::vector<Ingredient>{{"1", "ts", "Tea"}})) << footer;
  }
}

TEST(MealMasterTest, ReadsEveryLineEndAndCtrlZ) {
  const std::vector<std::string> lines = {kHeader,
                                          "      Title: Tea",
                                          "",
                                          Field("1", "ts", "Tea"),
                                          Field("1", "c", "Water"),
                                          "",
                                          "Boil the water.",
                                          "Steep the tea.",
                                          "",
                                          "MMMMM"};
  const std::string texts[] = {
      Lines(lines, "\r\n"),
      Lines(lines, "\r"),
      Lines(lines, "\n") + "\x1A",
      Lines({lines.begin(), lines.end() - 1}, "\n") + "MMMMM\x1A",  // no line end after the footer
      Lines({lines.begin(), lines.begin() + 5}, "\r\n") +
          Lines({lines.begin() + 5, lines.end()}, "\r") + "\x1A",
  };
  for (const std::string& text : texts) {
    const Recipe recipe = One(text);
    EXPECT_EQ(recipe.title, "Tea");
    EXPECT_EQ(Items(recipe), (std::vector<Ingredient>{{"1", "ts", "Tea"}, {"1", "c", "Water"}}));
    EXPECT_EQ(Paragraphs(recipe), std::vector<std::string>{"Boil the water. Steep the tea."});
  }
}

// Several recipes, with mail headers and chatter between them; a header without a footer before
// it ends the recipe before; a recipe without a title is left out.
TEST(MealMasterTest, ReadsSeveralRecipes) {
  const std::string text = Lines({
      "From: someone@example.invalid",
      "Subject: three recipes",
      "",
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "      Title: First",
      "",
      Field("1", "c", "Rice"),
      "",
      "Cook.",
      "MMMMM",
      "",
      "Here comes another one.",
      "---------- Recipe via Meal-Master (tm) v8.02",
      "      Title: Second",
      "",
      "Mix.",
      "----- Exported by Krecipes v2.0 [Meal-Master Export Format] -----",
      "      Title: Third",
      "",
      "Stir.",
      "-----",
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "",
      "Nobody named this one.",
      "MMMMM",
  });
  const std::vector<Recipe> recipes = ReadMealMaster(text);
  ASSERT_EQ(recipes.size(), 3u);
  EXPECT_EQ(recipes[0].title, "First");
  EXPECT_EQ(Paragraphs(recipes[0]), std::vector<std::string>{"Cook."});
  EXPECT_EQ(recipes[1].title, "Second");
  EXPECT_EQ(Paragraphs(recipes[1]), std::vector<std::string>{"Mix."});
  EXPECT_EQ(recipes[2].title, "Third");
  EXPECT_EQ(Paragraphs(recipes[2]), std::vector<std::string>{"Stir."});
}

TEST(MealMasterTest, TakesNotesAndSourceOutOfTheDirections) {
  const Recipe recipe = One(Wrap({
      "  Bake for an hour.",
      "  Source: The Village Cookbook",
      "",
      "  NOTES: Keeps a week",
      "  in a tin.",
      "",
      "  Freezes well, too.",
      "",
      "  From: a second source",
      "  NYC Nutrilink: N0^00000,N0^00000",
  }));
  EXPECT_EQ(Paragraphs(recipe), std::vector<std::string>{"Bake for an hour."});
  EXPECT_EQ(recipe.source, "The Village Cookbook");
  const std::vector<std::string> notes = {"Keeps a week in a tin.", "Freezes well, too.",
                                          "From: a second source"};
  EXPECT_EQ(recipe.notes, notes);
}

// What a Now You're Cooking! export looks like: the unit columns empty, a continuation under the
// first ingredient, the text unindented.
TEST(MealMasterTest, ReadsAnExportWithoutUnits) {
  const Recipe recipe = One(Lines({
      "MMMMM----- Now You're Cooking! v5.65 [Meal-Master Export Format]",
      "",
      "      Title: Garden Punch",
      " Categories: beverages",
      "      Yield: 6 servings",
      "",
      "      1    bottle of sparkling cider",
      "           -(or apple juice)",
      "           plenty of ice",
      "",
      "Pour the cider over the ice.",
      "",
      "  Contributor:  A. Cook",
      "",
      "MMMMM",
  }));
  EXPECT_EQ(Items(recipe),
            (std::vector<Ingredient>{{"1", "", "bottle of sparkling cider (or apple juice)"},
                                     {"", "", "plenty of ice"}}));
  EXPECT_EQ(recipe.yield, "6 servings");
  EXPECT_EQ(recipe.source, "A. Cook");
  EXPECT_EQ(Paragraphs(recipe), std::vector<std::string>{"Pour the cider over the ice."});
}

}  // namespace
}  // namespace kc::recipe
