// Code page 437 and its conversions to and from Unicode and UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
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
      {U'€', ""},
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
