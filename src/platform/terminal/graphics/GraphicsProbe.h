// Finds out whether the terminal draws pixels, by asking it: the kitty protocol's query, the cell
// size in pixels (CSI 16 t) and the primary device attributes (DA1, whose 4 means sixel). Nearly
// every terminal answers DA1, and answers in order, so its answer ends the wait for the others.
// The answers come in with the keys; the probe takes them out of the input and hands every other
// byte on unchanged. Pure: the front end writes the queries, feeds the input and the time.
// Inside tmux or screen the kitty query is not sent as it is (they would take the string for a
// title): tmux gets it in its passthrough form when it passes that on, else it is left out. The
// answer through tmux comes after tmux's own answer to DA1, so then the probe waits for it. A
// kitty picture never goes to a multiplexer that passes nothing on, and a sixel one only when it
// says it draws sixel itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/GraphicsChoice.h"
#include "platform/terminal/graphics/Multiplexer.h"
#include "platform/terminal/graphics/PlaneImage.h"

namespace kc {

// How the line drawing is shown.
enum class GraphicsProtocol : uint8_t { None, Sixel, Kitty };

class GraphicsProbe {
 public:
  // How long the terminal has to answer before the probe gives up (box drawing stays).
  static constexpr int64_t kTimeoutNs = 1'000'000'000;
  // How long the start of a possible answer is held back from the keys when no more input
  // follows (a lone Esc press, say).
  static constexpr int64_t kHoldNs = 60'000'000;

  GraphicsProbe(GraphicsChoice choice, int64_t startNs, const Multiplexer& multiplexer = {});

  // The bytes to send to the terminal once, at start (empty for none).
  const std::string& Queries() const { return queries_; }

  // One value from the terminal input (a byte 0..255 or a curses key code). Appends to keys the
  // values that are input for the program: all of them, except those of an answer.
  void Feed(int code, int64_t nowNs, std::vector<int>& keys);
  // No more input for now: a held start of an answer that has waited kHoldNs goes to the keys,
  // and the probe ends when it has waited kTimeoutNs for the answers.
  void Idle(int64_t nowNs, std::vector<int>& keys);
  // When Idle next has something to do, or -1.
  int64_t NextDeadlineNs() const;

  // Whether the probe has decided.
  bool Done() const { return done_; }
  // The protocol to use (None until decided, and for a terminal that draws no pixels).
  GraphicsProtocol Protocol() const { return done_ ? protocol_ : GraphicsProtocol::None; }
  // The cell size the terminal reported, if it did.
  std::optional<CellSize> ReportedCell() const { return reportedCell_; }
  // Whether the pictures go in tmux's passthrough form: to the outer terminal, which tmux
  // passes them to, rather than to tmux, which does not draw them itself.
  bool Wrapped() const;

 private:
  void Finish();
  void Complete();  // a whole answer is in held_
  void Release(std::vector<int>& keys);

  GraphicsChoice choice_;
  Multiplexer multiplexer_;
  std::string queries_;
  int64_t deadlineNs_;
  bool done_ = false;
  bool listening_ = false;  // answers may still come
  GraphicsProtocol protocol_ = GraphicsProtocol::None;
  bool kittyAnswered_ = false;
  bool awaitingKitty_ = false;  // the kitty query went through tmux: DA1 does not end the wait
  bool da1Answered_ = false;
  bool sixelAnswered_ = false;
  std::optional<CellSize> reportedCell_;
  std::vector<int> held_;  // the start of a possible answer
  int64_t heldSinceNs_ = 0;
};

}  // namespace kc
