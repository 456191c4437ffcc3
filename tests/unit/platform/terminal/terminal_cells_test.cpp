// What the terminal shows for a snapshot: code page 437 glyphs and colours of text cells, and the
// line drawing of the graphics mode as box-drawing characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "core/CodePage.h"
#include "platform/terminal/TerminalCells.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

void Line(PixelPlane& plane, int x1, int y1, int x2, int y2, uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) plane.px[PixelIndex(x, y)] = colour;
}

void Box(PixelPlane& plane, int x1, int y1, int x2, int y2, uint8_t colour) {
  Line(plane, x1, y1, x2, y1, colour);
  Line(plane, x1, y2, x2, y2, colour);
  Line(plane, x1, y1, x1, y2, colour);
  Line(plane, x2, y1, x2, y2, colour);
}

// Row (0-based) of the composed grid, columns [0, width), as UTF-8.
std::string GlyphRow(const TermGrid& grid, int row, int width = kColumns) {
  std::string out;
  for (int col = 0; col < width; ++col) {
    AppendUtf8(out, grid[CellIndex(row, col)].glyph);
  }
  return out;
}

const TermCell& At(const TermGrid& grid, int row, int col) {
  return grid[CellIndex(row, col)];
}

ConsoleSnapshot GraphicsScreen(std::shared_ptr<PixelPlane> plane) {
  ConsoleSnapshot screen;
  screen.mode = DisplayMode::Graphics;
  for (Cell& cell : screen.cells) cell = Cell{' ', 15, 0, false};
  screen.pixels = std::move(plane);
  return screen;
}

TEST(TerminalLineGlyph, EveryEdgeCombinationHasItsGlyph) {
  const char32_t expected[16] = {
      U'·', U'─', U'─', U'─',  // none, L, R, LR
      U'│', U'┘', U'└', U'┴',  // T, TL, TR, TLR
      U'│', U'┐', U'┌', U'┬',  // B, BL, BR, BLR
      U'│', U'┤', U'├', U'┼',  // TB, TBL, TBR, all
  };
  for (uint8_t edges = 0; edges < 16; ++edges) {
    EXPECT_EQ(LineGlyph(edges), expected[edges]) << "edges " << int{edges};
  }
}

// Two boxes side by side sharing one side, a line across both, a lone pixel and a line that runs
// along a cell border.
TEST(TerminalCells, SyntheticBoxesBecomeBoxDrawing) {
  auto plane = std::make_shared<PixelPlane>();
  Box(*plane, 12, 20, 43, 60, 9);       // cells: columns 1..5, rows 1..4
  Box(*plane, 43, 20, 75, 60, 9);       // columns 5..9, sharing column 5
  Line(*plane, 12, 40, 75, 40, 9);      // across both through row 2
  Line(*plane, 100, 100, 100, 100, 4);  // one pixel in row 7, column 12
  Line(*plane, 7, 150, 7, 200, 2);      // along the right border of column 0, rows 10..14
  const ConsoleSnapshot screen = GraphicsScreen(plane);
  const TermGrid grid = ComposeCells(screen);

  EXPECT_EQ(GlyphRow(grid, 0, 11), "           ");
  EXPECT_EQ(GlyphRow(grid, 1, 11), " ┌───┬───┐ ");
  EXPECT_EQ(GlyphRow(grid, 2, 11), " ├───┼───┤ ");
  EXPECT_EQ(GlyphRow(grid, 3, 11), " │   │   │ ");
  EXPECT_EQ(GlyphRow(grid, 4, 11), " └───┴───┘ ");
  EXPECT_EQ(GlyphRow(grid, 5, 11), "           ");
  EXPECT_EQ(At(grid, 7, 12).glyph, U'·');
  for (int row = 10; row <= 14; ++row) {
    EXPECT_EQ(GlyphRow(grid, row, 2), "│ ") << "row " << row;
  }
  EXPECT_EQ(GlyphRow(grid, 15, 2), "  ");

  // The lines' own colours; backgrounds show the colour of index 0.
  EXPECT_EQ(At(grid, 1, 1).fg, 9);
  EXPECT_EQ(At(grid, 7, 12).fg, 4);
  EXPECT_EQ(At(grid, 12, 0).fg, 2);
  EXPECT_EQ(At(grid, 1, 1).bg, 0);
}

TEST(TerminalCells, GraphicsTextShowsWhereNoLineIsLit) {
  auto plane = std::make_shared<PixelPlane>();
  Box(*plane, 0, 0, 639, 349, 14);  // the outline of the whole screen
  ConsoleSnapshot screen = GraphicsScreen(plane);
  screen.paletteZero = 1;
  screen.cells[static_cast<size_t>(5) * kColumns + 10] = Cell{'A', 12, 0, false};
  screen.cells[0] = Cell{'Z', 12, 0, false};  // under a lit corner: the line shows
  const TermGrid grid = ComposeCells(screen);

  EXPECT_EQ(At(grid, 5, 10), (TermCell{U'A', 12, 1, false}));
  EXPECT_EQ(At(grid, 0, 0), (TermCell{U'┌', 14, 1, false}));
  EXPECT_EQ(At(grid, 0, 79).glyph, U'┐');
  EXPECT_EQ(At(grid, 24, 0).glyph, U'└');
  EXPECT_EQ(At(grid, 24, 79).glyph, U'┘');
  EXPECT_EQ(At(grid, 12, 0).glyph, U'│');
  EXPECT_EQ(At(grid, 12, 40), (TermCell{U' ', 15, 1, false}));
}

TEST(TerminalCells, TextModeShowsGlyphsColoursAndBlink) {
  ConsoleSnapshot screen;
  screen.mode = DisplayMode::Text;
  // A plane left over from the graphics mode is not shown in the text mode.
  auto plane = std::make_shared<PixelPlane>();
  Box(*plane, 0, 0, 100, 100, 15);
  screen.pixels = plane;
  const uint8_t bytes[] = {0, 1, 7, 10, 13, 27, 127, 240, 255, 'a'};
  for (size_t i = 0; i < std::size(bytes); ++i) screen.cells[i] = Cell{bytes[i], 7, 0, false};
  screen.cells[20] = Cell{'X', 14, 4, true};
  const TermGrid grid = ComposeCells(screen);

  const char32_t expected[] = {U' ', U'☺', U'•', U'◙', U'♪', U'←', U'⌂', U'≡', 0x00A0, U'a'};
  for (size_t i = 0; i < std::size(bytes); ++i) {
    EXPECT_EQ(grid[i].glyph, expected[i]) << "byte " << int{bytes[i]};
    EXPECT_GE(grid[i].glyph, 0x20u) << "no raw control code reaches the terminal";
  }
  EXPECT_EQ(grid[20], (TermCell{U'X', 14, 4, true}));
  EXPECT_EQ(grid[30].glyph, U' ');
}

TEST(TerminalCells, EveryByteBecomesAPrintableGlyph) {
  ConsoleSnapshot screen;
  for (int b = 0; b < 256; ++b) screen.cells[static_cast<size_t>(b)].ch = static_cast<uint8_t>(b);
  const TermGrid grid = ComposeCells(screen);
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t g = grid[static_cast<size_t>(b)].glyph;
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << "byte " << b;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 255u);  // byte 0 and the space share their blank
}

TEST(TerminalColours, PcToAnsiIsAPermutationKeepingBrightness) {
  std::array<bool, 16> used{};
  for (size_t pc = 0; pc < 16; ++pc) {
    const size_t ansi = kPcToAnsi[pc];
    ASSERT_LT(ansi, 16u);
    EXPECT_FALSE(used[ansi]) << "colour " << pc;
    used[ansi] = true;
    if (pc < 8) {
      EXPECT_EQ(kPcToAnsi[pc + 8], ansi + 8) << "colour " << pc;
    }
  }
  // Blue, cyan, red and brown are where the PC order differs from the ANSI one.
  EXPECT_EQ(kPcToAnsi[1], 4);
  EXPECT_EQ(kPcToAnsi[3], 6);
  EXPECT_EQ(kPcToAnsi[4], 1);
  EXPECT_EQ(kPcToAnsi[6], 3);
}

// The main screen as the program draws it: the oven's outlines as box-drawing characters, its
// texts untouched.
TEST(TerminalCells, MainScreenOvenIsRecognisable) {
  test::Harness h;
  h.platform.SetDateTime(LocalDateTime{2024, 5, 17, 12, 34, 56, 0});
  h.platform.SetSettleMs(1500);
  h.Run();
  const ConsoleSnapshot& screen = h.ConsoleSnapshot();
  ASSERT_EQ(screen.mode, DisplayMode::Graphics);
  const TermGrid grid = ComposeCells(screen);

  auto row = [&](int r) { return GlyphRow(grid, r - 1); };  // 1-based rows as on the screen
  EXPECT_EQ(row(2).substr(30, 17), "Kelvorath Cooking");
  // Body corners (columns 7 and 52), the body's sides, and the clock in the panel.
  const std::string top = row(6);
  EXPECT_EQ(top.rfind("      ┌", 0), 0u) << top;
  EXPECT_NE(top.find("┐"), std::string::npos) << top;
  EXPECT_EQ(row(21).rfind("      └────", 0), 0u) << row(21);
  EXPECT_NE(row(21).find("┘"), std::string::npos) << row(21);
  EXPECT_EQ(At(grid, 14, 6).glyph, U'│');
  EXPECT_EQ(At(grid, 14, 51).glyph, U'│');
  EXPECT_NE(row(8).find("12:34:5"), std::string::npos) << row(8);
  EXPECT_NE(row(8).find("F1 > Cooking Menu"), std::string::npos) << row(8);
  EXPECT_NE(row(19).find("K E L V O R A T H"), std::string::npos) << row(19);
  EXPECT_EQ(At(grid, 9, 35).glyph, U'1');
  // Body and door green, panel light blue, keypad light grey.
  EXPECT_EQ(At(grid, 14, 6).fg, 2);
  EXPECT_EQ(At(grid, 7, 33).fg, 9);
  EXPECT_EQ(At(grid, 10, 35).fg, 7);
}

}  // namespace
}  // namespace kc
