#include "cli/WholeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "menufile/MenuPath.h"
#include "menufile/PosixFile.h"
#include "platform/DataHome.h"

namespace kc::cli {

namespace {

// The largest piece handed to one write(): a full disk shows after the first pieces.
constexpr size_t kWriteBlock = 65536;
// As the kernel's limit for links followed in one path.
constexpr int kMaxLinks = 40;

std::function<int(OutputStep)>& Fault() {
  static std::function<int(OutputStep)> fault;
  return fault;
}

// The injected failure of a step, or 0.
int Injected(OutputStep step) {
  const std::function<int(OutputStep)>& fault = Fault();
  return fault ? fault(step) : 0;
}

// The temporary files being written now, removed by a signal that ends the program (Ctrl-C,
// a kill), which runs no destructor: a long export cut short leaves no temporary behind.
std::array<std::atomic<const char*>, 16> g_temporaries{};

extern "C" void RemoveTemporaries(int signal) {
  for (std::atomic<const char*>& temporary : g_temporaries) {
    if (const char* path = temporary.exchange(nullptr)) ::unlink(path);
  }
  // The handler was reset as it ran: the signal ends the program as it would have.
  ::raise(signal);
}

// Installed once, for the signals that end the program, where nothing else handles them.
void RemoveTemporariesOnSignals() {
  static const bool installed = [] {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old {};
      if (::sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
          old.sa_handler != SIG_DFL) {
        continue;
      }
      struct sigaction action {};
      action.sa_handler = RemoveTemporaries;
      sigemptyset(&action.sa_mask);
      action.sa_flags = static_cast<int>(SA_RESETHAND);
      ::sigaction(signal, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

void TrackTemporary(const char* path) {
  RemoveTemporariesOnSignals();
  for (std::atomic<const char*>& temporary : g_temporaries) {
    const char* none = nullptr;
    if (temporary.compare_exchange_strong(none, path)) return;
  }
}

void UntrackTemporary(const char* path) {
  for (std::atomic<const char*>& temporary : g_temporaries) {
    const char* mine = path;
    if (temporary.compare_exchange_strong(mine, nullptr)) return;
  }
}

// The directory and the last name of a path ("a/b" -> "a", "b"; "b" -> ".", "b").
std::pair<std::string, std::string> Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// path with the symbolic links of its last name followed, to the file they point to, which
// need not exist.
std::string FollowLinks(std::string path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    const std::string to(target, static_cast<size_t>(n));
    if (to.front() == '/') {
      path = to;
    } else {
      path = Split(path).first;
      path += '/';
      path += to;
    }
  }
  return path;
}

bool SameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && SameNode(sa, sb);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string TypeOfFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "";
}

// Writes all of bytes to fd; 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (const int injected = Injected(OutputStep::Write)) return injected;
    const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kWriteBlock));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// The bytes of the open file from its start; 0 or the errno of the failure.
int ReadAll(int fd, std::string& bytes) {
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    bytes.append(block, static_cast<size_t>(n));
  }
}

void SyncDirectory(const std::string& directory) {
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

int OpenPlainFile(const std::string& path, std::string& reason) {
  // Without blocking, so that a FIFO with no writer is refused instead of waited for.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd < 0) {
      reason = std::strerror(errno);
    } else if (const std::string type = TypeOfFile(st.st_mode); !type.empty()) {
      reason = "not a plain file but " + type + " (a stream is read from standard input: -)";
    } else {
      reason = "not a plain file";
    }
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& reason) {
  const int fd = OpenPlainFile(path, reason);
  if (fd < 0) return false;
  const int failure = ReadAll(fd, bytes);
  ::close(fd);
  if (failure != 0) reason = std::strerror(failure);
  return failure == 0;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& reason,
                    bool fresh) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_EXCL : O_TRUNC), 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  int failure = WriteAll(fd, bytes);
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) reason = std::strerror(failure);
  return failure == 0;
}

MenuFileGuard::MenuFileGuard(MenuLocation location) : location_(std::move(location)) {
  if (!location_.exactPath.empty()) return;
  lookupDirectories_.push_back(location_.directory);
  // A menu file here would be taken before the data home's, and while there is none anywhere,
  // one in the data home would be taken.
  if (location_.source == MenuSource::DataHome) lookupDirectories_.emplace_back(".");
  if (location_.source == MenuSource::NewHere) {
    const std::string home = DataHomePath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!home.empty()) lookupDirectories_.push_back(home);
  }
}

std::string MenuFileGuard::MenuPath() const {
  if (!location_.exactPath.empty()) return location_.exactPath;
  return kc::MenuPath(location_.directory).Resolve();
}

bool MenuFileGuard::IsMenuFile(dev_t device, ino_t inode) const {
  struct stat menu {};
  return ::stat(MenuPath().c_str(), &menu) == 0 && menu.st_dev == device && menu.st_ino == inode;
}

std::string MenuFileGuard::Refusal(const std::string& path) const {
  constexpr const char* kTheMenuFile = "that is the menu file";
  const std::string target = FollowLinks(path);
  const std::string menu = FollowLinks(MenuPath());
  struct stat st {};
  struct stat menuSt {};
  const bool there = ::stat(target.c_str(), &st) == 0;
  const bool menuThere = ::stat(menu.c_str(), &menuSt) == 0;
  if (there && menuThere && SameNode(st, menuSt)) return kTheMenuFile;
  const std::string directory = Split(target).first;
  const std::string name = Split(target).second;
  const std::string menuDirectory = Split(menu).first;
  const std::string menuName = Split(menu).second;
  // The menu file's own name, before the file is made.
  if (name == menuName && SameDirectory(directory, menuDirectory)) return kTheMenuFile;
  const bool variant =
      lookupDirectories_.empty()
          // A path the user named: another spelling of it while it is not there,
          // which a file system that ignores letter case would make the menu file.
          ? !menuThere && EqualsIgnoringCase(name, menuName) &&
                SameDirectory(directory, menuDirectory)
          : EqualsIgnoringCase(name, kc::MenuPath::kFileName) &&
                std::any_of(lookupDirectories_.begin(), lookupDirectories_.end(),
                            [&](const std::string& d) { return SameDirectory(directory, d); });
  if (variant) return "that is the menu file's name (letter case aside) where it is looked for";
  return {};
}

std::string OutputPathProblem(const std::string& path) {
  if (path.empty()) return "no file named";
  struct stat st {};
  if (path.back() == '/') {
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return "no such directory";
      return errno == ENOTDIR ? "not a directory" : std::strerror(errno);
    }
    return S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a directory";
  }
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "a directory, not a file";
  const std::string directory = Split(FollowLinks(path)).first;
  if (::stat(directory.c_str(), &st) != 0) {
    if (errno == ENOENT) return "the directory " + directory + " does not exist";
    if (errno == ENOTDIR) return "a part of " + directory + " is not a directory";
    return directory + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return directory + " is not a directory";
  return {};
}

bool WriteOutputFile(const std::string& path, std::string_view bytes, const MenuFileGuard& guard,
                     std::string& reason, OutputMode mode) {
  OutputFile file(path, guard, mode);
  return file.Open(reason) && file.Write(bytes, reason) && file.Commit(reason);
}

OutputFile::OutputFile(std::string path, const MenuFileGuard& guard, OutputMode mode)
    : path_(std::move(path)), guard_(guard), mode_(mode) {}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    UntrackTemporary(temporary_.c_str());
    ::unlink(temporary_.c_str());
  }
  temporary_.clear();
  buffer_.clear();
}

bool OutputFile::Fail(int failure, std::string& reason) {
  if (failure_.empty()) failure_ = std::strerror(failure);
  reason = failure_;
  Discard();
  state_ = State::Done;
  return false;
}

bool OutputFile::Open(std::string& reason) {
  if (state_ != State::New) {
    reason = failure_.empty() ? "opened twice" : failure_;
    return false;
  }
  state_ = State::Done;  // until it is open
  auto refuse = [&](std::string why) {
    failure_ = std::move(why);
    reason = failure_;
    Discard();
    return false;
  };
  if (std::string why = OutputPathProblem(path_); !why.empty()) return refuse(std::move(why));
  if (std::string why = guard_.Refusal(path_); !why.empty()) return refuse(std::move(why));
  // A fresh file takes the name itself, a link there included; else the file a link points to
  // is the one replaced.
  target_ = mode_ == OutputMode::Fresh ? path_ : FollowLinks(path_);

  // The file that is there: opened first, so that one that may not be written is refused as
  // before, and looked at once open, so that the menu file is caught under any name.
  int kept = -1;  // the old file, for its bytes to come first (Append)
  if (mode_ != OutputMode::Fresh && ::stat(target_.c_str(), &old_) == 0) {
    const bool plain = S_ISREG(old_.st_mode);
    int fd;
    do {
      fd = ::open(target_.c_str(), (plain && mode_ == OutputMode::Append ? O_RDWR : O_WRONLY) |
                                       O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(errno, reason);
    if (::fstat(fd, &old_) != 0) {
      const int failure = errno;
      ::close(fd);
      return Fail(failure, reason);
    }
    if (guard_.IsMenuFile(old_.st_dev, old_.st_ino)) {
      ::close(fd);
      return refuse("that is the menu file");
    }
    if (!plain) {
      // A FIFO or a device: written as it is, no temporary name.
      fd_ = fd;
      direct_ = true;
      state_ = State::Open;
      return true;
    }
    if (mode_ == OutputMode::Append) {
      kept = fd;
    } else {
      ::close(fd);
    }
    replacing_ = true;
  }

  // The new file has no name until Commit gives it one, so that nothing is left of it when the
  // program is killed meanwhile; a named temporary where the file system has no unnamed files.
  int failure = Injected(OutputStep::Create);
  if (failure == 0) {
    fd_ = posix::OpenUnnamed(Split(target_).first, 0600);
    unnamed_ = fd_ >= 0;
    if (fd_ < 0 && posix::NoUnnamedFiles(errno)) {
      std::string temporary = target_ + ".XXXXXX";
      fd_ = ::mkstemp(temporary.data());
      if (fd_ >= 0) {
        temporary_ = std::move(temporary);
        TrackTemporary(temporary_.c_str());
      }
    }
    if (fd_ < 0) failure = errno;
  }
  if (failure != 0) {
    if (kept >= 0) ::close(kept);
    return Fail(failure, reason);
  }
  // The file is made for its owner alone: a new output is an ordinary file of the user's,
  // one in place of another keeps the other's permissions (and, for root, its owner).
  if (replacing_) {
    failure = ::fchmod(fd_, old_.st_mode & 07777) != 0 ? errno : 0;
    if (failure == 0 && ::geteuid() == 0 && ::fchown(fd_, old_.st_uid, old_.st_gid) != 0) {
      failure = errno;
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    failure = ::fchmod(fd_, 0666 & ~mask) != 0 ? errno : 0;
  }
  state_ = State::Open;
  // What a printer file holds stays, the new bytes after it.
  if (kept >= 0) {
    char block[kWriteBlock];
    while (failure == 0) {
      const ssize_t n = ::read(kept, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failure = errno;
      if (n <= 0) break;
      failure = Put(std::string_view(block, static_cast<size_t>(n)));
    }
    ::close(kept);
  }
  if (failure != 0) return Fail(failure, reason);
  return true;
}

int OutputFile::Flush() {
  const int failure = WriteAll(fd_, buffer_);
  buffer_.clear();
  return failure;
}

// The bytes to the file in whole blocks, what is left of a block kept for the next bytes: the
// file is written in the same pieces however the bytes come.
int OutputFile::Put(std::string_view bytes) {
  if (buffer_.size() + bytes.size() < kWriteBlock) {
    buffer_.append(bytes);
    return 0;
  }
  if (!buffer_.empty()) {
    const size_t fill = kWriteBlock - buffer_.size();
    buffer_.append(bytes.substr(0, fill));
    bytes.remove_prefix(fill);
    if (const int failure = Flush()) return failure;
  }
  const size_t whole = bytes.size() - bytes.size() % kWriteBlock;
  if (const int failure = WriteAll(fd_, bytes.substr(0, whole))) return failure;
  buffer_.assign(bytes.substr(whole));
  return 0;
}

bool OutputFile::Write(std::string_view bytes, std::string& reason) {
  if (state_ != State::Open) {
    reason = failure_.empty() ? "not open" : failure_;
    return false;
  }
  if (const int failure = Put(bytes)) return Fail(failure, reason);
  return true;
}

bool OutputFile::Commit(std::string& reason) {
  if (state_ != State::Open) {
    reason = failure_.empty() ? "not open" : failure_;
    return false;
  }
  int failure = Flush();
  if (direct_) {
    if (::close(fd_) != 0 && failure == 0) failure = errno;
    fd_ = -1;
    if (failure != 0) return Fail(failure, reason);
    state_ = State::Done;
    return true;
  }
  if (failure == 0) failure = Injected(OutputStep::Sync);
  if (failure == 0 && ::fsync(fd_) != 0) failure = errno;
  struct stat written {};
  if (failure == 0 && ::fstat(fd_, &written) != 0) failure = errno;
  if (const int closed = Injected(OutputStep::Close); closed != 0 && failure == 0) failure = closed;
  // An unnamed file stays open until it has its name.
  if (!unnamed_ || failure != 0) {
    if (::close(fd_) != 0 && failure == 0) failure = errno;
    fd_ = -1;
  }
  if (failure != 0) return Fail(failure, reason);
  // Looked at again just before the file takes its name: the menu file may have moved since.
  if (std::string why = guard_.Refusal(path_); !why.empty()) {
    failure_ = std::move(why);
    reason = failure_;
    Discard();
    state_ = State::Done;
    return false;
  }
  failure = Injected(OutputStep::Rename);
  if (failure == 0 && unnamed_) {
    failure = NameUnnamed();
  } else if (failure == 0 &&
             // A link takes the name only when it is free; a rename takes it in any case.
             (mode_ == OutputMode::Fresh ? ::link(temporary_.c_str(), target_.c_str())
                                         : ::rename(temporary_.c_str(), target_.c_str())) != 0) {
    failure = errno;
  }
  if (failure != 0) return Fail(failure, reason);
  if (!temporary_.empty()) {
    UntrackTemporary(temporary_.c_str());
    if (mode_ == OutputMode::Fresh) ::unlink(temporary_.c_str());
  }
  temporary_.clear();
  state_ = State::Done;
  // The file under its name is looked at as the menu file would be found now: a new name that
  // took the menu file's place (the menu file moved or a link to it made in between) is taken
  // away again.
  if (guard_.IsMenuFile(written.st_dev, written.st_ino)) {
    if (!replacing_) {
      ::unlink(target_.c_str());
      failure_ = "that is the menu file";
    } else {
      failure_ = "that became the menu file while it was written, and now holds this output";
    }
    reason = failure_;
    return false;
  }
  SyncDirectory(Split(target_).first);
  return true;
}

// The unnamed file given its name: linked as the target where that must be a new file; else
// linked under a temporary name and renamed over the target, so that the target is the old file
// or the new one, whole. 0 or errno; on a failure nothing is named (the temporary name is
// Discard's to remove).
int OutputFile::NameUnnamed() {
  int failure = 0;
  if (mode_ == OutputMode::Fresh) {
    failure = posix::NameUnnamed(fd_, target_);
    if (failure == 0) {
      if (::close(fd_) != 0) {
        failure = errno;
        ::unlink(target_.c_str());
      }
      fd_ = -1;
    }
    return failure;
  }
  // A target that is not there yet takes the name at once: no moment with a second name.
  failure = posix::NameUnnamed(fd_, target_);
  if (failure != EEXIST) {
    if (failure == 0 && ::close(fd_) != 0) failure = errno;
    if (failure == 0) fd_ = -1;
    return failure;
  }
  failure = posix::NameUnnamedFresh(fd_, target_ + ".", temporary_);
  if (failure != 0) return failure;
  TrackTemporary(temporary_.c_str());
  // The rename right behind the link, so that a kill finds the temporary name for as short a
  // time as can be.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) failure = errno;
  if (::close(fd_) != 0 && failure == 0) failure = errno;
  fd_ = -1;
  return failure;
}

void SetOutputFault(std::function<int(OutputStep)> fault) {
  Fault() = std::move(fault);
}

}  // namespace kc::cli
