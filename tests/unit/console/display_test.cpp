// The display model: modes, colours, the text window and the cursor, the line fit and the
// control codes, scrolling, box outlines, and the snapshots it publishes to the front ends.
#include "console/Display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Error.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

using test::Dump;
using test::LitPixels;
using test::RowForeground;
using test::RowText;
using test::RowTrimmed;

// A Display draws into its own snapshot and publishes it to a HeadlessPlatform, so tests can
// compare S(), the display's state, with platform.LastScreen(), what a front end received. Rows
// and columns count from 1 and pixels from 0, with cells 8 pixels wide and 14 high on a screen of
// 640 by 350. Writing in column 80 leaves the cursor at column 81, a pending wrap that the next
// character or line end carries out; many expected positions follow from it. The platform is
// declared before the display because the display is built on it.
class DisplayTest : public ::testing::Test {
 protected:
  // This is a reference to the living state. A test that wants to compare with an earlier moment
  // has to copy it first.
  const ConsoleSnapshot& S() const { return d.Snapshot(); }
  // Fills every row with a recognisable text ("Rnn") from the full window, then sets `window`.
  void FillRows() {
    // The full window lets the loop reach every row. It stays set afterwards, so callers choose
    // their own window after this call, and the cursor is left on row 25.
    d.SetTextWindow();
    for (int row = 1; row <= kRows; ++row) {
      d.MoveCursor(row, 1);
      d.PrintText(Expected(row));
    }
  }
  // Appended: "R" + std::to_string(row) is, to GCC 12 at -O3, an overlapping copy
  // (-Wrestrict, GCC bug 105329).
  static std::string Expected(int row) { return std::string("R").append(std::to_string(row)); }
  void Graphics() { d.SetDisplayMode(DisplayMode::Graphics); }

  HeadlessPlatform platform;
  Display d{platform};
};

// Checks that `op` raises error 5 naming `where` and leaves the whole snapshot as it was.
template <typename Op>
void ExpectError5(Display& d, const char* where, Op op) {
  // A copy, so that it keeps the values from before the call. Its pixel comparison below means
  // something only because drawing goes to a fresh plane and does not write into one that a copy
  // still holds.
  const ConsoleSnapshot before = d.Snapshot();
  const int fg = d.Foreground();
  const int bg = d.Background();
  try {
    op();
    // Not fatal, so the state is still compared below when no error was raised.
    ADD_FAILURE() << "no error from " << where;
  } catch (const Error& error) {
    EXPECT_EQ(error.number, 5);
    EXPECT_STREQ(error.where, where);
  }
  const ConsoleSnapshot& after = d.Snapshot();
  EXPECT_EQ(Dump(after), Dump(before)) << where;
  EXPECT_EQ(after.cells, before.cells);
  // An unchanged version shows that a refused call did not even count as a change.
  EXPECT_EQ(after.version, before.version);
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(after.paletteZero, before.paletteZero);
  EXPECT_EQ(after.pixels->px, before.pixels->px);
  EXPECT_EQ(d.Foreground(), fg);
  EXPECT_EQ(d.Background(), bg);
}

// A front end may go on reading a snapshot it holds while the program draws on: every write after
// a publication goes to a fresh copy of the plane.
TEST_F(DisplayTest, HeldSnapshotKeepsItsPlaneWhileTheProgramDrawsOn) {
  Graphics();
  d.DrawBox(0, 0, 20, 20, 4);
  const ConsoleSnapshot held = platform.LastScreen();
  // The pixels themselves are copied here, giving a reference that no later drawing can reach
  // through a shared plane.
  const auto before = held.pixels->px;
  ASSERT_EQ(held.pixels->At(20, 20), 4);

  d.DrawBox(10, 10, 30, 30, 2);  // a line over the held picture
  EXPECT_EQ(held.pixels->px, before);
  EXPECT_EQ(platform.LastScreen().pixels->At(30, 30), 2);

  // A second snapshot is held while the first still is, so two older planes must survive the next
  // write.
  const ConsoleSnapshot held2 = platform.LastScreen();
  d.MoveCursor(1, 1);
  d.PrintText("X");  // the text clears the pixels under its cell
  EXPECT_EQ(held2.pixels->At(0, 0), 4);
  EXPECT_EQ(platform.LastScreen().pixels->At(0, 0), 0);
  EXPECT_EQ(held.pixels->px, before);
}

// --- Start, modes and clearing --------------------------------------------------------------

TEST_F(DisplayTest, StartsAsTheSystemLeftIt) {
  EXPECT_EQ(S().mode, DisplayMode::Text);
  EXPECT_EQ(d.Row(), 1);
  EXPECT_EQ(d.Column(), 1);
  EXPECT_EQ(d.WindowTop(), 1);
  // The window reaches row 25 only at the start and after SetTextWindow() without rows; a change
  // of mode leaves it at 24.
  EXPECT_EQ(d.WindowBottom(), 25);
  EXPECT_EQ(d.Foreground(), 7);
  EXPECT_EQ(d.Background(), 0);
  ASSERT_NE(S().pixels, nullptr);
  EXPECT_EQ(LitPixels(S()), 0u);
  EXPECT_EQ(RowTrimmed(S(), 1), "");
}

TEST_F(DisplayTest, SameModeChangesNothing) {
  d.SetColours(14, 1);
  d.SetTextWindow(5, 21);
  d.MoveCursor(7, 9);
  d.PrintText("keep");
  const uint64_t presents = platform.PresentCount();
  const ConsoleSnapshot before = S();
  // Asking for the mode already set must not erase, reset colours or publish. The version and the
  // number of presents are compared because a redraw with the same content would not show in the
  // dump.
  d.SetDisplayMode(DisplayMode::Text);
  EXPECT_EQ(Dump(S()), Dump(before));
  EXPECT_EQ(S().version, before.version);
  EXPECT_EQ(platform.PresentCount(), presents);
  EXPECT_EQ(d.Foreground(), 14);
  EXPECT_EQ(d.Background(), 1);

  Graphics();
  d.SetColours(3, 2);
  d.DrawBox(0, 0, 10, 10, 4);
  d.PrintText("x");
  const ConsoleSnapshot graphicsBefore = S();
  d.SetDisplayMode(DisplayMode::Graphics);
  EXPECT_EQ(Dump(S()), Dump(graphicsBefore));
  EXPECT_EQ(S().paletteZero, 2);
  EXPECT_EQ(LitPixels(S()), LitPixels(graphicsBefore));
}

TEST_F(DisplayTest, ModeChangeErasesAndSetsDefaults) {
  // Colours, text and later a box and a small window are set so that each default checked after
  // the switch differs from what was there.
  d.SetColours(20, 3);
  d.PrintText("text");
  Graphics();
  EXPECT_EQ(S().mode, DisplayMode::Graphics);
  EXPECT_EQ(d.Foreground(), 15);
  EXPECT_EQ(d.Background(), 0);
  EXPECT_EQ(S().paletteZero, 0);
  EXPECT_EQ(d.WindowTop(), 1);
  EXPECT_EQ(d.WindowBottom(), 24);
  EXPECT_EQ(d.Row(), 1);
  EXPECT_EQ(d.Column(), 1);
  EXPECT_EQ(RowTrimmed(S(), 1), "");

  // The way back from graphics has more to undo: the palette entry, the lit pixels and the window
  // of rows 3 to 9 must all be gone.
  d.SetColours(9, 4);
  d.PrintText("drawn");
  d.DrawBox(100, 100, 200, 200, 12);
  d.SetTextWindow(3, 9);
  d.SetDisplayMode(DisplayMode::Text);
  EXPECT_EQ(S().mode, DisplayMode::Text);
  EXPECT_EQ(d.Foreground(), 7);
  EXPECT_EQ(d.Background(), 0);
  EXPECT_EQ(S().paletteZero, 0);
  EXPECT_EQ(d.WindowTop(), 1);
  EXPECT_EQ(d.WindowBottom(), 24);
  EXPECT_EQ(d.Row(), 1);
  EXPECT_EQ(d.Column(), 1);
  EXPECT_EQ(LitPixels(S()), 0u);
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(RowTrimmed(S(), row), "") << row;
    // RowForeground gives one character for each cell, digits up to 9 and then letters, so a is 10
    // and f is 15.
    EXPECT_EQ(RowForeground(S(), row), std::string(80, '7')) << row;
    EXPECT_EQ(test::RowBackground(S(), row), std::string(80, '0')) << row;
  }
}

TEST_F(DisplayTest, ClearScreenInTextModeClearsOnlyTheWindow) {
  FillRows();
  d.SetTextWindow(5, 21);
  d.SetColours(18, 12);  // blinking green on red (12 mod 8 = 4)
  d.ClearScreen();
  EXPECT_EQ(d.Row(), 5);
  EXPECT_EQ(d.Column(), 1);
  for (int row = 1; row <= kRows; ++row) {
    if (row >= 5 && row <= 21) {
      EXPECT_EQ(RowText(S(), row), std::string(80, ' ')) << row;
      // Colour 18 is the letter i, eight after a for 10.
      EXPECT_EQ(RowForeground(S(), row), std::string(80, 'i')) << row;
      EXPECT_EQ(test::RowBackground(S(), row), std::string(80, '4')) << row;
    } else {
      EXPECT_EQ(RowTrimmed(S(), row), Expected(row)) << row;
    }
  }
}

TEST_F(DisplayTest, ClearScreenInGraphicsModeErasesEverything) {
  Graphics();
  FillRows();
  // A box round the whole screen puts pixels outside rows 5 to 21, so clearing just the window
  // would leave some lit. In graphics mode the window decides only where the cursor goes, row 5.
  d.DrawBox(0, 0, 639, 349, 7);
  d.SetTextWindow(5, 21);
  d.SetColours(10, 0);
  d.ClearScreen();
  EXPECT_EQ(LitPixels(S()), 0u);
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(RowText(S(), row), std::string(80, ' ')) << row;
    EXPECT_EQ(RowForeground(S(), row), std::string(80, 'a')) << row;
  }
  EXPECT_EQ(d.Row(), 5);
  EXPECT_EQ(d.Column(), 1);
}

// A single lit pixel anywhere is seen by the clears, which leave a dark plane alone: the first
// and last pixels of the screen, of a pixel row and of the rows of a text row, inside and
// outside a window cleared with the form feed.
TEST_F(DisplayTest, ClearsFindASingleLitPixel) {
  struct Pixel {
    int x, y;
  };
  // The points lie on both sides of cell and row borders: y 13 and 14 part text rows 1 and 2, y
  // 335 and 336 part rows 24 and 25, and x 7 and 8 part the first two columns.
  const Pixel pixels[] = {{0, 0},    {639, 0},   {7, 13},    {8, 13},  {639, 13}, {0, 14},
                          {638, 14}, {320, 175}, {639, 335}, {0, 336}, {639, 349}};
  for (const Pixel& p : pixels) {
    HeadlessPlatform own;
    Display display{own};
    display.SetDisplayMode(DisplayMode::Graphics);
    // A box whose corners are the same point lights one pixel.
    display.DrawBox(p.x, p.y, p.x, p.y, 9);
    ASSERT_EQ(LitPixels(display.Snapshot()), 1u) << p.x << "," << p.y;
    // The form feed clears the window's rows 2..24, pixel rows 14..335.
    display.SetTextWindow(2, 24);
    // Row 2 starts at pixel row (2 - 1) * 14 = 14 and row 24 ends before 24 * 14 = 336.
    const bool inWindow = p.y >= 14 && p.y < 336;
    const uint64_t version = display.Snapshot().version;
    // The form feed keeps to the window even in graphics mode, so a pixel outside it is still lit
    // afterwards and is left for ClearScreen to find.
    display.PrintText("\f");
    EXPECT_EQ(display.Snapshot().pixels->At(p.x, p.y), inWindow ? 0 : 9) << p.x << "," << p.y;
    display.ClearScreen();
    EXPECT_EQ(LitPixels(display.Snapshot()), 0u) << p.x << "," << p.y;
    EXPECT_GT(display.Snapshot().version, version) << p.x << "," << p.y;
  }
}

// --- Cursor, colours, window ------------------------------------------------------------------

TEST_F(DisplayTest, MoveCursorAcceptsWindowRowsAndRow25) {
  Graphics();  // window 1..24
  // Row 25 can be reached although the window ends at row 24, and stays reachable with any smaller
  // window.
  d.MoveCursor(25, 1);
  EXPECT_EQ(d.Row(), 25);
  d.SetTextWindow(5, 21);
  for (auto [row, column] : std::vector<std::pair<int, int>>{{5, 1}, {21, 80}, {25, 40}}) {
    d.MoveCursor(row, column);
    EXPECT_EQ(d.Row(), row);
    EXPECT_EQ(d.Column(), column);
  }
}

TEST_F(DisplayTest, MoveCursorDropsAPendingWrap) {
  d.MoveCursor(3, 80);
  d.PrintText("x");
  ASSERT_EQ(d.Column(), 81);
  // The cursor goes back from column 81 to column 80, so y replaces x in the same cell. Had the
  // wrap stayed pending, y would land on row 4.
  d.MoveCursor(3, 80);
  d.PrintText("y");
  EXPECT_EQ(RowTrimmed(S(), 4), "");
  EXPECT_EQ(S().At(3, 80).ch, 'y');
}

TEST_F(DisplayTest, TextColoursWithBlinkAndBackgroundModEight) {
  // The blink is the 16 in the colour: 30 is 16 + 14, stored in the cell as foreground 14 with
  // blink set and shown by RowForeground as u.
  d.SetColours(30, 13);  // 30 = yellow blinking, 13 mod 8 = 5
  d.PrintText("ab");
  d.SetColours(4, 7);
  d.PrintText("c");
  EXPECT_EQ(RowForeground(S(), 1).substr(0, 3), "uu4");
  EXPECT_EQ(test::RowBackground(S(), 1).substr(0, 3), "557");
  EXPECT_TRUE(S().At(1, 1).blink);
  EXPECT_EQ(S().At(1, 1).fg, 14);
  EXPECT_FALSE(S().At(1, 3).blink);
}

TEST_F(DisplayTest, SetColoursInTextModeChangesNothingOnScreen) {
  d.PrintText("old");
  const auto cells = S().cells;
  d.SetColours(2, 3);
  EXPECT_EQ(S().cells, cells);
}

TEST_F(DisplayTest, GraphicsColoursAndPaletteZero) {
  Graphics();
  // In graphics mode the second colour changes palette entry 0 and is not stored in the cells, so
  // a character written afterwards still has background 0.
  d.SetColours(12, 1);
  EXPECT_EQ(S().paletteZero, 1);
  d.PrintText("g");
  const Cell& cell = S().At(1, 1);
  EXPECT_EQ(cell.ch, 'g');
  EXPECT_EQ(cell.fg, 12);
  EXPECT_EQ(cell.bg, 0);
  EXPECT_FALSE(cell.blink);
  d.SetColours(15, 0);
  EXPECT_EQ(S().paletteZero, 0);
}

TEST_F(DisplayTest, SetTextWindowMovesCursorAndKeepsScreen) {
  FillRows();
  const auto cells = S().cells;
  // Setting a window moves the cursor to its first row but neither clears nor recolours anything.
  d.SetTextWindow(5, 21);
  EXPECT_EQ(d.WindowTop(), 5);
  EXPECT_EQ(d.WindowBottom(), 21);
  EXPECT_EQ(d.Row(), 5);
  EXPECT_EQ(d.Column(), 1);
  EXPECT_EQ(S().cells, cells);
  d.MoveCursor(12, 7);
  d.SetTextWindow();
  EXPECT_EQ(d.WindowTop(), 1);
  EXPECT_EQ(d.WindowBottom(), 25);
  EXPECT_EQ(d.Row(), 1);
  EXPECT_EQ(d.Column(), 1);
  // A window of a single row is allowed, even on row 25.
  d.SetTextWindow(25, 25);
  EXPECT_EQ(d.Row(), 25);
}

TEST_F(DisplayTest, ErrorFiveChangesNothing) {
  d.SetTextWindow(5, 21);
  d.MoveCursor(8, 3);
  // Leaves text and a cursor away from the window's corner, so a call that changed something
  // before raising its error would be noticed.
  d.PrintText("state");
  // Text mode.
  ExpectError5(d, "MoveCursor", [&] { d.MoveCursor(2, 31); });
  // Rows 4 and 22 lie just outside the window 5 to 21, and 26 is past the screen. Column 81 is
  // refused even on row 25: a pending wrap comes from writing, not from MoveCursor.
  ExpectError5(d, "MoveCursor", [&] { d.MoveCursor(4, 1); });
  ExpectError5(d, "MoveCursor", [&] { d.MoveCursor(22, 1); });
  ExpectError5(d, "MoveCursor", [&] { d.MoveCursor(26, 1); });
  ExpectError5(d, "MoveCursor", [&] { d.MoveCursor(10, 0); });
  ExpectError5(d, "MoveCursor", [&] { d.MoveCursor(10, 81); });
  ExpectError5(d, "MoveCursor", [&] { d.MoveCursor(25, 81); });
  ExpectError5(d, "SetTextWindow", [&] { d.SetTextWindow(0, 10); });
  ExpectError5(d, "SetTextWindow", [&] { d.SetTextWindow(11, 10); });
  ExpectError5(d, "SetTextWindow", [&] { d.SetTextWindow(1, 26); });
  // Text mode takes foregrounds 0 to 31, the upper half blinking, and backgrounds 0 to 15, which
  // are checked before they are taken modulo 8.
  ExpectError5(d, "SetColours", [&] { d.SetColours(32, 0); });
  ExpectError5(d, "SetColours", [&] { d.SetColours(-1, 0); });
  ExpectError5(d, "SetColours", [&] { d.SetColours(7, 16); });
  ExpectError5(d, "SetColours", [&] { d.SetColours(7, -1); });
  // The colour and corners are good; the error comes from drawing in text mode.
  ExpectError5(d, "DrawBox", [&] { d.DrawBox(0, 0, 10, 10, 15); });
  // Graphics mode.
  Graphics();
  d.DrawBox(5, 5, 50, 50, 3);
  d.PrintText("g");
  // There is no blinking in graphics mode, so the foreground ends at 15 where text mode went to
  // 31.
  ExpectError5(d, "SetColours", [&] { d.SetColours(16, 0); });
  ExpectError5(d, "SetColours", [&] { d.SetColours(15, 16); });
  ExpectError5(d, "MoveCursor", [&] { d.MoveCursor(1, 81); });
  ExpectError5(d, "DrawBox", [&] { d.DrawBox(0, 0, 10, 10, 16); });
}

TEST_F(DisplayTest, GraphicsModeMissingIsErrorFive) {
  platform.SetHasGraphicsMode(false);
  d.PrintText("text");
  // The platform is asked before anything is erased, so the text and the mode survive the refusal.
  ExpectError5(d, "SetDisplayMode", [&] { d.SetDisplayMode(DisplayMode::Graphics); });
  EXPECT_EQ(d.Mode(), DisplayMode::Text);
}

// --- Writing, wrapping, line fit --------------------------------------------------------------

TEST_F(DisplayTest, PendingWrapAtColumn80) {
  const std::string eighty(80, 'a');
  d.MoveCursor(22, 1);
  // Eighty characters fill row 22 and leave a wrap pending. The line end uses up that wrap, so the
  // cursor stops on row 23 and does not skip to 24.
  d.PrintLine(eighty);
  EXPECT_EQ(d.Row(), 23);
  EXPECT_EQ(d.Column(), 1);

  d.MoveCursor(22, 1);
  d.PrintText(eighty);
  EXPECT_EQ(d.Row(), 22);
  EXPECT_EQ(d.Column(), 81);
  // The cursor drawn on the screen stays in column 80, as there is no column 81 to show it in.
  EXPECT_EQ(S().VisibleCursorColumn(), 80);
  // The wrap is carried out only now, by the next character.
  d.PrintText("b");
  EXPECT_EQ(d.Row(), 23);
  EXPECT_EQ(S().At(23, 1).ch, 'b');
  EXPECT_EQ(d.Column(), 2);
}

TEST_F(DisplayTest, LineFitRule) {
  struct Case {
    int column;
    size_t length;
    int startRow;
    int startColumn;
  };
  // From column 55 there are 80 - 55 + 1 = 26 cells left. Text that needs more starts on the next
  // row, unless it already stands in column 1, where moving would gain nothing: 100 characters
  // wrap in place. From column 2 there are 79 cells, one too few for 80.
  const Case cases[] = {
      {55, 20, 8, 55},  // fits
      {55, 26, 8, 55},  // exactly the 26 cells left
      {55, 27, 9, 1},   // one too many: starts on the next row
      {1, 100, 8, 1},   // longer than a row from column 1: wraps where it stands
      {2, 80, 9, 1},
  };
  for (const Case& c : cases) {
    d.ClearScreen();
    d.MoveCursor(8, c.column);
    d.PrintLine(std::string(c.length, 'z'));
    EXPECT_EQ(S().At(c.startRow, c.startColumn).ch, 'z') << c.column << "/" << c.length;
    // The first z alone does not prove where the text began, so the cell before it must be blank.
    if (c.startColumn > 1) {
      EXPECT_EQ(S().At(c.startRow, c.startColumn - 1).ch, ' ') << c.column << "/" << c.length;
    }
    if (c.startRow == 9) {
      EXPECT_EQ(RowTrimmed(S(), 8), "") << c.column << "/" << c.length;
    }
  }
  d.ClearScreen();
  d.MoveCursor(8, 55);
  d.PrintLine(std::string(20, 'z'));
  EXPECT_EQ(d.Row(), 9);  // the line end of PrintLine only
  d.MoveCursor(8, 1);
  // 80 characters fill row 8 and the other 20 go to row 9, which leaves the cursor in column 21.
  d.PrintText(std::string(100, 'y'));
  EXPECT_EQ(d.Row(), 9);
  EXPECT_EQ(d.Column(), 21);
}

TEST_F(DisplayTest, LineFitWithPendingWrapAndWriteWithoutFit) {
  d.MoveCursor(3, 80);
  d.PrintText("a");
  // The text does not fit and a wrap is pending, but the two ask for the same line end: bc lands
  // on row 4, not on row 5.
  d.PrintText("bc");  // no cells left: the line end is the pending move
  EXPECT_EQ(RowTrimmed(S(), 4), "bc");
  d.MoveCursor(6, 75);
  // Six cells are left from column 75, so this call splits the text after 012345. PrintText, given
  // the same text from the same column below, moves it whole to the next row.
  d.WriteWithoutFit("0123456789");
  EXPECT_EQ(RowText(S(), 6).substr(74), "012345");
  EXPECT_EQ(RowTrimmed(S(), 7), "6789");
  d.MoveCursor(9, 75);
  d.PrintText("0123456789");
  EXPECT_EQ(RowTrimmed(S(), 9), "");
  EXPECT_EQ(RowTrimmed(S(), 10), "0123456789");
}

TEST_F(DisplayTest, EmptyTextNeverMoves) {
  d.MoveCursor(5, 80);
  d.PrintText("x");
  const uint64_t version = S().version;
  // An empty text does not carry out the pending wrap and does not count as a change.
  d.PrintText("");
  EXPECT_EQ(d.Row(), 5);
  EXPECT_EQ(d.Column(), 81);
  EXPECT_EQ(S().version, version);
  d.MoveCursor(5, 40);
  d.PrintText("");
  EXPECT_EQ(d.Column(), 40);
  // PrintLine still ends the line, even with no text.
  d.PrintLine("");
  EXPECT_EQ(d.Row(), 6);
  EXPECT_EQ(d.Column(), 1);
}

TEST_F(DisplayTest, PrintLineAfterPendingWrapAdvancesOneRow) {
  // Columns 71 to 80 are filled exactly, so the line end and the pending wrap are one move, to row
  // 11 rather than 12.
  d.MoveCursor(10, 71);
  d.PrintLine("0123456789");
  EXPECT_EQ(d.Row(), 11);
  EXPECT_EQ(d.Column(), 1);
}

TEST_F(DisplayTest, SymbolsForUnusedControlCodesAndHighBytes) {
  std::string symbols;
  // The codes left out below 32 are those that act: bell 7, tab 9, the line ends and window codes
  // 10 to 13 and the cursor moves 28 to 31. The rest are written as symbols, each in one cell, and
  // the 17 of them leave the cursor in column 18.
  for (int ch : {0, 1, 2, 3, 4, 5, 6, 8, 14, 15, 16, 20, 26, 27, 127, 240, 255})
    symbols.push_back(static_cast<char>(ch));
  d.PrintText(symbols);
  EXPECT_EQ(RowText(S(), 1).substr(0, symbols.size()), symbols);
  EXPECT_EQ(d.Column(), static_cast<int>(symbols.size()) + 1);
  EXPECT_EQ(d.Row(), 1);
}

// --- Control codes ----------------------------------------------------------------------------

TEST_F(DisplayTest, BellCode) {
  // The bell takes no cell, so a and b stand side by side.
  d.PrintText("a\ab");
  EXPECT_EQ(platform.BellCount(), 1);
  EXPECT_EQ(RowTrimmed(S(), 1), "ab");
  d.Bell();
  EXPECT_EQ(platform.BellCount(), 2);
}

TEST_F(DisplayTest, TabStops) {
  struct Case {
    int from;
    int to;
  };
  // Stops are eight columns apart, at 1, 9, 17 and so on. A tab on a stop goes to the next one,
  // and from 73 the next is 81, which is a pending wrap.
  for (const Case& c : std::vector<Case>{{1, 9}, {5, 9}, {8, 9}, {9, 17}, {16, 17}, {73, 81}}) {
    d.MoveCursor(4, c.from);
    d.WriteWithoutFit("\t");
    EXPECT_EQ(d.Row(), 4) << c.from;
    EXPECT_EQ(d.Column(), c.to) << c.from;
  }
  d.MoveCursor(4, 80);
  d.WriteWithoutFit("\t");  // one space fills column 80
  EXPECT_EQ(d.Column(), 81);
  d.WriteWithoutFit("\t");  // the pending wrap moves first, then up to column 9
  EXPECT_EQ(d.Row(), 5);
  EXPECT_EQ(d.Column(), 9);
  d.ClearScreen();
  // The tab fills columns 3 to 8 with spaces, so c stands in column 9.
  d.PrintText("ab\tc");
  EXPECT_EQ(RowTrimmed(S(), 1), "ab      c");
}

TEST_F(DisplayTest, LineEndCodes) {
  d.PrintText("one\rtwo\nthree");
  EXPECT_EQ(RowTrimmed(S(), 1), "one");
  EXPECT_EQ(RowTrimmed(S(), 2), "two");
  EXPECT_EQ(RowTrimmed(S(), 3), "three");
  // Each of the two codes is a line end of its own. They are not joined into one, so the cursor
  // goes from row 3 to row 5.
  d.PrintText("\r\n");
  EXPECT_EQ(d.Row(), 5);
}

TEST_F(DisplayTest, HomeAndClearWindowCodes) {
  FillRows();
  d.SetTextWindow(5, 21);
  d.MoveCursor(12, 30);
  // This code only takes the cursor to the window's first cell; the rows keep their text.
  d.PrintText("\v");
  EXPECT_EQ(d.Row(), 5);
  EXPECT_EQ(d.Column(), 1);
  d.MoveCursor(12, 30);
  // The X in row 5 shows that the form feed also moves the cursor home before the text goes on.
  d.PrintText("\fX");
  EXPECT_EQ(RowTrimmed(S(), 5), "X");
  for (int row = 6; row <= 21; ++row) EXPECT_EQ(RowTrimmed(S(), row), "") << row;
  for (int row : {1, 4, 22, 25}) EXPECT_EQ(RowTrimmed(S(), row), Expected(row)) << row;
}

TEST_F(DisplayTest, CursorMoveCodesStayInsideTheWindow) {
  d.SetTextWindow(5, 21);
  struct Case {
    int row, column;
    char code;
    int toRow, toColumn;
  };
  // Codes 28 to 31 move right, left, up and down. At an edge they stay put, without wrapping or
  // scrolling. From row 25 below the window, up leads to the window's last row, 21, and down does
  // nothing.
  const Case cases[] = {
      {10, 10, 28, 10, 11}, {10, 80, 28, 10, 80}, {10, 10, 29, 10, 9},  {10, 1, 29, 10, 1},
      {10, 10, 30, 9, 10},  {5, 10, 30, 5, 10},   {10, 10, 31, 11, 10}, {21, 10, 31, 21, 10},
      {25, 10, 30, 21, 10}, {25, 10, 31, 25, 10},
  };
  const uint64_t scrolls = d.ScrollCount();
  for (const Case& c : cases) {
    d.MoveCursor(c.row, c.column);
    d.WriteWithoutFit(std::string(1, c.code));
    EXPECT_EQ(d.Row(), c.toRow) << c.row << "," << c.column << " code " << int(c.code);
    EXPECT_EQ(d.Column(), c.toColumn) << c.row << "," << c.column << " code " << int(c.code);
  }
  EXPECT_EQ(d.ScrollCount(), scrolls);
  // From a pending wrap the moves start on column 80 and drop the wrap.
  d.MoveCursor(10, 80);
  // The last code, hex 1D, is 29, the move to the left.
  d.WriteWithoutFit("x\x1d");
  EXPECT_EQ(d.Column(), 79);
}

// --- Line ends and scrolling ------------------------------------------------------------------

TEST_F(DisplayTest, ScrollInWindowLeavesOtherRowsInTextMode) {
  FillRows();
  d.SetTextWindow(5, 21);
  // A background other than the rows' own, to show below that the blank row brought in by a scroll
  // takes the current colours.
  d.SetColours(7, 2);
  d.MoveCursor(21, 1);
  const uint64_t scrolls = d.ScrollCount();
  d.PrintLine("last");
  EXPECT_EQ(d.ScrollCount(), scrolls + 1);
  EXPECT_EQ(d.Row(), 21);
  EXPECT_EQ(d.Column(), 1);
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(RowTrimmed(S(), row), Expected(row));
  // The window moved up by one: row 5 shows what row 6 had, down to row 19. The line printed on
  // row 21 is now on row 20.
  for (int row = 5; row <= 19; ++row) EXPECT_EQ(RowTrimmed(S(), row), Expected(row + 1));
  EXPECT_EQ(RowTrimmed(S(), 20), "last");
  EXPECT_EQ(RowText(S(), 21), std::string(80, ' '));
  EXPECT_EQ(test::RowBackground(S(), 21), std::string(80, '2'));
  for (int row = 22; row <= 25; ++row) EXPECT_EQ(RowTrimmed(S(), row), Expected(row));
}

TEST_F(DisplayTest, ScrollInWindowMovesPixelRowsInGraphicsMode) {
  Graphics();
  // The text goes first, since a character written later would clear the pixels of its cell.
  FillRows();
  d.SetTextWindow(5, 21);
  // A horizontal line in the pixel rows of every text row, at its top pixel row, x 200..209.
  for (int row = 1; row <= kRows; ++row) {
    const int y = (row - 1) * kCellHeight;
    // Neighbouring rows get different colours, so a row that moved by the wrong distance shows.
    // The lines lie far to the right of the short row texts.
    d.DrawBox(200, y, 209, y, row % 15 + 1);
  }
  d.MoveCursor(21, 1);
  d.LineEnd();
  EXPECT_EQ(d.Row(), 21);
  auto colourOfRow = [&](int row) { return S().pixels->At(205, (row - 1) * kCellHeight); };
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(colourOfRow(row), row % 15 + 1) << row;
  for (int row = 5; row <= 20; ++row) EXPECT_EQ(colourOfRow(row), (row + 1) % 15 + 1) << row;
  // The row brought in at the bottom must be dark in all its 14 pixel rows, not just where the
  // line was.
  for (int y = 20 * kCellHeight; y < 21 * kCellHeight; ++y)
    for (int x = 0; x < kPixelWidth; ++x) ASSERT_EQ(S().pixels->At(x, y), 0) << x << "," << y;
  for (int row = 22; row <= 25; ++row) EXPECT_EQ(colourOfRow(row), row % 15 + 1) << row;
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(RowTrimmed(S(), row), Expected(row));
  for (int row = 5; row <= 20; ++row) EXPECT_EQ(RowTrimmed(S(), row), Expected(row + 1));
  EXPECT_EQ(RowTrimmed(S(), 21), "");
  for (int row = 22; row <= 25; ++row) EXPECT_EQ(RowTrimmed(S(), row), Expected(row));
  EXPECT_EQ(RowForeground(S(), 21), std::string(80, 'f'));
}

TEST_F(DisplayTest, LineEndFromRow25BelowTheWindow) {
  FillRows();
  d.SetTextWindow(5, 21);
  d.MoveCursor(25, 1);
  const uint64_t scrolls = d.ScrollCount();
  // Row 25 is below the window, yet a line end there scrolls the window and puts the cursor on its
  // last row, 21. The text stays on row 25, which is not part of what scrolls.
  d.PrintLine("bottom");
  EXPECT_EQ(d.ScrollCount(), scrolls + 1);
  EXPECT_EQ(d.Row(), 21);
  EXPECT_EQ(d.Column(), 1);
  EXPECT_EQ(RowTrimmed(S(), 25), "bottom");
  EXPECT_EQ(RowTrimmed(S(), 20), Expected(21));
  EXPECT_EQ(RowTrimmed(S(), 5), Expected(6));
  EXPECT_EQ(RowTrimmed(S(), 4), Expected(4));
}

TEST_F(DisplayTest, WrapOnWindowBottomScrolls) {
  d.SetTextWindow(1, 25);
  d.MoveCursor(25, 79);
  // a and b fill columns 79 and 80 of the last row. Writing c carries out the wrap, which scrolls
  // them up to row 24.
  d.WriteWithoutFit("abc");
  EXPECT_EQ(d.ScrollCount(), 1u);
  EXPECT_EQ(RowTrimmed(S(), 24).substr(78), "ab");
  EXPECT_EQ(RowTrimmed(S(), 25), "c");
}

TEST_F(DisplayTest, ScrollCountCountsEveryScroll) {
  d.SetTextWindow(10, 12);
  // From row 10 two line ends reach row 12, the bottom, and the other three scroll.
  d.PrintText("\n\n\n\n\n");
  EXPECT_EQ(d.ScrollCount(), 3u);
  // 200 characters from column 1 take 80, 80 and 40 cells, so two wraps and the final line end
  // bring the count from 3 to 6.
  d.PrintLine(std::string(200, 'w'));  // two wraps and a line end, all on the bottom
  EXPECT_EQ(d.ScrollCount(), 6u);
}

TEST_F(DisplayTest, CursorRowWithPendingWrap) {
  Graphics();  // window 1..24
  struct Case {
    int row;
    int expected;
  };
  for (const Case& c : std::vector<Case>{{20, 21}, {23, 24}, {24, 24}, {25, 24}}) {
    d.MoveCursor(c.row, 71);
    d.PrintText("0123456789");
    // CursorRow tells where the next character would land without going there. With the wrap
    // pending that is one row down, but 24 stays 24, as the window would scroll, and 25 becomes
    // 24.
    EXPECT_EQ(d.CursorRow(), c.expected) << c.row;
    EXPECT_EQ(d.Row(), c.row) << "CursorRow moved the cursor";
  }
  d.MoveCursor(20, 5);
  EXPECT_EQ(d.CursorRow(), 20);
}

// --- TabToColumn ------------------------------------------------------------------------------

TEST_F(DisplayTest, TabToColumn) {
  struct Case {
    int fromColumn;
    int n;
    int row;     // expected row (start row 5)
    int column;  // expected column
  };
  // A column above 80 is taken modulo 80, so 83 means 3 and 160, which gives 0, means 1, as does
  // anything below 1; 80 itself stays 80. A target left of the cursor is reached on the next row,
  // and one equal to the cursor's column moves nothing.
  const Case cases[] = {
      {1, 3, 5, 3},  {3, 3, 5, 3},   {10, 3, 6, 3},  {2, 83, 5, 3},   {1, 0, 5, 1},
      {4, -7, 6, 1}, {1, 160, 5, 1}, {1, 80, 5, 80}, {79, 80, 5, 80},
  };
  for (const Case& c : cases) {
    d.ClearScreen();
    d.MoveCursor(5, c.fromColumn);
    d.TabToColumn(c.n);
    EXPECT_EQ(d.Row(), c.row) << c.fromColumn << " -> " << c.n;
    EXPECT_EQ(d.Column(), c.column) << c.fromColumn << " -> " << c.n;
  }
  // A line end and two spaces, in the current colours.
  d.ClearScreen();
  d.MoveCursor(5, 1);
  d.PrintText("123456789");
  d.SetColours(4, 1);
  // Nine characters leave the cursor in column 10, past column 3, so the line ends first. The two
  // spaces on row 6 take the new background like any written text.
  d.TabToColumn(3);
  d.PrintText("x");
  EXPECT_EQ(RowTrimmed(S(), 6), "  x");
  EXPECT_EQ(test::RowBackground(S(), 6).substr(0, 3), "111");
  // With a pending wrap the cursor counts as column 81.
  d.MoveCursor(8, 80);
  d.PrintText("w");
  // Column 81 is already past 80, so the target is on the next row, although the cell in column 80
  // has just been written.
  d.TabToColumn(80);
  EXPECT_EQ(d.Row(), 9);
  EXPECT_EQ(d.Column(), 80);
}

// --- DrawBox and the pixel plane --------------------------------------------------------------

TEST_F(DisplayTest, DrawBoxOutlineExactPixels) {
  Graphics();
  d.PrintText("keep");
  const auto cells = S().cells;
  const int row = d.Row();
  const int column = d.Column();
  // Given with the larger x first; the outline still covers x 20 to 30 and y 40 to 45.
  d.DrawBox(30, 40, 20, 45, 9);  // corners in any order
  const PixelPlane& p = *S().pixels;
  size_t lit = 0;
  for (int y = 0; y < kPixelHeight; ++y)
    for (int x = 0; x < kPixelWidth; ++x) {
      const bool onOutline = ((y == 40 || y == 45) && x >= 20 && x <= 30) ||
                             ((x == 20 || x == 30) && y >= 40 && y <= 45);
      ASSERT_EQ(p.At(x, y), onOutline ? 9 : 0) << x << "," << y;
      lit += onOutline;
    }
  // The top and bottom sides have 11 pixels each, and the left and right ones add 4 each between
  // them, since the corners are already counted: 30 in all.
  EXPECT_EQ(lit, 2u * 11 + 2u * 4);
  EXPECT_EQ(LitPixels(S()), lit);
  EXPECT_EQ(S().cells, cells);
  EXPECT_EQ(d.Row(), row);
  EXPECT_EQ(d.Column(), column);

  d.DrawBox(0, 0, 639, 349, 2);  // the screen's edge
  EXPECT_EQ(S().pixels->At(0, 0), 2);
  EXPECT_EQ(S().pixels->At(639, 349), 2);
  EXPECT_EQ(S().pixels->At(639, 100), 2);
  EXPECT_EQ(S().pixels->At(1, 1), 0);
  d.DrawBox(7, 7, 7, 7, 5);  // a single pixel
  EXPECT_EQ(S().pixels->At(7, 7), 5);
  // Sides beyond the screen are left out and not drawn along its edge. The top side at y 300 runs
  // the full width, but the bottom, at y 400, does not appear at y 349, which keeps colour 2.
  d.DrawBox(-10, 300, 700, 400, 6);  // clipped to the screen
  EXPECT_EQ(S().pixels->At(0, 300), 6);
  EXPECT_EQ(S().pixels->At(639, 300), 6);
  EXPECT_EQ(S().pixels->At(0, 349), 2);
}

TEST_F(DisplayTest, CharacterOverBoxLinesClearsItsCell) {
  Graphics();
  // Row 2, column 3 covers x 16..23, y 14..27; the box crosses that cell and its neighbours.
  d.DrawBox(10, 10, 40, 20, 14);
  const size_t before = LitPixels(S());
  d.MoveCursor(2, 3);
  d.PrintText("K");
  const PixelPlane& p = *S().pixels;
  for (int y = 14; y <= 27; ++y)
    for (int x = 16; x <= 23; ++x) EXPECT_EQ(p.At(x, y), 0) << x << "," << y;
  EXPECT_EQ(p.At(15, 20), 14);  // the cell to the left keeps its line
  EXPECT_EQ(p.At(24, 20), 14);
  EXPECT_EQ(p.At(20, 10), 14);            // row 1 keeps the top side
  EXPECT_EQ(LitPixels(S()), before - 8);  // the 8 pixels of the bottom side inside the cell
  EXPECT_EQ(S().At(2, 3).ch, 'K');
  EXPECT_EQ(S().At(2, 3).fg, 15);
  // A space clears as well, and PokeCell and PutSymbol do the same.
  d.DrawBox(0, 42, 639, 42, 3);  // row 4 (y 42..55)
  // These two calls clear x 0 to 7 and x 8 to 15 of the line. Pixel 16 belongs to column 3 and is
  // still lit.
  d.PokeCell(4, 1, 'p');
  d.MoveCursor(4, 2);
  d.PutSymbol(' ');
  EXPECT_EQ(S().pixels->At(0, 42), 0);
  EXPECT_EQ(S().pixels->At(8, 42), 0);
  EXPECT_EQ(S().pixels->At(16, 42), 3);
}

TEST_F(DisplayTest, SnapshotKeepsItsPixelsAfterLaterDrawing) {
  Graphics();
  d.DrawBox(0, 0, 100, 100, 4);
  const ConsoleSnapshot taken = d.Snapshot();
  // A reference, unlike the copy above it: it follows the platform's latest screen, so the check
  // after the next box sees the new picture.
  const ConsoleSnapshot& presented = platform.LastScreen();
  const size_t litTaken = LitPixels(taken);
  d.DrawBox(200, 200, 300, 300, 5);
  EXPECT_EQ(LitPixels(taken), litTaken);
  EXPECT_EQ(taken.pixels->At(200, 200), 0);
  EXPECT_EQ(S().pixels->At(200, 200), 5);
  EXPECT_EQ(presented.pixels->At(200, 200), 5);  // the platform got the new snapshot
  // A character over the old box does not reach into the taken snapshot either.
  d.MoveCursor(1, 1);
  d.PrintText("A");
  EXPECT_EQ(taken.pixels->At(0, 0), 4);
  EXPECT_EQ(S().pixels->At(0, 0), 0);
  // Scrolling and clearing likewise.
  const ConsoleSnapshot beforeScroll = d.Snapshot();
  d.SetTextWindow(1, 24);
  d.MoveCursor(24, 1);
  // A scroll moves the picture by one text row of 14 pixels, so the side at y 200 goes to y 186.
  d.LineEnd();
  EXPECT_EQ(beforeScroll.pixels->At(250, 200), 5);  // the top side, x 200..300 at y 200
  EXPECT_EQ(S().pixels->At(250, 200), 0);
  EXPECT_EQ(S().pixels->At(250, 200 - kCellHeight), 5);
  const ConsoleSnapshot beforeClear = d.Snapshot();
  d.ClearScreen();
  EXPECT_GT(LitPixels(beforeClear), 0u);
  EXPECT_EQ(LitPixels(S()), 0u);
}

// --- Publication and the low-level pieces -------------------------------------------------------

TEST_F(DisplayTest, PublishesEveryChangeButNotQueries) {
  uint64_t presents = platform.PresentCount();
  // Asks for exactly one more present since the last check, so a call that publishes twice fails
  // like one that does not publish. It then takes the new count as the start for the next call.
  auto expectPublished = [&](const char* what) {
    EXPECT_EQ(platform.PresentCount(), presents + 1) << what;
    EXPECT_EQ(platform.LastScreen().version, S().version) << what;
    EXPECT_EQ(Dump(platform.LastScreen()), Dump(S())) << what;
    ASSERT_NE(platform.LastScreen().pixels, nullptr) << what;
    presents = platform.PresentCount();
  };
  d.SetDisplayMode(DisplayMode::Graphics);
  expectPublished("SetDisplayMode");
  d.PrintText("a");
  expectPublished("PrintText");
  d.PrintLine("b");
  expectPublished("PrintLine");
  d.MoveCursor(3, 3);
  expectPublished("MoveCursor");
  d.SetColours(3, 1);
  expectPublished("SetColours");
  // The move from column 3 to column 9 may write several spaces, but it is published once, as one
  // change.
  d.TabToColumn(9);
  expectPublished("TabToColumn");
  d.SetTextWindow(2, 20);
  expectPublished("SetTextWindow");
  d.SetTextWindow();
  expectPublished("SetTextWindow()");
  d.DrawBox(1, 1, 5, 5, 2);
  expectPublished("DrawBox");
  d.ClearScreen();
  expectPublished("ClearScreen");
  d.WriteWithoutFit("w");
  expectPublished("WriteWithoutFit");
  d.PutSymbol('s');
  expectPublished("PutSymbol");
  d.LineEnd();
  expectPublished("LineEnd");
  d.PokeCell(5, 5, 'p');
  expectPublished("PokeCell");
  d.PlaceCursor(7, 81);
  expectPublished("PlaceCursor");
  d.SetCursorVisible(true, true);
  expectPublished("SetCursorVisible");
  EXPECT_TRUE(platform.LastScreen().cursorVisible);
  EXPECT_TRUE(platform.LastScreen().insertMode);

  (void)d.CursorRow();
  (void)d.Snapshot();
  // None of these changes the snapshot: a bell goes to the platform, an empty text writes nothing
  // and graphics mode is already set.
  d.Bell();
  d.PrintText("");
  d.SetDisplayMode(DisplayMode::Graphics);
  EXPECT_EQ(platform.PresentCount(), presents);
}

TEST_F(DisplayTest, LowLevelPieces) {
  d.SetColours(2, 5);
  d.MoveCursor(3, 10);
  // Writes a single cell in the current colours and leaves the cursor where it was.
  d.PokeCell(12, 40, 'Q');
  EXPECT_EQ(d.Row(), 3);
  EXPECT_EQ(d.Column(), 10);
  EXPECT_EQ(S().At(12, 40).ch, 'Q');
  EXPECT_EQ(S().At(12, 40).fg, 2);
  EXPECT_EQ(S().At(12, 40).bg, 5);

  // PutSymbol shows control codes as symbols and honours the pending wrap.
  d.PlaceCursor(6, 80);
  // Code 13 would end the line in PrintText. Here it is put in the cell as a symbol, and the
  // cursor moves on to column 81.
  d.PutSymbol(13);
  EXPECT_EQ(S().At(6, 80).ch, 13);
  EXPECT_EQ(d.Column(), 81);
  // The pending wrap is carried out first, so the symbol stands on row 7, and the bell stays
  // silent.
  d.PutSymbol(7);
  EXPECT_EQ(platform.BellCount(), 0);
  EXPECT_EQ(S().At(7, 1).ch, 7);
  EXPECT_EQ(d.Row(), 7);
  EXPECT_EQ(d.Column(), 2);

  // PlaceCursor skips the window check; a pending wrap there is a normal one.
  d.SetTextWindow(5, 10);
  // Row 2 is above the window and column 81 would be refused by MoveCursor; both are accepted
  // here.
  d.PlaceCursor(2, 81);
  EXPECT_EQ(d.Row(), 2);
  EXPECT_EQ(d.Column(), 81);
  // Above the window a line end just goes down one row, from 2 to 3; it does not jump into the
  // window at row 5.
  d.LineEnd();
  EXPECT_EQ(d.Row(), 3);
  EXPECT_EQ(d.Column(), 1);
}

}  // namespace
}  // namespace kc
