/*
 * Builds whole HTML pages as strings from recipes, title lists and shopping lists. A page opens
 * with PageStart, which leaves the main element open, and ends with kPageEnd, which closes it;
 * what lies between is appended in reading order. Recipe texts stay raw until they are written,
 * then pass once through EscapeHtml, while the JSON in the head goes through EscapeScriptJson
 * instead. TitleListWriter alone keeps state between calls: its first Add or End writes the page's
 * start, and what that start opened decides what End must close.
 */
#include "recipe/HtmlWriter.h"

#include <array>
#include <utility>

#include "recipe/Ingredient.h"
#include "recipe/JsonLdWriter.h"

namespace kc::recipe {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 sequence that starts text, and its code point; 0 when it is malformed
// (a stray continuation byte, a cut or overlong sequence, a surrogate, beyond U+10FFFF).
size_t Utf8Sequence(std::string_view text, char32_t& c) {
  // text must not be empty, since its first byte is read unchecked; EscapeHtml calls this only
  // while text is left. When the result is 0, c may hold a half-built value and must not be used.
  const auto b0 = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    c = b0 & 0x1F;
    // The smallest code point that needs this length. C0 80 would decode to 0, which is below
    // 0x80, so the last check turns it down as overlong.
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    c = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    // The byte is a continuation byte (80 to BF) or one from F8 up, neither of which can start a
    // sequence.
    return 0;
  }
  // Must come before the loop, which reads length bytes without looking at the size again.
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. For C3 A9, c starts as 3, and 3 << 6 with 0x29 gives
    // 0xE9, the letter é.
    c = (c << 6) | (b & 0x3F);
  }
  // Well-formed bytes can still name no character: ED A0 80 decodes to the surrogate D800, and F4
  // 90 80 80 to 0x110000, one past the last code point.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// Removes the space character only; a tab or line end stays and becomes a space in EscapeHtml. The
// result points into the caller's text, so that text must outlive it.
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The head and the top of the body every page shares.
std::string PageStart(std::string_view title, const SiteLinks& links, std::string_view head = {}) {
  // title and the links are escaped here, so callers pass them raw. head goes in as it is, so the
  // caller must hand over finished markup.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"Kelvorath Cooking\">\n<title>";
  out += EscapeHtml(title);
  out += "</title>\n<link rel=\"stylesheet\" href=\"" + EscapeHtml(links.style) + "\">\n";
  out += "<link rel=\"icon\" href=\"" + EscapeHtml(links.logo) + "\" type=\"image/svg+xml\">\n";
  out += head;
  out += "</head>\n<body>\n<header class=\"site\"><a href=\"" + EscapeHtml(links.home) +
         "\"><img src=\"" + EscapeHtml(links.logo) +
         "\" alt=\"\" width=\"48\" height=\"48\"> Kelvorath Cooking</a></header>\n<main>\n";
  return out;
}

// Closes the three elements PageStart leaves open, so each page needs it exactly once, at its very
// end.
constexpr std::string_view kPageEnd = "</main>\n</body>\n</html>\n";

// Writes one list item. An empty amount or unit leaves out its span together with the space after
// it, so a line with text alone starts with that text. With a checkbox the label wraps the whole
// line, so that a tap on the words ticks the box too.
void AddIngredient(std::string& out, const Ingredient& ingredient, bool checkbox) {
  out += "<li>";
  if (checkbox) out += "<label><input type=\"checkbox\"> ";
  if (!ingredient.amount.empty()) {
    out += "<span class=\"amount\">" + EscapeHtml(TrimSpaces(ingredient.amount)) + "</span> ";
  }
  if (!ingredient.unit.empty()) {
    out += "<span class=\"unit\">" + EscapeHtml(TrimSpaces(ingredient.unit)) + "</span> ";
  }
  out += EscapeHtml(TrimSpaces(ingredient.text));
  if (checkbox) out += "</label>";
  out += "</li>\n";
}

// groupHeading is an element name such as "h3", written unescaped into the opening and the closing
// tag, so it must come from the code and not from a recipe.
void AddIngredients(std::string& out, const Recipe& recipe, bool checkbox,
                    std::string_view groupHeading) {
  for (const IngredientGroup& group : recipe.ingredients) {
    if (!group.heading.empty()) {
      out += "<";
      out += groupHeading;
      out += ">" + EscapeHtml(TrimSpaces(group.heading)) + "</";
      out += groupHeading;
      out += ">\n";
    }
    // A group may be a heading alone: the heading stays, but no empty list follows it.
    if (group.items.empty()) continue;
    out += "<ul class=\"ingredients\">\n";
    for (const Ingredient& ingredient : group.items) AddIngredient(out, ingredient, checkbox);
    out += "</ul>\n";
  }
}

// Looks at items only, so a recipe whose groups hold nothing but headings counts as having none,
// and RecipePage then leaves out the section with those headings.
bool HasIngredients(const Recipe& recipe) {
  for (const IngredientGroup& group : recipe.ingredients) {
    if (!group.items.empty()) return true;
  }
  return false;
}

}  // namespace

// Takes raw text: escaping a text twice would show the reader the references themselves. Each turn
// of the loop removes at least one byte, so it ends on any input.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t c = 0;
    const size_t length = Utf8Sequence(text, c);
    // Only one byte is dropped before trying again, so a good character after a broken sequence
    // survives: E2 82 41 gives two U+FFFD and then A.
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\t':
      case '\n':
      case '\r':
        // One space for each character, so a CR LF pair gives two, which a browser shows as one in
        // ordinary text.
        out += ' ';
        break;
      default:
        // Tests the decoded code point, not bytes: U+0085 arrives as C2 85 and is caught here,
        // while a byte 85 inside another character's sequence does no harm.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += kReplacement;
        } else {
          out.append(text.substr(0, length));
        }
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string EscapeScriptJson(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (const char c : json) {
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else {
      out += c;
    }
  }
  return out;
}

std::string TitleListPage(const std::vector<TitleEntry>& entries, const TitleListForms& forms,
                          const SiteLinks& links) {
  // Using the writer here keeps the page in one piece and the page written entry by entry
  // identical.
  TitleListWriter writer(forms, links);
  std::string out;
  for (const TitleEntry& entry : entries) writer.Add(entry, out);
  writer.End(out);
  return out;
}

// What comes before the first entry, which depends on whether there is one.
void TitleListWriter::Start(bool empty, std::string& out) {
  // Runs once per writer, from the first Add or, when there was none, from End. empty_ is kept
  // because End must know whether a list was opened.
  started_ = true;
  empty_ = empty;
  // The query goes in raw because PageStart escapes the title; the search box and the heading
  // below escape it themselves.
  out += PageStart(forms_.query.empty() ? "Menus" : "Menus: " + forms_.query, links_);
  if (forms_.search) {
    out += "<form class=\"search\" method=\"get\" action=\"" + EscapeHtml(links_.home) +
           "\" role=\"search\">\n<label for=\"q\">Search</label> <input type=\"search\" "
           "id=\"q\" name=\"q\" value=\"" +
           EscapeHtml(forms_.query) + "\"> <button type=\"submit\">Search</button>\n</form>\n";
  }
  if (forms_.query.empty()) {
    out += "<h1>Menus</h1>\n";
  } else {
    out += "<h1>Menus with " + EscapeHtml(forms_.query) + "</h1>\n";
  }
  // Returns before the shopping form and the list are opened, and End skips closing them for the
  // same reason.
  if (empty) {
    out += forms_.query.empty() ? "<p class=\"none\">There are no menus yet.</p>\n"
                                : "<p class=\"none\">No menu holds every word.</p>\n";
    return;
  }
  // The form has to enclose the list, or the checkboxes in its items would not be sent with the
  // button. End closes it after the list.
  if (forms_.shopping) {
    out +=
        "<form class=\"shopping\" method=\"get\" action=\"" + EscapeHtml(links_.shopping) + "\">\n";
  }
  out += "<ol class=\"titles\">\n";
}

// The first entry brings the page's start with it, so the caller need not know beforehand whether
// any entry will come.
void TitleListWriter::Add(const TitleEntry& entry, std::string& out) {
  if (!started_) Start(false, out);
  const std::string number = std::to_string(entry.number);
  const std::string title = EscapeHtml(TrimSpaces(entry.title));
  // The value makes the list show the entry's own number and not its position: a search that finds
  // menus 3 and 12 shows 3 and 12, not 1 and 2.
  out += "<li value=\"" + number + "\">";
  if (forms_.shopping) {
    // All boxes share the name m, so ticking menus 3 and 12 sends m=3&m=12.
    out += "<input type=\"checkbox\" name=\"m\" value=\"" + number;
    out += "\" aria-label=\"Shop for " + title + "\"> ";
  }
  out += "<a href=\"" + EscapeHtml(links_.recipe(entry.number)) + "\">" +
         (title.empty() ? std::string("(no title)") : title) + "</a></li>\n";
}

// Call it once, after the last Add. Nothing is reset here, so a writer serves for a single page.
void TitleListWriter::End(std::string& out) {
  if (!started_) Start(true, out);
  if (!empty_) {
    out += "</ol>\n";
    if (forms_.shopping) {
      out +=
          "<p><button type=\"submit\">Shopping list for the ticked menus</button></p>\n</form>\n";
    }
  }
  out += kPageEnd;
}

std::string RecipePage(size_t number, const Recipe& recipe, const SiteLinks& links,
                       const RecipePageForms& forms) {
  const std::string json = RecipeJsonLd(recipe).dump();
  // The script element is built here and passed as head, which PageStart does not escape;
  // EscapeScriptJson keeps the JSON from ending the element early.
  std::string out =
      PageStart(TrimSpaces(recipe.title), links,
                "<script type=\"application/ld+json\">" + EscapeScriptJson(json) + "</script>\n");
  out += "<article class=\"recipe\" id=\"menu-" + std::to_string(number) + "\">\n<h1>" +
         EscapeHtml(TrimSpaces(recipe.title)) + "</h1>\n";

  // Joined into one string so that the categories can stand in the table of facts like any other:
  // "Soups", "" and "Quick" give "Soups, Quick".
  std::string categories;
  for (const std::string& category : recipe.categories) {
    if (category.empty()) continue;
    if (!categories.empty()) categories += ", ";
    categories += category;
  }
  // Holds pointers, not copies, in the order shown on the page. categories must be complete and
  // stay alive until the loop below has read it.
  const std::array<std::pair<std::string_view, const std::string*>, 6> facts = {{
      {"Yield", &recipe.yield},
      {"Prep", &recipe.prepTime},
      {"Cook", &recipe.cookTime},
      {"Total", &recipe.totalTime},
      {"Categories", &categories},
      {"Source", &recipe.source},
  }};
  // Collected apart so that the surrounding list is written only if at least one fact has a value.
  std::string factList;
  for (const auto& [name, value] : facts) {
    if (TrimSpaces(*value).empty()) continue;
    factList += "<dt>";
    factList += name;
    factList += "</dt><dd>" + EscapeHtml(TrimSpaces(*value)) + "</dd>\n";
  }
  if (!factList.empty()) out += "<dl class=\"facts\">\n" + factList + "</dl>\n";
  if (!forms.scaled.empty()) {
    out += "<p class=\"scaled\">Amounts " + EscapeHtml(forms.scaled) + ".</p>\n";
  }
  if (forms.scaleForm) {
    // The limits guide the browser's form only; a request can carry any value. The step "any" lets
    // the reader ask for 2.5 servings.
    out += "<form class=\"scale\" method=\"get\" action=\"" + EscapeHtml(links.recipe(number)) +
           "\">\n<label for=\"servings\">Servings</label> <input type=\"number\" "
           "id=\"servings\" name=\"servings\" min=\"1\" max=\"1000\" step=\"any\"> "
           "<button type=\"submit\">Scale</button>\n</form>\n";
  }

  if (HasIngredients(recipe)) {
    out += "<section class=\"ingredients\">\n<h2>Ingredients</h2>\n";
    AddIngredients(out, recipe, false, "h3");
    out += "</section>\n";
  }
  // Here a heading alone is enough to show the section, unlike the ingredients, where
  // HasIngredients asks for an item.
  bool anyDirection = false;
  for (const DirectionSection& section : recipe.directions) {
    anyDirection = anyDirection || !section.paragraphs.empty() || !section.heading.empty();
  }
  if (anyDirection) {
    out += "<section class=\"directions\">\n<h2>Directions</h2>\n";
    for (const DirectionSection& section : recipe.directions) {
      if (!section.heading.empty()) {
        out += "<h3>" + EscapeHtml(TrimSpaces(section.heading)) + "</h3>\n";
      }
      if (section.paragraphs.empty()) continue;
      // Each section opens a list of its own, so the step numbers start again at 1 under every
      // heading.
      out += "<ol class=\"steps\">\n";
      for (const std::string& paragraph : section.paragraphs) {
        out += "<li>" + EscapeHtml(TrimSpaces(paragraph)) + "</li>\n";
      }
      out += "</ol>\n";
    }
    out += "</section>\n";
  }
  if (!recipe.notes.empty()) {
    out += "<section class=\"notes\">\n<h2>Notes</h2>\n";
    for (const std::string& note : recipe.notes)
      out += "<p>" + EscapeHtml(TrimSpaces(note)) + "</p>\n";
    out += "</section>\n";
  }
  out += "</article>\n<nav class=\"back\"><a href=\"" + EscapeHtml(links.home) +
         "\">All menus</a></nav>\n";
  out += kPageEnd;
  return out;
}

std::string ShoppingPage(const ShoppingList& list, const SiteLinks& links) {
  std::string out = PageStart("Shopping list", links);
  out += "<h1>Shopping list</h1>\n<p class=\"for\">For ";
  for (size_t i = 0; i < list.recipes.size(); ++i) {
    const ShoppingList::Source& recipe = list.recipes[i];
    // The last of several recipes is joined by "and", those before it by commas: three give "A, B
    // and C", two give "A and B".
    if (i > 0) out += i + 1 == list.recipes.size() ? " and " : ", ";
    const std::string title = EscapeHtml(TrimSpaces(recipe.title));
    out += "<a href=\"" + EscapeHtml(links.recipe(recipe.number)) + "\">" +
           (title.empty() ? std::string("(no title)") : title) + "</a> (" +
           std::to_string(recipe.number) + ")";
  }
  out += ".</p>\n";
  if (!list.together.empty()) {
    out += "<section class=\"shopping-together\">\n<h2>Together</h2>\n<ul class=\"ingredients\">\n";
    for (const ShoppingItem& item : list.together) {
      std::string numbers;
      for (const size_t number : item.numbers) {
        if (!numbers.empty()) numbers += ", ";
        numbers += std::to_string(number);
      }
      // A copy, as the list is const. The numbers go into its text, so a line for menus 3 and 12
      // ends in "(3, 12)" inside the checkbox's label.
      Ingredient line = item.ingredient;
      line.text += " (" + numbers + ")";
      AddIngredient(out, line, true);
    }
    out += "</ul>\n</section>\n";
  }
  for (const ShoppingList::Source& recipe : list.recipes) {
    out += "<section class=\"shopping-menu\">\n<h2><a href=\"" +
           EscapeHtml(links.recipe(recipe.number)) + "\">" + EscapeHtml(TrimSpaces(recipe.title)) +
           "</a></h2>\n";
    if (recipe.items.empty()) {
      // With no shared lines, a menu without items lists no ingredients at all; with some, what it
      // needs may already stand under Together, so the wording differs.
      out += list.together.empty()
                 ? "<p class=\"none\">No ingredients are listed in this menu.</p>\n"
                 : "<p class=\"none\">Nothing more than the lines above.</p>\n";
    } else {
      out += "<ul class=\"ingredients\">\n";
      for (const ShoppingItem& item : recipe.items) AddIngredient(out, item.ingredient, true);
      out += "</ul>\n";
    }
    out += "</section>\n";
  }
  out += "<nav class=\"back\"><a href=\"" + EscapeHtml(links.home) + "\">All menus</a></nav>\n";
  out += kPageEnd;
  return out;
}

std::string ErrorPage(int status, std::string_view reason, std::string_view detail,
                      const SiteLinks& links) {
  // The reason is passed raw, as PageStart escapes the title, and is escaped separately for the
  // heading: 404 and "Not Found" give "404 Not Found" in both.
  std::string out = PageStart(std::to_string(status) + " " + std::string(reason), links);
  out += "<h1>" + std::to_string(status) + " " + EscapeHtml(reason) + "</h1>\n<p>" +
         EscapeHtml(detail) + "</p>\n<nav class=\"back\"><a href=\"" + EscapeHtml(links.home) +
         "\">All menus</a></nav>\n";
  out += kPageEnd;
  return out;
}

// Large type on a phone's width, the ingredients in two columns on paper, and on paper nothing
// but the recipe, kept to one page where it fits.
const std::string_view kSiteStyle = R"css(:root { color-scheme: light; }
html { font-size: 125%; -webkit-text-size-adjust: 100%; }
body { margin: 0 auto; max-width: 40rem; padding: 0 1rem 2rem; font-family: system-ui, sans-serif;
  line-height: 1.5; color: #1a1a1a; background: #fffdf8; }
header.site { padding: .5rem 0; border-bottom: 2px solid #a33; }
header.site a { display: flex; align-items: center; gap: .6rem; color: #a33;
  text-decoration: none; font-weight: bold; }
header.site img { width: 2.4rem; height: 2.4rem; image-rendering: pixelated; }
h1 { font-size: 1.6rem; line-height: 1.2; margin: 1rem 0 .6rem; overflow-wrap: anywhere; }
h2 { font-size: 1.25rem; margin: 1.2rem 0 .4rem; color: #a33; }
h3 { font-size: 1.05rem; margin: .8rem 0 .2rem; }
a { color: #0645ad; }
form.search { display: flex; flex-wrap: wrap; gap: .4rem; align-items: center; margin-top: 1rem; }
form.search input { flex: 1; min-width: 8rem; font-size: 1rem; padding: .4rem; }
button { font-size: 1rem; padding: .4rem .8rem; }
input[type=checkbox] { width: 1.2rem; height: 1.2rem; vertical-align: middle; }
ol.titles { padding-left: 2.6rem; }
ol.titles li { padding: .35rem 0; border-bottom: 1px solid #eee; overflow-wrap: anywhere; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: .1rem .8rem; }
dl.facts dt { font-weight: bold; }
dl.facts dd { margin: 0; overflow-wrap: anywhere; }
ul.ingredients { padding-left: 1.2rem; }
ul.ingredients li { padding: .15rem 0; overflow-wrap: anywhere; }
.amount, .unit { font-weight: bold; }
ol.steps li { margin-bottom: .6rem; overflow-wrap: anywhere; }
nav.back { margin-top: 2rem; }
p.none { font-style: italic; }
form.scale { display: flex; flex-wrap: wrap; gap: .4rem; align-items: center; margin: .6rem 0; }
form.scale input { width: 5rem; font-size: 1rem; padding: .3rem; }
p.scaled { font-style: italic; }
@media print {
  @page { margin: 1.2cm; }
  html { font-size: 10.5pt; }
  body { max-width: none; padding: 0; background: none; color: #000; }
  header.site, nav.back, form, input[type=checkbox] { display: none; }
  h1 { margin-top: 0; }
  h2 { color: #000; }
  a { color: #000; text-decoration: none; }
  article.recipe, section.shopping-menu { break-inside: avoid-page; }
  article.recipe { break-after: page; }
  section.ingredients ul { columns: 2; column-gap: 2rem; }
  ul.ingredients li, ol.steps li { break-inside: avoid; }
}
)css";

}  // namespace kc::recipe
