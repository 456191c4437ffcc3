#include "platform/terminal/CursesView.h"

#include <curses.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/terminal/CursesSession.h"
#include "platform/terminal/TerminalCheck.h"

namespace kc {

void CursesView::Setup() {
  raw();  // Ctrl+C, Ctrl+S, Ctrl+Z arrive as keys
  noecho();
  nonl();  // Enter arrives as 13
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  timeout(0);  // reads never wait (halfdelay would leave raw mode)
  // Every refresh is finished even with keys waiting: nothing else would send the rest when
  // the screen does not change again.
  typeahead(-1);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, TRUE);
  curs_set(0);
  cursorShape_ = 0;
  if (has_colors() && start_color() == OK) {
    colours_ = COLORS >= 16 ? 16 : (COLORS >= 8 ? 8 : 0);
  }
  for (auto& row : pairs_) row.fill(-1);
}

void CursesView::Resized() {
  shownValid_ = false;
  tooSmallShown_ = false;
  erase();
  clearok(curscr, TRUE);
  SendToTerminal(graphics_.Forget());
}

void CursesView::Draw() {
  if (TooSmall()) {
    if (!tooSmallShown_) {
      SendToTerminal(graphics_.Forget());
      clearok(curscr, TRUE);
      erase();
      const std::vector<std::string> lines = TooSmallMessage(COLS, LINES);
      for (size_t i = 0; i < lines.size(); ++i) {
        mvaddnstr(static_cast<int>(i), 0, lines[i].c_str(), COLS);
      }
      leaveok(stdscr, TRUE);
      SetCursorShape(0);
      refresh();
      tooSmallShown_ = true;
      shownValid_ = false;
    }
    return;
  }
  if (tooSmallShown_) {
    erase();
    tooSmallShown_ = false;
    shownValid_ = false;
  }
  if (!haveScreen_) return;

  // A larger terminal shows the screen in its middle.
  const int top = (LINES - kRows) / 2;
  const int left = (COLS - kColumns) / 2;

  // Where the terminal draws pixels the line drawing goes as a picture over blank cells. The
  // plane stays held: a redraw without a new snapshot (a resize, the terminal's answers) needs
  // it as much as the line analysis does.
  const TerminalGraphics::Plan plan = graphics_.Prepare(current_, top, left, LINES);
  if (plan.clearFirst) {
    clearok(curscr, TRUE);
    shownValid_ = false;
  }
  SendToTerminal(plan.before);

  // The line analysis is redone only for a new plane; holding the plane keeps its identity.
  const bool graphics = current_.mode == DisplayMode::Graphics && !plan.picture;
  if (graphics && current_.pixels && current_.pixels != linesPlane_) {
    lines_ = AnalyseLines(*current_.pixels);
    linesPlane_ = current_.pixels;
  } else if (!graphics) {
    linesPlane_.reset();
    lines_ = LineGrid{};
  }
  const TermGrid grid = ComposeCells(current_, lines_);

  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const size_t i = CellIndex(row, col);
      if (shownValid_ && grid[i] == shown_[i]) continue;
      PutCell(top + row, left + col, grid[i]);
      graphics_.CellWritten(row, col);
    }
  }
  shown_ = grid;
  shownValid_ = true;

  if (current_.cursorVisible) {
    leaveok(stdscr, FALSE);
    wmove(stdscr, top + current_.cursorRow - 1, left + current_.VisibleCursorColumn() - 1);
    SetCursorShape(current_.insertMode ? 2 : 1);
  } else {
    leaveok(stdscr, TRUE);
    SetCursorShape(0);
  }
  wrefresh(stdscr);
  SendToTerminal(graphics_.Finish());
}

void CursesView::SetCursorShape(int shape) {
  if (shape == cursorShape_) return;
  // Terminals without a separate "very visible" cursor fall back to the normal one.
  if (curs_set(shape) == ERR && shape == 2) curs_set(1);
  cursorShape_ = shape;
}

void CursesView::PutCell(int row, int col, const TermCell& cell) {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colours_ > 0) {
    pair = Pair(cell.fg, cell.bg);
    if (colours_ == 8 && cell.fg >= 8) attrs |= A_BOLD;
  } else {
    if (cell.fg >= 8) attrs |= A_BOLD;
    if (cell.bg != 0) attrs |= A_REVERSE;
  }
  if (cell.blink) attrs |= A_BLINK;
  wchar_t text[2] = {static_cast<wchar_t>(cell.glyph), L'\0'};
  // A glyph the terminal would not show in exactly one column would shift the row.
  if (wcwidth(text[0]) != 1) text[0] = L'?';
  cchar_t cc{};
  setcchar(&cc, text, attrs, pair, nullptr);
  // The bottom right cell of the terminal reports an error for the scroll it avoids.
  mvwadd_wch(stdscr, row, col, &cc);
}

short CursesView::Pair(uint8_t fg, uint8_t bg) {
  int& pair = pairs_[fg & 15][bg & 15];
  if (pair < 0) {
    int f = kPcToAnsi[fg & 15];
    int b = kPcToAnsi[bg & 15];
    if (colours_ == 8) {
      f &= 7;  // bright shows as bold
      b &= 7;
    }
    pair = alloc_pair(f, b);
    if (pair < 0) pair = 0;
  }
  return static_cast<short>(pair);
}

}  // namespace kc
