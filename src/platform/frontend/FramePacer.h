// When a front end redraws: at most once a frame, as soon as the frame time allows after the
// picture changed, again after an expose or a resize, and at every blink edge while something on
// the screen blinks. A pure object: the front end tells it what happened and at what time, asks
// whether to draw, and sleeps until NextWakeNs (no polling), so the rules are tested from tables.
// Times are nanoseconds on one monotonic clock; the blink phase counts from time 0.
#pragma once

#include <cstdint>

namespace kc {

class FramePacer {
 public:
  static constexpr int64_t kNever = -1;

  // blinkHalfPeriodNs 0: the front end draws no blinking itself (a terminal blinks on its own).
  explicit FramePacer(int64_t frameNs, int64_t blinkHalfPeriodNs = 0)
      : frameNs_(frameNs), blinkHalfPeriodNs_(blinkHalfPeriodNs) {}

  // A snapshot arrived. differs: it shows another picture than the one drawn; blinks: it has
  // blinking text or a visible cursor. The first snapshot is always drawn.
  void Snapshot(bool differs, bool blinks);
  // The drawn picture was lost (exposed, resized): draw it again at the next frame.
  void RedrawNeeded();
  // The program has drawn all it will until something happens (it waits for time or a key):
  // the picture waiting, or the next one to come, is drawn at once, frame time or not, so a
  // finished screen never waits for the frame after the one that showed its first steps.
  void Settled();
  // Whether to draw at nowNs.
  bool DrawDue(int64_t nowNs) const;
  // The front end drew at nowNs.
  void Drawn(int64_t nowNs);
  // The earliest time at which DrawDue can become true with no new event (nowNs when it is
  // already due), or kNever.
  int64_t NextWakeNs(int64_t nowNs) const;
  // The blink phase at nowNs: blinking text and the cursor show in the first half period.
  bool BlinkOn(int64_t nowNs) const;

 private:
  bool Pending(int64_t nowNs) const;

  int64_t frameNs_;
  int64_t blinkHalfPeriodNs_;
  bool haveSnapshot_ = false;
  bool haveDrawn_ = false;
  bool pending_ = false;  // a picture waits to be drawn
  bool blinking_ = false;
  bool drawnBlinkOn_ = true;
  bool settled_ = false;  // the program waits: draw what is pending without waiting for the frame
  int64_t nextFrameNs_ = 0;  // no draw before this
};

}  // namespace kc
