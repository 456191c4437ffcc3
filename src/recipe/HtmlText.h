// Text as recipe pages hold it: HTML markup and entities, in the page itself and inside the
// strings of its JSON, turned into the plain one-line texts of the recipe model.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kc::recipe {

// The paragraphs of a text that may hold markup: entities decoded (again while the result
// still holds some, as pages that encode twice need), tags removed, <p>, <br>, <li> and the
// other block elements ending a paragraph, and, when lineEndsBreak, line ends too. White space
// (no-break spaces among it) collapsed to single spaces; empty paragraphs left out.
std::vector<std::string> TextParagraphs(std::string_view text, bool lineEndsBreak);

// The text as one line: its paragraphs joined by single spaces.
std::string TextLine(std::string_view text);

// Whether text still holds what a plain text must not: a tag ("<p", "</", "<!"), a character
// reference ("&#") or a common named entity ("&amp;", "&nbsp;").
bool HasMarkup(std::string_view text);

}  // namespace kc::recipe
