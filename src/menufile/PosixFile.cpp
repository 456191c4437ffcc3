/*
 * Wraps the Linux file calls for opening, locking, reading, writing and naming files, and turns
 * errno values into the program's error numbers. A path can be walked one component at a time on
 * directory descriptors, and OpenOwnFile then opens the name found in the very directory the walk
 * ended in. A file locked with LockWithin may have been replaced during the wait, which StillNamed
 * detects once the lock is held. A new file can be made without a name, filled, synced and then
 * linked to a path. The calls that open or name files without translating errors hand back raw
 * errno values, so callers must not mix the two kinds of number.
 */
#include "menufile/PosixFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <string_view>
#include <vector>

#include "core/Error.h"

namespace kc::posix {

namespace {
constexpr int kMaxLinks = 40;  // links followed one after another before giving up, as Linux
}  // namespace

// Anything not listed counts as a file not found, so ELOOP gives another number here than in
// WriteErrorNumber.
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

// The caller must read errno at once after a negative result. The mode matters just for flags that
// create a file.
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
  // The type is checked on the open descriptor, so the answer holds for the file that will be read
  // even if the path is renamed meanwhile.
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fd.Reset();
    return err::kPathFileAccess;
  }
  return 0;
}

namespace {

// openat(2), started again when a signal interrupts it.
int OpenAtRetrying(int dir, const std::string& name, int flags) {
  int fd;
  do {
    fd = ::openat(dir, name.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Puts the components of path on todo so that the first is taken first (todo.back()); empty and
// "." components name nothing.
void PushComponents(std::string_view path, std::vector<std::string>& todo) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop also runs with start equal to the size, where it finds an empty last part; start then
  // passes the size and ends it.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = slash + 1;
  }
  todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

}  // namespace

// Keeps an open descriptor of the directory reached so far and looks up each component in it, so a
// rename higher up cannot redirect the rest. On success walked holds the last directory and the
// name in it; a missing last component is also a success, with exists left false.
int WalkPath(const std::string& path, WalkedPath& walked) {
  const uid_t user = ::geteuid();
  walked = WalkedPath{};
  if (path.empty()) return err::kPathNotFound;
  auto startAt = [&walked](bool absolute) {
    walked.dir.Reset(OpenRetrying(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return static_cast<bool>(walked.dir);
  };
  if (!startAt(path.front() == '/')) return WriteErrorNumber(errno);
  std::vector<std::string> todo;
  PushComponents(path, todo);
  if (todo.empty()) return err::kPathFileAccess;  // a directory, not a file
  int links = 0;
  while (!todo.empty()) {
    const std::string part = std::move(todo.back());
    todo.pop_back();
    // Taken before a link's target is pushed, so it tells whether the link itself ends what is
    // left of the path.
    const bool last = todo.empty();
    struct stat st {};
    if (::fstatat(walked.dir.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (last && errno == ENOENT) {
        walked.name = part;
        return 0;
      }
      return WriteErrorNumber(errno);
    }
    if (S_ISLNK(st.st_mode)) {
      // Counted over the whole walk, so links that lead to each other end here instead of looping
      // forever.
      if (++links > kMaxLinks) return err::kPathNotFound;
      // The menu file's own link, and every link after it, must be the user's; a directory's
      // link on the way may also be root's.
      if (last) walked.throughLink = true;
      // Once throughLink is set it stays set, so links inside the target's own path must be the
      // user's too.
      const bool allowed = st.st_uid == user || (!walked.throughLink && st.st_uid == 0);
      if (!allowed) return err::kPathFileAccess;
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(walked.dir.Get(), part.c_str(), target.data(), target.size());
      // readlinkat cuts a long target without an error, so a completely filled buffer may hold
      // half a path and is refused.
      if (n <= 0 || static_cast<size_t>(n) >= target.size()) return err::kPathFileAccess;
      target.resize(static_cast<size_t>(n));
      // A relative target goes on from the directory that holds the link, which walked.dir still
      // is; an absolute one starts again at the root.
      if (target.front() == '/' && !startAt(true)) return WriteErrorNumber(errno);
      const size_t before = todo.size();
      PushComponents(target, todo);
      // A target such as "/" or "." pushes nothing. In mid-path that is fine, as the remaining
      // components go on from there.
      if (todo.size() == before && last) return err::kPathFileAccess;  // a link to a directory
      continue;
    }
    if (last) {
      walked.name = part;
      walked.exists = true;
      return 0;
    }
    // O_NOFOLLOW: a link put in the checked directory's place meanwhile is refused.
    UniqueFd next(
        OpenAtRetrying(walked.dir.Get(), part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return errno == ELOOP ? err::kPathFileAccess : WriteErrorNumber(errno);
    walked.dir = std::move(next);
  }
  return err::kPathFileAccess;
}

// Opens an existing regular file for reading and writing. Its owner is checked when the path's
// last component was a link, and on the opened descriptor rather than on what the walk saw.
int OpenOwnFile(const std::string& path, UniqueFd& fd) {
  WalkedPath walked;
  if (const int error = WalkPath(path, walked); error != 0) return error;
  if (!walked.exists) return err::kPathNotFound;
  // O_NOFOLLOW: a link put in the checked file's place meanwhile is refused, not followed.
  fd.Reset(
      OpenAtRetrying(walked.dir.Get(), walked.name, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return errno == ELOOP ? err::kPathFileAccess : WriteErrorNumber(errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return WriteErrorNumber(errno);
  if (!S_ISREG(st.st_mode) || (walked.throughLink && st.st_uid != ::geteuid())) {
    return err::kPathFileAccess;
  }
  return 0;
}

// Compares device and inode, following links in path. The link count rules out a file that has
// been deleted, whose inode number could otherwise be taken again.
bool StillNamed(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Tries at least once, even with a timeout of 0. The pauses double from 1 to 16 ms, so the total
// goes 1, 3, 7, 15, 31, 47; with a timeout of 5000 the last try comes at 5007.
bool LockWithin(int fd, int operation, int timeoutMs, const LockPause& pause) {
  long waitedMs = 0;
  long stepMs = 1;
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    // An error other than a lock held elsewhere ends the wait with true, so true means go on, not
    // proof of a lock.
    if (errno != EWOULDBLOCK) return true;
    if (waitedMs >= timeoutMs) return false;
    if (pause) {
      waitedMs += std::max(pause(stepMs), 1L);  // at least a little, so that the wait ends
    } else {
      timespec rest{0, stepMs * 1'000'000};
      // nanosleep puts the time left into rest, so a signal doesn't shorten the pause.
      while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
      }
      waitedMs += stepMs;
    }
    stepMs = std::min(stepMs * 2, 16L);
  }
}

// Goes on after a short write until all bytes are out. On an error the earlier part may already be
// in the file.
int WriteAt(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteErrorNumber(errno);
    }
    // Without this a write that makes no progress would loop forever.
    if (n == 0) return err::kDeviceIoError;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return 0;
}

// A result below size means the file ended there. On -1 errno tells why, and how much was read
// before is not reported.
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

namespace {
// While not 0, OpenUnnamed fails with this errno throughout the process.
std::atomic<int> g_unnamedFault{0};
}  // namespace

void SetUnnamedFault(int error) {
  g_unnamedFault.store(error);
}

int OpenUnnamed(const std::string& directory, mode_t mode) {
  if (const int fault = g_unnamedFault.load(); fault != 0) {
    errno = fault;
    return -1;
  }
  return OpenRetrying(directory.empty() ? "." : directory, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

bool NoUnnamedFiles(int error) {
  // EISDIR: a kernel that does not know O_TMPFILE takes it for a directory's open.
  return error == EOPNOTSUPP || error == EISDIR;
}

// Returns 0 or a raw errno. linkat doesn't replace an existing file but fails with EEXIST, which
// NameUnnamedFresh relies on. The /proc entry is a link, so it must be followed to reach the file
// itself.
int NameUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  // ENOENT can also mean that the target's directory is missing; if the /proc entry is there, that
  // is the reason and it is returned.
  if (error != ENOENT || ::access(self.c_str(), F_OK) == 0) return error;
  // No /proc: the descriptor itself, which the system allows only a privileged program.
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

int NameUnnamedFresh(int fd, const std::string& prefix, std::string& made) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      if (errno == EINTR) continue;
      return errno;
    }
    std::string name = prefix;
    // Byte 200 gives 200 % 62 = 14, the letter O.
    for (const unsigned char c : random) name += kLetters[c % kLetters.size()];
    const int error = NameUnnamed(fd, name);
    // The name is taken, so another is drawn; after 100 attempts EEXIST goes to the caller. made
    // is set on success alone.
    if (error == EEXIST) continue;
    if (error == 0) made = std::move(name);
    return error;
  }
  return EEXIST;
}

// A write past the file size limit raises SIGXFSZ, which by default ends the program. While it is
// blocked the write fails with EFBIG instead, which WriteErrorNumber reports as a full disk. The
// mask belongs to the thread, so the object must be destroyed on the thread that made it.
HoldFileSizeSignal::HoldFileSizeSignal() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &set_, &old_);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  // Remembers a signal that was already waiting, so that the destructor leaves it for its own
  // receiver.
  wasPending_ = sigismember(&pending, SIGXFSZ) == 1;
}

HoldFileSizeSignal::~HoldFileSizeSignal() {
  if (!wasPending_) {
    const timespec zero{0, 0};
    // Takes a signal raised meanwhile off the queue without waiting. This must come before the old
    // mask returns, or the signal would be delivered then.
    while (sigtimedwait(&set_, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace kc::posix
