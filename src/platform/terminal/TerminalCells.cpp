/*
 * Works out the terminal's cells from a snapshot in two passes. AnalyseLines reduces each cell of
 * the plane to lit or not, crossed edges and one colour; ComposeCells then gives the cell either a
 * line glyph or its character. The first pass goes through the whole plane, so CursesView keeps
 * its result while the plane stays the same and repeats only the second.
 */
#include "platform/terminal/TerminalCells.h"

#include <cstring>

#include "core/CodePage.h"

namespace kc {

char32_t LineGlyph(uint8_t edges) {
  const bool horizontal = (edges & (kEdgeLeft | kEdgeRight)) != 0;
  const bool vertical = (edges & (kEdgeTop | kEdgeBottom)) != 0;
  // A line that only enters from one side still reads best as a straight line.
  if (!vertical) return horizontal ? U'─' : U'·';
  if (!horizontal) return U'│';
  // Both directions are crossed here, which leaves four corners, four tees and the full cross,
  // taken by the default. Right and bottom, 2 | 8 = 10, give the corner open to those two sides.
  switch (edges) {
    case kEdgeRight | kEdgeBottom:
      return U'┌';
    case kEdgeLeft | kEdgeBottom:
      return U'┐';
    case kEdgeRight | kEdgeTop:
      return U'└';
    case kEdgeLeft | kEdgeTop:
      return U'┘';
    case kEdgeLeft | kEdgeRight | kEdgeBottom:
      return U'┬';
    case kEdgeLeft | kEdgeRight | kEdgeTop:
      return U'┴';
    case kEdgeTop | kEdgeBottom | kEdgeRight:
      return U'├';
    case kEdgeTop | kEdgeBottom | kEdgeLeft:
      return U'┤';
    default:
      return U'┼';
  }
}

LineGrid AnalyseLines(const PixelPlane& plane) {
  LineGrid grid{};
  auto lit = [&plane](int x, int y) { return plane.At(x, y) != 0; };
  for (int row = 0; row < kRows; ++row) {
    const int y0 = row * kCellHeight;
    const int y1 = y0 + kCellHeight - 1;
    for (int col = 0; col < kColumns; ++col) {
      const int x0 = col * kCellWidth;
      const int x1 = x0 + kCellWidth - 1;
      // Most cells have no pixel lit: a cell's row of 8 pixels is read as one word.
      static_assert(kCellWidth == sizeof(uint64_t));
      uint64_t any = 0;
      for (int y = y0; y <= y1; ++y) {
        uint64_t eight = 0;
        // memcpy makes no demand on alignment, and the order of the bytes in the word does not
        // matter, as it is only compared with zero.
        std::memcpy(&eight, plane.px.data() + PixelIndex(x0, y), sizeof eight);
        any |= eight;
      }
      if (any == 0) continue;
      std::array<int, 16> counts{};
      int total = 0;
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          const uint8_t p = plane.At(x, y);
          if (p != 0) {
            ++counts[p & 15];
            ++total;
          }
        }
      }
      if (total == 0) continue;
      LineCell& cell = grid[CellIndex(row, col)];
      cell.lit = true;
      for (size_t c = 1; c < 16; ++c) {
        // Only a larger count replaces the colour, so on a tie the lower index stays: five pixels
        // each of 2 and 4 give 2.
        if (counts[c] > counts[cell.colour]) cell.colour = static_cast<uint8_t>(c);
      }
      uint8_t edges = 0;
      for (int y = y0; y <= y1; ++y) {
        // The plane's outer border has no neighbour to read, so a line ending there crosses
        // nothing. With x 4 to 19 lit on one pixel row, the first cell gets right (7 and 8 are
        // lit), the second left and right, the third left, and all three show a horizontal line.
        if (x0 > 0 && lit(x0, y) && lit(x0 - 1, y)) edges |= kEdgeLeft;
        if (x1 < kPixelWidth - 1 && lit(x1, y) && lit(x1 + 1, y)) edges |= kEdgeRight;
      }
      for (int x = x0; x <= x1; ++x) {
        if (y0 > 0 && lit(x, y0) && lit(x, y0 - 1)) edges |= kEdgeTop;
        if (y1 < kPixelHeight - 1 && lit(x, y1) && lit(x, y1 + 1)) edges |= kEdgeBottom;
      }
      cell.edges = edges;
    }
  }
  return grid;
}

TermGrid ComposeCells(const ConsoleSnapshot& screen, const LineGrid& lines) {
  TermGrid grid{};
  const bool graphics = screen.mode == DisplayMode::Graphics;
  for (size_t i = 0; i < grid.size(); ++i) {
    const Cell& cell = screen.cells[i];
    TermCell& out = grid[i];
    if (graphics) {
      // Every background shows the colour of index 0; nothing blinks in this mode.
      out.bg = static_cast<uint8_t>(screen.paletteZero & 15);
      // A lit cell hides the character under it. With an empty grid, as CursesView passes when a
      // picture shows the lines, each cell keeps its character.
      if (lines[i].lit) {
        out.glyph = LineGlyph(lines[i].edges);
        out.fg = lines[i].colour;
      } else {
        out.glyph = Cp437ToUnicode(cell.ch);
        out.fg = static_cast<uint8_t>(cell.fg & 15);
      }
    } else {
      out.glyph = Cp437ToUnicode(cell.ch);
      out.fg = static_cast<uint8_t>(cell.fg & 15);
      out.bg = static_cast<uint8_t>(cell.bg & 7);
      out.blink = cell.blink;
    }
  }
  return grid;
}

TermGrid ComposeCells(const ConsoleSnapshot& screen) {
  if (screen.mode != DisplayMode::Graphics || !screen.pixels) {
    // Without a plane to analyse, an unlit grid makes the graphics mode fall back to the
    // characters; text mode does not read it.
    static const LineGrid kNoLines{};
    return ComposeCells(screen, kNoLines);
  }
  return ComposeCells(screen, AnalyseLines(*screen.pixels));
}

}  // namespace kc
