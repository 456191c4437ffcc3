// The window's picture composed from a console snapshot: glyphs in their colours, the pixel
// plane on top, palette zero, blinking and the cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/sdl/FrameComposer.h"

namespace kc {
namespace {

// Checks the composer, the blink query and the two snapshot comparisons against literal colours
// and cell rectangles. The drawing tests edit the fixture's snapshot, compose it into a frame
// buffer prefilled with a marker value, and read single pixels back. The comparison tests draw
// nothing: they copy the snapshot, change the copy and pass both to SamePicture or ChangedCells.
// Copies share one pixel plane through a pointer, so a plane is replaced and not written in place
// once a snapshot holds it. Colours are 0xAARRGGBB with full alpha.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kBlue = 0xFF0000AA;
constexpr uint32_t kGreen = 0xFF00AA00;
constexpr uint32_t kBrown = 0xFFAA5500;
constexpr uint32_t kLightGrey = 0xFFAAAAAA;
constexpr uint32_t kLightBlue = 0xFF5555FF;
constexpr uint32_t kYellow = 0xFFFFFF55;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// GoogleTest builds a new fixture for each test, so edits to the snapshot, font or frame do not
// leak from one test into the next.
class FrameTest : public ::testing::Test {
 protected:
  // The fill value 0x12345678 is not one of the composed colours, whose alpha is 0xFF, so a pixel
  // that still holds it was not written.
  FrameTest() : frame_(static_cast<size_t>(kPitch) * kPixelHeight, 0x12345678) {
    // 'A': a vertical bar in the leftmost pixel column on every row; 'B': the top row full.
    for (auto& row : font_.glyphs['A']) row = 0x80;
    // Bit 7 of a glyph byte is the leftmost pixel, so 0x80 above lights x = 0 and 0xFF here lights
    // x = 0 to 7.
    font_.glyphs['B'][0] = 0xFF;
    screen_.pixels = std::make_shared<PixelPlane>();
    for (Cell& c : screen_.cells) c = Cell{' ', 7, 0, false};
  }

  // Takes the 1-based rows and columns of the console, while CellIndex counts from 0: SetCell(3,
  // 10, ...) writes the cell at index row 2, column 9.
  void SetCell(int row, int column, Cell cell) {
    screen_.cells[CellIndex(row - 1, column - 1)] = cell;
  }
  // Works on a copy of the plane and then swaps the pointer. Writing through the old pointer would
  // also change the snapshots copied from screen_ earlier, and the comparisons would find no
  // difference.
  void SetPixel(int x, int y, uint8_t colour) {
    auto plane = std::make_shared<PixelPlane>(*screen_.pixels);
    plane->px[PixelIndex(x, y)] = colour;
    screen_.pixels = plane;
  }
  void Compose(BlinkPhase phase = {}) {
    ComposeFrame(screen_, font_, phase, frame_.data(), kPitch);
  }
  // Steps by kPitch, not by the picture's width, because every row in the buffer ends with 16
  // padding pixels.
  uint32_t At(int x, int y) const { return frame_[static_cast<size_t>(y * kPitch + x)]; }
  // The pixel of a cell (1-based row and column, 0-based x and y inside the cell).
  uint32_t CellPixel(int row, int column, int x, int y) const {
    // With cells of 8 by 14 pixels, row 3, column 10, x 0, y 0 is picture pixel (72, 28).
    return At((column - 1) * kCellWidth + x, (row - 1) * kCellHeight + y);
  }

  static constexpr int kPitch = kPixelWidth + 16;  // a texture row may be wider than the picture
  Cp437Font font_;
  ConsoleSnapshot screen_;
  std::vector<uint32_t> frame_;
};

TEST_F(FrameTest, TextCellsShowTheirGlyphInForegroundOverBackground) {
  screen_.mode = DisplayMode::Text;
  SetCell(3, 10, Cell{'A', 14, 1, false});
  Compose();
  for (int y = 0; y < kCellHeight; ++y) {
    EXPECT_EQ(CellPixel(3, 10, 0, y), kYellow) << y;
    for (int x = 1; x < kCellWidth; ++x) EXPECT_EQ(CellPixel(3, 10, x, y), kBlue) << x << "," << y;
  }
  // The neighbours are untouched blanks; the padding beyond the picture is not written.
  EXPECT_EQ(CellPixel(3, 9, 7, 0), kBlack);
  EXPECT_EQ(CellPixel(3, 11, 0, 0), kBlack);
  // y = 13 is the last pixel row of the cell above, so a glyph drawn one row too high would show
  // here.
  EXPECT_EQ(CellPixel(2, 10, 0, 13), kBlack);
  // Index 640 is the first padding pixel of the top row and must still hold the marker.
  EXPECT_EQ(frame_[kPixelWidth], 0x12345678u);
}

TEST_F(FrameTest, BlinkingCellsHideTheirCharacterInTheOffPhase) {
  screen_.mode = DisplayMode::Text;
  SetCell(1, 1, Cell{'A', 15, 6, true});
  SetCell(1, 2, Cell{'A', 15, 6, false});
  // The first flag of BlinkPhase is the text's phase, the second the cursor's; the two are
  // switched independently.
  Compose(BlinkPhase{true, true});
  EXPECT_EQ(CellPixel(1, 1, 0, 5), kWhite);
  Compose(BlinkPhase{false, true});
  EXPECT_EQ(CellPixel(1, 1, 0, 5), kBrown);
  // x = 3 lies beside the bar of 'A', so it is background in both phases; hiding the character
  // must leave the background colour in place.
  EXPECT_EQ(CellPixel(1, 1, 3, 5), kBrown);
  EXPECT_EQ(CellPixel(1, 2, 0, 5), kWhite) << "a steady cell does not blink";
}

TEST_F(FrameTest, GraphicsModeDrawsThePlaneOverTheGlyphsAndShowsPaletteZero) {
  screen_.mode = DisplayMode::Graphics;
  screen_.paletteZero = 1;
  for (Cell& c : screen_.cells) c = Cell{' ', 15, 0, false};
  SetCell(2, 2, Cell{'B', 15, 0, false});  // top row of the cell lit, at y = 14
  SetPixel(9, 14, 2);                      // a line pixel over a lit glyph pixel
  SetPixel(9, 15, 9);                      // and one over an unlit one
  SetPixel(639, 349, 7);
  Compose();
  EXPECT_EQ(At(8, 14), kWhite);
  // The plane wins over the glyph wherever its index is not 0, even where the glyph pixel is lit.
  EXPECT_EQ(At(9, 14), kGreen);
  EXPECT_EQ(At(9, 15), kLightBlue);
  EXPECT_EQ(At(10, 15), kBlue) << "index 0 shows through palette zero";
  EXPECT_EQ(At(0, 0), kBlue);
  EXPECT_EQ(At(639, 349), kLightGrey);

  // The text mode has neither pixel plane nor palette.
  screen_.mode = DisplayMode::Text;
  Compose();
  // The plane still holds colour 9 at this pixel and paletteZero is still 1; the mode alone makes
  // the composer ignore both.
  EXPECT_EQ(At(9, 15), kBlack);
  EXPECT_EQ(At(0, 0), kBlack);
}

TEST_F(FrameTest, PlanePixelsShowTheSixteenPcColours) {
  const uint32_t expected[16] = {0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA,
                                 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
                                 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
                                 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
  screen_.mode = DisplayMode::Graphics;
  // Starts at 1 because index 0 is an unset plane pixel: at x = 100 the blank cell's black
  // background shows, which is expected[0].
  for (int i = 1; i < 16; ++i) SetPixel(100 + i, 200, static_cast<uint8_t>(i));
  Compose();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(At(100 + i, 200), expected[i]) << "colour " << i;
}

TEST_F(FrameTest, CursorIsAnUnderlineOrAHalfBlockInTheCellsForeground) {
  screen_.mode = DisplayMode::Text;
  SetCell(5, 80, Cell{' ', 14, 0, false});
  screen_.cursorRow = 5;
  screen_.cursorColumn = 81;  // a pending wrap shows on column 80
  screen_.cursorVisible = true;

  Compose(BlinkPhase{true, true});
  for (int y = 0; y < kCellHeight; ++y) {
    // Without insert mode the cursor is two separate pixel rows, so the rows around them must stay
    // black.
    const bool lit = y == kUnderlineTop || y == kUnderlineBottom;
    EXPECT_EQ(CellPixel(5, 80, 4, y), lit ? kYellow : kBlack) << y;
  }
  screen_.insertMode = true;
  Compose(BlinkPhase{true, true});
  for (int y = 0; y < kCellHeight; ++y) {
    EXPECT_EQ(CellPixel(5, 80, 0, y), y >= kHalfBlockTop ? kYellow : kBlack) << y;
  }
  // Text phase on, cursor phase off: the cursor has to follow the second flag. y = 13 belongs to
  // the half block, so it was lit in the compose before.
  Compose(BlinkPhase{true, false});
  EXPECT_EQ(CellPixel(5, 80, 0, 13), kBlack) << "off phase";
  screen_.cursorVisible = false;
  Compose(BlinkPhase{true, true});
  EXPECT_EQ(CellPixel(5, 80, 0, 13), kBlack) << "no line editor running";
}

TEST_F(FrameTest, BlinkingIsNeededOnlyForBlinkingCellsOrAVisibleCursor) {
  EXPECT_FALSE(NeedsBlinking(screen_));
  SetCell(25, 80, Cell{'x', 7, 0, true});
  EXPECT_TRUE(NeedsBlinking(screen_));
  // The cell is made steady again so that the visible cursor is the sole reason for the next
  // answer.
  SetCell(25, 80, Cell{'x', 7, 0, false});
  screen_.cursorVisible = true;
  EXPECT_TRUE(NeedsBlinking(screen_));
}

TEST_F(FrameTest, SamePictureIgnoresTheVersionAndAHiddenCursor) {
  screen_.mode = DisplayMode::Graphics;
  ConsoleSnapshot other = screen_;
  other.version = screen_.version + 5;
  other.cursorRow = 9;  // the cursor is not shown
  EXPECT_TRUE(SamePicture(screen_, other));

  ConsoleSnapshot changed = screen_;
  changed.cells[7].ch = 'x';
  EXPECT_FALSE(SamePicture(screen_, changed));
  // Restarting from screen_ keeps every case down to one difference; otherwise an earlier change
  // could be what makes the snapshots differ.
  changed = screen_;
  changed.paletteZero = 4;
  EXPECT_FALSE(SamePicture(screen_, changed));
  changed = screen_;
  // A different pointer with the same contents: the answer must depend on the pixels, not on the
  // address of the plane.
  changed.pixels = std::make_shared<PixelPlane>(*screen_.pixels);
  EXPECT_TRUE(SamePicture(screen_, changed)) << "an equal copy of the plane";
  auto plane = std::make_shared<PixelPlane>();
  plane->px[1234] = 3;
  changed.pixels = plane;
  EXPECT_FALSE(SamePicture(screen_, changed));
  changed = screen_;
  changed.mode = DisplayMode::Text;
  EXPECT_FALSE(SamePicture(screen_, changed));

  screen_.cursorVisible = true;
  changed = screen_;
  changed.cursorColumn = screen_.cursorColumn + 1;
  EXPECT_FALSE(SamePicture(screen_, changed));
  changed = screen_;
  changed.insertMode = true;
  EXPECT_FALSE(SamePicture(screen_, changed));
}

}  // namespace
}  // namespace kc

namespace kc {
namespace {

TEST_F(FrameTest, ARegionIsComposedAsInTheWholePictureAndNothingElse) {
  screen_.mode = DisplayMode::Graphics;
  screen_.paletteZero = 1;
  SetCell(3, 4, Cell{'A', 14, 0, false});
  SetCell(3, 5, Cell{'B', 15, 0, false});
  SetPixel(35, 30, 2);
  screen_.cursorVisible = true;
  screen_.cursorRow = 3;
  screen_.cursorColumn = 5;
  Compose();
  const std::vector<uint32_t> whole = frame_;
  // The marker is restored over the whole buffer, so pixels left from the full compose cannot pass
  // for pixels of the region.
  std::fill(frame_.begin(), frame_.end(), 0x12345678u);
  // CellRect is top, left, bottom, right, counted from 0 with both ends included; here that is x
  // 24 to 39 and y 28 to 41. The plane pixel (35, 30) and the cursor lie inside it.
  const CellRect region{2, 3, 2, 4};  // row 3, columns 4 and 5
  ComposeFrame(screen_, font_, BlinkPhase{}, frame_.data(), kPitch, region);
  for (int y = 0; y < kPixelHeight; ++y) {
    for (int x = 0; x < kPixelWidth; ++x) {
      const bool inside = y / kCellHeight == 2 && (x / kCellWidth == 3 || x / kCellWidth == 4);
      const size_t i = static_cast<size_t>(y * kPitch + x);
      ASSERT_EQ(frame_[i], inside ? whole[i] : 0x12345678u) << x << "," << y;
    }
  }
}

TEST_F(FrameTest, ChangedCellsAreTheSmallestRectangleOfWhatLooksDifferent) {
  const BlinkPhase on{true, true};
  const BlinkPhase off{false, false};
  screen_.mode = DisplayMode::Text;
  EXPECT_EQ(ChangedCells(screen_, on, screen_, on), std::nullopt);

  ConsoleSnapshot after = screen_;
  after.cells[CellIndex(7, 37)].ch = '1';
  after.cells[CellIndex(7, 47)].ch = 'M';
  after.version += 3;
  EXPECT_EQ(ChangedCells(screen_, on, after, on), (CellRect{7, 37, 7, 47}));

  // The cursor: its old and its new cell; a hidden one is no change.
  after = screen_;
  after.cursorVisible = true;
  after.cursorRow = 22;
  after.cursorColumn = 81;  // shows on column 80
  EXPECT_EQ(ChangedCells(screen_, on, after, on), (CellRect{21, 79, 21, 79}));
  EXPECT_EQ(ChangedCells(after, on, after, off), (CellRect{21, 79, 21, 79}));
  ConsoleSnapshot moved = after;
  moved.cursorRow = 20;
  moved.cursorColumn = 3;
  // One rectangle has to hold both the old cell (21, 79) and the new one (19, 2), hence rows 19 to
  // 21 and columns 2 to 79.
  EXPECT_EQ(ChangedCells(after, on, moved, on), (CellRect{19, 2, 21, 79}));
  ConsoleSnapshot hidden = screen_;
  hidden.cursorRow = 9;
  EXPECT_EQ(ChangedCells(screen_, on, hidden, on), std::nullopt);

  // Blinking text changes with the phase; a change of its blink flag alone shows in the off
  // phase only.
  after = screen_;
  after.cells[CellIndex(4, 10)] = Cell{'x', 15, 1, true};
  ConsoleSnapshot steady = after;
  steady.cells[CellIndex(4, 10)].blink = false;
  EXPECT_EQ(ChangedCells(after, on, after, off), (CellRect{4, 10, 4, 10}));
  EXPECT_EQ(ChangedCells(after, on, after, on), std::nullopt);
  // In the on phase a blinking cell looks just like a steady one, so the differing flag needs no
  // redraw.
  EXPECT_EQ(ChangedCells(steady, on, after, on), std::nullopt);
  EXPECT_EQ(ChangedCells(steady, off, after, off), (CellRect{4, 10, 4, 10}));

  // What changes the whole picture.
  after = screen_;
  after.mode = DisplayMode::Graphics;
  EXPECT_EQ(ChangedCells(screen_, on, after, on), kAllCells);
  // Taken before paletteZero changes, so it is the graphics-mode baseline for the remaining cases.
  ConsoleSnapshot graphics = after;
  after.paletteZero = 4;
  EXPECT_EQ(ChangedCells(graphics, on, after, on), kAllCells);
  after = graphics;
  after.pixels = std::make_shared<PixelPlane>(*graphics.pixels);
  EXPECT_EQ(ChangedCells(graphics, on, after, on), std::nullopt) << "an equal copy of the plane";
  // Gives screen_ a new plane while graphics keeps the blank one. A single differing pixel is
  // reported as all cells, not as the cell around it.
  SetPixel(1, 1, 3);
  after.pixels = screen_.pixels;
  EXPECT_EQ(ChangedCells(graphics, on, after, on), kAllCells);
}

}  // namespace
}  // namespace kc
