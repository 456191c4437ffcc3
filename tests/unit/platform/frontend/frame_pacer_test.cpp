// The redraw policy of the front ends, step by step: what happened at a time, whether a draw is
// due then (the front end draws at once when it is), and when it must look again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/frontend/FramePacer.h"

namespace kc {
namespace {

enum class Event { None, Changed, Same, ChangedBlinking, SameBlinking, Redraw, Settled };

struct Step {
  int64_t ms;
  Event event;
  bool due;        // a draw is due at ms (and is made)
  int64_t wakeMs;  // NextWakeNs after that, in ms; -1 for never
};

constexpr int64_t kMs = 1'000'000;

void Play(FramePacer& pacer, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const int64_t now = s.ms * kMs;
    switch (s.event) {
      case Event::None:
        break;
      case Event::Changed:
        pacer.Snapshot(true, false);
        break;
      case Event::Same:
        pacer.Snapshot(false, false);
        break;
      case Event::ChangedBlinking:
        pacer.Snapshot(true, true);
        break;
      case Event::SameBlinking:
        pacer.Snapshot(false, true);
        break;
      case Event::Redraw:
        pacer.RedrawNeeded();
        break;
      case Event::Settled:
        pacer.Settled();
        break;
    }
    ASSERT_EQ(pacer.DrawDue(now), s.due) << "step " << i << " at " << s.ms << " ms";
    if (s.due) pacer.Drawn(now);
    const int64_t wake = pacer.NextWakeNs(now);
    ASSERT_EQ(wake < 0 ? -1 : wake / kMs, s.wakeMs) << "step " << i << " at " << s.ms << " ms";
    if (wake >= 0) {
      ASSERT_GE(wake, now) << "step " << i;
    }
  }
}

TEST(FramePacer, WindowDrawsOncePerFrameOnExposeAndAtBlinkEdges) {
  FramePacer pacer(16 * kMs, 250 * kMs);
  Play(pacer, {
                  {0, Event::None, false, -1},              // nothing to draw before a snapshot
                  {0, Event::Redraw, false, -1},            // nor an expose before the first draw
                  {2, Event::Same, true, -1},               // the first snapshot is always drawn
                  {5, Event::Changed, false, 18},           // within the frame: at its end
                  {10, Event::Changed, false, 18},          // changes gather into one frame
                  {18, Event::None, true, -1},              // drawn once, then nothing to do
                  {20, Event::Same, false, -1},             // the same picture is not drawn again
                  {40, Event::Redraw, true, -1},            // an expose after the frame: at once
                  {45, Event::ChangedBlinking, false, 56},  // blinking starts at the frame's end
                  {56, Event::None, true, 250},             // then wakes at the next blink edge
                  {100, Event::SameBlinking, false, 250},   // nothing new until the edge
                  {250, Event::None, true, 500},            // the edge: the off phase is drawn
                  {260, Event::ChangedBlinking, false, 266},
                  {266, Event::None, true, 500},
                  {499, Event::None, false, 500},
                  {505, Event::None, true, 750},      // an edge seen late is still drawn
                  {510, Event::Changed, false, 521},  // blinking ends with this picture
                  {521, Event::None, true, -1},
                  {900, Event::None, false, -1},
              });
}

TEST(FramePacer, APictureTheProgramSettledOnIsDrawnAtOnce) {
  FramePacer pacer(10 * kMs);
  Play(pacer, {
                  {0, Event::Changed, true, -1},   // start-up's first step, drawn at once
                  {1, Event::Changed, false, 10},  // the screen's further steps
                  {2, Event::Changed, false, 10},
                  {3, Event::Settled, true, -1},   // the program waits: its screen, now
                  {4, Event::Settled, false, -1},  // nothing new: nothing drawn, but it stands
                  {5, Event::Changed, true, -1},   // until a picture comes and is drawn
                  {6, Event::Changed, false, 15},  // then the frame time holds again
                  {15, Event::None, true, -1},
                  {16, Event::Changed, false, 25},
                  {17, Event::Settled, true, -1},
              });
}

TEST(FramePacer, TerminalHasNoBlinkOfItsOwn) {
  FramePacer pacer(10 * kMs);
  Play(pacer, {
                  {0, Event::Redraw, false, -1},
                  {1, Event::ChangedBlinking, true, -1},  // the terminal blinks the text itself
                  {3, Event::ChangedBlinking, false, 11},
                  {11, Event::None, true, -1},
                  {300, Event::None, false, -1},
                  {400, Event::Redraw, true, -1},  // a resize shows the picture again
                  {405, Event::Redraw, false, 410},
                  {406, Event::Changed, false, 410},
                  {410, Event::None, true, -1},
              });
  EXPECT_TRUE(pacer.BlinkOn(0));
  EXPECT_TRUE(pacer.BlinkOn(260 * kMs));
}

TEST(FramePacer, BlinkPhaseAlternatesEveryHalfPeriod) {
  const FramePacer pacer(16 * kMs, 250 * kMs);
  const struct {
    int64_t ms;
    bool on;
  } cases[] = {{0, true}, {249, true}, {250, false}, {499, false}, {500, true}, {1000, true}};
  for (const auto& c : cases) EXPECT_EQ(pacer.BlinkOn(c.ms * kMs), c.on) << c.ms;
}

}  // namespace
}  // namespace kc
