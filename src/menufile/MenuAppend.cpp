#include "menufile/MenuAppend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/ControlCodes.h"
#include "core/Error.h"

namespace kc {

namespace {

constexpr size_t kTailScan = 128;   // an append looks for a Ctrl-Z among this many last bytes
constexpr int kAppendAttempts = 8;  // openings when the file is replaced or removed meanwhile

AppendResult FailedWithErrno(int error) {
  return AppendResult::Failed(posix::WriteErrorNumber(error));
}

// Puts a file back as it was before an append that failed: the bytes the append overwrote from
// `offset` on, and the original length.
void RestoreFile(int fd, off_t offset, const std::string& saved, off_t length) {
  posix::WriteAt(fd, saved.data(), saved.size(), offset);
  while (::ftruncate(fd, length) != 0 && errno == EINTR) {
  }
  posix::SyncFile(fd);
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
      return ErrorText(error);
    case AppendStatus::EndHiddenByCtrlZ:
      return "Ctrl-Z hides the end of the file";
    case AppendStatus::ItemTooLong:
      return "a line in the file is too long";
  }
  return {};
}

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

  for (int attempt = 0; attempt < kAppendAttempts; ++attempt) {
    // The existence probe: only a file that cannot be opened for reading is created.
    std::string path = menuPath.Resolve();
    bool exists = false;
    {
      UniqueFd probe;
      exists = posix::OpenRegularForReading(path, probe) == 0;
    }
    if (!exists) path = menuPath.ForCreating();

    UniqueFd fd;
    bool created = false;
    if (!exists) {
      // O_EXCL: a file that turned up since the probe, or one that exists but cannot be read (or
      // a link), is never written over from its start; it is appended to like any other below.
      fd.Reset(posix::OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
      if (!fd && errno != EEXIST) return FailedWithErrno(errno);
      created = static_cast<bool>(fd);
    }
    if (!fd) {
      if (const int error = posix::OpenOwnFile(path, fd); error != 0) {
        return AppendResult::Failed(error);
      }
    }
    // Saves from several programs take turns: the position, the Ctrl-Z rule and the state of the
    // end are decided under the lock, and the write and any putting back happen under it.
    if (!posix::LockWithin(fd.Get(), LOCK_EX, lockTimeoutMs_)) {
      return AppendResult::Failed(err::kPermissionDenied);
    }
    // Another program's failed save may have removed the file it had just made; start again.
    if (!posix::StillNamed(fd.Get(), path)) continue;
    return AppendLocked(fd, bytes, created, path);
  }
  return AppendResult::Failed(err::kPermissionDenied);
}

// Where the data of the locked file ends and what completes it.
struct MenuAppender::DataEnd {
  off_t length = 0;        // the file's length
  off_t dataEnd = 0;       // the first Ctrl-Z, or the length
  std::string completion;  // the bytes that end a damaged last item and last menu
};

// Reads the whole file with the item rules, through the locked descriptor, and finds how its
// data ends. Ok, a failure, or a damage that no append can complete.
AppendResult MenuAppender::ScanDataEnd(int fd, DataEnd& end) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FailedWithErrno(errno);
  end.length = st.st_size;
  if (::lseek(fd, 0, SEEK_SET) != 0) return FailedWithErrno(errno);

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
      inMenu = true;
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

AppendResult MenuAppender::AppendLocked(UniqueFd& file, const std::string& bytes, bool created,
                                        const std::string& path) {
  const int fd = file.Get();
  const posix::HoldFileSizeSignal holdFileSizeSignal;
  DataEnd end;
  if (const AppendResult result = ScanDataEnd(fd, end); !result.IsOk()) return result;

  std::string out = end.completion + bytes;
  // Bytes behind a Ctrl-Z that the new ones do not cover stay hidden behind one.
  if (end.dataEnd + static_cast<off_t>(out.size()) < end.length) {
    out += static_cast<char>(ctl::kCtrlZ);
  }

  // What the write overwrites, for putting the file back when it fails.
  std::string saved(static_cast<size_t>(end.length - end.dataEnd), '\0');
  if (posix::ReadAt(fd, saved.data(), saved.size(), end.dataEnd) !=
      static_cast<ssize_t>(saved.size())) {
    return AppendResult::Failed(err::kDeviceIoError);
  }
  auto putBack = [&](int into) {
    if (created && end.length == 0) {
      ::unlink(path.c_str());  // the file was absent, and so it is again
    } else {
      RestoreFile(into, end.dataEnd, saved, end.length);
    }
  };

  int error = posix::WriteAt(fd, out.data(), out.size(), end.dataEnd);
  if (error == 0) error = posix::SyncFile(fd);
  if (error != 0) {
    putBack(fd);
    return AppendResult::Failed(error);
  }
  // The close can report a failed write too. A second descriptor of the same opening keeps the
  // lock until the file is put back.
  UniqueFd keepLock(::dup(fd));
  if (const int closeErrno = file.Close(); closeErrno != 0) {
    if (!keepLock) {
      keepLock.Reset(posix::OpenRetrying(path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    }
    if (keepLock) putBack(keepLock.Get());
    return AppendResult::Failed(posix::WriteErrorNumber(closeErrno));
  }
  return AppendResult::Ok();
}

}  // namespace kc
