// The string functions the screens use: trimming, cutting, upper case and repeated characters.
// Pure functions; a bad argument throws Error{5}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kc {

std::string TrimLeadingSpaces(std::string_view text);
// At most length bytes from the 1-based start; throws Error{5} for a start below 1.
std::string Substring(std::string_view text, int start, int length);
std::string UpperCase(std::string_view text);
// Count copies of the character; throws Error{5} for a count outside 0..32767.
std::string RepeatChar(int count, uint8_t character);
// Count copies of the first character of the text; throws Error{5} for the empty text.
std::string RepeatChar(int count, std::string_view character);

}  // namespace kc
