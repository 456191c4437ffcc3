#include "menufile/ItemScan.h"

#include <algorithm>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ControlCodes.h"
#include "menufile/ItemReader.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define KC_SCAN_X86 1
#endif

namespace kc::itemscan {

namespace {

// A value longer than the item limit is left to the item by item reading, which refuses it: a
// run of this many 64-byte words without a double quote stops the fast way, which is sooner
// than any value over the limit and later than all but the longest under it.
constexpr size_t kQuietWords = ItemReader::kMaxItem / 64 - 4;

// A bit for each of 64 bytes: double quotes, CR, LF, and the control bytes up to Ctrl-Z, which
// include CR and LF and the bytes that end data or are dropped (zero, Ctrl-Z). A common line
// holds no control byte but its CR and LF: another one (a tab, say) leaves the line to the item
// by item reading, which reads it as it reads any.
struct Masks {
  uint64_t quote;
  uint64_t cr;
  uint64_t lf;
  uint64_t control;
};

// The masks of the first `valid` bytes only (0 < valid < 64); the rest are not the block's.
Masks Clip(Masks m, size_t valid) {
  const uint64_t keep = (uint64_t{1} << valid) - 1;
  return {m.quote & keep, m.cr & keep, m.lf & keep, m.control & keep};
}

Masks MasksPlain(const uint8_t* p) {
  Masks m{0, 0, 0, 0};
  for (unsigned j = 0; j < 64; ++j) {
    const uint8_t b = p[j];
    const uint64_t bit = uint64_t{1} << j;
    if (b == '"') m.quote |= bit;
    if (b == '\r') m.cr |= bit;
    if (b == '\n') m.lf |= bit;
    if (b <= ctl::kCtrlZ) m.control |= bit;
  }
  return m;
}

#if defined(__SSE2__)
Masks MasksSse2(const uint8_t* p) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(ctl::kCtrlZ));
  auto bits = [](__m128i hit, unsigned shift) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << shift;
  };
  Masks m{0, 0, 0, 0};
  for (size_t part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + part * 16));
    const auto shift = static_cast<unsigned>(part * 16);
    m.quote |= bits(_mm_cmpeq_epi8(v, quote), shift);
    m.cr |= bits(_mm_cmpeq_epi8(v, cr), shift);
    m.lf |= bits(_mm_cmpeq_epi8(v, lf), shift);
    // Bytes up to Ctrl-Z: those that the unsigned minimum leaves as they are.
    m.control |= bits(_mm_cmpeq_epi8(_mm_min_epu8(v, ctrlZ), v), shift);
  }
  return m;
}
#endif

#if defined(KC_SCAN_X86)
__attribute__((target("avx2"))) inline Masks MasksAvx2(const uint8_t* p) {
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i ctrlZ = _mm256_set1_epi8(static_cast<char>(ctl::kCtrlZ));
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  auto bits = [](__m256i low, __m256i high) __attribute__((target("avx2"))) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(low))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
  };
  return {bits(_mm256_cmpeq_epi8(a, quote), _mm256_cmpeq_epi8(b, quote)),
          bits(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(b, cr)),
          bits(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(b, lf)),
          bits(_mm256_cmpeq_epi8(_mm256_min_epu8(a, ctrlZ), a),
               _mm256_cmpeq_epi8(_mm256_min_epu8(b, ctrlZ), b))};
}

__attribute__((target("avx512bw"))) inline Masks MasksAvx512(const uint8_t* p) {
  const __m512i v = _mm512_loadu_si512(p);
  return {_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"')),
          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')),
          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')),
          _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(ctl::kCtrlZ)))};
}
#endif

// A run of common lines checked word by word, 64 bytes at a time from its first opening quote,
// on the masks alone. In such a run the CRs place every other byte: each is right after a
// closing quote and right before an LF, and two bytes after it comes the next line's opening
// quote. So, with the run's first quote counted as if a CR came two bytes before it, a run
// holds up to a byte when at and before it:
//   - a byte is an LF exactly where the byte before it is a CR;
//   - a byte is a double quote exactly where the byte after it is a CR (a closing quote) or the
//     byte two before it is one (an opening quote), and never both (no CR three bytes after
//     another);
//   - no byte is a zero byte or a Ctrl-Z.
// A byte where that fails is "wrong". Each check looks at a byte and the ones before it, so the
// carries are the previous word's masks and a verdict never waits for the next word. The bytes
// before the first wrong one are common lines, and a double quote after an LF among them starts
// a line from which the item by item reading may go on. A line of two bytes is a CR six bytes
// after the one before it; the terminator is such a line whose bytes are two asterisks.
class LineRun {
 public:
  enum class Step : uint8_t { Go, Done, Stop };

  // What one word hands the next. Kept by the loop itself, in registers: a carry through memory
  // would put a store and a load in every word's path.
  struct Carry {
    uint64_t cr = uint64_t{1} << 62;  // the CR that the run's first quote counts as after
    uint64_t quote = 0;
    size_t oddAt = SIZE_MAX;  // the last word the odd path saw, and how many words without a
    size_t quiet = 0;         // double quote in a row it saw up to there
  };

  LineRun(const uint8_t* base, size_t size, size_t start)
      : base_(base), size_(size), start_(start) {}

  // Checks the word of 64 bytes at p (the masks of the bytes in the block only).
  __attribute__((always_inline)) Step Word(Carry& carry, size_t p, const Masks& m) {
    const uint64_t cr1 = Before(m.cr, carry.cr, 1);
    const uint64_t cr3 = Before(m.cr, carry.cr, 3);
    const uint64_t quote1 = Before(m.quote, carry.quote, 1);
    const uint64_t wrong =
        (m.lf ^ cr1) | (quote1 ^ m.cr ^ cr3) | (m.cr & cr3) | (m.control ^ m.cr ^ m.lf);
    const uint64_t shortLines = m.cr & Before(m.cr, carry.cr, 6);
    carry.cr = m.cr;
    carry.quote = m.quote;
    if (((wrong | shortLines) == 0) & (m.quote != 0)) [[likely]]
      return Step::Go;
    const Outcome odd = Odd(p, wrong, shortLines, m.quote, carry.oddAt + 64 == p ? carry.quiet : 0);
    carry.oddAt = p;
    carry.quiet = odd.value;
    end_ = odd.value;
    return odd.step;
  }

  // The outcome, where the block's last word was checked without a terminator or a wrong byte.
  bool Finish(Step step, size_t& at) const {
    at = step == Step::Go ? LastLineStart(size_ - 1) : end_;
    return step == Step::Done;
  }

 private:
  struct Outcome {
    Step step;
    size_t value;  // Go: the words without a double quote up to here; otherwise where it ends
  };

  // The mask of the bytes `shift` before each of a word's (1 <= shift < 64), with the word
  // before's mask.
  static uint64_t Before(uint64_t word, uint64_t before, unsigned shift) {
    return (word << shift) | (before >> (64 - shift));
  }

  // A word with a wrong byte, a line of two bytes or no double quote; `quiet` words before it
  // had no double quote.
  Outcome Odd(size_t p, uint64_t wrong, uint64_t shortLines, uint64_t quote, size_t quiet) const {
    const unsigned firstWrong = wrong == 0 ? 64 : static_cast<unsigned>(__builtin_ctzll(wrong));
    for (; shortLines != 0; shortLines &= shortLines - 1) {
      const auto bit = static_cast<unsigned>(__builtin_ctzll(shortLines));
      if (bit >= firstWrong) break;
      // The line's CR; its LF may lie in the next word, so it is looked at on the bytes.
      const size_t cr = p + bit;
      if (base_[cr - 3] == '*' && base_[cr - 2] == '*' && cr + 1 < size_ && base_[cr + 1] == '\n') {
        return {Step::Done, cr + 2};
      }
    }
    if (wrong != 0) return {Step::Stop, LastLineStart(p + firstWrong)};
    if (quote != 0) return {Step::Go, 0};
    if (quiet + 1 > kQuietWords) return {Step::Stop, LastLineStart(p)};
    return {Step::Go, quiet + 1};
  }

  // The last double quote right after an LF at or before `limit` (whose bytes before are
  // checked), or the run's start.
  size_t LastLineStart(size_t limit) const {
    for (size_t at = std::min(limit, size_ - 1); at > start_; --at) {
      if (base_[at] == '"' && base_[at - 1] == '\n') return at;
    }
    return start_;
  }

  const uint8_t* base_;
  size_t size_;
  size_t start_;
  size_t end_ = 0;
};

// The loop of each width: whole words, then the block's last bytes.
bool SkipPlain(const uint8_t* base, size_t size, size_t& at) {
  LineRun run(base, size, at);
  LineRun::Carry carry;
  size_t p = at;
  for (; p + 64 <= size; p += 64) {
    const LineRun::Step step = run.Word(carry, p, MasksPlain(base + p));
    if (step != LineRun::Step::Go) return run.Finish(step, at);
  }
  const LineRun::Step step =
      p < size ? run.Word(carry, p, Clip(MasksPlain(base + p), size - p)) : LineRun::Step::Go;
  return run.Finish(step, at);
}

#if defined(__SSE2__)
bool SkipSse2(const uint8_t* base, size_t size, size_t& at) {
  LineRun run(base, size, at);
  LineRun::Carry carry;
  size_t p = at;
  for (; p + 64 <= size; p += 64) {
    const LineRun::Step step = run.Word(carry, p, MasksSse2(base + p));
    if (step != LineRun::Step::Go) return run.Finish(step, at);
  }
  const LineRun::Step step =
      p < size ? run.Word(carry, p, Clip(MasksSse2(base + p), size - p)) : LineRun::Step::Go;
  return run.Finish(step, at);
}
#endif

#if defined(KC_SCAN_X86)
__attribute__((target("avx2,bmi,bmi2"))) bool SkipAvx2(const uint8_t* base, size_t size,
                                                       size_t& at) {
  LineRun run(base, size, at);
  LineRun::Carry carry;
  size_t p = at;
  for (; p + 64 <= size; p += 64) {
    const LineRun::Step step = run.Word(carry, p, MasksAvx2(base + p));
    if (step != LineRun::Step::Go) return run.Finish(step, at);
  }
  const LineRun::Step step =
      p < size ? run.Word(carry, p, Clip(MasksAvx2(base + p), size - p)) : LineRun::Step::Go;
  return run.Finish(step, at);
}

__attribute__((target("avx512bw,bmi,bmi2"))) bool SkipAvx512(const uint8_t* base, size_t size,
                                                             size_t& at) {
  LineRun run(base, size, at);
  LineRun::Carry carry;
  size_t p = at;
  for (; p + 64 <= size; p += 64) {
    const LineRun::Step step = run.Word(carry, p, MasksAvx512(base + p));
    if (step != LineRun::Step::Go) return run.Finish(step, at);
  }
  const LineRun::Step step =
      p < size ? run.Word(carry, p, Clip(MasksAvx512(base + p), size - p)) : LineRun::Step::Go;
  return run.Finish(step, at);
}

__attribute__((target("avx512bw"))) size_t NextQuoteEndAvx512(const uint8_t* base, size_t limit,
                                                              size_t from) {
  const __m512i quote = _mm512_set1_epi8('"');
  const __m512i ctrlZ = _mm512_set1_epi8(static_cast<char>(ctl::kCtrlZ));
  for (size_t p = from; p < limit; p += 64) {
    const __m512i v = _mm512_loadu_si512(base + p);
    uint64_t hit = _mm512_cmpeq_epi8_mask(v, quote) | _mm512_cmpeq_epi8_mask(v, ctrlZ) |
                   _mm512_testn_epi8_mask(v, v);
    if (limit - p < 64) hit &= (uint64_t{1} << (limit - p)) - 1;
    if (hit != 0) return p + static_cast<size_t>(__builtin_ctzll(hit));
  }
  return SIZE_MAX;
}
#endif

}  // namespace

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
    if (mask != 0) {
      return static_cast<size_t>(p - start) +
             static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    p += 16;
  }
#endif
  while (p < end && *p != a && *p != b && *p != c) ++p;
  return static_cast<size_t>(p - start);
}

#if defined(KC_SCAN_X86)
namespace {

// The widths the processor has (with BMI1 and BMI2, which the kernels use) and whose registers
// the system keeps. Asked the first time a width is chosen: __builtin_cpu_supports would bring
// in libgcc's constructor, which asks the processor at every start of the program, and each
// question traps to the host in a virtual machine.
struct Features {
  bool avx2 = false;
  bool avx512 = false;
};

Features ReadFeatures() {
  Features f;
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return f;
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return f;  // the XMM and YMM state
  if (__get_cpuid_max(0, nullptr) < 7) return f;
  __cpuid_count(7, 0, a, b, c, d);
  const bool bmi = (b & bit_BMI) != 0 && (b & bit_BMI2) != 0;
  f.avx2 = bmi && (b & bit_AVX2) != 0;
  // AVX-512 needs the opmask and the upper ZMM state kept as well.
  f.avx512 = f.avx2 && (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0 && (low & 0xE0) == 0xE0;
  return f;
}

}  // namespace
#endif

Width Supported(Width wanted) {
#if defined(KC_SCAN_X86)
  static const Features features = ReadFeatures();
  if (wanted == Width::Avx512 && !features.avx512) wanted = Width::Avx2;
  if (wanted == Width::Avx2 && !features.avx2) wanted = Width::Sse2;
#else
  if (wanted == Width::Avx512 || wanted == Width::Avx2) wanted = Width::Sse2;
#endif
#if !defined(__SSE2__)
  if (wanted == Width::Sse2) wanted = Width::Plain;
#endif
  return wanted;
}

bool SkipCommonLines(const uint8_t* base, size_t size, size_t& at, Width width) {
  switch (width) {
#if defined(KC_SCAN_X86)
    case Width::Avx512:
      return SkipAvx512(base, size, at);
    case Width::Avx2:
      return SkipAvx2(base, size, at);
#endif
#if defined(__SSE2__)
    case Width::Sse2:
      return SkipSse2(base, size, at);
#endif
    default:
      return SkipPlain(base, size, at);
  }
}

size_t NextQuoteEnd(const uint8_t* base, size_t size, size_t from, Width width) {
  const size_t limit = std::min(size, from + kQuoteLookAhead);
#if defined(KC_SCAN_X86)
  if (width == Width::Avx512) return NextQuoteEndAvx512(base, limit, from);
#else
  (void)width;
#endif
  if (from >= limit) return SIZE_MAX;
  const size_t run = FindAny3(base + from, base + limit, '"', 0, ctl::kCtrlZ);
  return from + run < limit ? from + run : SIZE_MAX;
}

}  // namespace kc::itemscan
