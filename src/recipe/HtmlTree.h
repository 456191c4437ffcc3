// The parsed HTML tree (Gumbo's) as the readers of recipe pages walk it.
//
// The recipe layer reads the tree but does not build it: it uses only Gumbo's types, and the
// parser is handed in (UseHtmlParser), so that the program need not link it. The program opens
// it from a module when an import reads a page or a recipe's JSON; tests and fuzz targets link
// it and hand it in before main.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kc::recipe {

// How a text becomes its tree: parse gives a tree (never nullptr) that destroy frees.
struct HtmlParser {
  GumboOutput* (*parse)(const char* html, std::size_t size);
  void (*destroy)(GumboOutput* output);
};

// Hands in the parser every HtmlDocument uses from now on (it must outlive them).
void UseHtmlParser(const HtmlParser* parser);
// The parser handed in, or nullptr before one is.
const HtmlParser* HtmlParserInUse();

// A page or fragment parsed by the parser in use, freed with it. Reading one before a parser is
// handed in is the caller's fault: std::logic_error.
class HtmlDocument {
 public:
  explicit HtmlDocument(std::string_view html);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;
  const GumboNode* Root() const;

 private:
  const HtmlParser* parser_;
  GumboOutput* output_;
};

// The value of an element's attribute, or nullptr when it has none (or is no element).
const char* Attribute(const GumboNode* node, const char* name);

// The text of node and all below it as paragraphs (see TextParagraphs): block elements and
// <br> end a paragraph; script, style, template and noscript hold none.
std::vector<std::string> NodeParagraphs(const GumboNode* node);

// Whether the nesting of elements in html is deeper than Gumbo reads in good time and memory
// (its time grows with the square of the depth: 20,000 nested elements take seconds, 100,000
// take minutes and gigabytes; real pages nest a few dozen deep): an estimate from the tags that
// follows the parser's rules for what an end tag and a "/>" close, so that it never counts
// fewer open elements than Gumbo keeps (<div/> and <span><div></span> leave a <div> open).
bool NestsTooDeep(std::string_view html);

}  // namespace kc::recipe
