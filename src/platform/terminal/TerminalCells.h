// What the terminal shows for a console snapshot: one (glyph, colours, blink) per cell, worked out
// without touching the terminal. Text cells become their code page 437 glyphs; in the graphics
// mode a cell with lit pixels of the line drawing becomes a box-drawing character in the lines'
// colour, chosen from the cell edges the lines cross.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ConsoleSnapshot.h"

namespace kc {

struct TermCell {
  char32_t glyph = U' ';
  uint8_t fg = 7;  // PC colour 0..15
  uint8_t bg = 0;  // PC colour 0..15
  bool blink = false;
  bool operator==(const TermCell&) const = default;
};

using TermGrid = std::array<TermCell, kCellCount>;

// Which edges of a cell the lit pixels of the line drawing cross into the neighbouring cell.
enum LineEdge : uint8_t {
  kEdgeLeft = 1,
  kEdgeRight = 2,
  kEdgeTop = 4,
  kEdgeBottom = 8,
};

// The box-drawing character for a set of crossed edges (a combination of LineEdge bits); a dot
// for lines that cross no edge.
char32_t LineGlyph(uint8_t edges);

// One cell of the line drawing: whether any of its 8x14 pixels is lit, the edges crossed and the
// colour most of its lit pixels have.
struct LineCell {
  bool lit = false;
  uint8_t edges = 0;
  uint8_t colour = 0;
};

using LineGrid = std::array<LineCell, kCellCount>;

// Looks at every cell of the pixel plane. A line crosses an edge where a lit pixel on the cell's
// border has a lit pixel right across it in the neighbouring cell, so a line that merely runs
// along a border does not count as leaving the cell.
LineGrid AnalyseLines(const PixelPlane& plane);

// The whole picture for a snapshot. `lines` is AnalyseLines of the snapshot's plane (only used in
// the graphics mode), passed in so a caller can keep it while the plane is unchanged.
TermGrid ComposeCells(const ConsoleSnapshot& screen, const LineGrid& lines);
// The same, analysing the plane itself.
TermGrid ComposeCells(const ConsoleSnapshot& screen);

// The ANSI colour number (0..7 normal, 8..15 bright) of a PC colour: the PC order is black,
// blue, green, cyan, red, magenta, brown, grey; the ANSI one black, red, green, yellow, blue,
// magenta, cyan, white.
constexpr std::array<uint8_t, 16> kPcToAnsi = {0, 4,  2,  6,  1, 5,  3,  7,
                                               8, 12, 10, 14, 9, 13, 11, 15};

}  // namespace kc
