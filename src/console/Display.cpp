#include "console/Display.h"

#include <algorithm>
#include <cstring>

#include "core/ControlCodes.h"
#include "core/Error.h"

namespace kc {

namespace {

constexpr int kPendingWrap = kColumns + 1;
constexpr int kTabWidth = 8;

[[noreturn]] void Fail(const char* where) {
  throw Error{err::kIllegalFunctionCall, where};
}

uint8_t* PixelRow(PixelPlane& plane, int y) {
  return plane.px.data() + static_cast<size_t>(y) * kPixelWidth;
}

// Whether any pixel of the y range [y0, y1) is lit.
bool AnyLit(const PixelPlane& plane, int y0, int y1) {
  // Eight pixels at a time, all of them (a loop the compiler vectorises): every clear and every
  // change of mode asks this of the whole plane, which is mostly dark, before the first picture.
  static_assert(kPixelWidth % sizeof(uint64_t) == 0);
  const uint8_t* p = plane.px.data() + static_cast<size_t>(y0) * kPixelWidth;
  const size_t words = static_cast<size_t>(y1 - y0) * kPixelWidth / sizeof(uint64_t);
  uint64_t lit = 0;
  for (size_t i = 0; i < words; ++i) {
    uint64_t word;
    std::memcpy(&word, p + i * sizeof(uint64_t), sizeof word);
    lit |= word;
  }
  return lit != 0;
}

}  // namespace

Display::Display(Platform& platform) : platform_(platform) {
  screen_.pixels = pixels_.Current();
  for (Cell& cell : screen_.cells) cell = BlankCell();
}

// --- Publication and small helpers -----------------------------------------------------------

void Display::Publish() {
  changed_ = false;
  ++screen_.version;
  pixels_.Published();  // from here on the platform and front ends may hold and read it
  platform_.Present(screen_);
}

void Display::PublishIfChanged() {
  if (changed_) Publish();
}

Cell Display::BlankCell() const {
  Cell cell;
  cell.ch = ' ';
  if (screen_.mode == DisplayMode::Graphics) {
    cell.fg = static_cast<uint8_t>(foreground_ & 15);
    cell.bg = 0;
    cell.blink = false;
  } else {
    cell.fg = static_cast<uint8_t>(foreground_ & 15);
    cell.bg = static_cast<uint8_t>(background_ % 8);
    cell.blink = foreground_ >= 16;
  }
  return cell;
}

Cell& Display::CellAt(int row, int column) {
  return screen_.cells[CellIndex(row - 1, column - 1)];
}

PixelPlane& Display::MutablePixels(int y0, int y1) {
  // A published plane is never written again: whoever holds it goes on seeing it as it was.
  PixelPlane& plane = pixels_.Writable(y0, y1);
  screen_.pixels = pixels_.Current();
  return plane;
}

void Display::ClearPixelRows(int top, int bottom) {
  const int y0 = (top - 1) * kCellHeight;
  const int y1 = bottom * kCellHeight;
  if (!pixels_.MayBeLit(y0, y1) || !AnyLit(pixels_.Pixels(), y0, y1)) return;
  PixelPlane& plane = MutablePixels(y0, y1);
  std::fill(PixelRow(plane, y0), PixelRow(plane, y1), uint8_t{0});
  changed_ = true;
}

void Display::ClearCellPixels(int row, int column) {
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * kCellHeight;
  if (!pixels_.MayBeLit(y0, y0 + kCellHeight)) return;
  bool lit = false;
  for (int y = y0; y < y0 + kCellHeight && !lit; ++y) {
    const uint8_t* p = pixels_.Pixels().px.data() + static_cast<size_t>(y) * kPixelWidth + x0;
    lit = std::any_of(p, p + kCellWidth, [](uint8_t v) { return v != 0; });
  }
  if (!lit) return;
  PixelPlane& plane = MutablePixels(y0, y0 + kCellHeight);
  for (int y = y0; y < y0 + kCellHeight; ++y) std::fill_n(PixelRow(plane, y) + x0, kCellWidth, 0);
  changed_ = true;
}

void Display::ClearRows(int top, int bottom) {
  const Cell blank = BlankCell();
  for (int row = top; row <= bottom; ++row)
    for (int column = 1; column <= kColumns; ++column) CellAt(row, column) = blank;
  if (screen_.mode == DisplayMode::Graphics) ClearPixelRows(top, bottom);
  changed_ = true;
}

// The rows of the window move up by one: the top row is lost and the bottom row is blank. In the
// graphics mode the pixel rows of the window move with the text.
void Display::ScrollWindow() {
  const int top = screen_.windowTop;
  const int bottom = screen_.windowBottom;
  if (bottom > top) {
    Cell* first = &CellAt(top, 1);
    std::memmove(first, first + kColumns,
                 sizeof(Cell) * kColumns * static_cast<size_t>(bottom - top));
  }
  const Cell blank = BlankCell();
  for (int column = 1; column <= kColumns; ++column) CellAt(bottom, column) = blank;

  if (screen_.mode == DisplayMode::Graphics) {
    const int y0 = (top - 1) * kCellHeight;
    const int y1 = bottom * kCellHeight;
    if (pixels_.MayBeLit(y0, y1) && AnyLit(pixels_.Pixels(), y0, y1)) {
      PixelPlane& plane = MutablePixels(y0, y1);
      const int moved = y1 - y0 - kCellHeight;
      if (moved > 0)
        std::memmove(PixelRow(plane, y0), PixelRow(plane, y0 + kCellHeight),
                     static_cast<size_t>(moved) * kPixelWidth);
      std::fill(PixelRow(plane, y1 - kCellHeight), PixelRow(plane, y1), uint8_t{0});
    }
  }
  ++scrollCount_;
  changed_ = true;
}

void Display::SetCursor(int row, int column) {
  screen_.cursorRow = row;
  screen_.cursorColumn = column;
  changed_ = true;
}

// Column 1 of the next row; on the window bottom the window scrolls instead, and from row 25
// below the window the cursor goes to the window bottom with a scroll.
void Display::DoLineEnd() {
  const int row = screen_.cursorRow;
  if (row >= screen_.windowBottom) {
    ScrollWindow();
    SetCursor(screen_.windowBottom, 1);
  } else {
    SetCursor(row + 1, 1);
  }
}

void Display::DoPutSymbol(uint8_t ch) {
  if (screen_.cursorColumn > kColumns) DoLineEnd();
  const int row = screen_.cursorRow;
  const int column = screen_.cursorColumn;
  Cell cell = BlankCell();
  cell.ch = ch;
  CellAt(row, column) = cell;
  if (screen_.mode == DisplayMode::Graphics) ClearCellPixels(row, column);
  SetCursor(row, column + 1);
}

void Display::WriteByte(uint8_t ch) {
  const int top = screen_.windowTop;
  const int bottom = screen_.windowBottom;
  const int row = screen_.cursorRow;
  // A pending wrap stands on column 80 for the cursor moves.
  const int column = std::min(screen_.cursorColumn, kColumns);
  // The control codes that act when written; every other byte shows as a symbol.
  switch (ch) {
    case ctl::kBell:
      platform_.Bell();
      return;
    case ctl::kTab:
      do {
        DoPutSymbol(' ');
      } while (screen_.cursorColumn <= kColumns && (screen_.cursorColumn - 1) % kTabWidth != 0);
      return;
    case ctl::kLineFeed:
    case ctl::kCarriageReturn:
      DoLineEnd();
      return;
    case ctl::kHome:
      SetCursor(top, 1);
      return;
    case ctl::kFormFeed:  // clears the window
      ClearRows(top, bottom);
      SetCursor(top, 1);
      return;
    case ctl::kCursorRight:
      SetCursor(row, std::min(column + 1, kColumns));
      return;
    case ctl::kCursorLeft:
      SetCursor(row, std::max(column - 1, 1));
      return;
    case ctl::kCursorUp:
      SetCursor(row > top ? std::min(row - 1, bottom) : top, column);
      return;
    case ctl::kCursorDown:
      SetCursor(row < bottom ? row + 1 : row, column);
      return;
    default:
      DoPutSymbol(ch);
      return;
  }
}

void Display::WriteBytes(std::string_view text, bool fitLine) {
  if (text.empty()) return;
  // A text that does not fit in the cells left on the row starts on the next row, unless the
  // cursor already stands in column 1.
  const int column = screen_.cursorColumn;
  if (fitLine && column > 1 && static_cast<int>(text.size()) > kPendingWrap - column) DoLineEnd();
  for (char ch : text) WriteByte(static_cast<uint8_t>(ch));
}

void Display::EraseForMode(DisplayMode mode) {
  screen_.mode = mode;
  if (mode == DisplayMode::Graphics) {
    foreground_ = 15;
  } else {
    foreground_ = 7;
  }
  background_ = 0;
  screen_.paletteZero = 0;
  const Cell blank = BlankCell();
  for (Cell& cell : screen_.cells) cell = blank;
  if (pixels_.MayBeLit(0, kPixelHeight) && AnyLit(pixels_.Pixels(), 0, kPixelHeight)) {
    pixels_.Reset();
    screen_.pixels = pixels_.Current();
  }
  screen_.windowTop = 1;
  screen_.windowBottom = kRows - 1;
  SetCursor(1, 1);
}

// --- Operations the screens use ----------------------------------------------------------------

void Display::SetDisplayMode(DisplayMode mode) {
  if (mode == DisplayMode::Graphics && !platform_.HasGraphicsMode()) Fail("SetDisplayMode");
  if (mode == screen_.mode) return;
  EraseForMode(mode);
  PublishIfChanged();
}

void Display::ClearScreen() {
  if (screen_.mode == DisplayMode::Graphics) {
    ClearRows(1, kRows);
  } else {
    ClearRows(screen_.windowTop, screen_.windowBottom);
  }
  SetCursor(screen_.windowTop, 1);
  PublishIfChanged();
}

void Display::MoveCursor(int row, int column) {
  const bool rowOk = (row >= screen_.windowTop && row <= screen_.windowBottom) || row == kRows;
  if (!rowOk || column < 1 || column > kColumns) Fail("MoveCursor");
  SetCursor(row, column);
  PublishIfChanged();
}

void Display::SetColours(int foreground, int background) {
  const int maxForeground = screen_.mode == DisplayMode::Graphics ? 15 : 31;
  if (foreground < 0 || foreground > maxForeground || background < 0 || background > 15)
    Fail("SetColours");
  foreground_ = foreground;
  background_ = background;
  if (screen_.mode == DisplayMode::Graphics) {
    screen_.paletteZero = static_cast<uint8_t>(background);
    changed_ = true;
  }
  // In the text mode nothing on the screen changes until the next write.
  PublishIfChanged();
}

void Display::PrintText(std::string_view text) {
  WriteBytes(text, true);
  PublishIfChanged();
}

void Display::PrintLine(std::string_view text) {
  WriteBytes(text, true);
  DoLineEnd();
  PublishIfChanged();
}

void Display::TabToColumn(int column) {
  if (column > kColumns) column %= kColumns;
  if (column < 1) column = 1;
  if (screen_.cursorColumn > column) DoLineEnd();
  while (screen_.cursorColumn < column) DoPutSymbol(' ');
  PublishIfChanged();
}

void Display::SetTextWindow(int top, int bottom) {
  if (top < 1 || top > bottom || bottom > kRows) Fail("SetTextWindow");
  screen_.windowTop = top;
  screen_.windowBottom = bottom;
  SetCursor(top, 1);
  PublishIfChanged();
}

void Display::SetTextWindow() {
  SetTextWindow(1, kRows);
}

void Display::DrawBox(int x1, int y1, int x2, int y2, int colour) {
  if (screen_.mode != DisplayMode::Graphics || colour < 0 || colour > 15) Fail("DrawBox");
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Only the parts of the outline that lie on the screen are drawn.
  const int left = std::max(x1, 0);
  const int right = std::min(x2, kPixelWidth - 1);
  const int upper = std::max(y1, 0);
  const int lower = std::min(y2, kPixelHeight - 1);
  if (left <= right && upper <= lower) {
    PixelPlane& plane = MutablePixels(upper, lower + 1);
    const auto value = static_cast<uint8_t>(colour);
    auto horizontal = [&](int y) {
      if (y >= 0 && y < kPixelHeight)
        std::fill(PixelRow(plane, y) + left, PixelRow(plane, y) + right + 1, value);
    };
    auto vertical = [&](int x) {
      if (x >= 0 && x < kPixelWidth)
        for (int y = upper; y <= lower; ++y) PixelRow(plane, y)[x] = value;
    };
    horizontal(y1);
    horizontal(y2);
    vertical(x1);
    vertical(x2);
    changed_ = true;
  }
  PublishIfChanged();
}

int Display::CursorRow() const {
  const int row = screen_.cursorRow;
  if (screen_.cursorColumn <= kColumns) return row;
  // The next character goes to the next row; on the window bottom (or row 25 below it) the
  // window scrolls and it lands on the bottom row.
  return row >= screen_.windowBottom ? screen_.windowBottom : row + 1;
}

// --- Pieces for the line editor and the fatal error --------------------------------------------

void Display::WriteWithoutFit(std::string_view text) {
  WriteBytes(text, false);
  PublishIfChanged();
}

void Display::PutSymbol(uint8_t ch) {
  DoPutSymbol(ch);
  PublishIfChanged();
}

void Display::LineEnd() {
  DoLineEnd();
  PublishIfChanged();
}

void Display::PokeCell(int row, int column, uint8_t ch) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  Cell cell = BlankCell();
  cell.ch = ch;
  CellAt(row, column) = cell;
  if (screen_.mode == DisplayMode::Graphics) ClearCellPixels(row, column);
  changed_ = true;
  PublishIfChanged();
}

void Display::PlaceCursor(int row, int column) {
  SetCursor(std::clamp(row, 1, kRows), std::clamp(column, 1, kPendingWrap));
  PublishIfChanged();
}

void Display::SetCursorVisible(bool visible, bool insertMode) {
  if (screen_.cursorVisible == visible && screen_.insertMode == insertMode) return;
  screen_.cursorVisible = visible;
  screen_.insertMode = insertMode;
  changed_ = true;
  PublishIfChanged();
}

void Display::Bell() {
  platform_.Bell();
}

}  // namespace kc
