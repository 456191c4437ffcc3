// A recipe as Markdown (CommonMark): for reading, printing, and pasting into notes and wikis.
#pragma once

#include <string>
#include <string_view>

#include "recipe/Recipe.h"

namespace kc::recipe {

// "# Title", then the header fields (Categories, Yield, Source, Prep, Cook, Total) as lines of
// one paragraph, "## Ingredients" with each group a bullet list under its "### heading",
// "## Directions" with each section's paragraphs a numbered list under its "### heading", and
// "## Notes" with the notes as paragraphs. Parts the recipe lacks are left out.
std::string MarkdownRecipe(const Recipe& recipe);

// Text that a Markdown reader shows as the literal text: every mark that can start emphasis,
// code, a link, HTML, an entity, a heading or a list is backslash-escaped (CommonMark allows it
// for any ASCII punctuation). Spaces at the edges carry no meaning and are left off.
std::string MarkdownText(std::string_view text);

}  // namespace kc::recipe
