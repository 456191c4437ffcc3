// The menu layout: a recipe laid out as the header documents it, read back exactly (also over
// generated recipes whose texts look like the layout's own marks), menus typed freehand read
// line by line, and the wrapping of long texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "recipe/MenuLayout.h"

namespace kc::recipe {

// Readable failures.
void PrintTo(const Ingredient& i, std::ostream* os) {
  *os << '{' << ::testing::PrintToString(i.amount) << ", " << ::testing::PrintToString(i.unit)
      << ", " << ::testing::PrintToString(i.text) << '}';
}
void PrintTo(const Recipe& r, std::ostream* os) {
  *os << "title " << ::testing::PrintToString(r.title) << " categories "
      << ::testing::PrintToString(r.categories) << " yield " << ::testing::PrintToString(r.yield)
      << " source " << ::testing::PrintToString(r.source) << " times "
      << ::testing::PrintToString(r.prepTime) << ::testing::PrintToString(r.cookTime)
      << ::testing::PrintToString(r.totalTime) << " ingredients";
  for (const IngredientGroup& g : r.ingredients) {
    *os << " [" << ::testing::PrintToString(g.heading);
    for (const Ingredient& i : g.items) {
      *os << ' ';
      PrintTo(i, os);
    }
    *os << ']';
  }
  *os << " directions";
  for (const DirectionSection& s : r.directions) {
    *os << " [" << ::testing::PrintToString(s.heading) << ' '
        << ::testing::PrintToString(s.paragraphs) << ']';
  }
  *os << " notes " << ::testing::PrintToString(r.notes);
}

namespace {

size_t Columns(const std::string& text) {
  size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

Recipe Bread() {
  Recipe r;
  r.title = "Country Bread";
  r.categories = {"Breads", "Italian"};
  r.yield = "1 loaf";
  r.source = "Grandmother's card box";
  r.prepTime = "20 minutes";
  r.cookTime = "45 minutes";
  r.ingredients = {
      {"For the dough", {{"500", "g", "flour"}, {"1 1/2", "tsp", "salt"}, {"", "", "water"}}},
      {"For the top", {{"1", "tablespoons", "sesame seeds"}}}};
  r.directions = {
      {"",
       {"Mix the flour and the salt, pour in the water and knead the dough for ten minutes "
        "until it is smooth.",
        "Let it rise."}},
      {"Baking", {"Bake at 220 C for 45 minutes."}}};
  r.notes = {"Keeps for three days."};
  return r;
}

TEST(MenuLayout, LaysOutEachPartAsDocumented) {
  const std::vector<std::string> want = {
      "Categories: Breads, Italian",
      "Yield: 1 loaf",
      "Source: Grandmother's card box",
      "Prep: 20 minutes",
      "Cook: 45 minutes",
      "",
      "-- For the dough --",
      "    500 g     flour",
      "  1 1/2 tsp   salt",
      "              water",
      "-- For the top --",
      "      1 tablespoons sesame seeds",
      "",
      "Mix the flour and the salt, pour in the water and knead the dough for ten",
      "  minutes until it is smooth.",
      "",
      "Let it rise.",
      "",
      "== Baking ==",
      "Bake at 220 C for 45 minutes.",
      "",
      "Notes:",
      "Keeps for three days.",
  };
  const MenuText menu = LayOutRecipe(Bread());
  EXPECT_EQ(menu.title, "Country Bread");
  EXPECT_EQ(menu.lines, want);
  EXPECT_EQ(ReadMenuLayout(menu.title, menu.lines), Bread());
}

TEST(MenuLayout, PartsTheRecipeLacksAreLeftOut) {
  Recipe onlySteps;
  onlySteps.title = "Tea";
  onlySteps.directions = {{"", {"Boil water.", "Steep."}}};
  // Steps of one line each, and nothing else, stand one under the other as a menu typed on the
  // entry screen does; as soon as one takes two lines, an empty line parts them.
  EXPECT_EQ(LayOutRecipe(onlySteps).lines, (std::vector<std::string>{"Boil water.", "Steep."}));
  EXPECT_EQ(ReadMenuLayout("Tea", LayOutRecipe(onlySteps).lines), onlySteps);
  Recipe longStep = onlySteps;
  longStep.directions[0].paragraphs.push_back(std::string(50, 'a') + " " + std::string(50, 'b'));
  EXPECT_EQ(LayOutRecipe(longStep).lines,
            (std::vector<std::string>{"Boil water.", "", "Steep.", "", std::string(50, 'a'),
                                      "  " + std::string(50, 'b')}));
  EXPECT_EQ(ReadMenuLayout("Tea", LayOutRecipe(longStep).lines), longStep);
  Recipe markLike = onlySteps;
  markLike.directions[0].paragraphs.push_back("Yield: all of it");
  EXPECT_EQ(LayOutRecipe(markLike).lines,
            (std::vector<std::string>{"Boil water.", "", "Steep.", "", " Yield: all of it"}));

  Recipe onlyIngredients;
  onlyIngredients.title = "Pantry";
  onlyIngredients.yield = "2";
  onlyIngredients.ingredients = {{"", {{"2", "c", "rice"}}}};
  EXPECT_EQ(LayOutRecipe(onlyIngredients).lines,
            (std::vector<std::string>{"Yield: 2", "", "      2 c     rice"}));

  Recipe empty;
  empty.title = "Empty";
  EXPECT_TRUE(LayOutRecipe(empty).lines.empty());
  EXPECT_EQ(ReadMenuLayout("Empty", {}), empty);
}

// A paragraph that would read as one of the layout's marks starts indented, and reads back.
TEST(MenuLayout, ParagraphsThatLookLikeMarksAreIndented) {
  struct Case {
    std::string paragraph;
    std::string firstLine;
  };
  const std::vector<Case> cases = {
      {"Yield: more than you think", " Yield: more than you think"},
      {"Notes:", " Notes:"},
      {"**", " **"},
      {"-- not a heading --", " -- not a heading --"},
      {"== nor this ==", " == nor this =="},
      {"2 c flour go in first", " 2 c flour go in first"},  // freehand would take an ingredient
      // Indented once it is an ingredient line in the columns still: twice it is not.
      {"12 3/4 grams flour", "  12 3/4 grams flour"},
      {"Bake 20 min at 350", "Bake 20 min at 350"},
      {"Preheat ovens to 350", "Preheat ovens to 350"},
  };
  for (const Case& c : cases) {
    Recipe r;
    r.title = "T";
    r.directions = {{"", {c.paragraph}}};
    const MenuText menu = LayOutRecipe(r);
    ASSERT_FALSE(menu.lines.empty());
    EXPECT_EQ(menu.lines.front(), c.firstLine);
    EXPECT_EQ(ReadMenuLayout(menu.title, menu.lines), r) << c.paragraph;
    // The same paragraph after a header and ingredients, and as a note.
    r.yield = "4";
    r.ingredients = {{"", {{"1", "c", "milk"}}}};
    r.notes = {c.paragraph};
    const MenuText full = LayOutRecipe(r);
    EXPECT_EQ(ReadMenuLayout(full.title, full.lines), r) << c.paragraph;
  }
}

// Edited on the entry screen, a laid-out menu no longer wraps as LayOutRecipe wraps it: it is
// still read in the layout, as it begins with the header.
TEST(MenuLayout, AnEditedLaidOutMenuKeepsItsStructure) {
  std::vector<std::string> lines = LayOutRecipe(Bread()).lines;
  ASSERT_EQ(lines[13].substr(0, 13), "Mix the flour");
  lines[13] = "Mix the flour and the salt with the water and knead it for ten";
  lines.insert(lines.begin() + 12, "              yeast");
  Recipe want = Bread();
  want.ingredients[1].items.push_back({"", "", "yeast"});
  want.directions[0].paragraphs[0] =
      "Mix the flour and the salt with the water and knead it for ten minutes until it is "
      "smooth.";
  EXPECT_EQ(ReadMenuLayout("Country Bread", lines), want);

  // Without the header and the ingredients, the rest reads as typed.
  lines.erase(lines.begin(), lines.begin() + 14);
  ASSERT_EQ(lines.front().substr(0, 13), "Mix the flour");
  const Recipe typed = ReadMenuLayout("Country Bread", lines);
  EXPECT_TRUE(typed.notes.empty());
  ASSERT_EQ(typed.directions.size(), 1u);
  EXPECT_EQ(typed.directions[0].paragraphs.size(), 7u);
}

// A line of spaces (an editor's blank line) is an empty line: among the ingredients it ends them,
// with no ingredient of nothing, and among the paragraphs it makes no paragraph of nothing.
TEST(MenuLayout, ALineOfSpacesIsAnEmptyLine) {
  std::vector<std::string> lines = LayOutRecipe(Bread()).lines;
  std::vector<std::string> edited;
  for (const std::string& line : lines) edited.push_back(line.empty() ? "              " : line);
  const Recipe read = ReadMenuLayout("Country Bread", edited);
  EXPECT_EQ(read.ingredients, Bread().ingredients);
  EXPECT_EQ(read.directions, Bread().directions);
  EXPECT_EQ(read.notes, Bread().notes);

  // Right after the header, before a paragraph.
  Recipe plain = Bread();
  plain.ingredients.clear();
  std::vector<std::string> spaced = LayOutRecipe(plain).lines;
  const auto empty = std::find(spaced.begin(), spaced.end(), "");
  ASSERT_NE(empty, spaced.end());
  spaced.insert(empty + 1, "     ");
  EXPECT_EQ(ReadMenuLayout("Country Bread", spaced), plain);
}

TEST(MenuLayout, HeadingsLongerThanALineHoldsAreCut) {
  Recipe r;
  r.title = "T";
  r.ingredients = {{std::string(300, 'h'), {{"1", "c", "milk"}}}};
  r.directions = {{std::string(300, 's'), {"Stir."}}};
  const MenuText menu = LayOutRecipe(r);
  ASSERT_EQ(menu.lines.size(), 5u);
  EXPECT_EQ(menu.lines[0], "-- " + std::string(kHeadingLimit, 'h') + " --");
  EXPECT_EQ(menu.lines[3], "== " + std::string(kHeadingLimit, 's') + " ==");
}

// Menus as people type them on the entry screen: a line with an amount and a unit is an
// ingredient, anything else a paragraph of its own.
TEST(MenuLayout, MenusTypedFreehandReadLineByLine) {
  const std::vector<std::string> typed = {
      "2 c flour",   "1 t salt", "1 1/2 cups warm water", "3  T   sugar", "2 eggs", "Mix   well",
      "Knead 5 min", "",         "  Bake 20 min at 350",  "Cool",
  };
  Recipe want;
  want.title = "Bread";
  want.ingredients = {{"",
                       {{"2", "c", "flour"},
                        {"1", "t", "salt"},
                        {"1 1/2", "cups", "warm water"},
                        {"3", "T", "sugar"}}}};
  want.directions = {{"", {"2 eggs", "Mix well", "Knead 5 min", "Bake 20 min at 350", "Cool"}}};
  EXPECT_EQ(ReadMenuLayout("Bread", typed), want);
  EXPECT_EQ(ReadFreehandMenu("Bread", typed), want);

  // Long lines typed one under the other are paragraphs each, even where they would wrap so.
  const std::vector<std::string> longLines = {
      "Mix the flour, the salt and the yeast in a large bowl and stir it well",
      "Afterwards knead the dough on a floured board for ten minutes or so",
  };
  const Recipe read = ReadMenuLayout("Dough", longLines);
  ASSERT_EQ(read.directions.size(), 1u);
  EXPECT_EQ(read.directions[0].paragraphs, longLines);

  // A menu typed with header words but not in the layout is taken line by line too.
  const Recipe loose = ReadMenuLayout("Soup", {"Yield: 4", "2 c stock", "Simmer"});
  EXPECT_TRUE(loose.yield.empty());
  ASSERT_EQ(loose.directions.size(), 1u);
  EXPECT_EQ(loose.directions[0].paragraphs, (std::vector<std::string>{"Yield: 4", "Simmer"}));
}

TEST(WrapText, WrapsAtWordsCutsLongWordsAndJoinsBack) {
  struct Case {
    std::string text;
    size_t width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"one two three", 8, {"one two", "three"}},
      {"one two three", 7, {"one two", " three"}},  // full at a word's end: the space goes on
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"ab abcdefghij", 4, {"ab", "abcd", "efgh", "ij"}},
      {"abcd efgh", 4, {"abcd", " efg", "h"}},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9",
       4,
       {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", " \xC3\xA9"}},
      {"", 4, {""}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = WrapText(c.text, c.width, c.width);
    EXPECT_EQ(lines, c.lines) << c.text;
    for (const std::string& line : lines) EXPECT_LE(Columns(line), c.width) << c.text;
    EXPECT_EQ(JoinText(lines, c.width, c.width), c.text);
  }
}

// --- Generated recipes -------------------------------------------------------------------------

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  Recipe Make() {
    Recipe r;
    r.title = Text(1, 6);
    for (size_t i = Below(3); i > 0; --i) r.categories.push_back(Category());
    for (std::string* field : {&r.yield, &r.source, &r.prepTime, &r.cookTime, &r.totalTime}) {
      if (Below(2) == 0) *field = Below(3) == 0 ? Text(1, 30) : Pick(kTimes);
    }
    for (size_t g = Below(4); g > 0; --g) {
      IngredientGroup group;
      if (!r.ingredients.empty() || Below(2) == 0) group.heading = Heading();
      for (size_t i = Below(5) + (group.heading.empty() ? 1 : 0); i > 0; --i) {
        group.items.push_back(
            MakeIngredient(r.ingredients.empty() && group.heading.empty() && group.items.empty()));
      }
      r.ingredients.push_back(std::move(group));
    }
    for (size_t s = Below(4); s > 0; --s) {
      DirectionSection section;
      if (!r.directions.empty() || Below(3) == 0) section.heading = Heading();
      for (size_t p = Below(4) + (section.heading.empty() ? 1 : 0); p > 0; --p) {
        section.paragraphs.push_back(Paragraph());
      }
      r.directions.push_back(std::move(section));
    }
    for (size_t n = Below(3); n > 0; --n) r.notes.push_back(Paragraph());
    return r;
  }

 private:
  static constexpr const char* kWords[] = {
      "flour", "salt",   "Mix",   "2",           "c",
      "1/2",   "cups",   "--",    "==",          "Notes:",
      "**",    "Yield:", "Prep:", "Categories:", "and",
      "T",     "tbsp",   "350",   "grams",       "\xC3\xA9t\xC3\xA9",
      "x",     "1 1/2",  "bake",  "pinch",       "-",
  };
  static constexpr const char* kTimes[] = {"20 minutes", "1 hour 15 minutes", "PT5M", "overnight"};
  static constexpr const char* kAmounts[] = {"1",         "1/2", "1 1/2", "2-3",       "10 to 12",
                                             "1\xC2\xBD", "250", ".5",    "1 1/2 to 2"};
  static constexpr const char* kUnits[] = {"c",  "T",     "t",           "cups",   "tbsp",  "g",
                                           "lb", "grams", "tablespoons", "cloves", "pinch", "ml"};

  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  template <size_t N>
  std::string Pick(const char* const (&list)[N]) {
    return list[Below(N)];
  }

  std::string Word() {
    switch (Below(8)) {
      case 0:
        return std::string(60 + Below(40), 'w');  // longer than a line, or as long as one
      case 1:
        return std::string(1 + Below(12), 'a' + static_cast<char>(Below(26)));
      default:
        return Pick(kWords);
    }
  }

  std::string Text(size_t least, size_t most) {
    std::string out;
    for (size_t n = least + Below(most - least + 1); n > 0; --n) {
      if (!out.empty()) out += ' ';
      out += Word();
    }
    return out;
  }

  // Headings as long as a line holds.
  std::string Heading() {
    std::string out = Text(1, 5);
    while (Columns(out) > kHeadingLimit) out = Text(1, 2);
    return out;
  }

  std::string Category() {
    std::string out = Text(1, 2);
    // The space of each ", " erased (a replace of the two by "," is, to GCC 12 at -O3, an
    // overlapping copy: -Wrestrict, GCC bug 105329).
    for (size_t comma = out.find(", "); comma != std::string::npos; comma = out.find(", ")) {
      out.erase(comma + 1, 1);
    }
    return out;
  }

  // Paragraphs from one word to several lines, sometimes exactly one full line.
  std::string Paragraph() {
    if (Below(10) == 0) return std::string(76, 'f') + " next";
    return Text(1, Below(3) == 0 ? 40 : 8);
  }

  Ingredient MakeIngredient(bool first) {
    Ingredient i;
    if (Below(4) != 0) i.amount = Pick(kAmounts);
    if (!i.amount.empty() && Below(3) != 0) i.unit = Pick(kUnits);
    i.text = first && i.amount.empty() ? "salt" : (Below(6) == 0 ? std::string() : Text(1, 20));
    if (i.amount.empty() && i.unit.empty() && i.text.empty()) i.text = "water";
    return i;
  }

  std::mt19937 random_;
};

TEST(MenuLayout, GeneratedRecipesReadBackExactly) {
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    Generator generator(seed);
    const Recipe r = generator.Make();
    const MenuText menu = LayOutRecipe(r);
    for (const std::string& line : menu.lines) {
      EXPECT_NE(line, "**") << seed;
      EXPECT_LE(Columns(line), 255u) << seed;
      const bool heading = line.starts_with("-- ") || line.starts_with("== ");
      if (!heading) {
        EXPECT_LE(Columns(line), 76u) << seed << line;
      }
    }
    const Recipe back = ReadMenuLayout(menu.title, menu.lines);
    ASSERT_EQ(back, r) << "seed " << seed << "\n" << ::testing::PrintToString(menu.lines);
  }
}

}  // namespace
}  // namespace kc::recipe
