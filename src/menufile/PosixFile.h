// The POSIX file work that reading and appending share: a descriptor with one owner, opening
// with the menu file's rules, locks that wait a while, whole reads and writes at an offset, and
// what the system's errors are as the program's error numbers (core/Error.h).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace kc {

// A file descriptor with one owner: closed when the owner goes, so that every way out of a
// function (a return, an error, a jump) leaves no descriptor open.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  // Closes the descriptor held (if any) and takes fd instead.
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up to the caller, who closes it.
  int Release() noexcept { return std::exchange(fd_, -1); }
  // Closes now and reports what close said: 0, or its errno. The descriptor is gone either way
  // (also after EINTR, which therefore counts as success).
  int Close() noexcept {
    if (fd_ < 0) return 0;
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
  }

 private:
  int fd_ = -1;
};

namespace posix {

// Opening the menu file for reading: the reasons the system gives, as the program's errors.
// A refusal with no better match reads as "File not found".
int OpenErrorNumber(int error);
// Reading a block of an open file.
int ReadErrorNumber(int error);
// Creating, opening for writing, writing, syncing and closing the menu file.
int WriteErrorNumber(int error);

// open(2), started again when a signal interrupts it.
int OpenRetrying(const std::string& path, int flags, mode_t mode = 0);

// Opens the regular file at path for reading, links followed, into fd. A FIFO of that name does
// not hang the open; it is refused like a directory. 0 or an error number.
int OpenRegularForReading(const std::string& path, UniqueFd& fd);

// The link rule of the menu file's path. A link as the menu file is followed only when it and
// every link after it belong to the user running the program, and so does the file it leads to.
// A link among the directories on the way is followed only when it belongs to the user or to
// root (the system's own links, such as /var/run; root could change the user's files anyway).
// So nobody else can lead a save into another file or another directory.
//
// Walks path by that rule, one component at a time with openat(2), so that a link put in place
// of a checked directory meanwhile is refused instead of followed. On success dir is the
// directory that holds the last component, name that component's name there (a link as the
// menu file resolved to what it leads to), and exists says whether it is there;
// throughLink says the last component was reached through a link as the menu file.
// 0 or an error number ("Path/File access error" for a link the rule refuses).
struct WalkedPath {
  UniqueFd dir;
  std::string name;
  bool exists = false;
  bool throughLink = false;
};
int WalkPath(const std::string& path, WalkedPath& walked);

// Opens the existing menu file at path for reading and writing, by the link rule above (WalkPath).
// 0 or an error number.
int OpenOwnFile(const std::string& path, UniqueFd& fd);

// Whether the path (links followed) still names the open file: a file removed or replaced
// after it was opened is not the menu file any more.
bool StillNamed(int fd, const std::string& path);

// How a lock wait lets time pass: asked to pause about ms milliseconds, it returns how many
// passed by its clock. Empty: nanosleep(2) on the system's clock.
using LockPause = std::function<long(long ms)>;

// Takes a flock() lock (LOCK_SH or LOCK_EX), waiting up to timeoutMs while another program holds
// a lock that conflicts. True when locked, and also when the file system has no such locks (then
// there is nobody to wait for).
bool LockWithin(int fd, int operation, int timeoutMs, const LockPause& pause = {});

// Writes all of [data, data + size) at offset, going on after short writes. 0 or an error number.
int WriteAt(int fd, const char* data, size_t size, off_t offset);
// Reads up to size bytes at offset; the count read, or -1 on a failure.
ssize_t ReadAt(int fd, char* data, size_t size, off_t offset);
// fsync(2); a file that cannot be synced has nothing to flush. 0 or an error number.
int SyncFile(int fd);

// A new file that has no name until it is whole: an unnamed file (O_TMPFILE) in directory, for
// reading and writing, with the permissions mode (less the umask). A program killed before the
// file is named leaves nothing behind. The descriptor, or -1 with errno; where NoUnnamedFiles
// says so of that errno, the file system has no unnamed files and a named temporary is made
// instead.
int OpenUnnamed(const std::string& directory, mode_t mode);
bool NoUnnamedFiles(int error);
// Gives the unnamed file fd (from OpenUnnamed) the name path, which must be free: EEXIST when it
// is taken. 0 or errno.
int NameUnnamed(int fd, const std::string& path);
// Gives the unnamed file fd a fresh name: prefix and six random letters or digits, a name that
// nothing had. 0 and the name in made, or errno.
int NameUnnamedFresh(int fd, const std::string& prefix, std::string& made);
// For tests: OpenUnnamed fails with this errno instead of asking the system (0: it asks), as a
// file system without unnamed files does.
void SetUnnamedFault(int error);

// Holds SIGXFSZ back on this thread while it lives, so that a write beyond the file size limit
// fails with EFBIG (and the append is undone) instead of ending the process halfway through. A
// SIGXFSZ raised meanwhile is taken out again; one that was pending before stays.
class HoldFileSizeSignal {
 public:
  HoldFileSizeSignal();
  ~HoldFileSizeSignal();
  HoldFileSizeSignal(const HoldFileSizeSignal&) = delete;
  HoldFileSizeSignal& operator=(const HoldFileSizeSignal&) = delete;

 private:
  sigset_t set_{};
  sigset_t old_{};
  bool wasPending_ = false;
};

}  // namespace posix
}  // namespace kc
