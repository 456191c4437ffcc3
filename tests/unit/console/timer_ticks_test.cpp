// The PC timer's ticks on the monotonic clock: a tick's start lies in that tick and a nanosecond
// before it in the one before, for negative times too, and a wait of n seconds ends on a tick.
#include <gtest/gtest.h>

#include <cstdint>

#include "console/TimerTicks.h"

namespace kc {
namespace {

TEST(TimerTicks, EighteenPointTwoTicksASecond) {
  EXPECT_EQ(TickAt(0), 0);
  EXPECT_EQ(TickAt(999'999'999), 18);
  EXPECT_EQ(TickAt(10'000'000'000), 182);
  EXPECT_EQ(TickAt(-1), -1);
  // 65536 / 1193182 seconds, rounded up to the nanosecond.
  EXPECT_EQ(TickStartNs(1), 54'925'402);
}

TEST(TimerTicks, ATicksStartBeginsIt) {
  for (const int64_t tick : {INT64_C(-1000003), INT64_C(-2), INT64_C(-1), INT64_C(0), INT64_C(1),
                             INT64_C(17), INT64_C(18), INT64_C(1000003), INT64_C(40'000'000'000)}) {
    const int64_t start = TickStartNs(tick);
    EXPECT_EQ(TickAt(start), tick) << tick;
    EXPECT_EQ(TickAt(start - 1), tick - 1) << tick;
  }
}

TEST(TimerTicks, ASecondsWaitEndsOnTheTickItCounts) {
  struct Case {
    int seconds;
    int64_t ticks;
  };
  const Case cases[] = {{1, 18}, {2, 36}, {3, 55}, {4, 73}, {8, 146}, {10, 182}};
  const int64_t now = 1'234'567'890;
  for (const Case& c : cases) {
    const int64_t end = SecondsWaitEndNs(now, c.seconds);
    EXPECT_EQ(TickAt(end) - TickAt(now), c.ticks) << c.seconds;
    EXPECT_EQ(end, TickStartNs(TickAt(end))) << c.seconds;
  }
}

}  // namespace
}  // namespace kc
