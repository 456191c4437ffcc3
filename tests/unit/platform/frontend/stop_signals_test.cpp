// The stop signals of the real front ends: each one sent to the program asks it to end (the
// front end's close request) instead of killing it, none is taken by the threads the front end
// starts, and the handlers and the signal mask before come back at the end.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "platform/frontend/StopSignals.h"

namespace kc {
namespace {

constexpr auto kFailingRunBound = std::chrono::seconds(10);  // a bound for a failing run only

// Counts the close requests, on the signals' thread.
class CloseRequests {
 public:
  void Add() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    cv_.notify_all();
  }
  int WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, kFailingRunBound, [&] { return count_ >= count; });
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

bool IsStopSignal(int signal) {
  return std::find(std::begin(kStopSignals), std::end(kStopSignals), signal) !=
         std::end(kStopSignals);
}

TEST(StopSignals, EndTheProgramOnEverySignalThatStandsForNoFaultOfIt) {
  for (const int s :
       {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF}) {
    EXPECT_TRUE(IsStopSignal(s)) << strsignal(s);
  }
  // Faults of the program keep their default action, as do the signals that cannot be caught and
  // those that stop or resize instead of ending.
  for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGKILL, SIGSTOP,
                      SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD, SIGPIPE}) {
    EXPECT_FALSE(IsStopSignal(s)) << strsignal(s);
  }
}

TEST(StopSignals, EachOneSentToTheProcessAsksItToEnd) {
  for (const int s : kStopSignals) {
    CloseRequests requests;
    {
      const StopSignals signals([&requests] { requests.Add(); });
      // To the process, not to this thread, which keeps them blocked.
      ASSERT_EQ(kill(getpid(), s), 0);
      EXPECT_EQ(requests.WaitFor(1), 1) << strsignal(s);
      ASSERT_EQ(kill(getpid(), s), 0);
      EXPECT_EQ(requests.WaitFor(2), 2) << strsignal(s);
    }
  }
}

TEST(StopSignals, ThreadsStartedWhileTheyAreTakenKeepThemBlocked) {
  CloseRequests requests;
  const StopSignals signals([&requests] { requests.Add(); });
  int blocked = 0;
  std::thread program([&blocked] {
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (const int s : kStopSignals) blocked += sigismember(&mask, s) == 1 ? 1 : 0;
  });
  program.join();
  EXPECT_EQ(blocked, static_cast<int>(std::size(kStopSignals)));
}

volatile sig_atomic_t gUsr1Seen = 0;
extern "C" void NoteUsr1(int) {
  gUsr1Seen = 1;
}

TEST(StopSignals, TheHandlerAndTheMaskBeforeComeBackAtTheEnd) {
  struct sigaction noting {};
  noting.sa_handler = NoteUsr1;
  sigemptyset(&noting.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &noting, &before), 0);
  gUsr1Seen = 0;
  CloseRequests requests;
  {
    const StopSignals signals([&requests] { requests.Add(); });
    ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
    EXPECT_EQ(requests.WaitFor(1), 1);
  }
  EXPECT_EQ(gUsr1Seen, 0);
  sigset_t mask;
  sigemptyset(&mask);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (const int s : kStopSignals) EXPECT_EQ(sigismember(&mask, s), 0) << strsignal(s);
  // This thread alone is left: the signal goes to the handler before at once.
  ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
  EXPECT_EQ(gUsr1Seen, 1);
  EXPECT_EQ(requests.WaitFor(1), 1);
  ASSERT_EQ(sigaction(SIGUSR1, &before, nullptr), 0);
}

}  // namespace
}  // namespace kc
