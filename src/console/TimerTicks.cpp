/*
 * Converts between nanoseconds and timer ticks, rounding down one way and up the other, so a
 * tick's start maps back to that tick.
 */
#include "console/TimerTicks.h"

namespace kc {

namespace {

constexpr int64_t kTimerHz = 1193182;
constexpr int64_t kTimerDivisor = 65536;
constexpr int64_t kNsPerSecond = 1'000'000'000;

// 128-bit integers (a GCC and Clang extension) keep the tick arithmetic exact for every int64_t.
__extension__ typedef __int128 Int128;

}  // namespace

int64_t TickAt(int64_t ns) {
  const Int128 scaled = static_cast<Int128>(ns) * kTimerHz;
  const Int128 divisor = static_cast<Int128>(kTimerDivisor) * kNsPerSecond;
  Int128 tick = scaled / divisor;
  // Division truncates toward zero: -1 ns gives 0 and must become tick -1.
  if (scaled % divisor != 0 && scaled < 0) --tick;
  return static_cast<int64_t>(tick);
}

int64_t TickStartNs(int64_t tick) {
  const Int128 scaled = static_cast<Int128>(tick) * kTimerDivisor * kNsPerSecond;
  Int128 ns = scaled / kTimerHz;
  // Tick 1 starts at 54,925,402 ns; rounded down, the time would still lie in tick 0.
  if (scaled % kTimerHz != 0 && scaled > 0) ++ns;
  return static_cast<int64_t>(ns);
}

int64_t SecondsWaitEndNs(int64_t nowNs, int seconds) {
  // Adding 2 rounds the fifths: 3 seconds give 54 + 1 ticks, 2 give 36.
  const int64_t ticks = 18 * static_cast<int64_t>(seconds) + (seconds + 2) / 5;
  return TickStartNs(TickAt(nowNs) + ticks);
}

}  // namespace kc
