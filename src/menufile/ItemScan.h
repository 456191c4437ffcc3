// The byte kernels under ItemReader: passing over a run of common lines and finding where a
// quoted value may end, on the raw bytes of a block, with the widest vectors the processor has
// (AVX-512BW, AVX2, SSE2) or byte by byte.
//
// Every kernel may load up to 63 bytes past the block's `size` valid bytes: the block's buffer
// holds kPadding more, whose contents never count.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The position of the first double quote, zero byte or Ctrl-Z in [from, min(size, from +
// kQuoteLookAhead)); SIZE_MAX when there is none there.
inline constexpr size_t kQuoteLookAhead = 256;
size_t NextQuoteEnd(const uint8_t* base, size_t size, size_t from, Width width);

// Offset of the first byte in [p, end) that equals a, b or c; end - p when there is none.
size_t FindAny3(const uint8_t* p, const uint8_t* end, uint8_t a, uint8_t b, uint8_t c);

}  // namespace kc::itemscan
