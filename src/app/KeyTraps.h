// The program-thread side of the function-key traps: per key armed, handler, held back and
// pending press, and the queue of traps whose press is due. The interception side (pressed marks
// and the poll flag) lives in the Keyboard and is read here at poll points.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "app/Step.h"
#include "console/Keyboard.h"

namespace kc {

class KeyTraps {
 public:
  static constexpr int kKeys = Keyboard::kFunctionKeys;  // F1..F12

  explicit KeyTraps(Keyboard& keyboard);

  // ArmKey, first step: armed, no longer held back; a pending press with a handler joins the
  // queue. Raises the poll flag.
  void Arm(int key);
  // ArmKey, second step: binds the handler; a pending press joins the queue when the key is
  // armed and not held back.
  void Bind(int key, Step handler);
  // The poll point. Returns the handler to enter (the trap is then held back) or Step::None.
  // While an error is being handled no trap is taken, but the queue is kept.
  Step Poll(bool errorBeingHandled);
  // Ends the hold of the handler that was entered last (ReturnToLabel).
  void EndHold();
  // Launch and restart: nothing armed, bound, pending or held; the queue empty.
  void Reset();

  // For tests and the state table.
  struct Trap {
    bool armed = false;
    bool heldBack = false;
    bool pending = false;
    Step handler = Step::None;
  };
  const Trap& Get(int key) const { return traps_[static_cast<size_t>(key - 1)]; }
  const std::vector<int>& Queue() const { return queue_; }

 private:
  void Enqueue(int key);
  Trap& At(int key) { return traps_[static_cast<size_t>(key - 1)]; }  // key 1..kKeys

  Keyboard& keyboard_;
  std::array<Trap, kKeys> traps_{};
  std::vector<int> queue_;
  int runningKey_ = 0;  // key whose handler was entered last
};

}  // namespace kc
