// Where the graphics mode's line drawing goes as a picture on a terminal that draws pixels: the
// lit part of the 640x350 plane, rounded out to whole character cells and scaled to the
// terminal's own cell size, so that it covers exactly the cells the window would show it in.
#pragma once

#include <optional>

#include "platform/Screen.h"
#include "platform/terminal/GraphicsEncoder.h"

namespace kc {

// The size of one character cell on the terminal, in its pixels.
struct CellSize {
  int width = 0;
  int height = 0;
  bool operator==(const CellSize&) const = default;
};

// The cell size from the terminal's size in cells and in pixels (TIOCGWINSZ); the pixel size
// may include a border narrower than a cell. Nothing when the terminal gives no pixel size.
std::optional<CellSize> CellSizeFromWindow(int rows, int columns, int pixelHeight, int pixelWidth);

// Whether the line drawing can be shown at this cell size without losing a line: every plane
// pixel must get at least one terminal pixel.
bool CellSizeFits(CellSize cell);

// The picture and the cells it covers (0-based within the 80x25 grid).
struct PlacedImage {
  int row = 0;
  int column = 0;
  int rows = 0;
  int columns = 0;
  IndexedImage image;  // columns * cell.width by rows * cell.height pixels
};

// The lit cells' bounding box of the plane as a picture: plane index 0 transparent, the other
// indices in the PC colours. Whole multiples of 8x14 scale by repeating pixels; other sizes take
// for each terminal pixel the plane pixel under its top left corner. Nothing when no pixel is
// lit or the cell size does not fit.
std::optional<PlacedImage> PlacePlane(const PixelPlane& plane, CellSize cell);

}  // namespace kc
