// The writers of the export formats on a recipe with every part: schema.org JSON-LD, Meal-Master
// and Markdown, and the times as ISO 8601 durations.
#include <gtest/gtest.h>

#include <string>

#include "recipe/JsonLdWriter.h"
#include "recipe/MarkdownWriter.h"
#include "recipe/MealMaster.h"
#include "recipe/MealMasterWriter.h"

namespace kc::recipe {
namespace {

// Shared by the JSON-LD, Meal-Master and Markdown tests, so a change here alters the expected text
// of all three. It mixes a group and a section without heading with headed ones, an amount without
// a unit, a unit outside Meal-Master's codes ("knobs"), a range, a fraction character and a total
// time in free words.
Recipe Pie() {
  Recipe r;
  r.title = "Apple Pie";
  r.categories = {"Desserts", "Baking"};
  r.yield = "8 servings";
  r.source = "https://example.org/pie";
  r.prepTime = "30 minutes";
  r.cookTime = "1 hour";
  r.totalTime = "about an hour and a half";
  r.ingredients = {
      {"", {{"2 1/2", "cups", "flour"}, {"1", "pinch", "salt"}}},
      {"For the filling",
       {{"6", "", "apples, peeled and sliced"},
        {"1\xC2\xBD", "Tbsp", "lemon juice"},
        {"2", "knobs", "butter"},
        {"10 to 12", "", "cloves"}}},
  };
  r.directions = {
      {"", {"Rub the flour and salt together."}},
      {"Filling", {"Toss the apples with the lemon juice.", "Fill the crust."}},
  };
  r.notes = {"Best the next day."};
  return r;
}

TEST(JsonLdWriter, SchemaOrgRecipeWithSectionsAndGroups) {
  // The object is const, so operator[] cannot add a missing key and requires it to be there;
  // absence has to be asked with contains().
  const nlohmann::ordered_json json = RecipeJsonLd(Pie());
  EXPECT_EQ(json["@context"], "https://schema.org");
  EXPECT_EQ(json["@type"], "Recipe");
  EXPECT_EQ(json["name"], "Apple Pie");
  EXPECT_EQ(json["recipeCategory"], nlohmann::ordered_json::parse(R"(["Desserts","Baking"])"));
  EXPECT_EQ(json["recipeYield"], "8 servings");
  EXPECT_EQ(json["prepTime"], "PT30M");
  EXPECT_EQ(json["cookTime"], "PT1H");
  EXPECT_FALSE(json.contains("totalTime"));  // no duration to be read in it
  // A source that is a web address is written as a plain string; the one below that is a name
  // becomes an object with a "name".
  EXPECT_EQ(json["isBasedOn"], "https://example.org/pie");
  EXPECT_EQ(json["description"], "Best the next day.");
  // The flat list runs through both groups in order and drops the heading, which is kept in
  // recipeIngredientGroups. The group without heading takes an entry there too, hence index 1 for
  // the filling.
  EXPECT_EQ(json["recipeIngredient"], nlohmann::ordered_json::parse(R"(["2 1/2 cups flour",
      "1 pinch salt", "6 apples, peeled and sliced", "1\u00bd Tbsp lemon juice",
      "2 knobs butter", "10 to 12 cloves"])"));
  EXPECT_EQ(json["recipeIngredientGroups"][1]["name"], "For the filling");
  EXPECT_EQ(json["recipeIngredientGroups"][1]["recipeIngredient"].size(), 4u);
  // Both sides are nlohmann::json, which sorts its keys, so the order in which the writer adds
  // them does not matter. A step of the section without heading stands directly in the list, while
  // a headed section wraps its steps.
  EXPECT_EQ(nlohmann::json::parse(json["recipeInstructions"].dump()), nlohmann::json::parse(R"([
      {"@type":"HowToStep","text":"Rub the flour and salt together."},
      {"@type":"HowToSection","name":"Filling","itemListElement":[
        {"@type":"HowToStep","text":"Toss the apples with the lemon juice."},
        {"@type":"HowToStep","text":"Fill the crust."}]}])"));

  // With a title and a source alone, the optional keys are left out, but recipeIngredient is still
  // written, as an empty list.
  Recipe plain;
  plain.title = "Toast";
  plain.source = "Aunt May";
  const nlohmann::ordered_json minimal = RecipeJsonLd(plain);
  EXPECT_EQ(minimal["isBasedOn"]["name"], "Aunt May");
  EXPECT_FALSE(minimal.contains("recipeIngredientGroups"));
  EXPECT_FALSE(minimal.contains("recipeYield"));
  EXPECT_TRUE(minimal["recipeIngredient"].empty());
}

TEST(JsonLdWriter, TimesAsIsoDurations) {
  struct Case {
    const char* time;
    const char* duration;  // nullptr: none
  };
  // Days go before the T and smaller units after it, so "2 days 3 hours" gives P2DT3H. Fractions
  // carry into the smaller unit: 1 1/2 hours is 90 minutes, PT1H30M. Text that is a duration
  // already passes through unchanged. A range, a number without a unit and a "PT" with no part
  // after it give no duration.
  const Case cases[] = {
      {"20 minutes", "PT20M"},
      {"1 hour 15 minutes", "PT1H15M"},
      {"1 hr, 15 mins", "PT1H15M"},
      {"1h30m", "PT1H30M"},
      {"1 1/2 hours", "PT1H30M"},
      {"1\xC2\xBD hours", "PT1H30M"},
      {"2 days 3 hours", "P2DT3H"},
      {"45 sec", "PT45S"},
      {"1 hour and 5 minutes", "PT1H5M"},
      {"PT5M", "PT5M"},
      {"P1DT2H", "P1DT2H"},
      {"10-15 minutes", nullptr},
      {"overnight", nullptr},
      {"20", nullptr},
      {"", nullptr},
      {"PT", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = IsoDuration(c.time);
    if (c.duration == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.time << " -> " << got.value_or("");
    } else {
      // The fallback "none" equals no expected duration, so a missing result fails with a readable
      // message.
      EXPECT_EQ(got.value_or("none"), c.duration) << c.time;
    }
  }
}

TEST(MealMasterWriter, HeaderColumnsHeadingsAndDirections) {
  Recipe r = Pie();
  // Lengthened to force a wrap: the first line with its indent of two takes 74 columns, and
  // "coarse" would bring it to 81.
  r.directions[0].paragraphs[0] =
      "Rub the flour and salt together between your fingers until it looks like coarse "
      "crumbs.";
  // Amounts end in column 7, unit codes take columns 9 and 10, and the text starts in column 12.
  // Units with a code are shortened (cups to c, pinch to pn, Tbsp to tb), while "knobs" moves into
  // the text. "10 to 12" has eight characters, one more than the amount's columns, and goes into
  // the text as well. Source, times and notes have no header line here and are written as
  // paragraphs around the directions.
  const std::string want =
      "MMMMM----- Recipe via Meal-Master (tm) v8.05\n"
      "\n"
      "      Title: Apple Pie\n"
      " Categories: Desserts, Baking\n"
      "      Yield: 8 servings\n"
      "\n"
      "  2 1/2 c  flour\n"
      "      1 pn salt\n"
      "MMMMM----------------------For the filling----------------------\n"
      "      6    apples, peeled and sliced\n"
      "  1 1/2 tb lemon juice\n"
      "      2    knobs butter\n"
      "           10 to 12 cloves\n"
      "\n"
      "  Source: https://example.org/pie\n"
      "\n"
      "  Prep: 30 minutes\n"
      "\n"
      "  Cook: 1 hour\n"
      "\n"
      "  Total: about an hour and a half\n"
      "\n"
      "  Rub the flour and salt together between your fingers until it looks like\n"
      "  coarse crumbs.\n"
      "\n"
      "MMMMM--------------------------Filling--------------------------\n"
      "  Toss the apples with the lemon juice.\n"
      "\n"
      "  Fill the crust.\n"
      "\n"
      "  Notes:\n"
      "\n"
      "  Best the next day.\n"
      "\n"
      "MMMMM\n";
  EXPECT_EQ(MealMasterRecipe(r), want);
}

TEST(MealMasterWriter, YieldWithoutANumberAndLongIngredientTexts) {
  Recipe r;
  r.title = "Stock";
  r.yield = "plenty";
  r.ingredients = {{"", {{"1", "", "chicken carcass, with the skin and any bones left over"}}}};
  const std::string got = MealMasterRecipe(r);
  // Six spaces mark the header's own Yield line, which must be absent; the yield without a number
  // is looked for with the two spaces of a paragraph instead.
  EXPECT_EQ(got.find("      Yield:"), std::string::npos) << got;
  EXPECT_NE(got.find("\n  Yield: plenty\n"), std::string::npos) << got;
  // The text breaks at spaces, and a continuation line starts with "-" in the text's column. The
  // first piece has 25 characters; "skin" would make it 30.
  EXPECT_NE(got.find("      1    chicken carcass, with the\n"
                     "           -skin and any bones left\n"
                     "           -over\n"),
            std::string::npos)
      << got;
}

// An ingredient of an amount alone is written in the text's column, where readers take it for
// an ingredient (alone in the amount's columns it reads as a line of the directions).
TEST(MealMasterWriter, AnAmountAloneGoesIntoTheText) {
  Recipe r;
  r.title = "Eggs";
  r.ingredients = {{"", {{"2", "", ""}, {"1", "c", "milk"}}}};
  r.directions = {{"", {"Beat."}}};
  const std::string got = MealMasterRecipe(r);
  EXPECT_NE(got.find("\n           2\n      1 c  milk\n"), std::string::npos) << got;
  const std::vector<Recipe> back = ReadMealMaster(got);
  ASSERT_EQ(back.size(), 1u);
  // The amount does not come back as an amount: "2" returns as the text of an ingredient. The
  // directions compared below show that it did not slip in among them.
  const std::vector<IngredientGroup> want = {{"", {{"", "", "2"}, {"1", "c", "milk"}}}};
  EXPECT_EQ(back[0].ingredients, want);
  EXPECT_EQ(back[0].directions, r.directions);
}

// A direction paragraph is broken only at spaces, a word longer than a line left whole: Meal-Master
// readers join the lines with a space.
TEST(MealMasterWriter, ParagraphsBreakOnlyAtSpaces) {
  Recipe r;
  r.title = "Long";
  const std::string word(90, 'x');
  // The 90-letter word fits no line and gets one to itself. The 70 letters fit, but with the
  // indent and " again." they would take 2 + 70 + 7 = 79 columns, so "again." moves down.
  r.directions = {{"", {"Stir " + word + " well, then " + std::string(70, 'y') + " again."}}};
  const std::string got = MealMasterRecipe(r);
  EXPECT_NE(got.find("\n  Stir\n  " + word + "\n  well, then\n  " + std::string(70, 'y') +
                     "\n  again.\n"),
            std::string::npos)
      << got;
  const std::vector<Recipe> back = ReadMealMaster(got);
  ASSERT_EQ(back.size(), 1u);
  // Equality proves the breaks harmless: a cut inside the long word would have come back with a
  // space in it.
  EXPECT_EQ(back[0].directions, r.directions);
}

TEST(MarkdownWriter, HeadingsListsAndEscapes) {
  // The header lines end in a backslash, Markdown's hard line break, except the last, which a
  // blank line follows. Full stops in the texts are escaped, also inside the address. Step numbers
  // start again at 1 under each section heading, and a group or section without heading stands
  // directly under the "##" line.
  const std::string want =
      "# Apple Pie\n"
      "\n"
      "**Categories:** Desserts, Baking\\\n"
      "**Yield:** 8 servings\\\n"
      "**Source:** https://example\\.org/pie\\\n"
      "**Prep:** 30 minutes\\\n"
      "**Cook:** 1 hour\\\n"
      "**Total:** about an hour and a half\n"
      "\n"
      "## Ingredients\n"
      "\n"
      "- 2 1/2 cups flour\n"
      "- 1 pinch salt\n"
      "\n"
      "### For the filling\n"
      "\n"
      "- 6 apples, peeled and sliced\n"
      "- 1\xC2\xBD Tbsp lemon juice\n"
      "- 2 knobs butter\n"
      "- 10 to 12 cloves\n"
      "\n"
      "## Directions\n"
      "\n"
      "1. Rub the flour and salt together\\.\n"
      "\n"
      "### Filling\n"
      "\n"
      "1. Toss the apples with the lemon juice\\.\n"
      "2. Fill the crust\\.\n"
      "\n"
      "## Notes\n"
      "\n"
      "Best the next day\\.\n";
  EXPECT_EQ(MarkdownRecipe(Pie()), want);
  // Outer spaces are dropped as well as the marks escaped.
  EXPECT_EQ(MarkdownText(" *a* [b](c) #1 "), "\\*a\\* \\[b\\]\\(c\\) \\#1");
}

}  // namespace
}  // namespace kc::recipe

namespace kc::recipe {
namespace {

// Markdown is read by people: Meal-Master's unit codes in words, other units as written.
TEST(MarkdownWriter, UnitCodesInWords) {
  Recipe r;
  r.title = "Codes";
  // "tb" and "T" both become tablespoon. Two of "c" gives the plural "cups", 1/2 keeps the
  // singular, and "lg" turns into "large" with no plural at 3. "Tbsp" is not one of the codes and
  // stays as typed.
  r.ingredients = {{"",
                    {{"2", "c", "milk"},
                     {"1/2", "tb", "oil"},
                     {"1", "T", "honey"},
                     {"3", "lg", "eggs"},
                     {"2", "Tbsp", "butter"}}}};
  const std::string md = MarkdownRecipe(r);
  // The dash and the line end are part of the searched text, so extra words after the ingredient
  // would fail too.
  for (const char* line : {"- 2 cups milk\n", "- 1/2 tablespoon oil\n", "- 1 tablespoon honey\n",
                           "- 3 large eggs\n", "- 2 Tbsp butter\n"}) {
    EXPECT_NE(md.find(line), std::string::npos) << line << md;
  }
}

}  // namespace
}  // namespace kc::recipe
