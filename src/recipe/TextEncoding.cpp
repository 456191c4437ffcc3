#include "recipe/TextEncoding.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/CodePage.h"
#include "core/Unistring.h"

namespace kc::recipe {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// clang-format off
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

enum class Encoding { Windows1252, Cp437 };

// A byte as one of the single-byte encodings reads it; control bytes stay controls.
char32_t Read(Encoding encoding, uint8_t b) {
  if (b < 0x80) return b;
  if (encoding == Encoding::Windows1252) return Windows1252ToUnicode(b);
  return Cp437ToUnicode(b);
}

bool IsLetter(char32_t u) {
  return unistring::IsCategory(u, unistring::Category::L);
}
bool IsUpper(char32_t u) {
  return unistring::IsCategory(u, unistring::Category::Lu);
}
bool IsLower(char32_t u) {
  return unistring::IsCategory(u, unistring::Category::Ll);
}
bool IsDigit(char32_t u) {
  return u >= '0' && u <= '9';
}
bool IsBoxOrBlock(char32_t u) {
  return u >= 0x2500 && u <= 0x259F;
}
bool IsSpaceOrEnd(std::optional<char32_t> u) {
  return !u || *u == ' ' || *u == '\t' || *u == '\r' || *u == '\n';
}

// How well one reading of the high byte at a place fits the characters around it (read the same
// way); prev and next are nothing at the start and end of the text.
// Only the letters of ASCII count as the word around a high byte: two high bytes side by side
// read as letters (the frame corners of code page 437 read as Windows-1252 are capitals with
// accents) are no sign of a word.
int ScoreAt(char32_t u, std::optional<char32_t> prev, std::optional<char32_t> next) {
  const bool letterBefore = prev && *prev < 0x80 && IsLetter(*prev);
  const bool letterAfter = next && *next < 0x80 && IsLetter(*next);
  const bool digitBefore = prev && IsDigit(*prev);
  const bool digitAfter = next && IsDigit(*next);
  if (IsLetter(u)) {
    // A letter of another script amid Latin letters (code page 437's Greek in "fra\xEEche"),
    // a capital after a small letter: no word looks like that.
    if ((letterBefore || letterAfter) && unistring::Script(u) != unistring::Script(U'a')) return -2;
    if (IsUpper(u) && letterBefore && IsLower(*prev)) return -2;
    return (letterBefore ? 1 : 0) + (letterAfter ? 1 : 0);
  }
  switch (u) {
    case 0x2019:  // right single quotation mark: the apostrophe of "don't"
      return letterBefore && letterAfter ? 3 : (letterBefore || letterAfter ? 1 : 0);
    case 0x2018:
    case 0x201C:  // opening quotes: before a word
      return letterAfter || digitAfter ? 2 : 0;
    case 0x201D:  // closing quote: after a word
      return letterBefore || digitBefore || (prev && (*prev == '.' || *prev == ',')) ? 2 : 0;
    case 0x2013:
    case 0x2014:  // dashes: between spaces, or between numbers
      return (IsSpaceOrEnd(prev) && IsSpaceOrEnd(next)) || (digitBefore && digitAfter) ||
                     (letterBefore && letterAfter)
                 ? 2
                 : 0;
    case 0x2026:  // the ellipsis: after a word
      return letterBefore && IsSpaceOrEnd(next) ? 2 : 0;
    case 0x20AC:  // the euro sign: beside an amount
      return digitBefore || digitAfter || (prev == U' ' && digitAfter) ? 2 : 0;
    case 0x2022:  // a bullet: at the start of a line
      return IsSpaceOrEnd(prev) && next == U' ' ? 1 : 0;
    case 0x00B0:  // a degree sign after a number
      return digitBefore ? 3 : 0;
    case 0x00BC:
    case 0x00BD:
    case 0x00BE:  // fractions beside a number
      return digitBefore || (IsSpaceOrEnd(prev) && (IsSpaceOrEnd(next) || letterAfter)) ? 2 : 0;
    case 0x0081:
    case 0x008D:
    case 0x008F:
    case 0x0090:
    case 0x009D:  // bytes Windows-1252 leaves undefined
      return -5;
    default:
      break;
  }
  if (IsBoxOrBlock(u)) {
    if ((prev && IsBoxOrBlock(*prev)) || (next && IsBoxOrBlock(*next))) return 1;
    return letterBefore && letterAfter ? -2 : 0;
  }
  // Any other symbol (the Greek and mathematical signs of code page 437, the rarer signs of
  // Windows-1252): unlikely amid a word.
  return letterBefore && letterAfter ? -2 : 0;
}

// The score of a reading of the bytes at the given places (each a high byte).
int Score(std::string_view bytes, const std::vector<size_t>& places, Encoding encoding) {
  int score = 0;
  for (const size_t i : places) {
    // Filled in place: GCC 12 at -O3 takes a copy of the empty optional of a conditional
    // expression for a read of its value (-Wmaybe-uninitialized).
    std::optional<char32_t> prev;
    if (i > 0) prev.emplace(Read(encoding, static_cast<uint8_t>(bytes[i - 1])));
    std::optional<char32_t> next;
    if (i + 1 < bytes.size()) next.emplace(Read(encoding, static_cast<uint8_t>(bytes[i + 1])));
    score += ScoreAt(Read(encoding, static_cast<uint8_t>(bytes[i])), prev, next);
  }
  return score;
}

}  // namespace

char32_t Windows1252ToUnicode(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) return kWindows1252High[b - 0x80];
  return b;
}

void EncodingJudge::Add(std::string_view part) {
  if (first_ && part.substr(0, kBom.size()) == kBom) part.remove_prefix(kBom.size());
  first_ = false;
  std::vector<size_t> stray;
  std::vector<size_t> high;
  for (size_t pos = 0; pos < part.size();) {
    const size_t start = pos;
    const std::optional<char32_t> u = NextUtf8(part, pos);
    if (u && pos - start > 1) {
      ++utf8Characters_;
    } else if (!u) {
      stray.push_back(start);
    }
  }
  for (size_t i = 0; i < part.size(); ++i) {
    if (static_cast<uint8_t>(part[i]) >= 0x80) high.push_back(i);
  }
  stray_ += stray.size();
  // A byte's score looks at its neighbours only, and the part ends in a line end: the scores of
  // the parts add up to the score of the whole.
  strayScore1252_ += Score(part, stray, Encoding::Windows1252);
  strayScore437_ += Score(part, stray, Encoding::Cp437);
  highScore1252_ += Score(part, high, Encoding::Windows1252);
  highScore437_ += Score(part, high, Encoding::Cp437);
}

std::string_view EncodingJudge::Decision() const {
  if (stray_ == 0) return kUtf8;
  // A single-byte file: every high byte counts, the ones that happen to form UTF-8 too.
  const bool mixed = utf8Characters_ > stray_;
  const bool windows = mixed ? strayScore1252_ > strayScore437_ : highScore1252_ > highScore437_;
  return windows ? kWindows1252 : kCodePage437;
}

std::string EncodingJudge::Decode(std::string_view part, bool first) const {
  if (first && part.substr(0, kBom.size()) == kBom) part.remove_prefix(kBom.size());
  const std::string_view decision = Decision();
  if (decision == kUtf8) return std::string(part);
  const bool mixed = utf8Characters_ > stray_;
  const Encoding encoding = decision == kWindows1252 ? Encoding::Windows1252 : Encoding::Cp437;
  std::string utf8;
  utf8.reserve(part.size() + part.size() / 4);
  for (size_t pos = 0; pos < part.size();) {
    const size_t start = pos;
    const std::optional<char32_t> u = NextUtf8(part, pos);
    if (mixed && u && pos - start > 1) {
      utf8.append(part.substr(start, pos - start));  // a UTF-8 character among the others
      continue;
    }
    pos = start + 1;
    AppendUtf8(utf8, Read(encoding, static_cast<uint8_t>(part[start])));
  }
  return utf8;
}

DecodedText DecodeImportBytes(std::string_view bytes) {
  EncodingJudge judge;
  judge.Add(bytes);
  return {judge.Decode(bytes, true), judge.Decision()};
}

}  // namespace kc::recipe
