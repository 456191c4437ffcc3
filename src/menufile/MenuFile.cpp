#include "menufile/MenuFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Error.h"

namespace kc {

namespace {

constexpr uint8_t kCtrlZ = 0x1A;
constexpr size_t kTailScan = 128;  // an append looks for a Ctrl-Z among this many last bytes

// Opening the menu file for reading: the reasons the system gives, as the program's errors.
// A refusal with no better match reads as "File not found".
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

// Reading a block of an open file.
int ReadErrorNumber(int error) {
  return error == EISDIR ? err::kPathFileAccess : err::kDeviceIoError;
}

// Creating, opening for writing, writing, syncing and closing the menu file.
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

std::string JoinPath(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Offset of the first byte in [p, end) that equals a, b or c; end - p when there is none.
size_t FindAny3(const uint8_t* p, const uint8_t* end, uint8_t a, uint8_t b, uint8_t c) {
  const uint8_t* start = p;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                     _mm_cmpeq_epi8(v, vc));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0)
      return static_cast<size_t>(p - start) +
             static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    p += 16;
  }
#endif
  while (p < end && *p != a && *p != b && *p != c) ++p;
  return static_cast<size_t>(p - start);
}

// Writes all of [data, data + size) at offset, going on after short writes. 0 or an error number.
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

// Reads up to size bytes at offset; the count read, or -1 on a failure.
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

int CloseFile(int fd) {
  // The descriptor is gone after close even when it reports EINTR, so that is not retried.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return WriteErrorNumber(errno);
}

// Puts a file back as it was before an append that failed: the bytes the append overwrote from
// `offset` on, and the original length.
void RestoreFile(int fd, off_t offset, const std::string& saved, off_t length) {
  WriteAt(fd, saved.data(), saved.size(), offset);
  while (::ftruncate(fd, length) != 0 && errno == EINTR) {
  }
  SyncFile(fd);
}

void AppendLine(std::string& out, std::string_view text) {
  out += '"';
  out += text;
  out += "\"\r\n";
}

}  // namespace

// --- TextArray -----------------------------------------------------------------------------------

std::string& TextArray::At(size_t index) {
  if (index == 0) throw Error{err::kIllegalFunctionCall, "TextArray"};
  if (index > items_.size()) items_.resize(index);
  return items_[index - 1];
}

const std::string& TextArray::Get(size_t index) const {
  static const std::string kEmpty;
  if (index == 0 || index > items_.size()) return kEmpty;
  return items_[index - 1];
}

// --- Opening and closing -------------------------------------------------------------------------

MenuFile::MenuFile(std::string directory, std::function<void()> pollPoint)
    : directory_(std::move(directory)), pollPoint_(std::move(pollPoint)) {}

MenuFile::~MenuFile() {
  CloseAll();
}

void MenuFile::CloseAll() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pos_ = 0;
  size_ = 0;
  eof_ = false;
}

std::string MenuFile::ResolvePath() const {
  if (!exactPath_.empty()) return exactPath_;
  std::string exact = JoinPath(directory_, kFileName);
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0 || errno != ENOENT) return exact;

  // No file of the exact name: take one whose name differs only in letter case. When there are
  // several, the smallest name wins, so the choice does not depend on the directory's order.
  DIR* dir = ::opendir(directory_.empty() ? "." : directory_.c_str());
  if (dir == nullptr) return exact;
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (EqualsIgnoringCase(name, kFileName) && (found.empty() || name < found)) {
      found = std::string(name);
    }
  }
  ::closedir(dir);
  return found.empty() ? exact : JoinPath(directory_, found);
}

void MenuFile::OpenForReading() {
  CloseAll();
  OpenPath(ResolvePath());
}

void MenuFile::OpenPath(const std::string& path) {
  // O_NONBLOCK keeps a FIFO of that name from hanging the open; it is rejected below anyway.
  const int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Error{OpenErrorNumber(errno), "OpenForReading"};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error{err::kPathFileAccess, "OpenForReading"};
  }
  fd_ = fd;
  openPath_ = path;
  pos_ = 0;
  size_ = 0;
  eof_ = false;
}

// --- Reading -------------------------------------------------------------------------------------

bool MenuFile::FillBuffer() {
  if (fd_ < 0 || eof_) return false;
  if (buffer_.size() != kBlockSize) buffer_.resize(kBlockSize);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), kBlockSize);
    if (n > 0) {
      pos_ = 0;
      size_ = static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
      eof_ = true;
      pos_ = 0;
      size_ = 0;
      return false;
    }
    if (errno != EINTR) throw Error{ReadErrorNumber(errno), "ReadItem"};
  }
}

int MenuFile::PeekByte() {
  if (pos_ == size_ && !FillBuffer()) return -1;
  const uint8_t b = buffer_[pos_];
  return b == kCtrlZ ? -1 : b;  // the Ctrl-Z stays unread, so the data ends there for good
}

int MenuFile::PeekItemByte() {
  for (;;) {
    const int c = PeekByte();
    if (c != 0) return c;
    Advance();
  }
}

bool MenuFile::AtEndOfData() {
  return PeekByte() < 0;
}

std::string MenuFile::ReadItem() {
  std::string value;
  ReadItemInto(value);
  return value;
}

void MenuFile::ReadItemInto(std::string& value) {
  value.clear();
  int c;
  while ((c = PeekItemByte()) == ' ') Advance();
  if (c < 0) throw Error{err::kInputPastEnd, "ReadItem"};
  if (c == '"') {
    Advance();
    ReadQuoted(value);
  } else {
    ReadUnquoted(value);
  }
}

// The value runs to the next double quote; line ends inside are part of it. The scan goes block
// by block, copying runs between the bytes that need a decision.
void MenuFile::ReadQuoted(std::string& value) {
  for (;;) {
    if (pos_ == size_ && !FillBuffer()) return;  // the end of the file ends the value
    const uint8_t* base = buffer_.data();
    const size_t run = FindAny3(base + pos_, base + size_, '"', 0, kCtrlZ);
    if (run > 0) {
      if (value.size() + run > kMaxItem) throw Error{err::kIllegalFunctionCall, "ReadItem"};
      value.append(reinterpret_cast<const char*>(base + pos_), run);
      pos_ += run;
    }
    if (pos_ == size_) continue;
    const uint8_t b = base[pos_];
    if (b == kCtrlZ) return;  // the end of data ends the value
    ++pos_;
    if (b == '"') break;  // a zero byte is dropped and the scan goes on
  }
  int c;
  while ((c = PeekItemByte()) == ' ') Advance();
  if (c == ',') {
    Advance();
  } else if (c == '\r') {
    Advance();
    if (PeekItemByte() == '\n') Advance();
  }
}

// Runs to a comma or a line-ending CR. LF bytes are dropped, with a CR right after one; leading
// spaces and tabs are dropped; trailing spaces are counted and only written when more text
// follows, so the limit applies to the value itself. A value that begins with a double quote is
// the text up to the next one, and the rest of the item is read and thrown away.
void MenuFile::ReadUnquoted(std::string& value) {
  enum class Mode { Leading, Plain, Quoted, AfterQuote };
  Mode mode = Mode::Leading;
  size_t pendingSpaces = 0;
  bool afterDroppedLf = false;
  auto add = [&](size_t spaces, int byte) {
    if (value.size() + spaces + 1 > kMaxItem) throw Error{err::kIllegalFunctionCall, "ReadItem"};
    value.append(spaces, ' ');
    value.push_back(static_cast<char>(byte));
  };
  for (;;) {
    const int c = PeekByte();
    if (c < 0) break;
    Advance();
    if (c == 0) continue;
    if (c == '\n') {
      afterDroppedLf = true;
      continue;
    }
    if (c == '\r') {
      if (afterDroppedLf) {
        afterDroppedLf = false;
        continue;
      }
      if (PeekItemByte() == '\n') Advance();
      break;
    }
    afterDroppedLf = false;
    if (c == ',') break;
    switch (mode) {
      case Mode::Leading:
        if (c == ' ' || c == '\t') break;
        if (c == '"') {
          mode = Mode::Quoted;
          break;
        }
        mode = Mode::Plain;
        add(0, c);
        break;
      case Mode::Plain:
        if (c == ' ') {
          ++pendingSpaces;
        } else {
          add(pendingSpaces, c);
          pendingSpaces = 0;
        }
        break;
      case Mode::Quoted:
        if (c == '"') {
          mode = Mode::AfterQuote;
        } else {
          add(0, c);
        }
        break;
      case Mode::AfterQuote:
        break;
    }
  }
}

void MenuFile::SkipMenu() {
  do {
    ReadItemInto(scratch_);
  } while (scratch_ != "**");
}

// --- Reading patterns ----------------------------------------------------------------------------

void MenuFile::LoadTitleIndex(TextArray& titles, float& menuCount) {
  OpenForReading();
  menuCount = 0;
  for (;;) {
    Poll();
    menuCount += 1;
    Poll();
    ReadItemInto(scratch_);
    titles.At(static_cast<size_t>(menuCount)) = scratch_;
    Poll();
    SkipMenu();
    Poll();
    if (AtEndOfData()) break;
  }
  CloseAll();
}

bool MenuFile::FindMenu(float reference) {
  OpenForReading();
  float counter = 0;
  for (;;) {
    Poll();
    counter += 1;
    if (counter == reference) return true;
    Poll();
    ReadItemInto(scratch_);
    Poll();
    if (AtEndOfData()) {
      CloseAll();
      return false;
    }
    Poll();
    SkipMenu();
  }
}

// --- Appending -----------------------------------------------------------------------------------

int MenuFile::AppendMenu(std::string_view title, const std::vector<std::string>& lines) {
  std::string bytes;
  size_t total = title.size() + 4;
  for (const std::string& line : lines) total += line.size() + 4;
  bytes.reserve(total);
  AppendLine(bytes, title);
  for (const std::string& line : lines) AppendLine(bytes, line);

  // The existence probe: only a file that cannot be opened for reading is created.
  bool exists = true;
  CloseAll();
  try {
    OpenForReading();
  } catch (const Error&) {
    exists = false;
  }
  const std::string path = openPath_;
  CloseAll();
  return exists ? AppendToExisting(path, bytes) : CreateWithMenu(bytes);
}

int MenuFile::CreateWithMenu(const std::string& bytes) {
  // O_EXCL: a file that turned up since the probe, or one that exists but cannot be read, is
  // never written over from its start.
  const std::string path = exactPath_.empty() ? JoinPath(directory_, kFileName) : exactPath_;
  const int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return WriteErrorNumber(errno);
  int error = WriteAt(fd, bytes.data(), bytes.size(), 0);
  if (error == 0) error = SyncFile(fd);
  const int closeError = CloseFile(fd);
  if (error == 0) error = closeError;
  if (error != 0) ::unlink(path.c_str());  // the file was absent, and so it is again
  return error;
}

int MenuFile::AppendToExisting(const std::string& path, const std::string& bytes) {
  const int fd = OpenRetrying(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return WriteErrorNumber(errno);
  struct stat written {};
  if (::fstat(fd, &written) != 0) {
    const int error = WriteErrorNumber(errno);
    ::close(fd);
    return error;
  }
  if (!S_ISREG(written.st_mode)) {
    ::close(fd);
    return err::kPathFileAccess;
  }
  const off_t length = written.st_size;

  // The last bytes, read through a descriptor of their own (the writer cannot read): the first
  // Ctrl-Z among them is where the new menu goes, and they are what a failed append puts back.
  std::string tail(static_cast<size_t>(std::min<off_t>(length, kTailScan)), '\0');
  const off_t tailStart = length - static_cast<off_t>(tail.size());
  const int reader = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (reader < 0) {
    const int error = WriteErrorNumber(errno);
    ::close(fd);
    return error;
  }
  struct stat opened {};
  const bool sameFile = ::fstat(reader, &opened) == 0 && opened.st_dev == written.st_dev &&
                        opened.st_ino == written.st_ino;
  const ssize_t got = sameFile ? ReadAt(reader, tail.data(), tail.size(), tailStart) : -1;
  ::close(reader);
  if (got != static_cast<ssize_t>(tail.size())) {
    ::close(fd);
    return sameFile ? err::kDeviceIoError : err::kPathFileAccess;
  }
  const size_t ctrlZ = tail.find(static_cast<char>(kCtrlZ));
  const off_t writePos =
      ctrlZ == std::string::npos ? length : tailStart + static_cast<off_t>(ctrlZ);
  const std::string saved = tail.substr(static_cast<size_t>(writePos - tailStart));

  int error = WriteAt(fd, bytes.data(), bytes.size(), writePos);
  if (error == 0) error = SyncFile(fd);
  if (error != 0) {
    RestoreFile(fd, writePos, saved, length);
    ::close(fd);
    return error;
  }
  error = CloseFile(fd);
  if (error != 0) {
    const int again = OpenRetrying(path, O_WRONLY | O_CLOEXEC);
    if (again >= 0) {
      RestoreFile(again, writePos, saved, length);
      ::close(again);
    }
  }
  return error;
}

}  // namespace kc
