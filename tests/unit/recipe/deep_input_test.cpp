// Inputs nested far deeper than any real recipe: every reader refuses them with a message that
// says so, in good time, and nothing walks them deep enough to run out of stack (the same run
// under the sanitizers finds no fault).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recipe/HtmlRecipes.h"
#include "recipe/HtmlText.h"
#include "recipe/HtmlTree.h"
#include "recipe/LenientJson.h"
#include "recipe/MealMaster.h"
#include "recipe/PlainText.h"
#include "recipe/SchemaOrg.h"

namespace kc::recipe {
namespace {

constexpr int kDeep = 100000;

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// 100,000 arrays or objects in one another around "x".
std::string DeepArray() {
  return Repeat("[", kDeep) + "\"x\"" + Repeat("]", kDeep);
}
std::string DeepObject() {
  return Repeat("{\"a\":", kDeep) + "\"x\"" + Repeat("}", kDeep);
}

TEST(DeepInputTest, JsonNestedTooDeepIsRefusedInEachField) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"name", R"({"@type":"Recipe","name":)" + DeepArray() + R"(,"recipeIngredient":["a"]})"},
      {"recipeIngredient",
       R"({"@type":"Recipe","name":"Soup","recipeIngredient":)" + DeepObject() + "}"},
      {"recipeInstructions",
       R"({"@type":"Recipe","name":"Soup","recipeInstructions":)" + DeepArray() + "}"},
      {"a graph", R"({"@graph":)" + DeepArray() + "}"},
  };
  for (const auto& [name, json] : cases) {
    std::string error;
    EXPECT_TRUE(ReadSchemaJson(json, error).empty()) << name;
    EXPECT_EQ(error, JsonTooDeepError()) << name;
    // The same JSON as a page's JSON-LD: the page says why it has no recipe.
    error.clear();
    const std::string page = "<html><head><script type=\"application/ld+json\">" + json +
                             "</script></head><body><p>Soup</p></body></html>";
    EXPECT_TRUE(ReadHtmlRecipes(page, error).empty()) << name;
    EXPECT_EQ(error, "a JSON-LD script of the page: " + JsonTooDeepError()) << name;
  }
  // A page with a recipe beside the deep script reads the recipe.
  std::string error;
  const std::string both =
      "<html><head><script type=\"application/ld+json\">" + DeepArray() +
      "</script><script type=\"application/ld+json\">{\"@type\":\"Recipe\",\"name\":\"Soup\"}"
      "</script></head></html>";
  const std::vector<Recipe> recipes = ReadHtmlRecipes(both, error);
  ASSERT_EQ(recipes.size(), 1U) << error;
  EXPECT_EQ(recipes[0].title, "Soup");
}

// Patterns whose elements the parser keeps open although their tags look closed: each nests
// 100,000 deep in Gumbo's tree (it took minutes and gigabytes to read them).
const std::vector<std::pair<const char*, std::string>>& DeepPatterns() {
  static const std::vector<std::pair<const char*, std::string>> patterns = {
      {"nested <div>s", "<div>"},
      {"<div/> (no end on an HTML element)", "<div/>"},
      {"</span> that a <div> stops", "<span><div></span>"},
      {"a <b> that ends around a <div>", "<b><div></b>"},
      {"a <div> that ends the <p>", "<p><div></p>"},
      {"list items in sections", "<ul><li><section>"},
  };
  return patterns;
}

TEST(DeepInputTest, HtmlNestedTooDeepIsRefused) {
  const std::string recipe =
      R"(<script type="application/ld+json">{"@type":"Recipe","name":"Soup"}</script>)";
  for (const auto& [name, piece] : DeepPatterns()) {
    const std::string body = Repeat(piece, kDeep);
    EXPECT_TRUE(NestsTooDeep(body)) << name;
    std::string error;
    EXPECT_TRUE(
        ReadHtmlRecipes("<html><head>" + recipe + "</head><body>" + body + "x</body>", error)
            .empty())
        << name;
    EXPECT_EQ(error, "the page nests its elements too deep to read") << name;
    // In a text of the recipe data: read as plain text, without the markup.
    const std::vector<std::string> paragraphs = TextParagraphs(body + "Boil it.", false);
    ASSERT_FALSE(paragraphs.empty()) << name;
    EXPECT_NE(paragraphs.back().find("Boil it."), std::string::npos) << name;
  }
}

// What pages really have, many times over, is no nesting: elements closed by their end tags, by
// the next of their kind, or by the rules that end SVG's self-closed elements.
TEST(DeepInputTest, WideMarkupIsNoNesting) {
  const std::vector<std::pair<const char*, std::string>> wide = {
      {"closed <div>s", "<div><span>x</span></div>"},
      {"list items left open", "<ul><li>a<li>b</ul>"},
      {"paragraphs left open", "<p>a<p>b"},
      {"rows and cells left open", "<table><tr><td>a<td>b<tr><td>c</table>"},
      {"a table's end closing its cells", "<table><td><div></table>"},
      {"self-closed SVG elements", "<svg><path d=\"M0 0\"/><circle r=\"1\"/></svg>"},
      {"links left open", "<a href=\"#\">a"},
      {"headings in headings", "<h2>a<h3>b</h3>"},
      {"void elements", "<br><img src=a.png><hr><input>"},
      {"a formatting element around text", "<b>bold</b><i>it</i>"},
  };
  for (const auto& [name, piece] : wide) {
    EXPECT_FALSE(NestsTooDeep("<html><body>" + Repeat(piece, 20000) + "</body></html>"))
        << name << " is deep";
  }
}

// The line readers nest nothing: brackets and tags 100,000 deep are a direction's text to them.
TEST(DeepInputTest, LineReadersTakeDeepBracketsAsText) {
  const std::string deep = DeepArray() + " " + Repeat("<div>", kDeep);
  const std::vector<Recipe> plain = ReadPlainText("Soup\n\n2 cups water\n\n" + deep + "\n");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain[0].title, "Soup");
  const std::vector<Recipe> mealMaster = ReadMealMaster(
      "MMMMM----- Recipe via Meal-Master (tm) v8.05\n\n      Title: Soup\n Categories: Soups\n"
      "      Yield: 4 servings\n\n      2 c  water\n\n  " +
      deep + "\n\nMMMMM\n");
  ASSERT_EQ(mealMaster.size(), 1U);
  EXPECT_EQ(mealMaster[0].title, "Soup");
  ASSERT_FALSE(mealMaster[0].directions.empty());
}

}  // namespace
}  // namespace kc::recipe
