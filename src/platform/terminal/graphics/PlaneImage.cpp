#include "platform/terminal/graphics/PlaneImage.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/Palette.h"
#include "platform/frontend/Scaler.h"

namespace kc {

std::optional<CellSize> CellSizeFromWindow(int rows, int columns, int pixelHeight, int pixelWidth) {
  if (rows <= 0 || columns <= 0 || pixelHeight <= 0 || pixelWidth <= 0) return std::nullopt;
  const CellSize cell{pixelWidth / columns, pixelHeight / rows};
  if (cell.width <= 0 || cell.height <= 0) return std::nullopt;
  return cell;
}

bool CellSizeFits(CellSize cell) {
  // Cells of several hundred pixels are no terminal's; they would only make huge pictures.
  return cell.width >= kCellWidth && cell.height >= kCellHeight && cell.width <= 256 &&
         cell.height <= 512;
}

namespace {

// The palette entry (1 or above: 0 is transparent) closest to a colour.
uint8_t NearestColour(const std::vector<Rgb>& palette, Rgb c) {
  size_t best = 1;
  int bestDistance = 1 << 30;
  for (size_t i = 1; i < palette.size(); ++i) {
    const int dr = palette[i].r - c.r, dg = palette[i].g - c.g, db = palette[i].b - c.b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace

std::optional<PlacedImage> PlacePlane(const PixelPlane& plane, CellSize cell, uint8_t background) {
  if (!CellSizeFits(cell)) return std::nullopt;
  int top = kRows, bottom = -1, left = kColumns, right = -1;
  for (int y = 0; y < kPixelHeight; ++y) {
    const uint8_t* line = plane.px.data() + static_cast<size_t>(y) * kPixelWidth;
    const uint8_t* first = std::find_if(line, line + kPixelWidth, [](uint8_t p) { return p; });
    if (first == line + kPixelWidth) continue;
    const uint8_t* last =
        std::find_if(std::make_reverse_iterator(line + kPixelWidth),
                     std::make_reverse_iterator(line), [](uint8_t p) { return p; })
            .base() -
        1;
    const int row = y / kCellHeight;
    top = std::min(top, row);
    bottom = std::max(bottom, row);
    left = std::min(left, static_cast<int>(first - line) / kCellWidth);
    right = std::max(right, static_cast<int>(last - line) / kCellWidth);
  }
  if (bottom < 0) return std::nullopt;

  PlacedImage placed;
  placed.row = top;
  placed.column = left;
  placed.rows = bottom - top + 1;
  placed.columns = right - left + 1;
  IndexedImage& image = placed.image;
  image.width = placed.columns * cell.width;
  image.height = placed.rows * cell.height;
  image.px.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));

  // The boxed cells of the plane as 0xAARRGGBB, unlit pixels fully transparent, scaled as the
  // window scales (repeating pixels at whole multiples). Outside the box nothing is lit, so the
  // filter at its edges sees what it would see in the whole plane.
  const int sourceWidth = placed.columns * kCellWidth;
  const int sourceHeight = placed.rows * kCellHeight;
  std::vector<uint32_t> source(static_cast<size_t>(sourceWidth) *
                               static_cast<size_t>(sourceHeight));
  for (int y = 0; y < sourceHeight; ++y) {
    for (int x = 0; x < sourceWidth; ++x) {
      const uint8_t p = plane.At(left * kCellWidth + x, top * kCellHeight + y) & 15;
      source[static_cast<size_t>(y) * static_cast<size_t>(sourceWidth) + static_cast<size_t>(x)] =
          p != 0 ? ToArgb(kPcPalette[p]) : 0u;
    }
  }
  std::vector<uint32_t> scaled(image.px.size());
  ScalePicture(source.data(), sourceWidth, sourceHeight, sourceWidth, scaled.data(), image.width,
               image.height, image.width);

  // Index 0 stays transparent; the PC colours keep their indices, blends get new ones.
  image.palette.assign(kPcPalette.begin(), kPcPalette.end());
  image.transparent = 0;
  std::unordered_map<uint32_t, uint8_t> indexOf;
  for (uint8_t i = 1; i < 16; ++i) indexOf.emplace(ToArgb(kPcPalette[i]) & 0xFFFFFF, i);
  const Rgb bg = kPcPalette[background & 15];
  for (size_t i = 0; i < scaled.size(); ++i) {
    const uint32_t argb = scaled[i];
    const uint32_t alpha = argb >> 24;
    const uint32_t steps = (alpha * 16 + 127) / 255;  // 0..16
    if (steps == 0) {
      image.px[i] = 0;
      continue;
    }
    // The filter mixed colour with transparent black: the colour over the background is the
    // mixed colour plus the background's share left uncovered.
    auto channel = [&](uint32_t mixed, uint8_t under) {
      const uint32_t straight = std::min<uint32_t>(255, (mixed * 255 + alpha / 2) / alpha);
      return static_cast<uint8_t>((straight * steps + under * (16 - steps) + 8) / 16);
    };
    const Rgb rgb{channel((argb >> 16) & 0xFF, bg.r), channel((argb >> 8) & 0xFF, bg.g),
                  channel(argb & 0xFF, bg.b)};
    const uint32_t key = ToArgb(rgb) & 0xFFFFFF;
    auto it = indexOf.find(key);
    if (it == indexOf.end()) {
      if (image.palette.size() >= 256) {
        image.px[i] = NearestColour(image.palette, rgb);
        continue;
      }
      it = indexOf.emplace(key, static_cast<uint8_t>(image.palette.size())).first;
      image.palette.push_back(rgb);
    }
    image.px[i] = it->second;
  }
  return placed;
}

}  // namespace kc
