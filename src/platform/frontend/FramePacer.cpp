/*
 * Turns a front end's events into one decision: draw now, or sleep until a given time. Snapshot,
 * RedrawNeeded and Settled only update flags; Drawn clears the waiting picture and starts the next
 * frame's time, so it must follow each draw or the same picture stays due.
 */
#include "platform/frontend/FramePacer.h"

#include <algorithm>

namespace kc {

void FramePacer::Snapshot(bool differs, bool blinks) {
  haveSnapshot_ = true;
  if (differs || !haveDrawn_) pending_ = true;
  blinking_ = blinks && blinkHalfPeriodNs_ > 0;
}

void FramePacer::RedrawNeeded() {
  pending_ = true;  // before the first snapshot there is nothing to draw yet
}

void FramePacer::Settled() {
  settled_ = true;
}

bool FramePacer::BlinkOn(int64_t nowNs) const {
  if (blinkHalfPeriodNs_ <= 0) return true;
  return (nowNs / blinkHalfPeriodNs_) % 2 == 0;
}

bool FramePacer::Pending(int64_t nowNs) const {
  return pending_ || (blinking_ && haveDrawn_ && BlinkOn(nowNs) != drawnBlinkOn_);
}

bool FramePacer::DrawDue(int64_t nowNs) const {
  if (!haveSnapshot_ || !Pending(nowNs)) return false;
  // Settled waives the frame time for a waiting picture, not for a mere blink edge.
  return !haveDrawn_ || nowNs >= nextFrameNs_ || (settled_ && pending_);
}

void FramePacer::Drawn(int64_t nowNs) {
  haveDrawn_ = true;
  pending_ = false;
  settled_ = false;
  drawnBlinkOn_ = BlinkOn(nowNs);
  nextFrameNs_ = nowNs + frameNs_;
}

int64_t FramePacer::NextWakeNs(int64_t nowNs) const {
  if (!haveSnapshot_) return kNever;
  if (Pending(nowNs)) {
    return haveDrawn_ && !(settled_ && pending_) ? std::max(nowNs, nextFrameNs_) : nowNs;
  }
  if (!blinking_) return kNever;
  // With a half period of 500, a time of 730 gives (1 + 1) * 500 = 1000.
  const int64_t nextEdge = (nowNs / blinkHalfPeriodNs_ + 1) * blinkHalfPeriodNs_;
  return std::max(nextEdge, nextFrameNs_);
}

}  // namespace kc
