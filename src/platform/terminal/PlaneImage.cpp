/*
 * Turns the lit part of the pixel plane into a picture sized for one particular terminal. A cell
 * size is worked out from the window and may be refused as too small or too large, a check
 * PlacePlane makes itself before reading the plane. It then finds the box of lit cells and fills
 * the picture by looking up, for each target pixel, the plane pixel it stands for.
 */
#include "platform/terminal/PlaneImage.h"

#include <algorithm>
#include <vector>

namespace kc {

std::optional<CellSize> CellSizeFromWindow(int rows, int columns, int pixelHeight, int pixelWidth) {
  if (rows <= 0 || columns <= 0 || pixelHeight <= 0 || pixelWidth <= 0) return std::nullopt;
  // The division drops a narrow border: 1286 pixels over 80 columns give 16. Fewer pixels than
  // columns give 0, which the next test turns away.
  const CellSize cell{pixelWidth / columns, pixelHeight / rows};
  if (cell.width <= 0 || cell.height <= 0) return std::nullopt;
  return cell;
}

bool CellSizeFits(CellSize cell) {
  // Cells of several thousand pixels are no terminal's; they would only make huge pictures.
  return cell.width >= kCellWidth && cell.height >= kCellHeight && cell.width <= 256 &&
         cell.height <= 512;
}

std::optional<PlacedImage> PlacePlane(const PixelPlane& plane, CellSize cell) {
  if (!CellSizeFits(cell)) return std::nullopt;
  // The bounds start inside out, so the first lit line sets all four; bottom still at -1 after the
  // loop means nothing was lit.
  int top = kRows, bottom = -1, left = kColumns, right = -1;
  for (int y = 0; y < kPixelHeight; ++y) {
    const uint8_t* line = plane.px.data() + static_cast<size_t>(y) * kPixelWidth;
    const uint8_t* first = std::find_if(line, line + kPixelWidth, [](uint8_t p) { return p; });
    if (first == line + kPixelWidth) continue;
    // base() points one past the lit pixel found from the right, hence the 1 taken off. The search
    // cannot fail, since first has already found one.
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
  image.palette.assign(kPcPalette.begin(), kPcPalette.end());
  image.transparent = 0;
  image.px.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));

  // The plane pixel for each terminal pixel column, and for each row: a cell of the terminal
  // stands for one cell of the plane.
  auto sourceOf = [](int target, int cellTarget, int cellSource, int firstCell) {
    const int cellIndex = target / cellTarget;
    const int within = target % cellTarget;
    // Multiplying before dividing keeps the fraction: with cells 12 pixels wide and left at 12, x
    // = 17 lies 5 into the second cell and reads plane column 13 * 8 + 5 * 8 / 12 = 107.
    return (firstCell + cellIndex) * cellSource + within * cellSource / cellTarget;
  };
  std::vector<int> sourceX(static_cast<size_t>(image.width));
  for (int x = 0; x < image.width; ++x) {
    sourceX[static_cast<size_t>(x)] = sourceOf(x, cell.width, kCellWidth, left);
  }
  for (int y = 0; y < image.height; ++y) {
    const int sy = sourceOf(y, cell.height, kCellHeight, top);
    const uint8_t* src = plane.px.data() + static_cast<size_t>(sy) * kPixelWidth;
    uint8_t* dst = image.px.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width);
    for (int x = 0; x < image.width; ++x) dst[x] = src[sourceX[static_cast<size_t>(x)]] & 15;
  }
  return placed;
}

}  // namespace kc
