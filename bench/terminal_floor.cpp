// What the terminal's start costs before any of the program's own work: a C++ program on
// ncursesw that fills an 80x25 screen with coloured box drawing in one refresh, writes READY on
// row 1 and waits for a key. The start-up benchmark times it beside the program and sh.
#include <curses.h>

#include <clocale>
#include <string>

int main() {
  std::setlocale(LC_CTYPE, "");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return 1;
  raw();
  noecho();
  start_color();
  for (short pair = 1; pair < 16; ++pair) init_pair(pair, static_cast<short>(pair % 8), 0);
  cchar_t cell;
  const wchar_t line[2] = {0x2500, 0};
  for (int row = 1; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      setcchar(&cell, line, 0, static_cast<short>(1 + (row + col) % 15), nullptr);
      mvadd_wch(row, col, &cell);
    }
  }
  const std::string ready = "READY";
  mvaddstr(0, 0, ready.c_str());
  refresh();
  timeout(-1);
  getch();
  endwin();
  delscreen(screen);
  return 0;
}
