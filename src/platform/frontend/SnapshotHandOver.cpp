/*
 * Put, Bell and Settled record their news first and call Wake last, so a front end that calls
 * WakeTaken before it looks cannot miss any.
 */
#include "platform/frontend/SnapshotHandOver.h"

#include <utility>

namespace kc {

void SnapshotHandOver::Put(const ConsoleSnapshot& screen) noexcept {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    latest_ = screen;
    waiting_ = true;
  }
  // Sent after the lock's scope ends, so wake_ runs without mutex_ held.
  Wake();
}

void SnapshotHandOver::Bell() noexcept {
  bells_.fetch_add(1, std::memory_order_acq_rel);
  Wake();
}

void SnapshotHandOver::Settled() noexcept {
  settled_.store(true, std::memory_order_release);
  Wake();
}

void SnapshotHandOver::Wake() noexcept {
  if (wakeSent_.exchange(true, std::memory_order_acq_rel)) return;
  // A failed send clears the flag, or each later Wake would return early above.
  if (!wake_()) wakeSent_.store(false, std::memory_order_release);
}

bool SnapshotHandOver::Waiting() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}

bool SnapshotHandOver::Take(ConsoleSnapshot& into) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!waiting_) return false;
  // Moved out: the front end holds the pixel plane now, the hand-over no second reference.
  into = std::move(latest_);
  latest_.pixels.reset();
  waiting_ = false;
  return true;
}

}  // namespace kc
