#include "menufile/ItemReader.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ControlCodes.h"
#include "core/Error.h"
#include "menufile/PosixFile.h"

namespace kc {

namespace {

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
  const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(ctl::kCtrlZ));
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
      if (b == '"' || b == 0 || b == ctl::kCtrlZ) word |= uint64_t{1} << j;
    }
    marks[i / 64] = word;
  }
}

}  // namespace

// --- Starting and stopping ---------------------------------------------------------------------

void ItemReader::Start(int fd) {
  Stop();
  fd_ = fd;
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
  if (buffer_.size() != kBlockSize) buffer_.resize(kBlockSize);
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
    const size_t run = FindAny3(base + pos_, base + size_, '"', 0, ctl::kCtrlZ);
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
  // The marks of the two words from `from` on cover the next 64 bytes or more without a loop.
  const size_t word = from / 64;
  const unsigned shift = from % 64;
  const uint64_t first = quoteEnds_[word] >> shift;
  const uint64_t second = shift == 0 ? 0 : quoteEnds_[word + 1] << (64 - shift);
  const uint64_t ahead = first | second;
  if (ahead == 0) return SIZE_MAX;
  return from + static_cast<size_t>(__builtin_ctzll(ahead));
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

void ItemReader::SkipMenu() {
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

}  // namespace kc
