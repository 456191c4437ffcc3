// The ticks of the PC timer, 1193182 / 65536 (about 18.2) a second, derived from the monotonic
// clock: what WaitSeconds counts.
#pragma once

#include <cstdint>

namespace kc {

// The timer tick that has begun by monotonic time ns (floor division, exact for every int64_t).
int64_t TickAt(int64_t ns);
// The first monotonic time at which the given tick has begun.
int64_t TickStartNs(int64_t tick);
// The end of a wait of the given seconds begun at monotonic time nowNs: 18 ticks a second and a
// fifth of a tick a second rounded to the nearest tick, counted from the tick under way.
int64_t SecondsWaitEndNs(int64_t nowNs, int seconds);

}  // namespace kc
