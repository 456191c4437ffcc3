// Code page 437, the PC character set, and every conversion between it and Unicode and UTF-8.
// One constant table from byte to Unicode, the reverse built from it. Every byte has a glyph, the
// control codes included (1 is a smiling face, 27 a left arrow); byte 0 shows as a blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kc {

// The Unicode character that byte b shows as (0 shows as a space).
char32_t Cp437ToUnicode(uint8_t b);
// The byte of the code page for a Unicode character, or nothing when the code page has none.
// Never 0: the space is 32.
std::optional<uint8_t> UnicodeToCp437(char32_t u);

// The code page bytes a typed, pasted or imported character is entered as: its own byte when the
// code page has it; else its plain form: the typographic apostrophes and primes as ', the
// typographic double quotes as ", the dashes and the minus sign as -, the ellipsis as ..., the
// no-break and thin spaces as a space, and a letter with a mark the code page lacks as the
// nearest letter it has (the letter with fewer marks, or the base letter: o for o with a stroke,
// A for A with a grave). The empty text when there is none (the euro sign, an emoji).
std::string Cp437PlainForm(char32_t u);

// Appends the UTF-8 form of a Unicode character.
void AppendUtf8(std::string& out, char32_t u);
// The UTF-8 form of code page bytes, one glyph for each byte.
std::string Cp437ToUtf8(std::string_view bytes);
// The code page bytes of a UTF-8 text. Characters the code page lacks and malformed bytes are
// dropped.
std::string Utf8ToCp437(std::string_view utf8);

// Gathers UTF-8 one byte at a time, for input that arrives byte by byte. Only well-formed UTF-8
// makes a character: no overlong forms, no surrogates, nothing above U+10FFFF.
class Utf8Decoder {
 public:
  // Takes the next byte. Returns the character it completes, or nothing while a character is
  // being gathered or when the byte is no part of one. A byte that breaks a character off drops
  // the bytes gathered so far and counts as the start of the next.
  std::optional<char32_t> Feed(uint8_t byte);
  // Drops a character being gathered.
  void Reset() { pending_ = 0; }
  // Whether a character is being gathered.
  bool Pending() const { return pending_ > 0; }

 private:
  char32_t partial_ = 0;  // the bits gathered so far
  int pending_ = 0;       // continuation bytes still to come
  uint8_t low_ = 0x80;    // the range the next continuation byte must lie in
  uint8_t high_ = 0xBF;
};

// Decodes the character that starts at text[pos] and moves pos past it. A malformed or cut-short
// character gives nothing and moves pos by one byte.
std::optional<char32_t> NextUtf8(std::string_view text, size_t& pos);

}  // namespace kc
