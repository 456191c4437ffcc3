#include "cli/WholeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "menufile/MenuPath.h"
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

// The bytes to the FIFO or device at path, which is there already: opened as it is, no
// temporary name.
bool WriteDirectly(const std::string& path, std::string_view bytes, const MenuFileGuard& guard,
                   std::string& reason) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && guard.IsMenuFile(st.st_dev, st.st_ino)) {
    ::close(fd);
    reason = "that is the menu file";
    return false;
  }
  int failure = WriteAll(fd, bytes);
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) reason = std::strerror(failure);
  return failure == 0;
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
  if (reason = OutputPathProblem(path); !reason.empty()) return false;
  if (reason = guard.Refusal(path); !reason.empty()) return false;
  // A fresh file takes the name itself, a link there included; else the file a link points to
  // is the one replaced.
  const std::string target = mode == OutputMode::Fresh ? path : FollowLinks(path);

  // The file that is there: opened first, so that one that may not be written is refused as
  // before, and looked at once open, so that the menu file is caught under any name.
  struct stat old {};
  bool replacing = false;
  std::string appended;
  if (mode != OutputMode::Fresh && ::stat(target.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return WriteDirectly(target, bytes, guard, reason);
    const int fd = ::open(target.c_str(),
                          (mode == OutputMode::Append ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      reason = std::strerror(errno);
      return false;
    }
    int failure = ::fstat(fd, &old) != 0 ? errno : 0;
    if (failure == 0 && guard.IsMenuFile(old.st_dev, old.st_ino)) {
      ::close(fd);
      reason = "that is the menu file";
      return false;
    }
    if (failure == 0 && mode == OutputMode::Append) failure = ReadAll(fd, appended);
    ::close(fd);
    if (failure != 0) {
      reason = std::strerror(failure);
      return false;
    }
    replacing = true;
  }
  if (mode == OutputMode::Append) {
    appended.append(bytes);
    bytes = appended;
  }

  std::string temporary = target + ".XXXXXX";
  int fd = -1;
  int failure = Injected(OutputStep::Create);
  if (failure == 0) {
    fd = ::mkstemp(temporary.data());
    if (fd < 0) failure = errno;
  }
  if (failure != 0) {
    reason = std::strerror(failure);
    return false;
  }
  // mkstemp makes the file for its owner alone: a new output is an ordinary file of the user's,
  // one in place of another keeps the other's permissions (and, for root, its owner).
  if (replacing) {
    failure = ::fchmod(fd, old.st_mode & 07777) != 0 ? errno : 0;
    if (failure == 0 && ::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      failure = errno;
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    failure = ::fchmod(fd, 0666 & ~mask) != 0 ? errno : 0;
  }
  if (failure == 0) failure = WriteAll(fd, bytes);
  if (failure == 0) failure = Injected(OutputStep::Sync);
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  struct stat written {};
  if (failure == 0 && ::fstat(fd, &written) != 0) failure = errno;
  if (const int closed = Injected(OutputStep::Close); closed != 0 && failure == 0) failure = closed;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  // Looked at again just before the file takes its name: the menu file may have moved since.
  if (failure == 0) reason = guard.Refusal(path);
  if (failure == 0 && reason.empty()) {
    failure = Injected(OutputStep::Rename);
    // A link takes the name only when it is free; a rename takes it in any case.
    if (failure == 0 &&
        (mode == OutputMode::Fresh ? ::link(temporary.c_str(), target.c_str())
                                   : ::rename(temporary.c_str(), target.c_str())) != 0) {
      failure = errno;
    }
  }
  if (failure != 0 || !reason.empty() || mode == OutputMode::Fresh) ::unlink(temporary.c_str());
  if (failure != 0) reason = std::strerror(failure);
  if (!reason.empty()) return false;
  // The file under its name is looked at as the menu file would be found now: a new name that
  // took the menu file's place (the menu file moved or a link to it made in between) is taken
  // away again.
  if (guard.IsMenuFile(written.st_dev, written.st_ino)) {
    if (!replacing) {
      ::unlink(target.c_str());
      reason = "that is the menu file";
    } else {
      reason = "that became the menu file while it was written, and now holds this output";
    }
    return false;
  }
  SyncDirectory(Split(target).first);
  return true;
}

void SetOutputFault(std::function<int(OutputStep)> fault) {
  Fault() = std::move(fault);
}

}  // namespace kc::cli
