/*
 * Reads PSF fonts into memory and assembles the window's 256-glyph font from two of them.
 * LoadCp437Font drives the work: LoadPsfFile unpacks a file, ParsePsf picks the format by its
 * magic bytes, copies the bitmaps and then reads the Unicode table, and BuildCp437Font merges the
 * results. Errors travel upwards as text, with the file's path put in front on the way, and an
 * empty text means success. A font that came with an error may be partly filled and must not be
 * used.
 */
#include "platform/sdl/PsfFont.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/CodePage.h"

namespace kc {

namespace {

constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTab = 0x02;
constexpr uint8_t kPsf1ModeSeq = 0x04;
constexpr uint16_t kPsf1Separator = 0xFFFF;
constexpr uint16_t kPsf1StartSeq = 0xFFFE;

constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasUnicodeTable = 0x01;
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2StartSeq = 0xFE;

// Console fonts are a few kilobytes; anything near this is not one.
constexpr size_t kMaxFontBytes = 4u << 20;

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters. The bytes 20 00 00 00 (hex) give 32; the caller must have checked that four bytes are
// there.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

const uint8_t* Bytes(std::string_view s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

void AddMapping(PsfFont& font, char32_t u, int glyph) {
  // emplace leaves an existing entry alone, so when several glyphs claim a character the lowest
  // glyph index wins.
  font.glyphOf.emplace(u, glyph);
}

// PSF1 table: per glyph, 16-bit little-endian code points up to 0xFFFF; 0xFFFE starts the
// multi-character sequences of that glyph, which a single-character lookup skips.
std::string ParsePsf1Table(std::string_view table, PsfFont& font) {
  const uint8_t* p = Bytes(table);
  size_t pos = 0;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequences = false;
    while (true) {
      // Every glyph needs its closing separator, the last one included; running out of bytes
      // before it is an error.
      if (pos + 2 > table.size()) return "the Unicode table is cut short";
      const uint16_t v = static_cast<uint16_t>(p[pos] | (p[pos + 1] << 8));
      pos += 2;
      if (v == kPsf1Separator) break;
      // The flag is set before the mapping test, so the marker itself is not mapped either. It
      // holds until the separator, as single characters come only before the sequences.
      if (v == kPsf1StartSeq) inSequences = true;
      if (!inSequences) AddMapping(font, v, glyph);
    }
  }
  return {};
}

// PSF2 table: per glyph, UTF-8 characters up to 0xFF; 0xFE starts a multi-character sequence.
std::string ParsePsf2Table(std::string_view table, PsfFont& font) {
  const uint8_t* p = Bytes(table);
  size_t pos = 0;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequences = false;
    while (true) {
      if (pos >= table.size()) return "the Unicode table is cut short";
      const uint8_t b = p[pos];
      // The bytes 0xFF and 0xFE never occur in UTF-8, so both markers can be recognised before
      // decoding.
      if (b == kPsf2Separator) {
        ++pos;
        break;
      }
      if (b == kPsf2StartSeq) {
        inSequences = true;
        ++pos;
        continue;
      }
      // Characters inside a sequence are decoded too, although they are not mapped, to find where
      // the next one begins. The loop relies on NextUtf8 to move pos forward.
      const std::optional<char32_t> u = NextUtf8(table, pos);
      if (!u) return "the Unicode table holds bad UTF-8";
      if (!inSequences) AddMapping(font, *u, glyph);
    }
  }
  return {};
}

std::string TakeBitmaps(std::string_view bytes, size_t offset, PsfFont& font) {
  const size_t glyphBytes =
      static_cast<size_t>(font.height) * static_cast<size_t>(font.bytesPerRow);
  const size_t total = glyphBytes * static_cast<size_t>(font.glyphCount);
  // Testing the offset first keeps the subtraction from wrapping below zero. For 256 glyphs of
  // 8x14, total is 14 * 1 * 256 = 3584 bytes.
  if (offset > bytes.size() || bytes.size() - offset < total) return "the glyphs are cut short";
  font.bitmaps.assign(Bytes(bytes) + offset, Bytes(bytes) + offset + total);
  return {};
}

}  // namespace

std::string ParsePsf(std::string_view bytes, PsfFont& font) {
  // Clears what an earlier parse left behind; otherwise old table entries would survive, since
  // AddMapping does not overwrite.
  font = PsfFont{};
  const uint8_t* p = Bytes(bytes);
  if (bytes.size() >= 4 && std::memcmp(p, kPsf1Magic, 2) == 0) {
    const uint8_t mode = p[2];
    font.width = 8;
    font.height = p[3];
    font.bytesPerRow = 1;
    font.glyphCount = (mode & kPsf1Mode512) ? 512 : 256;
    if (font.height == 0) return "the glyph height is 0";
    if (std::string e = TakeBitmaps(bytes, 4, font); !e.empty()) return e;
    if (mode & (kPsf1ModeHasTab | kPsf1ModeSeq)) {
      // The table follows the bitmaps directly, at 4 + 3584 = 3588 for 256 glyphs of 8x14.
      // TakeBitmaps has already shown that this position lies within the bytes, so substr cannot
      // throw.
      const size_t tableStart = 4 + font.bitmaps.size();
      return ParsePsf1Table(bytes.substr(tableStart), font);
    }
    return {};
  }
  if (bytes.size() >= 32 && std::memcmp(p, kPsf2Magic, 4) == 0) {
    const uint32_t headerSize = Le32(p + 8);
    const uint32_t flags = Le32(p + 12);
    const uint32_t length = Le32(p + 16);
    const uint32_t charSize = Le32(p + 20);
    const uint32_t height = Le32(p + 24);
    const uint32_t width = Le32(p + 28);
    // These limits come before the casts to int and the size calculations, which they keep small:
    // at most 64 rows of 8 bytes for each of 65536 glyphs, or 32 MiB.
    if (width == 0 || height == 0 || width > 64 || height > 64) return "bad glyph size";
    if (length == 0 || length > 65536) return "bad glyph count";
    font.width = static_cast<int>(width);
    font.height = static_cast<int>(height);
    // Rows are padded to whole bytes: a width of 8 takes 1 byte, a width of 9 takes 2.
    font.bytesPerRow = static_cast<int>((width + 7) / 8);
    font.glyphCount = static_cast<int>(length);
    if (charSize != static_cast<uint32_t>(font.height * font.bytesPerRow)) {
      return "the glyph size does not match the width and height";
    }
    // A header longer than 32 bytes is accepted and its extra bytes skipped, as the glyphs start
    // at headerSize. A shorter one would make the glyphs overlap the fields read above.
    if (headerSize < 32) return "bad header size";
    if (std::string e = TakeBitmaps(bytes, headerSize, font); !e.empty()) return e;
    if (flags & kPsf2HasUnicodeTable) {
      const size_t tableStart = headerSize + font.bitmaps.size();
      return ParsePsf2Table(bytes.substr(tableStart), font);
    }
    return {};
  }
  return "not a PSF font";
}

std::string LoadPsfFile(const std::string& path, PsfFont& font) {
  // gzread passes a file that is not compressed through unchanged.
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return path + ": " + std::strerror(errno);
  std::string bytes;
  char buffer[16384];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<size_t>(n));
    // Checked during reading, so a small file that unpacks to something huge stops at most one
    // buffer past the limit.
    if (bytes.size() > kMaxFontBytes) break;
  }
  const bool failed = n < 0;
  gzclose(file);
  if (failed) return path + ": cannot be read or decompressed";
  if (bytes.size() > kMaxFontBytes) return path + ": too large for a console font";
  if (std::string e = ParsePsf(bytes, font); !e.empty()) return path + ": " + e;
  return {};
}

std::string BuildCp437Font(const PsfFont& cp865, const PsfFont& unicodeFont, Cp437Font& out) {
  // Both fonts are checked before any glyph is copied. A width of 8 means one byte per row, which
  // is why copying kHeight bytes below takes exactly one glyph.
  if (cp865.width != Cp437Font::kWidth || cp865.height != Cp437Font::kHeight ||
      cp865.glyphCount < 256) {
    return "the code page 865 font is not an 8x14 font of 256 glyphs";
  }
  if (unicodeFont.width != Cp437Font::kWidth || unicodeFont.height != Cp437Font::kHeight) {
    return "the Unicode font is not an 8x14 font";
  }
  for (size_t code = 0; code < 256; ++code) {
    std::memcpy(out.glyphs[code].data(), cp865.Glyph(static_cast<int>(code)), Cp437Font::kHeight);
  }
  for (uint8_t code : kCp865Differences) {
    const char32_t u = Cp437ToUnicode(code);
    const int glyph = unicodeFont.GlyphFor(u);
    // Returning here leaves the code page 865 glyphs in out, so the caller must not draw with it
    // after an error.
    if (glyph < 0) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(u));
      return std::string("the Unicode font has no glyph for ") + name;
    }
    std::memcpy(out.glyphs[code].data(), unicodeFont.Glyph(glyph), Cp437Font::kHeight);
  }
  return {};
}

std::string LoadCp437Font(const std::string& fontDir, Cp437Font& out) {
  const std::string basePath = fontDir + "/cp865-8x14.psf.gz";
  PsfFont base;
  if (std::string e = LoadPsfFile(basePath, base); !e.empty()) {
    return "cannot load the console font " + e +
           "\n(install the Debian package console-data: "
           "apt-get install --no-install-recommends console-data)";
  }
  std::string firstError;
  // A candidate must both load and have the needed glyphs, else the next is tried. BuildCp437Font
  // rewrites all 256 glyphs on success, so nothing remains of a failed attempt.
  for (const char* name : {"Uni2-VGA14", "Lat15-VGA14", "Uni1-VGA14"}) {
    PsfFont unicodeFont;
    const std::string path = fontDir + "/" + name + ".psf.gz";
    std::string e = LoadPsfFile(path, unicodeFont);
    if (e.empty()) e = BuildCp437Font(base, unicodeFont, out);
    if (e.empty()) return {};
    // Only the first failure is reported, the one for the preferred font.
    if (firstError.empty()) firstError = e;
  }
  return "cannot load the console font " + firstError +
         "\n(install the Debian package console-setup-linux: "
         "apt-get install --no-install-recommends console-setup-linux)";
}

}  // namespace kc
