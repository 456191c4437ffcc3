#include "menufile/MenuFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Error.h"
#include "menufile/UniqueFd.h"

namespace kc {

namespace {

constexpr uint8_t kCtrlZ = 0x1A;
constexpr size_t kTailScan = 128;   // an append looks for a Ctrl-Z among this many last bytes
constexpr int kMaxLinks = 40;       // links followed one after another before giving up, as Linux
constexpr int kAppendAttempts = 8;  // openings when the file is replaced or removed meanwhile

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

// Sets bit i % 64 of marks[i / 64] for every byte i of [data, data + size) that is a double
// quote, a zero byte or a Ctrl-Z, the bytes at which a quoted value may end; the other bits are
// clear. marks holds (size + 63) / 64 words.
void MarkQuoteEnds(const uint8_t* data, size_t size, uint64_t* marks) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i zero = _mm_setzero_si128();
  const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  auto mask16 = [&](const uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, zero)), _mm_cmpeq_epi8(v, ctrlZ));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit)));
  };
  for (; i + 64 <= size; i += 64) {
    const uint8_t* p = data + i;
    marks[i / 64] = mask16(p) | mask16(p + 16) << 16 | mask16(p + 32) << 32 | mask16(p + 48) << 48;
  }
#endif
  for (; i < size; i += 64) {
    uint64_t word = 0;
    for (size_t j = 0; j < 64 && i + j < size; ++j) {
      const uint8_t b = data[i + j];
      if (b == '"' || b == 0 || b == kCtrlZ) word |= uint64_t{1} << j;
    }
    marks[i / 64] = word;
  }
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

// Takes a flock() lock (LOCK_SH or LOCK_EX), waiting up to timeoutMs while another program holds
// a lock that conflicts. True when locked, and also when the file system has no such locks (then
// there is nobody to wait for).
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

// Holds SIGXFSZ back on this thread while it lives, so that a write beyond the file size limit
// fails with EFBIG (and the append is undone) instead of ending the process halfway through. A
// SIGXFSZ raised meanwhile is taken out again; one that was pending before stays.
class HoldFileSizeSignal {
 public:
  HoldFileSizeSignal() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGXFSZ) == 1;
  }
  ~HoldFileSizeSignal() {
    if (!wasPending_) {
      const timespec zero{0, 0};
      while (sigtimedwait(&set_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  HoldFileSizeSignal(const HoldFileSizeSignal&) = delete;
  HoldFileSizeSignal& operator=(const HoldFileSizeSignal&) = delete;

 private:
  sigset_t set_{};
  sigset_t old_{};
  bool wasPending_ = false;
};

// Whether the path (links followed) still names the open file: a file removed or replaced
// after it was opened is not the menu file any more.
bool StillNamed(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens the existing menu file at path for reading and writing. A link is followed only when it
// and every link after it belong to the user running the program, and so does the file it leads
// to: otherwise the file is refused with "Path/File access error", so that nobody can lead a
// save into another user's file. 0 or an error number.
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

// --- TitleIndex ---------------------------------------------------------------------------------

namespace {
constexpr size_t kMappedBytes = size_t{1} << 20;    // blocks from this size on are mapped
constexpr size_t kHugePageBytes = size_t{2} << 20;  // mapped blocks grow in these steps
constexpr size_t kPageBytes = 4096;

size_t RoundUp(size_t n, size_t step) {
  return (n + step - 1) / step * step;
}
}  // namespace

TitleIndex::Bytes::Bytes(Bytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

TitleIndex::Bytes& TitleIndex::Bytes::operator=(Bytes&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

void TitleIndex::Bytes::Release() noexcept {
  if (mapped_) {
    ::munmap(data_, capacity_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  capacity_ = 0;
  mapped_ = false;
}

void TitleIndex::Bytes::Reserve(size_t wanted) {
  if (wanted <= capacity_) return;
  size_t grown = std::max({wanted, capacity_ * 2, size_t{256}});
  if (grown < kMappedBytes) {
    void* p = std::realloc(data_, grown);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = grown;
    return;
  }
  grown = RoundUp(grown, kHugePageBytes);
  void* p =
      mapped_ ? ::mremap(data_, capacity_, grown, MREMAP_MAYMOVE)
              : ::mmap(nullptr, grown, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  ::madvise(p, grown, MADV_HUGEPAGE);  // a hint; without huge pages it is still memory
  if (!mapped_) {
    if (capacity_ > 0) std::memcpy(p, data_, capacity_);
    std::free(data_);
    mapped_ = true;
  }
  data_ = static_cast<char*>(p);
  capacity_ = grown;
}

void TitleIndex::Bytes::Shrink(size_t keep) noexcept {
  if (keep == 0) {
    Release();
    return;
  }
  if (mapped_) {
    const size_t pages = RoundUp(keep, kPageBytes);
    if (pages < capacity_ && ::mremap(data_, capacity_, pages, 0) != MAP_FAILED) {
      capacity_ = pages;
    }
  } else if (keep < capacity_) {
    if (void* p = std::realloc(data_, keep)) {
      data_ = static_cast<char*>(p);
      capacity_ = keep;
    }
  }
}

TitleIndex::TitleIndex(const TitleIndex& other) {
  *this = other;
}

TitleIndex& TitleIndex::operator=(const TitleIndex& other) {
  if (this == &other) return *this;
  Clear();
  entries_.Reserve(other.count_ * sizeof(uint64_t));
  arena_.Reserve(other.arenaUsed_);
  if (other.count_ > 0) std::memcpy(Entries(), other.Entries(), other.count_ * sizeof(uint64_t));
  if (other.arenaUsed_ > 0) std::memcpy(arena_.Data(), other.arena_.Data(), other.arenaUsed_);
  count_ = other.count_;
  arenaUsed_ = other.arenaUsed_;
  return *this;
}

void TitleIndex::Set(size_t index, std::string_view text) {
  if (index == 0 || text.size() >= (size_t{1} << kLengthBits)) {
    throw Error{err::kIllegalFunctionCall, "TitleIndex"};
  }
  if (index > count_) {
    entries_.Reserve(index * sizeof(uint64_t));
    std::memset(Entries() + count_, 0, (index - count_) * sizeof(uint64_t));
    count_ = index;
  }
  const uint64_t offset = arenaUsed_;
  if (!text.empty()) {
    arena_.Reserve(arenaUsed_ + text.size());
    std::memcpy(arena_.Data() + arenaUsed_, text.data(), text.size());
    arenaUsed_ += text.size();
  }
  Entries()[index - 1] = (offset << kLengthBits) | text.size();
}

std::string_view TitleIndex::Get(size_t index) const {
  if (index == 0 || index > count_) return {};
  const uint64_t entry = Entries()[index - 1];
  const size_t length = static_cast<size_t>(entry & ((uint64_t{1} << kLengthBits) - 1));
  if (length == 0) return {};
  return {arena_.Data() + (entry >> kLengthBits), length};
}

void TitleIndex::Clear() {
  entries_.Shrink(0);
  arena_.Shrink(0);
  count_ = 0;
  arenaUsed_ = 0;
}

void TitleIndex::ShrinkToFit() noexcept {
  entries_.Shrink(count_ * sizeof(uint64_t));
  arena_.Shrink(arenaUsed_);
}

size_t TitleIndex::MemoryBytes() const {
  return entries_.Capacity() + arena_.Capacity();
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
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::unique_ptr<DIR, DirCloser> dir(
      ::opendir(directory_.empty() ? "." : directory_.c_str()));
  if (!dir) return exact;
  std::string found;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (EqualsIgnoringCase(name, kFileName) && (found.empty() || name < found)) {
      found = std::string(name);
    }
  }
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
    // Each block is read under a shared lock, so it never holds part of another program's
    // append (which writes under an exclusive lock); the append itself reads under its own.
    if (!holdsWriteLock_ && !LockWithin(fd_, LOCK_SH, lockTimeoutMs_)) {
      throw Error{err::kPermissionDenied, "ReadItem"};
    }
    const ssize_t n = ::read(fd_, buffer_.data(), kBlockSize);
    const int readErrno = errno;
    if (!holdsWriteLock_) ::flock(fd_, LOCK_UN);
    errno = readErrno;
    if (n > 0) {
      pos_ = 0;
      size_ = static_cast<size_t>(n);
      // Two words more than the block needs, always clear, so a look two words ahead is safe.
      quoteEnds_.assign(kBlockSize / 64 + 2, 0);
      MarkQuoteEnds(buffer_.data(), size_, quoteEnds_.data());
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
  itemEnd_ = ItemEnd::InQuotes;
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
  itemEnd_ = c == ',' || c == '\r' ? ItemEnd::Separator : ItemEnd::AfterQuote;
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
  itemEnd_ = ItemEnd::Separator;
  for (;;) {
    const int c = PeekByte();
    if (c < 0) {
      itemEnd_ = afterDroppedLf ? ItemEnd::AfterLoneLf : ItemEnd::InUnquoted;
      break;
    }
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

size_t MenuFile::NextQuoteEnd(size_t from) const {
  // The marks of the two words from `from` on cover the next 64 bytes or more without a loop.
  const size_t word = from / 64;
  const unsigned shift = from % 64;
  const uint64_t first = quoteEnds_[word] >> shift;
  const uint64_t second = shift == 0 ? 0 : quoteEnds_[word + 1] << (64 - shift);
  const uint64_t ahead = first | second;
  if (ahead == 0) return SIZE_MAX;
  return from + static_cast<size_t>(__builtin_ctzll(ahead));
}

bool MenuFile::TakeSimpleItem(std::string_view& value) {
  const uint8_t* const base = buffer_.data();
  const uint8_t* const end = base + size_;
  const uint8_t* p = base + pos_;
  while (p < end && *p == ' ') ++p;
  if (p == end || *p != '"') return false;
  const uint8_t* const start = p + 1;
  const size_t close = NextQuoteEnd(static_cast<size_t>(start - base));
  if (close >= size_ || base[close] != '"') return false;
  const size_t length = close - static_cast<size_t>(start - base);
  p = base + close;
  // After the closing quote: spaces, then a comma or a line end is consumed. A zero byte there
  // would be dropped on the way, and the end of the buffer hides what follows: both are left to
  // the general reading.
  for (++p; p < end && *p == ' ';) ++p;
  if (p == end || *p == 0) return false;
  itemEnd_ = *p == ',' || *p == '\r' ? ItemEnd::Separator : ItemEnd::AfterQuote;
  if (*p == ',') {
    ++p;
  } else if (*p == '\r') {
    ++p;
    if (p == end || *p == 0) return false;
    if (*p == '\n') ++p;
  }
  value = std::string_view(reinterpret_cast<const char*>(start), length);
  pos_ = static_cast<size_t>(p - base);
  return true;
}

bool MenuFile::ReadItemIsTerminator() {
  std::string_view value;
  if (TakeSimpleItem(value)) return value == "**";
  ReadItemInto(scratch_);
  return scratch_ == "**";
}

void MenuFile::SkipMenu() {
  for (;;) {
    // The common line, a quoted text ended by CR LF, in a loop of its own; anything else is read
    // item by item.
    const uint8_t* const base = buffer_.data();
    size_t at = pos_;
    bool terminator = false;
    while (at < size_ && base[at] == '"') {
      const size_t close = NextQuoteEnd(at + 1);
      if (close >= size_ || size_ - close < 3 || base[close] != '"' || base[close + 1] != '\r' ||
          base[close + 2] != '\n') {
        break;
      }
      terminator = close == at + 3 && base[at + 1] == '*' && base[at + 2] == '*';
      at = close + 3;
      itemEnd_ = ItemEnd::Separator;
      if (terminator) break;
    }
    pos_ = at;
    if (terminator || ReadItemIsTerminator()) return;
  }
}

// --- Reading patterns ----------------------------------------------------------------------------

void MenuFile::LoadTitleIndex(TitleIndex& titles, double& menuCount) {
  OpenForReading();
  menuCount = 0;
  try {
    for (;;) {
      Poll();
      menuCount += 1;
      Poll();
      std::string_view title;
      if (!TakeSimpleItem(title)) {
        ReadItemInto(scratch_);
        title = scratch_;
      }
      titles.Set(static_cast<size_t>(menuCount), title);
      Poll();
      SkipMenu();
      Poll();
      if (AtEndOfData()) break;
    }
  } catch (...) {
    // However the loading ends, the index keeps no room that growing left unused.
    titles.ShrinkToFit();
    throw;
  }
  titles.ShrinkToFit();
  CloseAll();
}

bool MenuFile::FindMenu(double reference) {
  OpenForReading();
  double counter = 0;
  for (;;) {
    Poll();
    counter += 1;
    if (counter == reference) return true;
    Poll();
    ReadItemIsTerminator();  // the title of a menu before the wanted one, thrown away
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

std::string_view MenuFile::AppendFailureText(int result) {
  switch (result) {
    case kEndHiddenByCtrlZ:
      return "Ctrl-Z hides the end of the file";
    case kItemTooLong:
      return "a line in the file is too long";
    default:
      return ErrorText(result);
  }
}

std::string MenuFile::MenuBytes(std::string_view title, const std::vector<std::string>& lines) {
  std::string bytes;
  size_t total = title.size() + 4;
  for (const std::string& line : lines) total += line.size() + 4;
  bytes.reserve(total);
  AppendLine(bytes, title);
  for (const std::string& line : lines) AppendLine(bytes, line);
  return bytes;
}

int MenuFile::AppendMenu(std::string_view title, const std::vector<std::string>& lines) {
  return AppendMenus({MenuBytes(title, lines)});
}

int MenuFile::AppendMenus(const std::vector<std::string>& menus) {
  std::string bytes;
  size_t total = 0;
  for (const std::string& menu : menus) total += menu.size();
  bytes.reserve(total);
  for (const std::string& menu : menus) bytes += menu;
  if (bytes.empty()) return 0;  // nothing to add: the file is left alone, damaged end and all

  for (int attempt = 0; attempt < kAppendAttempts; ++attempt) {
    // The existence probe: only a file that cannot be opened for reading is created.
    bool exists = true;
    CloseAll();
    try {
      OpenForReading();
    } catch (const Error&) {
      exists = false;
    }
    const std::string path =
        exists ? openPath_ : (exactPath_.empty() ? JoinPath(directory_, kFileName) : exactPath_);
    CloseAll();

    UniqueFd fd;
    bool created = false;
    if (!exists) {
      // O_EXCL: a file that turned up since the probe, or one that exists but cannot be read (or
      // a link), is never written over from its start; it is appended to like any other below.
      fd.Reset(OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
      if (!fd && errno != EEXIST) return WriteErrorNumber(errno);
      created = static_cast<bool>(fd);
    }
    if (!fd) {
      if (const int error = OpenOwnFile(path, fd); error != 0) return error;
    }
    // Saves from several programs take turns: the position, the Ctrl-Z rule and the state of the
    // end are decided under the lock, and the write and any putting back happen under it.
    if (!LockWithin(fd.Get(), LOCK_EX, lockTimeoutMs_)) return err::kPermissionDenied;
    // Another program's failed save may have removed the file it had just made; start again.
    if (!StillNamed(fd.Get(), path)) continue;
    return AppendLocked(fd, bytes, created, path);
  }
  return err::kPermissionDenied;
}

// Where the data of the locked file ends and what completes it.
struct MenuFile::DataEnd {
  off_t length = 0;        // the file's length
  off_t dataEnd = 0;       // the first Ctrl-Z, or the length
  std::string completion;  // the bytes that end a damaged last item and last menu
};

// Reads the whole file with the item rules, through the locked descriptor, and finds how its
// data ends. 0, an error number, or a damage that no append can complete.
int MenuFile::ScanDataEnd(int fd, DataEnd& end) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return WriteErrorNumber(errno);
  end.length = st.st_size;
  if (::lseek(fd, 0, SEEK_SET) != 0) return WriteErrorNumber(errno);

  CloseAll();
  fd_ = fd;
  holdsWriteLock_ = true;
  struct GiveBack {
    MenuFile& file;
    explicit GiveBack(MenuFile& f) : file(f) {}
    GiveBack(const GiveBack&) = delete;
    GiveBack& operator=(const GiveBack&) = delete;
    ~GiveBack() {
      file.fd_ = -1;  // the append's descriptor: it closes it itself
      file.holdsWriteLock_ = false;
      file.CloseAll();
    }
  } giveBack{*this};

  // As the reading patterns see it: a title, then lines up to the terminator "**".
  bool inMenu = false;
  ItemEnd last = ItemEnd::Separator;
  for (;;) {
    try {
      ReadItemInto(scratch_);
    } catch (const Error& e) {
      if (e.number == err::kInputPastEnd) break;  // nothing but spaces before the end of data
      if (e.number == err::kIllegalFunctionCall) return kItemTooLong;
      return e.number;
    }
    last = itemEnd_;
    if (!inMenu) {
      inMenu = true;
    } else if (scratch_ == "**") {
      inMenu = false;
    }
  }
  const off_t read = ::lseek(fd, 0, SEEK_CUR);
  if (read < 0) return WriteErrorNumber(errno);
  end.dataEnd = read - static_cast<off_t>(size_ - pos_);
  // Data that ends at a Ctrl-Z far from the end of the file: the append would write behind it.
  if (end.length - end.dataEnd > static_cast<off_t>(kTailScan)) return kEndHiddenByCtrlZ;

  switch (last) {
    case ItemEnd::Separator:
      break;
    case ItemEnd::InQuotes:
      end.completion = "\"\r\n";
      break;
    case ItemEnd::AfterQuote:
    case ItemEnd::InUnquoted:
      end.completion = "\r\n";
      break;
    case ItemEnd::AfterLoneLf:
      end.completion = "\r\r\n";  // the first CR goes with the LF, the CR LF ends the line
      break;
  }
  if (inMenu) end.completion += "\"**\"\r\n";
  return 0;
}

int MenuFile::AppendLocked(UniqueFd& file, const std::string& bytes, bool created,
                           const std::string& path) {
  const int fd = file.Get();
  const HoldFileSizeSignal holdFileSizeSignal;
  DataEnd end;
  if (const int result = ScanDataEnd(fd, end); result != 0) return result;

  std::string out = end.completion + bytes;
  // Bytes behind a Ctrl-Z that the new ones do not cover stay hidden behind one.
  if (end.dataEnd + static_cast<off_t>(out.size()) < end.length) out += static_cast<char>(kCtrlZ);

  // What the write overwrites, for putting the file back when it fails.
  std::string saved(static_cast<size_t>(end.length - end.dataEnd), '\0');
  if (ReadAt(fd, saved.data(), saved.size(), end.dataEnd) != static_cast<ssize_t>(saved.size())) {
    return err::kDeviceIoError;
  }
  auto putBack = [&](int into) {
    if (created && end.length == 0) {
      ::unlink(path.c_str());  // the file was absent, and so it is again
    } else {
      RestoreFile(into, end.dataEnd, saved, end.length);
    }
  };

  int error = WriteAt(fd, out.data(), out.size(), end.dataEnd);
  if (error == 0) error = SyncFile(fd);
  if (error != 0) {
    putBack(fd);
    return error;
  }
  // The close can report a failed write too. A second descriptor of the same opening keeps the
  // lock until the file is put back.
  UniqueFd keepLock(::dup(fd));
  if (const int closeErrno = file.Close(); closeErrno != 0) {
    if (!keepLock) keepLock.Reset(OpenRetrying(path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (keepLock) putBack(keepLock.Get());
    return WriteErrorNumber(closeErrno);
  }
  return 0;
}

}  // namespace kc
