// Any bytes as a PSF console font file (the window reads them from disk): the parser must not
// fail, and a font it accepts must be whole: its sizes agree with its bitmaps, every glyph it
// maps a character to exists, and every glyph can be read.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/sdl/PsfFont.h"

using kc::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kc::PsfFont font;
  const std::string why =
      kc::ParsePsf(std::string_view(reinterpret_cast<const char*>(data), size), font);
  if (!why.empty()) return 0;
  Check(font.width > 0 && font.height > 0 && font.glyphCount > 0, "an empty font accepted");
  Check(font.bytesPerRow == (font.width + 7) / 8, "the row size does not fit the width");
  const size_t glyphBytes =
      static_cast<size_t>(font.height) * static_cast<size_t>(font.bytesPerRow);
  Check(font.bitmaps.size() == glyphBytes * static_cast<size_t>(font.glyphCount),
        "the bitmaps do not fit the glyph count");
  for (const auto& [u, glyph] : font.glyphOf) {
    Check(glyph >= 0 && glyph < font.glyphCount, "a character maps to no glyph");
  }
  // The last byte of the last glyph lies inside the bitmaps.
  volatile uint8_t last = font.Glyph(font.glyphCount - 1)[glyphBytes - 1];
  (void)last;
  return 0;
}
