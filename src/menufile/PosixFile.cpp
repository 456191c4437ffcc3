#include "menufile/PosixFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <ctime>

#include "core/Error.h"

namespace kc::posix {

namespace {
constexpr int kMaxLinks = 40;  // links followed one after another before giving up, as Linux
}  // namespace

int OpenErrorNumber(int error) {
  switch (error) {
    case ENOENT:
      return err::kFileNotFound;
    case ENOTDIR:
      return err::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return err::kTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return err::kPathFileAccess;
    case ETXTBSY:
    case EAGAIN:
      return err::kPermissionDenied;  // the file is locked or busy
    default:
      return err::kFileNotFound;
  }
}

int ReadErrorNumber(int error) {
  return error == EISDIR ? err::kPathFileAccess : err::kDeviceIoError;
}

int WriteErrorNumber(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return err::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return err::kPathFileAccess;
    case ETXTBSY:
    case EAGAIN:
      return err::kPermissionDenied;
    case EMFILE:
    case ENFILE:
      return err::kTooManyFiles;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return err::kPathNotFound;
    default:
      return err::kDeviceIoError;
  }
}

int OpenRetrying(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenRegularForReading(const std::string& path, UniqueFd& fd) {
  // O_NONBLOCK keeps a FIFO of that name from hanging the open; it is rejected below anyway.
  const int opened = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (opened < 0) return OpenErrorNumber(errno);
  fd.Reset(opened);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fd.Reset();
    return err::kPathFileAccess;
  }
  return 0;
}

int OpenOwnFile(const std::string& path, UniqueFd& fd) {
  const uid_t user = ::geteuid();
  std::string target = path;
  bool followed = false;
  for (int hop = 0;; ++hop) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return WriteErrorNumber(errno);
    if (!S_ISLNK(st.st_mode)) break;
    if (hop == kMaxLinks) return err::kPathNotFound;
    if (st.st_uid != user) return err::kPathFileAccess;
    std::string next(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), next.data(), next.size());
    if (n < 0 || static_cast<size_t>(n) >= next.size()) return err::kPathFileAccess;
    next.resize(static_cast<size_t>(n));
    if (next.front() != '/') {
      const size_t slash = target.rfind('/');
      if (slash != std::string::npos) next.insert(0, target.substr(0, slash + 1));
    }
    target = std::move(next);
    followed = true;
  }
  // O_NOFOLLOW: a link put in the checked file's place meanwhile is refused, not followed.
  fd.Reset(OpenRetrying(target, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return errno == ELOOP ? err::kPathFileAccess : WriteErrorNumber(errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return WriteErrorNumber(errno);
  if (!S_ISREG(st.st_mode) || (followed && st.st_uid != user)) return err::kPathFileAccess;
  return 0;
}

bool StillNamed(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool LockWithin(int fd, int operation, int timeoutMs) {
  long waitedMs = 0;
  long stepMs = 1;
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (waitedMs >= timeoutMs) return false;
    timespec pause{0, stepMs * 1'000'000};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    waitedMs += stepMs;
    stepMs = std::min(stepMs * 2, 16L);
  }
}

int WriteAt(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteErrorNumber(errno);
    }
    if (n == 0) return err::kDeviceIoError;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return 0;
}

ssize_t ReadAt(int fd, char* data, size_t size, off_t offset) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

int SyncFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL) return 0;  // a file that cannot be synced has nothing to flush
    return WriteErrorNumber(errno);
  }
  return 0;
}

HoldFileSizeSignal::HoldFileSizeSignal() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &set_, &old_);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  wasPending_ = sigismember(&pending, SIGXFSZ) == 1;
}

HoldFileSizeSignal::~HoldFileSizeSignal() {
  if (!wasPending_) {
    const timespec zero{0, 0};
    while (sigtimedwait(&set_, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace kc::posix
