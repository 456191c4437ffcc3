// The readers and writers of the other formats on small fixtures, the turning of recipes into
// menus the file can hold, and round trips: a menu written out and read back is the same menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Export.h"
#include "cli/Import.h"

namespace kc::cli {
namespace {

using Recipes = std::vector<Recipe>;

}  // namespace

// Readable failures: a recipe or menu as its title and lines.
void PrintTo(const Recipe& recipe, std::ostream* os) {
  *os << ::testing::PrintToString(recipe.title) << " " << ::testing::PrintToString(recipe.lines);
}
void PrintTo(const Menu& menu, std::ostream* os) {
  *os << ::testing::PrintToString(menu.title) << " " << ::testing::PrintToString(menu.lines);
}

namespace {

// Two recipes: the five-M header with ingredients side by side, a continued ingredient, a
// heading and two direction paragraphs; the dashed header with Servings and a single column.
constexpr std::string_view kMealMaster =
    "Some mail text before the recipe.\r\n"
    "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n"
    "\r\n"
    "      Title: Creme Brulee\r\n"
    " Categories: Desserts, French\r\n"
    "      Yield: 4 servings\r\n"
    "\r\n"
    // Two ingredients a line, the second from column 41.
    "      2 c  Heavy cream                        5 lg Egg yolks\r\n"
    "    1/2 c  Sugar, plus more for the                Vanilla\r\n"
    "           -caramel top\r\n"
    "\r\n"
    "MMMMM--------------------------TOPPING-------------------------\r\n"
    "      1 tb Brown sugar\r\n"
    "\r\n"
    "  Heat the cream until it\r\n"
    "  steams.\r\n"
    "\r\n"
    "  Whisk in the yolks; bake at 150 C.\r\n"
    "\r\n"
    "MMMMM\r\n"
    "\r\n"
    "---------- Recipe via Meal-Master (tm) v8.02\r\n"
    "      Title: Plain Rice\r\n"
    " Categories: \r\n"
    "   Servings: 2\r\n"
    "\r\n"
    "      1 c  Rice\r\n"
    "      2 c  Water\r\n"
    "\r\n"
    "Boil, then simmer for 20 minutes.\r\n"
    "-----\r\n";

TEST(MealMasterReader, BothHeaderFormsColumnsContinuationsAndParagraphs) {
  const Recipes expected = {
      {"Creme Brulee",
       {"Categories: Desserts, French", "Yield: 4 servings", "2 c Heavy cream", "5 lg Egg yolks",
        "1/2 c Sugar, plus more for the caramel top", "Vanilla", "TOPPING", "1 tb Brown sugar",
        "Heat the cream until it steams.", "Whisk in the yolks; bake at 150 C."}},
      {"Plain Rice", {"Servings: 2", "1 c Rice", "2 c Water", "Boil, then simmer for 20 minutes."}},
  };
  EXPECT_EQ(ReadMealMaster(kMealMaster), expected);
  EXPECT_EQ(DetectFormat(kMealMaster), ImportFormat::MealMaster);
}

TEST(MealMasterReader, ARecipeWithoutFooterEndsAtTheNextHeaderOrTheEnd) {
  const std::string text =
      "MMMMM----- Recipe via Meal-Master\n      Title: One\n\n  Stir.\n"
      "MMMMM----- Recipe via Meal-Master\n      Title: Two\n\n  Serve.\n";
  const Recipes expected = {{"One", {"Stir."}}, {"Two", {"Serve."}}};
  EXPECT_EQ(ReadMealMaster(text), expected);
}

// A page as a recipe site serves it: JSON-LD in a script element, with @graph holding the page,
// the site and the recipe; sections of steps and a text of several lines.
constexpr std::string_view kJsonLdPage = R"(<!DOCTYPE html>
<html><head><title>Soup</title>
<script type="application/ld+json">{"@context":"https://schema.org","@graph":[
 {"@type":"WebSite","name":"Cooking site"},
 {"@type":["Recipe","NewsArticle"],"name":"Onion Soup \u2013 classic",
  "recipeIngredient":["4 onions","1 l stock"],
  "recipeInstructions":[
   {"@type":"HowToSection","name":"Onions","itemListElement":[
     {"@type":"HowToStep","text":"Slice the onions."},
     {"@type":"HowToStep","text":"Brown them\nslowly."}]},
   {"@type":"HowToStep","name":"Stock","text":"Add the stock."},
   "Season."]}
]}</script>
<script type="text/javascript">var x = {"@type":"Recipe","name":"not this"};</script>
</head><body>...</body></html>)";

TEST(RecipeJsonReader, JsonLdGraphInAnHtmlPage) {
  std::string error;
  const Recipes expected = {{"Onion Soup \u2013 classic",
                             {"4 onions", "1 l stock", "Onions", "Slice the onions.",
                              "Brown them\nslowly.", "Add the stock.", "Season."}}};
  EXPECT_EQ(ReadRecipeJson(kJsonLdPage, error), expected);
  EXPECT_EQ(error, "");
  EXPECT_EQ(DetectFormat(kJsonLdPage), ImportFormat::Json);
}

TEST(RecipeJsonReader, ObjectsArraysAndInstructionTexts) {
  struct Case {
    std::string json;
    Recipes expected;
  };
  const std::vector<Case> cases = {
      {R"({"@type":"Recipe","name":"A","recipeInstructions":"Mix.\n\nBake.\r\nCool."})",
       {{"A", {"Mix.", "Bake.", "Cool."}}}},
      {R"([{"@type":"Recipe","name":"A","recipeIngredient":"salt"},{"@type":"Thing"},
           {"@type":"Recipe","name":["B","Bee"],"recipeInstructions":["x",{"text":"y"}]}])",
       {{"A", {"salt"}}, {"B", {"x", "y"}}}},
      {R"({"@context":"https://schema.org","@graph":[{"@type":"Recipe"}]})", {{"", {}}}},
      {R"({"name":"no type"})", {}},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ReadRecipeJson(c.json, error), c.expected) << c.json;
    EXPECT_EQ(error, "") << c.json;
  }
  std::string error;
  EXPECT_TRUE(ReadRecipeJson("{not json", error).empty());
  EXPECT_NE(error, "");
}

TEST(PlainTextReader, CrLfAndByteOrderMark) {
  const std::string bytes = "\xEF\xBB\xBFSoup\r\n  Boil water\r\nSalt  \r\n\r\n\r\nTea\r\nSteep";
  const std::string text = DecodeInput(bytes);
  EXPECT_EQ(text.substr(0, 4), "Soup");
  const Recipes expected = {{"Soup", {"  Boil water", "Salt"}}, {"Tea", {"Steep"}}};
  EXPECT_EQ(ReadPlainText(text), expected);
  EXPECT_EQ(DetectFormat(text), ImportFormat::Text);
}

TEST(DecodeInput, BytesThatAreNotUtf8ReadAsCodePage437) {
  // "Crème" as DOS wrote it, with a CR LF that must stay a line end.
  EXPECT_EQ(DecodeInput("Cr\x8Ame\r\n"), "Cr\xC3\xA8me\r\n");
  EXPECT_EQ(DecodeInput("Cr\xC3\xA8me"), "Cr\xC3\xA8me");
}

TEST(MenuFromRecipe, TextsBecomeWhatTheMenuFileCanHold) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;  // as menu lines
  };
  const std::string longLine = std::string(250, 'a') + " " + std::string(20, 'b');
  const std::vector<Case> cases = {
      {"Cr\xC3\xA8me", {"Cr\x8Ame"}},
      {"say \"when\"", {"say 'when'"}},
      {"it\u2019s \u201cdone\u201d \u2013 sm\u00f8rrebr\u00f8d", {"it's 'done' - smorrebrod"}},
      {"5 \u20ac", {"5 EUR"}},
      {"5 \U0001F600", {"5 "}},                       // no plain form
      {"\u2022 salt \u2192 pan", {"* salt -> pan"}},  // the glyphs of control bytes as plain text
      {"a\x01"
       "b\x1A"
       "c\x7F"
       "d\xC2\x85"
       "e",
       {"abcde"}},  // control characters, Ctrl-Z
      {"tab\there", {"tab here"}},
      {"**", {"* *"}},
      {" ** ", {" ** "}},                  // reads as itself, not as the terminator
      {"\xE2\x98\xBA smile", {" smile"}},  // the glyph of a control byte is none of the text
      {longLine, {std::string(250, 'a'), std::string(20, 'b')}},
      {std::string(300, 'c'), {std::string(255, 'c'), std::string(45, 'c')}},
      {"", {""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> notes;
    const std::optional<Menu> menu = MenuFromRecipe({"T", {c.text}}, notes);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->title, "T");
    EXPECT_EQ(menu->lines, c.lines) << c.text;
  }
}

TEST(MenuFromRecipe, TitlesAndNotes) {
  std::vector<std::string> notes;
  EXPECT_FALSE(MenuFromRecipe({"   ", {"line"}}, notes).has_value());
  EXPECT_FALSE(MenuFromRecipe({"\x01", {"line"}}, notes).has_value());
  const std::optional<Menu> trimmed = MenuFromRecipe({"  Soup  ", {}}, notes);
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(trimmed->title, "Soup");
  EXPECT_TRUE(notes.empty());

  const std::optional<Menu> many =
      MenuFromRecipe({"Long", std::vector<std::string>(16, "x")}, notes);
  ASSERT_TRUE(many.has_value());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("16 lines"), std::string::npos);
  notes.clear();
  ASSERT_TRUE(MenuFromRecipe({"Fifteen", std::vector<std::string>(15, "x")}, notes));
  EXPECT_TRUE(notes.empty());
}

TEST(MenuFromRecipe, CharactersComeThroughAndWhatCannotIsNamedWithItsLine) {
  std::vector<std::string> notes;
  const std::optional<Menu> menu = MenuFromRecipe(
      {"Борщ \U0001F372",
       {"\u00be cup butter", "1\u2153 cups cr\u00e8me fra\u00eeche",
        "\u2022 salt \U0001F9C2\U0001F600", "350\u2109 \u00d7 2, Kelvorath\u2122", "\u65e5\u672c"}},
      notes);
  ASSERT_TRUE(menu.has_value());
  EXPECT_EQ(menu->title, "Borshch");
  EXPECT_EQ(menu->lines, (std::vector<std::string>{"3/4 cup butter",
                                                   "1 1/3 cups cr\x8Ame fra\x8C"
                                                   "che",
                                                   "* salt ",
                                                   "350\xF8"
                                                   "F x 2, Kelvorath(TM)",
                                                   "ri ben"}));
  const std::vector<std::string> expected = {
      "the title: left out U+1F372 (\U0001F372)",
      "line 3: left out U+1F9C2 (\U0001F9C2), U+1F600 (\U0001F600)",
      "characters the menu file cannot hold were changed or left out",
  };
  EXPECT_EQ(notes, expected);
}

// Menus holding every character a menu line can hold: every code page 437 byte from the space
// on, except the double quote (the space inside the title; lines begin with a mark, since the
// text formats do not keep spaces at the edges).
std::vector<Menu> EveryGlyph() {
  std::string all;
  for (int b = 0x21; b <= 0xFF; ++b) {
    if (b != '"') all += static_cast<char>(b);
  }
  Menu glyphs{"Glyphs \x80\x9F\xA0\xE1\xFE", {}};
  for (size_t i = 0; i < all.size(); i += 60) glyphs.lines.push_back(all.substr(i, 60));
  return {glyphs,
          {"Cr\x8Ame Br\x96l\x82"
           "e",
           {"Heat the cream, slowly.", "Bake at 150 C (300 F)", "-----", "MMMMM"}},
          {"Toast", {}}};
}

// Reads a document back and turns its recipes into menus, as import does.
std::vector<Menu> ReadBack(const std::string& document, ImportFormat format) {
  std::string error;
  std::vector<Menu> menus;
  for (const Recipe& recipe : ReadRecipes(DecodeInput(document), format, error)) {
    std::vector<std::string> notes;
    if (auto menu = MenuFromRecipe(recipe, notes)) menus.push_back(*menu);
  }
  EXPECT_EQ(error, "");
  return menus;
}

TEST(RoundTrip, ExportThenImportGivesTheSameMenus) {
  const std::vector<Menu> menus = EveryGlyph();
  for (const ExportFormat format :
       {ExportFormat::Json, ExportFormat::MealMaster, ExportFormat::Text}) {
    const std::string document = ExportMenus(menus, format);
    EXPECT_EQ(ReadBack(document, ImportFormat::Auto), menus) << document;
  }
  // One menu on its own, as one file of a directory.
  EXPECT_EQ(ReadBack(ExportMenu(menus[1], ExportFormat::Json), ImportFormat::Json),
            std::vector<Menu>{menus[1]});
}

TEST(Export, DocumentsOfTheFormats) {
  const std::vector<Menu> menus = {{"Cr\x8Ame *1*", {"Mix, [stir]", "Bake"}}, {"Toast", {}}};
  EXPECT_EQ(ExportMenus(menus, ExportFormat::Text), "Crème *1*\nMix, [stir]\nBake\n\nToast\n");
  EXPECT_EQ(ExportMenus(menus, ExportFormat::Markdown),
            "# Crème \\*1\\*\n\n## Directions\n\n1. Mix, \\[stir\\]\n"
            "2. Bake\n\n# Toast\n");
  EXPECT_EQ(ExportFileName(7, menus[0], ExportFormat::Markdown), "007-creme-1.md");
  EXPECT_EQ(ExportFileName(12, {"../..", {}}, ExportFormat::Json), "012.json");
}

}  // namespace
}  // namespace kc::cli
