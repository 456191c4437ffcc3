// Drawing the console snapshot with curses (terminal thread only): the cells that changed since
// the last draw, the line drawing as box-drawing glyphs or, where the terminal shows pixels, as a
// picture over blank cells, the cursor, and the message while the terminal is too small.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/ConsoleSnapshot.h"
#include "platform/terminal/TerminalCells.h"
#include "platform/terminal/graphics/TerminalGraphics.h"

namespace kc {

class CursesView {
 public:
  explicit CursesView(TerminalGraphics& graphics) : graphics_(graphics) {}

  void Setup();
  void SetScreen(const ConsoleSnapshot& screen) {
    current_ = screen;
    haveScreen_ = true;
  }
  // The terminal changed size: everything is sent again on the next draw.
  void Resized();
  void Draw();

 private:
  void SetCursorShape(int shape);
  void PutCell(int row, int col, const TermCell& cell);
  short Pair(uint8_t fg, uint8_t bg);

  TerminalGraphics& graphics_;
  ConsoleSnapshot current_;
  bool haveScreen_ = false;
  TermGrid shown_{};
  bool shownValid_ = false;
  bool tooSmallShown_ = false;
  std::shared_ptr<const PixelPlane> linesPlane_;
  LineGrid lines_{};
  int colours_ = 0;
  int cursorShape_ = -1;
  std::array<std::array<int, 16>, 16> pairs_{};
};

}  // namespace kc
