// The machine's monotonic clock in nanoseconds, for deadlines and time-outs that must not move
// with the wall clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace kc {

inline int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace kc
