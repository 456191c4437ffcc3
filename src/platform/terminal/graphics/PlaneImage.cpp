#include "platform/terminal/graphics/PlaneImage.h"

#include <algorithm>
#include <cstddef>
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
  // Below half the window's cell no line drawing keeps its lines apart.
  return cell.width >= kCellWidth / 2 && cell.height >= kCellHeight / 2 && cell.width <= 256 &&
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

// A picture of PC colour indices (0: unlit) as a list of columns, which the reduction below
// merges two at a time; a reduction down the picture works on it turned on its side.
struct Columns {
  int height = 0;
  std::vector<std::vector<uint8_t>> column;  // column[x][y]

  uint8_t At(int x, int y) const {
    if (x < 0 || x >= static_cast<int>(column.size())) return 0;  // nothing is lit outside
    return column[static_cast<size_t>(x)][static_cast<size_t>(y)];
  }
};

// Whether the columns x and x + 1 can become one without any line or gap of a row vanishing:
// in every row where they differ, the pixel that goes must belong to a run of two or more of
// its value, so that the run is one pixel shorter but still there. A lit pixel wins over an
// unlit one (a line is never thinned away); of two colours the one whose run would vanish
// stays. The merged column, when it can be made, is written to `merged`.
bool MergeColumns(const Columns& c, int x, std::vector<uint8_t>& merged) {
  merged.resize(static_cast<size_t>(c.height));
  for (int y = 0; y < c.height; ++y) {
    const uint8_t left = c.At(x, y), right = c.At(x + 1, y);
    uint8_t keep = left;
    if (left != right) {
      const bool leftRunGoes = c.At(x - 1, y) != left;    // the left pixel's run is one long
      const bool rightRunGoes = c.At(x + 2, y) != right;  // and the right one's
      if (left == 0) {
        if (leftRunGoes) return false;  // a one-pixel gap would close
        keep = right;
      } else if (right == 0) {
        if (rightRunGoes) return false;
        keep = left;
      } else if (leftRunGoes && rightRunGoes) {
        return false;  // two one-pixel lines of different colours side by side
      } else {
        keep = leftRunGoes ? left : right;
      }
    }
    merged[static_cast<size_t>(y)] = keep;
  }
  return true;
}

// Narrows every cell from `from` columns to `to` by merging neighbouring columns inside the
// cell (MergeColumns), the merges spread over the cell and each placed as near its share as a
// safe merge allows. False when some cell has no safe merge left.
bool ReduceColumns(Columns& c, int from, int to) {
  std::vector<uint8_t> merged;
  const int cells = static_cast<int>(c.column.size()) / from;
  const int merges = from - to;
  for (int cell = 0; cell < cells; ++cell) {
    const int start = cell * to;  // the cell's first column, the cells before it narrowed
    for (int k = 0; k < merges; ++k) {
      const int width = from - k;
      const int ideal = std::min(((2 * k + 1) * to) / (2 * merges), width - 2);
      bool done = false;
      // The pairs nearest the ideal place first: ideal, ideal - 1, ideal + 1, ideal - 2, ...
      for (int step = 0; step < 2 * width && !done; ++step) {
        const int x = ideal + ((step % 2 == 0) ? step / 2 : -(step + 1) / 2);
        if (x < 0 || x > width - 2 || !MergeColumns(c, start + x, merged)) continue;
        const size_t at = static_cast<size_t>(start) + static_cast<size_t>(x);
        c.column[at] = merged;
        c.column.erase(c.column.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        done = true;
      }
      if (!done) return false;
    }
  }
  return true;
}

Columns Turned(const Columns& c) {
  Columns out;
  out.height = static_cast<int>(c.column.size());
  out.column.assign(static_cast<size_t>(c.height), std::vector<uint8_t>(c.column.size()));
  for (size_t x = 0; x < c.column.size(); ++x)
    for (size_t y = 0; y < static_cast<size_t>(c.height); ++y) out.column[y][x] = c.column[x][y];
  return out;
}

// The boxed part of the plane with cells narrower or lower than the window's reduced to
// min(cell, 8x14) without losing a line: columns and rows merged where no line or gap goes
// (a lit pixel always kept), in the PC colours. Nothing when the drawing cannot be reduced so.
std::optional<Columns> ReducedBox(const PixelPlane& plane, int left, int top, int columns, int rows,
                                  CellSize cell) {
  Columns c;
  c.height = rows * kCellHeight;
  c.column.resize(static_cast<size_t>(columns) * static_cast<size_t>(kCellWidth));
  for (int x = 0; x < columns * kCellWidth; ++x) {
    std::vector<uint8_t>& column = c.column[static_cast<size_t>(x)];
    column.resize(static_cast<size_t>(c.height));
    for (int y = 0; y < c.height; ++y) {
      column[static_cast<size_t>(y)] = plane.At(left * kCellWidth + x, top * kCellHeight + y) & 15;
    }
  }
  if (cell.width < kCellWidth && !ReduceColumns(c, kCellWidth, cell.width)) return std::nullopt;
  if (cell.height < kCellHeight) {
    Columns turned = Turned(c);
    if (!ReduceColumns(turned, kCellHeight, cell.height)) return std::nullopt;
    c = Turned(turned);
  }
  return c;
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

  // Index 0 stays transparent; the PC colours keep their indices, blends get new ones.
  image.palette.assign(kPcPalette.begin(), kPcPalette.end());
  image.transparent = 0;

  // Cells narrower or lower than the window's: the box reduced first, keeping every line.
  const int sourceCellWidth = std::min(cell.width, kCellWidth);
  const int sourceCellHeight = std::min(cell.height, kCellHeight);
  std::optional<Columns> reduced;
  if (sourceCellWidth < kCellWidth || sourceCellHeight < kCellHeight) {
    reduced = ReducedBox(plane, left, top, placed.columns, placed.rows, cell);
    if (!reduced) return std::nullopt;
  }
  auto sourceAt = [&](int x, int y) -> uint8_t {
    if (reduced) return reduced->At(x, y);
    return plane.At(left * kCellWidth + x, top * kCellHeight + y) & 15;
  };
  const int sourceWidth = placed.columns * sourceCellWidth;
  const int sourceHeight = placed.rows * sourceCellHeight;
  if (sourceWidth == image.width && sourceHeight == image.height) {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        image.px[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                 static_cast<size_t>(x)] = sourceAt(x, y);
      }
    }
    return placed;
  }

  // The boxed cells as 0xAARRGGBB, unlit pixels fully transparent, scaled as the window scales
  // (repeating pixels at whole multiples). Outside the box nothing is lit, so the filter at its
  // edges sees what it would see in the whole plane.
  std::vector<uint32_t> source(static_cast<size_t>(sourceWidth) *
                               static_cast<size_t>(sourceHeight));
  for (int y = 0; y < sourceHeight; ++y) {
    for (int x = 0; x < sourceWidth; ++x) {
      const uint8_t p = sourceAt(x, y);
      source[static_cast<size_t>(y) * static_cast<size_t>(sourceWidth) + static_cast<size_t>(x)] =
          p != 0 ? ToArgb(kPcPalette[p]) : 0u;
    }
  }
  std::vector<uint32_t> scaled(image.px.size());
  ScalePicture(source.data(), sourceWidth, sourceHeight, sourceWidth, scaled.data(), image.width,
               image.height, image.width);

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
