// Texts between the menu file and the outside: the bytes a character is stored as, and the form
// in which search compares texts (case and accents folded).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/CodePage.h"

namespace kc::cli {

// The code page bytes for a text coming in (an import, a check of a UTF-8 file): each character
// as its own byte when the code page has one (the no-break space too, byte 255, so that an
// exported menu imports as it was), else as its plain form or its Latin spelling (ToCodePage,
// with the program's transliterator); what has none is left out and listed.
CodePageText StoredText(std::string_view utf8);
// The code page bytes for one character coming in, as StoredText has them; empty when it has
// none.
std::string StoredForm(char32_t c);

// How a character left out is named in a warning: U+1F600 and the character itself, or
// "a malformed byte".
std::string DroppedName(char32_t c);

// A text folded for search: case folded and accents removed (é and E both become e), fractions
// in ASCII (½ and 1/2 both become 1/2; 1½ becomes 1 1/2).
std::u32string SearchForm(std::u32string_view text);
// The search form of code page 437 bytes.
std::u32string SearchFormOfCp437(std::string_view bytes);
// The search form of UTF-8 text; nullopt when it is not valid UTF-8.
std::optional<std::u32string> SearchFormOfUtf8(std::string_view text);

}  // namespace kc::cli
