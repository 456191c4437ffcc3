// The encoding of the bytes of a file to import: UTF-8, Windows-1252 or code page 437, told apart
// by how each reading of the bytes above 127 fits the text around them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "recipe/TextEncoding.h"

namespace kc::recipe {
namespace {

TEST(TextEncoding, UnicodeTextIsUtf8) {
  const struct {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"Cr\xC3\xA8me fra\xC3\xAE"
       "che",
       "Cr\xC3\xA8me fra\xC3\xAE"
       "che"},
      {"\xEF\xBB\xBFSoup\r\n", "Soup\r\n"},  // the byte order mark is left off
      {"\xEF\xBB\xBF", ""},
      {"plain ASCII", "plain ASCII"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const DecodedText text = DecodeImportBytes(c.bytes);
    EXPECT_EQ(text.utf8, c.utf8) << c.bytes;
    EXPECT_EQ(text.encoding, kUtf8) << c.bytes;
  }
}

TEST(TextEncoding, SingleByteFilesAreReadInTheEncodingThatMakesText) {
  const struct {
    const char* what;
    std::string bytes;
    std::string_view encoding;
    std::string utf8;
  } cases[] = {
      // Windows-1252: its letters between letters, where code page 437 has Greek and frames.
      {"letters",
       "Cr\xE8me fra\xEE"
       "che",
       kWindows1252, "Crème fraîche"},
      {"sharp s",
       "Stra\xDF"
       "e",
       kWindows1252, "Straße"},
      {"Spanish",
       "Jalape\xF1o, a\xF1"
       "ejo",
       kWindows1252, "Jalapeño, añejo"},
      // Its punctuation in 0x80-0x9F: curly quotes, the apostrophe, dashes, the ellipsis, euro.
      {"apostrophe", "Don\x92t stir", kWindows1252, "Don’t stir"},
      {"quotes", "the \x93secret\x94 sauce", kWindows1252, "the “secret” sauce"},
      {"dash", "10 \x96 12 minutes", kWindows1252, "10 – 12 minutes"},
      {"ellipsis", "wait\x85 then serve", kWindows1252, "wait… then serve"},
      {"euro",
       "costs \x80"
       "5",
       kWindows1252, "costs €5"},
      {"degrees",
       "Bake at 180\xB0"
       "C",
       kWindows1252, "Bake at 180°C"},
      {"fraction", "1\xBD cups", kWindows1252, "1½ cups"},
      // Code page 437: the DOS programs' letters between letters.
      {"dos letters",
       "Cr\x8Ame fra\x8C"
       "che",
       kCodePage437, "Crème fraîche"},
      {"dos umlauts",
       "M\x81"
       "sli mit N\x81ssen",
       kCodePage437, "Müsli mit Nüssen"},
      {"dos degrees",
       "350\xF8"
       "F",
       kCodePage437, "350°F"},
      {"dos fraction",
       "1\xAB"
       " c flour",
       kCodePage437, "1½ c flour"},
      {"frame", "\xC9\xCD\xCD\xCD\xBB\r\n\xBA Hi \xBA\r\n\xC8\xCD\xCD\xCD\xBC", kCodePage437,
       "╔═══╗\r\n║ Hi ║\r\n╚═══╝"},
      {"rule", "\xC4\xC4\xC4\xC4 Sauce \xC4\xC4\xC4\xC4", kCodePage437, "──── Sauce ────"},
      {"undefined in 1252",
       "Caf\x90 \x81"
       "ber",
       kCodePage437, "CafÉ über"},
      // Control bytes stay control characters.
      {"controls", "a\x01\tb\x1A\xE9t\xE9", kWindows1252, "a\x01\tb\x1Aété"},
  };
  for (const auto& c : cases) {
    const DecodedText text = DecodeImportBytes(c.bytes);
    EXPECT_EQ(text.encoding, c.encoding) << c.what;
    EXPECT_EQ(text.utf8, c.utf8) << c.what;
  }
}

TEST(TextEncoding, MixedFiles) {
  // A Meal-Master archive from DOS: frames, letters and a degree sign outweigh the odd byte.
  const std::string archive =
      "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n"
      "      Title: Cr\x8Ame br\x96l\x82"
      "e\r\n"
      " Categories: Desserts\r\n"
      "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF\r\n"
      "      2 c  Cr\x8Ame fra\x8C"
      "che\r\n"
      "  Bake at 300\xF8"
      "F.\r\n"
      "MMMMM\r\n";
  DecodedText text = DecodeImportBytes(archive);
  EXPECT_EQ(text.encoding, kCodePage437);
  EXPECT_NE(text.utf8.find("Title: Crème brûlée"), std::string::npos) << text.utf8;
  EXPECT_NE(text.utf8.find("┌──────┐"), std::string::npos) << text.utf8;

  // A Windows file that has one byte of code page 437 among many of its own.
  const std::string windows =
      "Cr\xE8me br\xFBl\xE9"
      "e \x96 Mom\x92s way\r\nS\x81"
      "d\r\n";
  text = DecodeImportBytes(windows);
  EXPECT_EQ(text.encoding, kWindows1252);
  EXPECT_EQ(text.utf8.substr(0, text.utf8.find('\r')), "Crème brûlée – Mom’s way");

  // UTF-8 text with a line pasted in from a Windows file: the UTF-8 characters stay, the
  // stray bytes are read as Windows-1252.
  const std::string pasted =
      "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
      "e, na\xC3\xAFve caf\xC3\xA9\r\nMom\x92s way\r\n";
  text = DecodeImportBytes(pasted);
  EXPECT_EQ(text.encoding, kWindows1252);
  EXPECT_EQ(text.utf8, "Crème brûlée, naïve café\r\nMom’s way\r\n");
}

TEST(TextEncoding, Windows1252Table) {
  EXPECT_EQ(Windows1252ToUnicode(0x80), U'€');
  EXPECT_EQ(Windows1252ToUnicode(0x92), U'’');
  EXPECT_EQ(Windows1252ToUnicode(0x9F), U'Ÿ');
  EXPECT_EQ(Windows1252ToUnicode(0x81), U'\u0081');  // undefined: the C1 control
  EXPECT_EQ(Windows1252ToUnicode(0xE9), U'é');
  EXPECT_EQ(Windows1252ToUnicode('A'), U'A');
}

}  // namespace
}  // namespace kc::recipe
