// The web pages of the recipes: every text escaped (also hostile ones), the JSON-LD safe inside
// its script element and the same recipe as the JSON export, the links where SiteLinks says.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "recipe/HtmlWriter.h"
#include "recipe/JsonLdWriter.h"

namespace kc::recipe {
namespace {

// The texts are std::string and not char pointers so that an input can hold a NUL byte, as the C0
// case does; name only labels a failure.
struct EscapeCase {
  const char* name;
  std::string text;
  std::string escaped;
};

TEST(EscapeHtml, EachDangerousCharacterBecomesAReference) {
  // Tab, CR and LF each turn into one space, so "\r\n" leaves two. Other control characters and
  // bytes that are not valid UTF-8 become U+FFFD: the two-byte C1 character gives one, but the
  // overlong C0 AF gives two and the surrogate ED A0 80 three, one for each byte. The literals are
  // split because a hex escape would swallow a following b, c or d, and the C0 case passes its
  // length of 7 because a plain literal would end at the NUL.
  const EscapeCase cases[] = {
      {"plain", "Apple crumble", "Apple crumble"},
      {"ampersand", "Salt & pepper", "Salt &amp; pepper"},
      {"element", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"double quote", "a \"b\" c", "a &quot;b&quot; c"},
      {"apostrophe", "Mum's pie", "Mum&#39;s pie"},
      {"attribute break", "\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
      {"reference kept as text", "&lt;", "&amp;lt;"},
      {"tab and line ends", "a\tb\r\nc", "a b  c"},
      {"C0 controls",
       std::string("a\x01"
                   "b\x1B"
                   "c\0d",
                   7),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c\xEF\xBF\xBD"
       "d"},
      {"DEL",
       "a\x7F"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"C1 control",
       "a\xC2\x85"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"code page letters",
       "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
       "e \xC2\xBD \xE2\x96\x91",
       "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
       "e \xC2\xBD \xE2\x96\x91"},
      {"stray continuation byte",
       "a\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"cut sequence", "a\xC3", "a\xEF\xBF\xBD"},
      {"overlong slash",
       "a\xC0\xAF"
       "b",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(EscapeHtml(c.text), c.escaped) << c.name;
}

// A script element's content is not decoded for references such as &lt;, so the escaping has to be
// JSON's own. That is why the test wants the three characters gone and the parsed value unchanged.
TEST(EscapeScriptJson, NothingCanEndTheScriptElement) {
  const std::string json = R"({"name":"</script><script>alert(1)</script><!-- & -->"})";
  const std::string escaped = EscapeScriptJson(json);
  EXPECT_EQ(escaped.find('<'), std::string::npos);
  EXPECT_EQ(escaped.find('>'), std::string::npos);
  EXPECT_EQ(escaped.find('&'), std::string::npos);
  // Read as JSON it is the same text.
  EXPECT_EQ(nlohmann::json::parse(escaped), nlohmann::json::parse(json));
}

// The links that the expected pages below are written against. The lambda turns a menu number into
// its page, so 5 gives m5.html.
SiteLinks TestLinks() {
  return SiteLinks{"index.html", "style.css", "logo.svg", "shop",
                   [](size_t number) { return "m" + std::to_string(number) + ".html"; }};
}

// A recipe with markup, quotes or an apostrophe in nearly every field, each in a different place
// of the page: heading, list item, group name, paragraph. A change to a text here must be repeated
// in the expected strings of the RecipePage tests.
Recipe Hostile() {
  Recipe r;
  r.title = "<script>alert(\"x\")</script> Cr\xC3\xA8me \x01";
  r.yield = "4 \"servings\"";
  r.source = "<img src=x onerror=alert(1)>";
  r.categories = {"Desserts", "It's"};
  r.ingredients = {{"", {{"1 1/2", "c", "cream & <b>milk</b>"}, {"", "", "salt"}}},
                   {"For the <top>", {{"2", "T", "sugar"}}}};
  // This closing tag also goes into the JSON-LD, where an unescaped one would end the script
  // element early.
  r.directions = {{"", {"Heat it </script> then \"stir\"."}}, {"<h1>Bake", {"Bake 20 min."}}};
  r.notes = {"Keeps ' three days."};
  return r;
}

// No element of the page but the ones the writer makes: every < starts one of those.
void ExpectOnlyOwnElements(const std::string& page) {
  // Group 2 is the element's name, for opening and closing tags alike. The class includes '!' so
  // that <!DOCTYPE is checked too, and a comment's "<!--" gives the name "!", which is not in the
  // list.
  const std::regex tag("<(/?)([a-zA-Z0-9!]+)");
  // The spaces at both ends matter: a name is looked up with a space on each side, so "b" is not
  // found inside "body". An element newly used by the writer has to be added here.
  const std::string allowed =
      " !DOCTYPE html head meta title link script body header a img main article h1 h2 h3 dl dt "
      "dd section ul ol li span p nav form label input button ";
  for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator();
       ++it) {
    EXPECT_NE(allowed.find(" " + (*it)[2].str() + " "), std::string::npos)
        << "element " << (*it)[0].str();
  }
  // One script element only, the JSON-LD, and nothing can run.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  // img is in the list because of the logo, so the one from the recipe's source needs a check of
  // its own.
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  EXPECT_EQ(page.find('\x01'), std::string::npos);
}

TEST(RecipePage, EscapesEveryTextOfAHostileRecipe) {
  const std::string page = RecipePage(7, Hostile(), TestLinks());
  ExpectOnlyOwnElements(page);
  // The control byte 0x01 at the title's end shows up as U+FFFD, the bytes EF BF BD.
  EXPECT_NE(page.find("<h1>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; Cr\xC3\xA8me "
                      "\xEF\xBF\xBD</h1>"),
            std::string::npos);
  EXPECT_NE(page.find("<li><span class=\"amount\">1 1/2</span> <span class=\"unit\">c</span> "
                      "cream &amp; &lt;b&gt;milk&lt;/b&gt;</li>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<h3>For the &lt;top&gt;</h3>"), std::string::npos);
  EXPECT_NE(page.find("<h3>&lt;h1&gt;Bake</h3>"), std::string::npos);
  EXPECT_NE(page.find("<dd>4 &quot;servings&quot;</dd>"), std::string::npos);
  EXPECT_NE(page.find("<p>Keeps &#39; three days.</p>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"index.html\">All menus</a>"), std::string::npos);
  EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"style.css\">"), std::string::npos);
  // The tag is left open in the pattern, so further attributes may follow src.
  EXPECT_NE(page.find("<img src=\"logo.svg\""), std::string::npos);
}

TEST(RecipePage, CarriesTheRecipeAsJsonLdThatEndsOnlyWhereItShould) {
  const Recipe recipe = Hostile();
  const std::string page = RecipePage(1, recipe, TestLinks());
  const std::string open = "<script type=\"application/ld+json\">";
  const size_t start = page.find(open);
  ASSERT_NE(start, std::string::npos);
  // The first closing tag after the opening one, as a browser would take it. Were the recipe's own
  // </script> left unescaped, the text cut out here would stop in the middle of the JSON and the
  // parse below would fail.
  const size_t end = page.find("</script>", start);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(page.find("</script>", end + 1), std::string::npos) << "one script element";
  // The opening tag has 35 characters: with start at 100 and end at 500, the JSON begins at 135
  // and is 365 long.
  const std::string json = page.substr(start + open.size(), end - start - open.size());
  EXPECT_EQ(nlohmann::ordered_json::parse(json), RecipeJsonLd(recipe));
  EXPECT_LT(end, page.find("</head>"));
}

TEST(TitleListPage, LinksEachTitleAndOffersTheFormsAsked) {
  // The numbers have a gap on purpose: value and link must carry the menu's own number 5, not its
  // place 2 in the list.
  const std::vector<TitleEntry> entries = {{1, "Lemon tart"}, {5, "<i>Fish</i> & \"chips\""}};
  const std::string bare = TitleListPage(entries, {}, TestLinks());
  ExpectOnlyOwnElements(bare);
  EXPECT_NE(bare.find("<li value=\"1\"><a href=\"m1.html\">Lemon tart</a></li>"),
            std::string::npos);
  EXPECT_NE(bare.find("<li value=\"5\"><a href=\"m5.html\">&lt;i&gt;Fish&lt;/i&gt; &amp; "
                      "&quot;chips&quot;</a></li>"),
            std::string::npos)
      << bare;
  EXPECT_EQ(bare.find("<form"), std::string::npos) << "a static copy has no forms";

  // The search text tries to close the value attribute and open a script; it must come back inside
  // the input as plain text.
  const std::string served =
      TitleListPage(entries, {true, true, "\"><script>x</script>"}, TestLinks());
  ExpectOnlyOwnElements(served);
  EXPECT_NE(served.find("<form class=\"search\" method=\"get\" action=\"index.html\""),
            std::string::npos);
  EXPECT_NE(served.find("name=\"q\" value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""),
            std::string::npos)
      << served;
  EXPECT_NE(served.find("<form class=\"shopping\" method=\"get\" action=\"shop\">"),
            std::string::npos);
  EXPECT_NE(served.find("<input type=\"checkbox\" name=\"m\" value=\"5\""), std::string::npos);

  // An empty list with a search text gives a message in place of the titles.
  const std::string none = TitleListPage({}, {true, true, "quince"}, TestLinks());
  EXPECT_NE(none.find("No menu holds every word."), std::string::npos);
}

// Sugar is in two menus with the same unit, so it moves to the common part as 150 + 100 = 250 g,
// marked (2, 4). Lemons are only in the tart and stay under its title. The soup has no
// ingredients, yet keeps its heading with a sentence below it.
TEST(ShoppingPage, AddsUpWhatTheMenusShareAndListsTheRestUnderEachTitle) {
  Recipe tart;
  tart.title = "Tart";
  tart.ingredients = {{"", {{"3", "", "lemons"}, {"150", "g", "sugar"}}}};
  Recipe cake;
  cake.title = "Cake <b>";
  cake.ingredients = {{"", {{"100", "g", "sugar"}, {"2", "", "eggs"}}}};
  Recipe soup;
  soup.title = "Soup";
  soup.directions = {{"", {"Boil water."}}};
  const std::string page =
      ShoppingPage(MakeShoppingList({{2, tart}, {4, cake}, {9, soup}}), TestLinks());
  ExpectOnlyOwnElements(page);
  EXPECT_NE(
      page.find("For <a href=\"m2.html\">Tart</a> (2), <a href=\"m4.html\">Cake &lt;b&gt;</a> "
                "(4) and <a href=\"m9.html\">Soup</a> (9).</p>"),
      std::string::npos)
      << page;
  const size_t together = page.find("<h2>Together</h2>");
  const size_t first = page.find("<h2><a href=\"m2.html\">Tart</a></h2>");
  const size_t second = page.find("<h2><a href=\"m4.html\">Cake &lt;b&gt;</a></h2>");
  const size_t third = page.find("<h2><a href=\"m9.html\">Soup</a></h2>");
  // These have to be asserted before the order is compared: npos is the largest size_t, so a
  // missing third heading would still pass as coming after the second.
  ASSERT_NE(together, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(together, first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  const size_t sugar = page.find(
      "<label><input type=\"checkbox\"> <span class=\"amount\">250</span> "
      "<span class=\"unit\">g</span> sugar (2, 4)</label>");
  // The two comparisons also prove that the line exists, since npos would pass the first but fail
  // the second. The same holds for the lemons.
  EXPECT_GT(sugar, together);
  EXPECT_LT(sugar, first);
  const size_t lemons = page.find("<span class=\"amount\">3</span> lemons</label>");
  EXPECT_GT(lemons, first);
  EXPECT_LT(lemons, second);
  EXPECT_NE(page.find("Nothing more than the lines above.", third), std::string::npos);
}

TEST(RecipePage, OffersAScaleAndSaysWhenTheAmountsAreScaled) {
  Recipe tart;
  tart.title = "Tart";
  const std::string plain = RecipePage(2, tart, TestLinks());
  EXPECT_EQ(plain.find("<form class=\"scale\""), std::string::npos);
  // The note is set into the sentence "Amounts ... .", and the form's action is the recipe's own
  // page, m2.html. Without the fourth argument, as above, there is no form.
  const std::string page = RecipePage(2, tart, TestLinks(), {true, "scaled by 1 1/2"});
  ExpectOnlyOwnElements(page);
  EXPECT_NE(page.find("<form class=\"scale\" method=\"get\" action=\"m2.html\">"),
            std::string::npos);
  EXPECT_NE(page.find("<p class=\"scaled\">Amounts scaled by 1 1/2.</p>"), std::string::npos);
}

TEST(ErrorPage, SaysTheStatusAndEscapesTheDetail) {
  // The angle brackets in the detail show whether it is escaped.
  const std::string page = ErrorPage(404, "Not Found", "No menu <12>.", TestLinks());
  EXPECT_NE(page.find("<h1>404 Not Found</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p>No menu &lt;12&gt;.</p>"), std::string::npos);
}

TEST(SiteAssets, StyleHasAPrintPartAndTheLogoIsAnSvgDrawing) {
  EXPECT_NE(kSiteStyle.find("@media print"), std::string_view::npos);
  EXPECT_NE(kSiteStyle.find("break-inside: avoid-page"), std::string_view::npos);
  // Without a '<' the style sheet could not end a style element either, if it were put inline.
  EXPECT_EQ(kSiteStyle.find('<'), std::string_view::npos);
  const std::string_view logo = SiteLogoSvg();
  EXPECT_NE(logo.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string_view::npos);
  EXPECT_EQ(logo.find("<script"), std::string_view::npos);
  EXPECT_GT(logo.size(), 1000u);
}

}  // namespace
}  // namespace kc::recipe
