// The menu view: finds the chosen menu in the menu file, shows its title and procedure lines,
// then the view key bar with F3 print, F6 eject paper and F9 exit, and a clock at the top right.
//
// The procedure lines have rows 7 to 21, between the title and the key bar. A menu whose lines
// fit there is shown as it is read. A longer one shows a page of the lines that fit, and the key
// bar's loop pages through the menu: Down and Up by one line, PgDn and PgUp by a page (a page
// down starts with the first line that was not wholly shown, so pages do not overlap; the last
// page ends with the last line), Home and End to the first and the last page.
#include <string>
#include <string_view>

#include "core/ControlCodes.h"
#include "platform/KeyEvent.h"
#include "screens/Clock.h"
#include "screens/Heading.h"
#include "screens/Screens.h"

namespace kc {

namespace {

constexpr int kFirstLineRow = 7;
constexpr int kLastLineRow = 21;
constexpr int kTabWidth = 8;

// How much of a text written from column 1 of a row fits above row 22, laid out by the display's
// rules for a text window of rows top to bottom: 80 symbols a row, a tab as spaces to the next
// multiple of eight, CR and LF end the row, Home and the form feed go to the window's top row,
// the cursor codes move within the window, the bell writes nothing.
struct Fit {
  size_t bytes = 0;  // the bytes written before one would go below row 21 or scroll the window
  int row = 0;       // the cursor's row after them
  int topRow = 0;    // the highest row the cursor reached on the way
};

Fit FitText(std::string_view text, int row, int top, int bottom) {
  Fit fit{0, row, row};
  if (row > kLastLineRow) return fit;
  int column = 1;  // 81 while a wrap is pending
  // A line end; false where it would scroll the window.
  auto lineEnd = [&] {
    if (fit.row >= bottom) return false;
    fit.row += 1;
    column = 1;
    return true;
  };
  // One symbol at the cursor, after the pending wrap; false where it would not fit.
  auto symbol = [&] {
    if (column > kColumns && !lineEnd()) return false;
    if (fit.row > kLastLineRow) return false;
    column += 1;
    return true;
  };
  for (; fit.bytes < text.size(); ++fit.bytes) {
    const auto ch = static_cast<uint8_t>(text[fit.bytes]);
    const int at = column > kColumns ? kColumns : column;  // a pending wrap moves from column 80
    bool ok = true;
    switch (ch) {
      case ctl::kBell:
        break;
      case ctl::kTab:
        do {
          ok = symbol();
        } while (ok && column <= kColumns && (column - 1) % kTabWidth != 0);
        break;
      case ctl::kLineFeed:
      case ctl::kCarriageReturn:
        ok = lineEnd();
        break;
      case ctl::kHome:
      case ctl::kFormFeed:
        fit.row = top;
        column = 1;
        break;
      case ctl::kCursorRight:
        column = at < kColumns ? at + 1 : kColumns;
        break;
      case ctl::kCursorLeft:
        column = at > 1 ? at - 1 : 1;
        break;
      case ctl::kCursorUp:
        if (fit.row > top) fit.row = fit.row - 1 < bottom ? fit.row - 1 : bottom;
        column = at;
        break;
      case ctl::kCursorDown:
        if (fit.row < bottom) fit.row += 1;
        column = at;
        break;
      default:
        ok = symbol();
        break;
    }
    if (!ok) break;
    if (fit.row < fit.topRow) fit.topRow = fit.row;
  }
  return fit;
}

// Whether a procedure line written with its line end from column 1 of the row stays in rows 7
// to 21 of the whole screen, as the lines are written while the menu is read: its cursor codes
// neither take it above row 7 (a form feed would clear the screen) nor below row 21.
bool LineFitsOnScreen(std::string_view text, int row) {
  const Fit fit = FitText(text, row, 1, kRows);
  return row <= kLastLineRow && fit.bytes == text.size() && fit.row < kRows &&
         fit.topRow >= kFirstLineRow;
}

// How a procedure line written from column 1 of a row shows on a page, which is laid out in a
// text window of rows 7 to 21. A line that does not fit wholly is shown only as the page's first
// line, cut at the end of row 21, so that every page shows something.
struct PageLine {
  bool shown = false;
  size_t bytes = 0;      // the bytes of the line that are written
  bool lineEnd = false;  // whether its line end follows them; none on row 21, the page is full
  int nextRow = 0;       // the row the next line starts on, after the line end
};

PageLine LayOutOnPage(std::string_view text, int row, bool first) {
  const Fit fit = FitText(text, row, kFirstLineRow, kLastLineRow);
  if (fit.bytes < text.size()) {
    if (!first) return PageLine{};
    return PageLine{true, fit.bytes, false, fit.row};
  }
  // A line end on row 21 would scroll the window.
  const bool lineEnd = fit.row < kLastLineRow;
  return PageLine{true, fit.bytes, lineEnd, fit.row + 1};
}

// A page holds at most as many lines as it has rows, even where lines of cursor codes take none.
constexpr size_t kPageLines = kLastLineRow - kFirstLineRow + 1;

// The line after the last one shown on the page that starts with the line `first`.
size_t PageEnd(const ProgramState& s, size_t first) {
  const auto count = static_cast<size_t>(s.shownLineCount);
  int row = kFirstLineRow;
  size_t n = first;
  for (; n <= count && n < first + kPageLines; ++n) {
    const PageLine line = LayOutOnPage(s.procedureLines.Get(n), row, n == first);
    if (!line.shown) return n;
    if (!line.lineEnd) return n + 1;
    row = line.nextRow;
  }
  return n;
}

// The first line of the last page: the page that ends with the menu's last line.
size_t LastPageStart(const ProgramState& s) {
  const auto count = static_cast<size_t>(s.shownLineCount);
  size_t first = count;
  while (first > 1 && PageEnd(s, first - 1) > count) first -= 1;
  return first;
}

// The first line of the page that ends just before the line `first`.
size_t PreviousPageStart(const ProgramState& s, size_t first) {
  if (first <= 1) return 1;
  size_t start = first - 1;
  while (start > 1 && PageEnd(s, start - 1) >= first) start -= 1;
  return start;
}

// Rewrites rows 7 to 21 with the page that starts with the shown first line. The page is one
// step: it is written straight to the display after a single poll point, so a key trap never
// leaves a page half written or the text window narrowed.
void DrawPage(Program& p) {
  const ProgramState& s = p.State();
  p.PollTraps();
  Display& d = p.GetDisplay();
  d.SetTextWindow(kFirstLineRow, kLastLineRow);
  d.SetColours(7, 0);  // the blank rows as the view's clear screen leaves them
  d.ClearScreen();
  d.SetColours(10, 0);
  const auto first = static_cast<size_t>(s.shownFirstLine);
  const size_t end = PageEnd(s, first);
  for (size_t n = first; n < end; ++n) {
    const std::string& text = s.procedureLines.Get(n);
    const PageLine line = LayOutOnPage(text, d.Row(), n == first);
    const std::string_view shown = std::string_view(text).substr(0, line.bytes);
    if (line.lineEnd) {
      d.PrintLine(shown);
    } else {
      d.PrintText(shown);
    }
  }
  d.SetTextWindow();
}

// A paging key of the key bar's loop: the first line it brings to row 7, or the one shown now.
size_t PagedFirstLine(const ProgramState& s, std::string_view key) {
  const auto first = static_cast<size_t>(s.shownFirstLine);
  if (key.size() != 2 || key[0] != '\0') return first;
  const size_t end = PageEnd(s, first);
  const bool more = end <= static_cast<size_t>(s.shownLineCount);
  switch (static_cast<uint8_t>(key[1])) {
    case scan::kDown:
      return more ? first + 1 : first;
    case scan::kUp:
      return first > 1 ? first - 1 : first;
    case scan::kPageDown: {
      if (!more) return first;
      const size_t last = LastPageStart(s);
      const size_t next = end < last ? end : last;
      return next > first ? next : first + 1;
    }
    case scan::kPageUp:
      return PreviousPageStart(s, first);
    case scan::kHome:
      return 1;
    case scan::kEnd:
      return more ? LastPageStart(s) : first;
    default:
      return first;
  }
}

}  // namespace

void MenuView(Program& p) {
  ProgramState& s = p.State();
  p.SetColours(7, 0);
  p.ClearScreen();
  WriteHeadingAndDate(p);

  const bool found = p.FindMenu(s.referenceNumber);
  p.PollTraps();
  if (!found) p.Restart();
  s.shownTitle = p.ReadItem();

  p.MoveCursor(5, 1);
  p.SetColours(9, 0);
  p.TabAndPrintText(3, "Menu Title: ");
  p.SetColours(15, 0);
  p.PrintLine(s.shownTitle);
  p.MoveCursor(7, 1);
  p.SetColours(10, 0);

  p.PollTraps();
  s.shownLineCount = 0;
  s.shownFirstLine = 0;
  // The lines are written as they are read while they fit; from the first that does not, the
  // rest are read only, and the view pages.
  bool fits = true;
  for (;;) {
    p.PollTraps();
    s.shownLineCount += 1;
    const size_t n = static_cast<size_t>(s.shownLineCount);
    s.procedureLines.At(n) = p.ReadItem();
    p.PollTraps();
    if (s.procedureLines.Get(n) == "**") {
      p.CloseAll();
      p.PollTraps();
      s.shownLineCount -= 1;
      break;
    }
    if (fits) fits = LineFitsOnScreen(s.procedureLines.Get(n), p.GetDisplay().Row());
    if (fits) p.PrintLine(s.procedureLines.Get(n));
  }
  if (!fits) {
    s.shownFirstLine = 1;
    DrawPage(p);
  }
  ViewKeyBar(p);
}

void ViewKeyBar(Program& p) {
  ProgramState& s = p.State();
  p.MoveCursor(s.statusRow, 1);
  p.PrintLine(s.blankLine);
  p.MoveCursor(s.statusRow, 5);
  p.SetColours(13, 0);
  p.PrintLine("F3 > Print               F6 > Eject Paper                F9 > Exit");
  p.ArmKey(3, Step::PrintHandler);
  p.ArmKey(6, Step::FormFeedHandler);
  p.ArmKey(9, Step::ExitHandler);
  p.SetColours(10, 0);
  for (;;) {
    const std::string key = p.PollKey();  // keys that are not armed are dropped
    if (s.shownFirstLine > 0) {           // a menu longer than its rows: paging keys act
      const size_t first = PagedFirstLine(s, key);
      if (first != static_cast<size_t>(s.shownFirstLine)) {
        s.shownFirstLine = static_cast<double>(first);
        DrawPage(p);
      }
    }
    ShowClock(p, 3, 57);
    p.IdleUntil(p.NextTimeTextChangeNs());
  }
}

}  // namespace kc
