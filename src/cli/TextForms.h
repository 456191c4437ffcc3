// Texts between the menu file and the outside: the bytes a character is stored as, and the form
// in which search compares texts (case and accents folded).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kc::cli {

// The code page bytes for a character coming in: its own byte when the code page has one (the
// no-break space too, byte 255, so that an exported menu imports as it was), else its plain form;
// empty when it has neither.
std::string StoredForm(char32_t c);

// A text folded for search: case folded and accents removed (é and E both become e).
std::u32string SearchForm(std::u32string_view text);
// The search form of code page 437 bytes.
std::u32string SearchFormOfCp437(std::string_view bytes);
// The search form of UTF-8 text; nullopt when it is not valid UTF-8.
std::optional<std::u32string> SearchFormOfUtf8(std::string_view text);

}  // namespace kc::cli
