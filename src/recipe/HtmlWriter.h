// Recipes as web pages: the title list, one page per recipe and a shopping list, for a phone's
// width and large type, with a print stylesheet that keeps one recipe to a page. The pages need
// no script; each recipe page carries its schema.org Recipe as JSON-LD. The style and the logo
// are files of their own (kSiteStyle, SiteLogoSvg) that the pages link to, so that a strict
// Content-Security-Policy (style-src 'self', img-src 'self') allows them. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recipe/Recipe.h"
#include "recipe/Shopping.h"

namespace kc::recipe {

// Text made safe inside an HTML element or a quoted attribute: & < > " ' as character
// references, tab, line ends and every other control character (C0, DEL, C1) and malformed
// UTF-8 as one space or U+FFFD, so that no text can open an element or end an attribute.
std::string EscapeHtml(std::string_view text);

// The JSON text made safe inside a <script> element: every < > & as a JSON \u escape, so that
// no "</script" or "<!--" can end or change the element; the JSON reads the same.
std::string EscapeScriptJson(std::string_view json);

// Where a page's links go: the title list, the stylesheet, the logo, the shopping list and
// each recipe's page. The server uses absolute paths, the static copy relative file names.
struct SiteLinks {
  std::string home;
  std::string style;
  std::string logo;
  std::string shopping;                              // the shopping list form's action
  std::function<std::string(size_t number)> recipe;  // recipe `number`'s page
};

// One title of the title list: its reference number and title.
struct TitleEntry {
  size_t number = 0;
  std::string title;
};

// What the title list page offers besides the titles.
struct TitleListForms {
  bool search = false;    // a search box (GET, field q, to links.home)
  bool shopping = false;  // a checkbox per title and a button (GET, field m, to links.shopping)
  std::string query;      // the search the titles answer (shown in the box and the heading)
};

// The title list: every entry linked to its page.
std::string TitleListPage(const std::vector<TitleEntry>& entries, const TitleListForms& forms,
                          const SiteLinks& links);

// The same page written an entry at a time, for a list of any length: Add appends each entry's
// part to out, End what follows the last; put together they are TitleListPage of the same
// entries.
class TitleListWriter {
 public:
  TitleListWriter(TitleListForms forms, SiteLinks links)
      : forms_(std::move(forms)), links_(std::move(links)) {}
  void Add(const TitleEntry& entry, std::string& out);
  void End(std::string& out);

 private:
  void Start(bool empty, std::string& out);

  TitleListForms forms_;
  SiteLinks links_;
  bool started_ = false;
  bool empty_ = true;
};

// Recipe `number`'s page: title, facts (yield, times, categories, source), ingredients by
// group, directions by section, notes, and the recipe as JSON-LD in the head. With scaleForm, a
// small form (GET, field servings, to the page itself) asks for another number of servings;
// scaled names the scale the recipe was made for ("x 1 1/2"), empty when as written.
struct RecipePageForms {
  bool scaleForm = false;
  std::string scaled;
};
std::string RecipePage(size_t number, const Recipe& recipe, const SiteLinks& links,
                       const RecipePageForms& forms = {});

// A shopping list (recipe/Shopping.h): the recipes it is for, linked; what two or more of them
// need, added up, with the numbers of the recipes; then what each recipe alone needs, under its
// title. Every line has a checkbox to tick at the shop.
std::string ShoppingPage(const ShoppingList& list, const SiteLinks& links);

// A page that says what went wrong ("Not Found", "No menu 12 in the file.").
std::string ErrorPage(int status, std::string_view reason, std::string_view detail,
                      const SiteLinks& links);

// The stylesheet every page links to.
extern const std::string_view kSiteStyle;
// The oven drawing of the program's icon, as SVG: the pages' logo.
std::string_view SiteLogoSvg();

}  // namespace kc::recipe
