/*
 * Turns the presses marked by the keyboard into handler steps, at most one for each call of Poll,
 * the front of the queue first. A key whose handler was entered is held back: a press meanwhile
 * stays pending until EndHold or Arm lets it into the queue. Presses of keys that are not armed
 * are dropped.
 */
#include "app/KeyTraps.h"

#include <algorithm>

namespace kc {

KeyTraps::KeyTraps(Keyboard& keyboard) : keyboard_(keyboard) {}

void KeyTraps::Enqueue(int key) {
  // A key stands here once at most, so repeated presses before a poll run its handler once.
  if (std::find(queue_.begin(), queue_.end(), key) == queue_.end()) queue_.push_back(key);
}

void KeyTraps::Arm(int key) {
  Trap& t = At(key);
  t.armed = true;
  t.heldBack = false;
  keyboard_.SetArmed(key, true);
  if (t.pending && t.handler != Step::None) Enqueue(key);
  keyboard_.RaisePollFlag();
}

void KeyTraps::Bind(int key, Step handler) {
  Trap& t = At(key);
  t.handler = handler;
  if (t.pending && t.armed && !t.heldBack) Enqueue(key);
  keyboard_.RaisePollFlag();
}

Step KeyTraps::Poll(bool errorBeingHandled) {
  if (!keyboard_.PollFlag()) return Step::None;
  keyboard_.LowerPollFlag();
  const uint16_t pressed = keyboard_.TakePressed();
  for (int key = 1; key <= kKeys; ++key) {
    // Key 3, for example, is tested with 1 << 2, which is 4.
    if (!(pressed & (1u << (key - 1)))) continue;
    Trap& t = At(key);
    if (!t.armed) continue;
    t.pending = true;
    if (!t.heldBack && t.handler != Step::None) Enqueue(key);
  }
  if (queue_.empty()) return Step::None;
  // Raised even when an error keeps the queue waiting, so that a later poll comes back to it.
  keyboard_.RaisePollFlag();
  if (errorBeingHandled) return Step::None;
  const int key = queue_.front();
  queue_.erase(queue_.begin());
  Trap& t = At(key);
  t.pending = false;
  t.heldBack = true;
  runningKey_ = key;
  return t.handler;
}

void KeyTraps::EndHold() {
  if (runningKey_ == 0) return;
  Trap& t = At(runningKey_);
  t.heldBack = false;
  if (t.pending && t.armed && t.handler != Step::None) {
    Enqueue(runningKey_);
    keyboard_.RaisePollFlag();
  }
}

void KeyTraps::Reset() {
  for (int key = 1; key <= kKeys; ++key) keyboard_.SetArmed(key, false);
  keyboard_.TakePressed();
  keyboard_.LowerPollFlag();
  traps_ = {};
  queue_.clear();
  runningKey_ = 0;
}

}  // namespace kc
