// The byte kernels under ItemReader: passing over a run of common lines and finding where a
// quoted value may end, on the raw bytes of a block, with the widest vectors the processor has
// (AVX-512BW, AVX2, SSE2) or byte by byte.
//
// Every kernel may load up to 63 bytes past the block's `size` valid bytes: the block's buffer
// holds kPadding more, whose contents never count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kc::itemscan {

inline constexpr size_t kPadding = 64;

enum class Width : uint8_t { Avx512, Avx2, Sse2, Plain };

// The widest kernel the processor runs that is no wider than `wanted`.
Width Supported(Width wanted);

// From `at`, a double quote that begins an item, the common lines `"TEXT"` CR LF (TEXT without
// a double quote, CR, LF, zero byte or Ctrl-Z, and shorter than the item limit) up to and with
// the first terminator line `"**"` CR LF. True when that line lies in the block: `at` becomes
// the byte after its LF. Otherwise false, and `at` becomes the start of the last line that the
// lines before it prove to be an item start (at least `at` itself), for the item by item reading
// to go on from.
bool SkipCommonLines(const uint8_t* base, size_t size, size_t& at, Width width);

// Where the terminator lines of a block end, listed in one pass over the whole block, so that a
// menu's skip takes the next one from the list instead of running the check of common lines from
// its start. Each entry keeps, beside the terminator, the last byte at or before it where the
// check of common lines fails (or a value nears the item limit): from a line start after it,
// the lines up to that terminator are all common.
class TerminatorList {
 public:
  // Lists the terminators of the block's `size` bytes (kPadding more readable behind them).
  void Build(const uint8_t* base, size_t size, Width width);
  // SkipCommonLines's answer from `at`, a double quote right after a line `"TEXT"` CR LF of the
  // block listed last, where that answer is the end of a terminator line: true, and `at` is the
  // byte after it. False when the list cannot tell (`at` not after such a line, a failing byte
  // or no terminator ahead): `at` stays, for SkipCommonLines to decide.
  bool Find(const uint8_t* base, size_t& at);

  struct Entry {
    uint32_t end;     // the byte after the terminator's LF
    uint32_t failTo;  // one past the last failing byte at or before its CR; 0: none
  };

 private:
  std::vector<Entry> entries_;
  size_t count_ = 0;
  size_t next_ = 0;  // the entry after the one found last: where the next menu's usually is
};

// The position of the first double quote, zero byte or Ctrl-Z in [from, min(size, from +
// kQuoteLookAhead)); SIZE_MAX when there is none there.
inline constexpr size_t kQuoteLookAhead = 256;
size_t NextQuoteEnd(const uint8_t* base, size_t size, size_t from, Width width);

// Offset of the first byte in [p, end) that equals a, b or c; end - p when there is none.
size_t FindAny3(const uint8_t* p, const uint8_t* end, uint8_t a, uint8_t b, uint8_t c);

}  // namespace kc::itemscan
