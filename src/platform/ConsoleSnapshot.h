// The console snapshot that front ends draw: the text cell grid, the pixel plane of the graphics
// mode, the cursor and the colour shown for index 0. The console model owns the live copy and hands
// a consistent copy to the platform after every change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kc {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kPixelWidth = 640;
constexpr int kPixelHeight = 350;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;
constexpr size_t kCellCount = size_t{kRows} * kColumns;
constexpr size_t kPixelCount = size_t{kPixelWidth} * kPixelHeight;

// Where a cell (row and column from 0) lies in a row-major grid of kColumns, and a pixel in the
// plane. Callers keep the coordinates in range.
constexpr size_t CellIndex(int row, int column) {
  return static_cast<size_t>(row) * kColumns + static_cast<size_t>(column);
}
constexpr size_t PixelIndex(int x, int y) {
  return static_cast<size_t>(y) * kPixelWidth + static_cast<size_t>(x);
}

enum class DisplayMode : uint8_t { Text, Graphics };

// One character cell. In the text mode fg is 0..15, bg 0..7 and blink marks colours 16..31.
// In the graphics mode fg is 0..15, bg is always 0 (shown through the palette entry of index 0)
// and blink is false.
struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = 7;
  uint8_t bg = 0;
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

// Colour indices of the graphics mode's line drawing, one byte per pixel, row-major.
// Index 0 is background; a character written into a cell resets the cell's pixels to 0, so a
// front end composes a cell as its glyph in fg with every non-zero plane pixel drawn on top.
struct PixelPlane {
  std::array<uint8_t, kPixelCount> px{};
  uint8_t At(int x, int y) const { return px[PixelIndex(x, y)]; }
};

struct ConsoleSnapshot {
  DisplayMode mode = DisplayMode::Text;
  std::array<Cell, kCellCount> cells{};
  // Never null once the console exists. A published plane is never written again: any thread
  // may read it for as long as it holds the pointer.
  std::shared_ptr<const PixelPlane> pixels;
  uint8_t paletteZero = 0;  // colour (0..15) shown for index 0 in graphics mode
  int cursorRow = 1;        // 1..25
  int cursorColumn = 1;     // 1..81; 81 is the pending wrap
  int windowTop = 1;
  int windowBottom = 25;
  bool cursorVisible = false;  // only while the line editor runs
  bool insertMode = false;     // cursor shape: half block in insert mode, underline otherwise
  uint64_t version = 0;        // raised by every change

  const Cell& At(int row, int column) const { return cells[CellIndex(row - 1, column - 1)]; }
  // Column where the visible cursor stands (a pending wrap shows on column 80).
  int VisibleCursorColumn() const { return cursorColumn > kColumns ? kColumns : cursorColumn; }
};

}  // namespace kc
