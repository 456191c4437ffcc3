#include "platform/frontend/StopSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kc {
namespace {

// The write end of the live StopSignals' pipe, for the handler; -1 when none lives.
std::atomic<int> gStopPipe{-1};

extern "C" void OnStopSignal(int) {
  const int savedErrno = errno;
  const int fd = gStopPipe.load(std::memory_order_acquire);
  if (fd >= 0) {
    const char byte = 's';
    const ssize_t ignored = ::write(fd, &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kStopSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  readFd_ = fds[0];
  writeFd_ = fds[1];
  // The handler never waits: with the pipe full, the thread has bytes to read anyway.
  fcntl(writeFd_, F_SETFL, O_NONBLOCK);
  gStopPipe.store(writeFd_, std::memory_order_release);

  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &action, &old_[i]);
  }
  const sigset_t set = StopSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, &oldMask_);
  thread_ = std::thread([this]() noexcept { Wait(); });
}

void StopSignals::Wait() noexcept {
  // The one thread of the program that takes the stop signals.
  const sigset_t set = StopSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  for (;;) {
    char byte = 0;
    const ssize_t n = ::read(readFd_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || ending_.load(std::memory_order_acquire)) return;
    onStop_();
  }
}

StopSignals::~StopSignals() {
  if (readFd_ < 0) return;
  ending_.store(true, std::memory_order_release);
  const char byte = 'e';
  const ssize_t ignored = ::write(writeFd_, &byte, 1);
  (void)ignored;
  thread_.join();
  // A stop signal that came after the thread ended goes to the handler here, which is harmless.
  pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &old_[i], nullptr);
  }
  gStopPipe.store(-1, std::memory_order_release);
  close(readFd_);
  close(writeFd_);
}

}  // namespace kc
