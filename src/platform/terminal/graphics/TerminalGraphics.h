// The picture side of the terminal front end: asks the terminal what it draws, and for every
// frame decides whether the graphics mode's line drawing is shown as a picture (sixel or kitty)
// over the text cells, and which bytes go out for it. It touches no terminal itself: the front
// end writes what it returns, so the decisions are tested without one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ConsoleSnapshot.h"
#include "platform/terminal/graphics/GraphicsProbe.h"
#include "platform/terminal/graphics/PlaneImage.h"

namespace kc {

class TerminalGraphics {
 public:
  // multiplexer: tmux or screen around the program, if any (the probe's and the pictures' way).
  TerminalGraphics(GraphicsChoice choice, int64_t nowNs, const Multiplexer& multiplexer = {});

  // The questions to write to the terminal once, before the first frame.
  const std::string& Queries() const { return probe_.Queries(); }

  // Terminal input passes through here first; the answers are taken out (GraphicsProbe).
  void Feed(int code, int64_t nowNs, std::vector<int>& keys) { probe_.Feed(code, nowNs, keys); }
  void Idle(int64_t nowNs, std::vector<int>& keys) { probe_.Idle(nowNs, keys); }
  int64_t NextDeadlineNs() const { return probe_.NextDeadlineNs(); }
  // Whether the protocol or the cell size changed since the last call (the probe decided, the
  // terminal reported its cell size): the screen is to be drawn again.
  bool TakeChange();

  // The cell size from the terminal's window size (TIOCGWINSZ), read at start and on resize.
  void SetWindowCell(std::optional<CellSize> cell) { windowCell_ = cell; }
  // The cell size in use: the terminal's own report, else the window size's.
  std::optional<CellSize> Cell() const;
  GraphicsProtocol Protocol() const { return probe_.Protocol(); }

  // What a frame needs before its cells are drawn.
  struct Plan {
    bool picture = false;     // the line drawing goes as a picture: its cells stay blank
    bool clearFirst = false;  // the shown picture must go: clear the terminal and draw anew
    std::string before;       // bytes to send before the cells (removing a kitty picture)
  };
  // Plans the frame for a snapshot whose 80x25 grid stands at originRow, originColumn (0-based)
  // of a terminal terminalRows high.
  Plan Prepare(const ConsoleSnapshot& screen, int originRow, int originColumn, int terminalRows);
  // A cell of the grid (0-based) was written by this frame: a sixel picture under it is gone.
  void CellWritten(int row, int column);
  // After the cells are out: the picture to send, if it is not shown already (cursor saved and
  // put back around it, so curses still knows where the cursor stands). Through tmux's
  // passthrough the whole of it goes to the outer terminal, placed where the pane stands there.
  std::string Finish();
  // The terminal is being cleared (resized, too small): nothing of a picture stays shown.
  // Returns the bytes that remove a kitty picture, which clearing alone may leave.
  std::string Forget();

  // The bytes of one picture of the plane at a cell size (for the benchmark and tests).
  static std::string PictureBytes(GraphicsProtocol protocol, const PlacedImage& placed,
                                  int originRow, int originColumn);

 private:
  struct Shown {
    std::shared_ptr<const PixelPlane> plane;
    CellSize cell;
    int originRow = 0, originColumn = 0;
    uint8_t background = 0;  // the colour blends of a scaled picture were made over
    PlacedImage placed;
  };

  // The bytes as they go to the terminal: in tmux's passthrough form when the probe says so.
  std::string Out(std::string bytes) const;

  GraphicsProbe probe_;
  Multiplexer multiplexer_;
  GraphicsProtocol lastProtocol_ = GraphicsProtocol::None;
  std::optional<CellSize> lastCell_;
  bool damaged_ = false;  // a cell under the shown sixel picture was written
  std::optional<CellSize> windowCell_;
  std::optional<Shown> shown_;    // the picture on the terminal
  std::optional<Shown> pending_;  // the picture Finish is to send
};

}  // namespace kc
