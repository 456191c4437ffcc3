// PSF console fonts (the Linux console's format, versions 1 and 2, plain or gzip-compressed) and
// the 8x14 code page 437 font the window draws with, put together at run time from the Debian
// console fonts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kc {

struct PsfFont {
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;  // (width + 7) / 8; the leftmost pixel is the top bit of a row's first byte
  int glyphCount = 0;
  std::vector<uint8_t> bitmaps;               // glyphCount * height * bytesPerRow
  std::unordered_map<char32_t, int> glyphOf;  // Unicode table: character -> first glyph showing it

  const uint8_t* Glyph(int index) const {
    return bitmaps.data() + static_cast<size_t>(index) * static_cast<size_t>(height) *
                                static_cast<size_t>(bytesPerRow);
  }
  // The glyph that shows a Unicode character, or -1 (also when the font has no Unicode table).
  int GlyphFor(char32_t u) const {
    const auto it = glyphOf.find(u);
    return it == glyphOf.end() ? -1 : it->second;
  }
};

// Parses the bytes of a PSF1 or PSF2 font. Returns the empty text on success, else what is wrong.
std::string ParsePsf(std::string_view bytes, PsfFont& font);
// Reads and parses a PSF file, gzip-compressed or not. Returns the empty text on success.
std::string LoadPsfFile(const std::string& path, PsfFont& font);

// The 256 glyphs of code page 437, 8 pixels wide and 14 high: one byte per pixel row, the
// leftmost pixel in the top bit.
struct Cp437Font {
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 14;
  std::array<std::array<uint8_t, kHeight>, 256> glyphs{};
};

// The codes where code page 865 differs from 437 (865 has Nordic letters there).
constexpr std::array<uint8_t, 3> kCp865Differences = {0x9B, 0x9D, 0xAF};

// Takes all 256 glyphs from an 8x14 font laid out in code page 865 order and replaces the three
// codes where 865 differs from 437 with the glyphs that a Unicode-mapped 8x14 font has for their
// code page 437 characters. Returns the empty text on success.
std::string BuildCp437Font(const PsfFont& cp865, const PsfFont& unicodeFont, Cp437Font& out);

// Where the Debian console fonts live.
constexpr const char* kConsoleFontDir = "/usr/share/consolefonts";

// Loads the code page 437 font from the console fonts in fontDir: cp865-8x14 (package
// console-data) and the first of Uni2-VGA14, Lat15-VGA14 and Uni1-VGA14 (package
// console-setup-linux). On failure returns a message that names the missing package.
std::string LoadCp437Font(const std::string& fontDir, Cp437Font& out);

}  // namespace kc
