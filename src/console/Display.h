// The display model: both display modes, the 80x25 cell grid, the pixel plane of the graphics
// mode, the cursor with its pending wrap, the text window and the colours. Every rule about
// wrapping, scrolling, clearing and errors lives here. Operations that fail throw Error{5} and
// change nothing. After every change the new snapshot is handed to the platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "console/PixelStore.h"
#include "platform/ConsoleSnapshot.h"
#include "platform/Platform.h"

namespace kc {

class Display {
 public:
  // The display starts as the operating system left it: text mode, blank, light grey on black,
  // window 1..25, cursor at 1,1.
  explicit Display(Platform& platform);

  // --- Operations the screens use ---------------------------------------------------------
  void SetDisplayMode(DisplayMode mode);
  void ClearScreen();
  void MoveCursor(int row, int column);
  void SetColours(int foreground, int background);
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);
  void TabToColumn(int column);
  void SetTextWindow(int top, int bottom);
  void SetTextWindow();  // reset to rows 1..25
  void DrawBox(int x1, int y1, int x2, int y2, int colour);
  // The row the next character goes to: Row() when no wrap is pending, else the row below it
  // (the window bottom when the wrap would scroll).
  int CursorRow() const;

  // --- Pieces for the line editor and the fatal error ----------------------------------------
  // Writes the text like PrintText but without the line-fit rule (control codes still act).
  void WriteWithoutFit(std::string_view text);
  // Draws one byte as a symbol of the character set at the cursor (no control code acts),
  // honouring and producing the pending wrap exactly as PrintText does for a symbol.
  void PutSymbol(uint8_t ch);
  // A line end: column 1 of the next row, scrolling the window on its bottom row (and from row
  // 25 below the window, to the window bottom with a scroll).
  void LineEnd();
  // Sets the cell at row, column to ch in the current colours without moving the cursor.
  void PokeCell(int row, int column, uint8_t ch);
  // Places the cursor without the window check (the line editor keeps it inside the window or
  // on row 25); column 81 is the pending wrap.
  void PlaceCursor(int row, int column);
  // The number of window scrolls since the display was made; the line editor uses it to follow
  // its text when the window scrolls.
  uint64_t ScrollCount() const { return scrollCount_; }
  void SetCursorVisible(bool visible, bool insertMode);
  void Bell();

  // --- State -----------------------------------------------------------------------------
  const ConsoleSnapshot& Snapshot() const { return screen_; }
  DisplayMode Mode() const { return screen_.mode; }
  // Where the cursor stands now, a pending wrap included (CursorRow is where writing goes on).
  int Row() const { return screen_.cursorRow; }
  int Column() const { return screen_.cursorColumn; }  // 81 while a wrap is pending
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  int WindowTop() const { return screen_.windowTop; }
  int WindowBottom() const { return screen_.windowBottom; }

 private:
  void Publish();  // raise the version and hand the snapshot to the platform
  // Publishes once if anything changed since the last publication.
  void PublishIfChanged();
  // A blank cell (a space) in the current colours; graphics mode cells have bg 0, no blink.
  Cell BlankCell() const;
  Cell& CellAt(int row, int column);
  // The pixel plane for writing pixel rows [y0, y1); another plane once it has been published.
  PixelPlane& MutablePixels(int y0, int y1);
  // Sets the pixels of text rows top..bottom (all 80 columns) to index 0.
  void ClearPixelRows(int top, int bottom);
  void ClearCellPixels(int row, int column);
  // Blanks rows top..bottom (cells, and the pixels in graphics mode).
  void ClearRows(int top, int bottom);
  void ScrollWindow();
  void SetCursor(int row, int column);
  // LineEnd and PutSymbol without the publication, for the operations made of several.
  void DoLineEnd();
  void DoPutSymbol(uint8_t ch);
  void WriteByte(uint8_t ch);  // a symbol, or a control code that acts
  void WriteBytes(std::string_view text, bool fitLine);
  void EraseForMode(DisplayMode mode);

  bool changed_ = false;  // something changed since the last publication

  Platform& platform_;
  ConsoleSnapshot screen_;
  // The pixel plane, copy on write: the plane of a snapshot is never written again, so any
  // thread may read it for as long as it holds the snapshot.
  PixelStore pixels_;
  int foreground_ = 7;  // as set by SetColours (text mode 0..31)
  int background_ = 0;  // as set by SetColours (0..15)
  uint64_t scrollCount_ = 0;
};

}  // namespace kc
