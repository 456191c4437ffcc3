#include "core/CodePage.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

#include "core/Unistring.h"

namespace kc {
namespace {

// clang-format off
constexpr std::array<char32_t, 256> kTable = {
    // 0x00..0x1F: the pictures of the control codes
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20..0x7F: ASCII, and the house at 0x7F
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80..0xFF
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// The reverse map, sorted by Unicode character; byte 0 is left out (its blank is a space).
struct Reverse {
  std::array<std::pair<char32_t, uint8_t>, 255> entries{};
  Reverse() {
    for (size_t b = 1; b < 256; ++b) entries[b - 1] = {kTable[b], static_cast<uint8_t>(b)};
    std::sort(entries.begin(), entries.end());
  }
};

// What a UTF-8 lead byte begins: how many continuation bytes follow, the bits it carries, and the
// range of the first continuation byte (narrower after E0, ED, F0 and F4, which keeps out overlong
// forms, surrogates and what lies above U+10FFFF).
struct Lead {
  int extra;
  char32_t bits;
  uint8_t low;
  uint8_t high;
};

std::optional<Lead> LeadOf(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return Lead{1, static_cast<char32_t>(b & 0x1F), 0x80, 0xBF};
  if (b == 0xE0) return Lead{2, 0, 0xA0, 0xBF};
  if (b == 0xED) return Lead{2, 0x0D, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return Lead{2, static_cast<char32_t>(b & 0x0F), 0x80, 0xBF};
  if (b == 0xF0) return Lead{3, 0, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return Lead{3, static_cast<char32_t>(b & 0x07), 0x80, 0xBF};
  if (b == 0xF4) return Lead{3, 4, 0x80, 0x8F};
  return std::nullopt;  // continuation bytes, C0, C1 and F5..FF begin no character
}

char32_t Continue(char32_t bits, uint8_t byte) {
  return (bits << 6) | static_cast<char32_t>(byte & 0x3F);
}

// Plain forms of characters that have no decomposition to reach them by, or whose compatibility
// form is not the one wanted (the trade mark sign in parentheses), sorted by code point. A few
// that the code page has (the no-break space is its byte 255) are entered as plain text all the
// same: a no-break space in a menu would look like a space and compare unlike one. The empty text
// is for the invisible format characters, which are left out without a word.
struct PlainForm {
  char32_t u;
  const char* text;
};
constexpr PlainForm kPlainForms[] = {
    {0x00A0, " "},    // no-break space
    {0x00A9, "(C)"},  // copyright sign
    {0x00AD, ""},     // soft hyphen
    {0x00AE, "(R)"},  // registered sign
    {0x00B4, "'"},    // acute accent
    {0x00D7, "x"},    // multiplication sign
    {0x00D8, "O"},    // O with stroke
    {0x00F8, "o"},    // o with stroke
    {0x0110, "D"},    // D with stroke
    {0x0111, "d"},    // d with stroke
    {0x0126, "H"},    // H with stroke
    {0x0127, "h"},    // h with stroke
    {0x0131, "i"},    // dotless i
    {0x0141, "L"},    // L with stroke
    {0x0142, "l"},    // l with stroke
    {0x0152, "OE"},   // ligature OE
    {0x0153, "oe"},   // ligature oe
    {0x0166, "T"},    // T with stroke
    {0x0167, "t"},    // t with stroke
    {0x0180, "b"},    // b with stroke
    {0x0197, "I"},    // I with stroke
    {0x01B5, "Z"},    // Z with stroke
    {0x01B6, "z"},    // z with stroke
    {0x02B9, "'"},    // modifier letter prime (a soft sign spelled in Latin)
    {0x02BA, "'"},    // modifier letter double prime (a hard sign spelled in Latin)
    {0x02BB, "'"},    // modifier letter turned comma
    {0x02BC, "'"},    // modifier letter apostrophe
    {0x02BE, "'"},    // modifier letter right half ring (hamza spelled in Latin)
    {0x02BF, "'"},    // modifier letter left half ring (ayin spelled in Latin)
    {0x2002, " "},    // en space ... hair space
    {0x2003, " "},    {0x2004, " "}, {0x2005, " "}, {0x2006, " "}, {0x2007, " "},
    {0x2008, " "},    {0x2009, " "}, {0x200A, " "}, {0x200B, ""},  // zero width space
    {0x200C, ""},                                                  // zero width non-joiner
    {0x200D, ""},                                                  // zero width joiner
    {0x200E, ""},                                                  // left-to-right mark
    {0x200F, ""},                                                  // right-to-left mark
    {0x2010, "-"},                                                 // hyphen
    {0x2011, "-"},                                                 // non-breaking hyphen
    {0x2012, "-"},                                                 // figure dash
    {0x2013, "-"},                                                 // en dash
    {0x2014, "-"},                                                 // em dash
    {0x2015, "-"},                                                 // horizontal bar
    {0x2018, "'"},                                                 // left single quotation mark
    {0x2019, "'"},                                                 // right single quotation mark
    {0x201A, "'"},                                                 // single low-9 quotation mark
    {0x201B, "'"},     // single high-reversed-9 quotation mark
    {0x201C, "\""},    // left double quotation mark
    {0x201D, "\""},    // right double quotation mark
    {0x201E, "\""},    // double low-9 quotation mark
    {0x201F, "\""},    // double high-reversed-9 quotation mark
    {0x2026, "..."},   // horizontal ellipsis
    {0x202F, " "},     // narrow no-break space
    {0x2032, "'"},     // prime
    {0x2033, "\""},    // double prime
    {0x2039, "<"},     // single left-pointing angle quotation mark
    {0x203A, ">"},     // single right-pointing angle quotation mark
    {0x2043, "-"},     // hyphen bullet
    {0x2044, "/"},     // fraction slash
    {0x205F, " "},     // medium mathematical space
    {0x2060, ""},      // word joiner
    {0x20AC, "EUR"},   // euro sign
    {0x2122, "(TM)"},  // trade mark sign
    {0x2212, "-"},     // minus sign
    {0x2215, "/"},     // division slash
    {0x2217, "*"},     // asterisk operator
    {0xFEFF, ""},      // zero width no-break space (a byte order mark inside a text)
};

template <size_t N>
constexpr bool SortedByCodePoint(const PlainForm (&forms)[N]) {
  for (size_t i = 1; i < N; ++i) {
    if (forms[i - 1].u >= forms[i].u) return false;
  }
  return true;
}
static_assert(SortedByCodePoint(kPlainForms), "kPlainForms is searched by halves");

// The code page byte of the single character that the normal form of the characters is, if any.
std::optional<uint8_t> NormalisedToCp437(const uint32_t* chars, size_t count,
                                         unistring::Form form) {
  uint32_t buffer[8];
  size_t length = std::size(buffer);
  uint32_t* result = unistring::Normalize(form, chars, count, buffer, &length);
  if (result == nullptr) return std::nullopt;
  std::optional<uint8_t> code;
  if (length == 1) code = UnicodeToCp437(result[0]);
  if (result != buffer) std::free(result);
  return code;
}

// A character's code page form from the table, its own byte or its canonical decomposition.
// nullopt when none of them gives one; the empty text for a character left out unreported.
std::optional<std::string> DirectForm(char32_t u) {
  const auto* plain = std::lower_bound(std::begin(kPlainForms), std::end(kPlainForms), u,
                                       [](const PlainForm& f, char32_t c) { return f.u < c; });
  if (plain != std::end(kPlainForms) && plain->u == u) return std::string(plain->text);
  if (u >= 0xFE00 && u <= 0xFE0F) return std::string();  // variation selectors
  if (const auto code = UnicodeToCp437(u)) return std::string(1, static_cast<char>(*code));
  if (u < 0x80 || u > 0x10FFFF) return std::nullopt;
  // A letter with marks: its canonical decomposition is the base letter and the marks. The
  // longest start of it that composes to a character of the code page is taken: the composed
  // form of a compatibility twin (the angstrom sign is A with a ring), else the letter with its
  // first marks (u with diaeresis and acute as u with diaeresis), else the base letter.
  const auto c = static_cast<uint32_t>(u);
  uint32_t decomposed[8];
  size_t length = std::size(decomposed);
  uint32_t* parts = unistring::Normalize(unistring::Form::Nfd, &c, 1, decomposed, &length);
  if (parts == nullptr) return std::nullopt;
  std::optional<std::string> out;
  bool marksOnly = true;
  for (size_t i = 1; i < length; ++i) {
    marksOnly = marksOnly && unistring::IsCategory(parts[i], unistring::Category::M);
  }
  if (marksOnly) {
    for (size_t n = length; n >= 1 && !out; --n) {
      if (const auto code = NormalisedToCp437(parts, n, unistring::Form::Nfc)) {
        out.emplace(1, static_cast<char>(*code));
      }
    }
  }
  if (parts != decomposed) std::free(parts);
  return out;
}

// DirectForm, else the direct forms of every character of its compatibility form (the vulgar
// fractions, superscripts, ligatures, full-width letters, the degree signs with their letter).
std::optional<std::string> LocalForm(char32_t u) {
  if (std::optional<std::string> direct = DirectForm(u)) return direct;
  if (u < 0xA0 || u > 0x10FFFF) return std::nullopt;
  const auto c = static_cast<uint32_t>(u);
  uint32_t buffer[32];
  size_t length = std::size(buffer);
  uint32_t* parts = unistring::Normalize(unistring::Form::Nfkc, &c, 1, buffer, &length);
  if (parts == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (length > 1 || (length == 1 && parts[0] != c)) {
    out.emplace();
    for (size_t i = 0; i < length && out; ++i) {
      if (const std::optional<std::string> part = DirectForm(parts[i])) {
        *out += *part;
      } else {
        out.reset();
      }
    }
    if (out && out->empty()) out.reset();
  }
  if (parts != buffer) std::free(parts);
  return out;
}

// Plain forms for texts that cannot hold control bytes (a menu file line) of the characters the
// code page shows at them, sorted by code point.
constexpr PlainForm kControlGlyphForms[] = {
    {0x2022, "*"},    // bullet
    {0x203C, "!!"},   // double exclamation mark
    {0x2190, "<-"},   // leftwards arrow
    {0x2191, "^"},    // upwards arrow
    {0x2192, "->"},   // rightwards arrow
    {0x2193, "v"},    // downwards arrow
    {0x2194, "<->"},  // left right arrow
    {0x25B2, "^"},    // black up-pointing triangle
    {0x25BA, ">"},    // black right-pointing pointer
    {0x25BC, "v"},    // black down-pointing triangle
    {0x25C4, "<"},    // black left-pointing pointer
    {0x25CB, "o"},    // white circle
};
static_assert(SortedByCodePoint(kControlGlyphForms), "kControlGlyphForms is searched by halves");

// LocalForm, and the plain forms of the control bytes' glyphs when the options want them.
std::optional<std::string> FormWith(char32_t u, const CodePageOptions& options) {
  std::optional<std::string> form = LocalForm(u);
  if (!form || options.controlGlyphs || form->size() != 1 ||
      static_cast<uint8_t>(form->front()) >= 0x20) {
    return form;
  }
  const auto* plain = std::lower_bound(std::begin(kControlGlyphForms), std::end(kControlGlyphForms),
                                       u, [](const PlainForm& f, char32_t c) { return f.u < c; });
  if (plain != std::end(kControlGlyphForms) && plain->u == u) return std::string(plain->text);
  return std::nullopt;
}

bool IsMark(char32_t u) {
  // No mark comes before the combining grave accent: Latin text needs no look-up.
  if (u < 0x0300) return false;
  return unistring::IsCategory(u, unistring::Category::M);
}

bool IsVulgarFraction(char32_t u) {
  return (u >= 0x00BC && u <= 0x00BE) || (u >= 0x2150 && u <= 0x215E) || u == 0x2189;
}

bool IsDigitByte(const std::string& out) {
  return !out.empty() && out.back() >= '0' && out.back() <= '9';
}

// A character that may be the letter of another script, to be spelled in Latin: no control
// character, no character that is already a plain form.
bool MaySpell(char32_t u) {
  return u >= 0xA0 && u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
}

// Appends the plain forms of a Latin spelling without its marks: a spelling's accents are its
// own convention (the tones of pinyin, the lengths of Greek vowels) and say nothing to a cook, so
// ri ben rather than the code page's r with a grave. False when a character of it had no form.
bool AppendSpelling(std::u32string_view latin, const CodePageOptions& options, std::string& out) {
  bool whole = true;
  for (const char32_t u : latin) {
    const auto c = static_cast<uint32_t>(u);
    uint32_t buffer[8];
    size_t length = std::size(buffer);
    uint32_t* parts = unistring::Normalize(unistring::Form::Nfd, &c, 1, buffer, &length);
    if (parts == nullptr) {
      whole = false;
      continue;
    }
    for (size_t i = 0; i < length; ++i) {
      if (IsMark(parts[i])) continue;
      if (const std::optional<std::string> form = FormWith(parts[i], options)) {
        out += *form;
      } else {
        whole = false;
      }
    }
    if (parts != buffer) std::free(parts);
  }
  return whole;
}

struct Decoded {
  size_t offset;
  std::optional<char32_t> u;  // nothing for a malformed byte
};

// Which characters are spelled in Latin: those without a form, and with them the whole word of
// another script they stand in, so that a Greek word is spelled whole rather than in Latin
// letters and the few Greek letters the code page has.
std::vector<bool> ToSpell(const std::vector<Decoded>& chars, const CodePageOptions& options) {
  std::vector<bool> spell(chars.size(), false);
  if (options.latin == nullptr) return spell;
  for (size_t i = 0; i < chars.size(); ++i) {
    spell[i] = chars[i].u && MaySpell(*chars[i].u) && !FormWith(*chars[i].u, options);
  }
  static const uc_script_t* const latin = unistring::Script(U'a');
  static const uc_script_t* const common = unistring::Script(U' ');
  static const uc_script_t* const inherited = unistring::Script(U'\u0301');
  for (size_t start = 0; start < chars.size();) {
    const uc_script_t* script = chars[start].u ? unistring::Script(*chars[start].u) : nullptr;
    if (script == nullptr || script == latin || script == common || script == inherited) {
      ++start;
      continue;
    }
    // The word: letters of this script and the marks on them.
    size_t end = start;
    bool any = false;
    while (end < chars.size() && chars[end].u &&
           (unistring::Script(*chars[end].u) == script ||
            unistring::Script(*chars[end].u) == inherited)) {
      any = any || spell[end];
      ++end;
    }
    if (any) {
      for (size_t k = start; k < end; ++k) spell[k] = MaySpell(*chars[k].u);
    }
    start = end;
  }
  return spell;
}

constexpr char32_t kReplacement = 0xFFFD;

// The form of the single character that chars[from, to) (a letter and the marks after it)
// compose to, if they compose to one that has a form.
std::optional<std::string> ComposedForm(const std::vector<Decoded>& chars, size_t from, size_t to,
                                        const CodePageOptions& options) {
  std::vector<uint32_t> cluster;
  for (size_t k = from; k < to; ++k) cluster.push_back(static_cast<uint32_t>(*chars[k].u));
  uint32_t buffer[8];
  size_t length = std::size(buffer);
  uint32_t* result =
      unistring::Normalize(unistring::Form::Nfc, cluster.data(), cluster.size(), buffer, &length);
  if (result == nullptr) return std::nullopt;
  std::optional<std::string> form;
  if (length == 1) form = FormWith(result[0], options);
  if (result != buffer) std::free(result);
  return form;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t b) {
  return kTable[b];
}

std::optional<uint8_t> UnicodeToCp437(char32_t u) {
  static const Reverse reverse;
  // Common look-alikes that keyboards produce for the Greek letters of the set.
  if (u == 0x03B2) u = 0x00DF;  // beta -> sharp s
  if (u == 0x03BC) u = 0x00B5;  // mu -> micro sign
  const auto* it = std::lower_bound(reverse.entries.begin(), reverse.entries.end(),
                                    std::pair<char32_t, uint8_t>{u, 0});
  if (it == reverse.entries.end() || it->first != u) return std::nullopt;
  return it->second;
}

std::string Cp437PlainForm(char32_t u) {
  return LocalForm(u).value_or(std::string());
}

CodePageText ToCodePage(std::string_view utf8, const CodePageOptions& options) {
  // Printable ASCII is its own code page bytes: most texts are nothing else.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    return {std::string(utf8), {}};
  }
  std::vector<Decoded> chars;
  chars.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t offset = pos;
    chars.push_back({offset, NextUtf8(utf8, pos)});
  }
  const std::vector<bool> spell = ToSpell(chars, options);
  CodePageText text;
  std::string& out = text.bytes;
  out.reserve(utf8.size());
  for (size_t i = 0; i < chars.size();) {
    const Decoded& d = chars[i];
    if (!d.u) {
      text.dropped.push_back({d.offset, kReplacement});
      ++i;
      continue;
    }
    const char32_t u = *d.u;
    if (u == 0x00A0 && options.keepNoBreakSpace) {
      out += '\xFF';
      ++i;
      continue;
    }
    std::optional<std::string> form;
    if (!spell[i]) form = FormWith(u, options);
    if (form) {
      // Marks written after their letter (decomposed text): the letter they compose to, else
      // the letter alone.
      size_t next = i + 1;
      while (next < chars.size() && chars[next].u && IsMark(*chars[next].u)) ++next;
      if (next > i + 1) {
        if (std::optional<std::string> composed = ComposedForm(chars, i, next, options))
          form = composed;
      }
      if (IsVulgarFraction(u) && !UnicodeToCp437(u) && IsDigitByte(out)) out += ' ';
      out += *form;
      i = next;
      continue;
    }
    if (!spell[i]) {
      text.dropped.push_back({d.offset, u});
      ++i;
      continue;
    }
    // The run of characters without a form of their own, spelled in Latin as a whole (a word's
    // spelling may hang on its neighbours, Chinese syllables are set apart by spaces).
    size_t end = i;
    std::u32string run;
    while (end < chars.size() && spell[end]) {
      run += *chars[end].u;
      ++end;
    }
    std::string spelled;
    if (AppendSpelling(options.latin->ToLatin(run), options, spelled)) {
      out += spelled;
    } else {
      // Something in the run has no Latin spelling: one character at a time, to name it.
      for (size_t k = i; k < end; ++k) {
        const std::u32string one(1, *chars[k].u);
        spelled.clear();
        AppendSpelling(options.latin->ToLatin(one), options, spelled);
        if (spelled.empty() && !IsMark(*chars[k].u)) {
          text.dropped.push_back({chars[k].offset, *chars[k].u});
        }
        out += spelled;
      }
    }
    i = end;
  }
  return text;
}

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  // Printable ASCII stands for itself: the run of it at the start is copied whole.
  size_t plain = 0;
  while (plain < bytes.size() && bytes[plain] >= 0x20 && bytes[plain] < 0x7F) ++plain;
  std::string out;
  out.reserve(bytes.size() + (bytes.size() - plain) * 2);
  out.append(bytes.data(), plain);
  for (const char c : bytes.substr(plain)) AppendUtf8(out, kTable[static_cast<uint8_t>(c)]);
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  size_t pos = 0;
  while (pos < utf8.size()) {
    if (const auto u = NextUtf8(utf8, pos)) {
      if (const auto code = UnicodeToCp437(*u)) out.push_back(static_cast<char>(*code));
    }
  }
  return out;
}

std::optional<char32_t> Utf8Decoder::Feed(uint8_t byte) {
  if (pending_ > 0) {
    if (byte >= low_ && byte <= high_) {
      partial_ = Continue(partial_, byte);
      low_ = 0x80;
      high_ = 0xBF;
      if (--pending_ > 0) return std::nullopt;
      return partial_;
    }
    pending_ = 0;  // broken off: the byte starts afresh
  }
  if (byte < 0x80) return byte;
  const std::optional<Lead> lead = LeadOf(byte);
  if (!lead) return std::nullopt;
  partial_ = lead->bits;
  pending_ = lead->extra;
  low_ = lead->low;
  high_ = lead->high;
  return std::nullopt;
}

std::optional<char32_t> NextUtf8(std::string_view text, size_t& pos) {
  const auto b = static_cast<uint8_t>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  const std::optional<Lead> lead = LeadOf(b);
  if (!lead || text.size() - pos <= static_cast<size_t>(lead->extra)) {
    ++pos;
    return std::nullopt;
  }
  char32_t u = lead->bits;
  uint8_t low = lead->low;
  uint8_t high = lead->high;
  for (size_t k = 1; k <= static_cast<size_t>(lead->extra); ++k) {
    const auto c = static_cast<uint8_t>(text[pos + k]);
    if (c < low || c > high) {
      ++pos;
      return std::nullopt;
    }
    u = Continue(u, c);
    low = 0x80;
    high = 0xBF;
  }
  pos += 1 + static_cast<size_t>(lead->extra);
  return u;
}

}  // namespace kc
