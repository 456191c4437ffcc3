#include "menufile/MenuAppend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "core/ControlCodes.h"
#include "core/Error.h"
#include "menufile/ReadingState.h"

namespace kc {

namespace {

constexpr size_t kTailScan = 128;   // an append looks for a Ctrl-Z among this many last bytes
constexpr int kAppendAttempts = 8;  // openings when the file is replaced or removed meanwhile
constexpr size_t kCopyBlock = size_t{1} << 20;  // the bytes of a file are copied in such blocks

AppendResult FailedWithErrno(int error) {
  return AppendResult::Failed(posix::WriteErrorNumber(error));
}

void AppendLine(std::string& out, std::string_view text) {
  out += '"';
  out += text;
  out += "\"\r\n";
}

}  // namespace

std::string_view AppendResult::Text() const {
  switch (status) {
    case AppendStatus::Ok:
      return {};
    case AppendStatus::Failed:
    case AppendStatus::FailedMayHold:
      return ErrorText(error);
    case AppendStatus::EndHiddenByCtrlZ:
      return "Ctrl-Z hides the end of the file";
    case AppendStatus::ItemTooLong:
      return "a line in the file is too long";
  }
  return {};
}

// Where the data of the locked file ends and what completes it.
struct MenuAppender::DataEnd {
  off_t length = 0;        // the file's length
  off_t dataEnd = 0;       // the first Ctrl-Z, or the length
  std::string completion;  // the bytes that end a damaged last item and last menu
  size_t menus = 0;        // the menus in the data, as the title list counts them
  ReadingState from;       // where the reading began: taken, or the file's start
};

std::string MenuAppender::MenuBytes(std::string_view title, const std::vector<std::string>& lines) {
  std::string bytes;
  size_t total = title.size() + 4;
  for (const std::string& line : lines) total += line.size() + 4;
  bytes.reserve(total);
  AppendLine(bytes, title);
  for (const std::string& line : lines) AppendLine(bytes, line);
  return bytes;
}

AppendResult MenuAppender::AppendMenus(const MenuPath& menuPath,
                                       const std::vector<std::string>& menus) {
  std::string bytes;
  size_t total = 0;
  for (const std::string& menu : menus) total += menu.size();
  bytes.reserve(total);
  for (const std::string& menu : menus) bytes += menu;
  // Nothing to add: the file is left alone, damaged end and all.
  if (bytes.empty()) return AppendResult::Ok();
  return Append(menuPath, Source{bytes, -1, static_cast<off_t>(bytes.size())});
}

AppendResult MenuAppender::AppendMenusFrom(const MenuPath& menuPath, int source) {
  struct stat st {};
  if (::fstat(source, &st) != 0) return AppendResult::Failed(posix::ReadErrorNumber(errno));
  if (st.st_size == 0) return AppendResult::Ok();
  return Append(menuPath, Source{{}, source, st.st_size});
}

AppendResult MenuAppender::Append(const MenuPath& menuPath, const Source& bytes) {
  for (int attempt = 0; attempt < kAppendAttempts; ++attempt) {
    // The existence probe: only a file that cannot be opened for reading is created.
    std::string path = menuPath.Resolve();
    bool exists = false;
    {
      UniqueFd probe;
      exists = posix::OpenRegularForReading(path, probe) == 0;
    }
    if (!exists) {
      path = menuPath.ForCreating();
      // A file that turned up since the probe, or one that exists but cannot be read, is never
      // replaced; it is appended to like any other below.
      bool existed = false;
      const AppendResult created = CreateWith(path, bytes, existed);
      if (!existed) {
        // A new file: the state of any file before it is of no use any more.
        if (created.IsOk()) state_ = ReadingState{};
        return created;
      }
    }

    UniqueFd fd;
    if (const int error = posix::OpenOwnFile(path, fd); error != 0) {
      return AppendResult::Failed(error);
    }
    Fault(Step::Opened);
    // Saves from several programs take turns: the position, the Ctrl-Z rule and the state of the
    // end are decided under the lock, and the write and any putting back happen under it.
    if (!posix::LockWithin(fd.Get(), LOCK_EX, lockTimeoutMs_)) {
      return AppendResult::Failed(err::kPermissionDenied);
    }
    // A rewrite may have replaced the file before the lock was had; start again.
    if (!posix::StillNamed(fd.Get(), path)) continue;
    return AppendLocked(fd, bytes, path);
  }
  return AppendResult::Failed(err::kPermissionDenied);
}

// Writes before, the source's bytes and after at offset `at` of fd. Bytes in memory go in one
// write; a file's go in blocks of kCopyBlock, each its own write step. 0 or an error number.
int MenuAppender::WriteSource(int fd, off_t at, std::string_view before, const Source& source,
                              std::string_view after) const {
  if (source.fd < 0) {
    std::string out;
    out.reserve(before.size() + source.bytes.size() + after.size());
    out.append(before).append(source.bytes).append(after);
    const int injected = Fault(Step::Write);
    return injected != 0 ? posix::WriteErrorNumber(injected)
                         : posix::WriteAt(fd, out.data(), out.size(), at);
  }
  std::string block;
  block.reserve(kCopyBlock + after.size());
  block.append(before);
  off_t copied = 0;
  for (;;) {
    while (block.size() < kCopyBlock && copied < source.size) {
      const size_t room = kCopyBlock - block.size();
      const size_t want =
          static_cast<size_t>(std::min<off_t>(static_cast<off_t>(room), source.size - copied));
      const size_t had = block.size();
      block.resize(had + want);
      const ssize_t n = posix::ReadAt(source.fd, block.data() + had, want, copied);
      if (n < 0) return posix::ReadErrorNumber(errno);
      // The source is this program's own file: shorter than it was means it is not whole.
      if (n == 0) return err::kDeviceIoError;
      block.resize(had + static_cast<size_t>(n));
      copied += n;
    }
    if (copied == source.size) block.append(after);
    const int injected = Fault(Step::Write);
    const int error = injected != 0 ? posix::WriteErrorNumber(injected)
                                    : posix::WriteAt(fd, block.data(), block.size(), at);
    if (error != 0) return error;
    at += static_cast<off_t>(block.size());
    if (copied == source.size) return 0;
    block.clear();
  }
}

AppendResult MenuAppender::Plan(const MenuPath& menuPath) {
  UniqueFd fd;
  if (const int error = posix::OpenRegularForReading(menuPath.Resolve(), fd); error != 0) {
    return error == err::kFileNotFound ? AppendResult::Ok(0) : AppendResult::Failed(error);
  }
  if (!posix::LockWithin(fd.Get(), LOCK_SH, lockTimeoutMs_)) {
    return AppendResult::Failed(err::kPermissionDenied);
  }
  DataEnd end;
  if (const AppendResult result = ScanDataEnd(fd.Get(), state_, end); !result.IsOk()) {
    return result;
  }
  return AppendResult::Ok(end.menus);
}

namespace {
// The name a new file is written under before it is linked into place: hidden, after the
// file's own name and this process, so that two programs creating the file never meet.
std::string TemporaryName(const std::string& name, int attempt) {
  return "." + name + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

bool HasNoLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}
}  // namespace

// Writes the bytes into the new file fd and syncs and closes it. 0 or an error number.
int MenuAppender::WriteNewFile(UniqueFd& fd, const Source& bytes) const {
  int error = WriteSource(fd.Get(), 0, {}, bytes, {});
  if (error == 0) {
    const int injected = Fault(Step::Sync);
    error = injected != 0 ? posix::WriteErrorNumber(injected) : posix::SyncFile(fd.Get());
  }
  const int injected = Fault(Step::Close);
  const int closeErrno = fd.Close();
  if (error == 0 && (injected != 0 || closeErrno != 0)) {
    error = posix::WriteErrorNumber(injected != 0 ? injected : closeErrno);
  }
  return error;
}

AppendResult MenuAppender::CreateWith(const std::string& path, const Source& bytes, bool& existed) {
  existed = false;
  posix::WalkedPath walked;
  if (const int error = posix::WalkPath(path, walked); error != 0) {
    return AppendResult::Failed(error);
  }
  if (walked.exists) {
    existed = true;
    return AppendResult::Ok();
  }
  // A link as the menu file that leads nowhere: nothing is created through it.
  if (walked.throughLink) return AppendResult::Failed(err::kPathNotFound);
  const int dir = walked.dir.Get();
  const posix::HoldFileSizeSignal holdFileSizeSignal;

  std::string temporary;
  UniqueFd fd;
  constexpr int kNameAttempts = 100;
  for (int attempt = 0; attempt < kNameAttempts && !fd; ++attempt) {
    temporary = TemporaryName(walked.name, attempt);
    do {
      fd.Reset(::openat(dir, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0666));
    } while (!fd && errno == EINTR);
    if (!fd && errno != EEXIST) return FailedWithErrno(errno);
  }
  if (!fd) return AppendResult::Failed(err::kPathFileAccess);
  Fault(Step::NewCreated);
  if (const int error = WriteNewFile(fd, bytes); error != 0) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return AppendResult::Failed(error);
  }
  Fault(Step::NewWritten);

  // link(2) never replaces a file of that name, nor does a rename with RENAME_NOREPLACE where
  // the file system has no links.
  int named = Fault(Step::Link);
  if (named == 0 && ::linkat(dir, temporary.c_str(), dir, walked.name.c_str(), 0) != 0) {
    named = errno;
  }
  bool renameTried = false;
  if (HasNoLinks(named)) {
    renameTried = true;
    named = Fault(Step::Rename);
    if (named == 0 &&
        ::renameat2(dir, temporary.c_str(), dir, walked.name.c_str(), RENAME_NOREPLACE) != 0) {
      named = errno;
    }
  }
  ::unlinkat(dir, temporary.c_str(), 0);  // after a rename the name is gone already
  if (renameTried && (named == EINVAL || named == ENOSYS)) {
    // Neither: the file is made under its own name, which O_EXCL keeps from replacing one.
    do {
      fd.Reset(::openat(dir, walked.name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    } while (!fd && errno == EINTR);
    named = fd ? 0 : errno;
    if (fd) {
      if (const int error = WriteNewFile(fd, bytes); error != 0) {
        ::unlinkat(dir, walked.name.c_str(), 0);  // the file was absent, and so it is again
        return AppendResult::Failed(error);
      }
    }
  }
  if (named == EEXIST) {
    existed = true;
    return AppendResult::Ok();
  }
  if (named != 0) return FailedWithErrno(named);
  Fault(Step::NewLinked);
  // The new name is on the disk only once the directory is; the file is in place and whole
  // already, so a failure here is said but not undone.
  UniqueFd directory;
  do {
    directory.Reset(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } while (!directory && errno == EINTR);
  if (directory) {
    if (const int error = posix::SyncFile(directory.Get()); error != 0) {
      return AppendResult::FailedMayHold(error);
    }
  }
  return AppendResult::Ok(0);
}

// Reads the file with the item rules, through the locked descriptor, and finds how its data
// ends: from the state's offset on where the file still holds what the state saw, else from the
// start. Ok, a failure, or a damage that no append can complete.
AppendResult MenuAppender::ScanDataEnd(int fd, const ReadingState& state, DataEnd& end) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FailedWithErrno(errno);
  return ScanFrom(fd, st.st_size, state.StillHolds(fd, st) ? state : ReadingState{}, end);
}

// The reading of ScanDataEnd from `from` on (the file's start when it is not taken), in a file
// of `length` bytes.
AppendResult MenuAppender::ScanFrom(int fd, off_t length, const ReadingState& from, DataEnd& end) {
  end.length = length;
  end.from = from.taken ? from : ReadingState{};
  end.menus = end.from.menus;
  if (::lseek(fd, end.from.offset, SEEK_SET) != end.from.offset) return FailedWithErrno(errno);

  items_.Start(fd);
  struct StopReading {
    ItemReader& items;
    explicit StopReading(ItemReader& i) : items(i) {}
    StopReading(const StopReading&) = delete;
    StopReading& operator=(const StopReading&) = delete;
    ~StopReading() { items.Stop(); }  // the descriptor is the append's: it closes it itself
  } stopReading{items_};

  // As the reading patterns see it: a title, then lines up to the terminator "**".
  bool inMenu = false;
  ItemReader::ItemEnd last = ItemReader::ItemEnd::Separator;
  for (;;) {
    try {
      items_.ReadItemInto(item_);
    } catch (const Error& e) {
      if (e.number == err::kInputPastEnd) break;  // nothing but spaces before the end of data
      if (e.number == err::kIllegalFunctionCall) return AppendResult::ItemTooLong();
      return AppendResult::Failed(e.number);
    }
    last = items_.LastItemEnd();
    if (!inMenu) {
      inMenu = true;  // a title: the title list counts a menu for every title it reads
      ++end.menus;
    } else if (item_ == "**") {
      inMenu = false;
    }
  }
  const off_t read = ::lseek(fd, 0, SEEK_CUR);
  if (read < 0) return FailedWithErrno(errno);
  end.dataEnd = read - static_cast<off_t>(items_.BufferedBytes());
  // Data that ends at a Ctrl-Z far from the end of the file: the append would write behind it.
  if (end.length - end.dataEnd > static_cast<off_t>(kTailScan)) {
    return AppendResult::EndHiddenByCtrlZ();
  }

  switch (last) {
    case ItemReader::ItemEnd::Separator:
      break;
    case ItemReader::ItemEnd::InQuotes:
      end.completion = "\"\r\n";
      break;
    case ItemReader::ItemEnd::AfterQuote:
    case ItemReader::ItemEnd::InUnquoted:
      end.completion = "\r\n";
      break;
    case ItemReader::ItemEnd::AfterLoneLf:
      end.completion = "\r\r\n";  // the first CR goes with the LF, the CR LF ends the line
      break;
  }
  if (inMenu) end.completion += "\"**\"\r\n";
  return AppendResult::Ok();
}

AppendResult MenuAppender::AppendLocked(UniqueFd& file, const Source& bytes,
                                        const std::string& path) {
  const int fd = file.Get();
  const posix::HoldFileSizeSignal holdFileSizeSignal;
  DataEnd end;
  if (const AppendResult result = ScanDataEnd(fd, state_, end); !result.IsOk()) return result;

  // Bytes behind a Ctrl-Z that the new ones do not cover stay hidden behind one.
  const char ctrlZ = static_cast<char>(ctl::kCtrlZ);
  std::string_view after;
  if (end.dataEnd + static_cast<off_t>(end.completion.size()) + bytes.size < end.length) {
    after = std::string_view(&ctrlZ, 1);
  }

  // What the write overwrites, for putting the file back when it fails.
  std::string saved(static_cast<size_t>(end.length - end.dataEnd), '\0');
  if (posix::ReadAt(fd, saved.data(), saved.size(), end.dataEnd) !=
      static_cast<ssize_t>(saved.size())) {
    return AppendResult::Failed(err::kDeviceIoError);
  }
  auto failed = [](bool putBack, int error) {
    return putBack ? AppendResult::Failed(error) : AppendResult::FailedMayHold(error);
  };

  int error = WriteSource(fd, end.dataEnd, end.completion, bytes, after);
  if (error == 0) {
    const int injected = Fault(Step::Sync);
    error = injected != 0 ? posix::WriteErrorNumber(injected) : posix::SyncFile(fd);
  }
  if (error != 0) return failed(PutBack(fd, end, saved), error);
  // Where the next append may begin its reading; kept only once this one has succeeded.
  const ReadingState next = StateBehind(fd, end);
  // The close can report a failed write too. A second descriptor of the same opening keeps the
  // lock until the file is put back.
  UniqueFd keepLock(::dup(fd));
  const int injected = Fault(Step::Close);
  int closeErrno = file.Close();
  if (injected != 0) closeErrno = injected;
  if (closeErrno != 0) {
    if (!keepLock) {
      keepLock.Reset(posix::OpenRetrying(path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    }
    const bool putBack = keepLock && PutBack(keepLock.Get(), end, saved);
    return failed(putBack, posix::WriteErrorNumber(closeErrno));
  }
  state_ = next;
  return AppendResult::Ok(end.menus);
}

// The reading state behind the bytes just written at the data's end: the written bytes are read
// again from where the completion leaves a menu's end, which costs what they cost to write.
// Where no state can be had there, the one the scan began from, which the append left as it was.
ReadingState MenuAppender::StateBehind(int fd, const DataEnd& end) {
  const ReadingState resume =
      ReadingState::Take(fd, end.dataEnd + static_cast<off_t>(end.completion.size()), end.menus);
  if (!resume.taken) return end.from;
  struct stat st {};
  DataEnd behind;
  if (::fstat(fd, &st) != 0 || !ScanFrom(fd, st.st_size, resume, behind).IsOk() ||
      !behind.completion.empty()) {
    return resume;
  }
  const ReadingState next = ReadingState::Take(fd, behind.dataEnd, behind.menus);
  return next.taken ? next : resume;
}

// First the cut to the old length, then the bytes behind a Ctrl-Z, then the sync. A file that
// cannot be cut back keeps the new bytes where they are: a Ctrl-Z put back in front of them would
// lie more than 128 bytes before the end and refuse every later save, while the new bytes read as
// the menus they are (a torn end is completed by the next save).
bool MenuAppender::PutBack(int fd, const DataEnd& end, const std::string& saved) {
  bool whole = true;
  int error = Fault(Step::Truncate);
  if (error == 0) {
    while (::ftruncate(fd, end.length) != 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
  }
  if (error != 0) {
    whole = false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > end.length) {
      posix::SyncFile(fd);
      return false;
    }
  }
  if (!saved.empty()) {
    const int injected = Fault(Step::RestoringWrite);
    if (injected != 0 || posix::WriteAt(fd, saved.data(), saved.size(), end.dataEnd) != 0) {
      whole = false;
    }
  }
  const int injected = Fault(Step::RestoringSync);
  if (injected != 0 || posix::SyncFile(fd) != 0) whole = false;
  return whole;
}

}  // namespace kc
