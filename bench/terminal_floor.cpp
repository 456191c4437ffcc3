// What the terminal's start costs before any of the program's own work: a C++ program on
// ncursesw that draws a given screen of 80x25 cells in one refresh, set up the way the terminal
// front end sets up curses, and waits for a key. The start-up benchmark captures the real
// program's first main screen (the box-drawing oven, the texts, the clock) from a
// pseudo-terminal, writes it to a file of cells and times this program drawing it beside the
// program, checking that both leave the same screen with about the same bytes.
//
// usage: terminal_floor CELLS
// CELLS holds 80x25 cells, row by row, each 7 bytes: the character (UTF-32, little-endian), the
// foreground and background colour (0-15, 255 for the terminal's default) and the attributes
// (bit 0 bold, bit 1 blink, bit 2 reverse).
#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cwchar>

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr size_t kCellBytes = 7;
constexpr size_t kCells = size_t{kRows} * kColumns;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  static std::array<uint8_t, kCells * kCellBytes> cells;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 2;
  const ssize_t got = read(fd, cells.data(), cells.size());
  close(fd);
  if (got != static_cast<ssize_t>(cells.size())) return 2;

  std::setlocale(LC_CTYPE, "");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return 1;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  leaveok(stdscr, TRUE);
  curs_set(0);
  start_color();
  use_default_colors();
  // The most common blank becomes the window's background and the screen is cleared with it
  // first, so that the drawing leaves those cells alone, as the program's does.
  static int counts[256][256] = {};
  for (size_t i = 0; i < kCells; ++i) {
    const uint8_t* c = cells.data() + i * kCellBytes;
    if (c[0] == ' ' && c[1] == 0 && c[2] == 0 && c[3] == 0 && c[6] == 0) ++counts[c[4]][c[5]];
  }
  int blankFg = 255;
  int blankBg = 255;
  for (int fg = 0; fg < 256; ++fg) {
    for (int bg = 0; bg < 256; ++bg) {
      if (counts[fg][bg] > counts[blankFg][blankBg]) {
        blankFg = fg;
        blankBg = bg;
      }
    }
  }
  cchar_t blank;
  const wchar_t space[2] = {L' ', 0};
  setcchar(
      &blank, space, A_NORMAL,
      static_cast<short>(alloc_pair(blankFg == 255 ? -1 : blankFg, blankBg == 255 ? -1 : blankBg)),
      nullptr);
  wbkgrndset(stdscr, &blank);
  erase();
  refresh();
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const uint8_t* c = cells.data() + static_cast<size_t>(row * kColumns + col) * kCellBytes;
      const wchar_t text[2] = {static_cast<wchar_t>(c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24), 0};
      const int fg = c[4] == 255 ? -1 : c[4];
      const int bg = c[5] == 255 ? -1 : c[5];
      attr_t attrs = A_NORMAL;
      if ((c[6] & 1) != 0) attrs |= A_BOLD;
      if ((c[6] & 2) != 0) attrs |= A_BLINK;
      if ((c[6] & 4) != 0) attrs |= A_REVERSE;
      cchar_t cell;
      setcchar(&cell, text, attrs, static_cast<short>(alloc_pair(fg, bg)), nullptr);
      mvadd_wch(row, col, &cell);
    }
  }
  refresh();
  timeout(-1);
  getch();
  endwin();
  delscreen(screen);
  return 0;
}
