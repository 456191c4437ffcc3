/*
 * Both ends are non-blocking, so neither a write to a full pipe nor a drain of an empty one can
 * stall its thread.
 */
#include "platform/terminal/WakePipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace kc {

bool WakePipe::Open() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  read = fds[0];
  write = fds[1];
  return true;
}

WakePipe::~WakePipe() {
  if (read >= 0) close(read);
  if (write >= 0) close(write);
}

void WakePipe::Drain() const {
  char buffer[64];
  // The :: is needed because the member read hides the system call; an empty pipe gives -1 and
  // ends the loop.
  while (::read(read, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace kc
