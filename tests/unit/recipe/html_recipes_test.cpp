// Recipes from web pages: the JSON-LD and Microdata readers, the lenient JSON they parse, and the
// plain texts they make of markup and entities.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>

#include "recipe/HtmlRecipes.h"
#include "recipe/HtmlText.h"
#include "recipe/LenientJson.h"
#include "recipe/SchemaOrg.h"

namespace kc::recipe {

// Readable failures: the recipe field by field.
void PrintTo(const Recipe& r, std::ostream* os) {
  *os << "\n  title: " << r.title << "\n  yield: " << r.yield << "\n  times: " << r.prepTime
      << " | " << r.cookTime << " | " << r.totalTime << "\n  source: " << r.source;
  for (const std::string& c : r.categories) *os << "\n  category: " << c;
  for (const IngredientGroup& g : r.ingredients) {
    *os << "\n  group: " << g.heading;
    // The bars show where a line was split into amount, unit and text: "2 cups flour" prints as
    // [2|cups|flour], and an item without an amount or a unit as [||salt].
    for (const Ingredient& i : g.items)
      *os << "\n    [" << i.amount << "|" << i.unit << "|" << i.text << "]";
  }
  for (const DirectionSection& s : r.directions) {
    *os << "\n  section: " << s.heading;
    for (const std::string& p : s.paragraphs) *os << "\n    " << p;
  }
  for (const std::string& n : r.notes) *os << "\n  note: " << n;
}

// GoogleTest finds PrintTo by argument-dependent lookup in the namespace of the printed type, so
// these overloads have to stay in kc::recipe itself; inside the unnamed namespace below they would
// not be found and failures would print raw bytes. This one serves the tests that compare only the
// directions of a recipe.
void PrintTo(const DirectionSection& s, std::ostream* os) {
  *os << "[" << s.heading << ":";
  for (const std::string& p : s.paragraphs) *os << " {" << p << "}";
  *os << "]";
}

// Used for the elements when a test compares a vector of groups, so each group has to fit on one
// line.
void PrintTo(const IngredientGroup& g, std::ostream* os) {
  *os << "[" << g.heading << ":";
  for (const Ingredient& i : g.items)
    *os << " {" << i.amount << "|" << i.unit << "|" << i.text << "}";
  *os << "]";
}

namespace {

// Reads a fixture whole and in binary mode, so that the bytes, line ends included, reach the
// readers just as they are stored. KC_SOURCE_DIR has to be defined by the build as a string
// literal, since std::string is built from it.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(KC_SOURCE_DIR) + "/tests/unit/recipe/fixtures/" + name,
                   std::ios::binary);
  // This has to be an EXPECT: the ASSERT macros return without a value and don't compile in a
  // function that returns a string. After a failure here the test goes on with an empty text.
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every text of the model is one plain line.
void ExpectPlain(const Recipe& recipe) {
  // Gathers the texts of all fields into one list, so that the same checks run on each. A text
  // field added to Recipe has to be added here too, or it goes unchecked.
  std::vector<std::string> texts = {recipe.title,    recipe.yield,     recipe.prepTime,
                                    recipe.cookTime, recipe.totalTime, recipe.source};
  texts.insert(texts.end(), recipe.categories.begin(), recipe.categories.end());
  texts.insert(texts.end(), recipe.notes.begin(), recipe.notes.end());
  for (const IngredientGroup& group : recipe.ingredients) {
    texts.push_back(group.heading);
    for (const Ingredient& item : group.items) {
      texts.insert(texts.end(), {item.amount, item.unit, item.text});
    }
  }
  for (const DirectionSection& section : recipe.directions) {
    texts.push_back(section.heading);
    texts.insert(texts.end(), section.paragraphs.begin(), section.paragraphs.end());
  }
  for (const std::string& text : texts) {
    EXPECT_FALSE(HasMarkup(text)) << text;
    EXPECT_EQ(text.find_first_of("\r\n\t"), text.npos) << text;
    // The test for empty comes first because front() and back() are undefined on an empty string.
    // Fields a page doesn't give are empty and pass.
    EXPECT_TRUE(text.empty() || (text.front() != ' ' && text.back() != ' ')) << text;
  }
}

TEST(HtmlRecipesTest, ReadsAWordPressRecipeInAYoastGraph) {
  std::string error;
  const std::vector<Recipe> recipes = ReadHtmlRecipes(Fixture("yoast_graph.html"), error);
  // Stops the test when the count is wrong, because front() on an empty vector is undefined; the
  // reader's error then tells why nothing was read.
  ASSERT_EQ(recipes.size(), 1u) << error;
  Recipe want;
  want.title = "Kwame's Groundnut Stew & Rice";
  want.categories = {"Main Course"};
  want.yield = "4 servings";
  want.prepTime = "15 minutes";
  want.cookTime = "1 hour";
  want.totalTime = "1 hour 15 minutes";
  // The author is a reference into the graph; the recipe's own page is its address.
  want.source = "Ama Owusu, https://pepperpot.example/groundnut-stew/";
  want.ingredients = {{"",
                       {{"1 \xC2\xBD", "cups", "peanut butter"},
                        {"2", "Tbsp", "tomato paste"},
                        {"1", "tsp", "kosher salt"},
                        {"1", "lb", "chicken thighs, cut \"bite-size\""}}}};
  // Each section keeps its own heading and steps, in page order. The "&" is expected as a plain
  // character, since entities are decoded before a text enters the model.
  want.directions = {{"For the stew",
                      {"Brown the chicken in a heavy pot.",
                       "Stir in the peanut butter & tomato paste; simmer 45 minutes."}},
                     {"For the rice", {"Rinse the rice.", "Cook it in salted water."}}};
  want.notes = {"A Sunday stew.", "Better the next day\xE2\x80\xA6"};
  // Compares the recipe as a whole, so a field that is filled though the page has no data for it
  // fails as well as a missing one.
  EXPECT_EQ(recipes.front(), want);
  ExpectPlain(recipes.front());
}

TEST(HtmlRecipesTest, ReadsMicrodataWhereThereIsNoJsonLd) {
  std::string error;
  const std::vector<Recipe> recipes = ReadHtmlRecipes(Fixture("microdata.html"), error);
  ASSERT_EQ(recipes.size(), 1u) << error;
  Recipe want;
  want.title = "Mrs. Lind\xE2\x80\x99s Rye Bread";
  want.categories = {"Bread", "Baking"};
  want.yield = "2 loaves";
  want.prepTime = "30 minutes";
  // No total time is set in the wanted recipe, so the reader must leave it empty and not add up
  // the 30 and 50 minutes itself.
  want.cookTime = "50 minutes";
  want.source = "Greta Lind, https://baker.example/rye";  // the canonical address of the page
  want.ingredients = {{"",
                       {{"3", "cups", "rye flour"},
                        {"1 \xC2\xBD", "tsp", "salt & caraway"},
                        {"2", "cups", "warm water"}}}};
  want.directions = {{"", {"Mix everything.", "Let it rise overnight."}}};
  want.notes = {"Dense and dark.", "Keeps a week."};
  EXPECT_EQ(recipes.front(), want);
  ExpectPlain(recipes.front());
}

TEST(HtmlRecipesTest, MicrodataStepsAsNestedItems) {
  const std::string page = R"(<html><body>
<article itemscope itemtype="https://schema.org/Recipe">
 <h1 itemprop="name">Flatbread</h1>
 <span itemprop="recipeIngredient">2 cups flour</span>
 <div itemprop="recipeInstructions" itemscope itemtype="https://schema.org/HowToStep">
   <b itemprop="name">The dough</b> <span itemprop="text">Knead for 5 minutes.</span></div>
 <div itemprop="recipeInstructions" itemscope itemtype="https://schema.org/HowToStep">
   <span itemprop="text">Bake on a hot stone.</span></div>
</article></body></html>)";
  std::string error;
  const std::vector<Recipe> recipes = ReadHtmlRecipes(page, error);
  ASSERT_EQ(recipes.size(), 1u) << error;
  EXPECT_EQ(recipes[0].title, "Flatbread");
  EXPECT_EQ(recipes[0].ingredients, (std::vector<IngredientGroup>{{"", {{"2", "cups", "flour"}}}}));
  // Each nested HowToStep becomes one paragraph. A step with a name and a text is joined as "The
  // dough: Knead for 5 minutes.", and one with only a text stands alone. Steps open no section of
  // their own, so both land in the one section without a heading.
  EXPECT_EQ(recipes[0].directions,
            (std::vector<DirectionSection>{
                {"", {"The dough: Knead for 5 minutes.", "Bake on a hot stone."}}}));
}

TEST(HtmlRecipesTest, JsonLdWinsOverMicrodata) {
  const std::string page =
      R"(<html><head><script type="application/ld+json">{"@type":"Recipe","name":"From JSON"}</script></head>
<body><div itemscope itemtype="http://schema.org/Recipe"><h1 itemprop="name">From Microdata</h1></div></body></html>)";
  std::string error;
  const std::vector<Recipe> recipes = ReadHtmlRecipes(page, error);
  // The page describes a recipe in both forms. Exactly one may come back: the Microdata is left
  // out when JSON-LD gave a recipe, not added behind it.
  ASSERT_EQ(recipes.size(), 1u);
  EXPECT_EQ(recipes[0].title, "From JSON");
}

TEST(HtmlRecipesTest, ReadsEveryJsonLdScriptAndOnlyThose) {
  struct Case {
    const char* name;
    const char* head;
    std::vector<std::string> titles;
  };
  // The recipes of several scripts are joined in page order, and a script that doesn't parse is
  // passed over when another gives a recipe. The type attribute is matched without regard to case
  // or outer spaces. HTML doesn't decode entities inside a script, so the "&amp;" of the last case
  // reaches the JSON string and has to be decoded afterwards.
  const Case cases[] = {
      {"two scripts, two recipes",
       R"(<script type="application/ld+json">{"@type":"Recipe","name":"A"}</script>
          <script type='application/ld+json'>[{"@type":"Recipe","name":"B"}]</script>)",
       {"A", "B"}},
      {"a broken script beside a good one",
       R"(<script type="application/ld+json">{"@type":"Recipe","name":</script>
          <script type="application/ld+json">{"@type":"Recipe","name":"B"}</script>)",
       {"B"}},
      {"other scripts are code",
       R"(<script>{"@type":"Recipe","name":"A"}</script>
          <script type="text/javascript">{"@type":"Recipe","name":"B"}</script>
          <script type="application/json">{"@type":"Recipe","name":"C"}</script>)",
       {}},
      {"in the body, the type in capitals",
       R"(</head><body><div><SCRIPT TYPE=" APPLICATION/LD+JSON ">{"@type":"Recipe","name":"A &amp; B"}</SCRIPT></div>)",
       {"A & B"}},
  };
  for (const Case& c : cases) {
    std::string error;
    std::vector<std::string> titles;
    // No </head> is added here, because the last case closes the head itself to put its script
    // into the body. The parser copes with the end tags that are left out.
    const std::string page = std::string("<!DOCTYPE html><html><head>") + c.head + "</html>";
    for (const Recipe& recipe : ReadHtmlRecipes(page, error)) titles.push_back(recipe.title);
    EXPECT_EQ(titles, c.titles) << c.name;
    // An error is wanted exactly when no recipe is: the broken script in the second case must
    // leave no message behind, since its neighbour gave a recipe.
    EXPECT_EQ(error.empty(), !c.titles.empty()) << c.name;
  }
}

TEST(HtmlRecipesTest, ReadsACdataBlockWithRawLineBreaks) {
  std::string error;
  const std::vector<Recipe> recipes = ReadHtmlRecipes(Fixture("cdata.html"), error);
  ASSERT_EQ(recipes.size(), 1u) << error;
  EXPECT_EQ(recipes[0].title, "Lemon Curd");
  EXPECT_EQ(
      recipes[0].ingredients,
      (std::vector<IngredientGroup>{{"", {{"3", "", "eggs"}, {"1/2", "cup", "lemon juice"}}}}));
  // Strict JSON allows no raw line break inside a string. The lenient parser keeps it, and the
  // directions come out as three paragraphs under an empty heading.
  EXPECT_EQ(
      recipes[0].directions,
      (std::vector<DirectionSection>{{"",
                                      {"Whisk the eggs and juice.",
                                       "Cook over low heat until thick.", "Strain and chill."}}}));
}

TEST(HtmlRecipesTest, APageWithoutARecipeIsAnError) {
  std::string error;
  EXPECT_TRUE(ReadHtmlRecipes(Fixture("no_recipe.html"), error).empty());
  EXPECT_EQ(error, "no recipe data in the page (no schema.org Recipe)");
  // Cleared so that the next check can't pass on the message left by the first call.
  error.clear();
  EXPECT_TRUE(ReadHtmlRecipes("<html><body><p>Soup</p>", error).empty());
  EXPECT_EQ(error, "no recipe data in the page (no schema.org Recipe)");
}

TEST(HtmlRecipesTest, RefusesAPageNestedTooDeep) {
  std::string page = "<html><body>";
  for (int i = 0; i < 100000; ++i) page += "<div>";
  // The recipe is valid but sits inside 100,000 open <div>s. The page must be refused all the
  // same, so the depth has to be checked before any recipe found is returned.
  page += R"(<script type="application/ld+json">{"@type":"Recipe","name":"Deep"}</script>)";
  std::string error;
  EXPECT_TRUE(ReadHtmlRecipes(page, error).empty());
  EXPECT_EQ(error, "the page nests its elements too deep to read");
  // Many elements side by side are no nesting, nor are <li>s left open.
  std::string wide = "<html><body><ul>";
  // Each <li> closes the one before it, each <p> has its end tag, and <br> and <img> are void, so
  // 20,000 rounds stay a few levels deep. A check that merely counted start tags would refuse this
  // page.
  for (int i = 0; i < 20000; ++i) wide += "<li><p>x</p><br><img src=a.png>";
  wide += R"(</ul><script type="application/ld+json">{"@type":"Recipe","name":"Wide"}</script>)";
  error.clear();
  const std::vector<Recipe> recipes = ReadHtmlRecipes(wide, error);
  ASSERT_EQ(recipes.size(), 1u) << error;
  EXPECT_EQ(recipes[0].title, "Wide");
}

TEST(HtmlRecipesTest, TellsPagesFromOtherText) {
  struct Case {
    const char* text;
    bool html;
  };
  // A byte order mark, spaces, junk or capitals before or in a known tag don't hide a page. Angle
  // brackets alone don't make one: <thoroughly> is no HTML tag, and <headline> shows that the
  // whole tag name must match, not just its start "head".
  const Case cases[] = {
      {"<!DOCTYPE html><title>x</title>", true},
      {"\xEF\xBB\xBF  <!doctype HTML>", true},
      {"<HTML lang=en><p>Soup", true},
      {"junk before <head><meta charset=utf-8>", true},
      {"<div class=recipe><p>Soup</p></div>", true},
      {"<body>", true},
      {"{\"@type\": \"Recipe\"}", false},
      {"MMMMM----- Recipe via Meal-Master (tm) v8.05", false},
      {"Pancakes\n2 eggs\nwhisk <thoroughly>\n", false},
      {"<headline> is no tag of a page </headline>", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeHtml(c.text), c.html) << c.text;
}

TEST(SchemaOrgTest, FindsRecipesWhereverPagesPutThem) {
  struct Case {
    const char* name;
    const char* json;
    std::vector<std::string> titles;
  };
  // The search goes through arrays, @graph, mainEntity, mainEntityOfPage and the items of a list,
  // whether wrapped in a ListItem or not, and keeps their order. The type may be one of several
  // and written as an address. Two equal recipes count once, since pages may repeat their data.
  const Case cases[] = {
      {"object", R"({"@type":"Recipe","name":"A"})", {"A"}},
      {"type as an array and an address",
       R"({"@type":["http://schema.org/Recipe","NewsArticle"],"name":"A"})",
       {"A"}},
      {"array", R"([{"@type":"WebSite"},{"@type":"Recipe","name":"A"}])", {"A"}},
      {"graph",
       R"({"@graph":[{"@type":"Person","name":"P"},{"@type":"Recipe","name":"A"}]})",
       {"A"}},
      {"mainEntity", R"({"@type":"WebPage","mainEntity":{"@type":"Recipe","name":"A"}})", {"A"}},
      {"mainEntityOfPage",
       R"({"@type":"WebPage","mainEntityOfPage":[{"@type":"Recipe","name":"A"}]})",
       {"A"}},
      {"ItemList of two",
       R"({"@type":"ItemList","itemListElement":[
            {"@type":"ListItem","position":1,"item":{"@type":"Recipe","name":"A"}},
            {"@type":"ListItem","position":2,"item":{"@type":"Recipe","name":"B"}}]})",
       {"A", "B"}},
      {"ItemList of recipes themselves",
       R"({"@type":"ItemList","itemListElement":[{"@type":"Recipe","name":"A"},{"@type":"Recipe","name":"B"}]})",
       {"A", "B"}},
      {"the same recipe twice",
       R"([{"@type":"Recipe","name":"A"},{"@type":"Recipe","name":"A"}])",
       {"A"}},
      {"none", R"({"@type":"WebPage","name":"About"})", {}},
  };
  for (const Case& c : cases) {
    std::string error;
    std::vector<std::string> titles;
    for (const Recipe& recipe : ReadSchemaJson(c.json, error)) titles.push_back(recipe.title);
    EXPECT_EQ(titles, c.titles) << c.name;
    // The same rule as for pages: a message if and only if there is no recipe.
    EXPECT_EQ(error.empty(), !c.titles.empty()) << c.name << ": " << error;
  }
}

TEST(SchemaOrgTest, FlattensNestedIngredientArraysInOrder) {
  std::string error;
  const std::vector<Recipe> recipes = ReadSchemaJson(
      R"({"@type":"Recipe","name":"Salad","recipeIngredient":[["1 cup rice","2 eggs"],["salt",["3 T oil","1 lemon"]],"4 oz feta"]})",
      error);
  ASSERT_EQ(recipes.size(), 1u) << error;
  // The nested arrays are walked depth first, so "3 T oil" and "1 lemon" stay between the salt and
  // the feta. Each string is then split into amount, unit and text; "salt" has neither amount nor
  // unit and becomes a text alone.
  EXPECT_EQ(recipes[0].ingredients, (std::vector<IngredientGroup>{{"",
                                                                   {{"1", "cup", "rice"},
                                                                    {"2", "", "eggs"},
                                                                    {"", "", "salt"},
                                                                    {"3", "T", "oil"},
                                                                    {"1", "", "lemon"},
                                                                    {"4", "oz", "feta"}}}}));
  // The old name of the property, as one text of lines.
  const std::vector<Recipe> old =
      ReadSchemaJson(R"({"@type":"Recipe","name":"Old","ingredients":"1 c milk\n2 eggs"})", error);
  // In the raw string literal the \n is an escape for the JSON parser, which turns it into a line
  // break. That break then splits the one text into two ingredients.
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].ingredients,
            (std::vector<IngredientGroup>{{"", {{"1", "c", "milk"}, {"2", "", "eggs"}}}}));
}

TEST(SchemaOrgTest, KeepsAStepsNameWhenItSaysMore) {
  struct Case {
    const char* step;
    const char* paragraph;
  };
  // A name is put before the text with ": ", or with a space if it ends in a full stop, as in
  // "Rest. Leave it an hour." It is dropped when the text already begins with it, compared without
  // regard to case and to a closing stop or ellipsis: "Melt the butter, whisk…" adds nothing to
  // "Melt the butter, whisk in flour."
  const Case cases[] = {
      {R"({"@type":"HowToStep","name":"Make the roux","text":"Melt the butter, whisk in flour."})",
       "Make the roux: Melt the butter, whisk in flour."},
      {R"({"@type":"HowToStep","name":"Rest.","text":"Leave it an hour."})",
       "Rest. Leave it an hour."},
      {R"({"@type":"HowToStep","name":"Melt the butter.","text":"Melt the butter."})",
       "Melt the butter."},
      {R"({"@type":"HowToStep","name":"Melt the butter, whisk&hellip;","text":"Melt the butter, whisk in flour."})",
       "Melt the butter, whisk in flour."},
      {R"({"@type":"HowToStep","name":"melt the BUTTER","text":"Melt the butter, whisk in flour."})",
       "Melt the butter, whisk in flour."},
      {R"({"@type":"HowToStep","name":"Only a name"})", "Only a name"},
      {R"({"@type":"HowToStep","text":"Only a text"})", "Only a text"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::vector<Recipe> recipes = ReadSchemaJson(
        std::string(R"({"@type":"Recipe","name":"R","recipeInstructions":[)") + c.step + "]}",
        error);
    ASSERT_EQ(recipes.size(), 1u) << c.step << error;
    EXPECT_EQ(recipes[0].directions, (std::vector<DirectionSection>{{"", {c.paragraph}}}))
        << c.step;
  }
}

TEST(SchemaOrgTest, InstructionsInEveryForm) {
  struct Case {
    const char* name;
    const char* instructions;
    std::vector<DirectionSection> want;
  };
  // Paragraph tags, breaks, list items and line ends all split a text, and empty pieces vanish.
  // Loose steps gather under an empty heading until a HowToSection comes; a step after it opens a
  // new section without a heading, so "Serve." doesn't land in "Glaze". The literal for 350°F is
  // split in two because a hex escape takes every hex digit that follows, and F is one.
  const Case cases[] = {
      {"a text of paragraphs",
       R"("<p>Mix.</p><p>Bake at 350&deg;F.</p>")",
       {{"",
         {"Mix.",
          "Bake at 350\xC2\xB0"
          "F."}}}},
      {"line ends and breaks",
       R"("Mix.\r\nRest.<br/>Bake.\n\n")",
       {{"", {"Mix.", "Rest.", "Bake."}}}},
      {"a list", R"("<ol><li>Mix.</li><li>Bake.</li></ol>")", {{"", {"Mix.", "Bake."}}}},
      {"strings", R"(["Mix.", "  Bake.  ", ""])", {{"", {"Mix.", "Bake."}}}},
      {"nested lists", R"([["Mix."], [["Bake."]]])", {{"", {"Mix.", "Bake."}}}},
      {"steps then a section then a step",
       R"([{"@type":"HowToStep","text":"Mix."},
           {"@type":"HowToSection","name":"Glaze","itemListElement":[{"@type":"HowToStep","text":"Whisk."}]},
           "Serve."])",
       {{"", {"Mix."}}, {"Glaze", {"Whisk."}}, {"", {"Serve."}}}},
      {"a step of directions",
       R"([{"@type":"HowToStep","itemListElement":[{"@type":"HowToDirection","text":"Fold."},{"@type":"HowToTip","text":"Gently."}]}])",
       {{"", {"Fold.", "Gently."}}}},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::vector<Recipe> recipes = ReadSchemaJson(
        std::string(R"({"@type":"Recipe","name":"R","recipeInstructions":)") + c.instructions + "}",
        error);
    // A count of one is needed before recipes[0] may be read.
    ASSERT_EQ(recipes.size(), 1u) << c.name << error;
    EXPECT_EQ(recipes[0].directions, c.want) << c.name;
  }
}

TEST(SchemaOrgTest, FieldsInTheirSeveralForms) {
  std::string error;
  const std::vector<Recipe> recipes = ReadSchemaJson(
      R"({"@type":"Recipe","name":["Pie &amp; Mash"],"recipeCategory":"Dinner, British ,Dinner",
          "recipeYield":6,"author":[{"@type":"Person","name":"Al"},"Bo"],
          "url":"https://pies.example/pie","prepTime":"P0DT0H20M","cookTime":"PT0S",
          "totalTime":"about an hour","description":"Hearty."})",
      error);
  // Every value here has another form than a plain string or needs tidying: the title is an array,
  // the yield a number, and the authors mix an object and a string.
  ASSERT_EQ(recipes.size(), 1u) << error;
  EXPECT_EQ(recipes[0].title, "Pie & Mash");
  // The category text is split at commas and trimmed, and the second "Dinner" is dropped.
  EXPECT_EQ(recipes[0].categories, (std::vector<std::string>{"Dinner", "British"}));
  EXPECT_EQ(recipes[0].yield, "6");
  EXPECT_EQ(recipes[0].source, "Al, Bo, https://pies.example/pie");
  EXPECT_EQ(recipes[0].prepTime, "20 minutes");
  // A duration of zero counts as not given, so "PT0S" leaves the field empty, whereas a time in
  // words such as "about an hour" is kept as written.
  EXPECT_EQ(recipes[0].cookTime, "");
  EXPECT_EQ(recipes[0].totalTime, "about an hour");
  EXPECT_EQ(recipes[0].notes, (std::vector<std::string>{"Hearty."}));
  // A yield in words is chosen over a number wherever it stands.
  const std::vector<Recipe> worded =
      ReadSchemaJson(R"({"@type":"Recipe","name":"R","recipeYield":[8,"8","8 slices"]})", error);
  ASSERT_EQ(worded.size(), 1u);
  // Both the number 8 and the text "8" come first in the array, yet "8 slices" is chosen because
  // it says what is counted.
  EXPECT_EQ(worded[0].yield, "8 slices");
}

TEST(SchemaOrgTest, DurationsAsPeopleReadThem) {
  struct Case {
    const char* iso;
    const char* readable;
  };
  // Parts that are zero are left out, and a duration of nothing but zeros gives an empty text.
  // Units aren't converted, so 90 minutes stay 90 minutes, and a count of 1 takes the singular. A
  // text that is no whole ISO 8601 duration comes back as it was: "PT" has no part, "P1H" lacks
  // the T before the hours, and "PT10" lacks a unit.
  const Case cases[] = {
      {"PT1H15M", "1 hour 15 minutes"},
      {"PT20M", "20 minutes"},
      {"PT1M", "1 minute"},
      {"PT90M", "90 minutes"},
      {"P1DT2H", "1 day 2 hours"},
      {"PT0H30M", "30 minutes"},
      {"PT05M", "5 minutes"},
      {"PT1.5H", "1.5 hours"},
      {"PT45S", "45 seconds"},
      {"P2W", "2 weeks"},
      {"P0Y0M0DT0H35M0.000S", "35 minutes"},
      {"pt10m", "10 minutes"},
      {"PT0M", ""},
      {"", ""},
      {"20 mins", "20 mins"},
      {"PT", "PT"},
      {"P1H", "P1H"},
      {"PT10", "PT10"},
      {"  PT10M\n", "10 minutes"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadableDuration(c.iso), c.readable) << c.iso;
}

TEST(HtmlTextTest, MarkupAndEntitiesBecomePlainText) {
  struct Case {
    const char* text;
    std::vector<std::string> paragraphs;
  };
  // Some texts are escaped twice, so decoding has to repeat: "&amp;#39;" becomes "&#39;" and then
  // an apostrophe. Tags that appear only through decoding are removed too, as "&lt;b&gt;" shows.
  // Scripts and styles go with their content. A leftover "&#" or "</" loses its first character,
  // so that HasMarkup finds nothing in the result.
  const Case cases[] = {
      {"Kwame&#39;s &amp; Ama&#x27;s", {"Kwame's & Ama's"}},
      {"1 &frac12; cups", {"1 \xC2\xBD cups"}},
      {"2&nbsp;&nbsp;cups\xC2\xA0sugar", {"2 cups sugar"}},
      {"AT&T and 3 < 4", {"AT&T and 3 < 4"}},
      {"<a href=\"/x\">kosher</a> salt", {"kosher salt"}},
      {"<p>One</p>\n<p>Two<br>Three</p>", {"One", "Two", "Three"}},
      {"  spaced \t out  ", {"spaced out"}},
      {"&amp;#39;twice&amp;amp;", {"'twice&"}},
      {"&lt;b&gt;bold&lt;/b&gt;", {"bold"}},
      {"Tip<script>alert(1)</script><style>p{}</style>", {"Tip"}},
      {"zero\xE2\x80\x8Bwidth", {"zerowidth"}},
      {"a &#", {"a #"}},
      {"dangling </", {"dangling /"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextParagraphs(c.text, false), c.paragraphs) << c.text;
  }
  // The flag decides whether a raw line end starts a new paragraph or is white space like any
  // other. "\r\n" counts as one line end, so no empty paragraph appears between "b" and "c".
  EXPECT_EQ(TextParagraphs("a\nb\r\nc", true), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(TextParagraphs("a\nb\r\nc", false), (std::vector<std::string>{"a b c"}));
  // TextLine is for fields of a single line: paragraphs are joined with a space instead of running
  // together as "OneTwo".
  EXPECT_EQ(TextLine("<p>One</p><p>Two</p>"), "One Two");
}

TEST(HtmlTextTest, MarkupIsFound) {
  // The start of a tag is enough, even when its ">" never comes, so that cut-off markup is noticed
  // too.
  for (const char* text :
       {"<p>", "a </b", "<a href", "&amp;", "&#39;", "&#x27;", "<!--", "&nbsp;"}) {
    EXPECT_TRUE(HasMarkup(text)) << text;
  }
  // A "<" before a space or a digit is no tag, and an "&" without a closed entity after it is
  // plain text; recipes contain both.
  for (const char* text : {"3 < 4", "AT&T", "salt & pepper", "<3", "", "&"}) {
    EXPECT_FALSE(HasMarkup(text)) << text;
  }
}

TEST(LenientJsonTest, AcceptsWhatPagesGetWrong) {
  struct Case {
    const char* name;
    const char* text;
    const char* strict;  // the same value in strict JSON
  };
  const Case cases[] = {
      {"strict", R"({"a": [1, 2]})", R"({"a":[1,2]})"},
      {"line end and tab in a string", "{\"a\": \"x\ny\tz\"}", R"({"a":"x\ny\tz"})"},
      {"control character", "{\"a\": \"x\x01y\"}", R"({"a":"x\u0001y"})"},
      {"unknown escape", R"({"a": "it\'s"})", R"({"a":"it's"})"},
      {"trailing commas", R"({"a": [1, 2, ], "b": {"c": 3,},})", R"({"a":[1,2],"b":{"c":3}})"},
      {"CDATA", "<![CDATA[ {\"a\": 1} ]]>", R"({"a":1})"},
      {"CDATA in comments", "//<![CDATA[\n{\"a\": 1}\n//]]>", R"({"a":1})"},
      {"block comments", "/*<![CDATA[*/ {\"a\": /* one */ 1} /*]]>*/", R"({"a":1})"},
      {"HTML comment", "<!-- {\"a\": 1} -->", R"({"a":1})"},
      {"stray semicolon", "{\"a\": 1};\n", R"({"a":1})"},
      {"two objects", "{\"a\": 1}\n{\"b\": 2}", R"([{"a":1},{"b":2}])"},
      {"two objects with a comma", "{\"a\": 1},{\"b\": 2},", R"([{"a":1},{"b":2}])"},
      {"comment markers inside a string", R"({"a": "http://x/*y*/ // ]]>,]"})",
       R"({"a":"http://x/*y*/ // ]]>,]"})"},
      {"not UTF-8", "{\"a\": \"caf\xE9\"}", "{\"a\":\"caf\xEF\xBF\xBD\"}"},
  };
  for (const Case& c : cases) {
    std::string error;
    const nlohmann::json value = ParseLenientJson(c.text, error);
    // A discarded value is how nlohmann::json marks a failed parse without throwing, and it has to
    // be ruled out before the value is compared.
    ASSERT_FALSE(value.is_discarded()) << c.name << ": " << error;
    // Compares parsed values, not texts, so spacing and the order of keys play no part.
    EXPECT_EQ(value, nlohmann::json::parse(c.strict)) << c.name;
    EXPECT_EQ(error, "") << c.name;
  }
}

TEST(LenientJsonTest, RefusesWhatIsNotJson) {
  // The limits of the leniency: a missing value, an unclosed string, a missing colon, markup and
  // an empty text are not repaired. Each gives a discarded value and a message with the fixed
  // start.
  for (const char* text : {"", "{\"a\": }", "{\"a\": \"open", "<p>hello</p>", "{\"a\" 1}"}) {
    std::string error;
    EXPECT_TRUE(ParseLenientJson(text, error).is_discarded()) << text;
    EXPECT_TRUE(error.starts_with("not JSON: ")) << text << ": " << error;
  }
}

TEST(LenientJsonTest, BoundsTheNesting) {
  std::string deep(100000, '[');
  // Brackets are balanced, so the depth is the only thing wrong with this text, and the message
  // must name it and not a syntax error.
  deep += std::string(100000, ']');
  std::string error;
  EXPECT_TRUE(ParseLenientJson(deep, error).is_discarded());
  EXPECT_EQ(error, "JSON nested deeper than 200 levels");
  // Brackets inside strings are no nesting; 200 levels are read.
  const std::string inString = "{\"a\": \"" + std::string(1000, '[') + "\"}";
  error.clear();
  EXPECT_FALSE(ParseLenientJson(inString, error).is_discarded()) << error;
  // The limit is inclusive: exactly 200 arrays in one another still parse.
  const std::string limit = std::string(200, '[') + std::string(200, ']');
  EXPECT_FALSE(ParseLenientJson(limit, error).is_discarded()) << error;
  // The same through the recipe readers: an error, no crash.
  error.clear();
  // ReadSchemaJson passes the parser's message on unchanged, while the page reader below puts the
  // place in front of it, so that a user knows which part of the page was refused.
  EXPECT_TRUE(ReadSchemaJson(deep, error).empty());
  EXPECT_EQ(error, "JSON nested deeper than 200 levels");
  error.clear();
  EXPECT_TRUE(ReadHtmlRecipes("<html><script type=application/ld+json>" + deep + "</script>", error)
                  .empty());
  EXPECT_EQ(error, "a JSON-LD script of the page: JSON nested deeper than 200 levels");
}

}  // namespace
}  // namespace kc::recipe
