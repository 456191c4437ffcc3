// Building the tree of an HTML page (Gumbo's), through the html module (kelvcook-html.so, on
// platform/html/): the program does not link the parser, so that no start of the screens or of
// a command loads it; an import opens the module when it reads a page or a recipe's JSON.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kc {

// What the html module offers (platform/html/GumboParse.h).
struct HtmlParseEntryPoints {
  // The tree of html (never nullptr), to be given back to destroy.
  GumboOutput* (*parse)(const char* html, std::size_t size);
  void (*destroy)(GumboOutput* output);
};

constexpr const char* kHtmlModuleFile = "kelvcook-html.so";
constexpr const char* kHtmlEntrySymbol = "kelvcook_html_entry_points";
using HtmlEntryFunction = const HtmlParseEntryPoints* (*)();
// The version of what crosses between the program and the html module: HtmlParseEntryPoints
// and the Gumbo tree it hands over. Raised with every change to either.
constexpr uint32_t kHtmlModuleVersion = 1;

// The html module's parser, opened on this call (again cheaply once open). nullptr with why
// when the module cannot be opened.
const HtmlParseEntryPoints* OpenHtmlParse(std::string& why);

}  // namespace kc
