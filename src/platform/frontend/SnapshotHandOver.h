// What the program thread hands to a real front end's own thread: the latest console snapshot,
// the bells and that the program settled. The snapshot is copied under a short lock and only the
// newest one counts; the bells and the settling are flags of their own. Each of them wakes the
// front end's thread, once until it has looked (a byte into the terminal's pipe, an event into
// the window's queue).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/ConsoleSnapshot.h"

namespace kc {

class SnapshotHandOver {
 public:
  // wake: wakes the front end's thread, from any thread; true when the wake-up is on its way,
  // false when it could not be sent (it is tried again at the next Wake).
  explicit SnapshotHandOver(std::function<bool()> wake) : wake_(std::move(wake)) {}

  // Program thread: keeps a copy of the snapshot and wakes the front end.
  void Put(const ConsoleSnapshot& screen) noexcept;
  // Program thread: one more bell, and wakes the front end.
  void Bell() noexcept;
  // Program thread: the program has drawn all it will until its wait ends; wakes the front end.
  void Settled() noexcept;
  // Any thread: wakes the front end's thread. One wake-up on its way is enough until the front
  // end calls WakeTaken.
  void Wake() noexcept;

  // Front end's thread: it has seen its wake-up and is about to look at everything; the next
  // Wake sends a new one.
  void WakeTaken() noexcept { wakeSent_.store(false, std::memory_order_release); }
  // Front end's thread: whether a snapshot came since the last Take.
  bool Waiting();
  // Front end's thread: copies the latest snapshot into `into` when one came since the last
  // Take; returns whether it did. The hand-over keeps no reference to its pixel plane then.
  bool Take(ConsoleSnapshot& into);
  // Front end's thread: the bells since the last call.
  int TakeBells() { return bells_.exchange(0, std::memory_order_acq_rel); }
  // Front end's thread: whether the program settled since the last call.
  bool TakeSettled() { return settled_.exchange(false, std::memory_order_acq_rel); }

 private:
  const std::function<bool()> wake_;
  std::mutex mutex_;
  ConsoleSnapshot latest_;  // under mutex_
  bool waiting_ = false;    // under mutex_: latest_ came since the last Take
  std::atomic<bool> wakeSent_{false};
  std::atomic<int> bells_{0};
  std::atomic<bool> settled_{false};
};

}  // namespace kc
