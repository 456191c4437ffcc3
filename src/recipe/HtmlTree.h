// The parsed HTML tree (Gumbo) as the readers of recipe pages walk it.
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>
#include <vector>

namespace kc::recipe {

// A page or fragment parsed by Gumbo, freed with it.
class HtmlDocument {
 public:
  explicit HtmlDocument(std::string_view html);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;
  const GumboNode* Root() const;

 private:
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
