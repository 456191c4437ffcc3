// PSF font parsing and the code page 437 font built from the Debian console fonts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/CodePage.h"
#include "platform/sdl/PsfFont.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

using test::TempDir;

// Builds PSF1 and PSF2 console fonts byte by byte and checks what the parser, the file loader and
// the code page 437 builder make of them. Glyph rows are derived from the glyph's number, so a
// wrong offset or a wrong glyph shows up as a wrong value. The functions under test return an
// empty string on success and a message otherwise. The last group runs on the fonts installed on
// the machine and compares the finished font with its two sources. The numbers in both formats are
// stored low byte first.
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
// Low byte first as well: a header size of 32 becomes 20 00 00 00.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Glyph g of a synthetic 8-wide font: every row holds g, the first row g ^ 0x5A, so that all
// glyphs differ and rows are told apart.
std::string SyntheticGlyphs(int count, int height) {
  std::string s;
  for (int g = 0; g < count; ++g) {
    // The cast keeps the low 8 bits, so from glyph 256 on the patterns repeat: glyph 300 is filled
    // with 44.
    for (int y = 0; y < height; ++y) s.push_back(static_cast<char>(y == 0 ? (g ^ 0x5A) : g));
  }
  return s;
}

// A PSF1 font of 256 8x14 glyphs. With a table, glyph g maps to U+0100+g, and glyph 7 also to
// U+00A2 and, inside a sequence, to U+0041 (which a single-character lookup must skip).
std::string Psf1(bool withTable) {
  // The four header bytes are the two magic bytes, the mode, where 0x02 announces a table, and the
  // glyph height. The glyphs start at offset 4.
  std::string s = {0x36, 0x04, static_cast<char>(withTable ? 0x02 : 0x00), 14};
  s += SyntheticGlyphs(256, 14);
  if (withTable) {
    for (int g = 0; g < 256; ++g) {
      Put16(s, static_cast<uint16_t>(0x100 + g));
      if (g == 7) {
        Put16(s, 0x00A2);
        // 0xFFFE opens a sequence, here A with a combining acute, which runs to the 0xFFFF that
        // closes the glyph's entry.
        Put16(s, 0xFFFE);
        Put16(s, 0x0041);
        Put16(s, 0x0301);
      }
      Put16(s, 0xFFFF);
    }
  }
  return s;
}

// A PSF2 font of `count` glyphs, width x height, with a UTF-8 table: glyph g maps to U+0100+g,
// glyph 3 also to U+00BB and U+20AC, then a sequence that is skipped.
std::string Psf2(int count, int width, int height, bool withTable, uint32_t headerSize = 32) {
  // Rows are padded to whole bytes: 8 pixels take 1 byte, 12 take 2.
  const int rowBytes = (width + 7) / 8;
  std::string s = {'\x72', '\xB5', '\x4A', '\x86'};
  // After the magic come version, header size, flags, glyph count, bytes per glyph, height and
  // width, 32 bytes in all. The tests patch this header by offset: the flags are at 12 and the
  // bytes per glyph at 20.
  Put32(s, 0);
  Put32(s, headerSize);
  Put32(s, withTable ? 1 : 0);
  Put32(s, static_cast<uint32_t>(count));
  Put32(s, static_cast<uint32_t>(rowBytes * height));
  Put32(s, static_cast<uint32_t>(height));
  Put32(s, static_cast<uint32_t>(width));
  // Fills a header larger than 32 bytes with zeros; the glyphs begin where the header size says,
  // not after the last known field.
  s.resize(headerSize, '\0');
  // Generates count * rowBytes one-byte-wide patterns, so a glyph with two bytes a row is made of
  // two successive patterns.
  s += SyntheticGlyphs(count * rowBytes, height)
           .substr(0, static_cast<size_t>(count * rowBytes * height));
  if (withTable) {
    for (int g = 0; g < count; ++g) {
      std::string utf8;
      AppendUtf8(utf8, static_cast<char32_t>(0x100 + g));
      s += utf8;
      if (g == 3) {
        s += "\xC2\xBB\xE2\x82\xAC";  // U+00BB, U+20AC
        // Split because the A would otherwise count as a further digit of \xFE, the byte that
        // opens a sequence in this table.
        s += "\xFE"
             "A\xCC\x81";  // sequence A + combining acute
      }
      s.push_back('\xFF');
    }
  }
  return s;
}

TEST(ParsePsf, ReadsPsf1GlyphsAndUnicodeTable) {
  PsfFont font;
  ASSERT_EQ(ParsePsf(Psf1(true), font), "");
  EXPECT_EQ(font.width, 8);
  EXPECT_EQ(font.height, 14);
  EXPECT_EQ(font.glyphCount, 256);
  EXPECT_EQ(font.Glyph(200)[0], 200 ^ 0x5A);
  EXPECT_EQ(font.Glyph(200)[13], 200);
  EXPECT_EQ(font.GlyphFor(0x100 + 65), 65);
  EXPECT_EQ(font.GlyphFor(0x00A2), 7);
  EXPECT_EQ(font.GlyphFor(0x0041), -1) << "a character inside a sequence is no mapping";

  ASSERT_EQ(ParsePsf(Psf1(false), font), "");
  // The same font object held a mapping for U+0100 a moment ago, so this also shows that parsing
  // drops the old table.
  EXPECT_EQ(font.GlyphFor(0x100), -1);
  EXPECT_EQ(font.Glyph(255)[1], 255);
}

TEST(ParsePsf, ReadsPsf2GlyphsAndUtf8Table) {
  PsfFont font;
  // 300 glyphs go past what a single byte can index, which the lookup of glyph 299 below relies
  // on.
  ASSERT_EQ(ParsePsf(Psf2(300, 8, 14, true), font), "");
  EXPECT_EQ(font.glyphCount, 300);
  EXPECT_EQ(font.bytesPerRow, 1);
  EXPECT_EQ(font.Glyph(10)[0], 10 ^ 0x5A);
  EXPECT_EQ(font.GlyphFor(0x100 + 299), 299);
  EXPECT_EQ(font.GlyphFor(0x00BB), 3);
  EXPECT_EQ(font.GlyphFor(0x20AC), 3);
  EXPECT_EQ(font.GlyphFor(U'A'), -1);

  // A larger header and a 12-pixel width (two bytes a row).
  ASSERT_EQ(ParsePsf(Psf2(4, 12, 6, false, 40), font), "");
  EXPECT_EQ(font.bytesPerRow, 2);
  EXPECT_EQ(font.height, 6);
  // With 2 bytes a row and 6 rows a glyph takes 12 bytes, and each pattern is 6 bytes long, so
  // glyph 1 begins with pattern 2.
  EXPECT_EQ(font.Glyph(1)[0], 2 ^ 0x5A) << "glyph 1 starts 12 bytes in";
}

TEST(ParsePsf, RejectsBrokenFonts) {
  std::string badCharSize = Psf2(4, 8, 14, false);
  // Offset 20 is the low byte of the glyph size. An 8x14 glyph needs 14 bytes, so 13 contradicts
  // the width and height.
  badCharSize[20] = 13;
  std::string badUtf8 = Psf2(4, 8, 14, true);
  // The table starts after the 32 header bytes and 4 glyphs of 14 bytes, at offset 88. 0xC2
  // announces a two-byte character, but the x after it is no continuation byte.
  badUtf8[32 + 4 * 14] = '\xC2';
  badUtf8[32 + 4 * 14 + 1] = 'x';
  // Both table cuts fall inside an entry. In PSF1 glyphs 0 to 6 use 4 bytes each, so 30 bytes end
  // after glyph 7's first character; in PSF2 an entry here takes 3 bytes, so 5 end before glyph
  // 1's closing byte.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a font", "hello, this is not a console font at all"},
      {"PSF1 glyphs cut short", Psf1(false).substr(0, 4 + 100 * 14)},
      {"PSF1 table cut short", Psf1(true).substr(0, 4 + 256 * 14 + 30)},
      {"PSF1 height 0", std::string("\x36\x04\x00\x00", 4) + std::string(64, '\0')},
      {"PSF2 glyphs cut short", Psf2(4, 8, 14, false).substr(0, 32 + 3 * 14)},
      {"PSF2 table cut short", Psf2(4, 8, 14, true).substr(0, 32 + 4 * 14 + 5)},
      {"PSF2 glyph size mismatch", badCharSize},
      {"PSF2 bad UTF-8", badUtf8},
  };
  for (const auto& c : cases) {
    PsfFont font;
    EXPECT_NE(ParsePsf(c.bytes, font), "") << c.name;
  }
}

// The assertions need a function returning void, and a failing one leaves this helper, not the
// test that called it.
void WriteGzip(const std::string& path, const std::string& bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  gzclose(f);
}

void WritePlain(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST(LoadPsfFile, ReadsCompressedAndPlainFilesAndNamesTheMissingOne) {
  TempDir dir;
  WriteGzip(dir.File("a.psf.gz"), Psf2(256, 8, 14, true));
  WritePlain(dir.File("b.psf"), Psf1(true));
  PsfFont font;
  ASSERT_EQ(LoadPsfFile(dir.File("a.psf.gz"), font), "");
  EXPECT_EQ(font.GlyphFor(0x00BB), 3);
  ASSERT_EQ(LoadPsfFile(dir.File("b.psf"), font), "");
  EXPECT_EQ(font.GlyphFor(0x00A2), 7);
  const std::string missing = LoadPsfFile(dir.File("none.psf.gz"), font);
  EXPECT_NE(missing.find("none.psf.gz"), std::string::npos) << missing;
}

TEST(BuildCp437Font, TakesTheBaseFontAndPatchesTheThreeCodesFromTheUnicodeFont) {
  PsfFont base;
  // This base has no table, so its glyphs must be taken by position, with the code as the index.
  ASSERT_EQ(ParsePsf(Psf1(false), base), "");
  // A Unicode font whose glyphs 10, 11, 12 show cent, yen and the right guillemet.
  std::string bytes = Psf2(16, 8, 14, false);
  // Sets the flag by hand, because asking Psf2 for a table would write its own mappings; the loop
  // below appends the wanted ones after the glyphs.
  bytes[12] = 1;  // has a table
  for (int g = 0; g < 16; ++g) {
    const char32_t u = g == 10   ? 0xA2
                       : g == 11 ? 0xA5
                       : g == 12 ? 0xBB
                                 : 0x2000 + static_cast<char32_t>(g);
    AppendUtf8(bytes, u);
    bytes.push_back('\xFF');
  }
  PsfFont unicodeFont;
  ASSERT_EQ(ParsePsf(bytes, unicodeFont), "");

  Cp437Font out;
  ASSERT_EQ(BuildCp437Font(base, unicodeFont, out), "");
  EXPECT_EQ(out.glyphs[0x9B][0], 10 ^ 0x5A);
  EXPECT_EQ(out.glyphs[0x9D][0], 11 ^ 0x5A);
  EXPECT_EQ(out.glyphs[0xAF][0], 12 ^ 0x5A);
  // Takes both ends of the range, the letter A and the direct neighbours of the patched codes,
  // where a patch that is off by one would show.
  for (const size_t code : {0x00u, 0x41u, 0x9Au, 0x9Cu, 0x9Eu, 0xAEu, 0xB0u, 0xFFu}) {
    EXPECT_EQ(out.glyphs[code][0], code ^ 0x5A) << code;
    EXPECT_EQ(out.glyphs[code][13], code) << code;
  }

  PsfFont noYen = unicodeFont;
  // Without a glyph for yen the build must fail and name the character, not leave the base font's
  // glyph in its place.
  noYen.glyphOf.erase(0xA5);
  EXPECT_NE(BuildCp437Font(base, noYen, out).find("U+00A5"), std::string::npos);
  PsfFont wrongSize;
  // 16 rows where the base has to have 14.
  ASSERT_EQ(ParsePsf(Psf2(256, 8, 16, true), wrongSize), "");
  EXPECT_NE(BuildCp437Font(wrongSize, unicodeFont, out), "");
}

TEST(LoadCp437Font, NamesThePackageOfTheMissingFont) {
  TempDir dir;
  Cp437Font out;
  const std::string noBase = LoadCp437Font(dir.Path(), out);
  EXPECT_NE(noBase.find("console-data"), std::string::npos) << noBase;
  // With the base font in place the search gets one step further, so the second message is about
  // the Unicode font.
  WriteGzip(dir.File("cp865-8x14.psf.gz"), Psf1(false));
  const std::string noUnicode = LoadCp437Font(dir.Path(), out);
  EXPECT_NE(noUnicode.find("console-setup-linux"), std::string::npos) << noUnicode;
}

// The installed Debian fonts: what the window really draws with.
class InstalledFont : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string e = LoadCp437Font(kConsoleFontDir, font_);
    ASSERT_EQ(e, "") << "the window's font needs the Debian packages console-data and "
                        "console-setup-linux";
    // Both sources are loaded again on their own, so that the tests can compare the finished font
    // with them byte by byte.
    ASSERT_EQ(LoadPsfFile(std::string(kConsoleFontDir) + "/cp865-8x14.psf.gz", cp865_), "");
    ASSERT_EQ(LoadPsfFile(std::string(kConsoleFontDir) + "/Uni2-VGA14.psf.gz", uni2_), "");
  }
  bool Blank(int code) const {
    for (uint8_t row : font_.glyphs[static_cast<size_t>(code)]) {
      if (row != 0) return false;
    }
    return true;
  }
  Cp437Font font_;
  PsfFont cp865_;
  PsfFont uni2_;
};

TEST_F(InstalledFont, EveryCodeHasAGlyph) {
  // 0, the space and 255 (no-break space) are blank in code page 437; every other code shows.
  for (int code = 0; code < 256; ++code) {
    // Comparing the two conditions for equality catches both faults: a code that shows nothing and
    // a blank code that shows something.
    EXPECT_EQ(Blank(code), code == 0 || code == 32 || code == 255) << "code " << code;
  }
}

TEST_F(InstalledFont, PatchedCodesShowCentYenAndRightGuillemet) {
  const struct {
    uint8_t code;
    char32_t u;
  } patched[] = {{0x9B, 0xA2}, {0x9D, 0xA5}, {0xAF, 0xBB}};
  for (const auto& p : patched) {
    // Ties the table above to the program's own mapping, so the two cannot drift apart unnoticed.
    ASSERT_EQ(Cp437ToUnicode(p.code), p.u);
    const int glyph = uni2_.GlyphFor(p.u);
    // GlyphFor gives -1 for a missing character, which must not reach Glyph as an index.
    ASSERT_GE(glyph, 0);
    EXPECT_EQ(0, std::memcmp(font_.glyphs[p.code].data(), uni2_.Glyph(glyph), 14))
        << "code " << int{p.code};
    // Without this, a source font that happened to hold the right glyph already would let the test
    // pass with no patch made.
    EXPECT_NE(0, std::memcmp(font_.glyphs[p.code].data(), cp865_.Glyph(p.code), 14))
        << "code " << int{p.code} << " still shows the code page 865 letter";
  }
}

TEST_F(InstalledFont, OtherCodesComeFromTheCodePage865Font) {
  for (int code = 0; code < 256; ++code) {
    if (code == 0x9B || code == 0x9D || code == 0xAF) continue;
    EXPECT_EQ(0,
              std::memcmp(font_.glyphs[static_cast<size_t>(code)].data(), cp865_.Glyph(code), 14))
        << code;
  }
}

}  // namespace
}  // namespace kc
