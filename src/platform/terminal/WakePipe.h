// The pipe that wakes the terminal thread out of its poll: the program thread and the stop
// signals write a byte into it, the terminal thread drains it before it looks at everything.
#pragma once

namespace kc {

// A non-blocking pipe whose two ends close with it; it is never copied.
struct WakePipe {
  int read = -1;
  int write = -1;
  WakePipe() = default;
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  bool Open();
  ~WakePipe();
  // Reads everything written so far.
  void Drain() const;
};

}  // namespace kc
