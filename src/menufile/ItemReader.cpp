#include "menufile/ItemReader.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/ControlCodes.h"
#include "core/Error.h"
#include "menufile/PosixFile.h"

namespace kc {

void ItemReader::SetMarking(Marking marking) {
  using itemscan::Width;
  Width width = Width::Avx512;
  if (marking == Marking::Avx2) width = Width::Avx2;
  if (marking == Marking::Sse2) width = Width::Sse2;
  if (marking == Marking::Plain) width = Width::Plain;
  wanted_ = width;
  widthChosen_ = false;
}

// --- Starting and stopping ---------------------------------------------------------------------

void ItemReader::Start(int fd) {
  Stop();
  fd_ = fd;
  const off_t at = fd >= 0 ? ::lseek(fd, 0, SEEK_CUR) : 0;
  readTo_ = at > 0 ? static_cast<uint64_t>(at) : 0;
}

void ItemReader::Stop() {
  fd_ = -1;
  lockWaitedOut_ = false;
  pos_ = 0;
  size_ = 0;
  eof_ = false;
}

// --- Reading -------------------------------------------------------------------------------------

bool ItemReader::FillBuffer() {
  if (fd_ < 0 || eof_) return false;
  if (buffer_.size() != kBlockSize + itemscan::kPadding) {
    buffer_.resize(kBlockSize + itemscan::kPadding);
  }
  // The processor is asked what it has only once there are bytes to scan, not when a reader is
  // made at every start of the program.
  if (!widthChosen_) {
    width_ = itemscan::Supported(wanted_);
    widthChosen_ = true;
  }
  for (;;) {
    // Each block is read under a shared lock, so it never holds part of another program's
    // append (which writes under an exclusive lock); the append itself reads under its own.
    if (locking_ == Locking::SharedPerBlock) {
      if (!posix::LockWithin(fd_, LOCK_SH, lockWaitedOut_ ? 0 : lockTimeoutMs_, lockPause_)) {
        throw Error{err::kPermissionDenied, "ReadItem"};
      }
      lockWaitedOut_ = false;
    }
    const ssize_t n = ::read(fd_, buffer_.data(), kBlockSize);
    const int readErrno = errno;
    if (locking_ == Locking::SharedPerBlock) ::flock(fd_, LOCK_UN);
    errno = readErrno;
    if (n > 0) {
      pos_ = 0;
      size_ = static_cast<size_t>(n);
      readTo_ += size_;
      return true;
    }
    if (n == 0) {
      eof_ = true;
      pos_ = 0;
      size_ = 0;
      return false;
    }
    if (errno != EINTR) throw Error{posix::ReadErrorNumber(errno), "ReadItem"};
  }
}

int ItemReader::PeekByte() {
  if (pos_ == size_ && !FillBuffer()) return -1;
  const uint8_t b = buffer_[pos_];
  return b == ctl::kCtrlZ ? -1 : b;  // the Ctrl-Z stays unread, so the data ends there for good
}

int ItemReader::PeekItemByte() {
  for (;;) {
    const int c = PeekByte();
    if (c != 0) return c;
    Advance();
  }
}

bool ItemReader::AtEndOfData() {
  return PeekByte() < 0;
}

std::string ItemReader::ReadItem() {
  std::string value;
  ReadItemInto(value);
  return value;
}

void ItemReader::ReadItemInto(std::string& value) {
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
void ItemReader::ReadQuoted(std::string& value) {
  itemEnd_ = ItemEnd::InQuotes;
  for (;;) {
    if (pos_ == size_ && !FillBuffer()) return;  // the end of the file ends the value
    const uint8_t* base = buffer_.data();
    const size_t run = itemscan::FindAny3(base + pos_, base + size_, '"', 0, ctl::kCtrlZ);
    if (run > 0) {
      if (value.size() + run > kMaxItem) throw Error{err::kIllegalFunctionCall, "ReadItem"};
      value.append(reinterpret_cast<const char*>(base + pos_), run);
      pos_ += run;
    }
    if (pos_ == size_) continue;
    const uint8_t b = base[pos_];
    if (b == ctl::kCtrlZ) return;  // the end of data ends the value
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
void ItemReader::ReadUnquoted(std::string& value) {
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

size_t ItemReader::NextQuoteEnd(size_t from) const {
  return itemscan::NextQuoteEnd(buffer_.data(), size_, from, width_);
}

bool ItemReader::TakeSimpleItem(std::string_view& value) {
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

bool ItemReader::ReadItemIsTerminator() {
  std::string_view value;
  if (TakeSimpleItem(value)) return value == "**";
  ReadItemInto(scratch_);
  return scratch_ == "**";
}

std::string_view ItemReader::ReadItemView() {
  std::string_view value;
  if (TakeSimpleItem(value)) return value;
  ReadItemInto(scratch_);
  return scratch_;
}

bool ItemReader::SkipCommonLines(size_t& at) const {
  return itemscan::SkipCommonLines(buffer_.data(), size_, at, width_);
}

bool ItemReader::SkipCommonMenu(std::string_view& bytes) {
  size_t at = pos_;
  if (at >= size_ || buffer_[at] != '"' || !SkipCommonLines(at)) return false;
  bytes = std::string_view(reinterpret_cast<const char*>(buffer_.data() + pos_), at - pos_);
  pos_ = at;
  itemEnd_ = ItemEnd::Separator;
  return true;
}

void ItemReader::SkipMenu() {
  for (;;) {
    const uint8_t* const base = buffer_.data();
    size_t at = pos_;
    if (at < size_ && base[at] == '"' && SkipCommonLines(at)) {
      pos_ = at;
      itemEnd_ = ItemEnd::Separator;
      return;
    }
    if (at != pos_) itemEnd_ = ItemEnd::Separator;
    // The common line, a quoted text ended by CR LF, in a loop of its own; anything else is read
    // item by item.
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

}  // namespace kc
