// Code page 437: the PC character set. One constant table from byte to Unicode, the reverse
// built from it. Every byte has a glyph, the control codes included (1 is a smiling face, 27 a
// left arrow); byte 0 shows as a blank.
#pragma once

#include <cstdint>
#include <string>

namespace kc {

// The Unicode character that byte b shows as (0 shows as a space).
char32_t Cp437ToUnicode(uint8_t b);
// The byte of the character set for a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t u);
// The UTF-8 form of the glyph of byte b.
std::string Cp437ToUtf8(uint8_t b);
// Appends the UTF-8 form of a Unicode character.
void AppendUtf8(std::string& out, char32_t u);

}  // namespace kc
