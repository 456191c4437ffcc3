// Recipes from web pages: the schema.org Recipe data a page carries, in JSON-LD scripts or in
// Microdata attributes, read with a real HTML parser (Gumbo).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "recipe/Recipe.h"

namespace kc::recipe {

// Whether the text is an HTML page: a doctype, an <html>, <head> or <body> tag, or a text that
// starts with a tag and holds common elements of pages.
bool LooksLikeHtml(std::string_view text);

// The recipes of an HTML page (UTF-8): those of its JSON-LD scripts (<script
// type="application/ld+json">, see ReadSchemaJson), or, where they hold none, those of its
// Microdata (itemscope itemtype=".../Recipe"). A recipe without an address of its own takes the
// page's canonical one as its source. An empty result with error set when the page has none.
std::vector<Recipe> ReadHtmlRecipes(std::string_view html, std::string& error);

}  // namespace kc::recipe
