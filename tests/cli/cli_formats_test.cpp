// The import of the other formats on small fixtures, from the bytes of a file to the menus the
// file can hold, laid out as every import lays a recipe out, and round trips: a menu written out
// and read back is the same menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/Export.h"
#include "cli/Import.h"
#include "core/CodePage.h"
#include "recipe/Ingredient.h"
#include "recipe/MenuLayout.h"

namespace kc::cli {

// A recipe with a title and nothing else.
recipe::Recipe Titled(std::string title) {
  recipe::Recipe r;
  r.title = std::move(title);
  return r;
}

// Readable failures: a menu as its title and lines.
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
    "      2 c  Heavy cream                         5 lg Egg yolks\r\n"
    "    1/2 c  Sugar, plus more for the                 Vanilla\r\n"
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

// The menus an import makes of the bytes of one file, with the notes it gives.
std::vector<Menu> Imported(std::string_view bytes, ImportFormat format = ImportFormat::Auto,
                           std::vector<std::string>* notes = nullptr) {
  const ImportedInput input = ReadImport(bytes, format);
  EXPECT_EQ(input.error, "");
  std::vector<Menu> menus;
  std::vector<std::string> ignored;
  for (const recipe::Recipe& recipe : input.recipes) {
    if (auto menu = MenuFromRecipe(recipe, notes ? *notes : ignored)) menus.push_back(*menu);
  }
  return menus;
}

TEST(Import, MealMasterInTheMenuLayout) {
  const std::vector<Menu> expected = {
      {"Creme Brulee",
       {"Categories: Desserts, French", "Yield: 4 servings", "", "      2 c     Heavy cream",
        "    1/2 c     Sugar, plus more for the caramel top", "      5 lg    Egg yolks",
        "              Vanilla", "-- TOPPING --", "      1 tb    Brown sugar", "",
        "Heat the cream until it steams.", "", "Whisk in the yolks; bake at 150 C."}},
      {"Plain Rice",
       {"Yield: 2 servings", "", "      1 c     Rice", "      2 c     Water", "",
        "Boil, then simmer for 20 minutes."}},
  };
  EXPECT_EQ(Imported(kMealMaster), expected);
  EXPECT_EQ(Imported(kMealMaster, ImportFormat::MealMaster), expected);
}

TEST(Import, AWebPagesRecipeDataInTheMenuLayout) {
  const std::vector<Menu> expected = {
      {"Onion Soup - classic",
       {"      4       onions", "      1 l     stock", "", "== Onions ==", "Slice the onions.", "",
        "Brown them slowly.", "", "Stock: Add the stock.", "", "Season."}}};
  EXPECT_EQ(Imported(kJsonLdPage), expected);
  EXPECT_EQ(Imported(kJsonLdPage, ImportFormat::Json), expected);
}

TEST(Import, AnInchMarkBecomesTwoApostrophesFromEveryFormat) {
  // 9x13" is a pan in inches; one apostrophe would make it feet.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"Meal-Master",
       "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n      Title: Brownies\r\n\r\n"
       "      1    9x13\" pan\r\n\r\n  Bake in a 9x13\" pan.\r\n\r\nMMMMM\r\n"},
      {"JSON-LD",
       R"({"@type":"Recipe","name":"Brownies","recipeIngredient":["1 9x13\" pan"],)"
       R"("recipeInstructions":[{"@type":"HowToStep","text":"Bake in a 9x13\u201d pan."}]})"},
      {"web page",
       R"(<html><head><script type="application/ld+json">{"@type":"Recipe","name":"Brownies",)"
       R"("recipeIngredient":["1 9x13&quot; pan"],"recipeInstructions":"Bake in a 9x13\" pan."})"
       R"(</script></head><body></body></html>)"},
      {"plain text", "Brownies\n1 9x13\" pan\nBake in a 9x13\" pan.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> notes;
    const std::vector<Menu> menus = Imported(c.bytes, ImportFormat::Auto, &notes);
    ASSERT_EQ(menus.size(), 1u);
    std::string all = menus[0].title;
    for (const std::string& line : menus[0].lines) all += "|" + line;
    EXPECT_NE(all.find("9x13'' pan"), std::string::npos) << all;
    EXPECT_NE(all.find("Bake in a 9x13'' pan."), std::string::npos) << all;
    EXPECT_EQ(all.find('"'), std::string::npos) << all;
    EXPECT_NE(std::find(notes.begin(), notes.end(), "double quotes became ''"), notes.end());
  }
}

TEST(Import, WhatHasNoRecipeIsRefusedNotReadAsText) {
  struct Case {
    std::string bytes;
    ImportFormat format;
  };
  const std::string page =
      "<!DOCTYPE html><html><head><title>News</title></head>"
      "<body><p>No recipe here.</p></body></html>";
  const std::vector<Case> cases = {
      {page, ImportFormat::Auto},
      {page, ImportFormat::Json},
      {page, ImportFormat::Text},
      {"{not json", ImportFormat::Auto},
      {"Soup\nBoil water\n", ImportFormat::MealMaster},
      {"", ImportFormat::Auto},
  };
  for (const Case& c : cases) {
    const ImportedInput input = ReadImport(c.bytes, c.format);
    EXPECT_TRUE(input.recipes.empty()) << c.bytes;
    EXPECT_NE(input.error, "") << c.bytes;
  }
}

TEST(Import, TheEncodingAssumedIsSaid) {
  const ImportedInput utf8 = ReadImport(
      "\xEF\xBB\xBF"
      "Cr\xC3\xA8me\r\nMix\r\n",
      ImportFormat::Auto);
  EXPECT_EQ(utf8.encoding, "UTF-8");
  ASSERT_EQ(utf8.recipes.size(), 1u);
  EXPECT_EQ(utf8.recipes[0].title, "Cr\xC3\xA8me");
  // "Crème fraîche" as a Windows program wrote it, and as a DOS program did.
  const ImportedInput windows = ReadImport(
      "Cr\xE8me fra\xEE"
      "che\r\nMix\r\n",
      ImportFormat::Auto);
  EXPECT_EQ(windows.encoding, "Windows-1252");
  ASSERT_EQ(windows.recipes.size(), 1u);
  EXPECT_EQ(windows.recipes[0].title,
            "Cr\xC3\xA8me fra\xC3\xAE"
            "che");
  const ImportedInput dos = ReadImport(
      "Cr\x8Ame fra\x8C"
      "che\r\nMix\r\n",
      ImportFormat::Auto);
  EXPECT_EQ(dos.encoding, "code page 437");
  ASSERT_EQ(dos.recipes.size(), 1u);
  EXPECT_EQ(dos.recipes[0].title,
            "Cr\xC3\xA8me fra\xC3\xAE"
            "che");
}

// A recipe of one direction paragraph, and the text the menu made of it reads back as.
std::string StoredParagraph(const std::string& text) {
  recipe::Recipe r;
  r.title = "T";
  r.directions = {{"", {text}}};
  std::vector<std::string> notes;
  const std::optional<Menu> menu = MenuFromRecipe(r, notes);
  EXPECT_TRUE(menu.has_value());
  if (!menu) return {};
  std::vector<std::string> lines;
  for (const std::string& line : menu->lines) {
    EXPECT_LE(line.size(), 76u) << text;
    for (const char c : line) {
      EXPECT_NE(c, '"') << text;
      EXPECT_GE(static_cast<uint8_t>(c), 0x20) << text;
    }
    lines.push_back(Cp437ToUtf8(line));
  }
  const recipe::Recipe back = recipe::ReadMenuLayout(Cp437ToUtf8(menu->title), lines);
  std::string joined;
  for (const recipe::DirectionSection& section : back.directions) {
    for (const std::string& paragraph : section.paragraphs) joined += paragraph;
  }
  return Utf8ToCp437(joined);
}

TEST(MenuFromRecipe, TextsBecomeWhatTheMenuFileCanHold) {
  struct Case {
    std::string text;
    std::string stored;  // in the code page
  };
  const std::string longText = std::string(250, 'a') + " " + std::string(20, 'b');
  const std::vector<Case> cases = {
      {"Cr\xC3\xA8me", "Cr\x8Ame"},
      // A double quote, typographic or not, as the two apostrophes that stand for it.
      {"say \"when\"", "say ''when''"},
      {"a 9x13\" pan", "a 9x13'' pan"},
      {"a\u201cb\u201dc \u201e1\u201f 2\u2033", "a''b''c ''1'' 2''"},
      {"it\u2019s \u201cdone\u201d \u2013 sm\u00f8rrebr\u00f8d", "it's ''done'' - smorrebrod"},
      {"5 \u20ac", "5 EUR"},
      {"5 \U0001F600", "5"},                        // no plain form
      {"\u2022 salt \u2192 pan", "* salt -> pan"},  // the glyphs of control bytes as plain text
      {"a\x01"
       "b\x1A"
       "c\x7F"
       "d\xC2\x85"
       "e",
       "abcde"},  // control characters, Ctrl-Z
      {"tab\there  and\u00a0there",
       "tab here and\xFF"
       "there"},
      {"**", "**"},                     // laid out so that no line is the terminator
      {"\xE2\x98\xBA smile", "smile"},  // the glyph of a control byte is none of the text
      {longText, longText},             // wrapped at word boundaries, read back whole
      {std::string(300, 'c'), std::string(300, 'c')},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredParagraph(c.text), c.stored) << c.text;
}

TEST(MenuFromRecipe, TitlesAndNotes) {
  std::vector<std::string> notes;
  EXPECT_FALSE(MenuFromRecipe(Titled("   "), notes).has_value());
  EXPECT_FALSE(MenuFromRecipe(Titled("\x01"), notes).has_value());
  EXPECT_EQ(notes, std::vector<std::string>{"the title: left out U+0001"});
  notes.clear();
  const std::optional<Menu> trimmed = MenuFromRecipe(Titled("  Soup  "), notes);
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(trimmed->title, "Soup");
  EXPECT_TRUE(trimmed->lines.empty());
  EXPECT_TRUE(notes.empty());
  // A title longer than a line goes on in the first lines.
  const std::optional<Menu> longTitle = MenuFromRecipe(Titled(std::string(300, 't')), notes);
  ASSERT_TRUE(longTitle.has_value());
  EXPECT_EQ(longTitle->title, std::string(255, 't'));
  EXPECT_EQ(longTitle->lines.front(), std::string(45, 't'));
  EXPECT_EQ(notes, std::vector<std::string>{"lines longer than 255 characters were wrapped"});
}

TEST(MenuFromRecipe, CharactersComeThroughAndWhatCannotIsNamedWithItsLine) {
  recipe::Recipe r;
  r.title = "Борщ \U0001F372";
  r.ingredients = {{"",
                    {{"\u00be", "cup", "butter"},
                     {"1\u2153", "cups", "cr\u00e8me fra\u00eeche"},
                     {"", "", "\u2022 salt \U0001F9C2\U0001F600"}}}};
  r.directions = {{"", {"350\u2109 \u00d7 2, Kelvorath\u2122", "\u65e5\u672c"}}};
  std::vector<std::string> notes;
  const std::optional<Menu> menu = MenuFromRecipe(r, notes);
  ASSERT_TRUE(menu.has_value());
  EXPECT_EQ(menu->title, "Borshch");
  EXPECT_EQ(menu->lines, (std::vector<std::string>{"    3/4 cup   butter",
                                                   "  1 1/3 cups  cr\x8Ame fra\x8C"
                                                   "che",
                                                   "              * salt", "",
                                                   "350\xF8"
                                                   "F x 2, Kelvorath(TM)",
                                                   "", "ri ben"}));
  const std::vector<std::string> expected = {
      "the title: left out U+1F372 (\U0001F372)",
      "ingredient 3: left out U+1F9C2 (\U0001F9C2), U+1F600 (\U0001F600)",
  };
  EXPECT_EQ(notes, expected);
}

// Menus as import lays recipes out, holding every character a menu line can hold: every code
// page 437 byte from the space on, except the double quote.
std::vector<Menu> LaidOutMenus() {
  std::string all;
  for (int b = 0x21; b <= 0xFF; ++b) {
    if (b != '"' && b != 0xFF) all += static_cast<char>(b);
  }
  std::string words;
  for (size_t i = 0; i < all.size(); i += 12) words += (i ? " " : "") + all.substr(i, 12);
  std::vector<Menu> menus = Imported(kMealMaster);
  menus.push_back(Imported(kJsonLdPage).front());
  recipe::Recipe glyphs;
  glyphs.title = Cp437ToUtf8("Glyphs \x80\x9F\xA0\xE1\xFE");
  glyphs.categories = {"Odd", "Ends"};
  glyphs.ingredients = {{"", {{"1 1/2", "c", Cp437ToUtf8(all.substr(0, 40))}}}};
  glyphs.directions = {{"", {Cp437ToUtf8(words)}}};
  std::vector<std::string> notes;
  menus.push_back(*MenuFromRecipe(glyphs, notes));
  menus.push_back({"Toast", {}});
  return menus;
}

// Reads a document back and turns its recipes into menus, as import does.
std::vector<Menu> ReadBack(const std::string& document, ImportFormat format) {
  return Imported(document, format);
}

TEST(RoundTrip, ALaidOutMenuExportedAndImportedIsTheSameMenu) {
  const std::vector<Menu> menus = LaidOutMenus();
  for (const ExportFormat format : {ExportFormat::Json, ExportFormat::MealMaster}) {
    const std::string document = ExportMenus(menus, format);
    EXPECT_EQ(ReadBack(document, ImportFormat::Auto), menus) << document;
  }
  // One menu on its own, as one file of a directory.
  EXPECT_EQ(ReadBack(ExportMenu(menus[1], ExportFormat::Json), ImportFormat::Json),
            std::vector<Menu>{menus[1]});
}

// A menu read into the recipe model, as the exports read it.
recipe::Recipe AsRecipe(const Menu& menu) {
  std::vector<std::string> lines;
  for (const std::string& line : menu.lines) lines.push_back(Cp437ToUtf8(line));
  return recipe::ReadMenuLayout(Cp437ToUtf8(menu.title), lines);
}

TEST(RoundTrip, AMenuTypedFreehandKeepsEveryLineAndThenStaysAsItIs) {
  const std::vector<Menu> typed = {
      {"Pancakes", {"2 c flour", "Mix with 3 eggs", "1 1/2 cups milk", "Fry in butter", "**x"}},
      {"Cr\x8Ame Br\x96l\x82"
       "e",
       {"Heat the cream, slowly.", "Bake at 150 C (300 F)", "-----"}}};
  for (const ExportFormat format : {ExportFormat::Json, ExportFormat::MealMaster}) {
    const std::vector<Menu> once = ReadBack(ExportMenus(typed, format), ImportFormat::Auto);
    ASSERT_EQ(once.size(), typed.size());
    for (size_t m = 0; m < typed.size(); ++m) {
      // The same recipe as the typed menu reads as: every ingredient and every step.
      recipe::Recipe want = AsRecipe(typed[m]);
      if (format == ExportFormat::MealMaster) {
        for (recipe::IngredientGroup& group : want.ingredients) {
          for (recipe::Ingredient& item : group.items) {
            // Meal-Master writes its unit codes.
            if (!recipe::MealMasterUnitCode(item.unit).empty()) {
              item.unit = recipe::MealMasterUnitCode(item.unit);
            }
          }
        }
      }
      const recipe::Recipe got = AsRecipe(once[m]);
      EXPECT_EQ(got.title, want.title);
      EXPECT_EQ(got.ingredients, want.ingredients) << m;
      EXPECT_EQ(got.directions, want.directions) << m;
    }
    // Import, export, import: stable.
    EXPECT_EQ(ReadBack(ExportMenus(once, format), ImportFormat::Auto), once);
  }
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
