// Code page 437, the PC character set, and every conversion between it and Unicode and UTF-8.
// One constant table from byte to Unicode, the reverse built from it. Every byte has a glyph, the
// control codes included (1 is a smiling face, 27 a left arrow); byte 0 shows as a blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kc {

// The Unicode character that byte b shows as (0 shows as a space).
char32_t Cp437ToUnicode(uint8_t b);
// The byte of the code page for a Unicode character, or nothing when the code page has none.
// Never 0: the space is 32.
std::optional<uint8_t> UnicodeToCp437(char32_t u);

// The code page bytes a typed, pasted or imported character is entered as: its own byte when the
// code page has it; else its plain form: the typographic apostrophes and primes as ', the
// typographic double quotes as ", the dashes and the minus sign as -, the ellipsis as ..., the
// no-break and thin spaces as a space, the multiplication sign as x, the euro
// sign as EUR, the trade mark, registered and copyright signs as (TM) (R) (C), the ligatures the
// code page lacks spelled out (oe for the o-e ligature, fi for the fi ligature), a letter with a
// mark the code page lacks as the nearest letter it has (the letter with fewer marks, or the base
// letter: o for o with a stroke, A for A with a grave), and a character with a compatibility form
// as that form (3/4 for the three quarters fraction, 3 for a superscript three, °F for the
// degrees Fahrenheit sign). The empty text when there is none (an emoji, a letter of another
// script: ToCodePage spells those in Latin when it is given a transliterator).
std::string Cp437PlainForm(char32_t u);

// A line of the menu file holds its text between double quotes, so a double quote cannot stand
// inside it: two apostrophes stand for it there, which read the same (9'' pan). Typed, pasted,
// imported and edited lines all store it so.
inline constexpr std::string_view kQuoteInMenuLine = "''";

// Spells the letters of other scripts in Latin letters (Cyrillic, Greek, Chinese, Japanese,
// Arabic, Hebrew ...). The code page conversion asks for it only when a text holds a character
// it has no form for, so the caller can supply one that is costly to set up and does so on the
// first call.
class LatinTransliterator {
 public:
  virtual ~LatinTransliterator() = default;
  // The Latin form of a run of characters; characters it cannot spell come back as they were.
  virtual std::u32string ToLatin(std::u32string_view text) = 0;
};

// A character ToCodePage had to leave out: where it starts in the UTF-8 text, and what it was
// (U+FFFD for a byte that is no part of well-formed UTF-8).
struct DroppedCharacter {
  size_t offset = 0;
  char32_t character = 0;
  bool operator==(const DroppedCharacter&) const = default;
};

struct CodePageText {
  std::string bytes;                      // the code page bytes
  std::vector<DroppedCharacter> dropped;  // what has no place in them, in text order
};

struct CodePageOptions {
  // Spells other scripts in Latin; without one their letters are dropped.
  LatinTransliterator* latin = nullptr;
  // The no-break space as its own byte (255) rather than as a space: for texts that came from
  // the menu file, so that an exported menu reads back as it was.
  bool keepNoBreakSpace = false;
  // The characters the code page shows at the control bytes 1-31 (the bullet is 7, the arrows
  // 24-27) as those bytes, as the screens show them; else, for a text that cannot hold control
  // bytes (a line of the menu file), as a plain form (* for the bullet, -> for the right arrow),
  // or left out and reported.
  bool controlGlyphs = true;
};

// The code page bytes of a UTF-8 text: each character as Cp437PlainForm has it, a vulgar fraction
// after a digit set off by a space (1 1/3 for 1 and the one third fraction; the one half and one
// quarter the code page has stay as they are), runs of characters of other scripts as their
// Latin spelling in its plain forms (the marks it leaves dropped). Invisible format characters
// (zero-width spaces and joiners, the soft hyphen, variation selectors) are left out unreported;
// every other character that gives no byte is left out and reported, as are malformed bytes and
// the control characters (which have no place in a line of text).
CodePageText ToCodePage(std::string_view utf8, const CodePageOptions& options = {});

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
