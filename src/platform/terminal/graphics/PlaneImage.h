// Where the graphics mode's line drawing goes as a picture on a terminal that draws pixels: the
// lit part of the 640x350 plane, rounded out to whole character cells and scaled to the
// terminal's own cell size, so that it covers exactly the cells the window would show it in.
#pragma once

#include <optional>

#include "platform/ConsoleSnapshot.h"
#include "platform/terminal/graphics/GraphicsEncoder.h"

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

// Whether the line drawing may be shown at this cell size: from half the window's own 8x14 up to
// sizes of real terminals. Below 8x14 the drawing is reduced without fading a line (PlacePlane),
// which the drawing itself may still forbid.
bool CellSizeFits(CellSize cell);

// The picture and the cells it covers (0-based within the 80x25 grid).
struct PlacedImage {
  int row = 0;
  int column = 0;
  int rows = 0;
  int columns = 0;
  IndexedImage image;  // columns * cell.width by rows * cell.height pixels
};

// The lit cells' bounding box of the plane as a picture, the plane scaled as the window scales
// it (ScalePicture): at whole multiples of 8x14 each pixel repeated, in the PC colours with index
// 0 transparent; at other sizes the filtered edges of a line blended over the background colour
// (the cells' own, PC colour `background`) in sixteen steps, fully transparent ones left out.
// Cells narrower than 8 or lower than 14 pixels first take the drawing reduced cell by cell:
// neighbouring columns (rows) of a cell merged into one where that closes no gap and drops no
// line, a lit pixel winning over an unlit one, so every one-pixel line stays a line of its own
// colour and lines apart stay apart (no averaging, which would fade them). Nothing when no pixel
// is lit, the cell size does not fit or the drawing cannot be reduced so.
std::optional<PlacedImage> PlacePlane(const PixelPlane& plane, CellSize cell,
                                      uint8_t background = 0);

}  // namespace kc
