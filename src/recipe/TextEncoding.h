// The character encoding of the bytes of a file to import, and those bytes as UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kc::recipe {

struct DecodedText {
  std::string utf8;           // the text, its byte order mark left off
  std::string_view encoding;  // the encoding assumed: kUtf8, kWindows1252 or kCodePage437
};

inline constexpr std::string_view kUtf8 = "UTF-8";
inline constexpr std::string_view kWindows1252 = "Windows-1252";
inline constexpr std::string_view kCodePage437 = "code page 437";

// Decodes the bytes of a file: UTF-8 when they are well-formed UTF-8 (a byte order mark or not);
// else Windows-1252 or code page 437, whichever reads the bytes above 127 more like text: each
// reading of such a byte scores when it makes a letter next to letters (of a case that fits the
// word: no capital after a small letter), typographic punctuation where it belongs (curly quotes
// and the apostrophe, dashes, the ellipsis and the euro sign are Windows-1252's 0x80-0x9F), a
// degree sign or fraction beside a number, box drawing beside box drawing (DOS programs' and
// Meal-Master's frames); it loses for a symbol amid a word and for the five bytes Windows-1252
// leaves undefined. A tie is code page 437, the DOS programs' set. Bytes that are well-formed
// UTF-8 characters in a file otherwise in a single-byte encoding (text pasted together from two
// sources) are kept as those characters when they outnumber the stray bytes. Control bytes
// stay control characters.
DecodedText DecodeImportBytes(std::string_view bytes);

// The judgement of DecodeImportBytes made over a text given in parts, so that a file is judged
// whole without being held whole: Add each part in order (each but the last ending in a line
// feed), then Decode each part in the encoding chosen. The parts decoded one after the other
// give the text DecodeImportBytes gives for the whole.
class EncodingJudge {
 public:
  void Add(std::string_view part);
  // kUtf8, kWindows1252 or kCodePage437, once every part is added.
  std::string_view Decision() const;
  // A part as UTF-8; first: the text's first part, whose byte order mark is left off.
  std::string Decode(std::string_view part, bool first) const;

 private:
  bool first_ = true;
  size_t utf8Characters_ = 0;  // well-formed characters of more than one byte
  size_t stray_ = 0;           // bytes that form no UTF-8 character
  long strayScore1252_ = 0;    // the scores of the stray bytes
  long strayScore437_ = 0;
  long highScore1252_ = 0;  // the scores of every byte above 127
  long highScore437_ = 0;
};

// The Unicode character of a Windows-1252 byte; the five bytes it leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) as the C1 controls of the same number, as the WHATWG reading does.
char32_t Windows1252ToUnicode(unsigned char b);

}  // namespace kc::recipe
