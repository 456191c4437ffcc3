// Terminal graphics: an indexed picture written as a sixel image (DEC's format, drawn by xterm
// -ti vt340, foot, WezTerm, mlterm, ...) or through the kitty graphics protocol (kitty, WezTerm,
// Ghostty). Pure byte building: nothing here touches the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Palette.h"

namespace kc {

// A picture of palette indices, row-major. Pixels of the transparent index are left as they are
// on the terminal (the cell background shows through).
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> px;   // width * height palette indices
  std::vector<Rgb> palette;  // at most 256 colours
  int transparent = -1;      // the index drawn as nothing, or -1 for none

  uint8_t At(int x, int y) const {
    return px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// A colour channel 0..255 as the percentage sixel colours are given in, rounded to the nearest.
int SixelPercent(uint8_t channel);

// The whole sixel image: DCS introducer with transparent background and 1:1 pixels, the raster
// size, one colour register per palette entry in use (the register is the palette index), the
// bands of six rows with each colour's run-length coded row, and the string terminator.
std::string EncodeSixel(const IndexedImage& image);

// The kitty protocol's image id this program uses for its one picture.
constexpr uint32_t kKittyImageId = 4807;

// Transmits and shows the picture at the cursor as 32-bit RGBA (transparent index with alpha 0),
// zlib-compressed, base64 in chunks of at most 4096 bytes; the cursor does not move, the picture
// lies under the text, and the terminal sends no answer. An earlier picture of the same id is
// replaced.
std::string EncodeKitty(const IndexedImage& image, uint32_t imageId = kKittyImageId);

// Removes the picture and its data from a kitty terminal.
std::string KittyDelete(uint32_t imageId = kKittyImageId);

// Standard base64 with padding.
std::string Base64(const uint8_t* data, size_t size);

}  // namespace kc
