// Code page 437 and its conversions to and from Unicode and UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CodePage.h"

namespace kc {
namespace {

TEST(CodePage, EveryByteRoundTripsThroughUnicodeAndUtf8) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    const char32_t u = Cp437ToUnicode(byte);
    // Byte 0 shows as a blank, which reads back as the space; every other byte is its own glyph.
    const uint8_t back = b == 0 ? 0x20 : byte;
    EXPECT_EQ(UnicodeToCp437(u), std::optional<uint8_t>(back)) << "byte " << b;
    if (b != 0) {
      EXPECT_TRUE(seen.insert(u).second) << "byte " << b << " repeats a glyph";
    }

    const std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    size_t pos = 0;
    EXPECT_EQ(NextUtf8(utf8, pos), std::optional<char32_t>(u)) << "byte " << b;
    EXPECT_EQ(pos, utf8.size()) << "byte " << b;
    EXPECT_EQ(Utf8ToCp437(utf8), std::string(1, static_cast<char>(back))) << "byte " << b;
  }
  // All 256 at once, as a text.
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
}

TEST(CodePage, KnownGlyphsAndLookAlikes) {
  EXPECT_EQ(Cp437ToUnicode(1), U'\u263A');                             // smiling face
  EXPECT_EQ(Cp437ToUnicode(0x1B), U'\u2190');                          // left arrow
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');                          // house
  EXPECT_EQ(Cp437ToUnicode(0xC9), U'\u2554');                          // double box corner
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');                          // no-break space
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), std::optional<uint8_t>(0xE1));  // beta as sharp s
  EXPECT_EQ(UnicodeToCp437(U'\u03BC'), std::optional<uint8_t>(0xE6));  // mu as micro sign
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);                  // no euro sign
  EXPECT_EQ(UnicodeToCp437(0), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(0x110000), std::nullopt);
}

TEST(CodePage, AppendUtf8WritesEveryLength) {
  const struct {
    char32_t u;
    const char* utf8;
  } cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    AppendUtf8(out, c.u);
    EXPECT_EQ(out, std::string("x") + c.utf8) << std::hex << static_cast<uint32_t>(c.u);
    size_t pos = 1;
    EXPECT_EQ(NextUtf8(out, pos), std::optional<char32_t>(c.u));
    EXPECT_EQ(pos, out.size());
  }
}

TEST(CodePage, Utf8ToCp437MapsAndDropsWhatTheCodePageLacks) {
  const struct {
    const char* utf8;
    std::string cp437;
  } cases[] = {
      {"Hello, World!", "Hello, World!"},
      {"\xC3\xA9", "\x82"},                          // é
      {"\xC3\xB1\xC3\x91", "\xA4\xA5"},              // ñ Ñ
      {"\xC2\xA2\xC2\xA5\xC2\xBB", "\x9B\x9D\xAF"},  // ¢ ¥ »
      {"\xE2\x96\x91", "\xB0"},                      // light shade
      {"\xCF\x80", "\xE3"},                          // π
      {"a\xE2\x82\xAC"
       "b",
       "ab"},                      // € is not in the code page
      {"\xF0\x9F\x98\x80", ""},    // an emoji
      {"x\xC3", "x"},              // cut short
      {"\xC3(y", "(y"},            // malformed continuation
      {"\x80z", "z"},              // stray continuation byte
      {"\xC0\xAF!", "!"},          // an overlong '/'
      {"\xE0\x81\x81q", "q"},      // an overlong 'A'
      {"\xED\xA0\x80r", "r"},      // a surrogate
      {"\xF4\x90\x80\x80s", "s"},  // above U+10FFFF
      {"\xF5\x80\x80\x80t", "t"},  // a lead byte of nothing
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
  EXPECT_EQ(Utf8ToCp437(std::string("a\0b", 3)), "ab");  // U+0000 has no glyph of its own
}

// The decoder fed one byte at a time agrees with decoding the whole text, whatever the bytes.
std::vector<char32_t> FeedAll(const std::string& bytes) {
  Utf8Decoder decoder;
  std::vector<char32_t> out;
  for (const char c : bytes) {
    if (const auto u = decoder.Feed(static_cast<uint8_t>(c))) out.push_back(*u);
  }
  return out;
}

std::vector<char32_t> DecodeAll(const std::string& bytes) {
  std::vector<char32_t> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (const auto u = NextUtf8(bytes, pos)) out.push_back(*u);
  }
  return out;
}

TEST(CodePage, DecoderFedByteByByteMatchesWholeText) {
  const std::vector<std::string> texts = {
      "plain",
      "\xC3\xA9t\xC3\xA9",
      "\xE2\x96\x91\xF0\x9F\x98\x80",
      "\xC3",
      "\xC3(",
      "\xE2\x96(",
      "\xC3\xC3\xA9",
      "\xF0\x9F\x98",
      "\x80\xBF\xFE\xFF",
      "\xE0\x80\x80\xED\xBF\xBF\xF4\x90\x80\x80",
  };
  for (const std::string& t : texts) EXPECT_EQ(FeedAll(t), DecodeAll(t)) << t;
  EXPECT_EQ(FeedAll("\xC3\xA9"), std::vector<char32_t>{0xE9});
  EXPECT_EQ(FeedAll("\xC3(\xE2\x96\x91"), (std::vector<char32_t>{U'(', 0x2591}));

  Utf8Decoder decoder;
  EXPECT_FALSE(decoder.Feed(0xE2));
  EXPECT_TRUE(decoder.Pending());
  decoder.Reset();
  EXPECT_FALSE(decoder.Pending());
  EXPECT_FALSE(decoder.Feed(0x96));  // a stray continuation once the start is dropped
  EXPECT_EQ(decoder.Feed('k'), std::optional<char32_t>(U'k'));
}

}  // namespace
}  // namespace kc

namespace kc {
namespace {

TEST(CodePage, PlainFormsOfWhatTheCodePageLacks) {
  const struct {
    char32_t u;
    const char* bytes;
  } cases[] = {
      // Letters the code page has are kept.
      {U'a', "a"},
      {U'é', "\x82"},
      {U'å', "\x86"},
      {U'æ', "\x91"},
      {U'ö', "\x94"},
      {U'ü', "\x81"},
      {U'ñ', "\xA4"},
      {U'ß', "\xE1"},
      {U'Å', "\x8F"},
      {U'Ç', "\x80"},
      // Letters with a mark it lacks: the base letter.
      {U'ø', "o"},
      {U'Ø', "O"},
      {U'ã', "a"},
      {U'õ', "o"},
      {U'À', "A"},
      {U'Ê', "E"},
      {U'Ó', "O"},
      {U'ł', "l"},
      {U'Ł', "L"},
      {U'ő', "o"},
      {U'š', "s"},
      {U'Č', "C"},
      {U'ę', "e"},
      {U'ț', "t"},
      {U'đ', "d"},
      {U'ı', "i"},
      // Two marks: the letter with the first of them when the code page has it.
      {U'\u01D8', "\x81"},  // u with diaeresis and acute
      {U'\u212B', "\x8F"},  // the angstrom sign is A with a ring
      {U'\u2126', "\xEA"},  // the ohm sign is omega
      // Typographic punctuation and spaces.
      {U'‘', "'"},
      {U'’', "'"},
      {U'‚', "'"},
      {U'′', "'"},
      {U'“', "\""},
      {U'”', "\""},
      {U'„', "\""},
      {U'″', "\""},
      {U'–', "-"},
      {U'—', "-"},
      {U'‒', "-"},
      {U'−', "-"},
      {U'…', "..."},
      {U'\u00A0', " "},
      {U'\u2009', " "},
      {U'\u202F', " "},
      // Nothing near it.
      {U'€', "EUR"},
      {U'\U0001F600', ""},
      {U'中', ""},
      {U'\u0301', ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437PlainForm(c.u), c.bytes) << "U+" << std::hex << static_cast<uint32_t>(c.u);
  }
  // Every glyph of the code page is entered as its own byte, but the no-break space (255).
  for (int b = 1; b < 255; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    EXPECT_EQ(Cp437PlainForm(Cp437ToUnicode(byte)), std::string(1, static_cast<char>(byte))) << b;
  }
}

}  // namespace
}  // namespace kc

namespace kc {
namespace {

// Bytes of the code page shown as escapes in a failure.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

TEST(ToCodePage, EveryCharacterComesThroughAsItsForm) {
  const struct {
    const char* utf8;
    const char* bytes;
  } cases[] = {
      // Vulgar fractions: spelled with a slash, set off from a number before them by a space;
      // the two the code page has stay its own.
      {"¾ cup butter", "3/4 cup butter"},
      {"⅓ ⅔ ⅛ ⅕ ⅚", "1/3 2/3 1/8 1/5 5/6"},
      {"1⅓ cups", "1 1/3 cups"},
      {"2¾", "2 3/4"},
      {"a⅓", "a1/3"},
      {"½ ¼ 1½", "\xAB \xAC 1\xAB"},
      {"1⁄3", "1/3"},  // the fraction slash
      {"↉", "0/3"},
      // Ligatures; the ones the code page has stay.
      {"œuf Œuvre", "oeuf OEuvre"},
      {"ﬁne ﬂour ﬀ", "fine flour ff"},
      {"Straße æble Æble",
       "Stra\xE1"
       "e \x91"
       "ble \x92"
       "ble"},
      // Signs.
      {"350℉ 180℃",
       "350\xF8"
       "F 180\xF8"
       "C"},
      {"20 × 30", "20 x 30"},
      {"Kelvorath™ Cook® ©2026", "Kelvorath(TM) Cook(R) (C)2026"},
      {"• salt", "\x07 salt"},  // the code page's bullet is byte 7, as the screens show it
      {"5 €", "5 EUR"},
      {"m² m³ x¹ H₂O", "m\xFD m3 x1 H2O"},
      {"ｆｕｌｌ", "full"},  // full-width letters
      {"°", "\xF8"},
      // Letters written with their marks after them.
      {"Cre\u0300me bru\u0302le\u0301e",
       "Cr\x8Ame br\x96l\x82"
       "e"},
      {"o\u0304", "o"},  // a mark the code page lacks: the letter alone
      // Invisible format characters are left out.
      {"soft\u00ADhyphen zero\u200Bwidth", "softhyphen zerowidth"},
      {"\uFEFFstart", "start"},
      // Kept as today: the quote, the punctuation plain forms, look-alike Greek.
      {"say \"when\"", "say \"when\""},
      {"it’s “done” – 2…3", "it's \"done\" - 2...3"},
      {"\u03BCg \u03B2", "\xE6g \xE1"},
  };
  for (const auto& c : cases) {
    const CodePageText text = ToCodePage(c.utf8);
    EXPECT_EQ(Escaped(text.bytes), Escaped(c.bytes)) << c.utf8;
    EXPECT_TRUE(text.dropped.empty()) << c.utf8;
  }
}

TEST(ToCodePage, WhatHasNoFormIsReportedWithItsPlace) {
  const struct {
    std::string utf8;
    const char* bytes;
    std::vector<DroppedCharacter> dropped;
  } cases[] = {
      {"a😀b", "ab", {{1, U'\U0001F600'}}},
      {"Борщ", "", {{0, U'Б'}, {2, U'о'}, {4, U'р'}, {6, U'щ'}}},  // no transliterator
      {"x\xC3(y", "x(y", {{1, U'\uFFFD'}}},                        // a malformed byte
      {"tab\there", "tabhere", {{3, U'\t'}}},                      // control characters
      {std::string("a\0b", 3), "ab", {{1, U'\0'}}},
      {"\u0301", "", {{0, U'\u0301'}}},  // a mark with nothing before it
  };
  for (const auto& c : cases) {
    const CodePageText text = ToCodePage(c.utf8);
    EXPECT_EQ(text.bytes, c.bytes) << c.utf8;
    EXPECT_EQ(text.dropped, c.dropped) << c.utf8;
  }
}

TEST(ToCodePage, OptionsForTheMenuFile) {
  CodePageOptions stored;
  stored.keepNoBreakSpace = true;
  stored.controlGlyphs = false;
  EXPECT_EQ(ToCodePage("a\u00A0b").bytes, "a b");
  EXPECT_EQ(ToCodePage("a\u00A0b", stored).bytes,
            "a\xFF"
            "b");
  // The glyphs of control bytes: their plain forms, else left out and named.
  const CodePageText text = ToCodePage("• salt → pan ☺!", stored);
  EXPECT_EQ(text.bytes, "* salt -> pan !");
  EXPECT_EQ(text.dropped, (std::vector<DroppedCharacter>{{17, U'☺'}}));
  EXPECT_EQ(ToCodePage("→").bytes, "\x1A");  // the screens show it as the code page does
}

// A transliterator that spells from a table, one character at a time, and records each call.
class TableLatin final : public LatinTransliterator {
 public:
  std::u32string ToLatin(std::u32string_view text) override {
    calls.emplace_back(text);
    std::u32string out;
    for (const char32_t c : text) {
      if (c == U'Б') {
        out += U"B";
      } else if (c == U'щ') {
        out += U"ŝ";  // a letter with a mark the code page lacks, as ICU spells it
      } else if (c == U'日') {
        out += U"rì ";
      } else if (c == U'ь') {
        out += U"ʹ";
      } else if (c == U'\u05B8') {
        // the Hebrew vowel point qamats: left out as a mark
      } else {
        out += c;
      }
    }
    return out;
  }
  std::vector<std::u32string> calls;
};

TEST(ToCodePage, OtherScriptsAreSpelledInLatinRunByRun) {
  TableLatin latin;
  CodePageOptions options;
  options.latin = &latin;
  CodePageText text = ToCodePage("Бщь soup 日", options);
  EXPECT_EQ(text.bytes, "Bs' soup ri ");
  EXPECT_TRUE(text.dropped.empty());
  EXPECT_EQ(latin.calls, (std::vector<std::u32string>{U"Бщь", U"日"})) << "one call a run";

  // A run with something it cannot spell: one character at a time, the one left named.
  latin.calls.clear();
  text = ToCodePage("Б😀щ", options);
  EXPECT_EQ(text.bytes, "Bs");
  EXPECT_EQ(text.dropped, (std::vector<DroppedCharacter>{{2, U'\U0001F600'}}));
  EXPECT_EQ(latin.calls.size(), 4u);

  // A mark the spelling leaves is dropped without a word.
  text = ToCodePage("Б\u05B8", options);
  EXPECT_EQ(text.bytes, "B");
  EXPECT_TRUE(text.dropped.empty());

  // A spelling for the menu file holds no glyph of a control byte either.
  CodePageOptions stored = options;
  stored.controlGlyphs = false;
  text = ToCodePage("Б↨", stored);
  EXPECT_EQ(text.bytes, "B");
  EXPECT_EQ(text.dropped, (std::vector<DroppedCharacter>{{2, U'↨'}}));

  // Text the code page holds never asks for a spelling.
  latin.calls.clear();
  EXPECT_EQ(ToCodePage("Crème ⅓ ™", options).bytes, "Cr\x8Ame 1/3 (TM)");
  EXPECT_TRUE(latin.calls.empty());
}

}  // namespace
}  // namespace kc
