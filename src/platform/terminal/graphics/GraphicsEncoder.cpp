/*
 * Turns a picture of palette indices into the escape strings of two picture protocols. The sixel
 * path first scans the picture for the colours in use and defines those registers, then goes down
 * it in bands of six rows, writing one colour over another. The kitty path expands the indices to
 * RGBA, compresses them when zlib can be had, turns the result into base64 and cuts that into
 * chunks. In both, an index that is transparent or past the palette's end draws nothing. The
 * opened zlib is the one state kept between calls.
 */
#include "platform/terminal/graphics/GraphicsEncoder.h"

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <array>

#include "core/ControlCodes.h"

namespace kc {
namespace {

constexpr char kEsc = static_cast<char>(ctl::kEscape);  // the escapes are built as chars
constexpr size_t kKittyChunk = 4096;                    // the protocol's largest payload per escape

// zlib, opened on the first picture for a kitty terminal rather than with the terminal module:
// most starts send none, and loading it cost every start. Without it a picture goes
// uncompressed, as when compress2 fails.
struct Zlib {
  decltype(&compressBound) bound = nullptr;
  decltype(&compress2) compress = nullptr;
};

const Zlib* OpenZlib() {
  // The static is set up once, on the first call, so a failed open is remembered too and not tried
  // again. The library is left open, as the pointers must stay valid.
  static const Zlib zlib = [] {
    Zlib opened;
    void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return opened;
    opened.bound = reinterpret_cast<decltype(&compressBound)>(dlsym(library, "compressBound"));
    opened.compress = reinterpret_cast<decltype(&compress2)>(dlsym(library, "compress2"));
    return opened;
  }();
  return zlib.bound != nullptr && zlib.compress != nullptr ? &zlib : nullptr;
}

void AppendNumber(std::string& out, int value) {
  out += std::to_string(value);
}

// One sixel row of a colour: six-pixel columns as '?'+bits, runs of four or more as !count,
// trailing empty columns left out.
void AppendSixelRow(std::string& out, const std::vector<uint8_t>& bits) {
  // Columns left out at the end need no bytes, because the next '$' or '-' goes back to the left
  // edge anyway.
  size_t end = bits.size();
  while (end > 0 && bits[end - 1] == 0) --end;
  size_t i = 0;
  while (i < end) {
    size_t run = 1;
    while (i + run < end && bits[i + run] == bits[i]) ++run;
    const char ch = static_cast<char>('?' + bits[i]);
    // Five columns with bits 3 become "!5B" ('?' is 63, plus 3 is 'B'). A run of three would take
    // three bytes either way, so counting pays from four on.
    if (run >= 4) {
      out += '!';
      AppendNumber(out, static_cast<int>(run));
      out += ch;
    } else {
      out.append(run, ch);
    }
    i += run;
  }
}

}  // namespace

int SixelPercent(uint8_t channel) {
  // Adding 127, half the divisor, makes the integer division round: 2 gives 327 / 255 = 1, where
  // plain truncation would give 0; 255 still gives 100.
  return (channel * 100 + 127) / 255;
}

std::string EncodeSixel(const IndexedImage& image) {
  std::string out;
  out += kEsc;
  out += "P0;1;0q";  // P2 = 1: pixels not drawn keep what is there
  out += "\"1;1;";
  AppendNumber(out, image.width);
  out += ';';
  AppendNumber(out, image.height);

  // Pixels are bytes, so no palette entry past 255 could be named; the cap loses nothing.
  const size_t colours = std::min<size_t>(image.palette.size(), 256);
  std::vector<bool> used(colours, false);
  for (const uint8_t p : image.px) {
    // With transparent at -1 the second test holds for each pixel, since p is never negative.
    if (p < colours && p != image.transparent) used[p] = true;
  }
  for (size_t c = 0; c < colours; ++c) {
    if (!used[c]) continue;
    const Rgb rgb = image.palette[c];
    out += '#';
    AppendNumber(out, static_cast<int>(c));
    out += ";2;";
    AppendNumber(out, SixelPercent(rgb.r));
    out += ';';
    AppendNumber(out, SixelPercent(rgb.g));
    out += ';';
    AppendNumber(out, SixelPercent(rgb.b));
  }

  const size_t width = static_cast<size_t>(image.width);
  // One row buffer per colour, kept across bands to save allocations. A buffer may hold an older
  // band's bits until inBand is set for its colour, so it must be read only under that flag.
  std::vector<std::vector<uint8_t>> rows(colours);
  std::vector<bool> inBand(colours);
  for (int top = 0; top < image.height; top += 6) {
    std::fill(inBand.begin(), inBand.end(), false);
    const int bandRows = std::min(6, image.height - top);
    for (int k = 0; k < bandRows; ++k) {
      for (size_t x = 0; x < width; ++x) {
        // At does not check its range: px must hold width * height entries.
        const uint8_t p = image.At(static_cast<int>(x), top + k);
        if (p >= colours || p == image.transparent) continue;
        if (!inBand[p]) {
          inBand[p] = true;
          rows[p].assign(width, 0);
        }
        // The top row of the band is bit 0. A last band of fewer than six rows leaves its high
        // bits clear, so nothing is drawn below the picture.
        rows[p][x] = static_cast<uint8_t>(rows[p][x] | (1u << k));
      }
    }
    // '-' moves down to the next band, while '$' further on returns to the start of the same band
    // so that the next colour overlays it. Both stand between parts, with none after the last.
    if (top > 0) out += '-';
    bool first = true;
    for (size_t c = 0; c < colours; ++c) {
      if (!inBand[c]) continue;
      if (!first) out += '$';
      first = false;
      out += '#';
      AppendNumber(out, static_cast<int>(c));
      AppendSixelRow(out, rows[c]);
    }
  }
  out += kEsc;
  out += '\\';
  return out;
}

std::string Base64(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes are left over: the single byte 0x4D gives "TQ==", and 0x4D 0x61 gives "TWE=".
  if (i < size) {
    const bool two = i + 1 < size;
    const uint32_t v = (uint32_t{data[i]} << 16) | (two ? uint32_t{data[i + 1]} << 8 : 0u);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string EncodeKitty(const IndexedImage& image, uint32_t imageId) {
  std::vector<uint8_t> rgba(image.px.size() * 4);
  for (size_t i = 0; i < image.px.size(); ++i) {
    const uint8_t p = image.px[i];
    if (p == image.transparent || p >= image.palette.size()) continue;  // stays 0,0,0,0
    const Rgb rgb = image.palette[p];
    rgba[4 * i] = rgb.r;
    rgba[4 * i + 1] = rgb.g;
    rgba[4 * i + 2] = rgb.b;
    rgba[4 * i + 3] = 255;
  }
  std::string payload;
  bool compressed = false;
  if (const Zlib* zlib = OpenZlib()) {
    // packedSize goes in as the room in the buffer and comes back as the length used; only that
    // much is encoded.
    uLongf packedSize = zlib->bound(static_cast<uLong>(rgba.size()));
    std::vector<uint8_t> packed(packedSize);
    if (zlib->compress(packed.data(), &packedSize, rgba.data(), static_cast<uLong>(rgba.size()),
                       6) == Z_OK) {
      payload = Base64(packed.data(), packedSize);
      compressed = true;
    }
  }
  if (!compressed) payload = Base64(rgba.data(), rgba.size());

  std::string out;
  size_t offset = 0;
  // The body runs at least once, so even an empty payload yields a complete escape with m=0.
  do {
    // 4096 is a multiple of four, so no base64 group is split. A payload of 10000 goes out as
    // 4096, 4096 and 1808 bytes, with m=1, 1 and 0.
    const size_t take = std::min(kKittyChunk, payload.size() - offset);
    const bool more = offset + take < payload.size();
    out += kEsc;
    out += "_G";
    // The picture's description goes in the first escape alone; the later ones carry just q, m and
    // their data.
    if (offset == 0) {
      out += "a=T,f=32,s=";
      AppendNumber(out, image.width);
      out += ",v=";
      AppendNumber(out, image.height);
      out += ",i=";
      out += std::to_string(imageId);
      if (compressed) out += ",o=z";
      out += ",C=1,z=-1,";
    }
    out += "q=2,m=";
    out += more ? '1' : '0';
    out += ';';
    out.append(payload, offset, take);
    out += kEsc;
    out += '\\';
    offset += take;
  } while (offset < payload.size());
  return out;
}

std::string KittyDelete(uint32_t imageId) {
  std::string out;
  out += kEsc;
  out += "_Ga=d,d=I,i=";
  out += std::to_string(imageId);
  out += ",q=2";
  out += kEsc;
  out += '\\';
  return out;
}

}  // namespace kc
