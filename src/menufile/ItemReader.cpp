#include "menufile/ItemReader.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__SSE2__)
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

// The marks of the bytes [data, data + size) with size <= 64, in the plain way.
void MarkWordPlain(const uint8_t* data, size_t size, ItemReaderMarks& m) {
  m = {};
  for (size_t j = 0; j < size; ++j) {
    const uint8_t b = data[j];
    const uint64_t bit = uint64_t{1} << j;
    if (b == '"') m.quote |= bit;
    if (b == 0 || b == ctl::kCtrlZ) m.special |= bit;
    if (b == '\r') m.cr |= bit;
    if (b == '\n') m.lf |= bit;
    if (b == '*') m.star |= bit;
  }
}

#if defined(__SSE2__)
void MarkWholeWordsSse2(const uint8_t* data, size_t words, ItemReaderMarks* marks) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i zero = _mm_setzero_si128();
  const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(ctl::kCtrlZ));
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i star = _mm_set1_epi8('*');
  auto bits = [](__m128i hit) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit)));
  };
  for (size_t w = 0; w < words; ++w) {
    ItemReaderMarks m{};
    for (size_t part = 0; part < 4; ++part) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + w * 64 + part * 16));
      const auto shift = static_cast<unsigned>(part * 16);
      m.quote |= bits(_mm_cmpeq_epi8(v, quote)) << shift;
      m.special |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, ctrlZ))) << shift;
      m.cr |= bits(_mm_cmpeq_epi8(v, cr)) << shift;
      m.lf |= bits(_mm_cmpeq_epi8(v, lf)) << shift;
      m.star |= bits(_mm_cmpeq_epi8(v, star)) << shift;
    }
    marks[w] = m;
  }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define KC_MARKS_AVX2 1
// Whether the processor has AVX2 and the system keeps its registers. Asked on the first block,
// where __builtin_cpu_supports would bring in a constructor that asks the processor (slowly, in a
// virtual machine) at every start of the program.
bool HasAvx2() {
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return false;  // the XMM and YMM state
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0;
}

__attribute__((target("avx2"))) void MarkWholeWordsAvx2(const uint8_t* data, size_t words,
                                                        ItemReaderMarks* marks) {
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ctrlZ = _mm256_set1_epi8(static_cast<char>(ctl::kCtrlZ));
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i star = _mm256_set1_epi8('*');
  auto bits = [](__m256i lo, __m256i hi) __attribute__((target("avx2"))) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lo))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi))) << 32;
  };
  for (size_t w = 0; w < words; ++w) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + w * 64));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + w * 64 + 32));
    ItemReaderMarks& m = marks[w];
    m.quote = bits(_mm256_cmpeq_epi8(a, quote), _mm256_cmpeq_epi8(b, quote));
    m.special = bits(_mm256_or_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(a, ctrlZ)),
                     _mm256_or_si256(_mm256_cmpeq_epi8(b, zero), _mm256_cmpeq_epi8(b, ctrlZ)));
    m.cr = bits(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(b, cr));
    m.lf = bits(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(b, lf));
    m.star = bits(_mm256_cmpeq_epi8(a, star), _mm256_cmpeq_epi8(b, star));
  }
}
#endif

// Fills marks[w] for the 64 bytes from data + 64 * w, the last word with the bytes there are;
// marks holds (size + 63) / 64 words.
void MarkBlock(const uint8_t* data, size_t size, ItemReaderMarks* marks,
               ItemReader::Marking marking) {
  size_t whole = 0;  // the words marked with vectors
#if defined(KC_MARKS_AVX2)
  static const bool avx2 = HasAvx2();
  if (marking == ItemReader::Marking::Widest && avx2) {
    MarkWholeWordsAvx2(data, size / 64, marks);
    whole = size / 64;
    marking = ItemReader::Marking::Plain;
  }
#endif
#if defined(__SSE2__)
  if (marking != ItemReader::Marking::Plain) {
    MarkWholeWordsSse2(data, size / 64, marks);
    whole = size / 64;
  }
#endif
  for (size_t at = whole * 64; at < size; at += 64) {
    MarkWordPlain(data + at, std::min<size_t>(64, size - at), marks[at / 64]);
  }
}

// For each bit, the parity of the set bits at and below it.
uint64_t PrefixXor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// The bits of the two words from bit `shift` of `low` on, as one word.
uint64_t Across(uint64_t low, uint64_t high, unsigned shift) {
  return shift == 0 ? low : (low >> shift) | (high << (64 - shift));
}

}  // namespace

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
      readTo_ += size_;
      // Two words more than the block needs, always clear, so a look two words ahead is safe.
      const size_t words = (size_ + 63) / 64;
      marks_.resize(kBlockSize / 64 + 2);
      MarkBlock(buffer_.data(), size_, marks_.data(), marking_);
      std::fill(marks_.begin() + static_cast<std::ptrdiff_t>(words), marks_.end(),
                ItemReaderMarks{});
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
  const uint64_t ahead = Across(marks_[word].quote | marks_[word].special,
                                marks_[word + 1].quote | marks_[word + 1].special, shift);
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

bool ItemReader::SkipCommonLines(size_t& at) const {
  // Within the lines checked, every byte is inside a quoted value, a double quote, or the CR and
  // LF right after a closing quote; the quote after them opens the next line. The parity of the
  // quotes up to a byte tells inside from outside (an opening quote counts as inside).
  const size_t words = (size_ + 63) / 64;
  size_t w = at / 64;
  uint64_t region = ~uint64_t{0} << (at % 64);
  uint64_t insideBefore = 0;  // all ones when the byte before the word is inside quotes
  uint64_t closeBefore = 0;   // the closing quotes of the word before
  size_t lastStart = at;      // the last line start in the words checked
  size_t quietWords = 0;      // words in a row without a double quote
  for (; w < words; ++w, region = ~uint64_t{0}) {
    const ItemReaderMarks& m = marks_[w];
    const ItemReaderMarks& next = marks_[w + 1];
    const uint64_t quote = m.quote & region;
    // A value longer than the item limit is left to the item by item reading, which refuses it.
    quietWords = quote == 0 ? quietWords + 1 : 0;
    if (quietWords > kMaxItem / 64 - 4) return false;
    const uint64_t inside = PrefixXor(quote) ^ insideBefore;
    const uint64_t open = quote & inside;
    const uint64_t close = quote & ~inside;
    // The terminator line: an opening quote, two asterisks, the closing quote, CR, LF.
    const uint64_t ends = open & Across(m.star, next.star, 1) & Across(m.star, next.star, 2) &
                          Across(m.quote, next.quote, 3) & Across(m.cr, next.cr, 4) &
                          Across(m.lf, next.lf, 5);
    const size_t end = ends == 0 ? SIZE_MAX : w * 64 + static_cast<size_t>(__builtin_ctzll(ends));
    uint64_t checked = region;
    if (end != SIZE_MAX) checked &= ~uint64_t{0} >> (63 - end % 64);  // up to its opening quote
    const uint64_t afterClose1 = (close << 1) | (closeBefore >> 63);
    const uint64_t afterClose2 = (close << 2) | (closeBefore >> 62);
    const uint64_t outside = ~inside & ~quote & checked;
    const uint64_t wrong = (outside ^ ((afterClose1 | afterClose2) & checked)) |
                           (afterClose1 & checked & ~m.cr) | (afterClose2 & checked & ~m.lf) |
                           (m.special & checked);
    if (wrong != 0) {
      at = lastStart;
      return false;
    }
    if (end != SIZE_MAX) {
      at = end + 6;
      return true;
    }
    if (open != 0) lastStart = w * 64 + 63 - static_cast<size_t>(__builtin_clzll(open));
    insideBefore = (inside >> 63) != 0 ? ~uint64_t{0} : 0;
    closeBefore = close;
  }
  at = lastStart;
  return false;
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
