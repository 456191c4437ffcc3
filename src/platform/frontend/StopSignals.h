// What a signal from outside does to a real front end: every signal whose default action ends
// the process and that does not stand for a fault of the program asks the program to end like F8
// (the window closes, the terminal is given back, the status is 0), in the window as in the
// terminal.
#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <iterator>
#include <thread>

namespace kc {

// The stop signals.
inline constexpr int kStopSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};

// Takes the stop signals for as long as it lives, calling onStop (on a thread of its own) for
// each one that comes, until it ends. Its handler takes the place of any a front end's library set
// before (SDL's), and curses keeps its hands off signals that have one; they are blocked in the
// thread that makes it and so in every thread that one starts later: the program thread's system
// calls are never cut short by one. Only one lives at a time; the handlers and the signal mask
// before it come back at its end.
class StopSignals {
 public:
  explicit StopSignals(std::function<void()> onStop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  void Wait() noexcept;

  std::function<void()> onStop_;
  // The handler writes a byte into the pipe; the thread reads it and calls onStop_.
  int readFd_ = -1;
  int writeFd_ = -1;
  struct sigaction old_[std::size(kStopSignals)]{};
  sigset_t oldMask_{};
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace kc
