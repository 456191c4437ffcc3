// Terminal graphics: the sixel and kitty encoders read back by small independent decoders, the
// placement of the line drawing at a terminal's cell size, and the probe that asks the terminal
// what it draws while the keys go on.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/terminal/graphics/GraphicsEncoder.h"
#include "platform/terminal/graphics/GraphicsProbe.h"
#include "platform/terminal/graphics/Multiplexer.h"
#include "platform/terminal/graphics/PlaneImage.h"
#include "platform/terminal/graphics/TerminalGraphics.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

// Builds a picture for the encoders with the PC palette and index 0 as the unlit, transparent one.
// The pixels go row by row, so px must hold width * height entries; nothing here checks it.
// Image(2, 2, {2, 0, 0, 15}) has green at the top left and white at the bottom right.
IndexedImage Image(int width, int height, std::vector<uint8_t> px) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.px = std::move(px);
  image.palette.assign(kPcPalette.begin(), kPcPalette.end());
  image.transparent = 0;
  return image;
}

// --- A sixel reader, written from the format's description -------------------------------------

struct SixelPicture {
  int width = 0, height = 0;                  // the raster attributes
  int p2 = -1;                                // the introducer's background selector
  std::map<int, Rgb> registers;               // from percentages, rounded
  std::map<std::pair<int, int>, int> pixels;  // (x, y) -> register; absent: not drawn
  // Empty when the data was well formed. Some checks store a text and read on, so a later one can
  // replace an earlier one; the tests compare it with "" before they trust the pixels.
  std::string error;
};

// Walks the bytes once with i as the shared position: introducer up to 'q', then commands until
// ESC. The comma expressions in the returns set the error first and then hand back the whole
// struct, with whatever had been read by then.
SixelPicture ReadSixel(const std::string& s) {
  SixelPicture out;
  if (s.rfind("\x1bP", 0) != 0) return out.error = "no DCS", out;
  size_t i = 2;
  std::vector<int> intro;
  std::string num;
  // Splits the introducer's parameters at ';', a missing one counting as 0. The last has no ';'
  // behind it and is pushed after the loop: "0;1;0" gives {0, 1, 0}, so p2 becomes 1.
  for (; i < s.size() && s[i] != 'q'; ++i) {
    if (s[i] == ';') {
      intro.push_back(num.empty() ? 0 : std::stoi(num));
      num.clear();
    } else {
      num += s[i];
    }
  }
  intro.push_back(num.empty() ? 0 : std::stoi(num));
  if (intro.size() >= 2) out.p2 = intro[1];
  ++i;
  // Reads decimal digits at i and leaves i on the first byte that is not one. With no digit there
  // it returns 0 and does not move, so the callers have to step over the separators themselves.
  auto number = [&]() {
    int v = 0;
    while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
    return v;
  };
  // The drawing position: x is a pixel column, band counts strips of six rows, and colour is the
  // register that the following sixels are drawn with.
  int x = 0, band = 0, colour = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\x1b') {
      if (s.substr(i) != "\x1b\\") out.error = "bytes after ST";
      return out;
    }
    if (c == '"') {
      ++i;
      // The first two raster attributes are the pixel aspect ratio; they are read to get past them
      // and dropped. The next two are the width and height in pixels.
      number();
      ++i;
      number();
      ++i;
      out.width = number();
      ++i;
      out.height = number();
    } else if (c == '#') {
      ++i;
      colour = number();
      // A number alone selects a register; a ';' after it means that the register is also defined
      // here, by a colour space and three channels.
      if (i < s.size() && s[i] == ';') {
        ++i;
        const int space = number();
        std::array<int, 3> v{};
        for (int& channel : v) {
          ++i;
          channel = number();
        }
        // Space 2 is RGB in percent. With any other one the three numbers would not be red, green
        // and blue, and the conversion below would give a wrong colour without notice.
        if (space != 2) out.error = "colour space";
        // Percent back to 0..255, with the 50 added to round to the nearest: 67 gives (17085 + 50)
        // / 100 = 171, which is 0xAB, and 33 gives 84, which is 0x54.
        auto to8 = [](int p) { return static_cast<uint8_t>((p * 255 + 50) / 100); };
        out.registers[colour] = Rgb{to8(v[0]), to8(v[1]), to8(v[2])};
      }
    } else if (c == '$') {
      // Back to the left edge of the same band, so that another colour can be laid over the
      // columns already passed. Only '-' moves on to the next six rows.
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
    } else {
      int repeat = 1;
      if (c == '!') {
        ++i;
        repeat = number();
      }
      // A sixel is '?' plus six bits, the lowest bit being the top row. '@' is 1, the top pixel
      // alone; '`' is 33 = 1 + 32, rows 0 and 5. A string that ends right after a repeat count
      // reads the terminating zero here and falls below the range.
      const int bits = s[i++] - '?';
      if (bits < 0 || bits > 63) return out.error = "bad sixel", out;
      for (int r = 0; r < repeat; ++r, ++x) {
        for (int k = 0; k < 6; ++k) {
          // Clear bits leave no entry, which is how the tests tell a pixel that was not drawn from
          // one drawn in register 0. Where two colours hit the same pixel the later one stays.
          if (bits & (1 << k)) out.pixels[{x, band * 6 + k}] = colour;
        }
      }
    }
  }
  // Reached only when the bytes run out before any ESC, since a terminator returns from inside the
  // loop.
  out.error = "no ST";
  return out;
}

// Fixes the output byte by byte: introducer, raster size, definitions of the colours in use by
// rising index, then the bands. A change in the encoder that draws the same picture in another way
// fails here too, while the tests that read the bytes back would accept it.
TEST(SixelEncoder, SmallPlanesGiveTheirExactBytes) {
  struct Case {
    const char* what;
    IndexedImage image;
    std::string bytes;
  };
  // Runs are counted from four on, because "!4@" is one byte shorter than "@@@@" while "!3@" saves
  // nothing over "@@@". In the last case rows 0 and 5 of the first band give '`', '-' starts the
  // second band, the colour is selected anew, and row 6 is that band's top pixel, '@'.
  const Case cases[] = {
      {"one green pixel", Image(1, 1, {2}), "\x1bP0;1;0q\"1;1;1;1#2;2;0;67;0#2@\x1b\\"},
      {"nothing lit: no colour, an empty band", Image(2, 1, {0, 0}), "\x1bP0;1;0q\"1;1;2;1\x1b\\"},
      {"a run of four or more is counted, trailing empty columns dropped",
       Image(7, 1, {9, 9, 9, 9, 9, 0, 0}), "\x1bP0;1;0q\"1;1;7;1#9;2;33;33;100#9!5@\x1b\\"},
      {"three of a kind stay written out", Image(4, 1, {0, 7, 7, 7}),
       "\x1bP0;1;0q\"1;1;4;1#7;2;67;67;67#7?@@@\x1b\\"},
      {"two colours in a band, a carriage return between", Image(2, 2, {2, 0, 0, 15}),
       "\x1bP0;1;0q\"1;1;2;2#2;2;0;67;0#15;2;100;100;100#2@$#15?A\x1b\\"},
      {"seven rows make two bands", Image(1, 7, {12, 0, 0, 0, 0, 12, 12}),
       "\x1bP0;1;0q\"1;1;1;7#12;2;100;33;33#12`-#12@\x1b\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeSixel(c.image), c.bytes) << c.what;
}

TEST(SixelEncoder, PercentagesComeClosestToThePcColours) {
  // Each channel is rounded to the nearest percent: 0x55 is 85 of 255, or 33.3, and gives 33; 0xAA
  // is 66.7 and gives 67. The values 1 and 2 lie on either side of the first step, at 0.4 and 0.8
  // percent.
  const std::pair<uint8_t, int> cases[] = {{0x00, 0}, {0x55, 33}, {0xAA, 67}, {0xFF, 100},
                                           {1, 0},    {2, 1},     {128, 50}};
  // The braces turn the byte into an int, because a uint8_t would be printed as a character in the
  // failure message.
  for (auto [channel, percent] : cases) EXPECT_EQ(SixelPercent(channel), percent) << int{channel};
}

// --- The kitty protocol, read back -------------------------------------------------------------

struct KittyPicture {
  std::map<std::string, std::string> keys;  // of the first chunk
  // Four bytes a pixel in the order red, green, blue, alpha, after base64 and, where used, zlib
  // have been undone.
  std::vector<uint8_t> rgba;
  size_t chunks = 0;
  std::string error;
};

// Collects six bits a digit and gives out a byte whenever eight are there. Older bits run off the
// top of acc or are cut by the cast, so acc needs no masking. "Zg==": 25 and 32 make 1632 with 12
// bits, and 1632 >> 4 is 102, 'f'; the four bits left over are dropped at the '='.
std::vector<uint8_t> FromBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    acc = (acc << 6) | static_cast<uint32_t>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

// Reads a row of application strings, ESC _ G keys ; data ESC \, joins their data, and decodes it
// as one base64 text at the end. The checks on chunk size, keys and order are part of the test: a
// terminal may refuse a picture that breaks them even though its pixels are right.
KittyPicture ReadKitty(const std::string& s) {
  KittyPicture out;
  std::string payload;
  size_t i = 0;
  // Starts as true so that empty input does not pass for a finished picture; it ends in the error
  // for a last chunk that promises more.
  bool more = true;
  while (i < s.size()) {
    if (!more) return out.error = "bytes after the last chunk", out;
    if (s.compare(i, 3, "\x1b_G") != 0) return out.error = "no APC G", out;
    const size_t end = s.find("\x1b\\", i);
    if (end == std::string::npos) return out.error = "no ST", out;
    const std::string body = s.substr(i + 3, end - i - 3);
    const size_t semi = body.find(';');
    const std::string control = body.substr(0, semi);
    const std::string data = semi == std::string::npos ? "" : body.substr(semi + 1);
    // The protocol's limit of 4096 bytes holds for the encoded data of one chunk, without its
    // keys.
    if (data.size() > 4096) out.error = "chunk over 4096";
    // Applies to each chunk that has another behind it. Four base64 digits are three whole bytes,
    // so a chunk of any other length would end in the middle of a group and could not be decoded
    // alone.
    if (more && !data.empty() && end + 2 < s.size() && data.size() % 4 != 0) {
      out.error = "inner chunk not a multiple of 4";
    }
    std::map<std::string, std::string> keys;
    size_t k = 0;
    while (k < control.size()) {
      // The last pair has no comma after it; the min then takes the end of the text, and k lands
      // one past it, which ends the loop.
      const size_t comma = std::min(control.find(',', k), control.size());
      const std::string pair = control.substr(k, comma - k);
      keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      k = comma + 1;
    }
    // The first chunk describes the picture and its keys are kept; those that follow may carry
    // nothing but m and q.
    if (out.chunks == 0) {
      out.keys = keys;
    } else if (keys.size() != 2 || !keys.count("m") || !keys.count("q")) {
      out.error = "a later chunk carries more than m and q";
    }
    // A missing m reads as an empty string and so counts as the last chunk, which is right for a
    // picture sent in one piece. The lookup adds m to the local map, after out.keys has been
    // copied from it.
    more = keys["m"] == "1";
    payload += data;
    ++out.chunks;
    i = end + 2;
  }
  if (more) return out.error = "the last chunk says more", out;
  std::vector<uint8_t> packed = FromBase64(payload);
  if (out.keys["o"] == "z") {
    // Width times height times four, from the keys s and v, is the exact size the data must unpack
    // to. More data than that makes uncompress fail; less would still return Z_OK, so got is
    // compared as well.
    const size_t size = std::stoul(out.keys["s"]) * std::stoul(out.keys["v"]) * 4;
    out.rgba.resize(size);
    uLongf got = static_cast<uLongf>(size);
    if (uncompress(out.rgba.data(), &got, packed.data(), static_cast<uLong>(packed.size())) !=
            Z_OK ||
        got != size) {
      out.error = "bad zlib data";
    }
  } else {
    // Data sent as it is has its length unchecked here; the tests compare the pixels or their
    // count.
    out.rgba = packed;
  }
  return out;
}

// The lengths 0 to 6 take the encoder twice through each remainder of three: none left gives no
// padding, one byte left gives "==", two give "=".
TEST(KittyEncoder, Base64OfTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (auto [in, out] : cases) {
    const std::string text = in;
    EXPECT_EQ(Base64(reinterpret_cast<const uint8_t*>(text.data()), text.size()), out) << in;
  }
}

TEST(KittyEncoder, PixelsArriveAsRgbaWithTheTransparentIndexClear) {
  const IndexedImage image = Image(3, 2, {0, 2, 9, 15, 0, 7});
  // Not const, since operator[] on the map of keys may insert. A key that was not sent therefore
  // reads as "" and fails its comparison rather than throwing.
  KittyPicture got = ReadKitty(EncodeKitty(image, 77));
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.keys["a"], "T");
  EXPECT_EQ(got.keys["f"], "32");
  EXPECT_EQ(got.keys["s"], "3");
  EXPECT_EQ(got.keys["v"], "2");
  EXPECT_EQ(got.keys["i"], "77");
  EXPECT_EQ(got.keys["C"], "1");  // the cursor stays where curses left it
  EXPECT_EQ(got.keys["q"], "2");  // no answer comes back into the keys
  // One pixel is four values here. The two pixels of index 0 must have alpha 0 as well as black,
  // and all the others alpha 255, so that the terminal's own background shows between the lines.
  const std::vector<uint8_t> expected = {0,    0,    0,    0,   0x00, 0xAA, 0x00, 255,
                                         0x55, 0x55, 0xFF, 255, 0xFF, 0xFF, 0xFF, 255,
                                         0,    0,    0,    0,   0xAA, 0xAA, 0xAA, 255};
  EXPECT_EQ(got.rgba, expected);
}

TEST(KittyEncoder, APictureGoesCompressed) {
  // zlib is opened on the first picture: a plain one is sent packed, in a fraction of its
  // pixels' bytes, and unpacks to them.
  const IndexedImage image = Image(64, 64, std::vector<uint8_t>(64 * 64, 7));
  const std::string sent = EncodeKitty(image);
  KittyPicture got = ReadKitty(sent);
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.keys["o"], "z");
  // The picture is 4096 pixels, 16384 bytes as RGBA. What was sent, with base64 and keys, must
  // stay below one byte a pixel, which data sent unpacked could not do.
  EXPECT_LT(sent.size(), image.px.size());
  ASSERT_EQ(got.rgba.size(), image.px.size() * 4);
  EXPECT_EQ(got.rgba[0], 0xAA);
  EXPECT_EQ(got.rgba[got.rgba.size() - 1], 255);
}

TEST(KittyEncoder, ALargePictureGoesInChunks) {
  // Noise compresses badly, so the payload needs several chunks.
  IndexedImage image = Image(200, 100, std::vector<uint8_t>(20000));
  // A fixed seed gives the same noise in each run. Bits 16 to 19 of the generator are used because
  // its lowest bits repeat after a few steps, and zlib would find that pattern.
  uint32_t seed = 1;
  for (uint8_t& p : image.px) {
    seed = seed * 1103515245u + 12345u;
    p = static_cast<uint8_t>((seed >> 16) & 15);
  }
  const KittyPicture got = ReadKitty(EncodeKitty(image));
  ASSERT_EQ(got.error, "");
  // Sixteen equally likely values carry four bits a pixel, so 20000 pixels need about 10000 bytes
  // packed and over 13000 in base64, which is more than three chunks of 4096.
  EXPECT_GT(got.chunks, 2u);
  ASSERT_EQ(got.rgba.size(), image.px.size() * 4);
  size_t wrong = 0;
  for (size_t i = 0; i < image.px.size(); ++i) {
    const uint8_t p = image.px[i];
    const Rgb c = p == 0 ? Rgb{0, 0, 0} : kPcPalette[p];
    const uint8_t alpha = p == 0 ? 0 : 255;
    // Mismatches are counted and checked once after the loop, so that a broken encoder gives one
    // failure with a number and not one for each of the 20000 pixels.
    wrong += got.rgba[4 * i] != c.r || got.rgba[4 * i + 1] != c.g || got.rgba[4 * i + 2] != c.b ||
             got.rgba[4 * i + 3] != alpha;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(KittyDelete(kKittyImageId), "\x1b_Ga=d,d=I,i=4807,q=2\x1b\\");
}

// --- Placement of the main screen's drawing -----------------------------------------------------

ConsoleSnapshot MainScreenSnapshot() {
  // Runs the program in the test harness and returns what it showed. The capture must be set up
  // before Run, and seen is read only after it. The snapshot is returned by value, and its plane
  // is held by a shared pointer, so both outlive the harness.
  test::Harness h;
  const auto seen = test::CaptureAt(h.platform, 2000);
  h.platform.SetSettleMs(100);
  h.Run();
  return *seen;
}

// The same run, for tests that need the drawing and not the text cells. The shared pointer keeps
// the plane alive after the harness is gone.
std::shared_ptr<const PixelPlane> MainScreenPlane() {
  test::Harness h;
  const auto seen = test::CaptureAt(h.platform, 2000);
  h.platform.SetSettleMs(100);
  h.Run();
  return seen->pixels;
}

TEST(PlaneImage, CellSizeFromTheWindowSize) {
  struct Case {
    int rows, columns, height, width;
    std::optional<CellSize> cell;
  };
  // Window sizes are given as height before width, cell sizes as width before height. The division
  // drops the remainder: 644 / 80 and 354 / 25 still give 8 and 14. At a height of 20 a row would
  // have less than one pixel, so there is no cell size.
  const Case cases[] = {
      {25, 80, 350, 640, CellSize{8, 14}},
      {25, 80, 354, 644, CellSize{8, 14}},  // a border of two pixels each side
      {50, 132, 1400, 1584, CellSize{12, 28}},
      {25, 80, 0, 0, std::nullopt},  // no pixel size given
      {25, 80, 20, 640, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CellSizeFromWindow(c.rows, c.columns, c.height, c.width), c.cell)
        << c.width << "x" << c.height;
  }
}

TEST(PlaneImage, TheOvenAtItsOwnCellSizeIsThePlaneItself) {
  const auto plane = MainScreenPlane();
  ASSERT_TRUE(plane);
  // 8x14 is the cell the plane itself is laid out in, 80 x 25 cells on 640 x 350 pixels, so
  // nothing is scaled and the picture must be a plain cut-out.
  const auto placed = PlacePlane(*plane, CellSize{8, 14});
  ASSERT_TRUE(placed);
  // Body x 50-410, y 80-280: cells of columns 6-51 and rows 5-20 (0-based).
  EXPECT_EQ(placed->column, 6);
  EXPECT_EQ(placed->row, 5);
  // Both ends count: 51 - 6 + 1 = 46 columns and 20 - 5 + 1 = 16 rows. The cut starts at a cell's
  // corner and not at the body's first lit pixel, hence 6 * 8 = 48 and 5 * 14 = 70 as the offsets
  // into the plane below.
  EXPECT_EQ(placed->columns, 46);
  EXPECT_EQ(placed->rows, 16);
  ASSERT_EQ(placed->image.width, 46 * 8);
  ASSERT_EQ(placed->image.height, 16 * 14);
  size_t wrong = 0;
  for (int y = 0; y < placed->image.height; ++y)
    for (int x = 0; x < placed->image.width; ++x)
      wrong += placed->image.At(x, y) != plane->At(x + 48, y + 70);
  EXPECT_EQ(wrong, 0u);
  // Outside the box nothing is lit.
  size_t litOutside = 0;
  for (int y = 0; y < kPixelHeight; ++y)
    for (int x = 0; x < kPixelWidth; ++x)
      if (x < 48 || x >= 48 + 368 || y < 70 || y >= 70 + 224) litOutside += plane->At(x, y) != 0;
  EXPECT_EQ(litOutside, 0u);
}

TEST(PlaneImage, ScaledByWholeMultiplesEveryPixelBecomesABlock) {
  const auto plane = MainScreenPlane();
  ASSERT_TRUE(plane);
  for (const CellSize cell : {CellSize{16, 28}, CellSize{24, 14}, CellSize{8, 42}}) {
    const auto placed = PlacePlane(*plane, cell);
    ASSERT_TRUE(placed);
    // How many picture pixels one plane pixel becomes in each direction. The two are independent:
    // 24x14 is three across and one down. At 16x28 picture column 5 comes from plane column 48 + 5
    // / 2 = 50.
    const int kx = cell.width / 8, ky = cell.height / 14;
    size_t wrong = 0;
    for (int y = 0; y < placed->image.height; ++y)
      for (int x = 0; x < placed->image.width; ++x)
        wrong += placed->image.At(x, y) != plane->At(48 + x / kx, 70 + y / ky);
    EXPECT_EQ(wrong, 0u) << cell.width << "x" << cell.height;
  }
}

// At these sizes a line falls between pixels and has to be blended, so the result can't be
// compared pixel by pixel. Three properties are checked instead: the colours used are blends of
// line colours, cells with text are untouched, and no lit pixel has vanished.
TEST(PlaneImage, OtherCellSizesBlendTheLinesOverTheBackgroundAndKeepTextCellsClear) {
  const ConsoleSnapshot main = MainScreenSnapshot();
  const PixelPlane& plane = *main.pixels;
  const std::array<Rgb, 3> lineColours = {kPcPalette[2], kPcPalette[9], kPcPalette[7]};
  auto distance = [](Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  };
  for (const CellSize cell :
       {CellSize{9, 17}, CellSize{12, 21}, CellSize{10, 15}, CellSize{8, 15}, CellSize{16, 21}}) {
    SCOPED_TRACE(std::to_string(cell.width) + "x" + std::to_string(cell.height));
    // The last argument is the palette index of the cells' background that the lines are blended
    // over; 0 is black, which is what the sixteen steps below are computed for.
    const auto placed = PlacePlane(plane, cell, 0);
    ASSERT_TRUE(placed);
    const IndexedImage& image = placed->image;
    ASSERT_EQ(image.width, 46 * cell.width);
    ASSERT_EQ(image.height, 16 * cell.height);
    ASSERT_LE(image.palette.size(), 256u);
    // Every colour shown is a line colour over black in one of sixteen steps.
    std::vector<bool> used(image.palette.size());
    // Only entries that some pixel refers to are judged; the palette may hold others that never
    // reach the screen.
    for (const uint8_t p : image.px) used[p] = true;
    for (size_t i = 1; i < image.palette.size(); ++i) {
      if (!used[i]) continue;
      const Rgb c = image.palette[i];
      bool onALine = false;
      for (const Rgb line : lineColours) {
        // Step k is the line colour at k sixteenths, so k = 16 is the pure colour and k = 8 of
        // green 0xAA is 0x55. A summed difference of up to 6 over the three channels leaves room
        // for rounding.
        for (int k = 1; k <= 16 && !onALine; ++k) {
          const Rgb blend{static_cast<uint8_t>(line.r * k / 16),
                          static_cast<uint8_t>(line.g * k / 16),
                          static_cast<uint8_t>(line.b * k / 16)};
          onALine = distance(c, blend) <= 6;
        }
      }
      EXPECT_TRUE(onALine) << "palette entry " << i;
    }
    // Text cells inside the box (the clock, the digits, the label) stay clear of every line.
    size_t covered = 0;
    for (int row = 0; row < 16; ++row) {
      for (int col = 0; col < 46; ++col) {
        // The placement counts cells from 0 and the snapshot's At from 1, hence the + 1 on both.
        // Cells that show a blank may have lines through them and are skipped.
        if (main.At(placed->row + row + 1, placed->column + col + 1).ch == ' ') continue;
        for (int y = row * cell.height; y < (row + 1) * cell.height; ++y)
          for (int x = col * cell.width; x < (col + 1) * cell.width; ++x)
            covered += image.At(x, y) != 0;
      }
    }
    EXPECT_EQ(covered, 0u);
    // Each lit plane pixel shows at half strength or more near where it lands.
    size_t lost = 0;
    for (int y = 70; y < 70 + 224; ++y) {
      for (int x = 48; x < 48 + 368; ++x) {
        const uint8_t p = plane.At(x, y);
        if (p == 0) continue;
        // Where the middle of the plane pixel lands, in whole numbers: (x - 48 + 1/2) * width / 8,
        // with both sides doubled. For x = 50 in a 12 pixel cell it is 5 * 12 / 16 = 3. Down the
        // picture the divisor is 2 * 14 = 28.
        const int tx = ((x - 48) * 2 + 1) * cell.width / 16;
        const int ty = ((y - 70) * 2 + 1) * cell.height / 28;
        bool seen = false;
        // One pixel to each side is searched as well, because rounding may put the line next to
        // the computed spot. The clamp keeps the search inside the picture for lines along its
        // edge.
        for (int dy = -1; dy <= 1 && !seen; ++dy) {
          for (int dx = -1; dx <= 1 && !seen; ++dx) {
            const int sx = std::clamp(tx + dx, 0, image.width - 1);
            const int sy = std::clamp(ty + dy, 0, image.height - 1);
            const uint8_t q = image.At(sx, sy);
            // Half strength means that the shown colour is at least as near to the line's own
            // colour as to black.
            seen = q != 0 && distance(image.palette[q], kPcPalette[p]) <=
                                 distance(image.palette[q], Rgb{0, 0, 0});
          }
        }
        lost += !seen;
      }
    }
    EXPECT_EQ(lost, 0u);
  }
  // A whole multiple across and not down: every column pair is one plane column.
  const auto mixed = PlacePlane(plane, CellSize{16, 21}, 0);
  ASSERT_TRUE(mixed);
  size_t differing = 0;
  // 16 is twice 8, so across the picture each plane column fills two pixels and no blending is
  // needed there; x steps by two to compare the halves of each pair.
  for (int y = 0; y < mixed->image.height; ++y)
    for (int x = 0; x < mixed->image.width; x += 2)
      differing += mixed->image.At(x, y) != mixed->image.At(x + 1, y);
  EXPECT_EQ(differing, 0u);
}

TEST(PlaneImage, BlendsAreMadeOverTheCellsBackground) {
  const ConsoleSnapshot main = MainScreenSnapshot();
  const auto overBlue = PlacePlane(*main.pixels, CellSize{12, 21}, 1);
  ASSERT_TRUE(overBlue);
  // A half-strength green over blue has blue in it; at whole multiples nothing is blended.
  bool someBlue = false;
  // The first sixteen entries are the PC colours, so blends are looked for behind them. Half green
  // over blue, for example, is 0x55 in both green and blue.
  for (size_t i = 16; i < overBlue->image.palette.size(); ++i)
    someBlue = someBlue || overBlue->image.palette[i].b > 0x20;
  EXPECT_TRUE(someBlue);
  const auto exact = PlacePlane(*main.pixels, CellSize{16, 28}, 1);
  ASSERT_TRUE(exact);
  for (const uint8_t p : exact->image.px) ASSERT_LT(p, 16);
}

// The 4-connected areas of each value (a colour, or 0 for the unlit) of a picture: a line
// drawing keeps its shape when every line and every gap between lines stays one area of its own.
std::map<int, int> AreasByValue(int width, int height, const std::function<int(int, int)>& at) {
  std::vector<bool> seen(static_cast<size_t>(width) * static_cast<size_t>(height));
  std::map<int, int> areas;
  std::vector<std::pair<int, int>> stack;
  for (int y0 = 0; y0 < height; ++y0) {
    for (int x0 = 0; x0 < width; ++x0) {
      if (seen[static_cast<size_t>(y0 * width + x0)]) continue;
      const int value = at(x0, y0);
      ++areas[value];
      stack.assign(1, {x0, y0});
      seen[static_cast<size_t>(y0 * width + x0)] = true;
      // An explicit stack instead of recursion, since an area can cover a good part of the 368 x
      // 224 pixels and recursion would go as deep.
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
          // Must come before the index is computed: a coordinate of -1 would turn into a pixel of
          // the neighbouring row or into a huge index.
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const size_t i = static_cast<size_t>(ny * width + nx);
          if (seen[i] || at(nx, ny) != value) continue;
          // Marked when pushed and not when popped, so that each pixel enters the stack once even
          // if several neighbours reach it.
          seen[i] = true;
          stack.emplace_back(nx, ny);
        }
      }
    }
  }
  return areas;
}

TEST(PlaneImage, SmallerCellsKeepEveryLineInItsColourAndTheBoxesApart) {
  const ConsoleSnapshot main = MainScreenSnapshot();
  const PixelPlane& plane = *main.pixels;
  // The oven's box: columns 6-51, rows 5-20.
  const std::map<int, int> want =
      AreasByValue(46 * 8, 16 * 14, [&](int x, int y) { return plane.At(48 + x, 70 + y); });
  ASSERT_EQ(want.count(7), 1u);
  ASSERT_GE(want.at(7), 9);  // the keypad's keys, each a box of its own
  // xterm's default font (6x13) and other small cells, and one lower but wider than 8x14.
  for (const CellSize cell :
       {CellSize{6, 13}, CellSize{7, 14}, CellSize{8, 13}, CellSize{6, 12}, CellSize{5, 11}}) {
    SCOPED_TRACE(std::to_string(cell.width) + "x" + std::to_string(cell.height));
    const auto placed = PlacePlane(plane, cell, 0);
    ASSERT_TRUE(placed);
    const IndexedImage& image = placed->image;
    EXPECT_EQ(placed->column, 6);
    EXPECT_EQ(placed->row, 5);
    ASSERT_EQ(image.width, 46 * cell.width);
    ASSERT_EQ(image.height, 16 * cell.height);
    // No blend: every pixel is unlit or a PC colour, and the same lines, gaps and boxes.
    for (const uint8_t p : image.px) ASSERT_LT(p, 16);
    EXPECT_EQ(AreasByValue(image.width, image.height, [&](int x, int y) { return image.At(x, y); }),
              want);
    // Text cells inside the box stay clear of every line.
    size_t covered = 0;
    for (int row = 0; row < 16; ++row) {
      for (int col = 0; col < 46; ++col) {
        if (main.At(placed->row + row + 1, placed->column + col + 1).ch == ' ') continue;
        for (int y = row * cell.height; y < (row + 1) * cell.height; ++y)
          for (int x = col * cell.width; x < (col + 1) * cell.width; ++x)
            covered += image.At(x, y) != 0;
      }
    }
    EXPECT_EQ(covered, 0u);
  }
  // Narrower and taller: reduced across, then scaled down the picture; no colour lost.
  const auto mixed = PlacePlane(plane, CellSize{6, 17}, 0);
  ASSERT_TRUE(mixed);
  std::set<uint8_t> pcColours;
  // At 17 pixels down the lines may be blended, so entries from 16 on are left out, and each of
  // the three line colours must still appear unblended somewhere.
  for (const uint8_t p : mixed->image.px)
    if (p != 0 && p < 16) pcColours.insert(p);
  EXPECT_EQ(pcColours, (std::set<uint8_t>{2, 7, 9}));
}

TEST(PlaneImage, ReducingKeepsOnePixelLinesAndGapsOrGivesUp) {
  // In one cell: green lines at x = 0, 2 and 4 with one-pixel gaps, then a light grey one at 7.
  PixelPlane stripes;
  for (int y = 0; y < 14; ++y) {
    for (const int x : {0, 2, 4}) stripes.px[PixelIndex(x, y)] = 2;
    stripes.px[PixelIndex(7, y)] = 7;
  }
  // One column of eight has to go. The row is 2 0 2 0 2 0 0 7, and only columns 5 and 6 are alike
  // side by side, so those two become one: 2 0 2 0 2 0 7.
  const auto seven = PlacePlane(stripes, CellSize{7, 14});
  ASSERT_TRUE(seven);  // the two unlit columns 5 and 6 give the room for one merge
  for (int y = 0; y < 14; ++y) {
    std::string row;
    // Writes the indices as digits, so that a failure shows the whole row at a glance; this works
    // because they are all below 10.
    for (int x = 0; x < 7; ++x) row += static_cast<char>('0' + seven->image.At(x, y));
    ASSERT_EQ(row, "2020207") << y;
  }
  // A second merge would close a gap or join the grey line to a green one.
  EXPECT_FALSE(PlacePlane(stripes, CellSize{6, 14}));
  // No two neighbours to merge at all: no picture rather than a wrong one.
  PixelPlane full = stripes;
  // Fills column 6 in green, which makes the row 2 0 2 0 2 0 2 7. Now each column differs from the
  // next, and dropping any of them would lose a line or a gap.
  for (int y = 0; y < 14; ++y) full.px[PixelIndex(6, y)] = 2;
  EXPECT_FALSE(PlacePlane(full, CellSize{7, 14}));
  // A one-pixel line down the picture survives at every lower height, as one row of its own.
  PixelPlane across;
  for (int x = 0; x < 8; ++x) across.px[PixelIndex(x, 6)] = 9;
  // Row 6 has six unlit rows above it and seven below, so even at height 7, where seven rows must
  // go, unlit ones are enough. Counting the lit rows at one column catches a line that was dropped
  // as well as one drawn twice.
  for (const int height : {13, 10, 7}) {
    const auto low = PlacePlane(across, CellSize{8, height});
    ASSERT_TRUE(low) << height;
    int litRows = 0;
    for (int y = 0; y < height; ++y) litRows += low->image.At(3, y) == 9;
    EXPECT_EQ(litRows, 1) << height;
  }
}

TEST(PlaneImage, NothingToShowForAnEmptyPlaneOrCellsTooSmall) {
  // A plane with nothing lit has no box around it, so there is no placement, whatever the cell
  // size.
  EXPECT_FALSE(PlacePlane(PixelPlane{}, CellSize{8, 14}));
  const auto plane = MainScreenPlane();
  ASSERT_TRUE(plane);
  EXPECT_FALSE(PlacePlane(*plane, CellSize{3, 13}));  // no room left between the lines
  EXPECT_FALSE(PlacePlane(*plane, CellSize{8, 6}));
  // A height of zero must be refused like the other sizes and not end in a division by zero.
  EXPECT_FALSE(PlacePlane(*plane, CellSize{8, 0}));
  // A single pixel in the last cell.
  PixelPlane corner;
  // The last entry of the plane is pixel (639, 349): row 349 / 14 = 24 and column 639 / 8 = 79,
  // and inside that cell it is the last pixel, (7, 13). The box is then a single cell at the
  // screen's very corner.
  corner.px.back() = 4;
  const auto placed = PlacePlane(corner, CellSize{8, 14});
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->row, 24);
  EXPECT_EQ(placed->column, 79);
  EXPECT_EQ(placed->image.At(7, 13), 4);
}

TEST(PlaneImage, TheOvenAsSixelShowsEveryLitPixelInItsColour) {
  const auto plane = MainScreenPlane();
  ASSERT_TRUE(plane);
  const auto placed = PlacePlane(*plane, CellSize{8, 14});
  ASSERT_TRUE(placed);
  const std::string bytes = EncodeSixel(placed->image);
  const SixelPicture got = ReadSixel(bytes);
  ASSERT_EQ(got.error, "");
  // Selector 1 tells the terminal to leave the pixels that are not drawn as they are, so text and
  // background under the gaps survive.
  EXPECT_EQ(got.p2, 1);
  EXPECT_EQ(got.width, 368);
  EXPECT_EQ(got.height, 224);
  size_t wrong = 0;
  for (int y = 0; y < 224; ++y) {
    for (int x = 0; x < 368; ++x) {
      const uint8_t p = plane->At(x + 48, y + 70);
      // Checks both directions: an unlit pixel must be absent from the sixel data, and a lit one
      // must be present in the register with its palette index.
      const auto it = got.pixels.find({x, y});
      if (p == 0) {
        wrong += it != got.pixels.end();
      } else {
        wrong += it == got.pixels.end() || it->second != p;
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  ASSERT_EQ(got.registers.size(), 3u);                      // green, light blue, light grey
  EXPECT_EQ(got.registers.at(2), (Rgb{0x00, 0xAB, 0x00}));  // 67 % of 255, the nearest to 0xAA
  // 0x55 is sent as 33 percent, which reads back as 0x54; the full 0xFF comes back exact.
  EXPECT_EQ(got.registers.at(9), (Rgb{0x54, 0x54, 0xFF}));
  // The picture has 368 * 224 = 82432 pixels, so the limit is less than a fifth of a byte for
  // each.
  EXPECT_LT(bytes.size(), 16000u);
}

// --- Asking the terminal ------------------------------------------------------------------------

std::vector<int> Codes(const std::string& bytes) {
  std::vector<int> out;
  for (const char c : bytes) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// Feeds the bytes at time 1 ms and returns what came through as keys.
std::string Probe(GraphicsProbe& probe, const std::string& bytes) {
  std::vector<int> keys;
  for (int c : Codes(bytes)) probe.Feed(c, 1'000'000, keys);
  std::string out;
  for (int c : keys) out += static_cast<char>(c);
  return out;
}

TEST(GraphicsProbe, AnswersDecideAndNeverReachTheKeys) {
  const std::string kittyOk = "\x1b_Gi=31;OK\x1b\\";
  const std::string cell = "\x1b[6;14;8t";
  struct Case {
    const char* what;
    std::string input;
    GraphicsProtocol protocol;
    std::optional<CellSize> cell;
  };
  // Attribute 4 in the ESC [ ? ... c answer means sixel. The cell report gives height before
  // width, so 6;14;8 is a cell 8 wide and 14 high. That attributes answer comes last in each case
  // and closes the questioning; a kitty OK with the expected id 31 outranks the 4.
  const Case cases[] = {
      {"xterm -ti vt340", "\x1b[?63;1;2;4;6;9;15;16;22;28c", GraphicsProtocol::Sixel, {}},
      {"sixel and the cell size", cell + "\x1b[?62;4;22c", GraphicsProtocol::Sixel,
       CellSize{8, 14}},
      {"tmux answering for itself", "\x1b[?1;2c", GraphicsProtocol::None, {}},
      {"a VT100 with no attributes", "\x1b[?6c", GraphicsProtocol::None, {}},
      {"kitty", kittyOk + cell + "\x1b[?62;c", GraphicsProtocol::Kitty, CellSize{8, 14}},
      {"kitty and sixel: kitty", kittyOk + "\x1b[?62;4c", GraphicsProtocol::Kitty, {}},
      {"a kitty error is a no",
       "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;4c",
       GraphicsProtocol::Sixel,
       {}},
      {"an answer for another image is a no",
       "\x1b_Gi=5;OK\x1b\\\x1b[?62c",
       GraphicsProtocol::None,
       {}},
  };
  for (const Case& c : cases) {
    GraphicsProbe probe(GraphicsChoice::Auto, 0);
    // The letters around the answers show that typing before and after them passes, in order,
    // while the answer between them leaves no trace.
    EXPECT_EQ(Probe(probe, "a" + c.input + "b"), "ab") << c.what;
    EXPECT_TRUE(probe.Done()) << c.what;
    EXPECT_EQ(probe.Protocol(), c.protocol) << c.what;
    EXPECT_EQ(probe.ReportedCell(), c.cell) << c.what;
    // Once decided, what looks like an answer is typed input again.
    EXPECT_EQ(Probe(probe, "\x1b[?62;4c"), "\x1b[?62;4c") << c.what;
  }
}

TEST(GraphicsProbe, KeysThatAreNoAnswerComeThroughInOrder) {
  const std::string cases[] = {
      "\x1bx",         // Alt+x
      "\x1b[1;5A",     // a key sequence curses did not know
      "\x1b[2~",       // Insert
      "\x1b\x1b[?6",   // Esc, then the start of an answer that stops being one
      "\x1b_X\x1b\\",  // another application string
      "q",
  };
  for (const std::string& input : cases) {
    GraphicsProbe probe(GraphicsChoice::Auto, 0);
    std::string got = Probe(probe, input);
    std::vector<int> keys;
    // Some of the inputs end while they could still become an answer. The bytes were fed at 1 ms,
    // so one hold time after that the probe has to let go of them; whether they came at once or
    // now, the joined text must equal the input.
    probe.Idle(1'000'000 + GraphicsProbe::kHoldNs, keys);
    for (int c : keys) got += static_cast<char>(c);
    EXPECT_EQ(got, input);
    // None of the inputs answered a question, so the probe goes on waiting for the terminal.
    EXPECT_FALSE(probe.Done());
  }
  // A curses key code in the middle of an answer ends it.
  GraphicsProbe probe(GraphicsChoice::Auto, 0);
  std::vector<int> keys;
  // 0x109 is above 255 and so can't be a byte of an answer. The held ESC and '[' must come out
  // before it, and the 'c' that follows is an ordinary key and no longer the end of a sequence.
  for (int c : std::vector<int>{0x1b, '[', 0x109, 'c'}) probe.Feed(c, 0, keys);
  EXPECT_EQ(keys, (std::vector<int>{0x1b, '[', 0x109, 'c'}));
}

TEST(GraphicsProbe, ALoneEscIsHeldOnlyBriefly) {
  GraphicsProbe probe(GraphicsChoice::Auto, 0);
  std::vector<int> keys;
  probe.Feed(0x1b, 10'000'000, keys);
  EXPECT_TRUE(keys.empty());
  // The deadline tells the caller when to call Idle next. The end of the hold comes before the end
  // of the whole wait, so it is the one returned; without it a lone Esc would sit there until the
  // next key.
  EXPECT_EQ(probe.NextDeadlineNs(), 10'000'000 + GraphicsProbe::kHoldNs);
  probe.Idle(10'000'000 + GraphicsProbe::kHoldNs - 1, keys);
  EXPECT_TRUE(keys.empty());
  probe.Idle(10'000'000 + GraphicsProbe::kHoldNs, keys);
  EXPECT_EQ(keys, std::vector<int>{0x1b});
}

TEST(GraphicsProbe, NoAnswerMeansBoxDrawingAfterTheTimeout) {
  // A start time other than 0 shows that the timeout is counted from the start and not from the
  // clock's zero. It is checked one nanosecond before the end and at the end itself.
  GraphicsProbe probe(GraphicsChoice::Auto, 5);
  EXPECT_NE(probe.Queries().find("\x1b[c"), std::string::npos);
  EXPECT_NE(probe.Queries().find("\x1b_Gi=31,"), std::string::npos);
  std::vector<int> keys;
  probe.Idle(5 + GraphicsProbe::kTimeoutNs - 1, keys);
  EXPECT_FALSE(probe.Done());
  EXPECT_EQ(probe.NextDeadlineNs(), 5 + GraphicsProbe::kTimeoutNs);
  probe.Idle(5 + GraphicsProbe::kTimeoutNs, keys);
  EXPECT_TRUE(probe.Done());
  EXPECT_EQ(probe.Protocol(), GraphicsProtocol::None);
  // -1 stands for no deadline: the caller may then sleep until the next key.
  EXPECT_EQ(probe.NextDeadlineNs(), -1);
  // A kitty answer alone, then silence: kitty.
  GraphicsProbe kitty(GraphicsChoice::Auto, 0);
  Probe(kitty, "\x1b_Gi=31;OK\x1b\\");
  // The attributes answer that would close the questioning is missing, so the timeout has to
  // settle it, and it does so with what has been heard until then.
  kitty.Idle(GraphicsProbe::kTimeoutNs, keys);
  EXPECT_EQ(kitty.Protocol(), GraphicsProtocol::Kitty);
  EXPECT_TRUE(keys.empty());
}

TEST(GraphicsProbe, TheChoiceOverridesTheAnswers) {
  GraphicsProbe none(GraphicsChoice::None, 0);
  EXPECT_EQ(none.Queries(), "");
  // With graphics turned off nothing is asked, so nothing is awaited, and bytes that look like an
  // answer pass as typed input from the start.
  EXPECT_TRUE(none.Done());
  EXPECT_EQ(Probe(none, "\x1b[?62;4c"), "\x1b[?62;4c");
  EXPECT_EQ(none.Protocol(), GraphicsProtocol::None);

  for (const auto& [choice, protocol] :
       {std::pair{GraphicsChoice::Sixel, GraphicsProtocol::Sixel},
        std::pair{GraphicsChoice::Kitty, GraphicsProtocol::Kitty}}) {
    GraphicsProbe forced(choice, 0);
    EXPECT_EQ(forced.Queries(), "\x1b[16t\x1b[c");  // only the cell size, with its fence
    // Done here means that the protocol is settled, not that the input is left alone: the two
    // answers asked for are still taken out of the keys below, and the cell size is kept. An
    // attributes answer without sixel does not change a protocol the user chose.
    EXPECT_TRUE(forced.Done());
    EXPECT_EQ(forced.Protocol(), protocol);
    EXPECT_EQ(Probe(forced, "\x1b[6;28;16t\x1b[?1;2c"), "");
    EXPECT_EQ(forced.Protocol(), protocol);
    EXPECT_EQ(forced.ReportedCell(), (CellSize{16, 28}));
  }
  EXPECT_EQ(ParseGraphicsChoice("auto"), GraphicsChoice::Auto);
  EXPECT_EQ(ParseGraphicsChoice("sixel"), GraphicsChoice::Sixel);
  EXPECT_EQ(ParseGraphicsChoice("kitty"), GraphicsChoice::Kitty);
  EXPECT_EQ(ParseGraphicsChoice("none"), GraphicsChoice::None);
  // Names match exactly, in lower case; anything else, the empty string included, gives no choice
  // and leaves it to the caller what to do.
  EXPECT_EQ(ParseGraphicsChoice("Sixel"), std::nullopt);
  EXPECT_EQ(ParseGraphicsChoice(""), std::nullopt);
}

// --- Inside tmux or screen ---------------------------------------------------------------------

TEST(Multiplexer, FoundFromTheEnvironment) {
  struct Case {
    const char *tmux, *sty, *term;
    bool inside;
  };
  // Null stands for a variable that is not set, and an empty one counts the same. Any one sign is
  // enough: a tmux value, an sty value, or a terminal name that starts with tmux or screen. The
  // first case shows why the name alone would not do.
  const Case cases[] = {
      {"/tmp/tmux-0/default,1,0", nullptr, "xterm-256color", true},  // a common TERM in tmux
      {nullptr, "123.pts-1.host", "xterm", true},
      {nullptr, nullptr, "tmux-256color", true},
      {nullptr, nullptr, "screen.xterm-256color", true},
      {"", "", "xterm-256color", false},
      {nullptr, nullptr, "xterm", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InsideMultiplexer(c.tmux, c.sty, c.term), c.inside) << (c.term ? c.term : "-");
  }
}

TEST(Multiplexer, TmuxAnswersRead) {
  struct Case {
    const char* answer;
    bool passthrough;
    int rowOffset, columnOffset;
    bool outerSixel;
  };
  // Six fields between tabs. The row offset is the second field plus the status lines, if these
  // are at the top: 3 with "on" gives 4, 0 with "2" gives 2, and "off" or "bottom" adds none. When
  // passthrough is off or a number can't be read, all the facts stay at their defaults, even with
  // sixel in the list.
  const Case cases[] = {
      {"1\t0\t0\ton\tbottom\t256,RGB,title\n", true, 0, 0, false},
      {"on\t3\t41\ton\ttop\tclipboard,sixel,sync\n", true, 4, 41, true},  // tmux 3.4 and on
      {"all\t0\t0\t2\ttop\tsixel\n", true, 2, 0, true},
      {"1\t0\t0\toff\ttop\t\n", true, 0, 0, false},
      {"0\t0\t0\ton\tbottom\tsixel\n", false, 0, 0, false},  // passthrough off
      {"off\t0\t0\ton\tbottom\t\n", false, 0, 0, false},
      {"\t0\t0\ton\tbottom\t\n", false, 0, 0, false},  // a tmux without the option
      {"", false, 0, 0, false},                        // no answer
      {"1\tx\t0\ton\tbottom\t\n", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    Multiplexer m;
    // Set by hand, since finding the multiplexer and asking it are separate steps; an answer that
    // can't be used must not undo the first.
    m.present = true;
    ReadTmuxFacts(c.answer, m);
    EXPECT_TRUE(m.present) << c.answer;
    EXPECT_EQ(m.passthrough, c.passthrough) << c.answer;
    EXPECT_EQ(m.rowOffset, c.rowOffset) << c.answer;
    EXPECT_EQ(m.columnOffset, c.columnOffset) << c.answer;
    EXPECT_EQ(m.outerSixel, c.outerSixel) << c.answer;
  }
  EXPECT_EQ(TmuxPassthrough("\x1b[c"), "\x1bPtmux;\x1b\x1b[c\x1b\\");
  EXPECT_EQ(TmuxPassthrough("\x1b_Ga\x1b\\"), "\x1bPtmux;\x1b\x1b_Ga\x1b\x1b\\\x1b\\");
}

// Every kitty application string in the bytes, as tmux or screen would take them (outside a
// passthrough string): none may reach them, they would make it the title.
bool HasBareKittyString(const std::string& bytes) {
  for (size_t i = bytes.find("\x1b_G"); i != std::string::npos; i = bytes.find("\x1b_G", i + 1)) {
    // In the passthrough form each ESC is doubled, so a wrapped kitty string has another ESC right
    // before its own. At the very start of the bytes there is nothing before it, and it is bare.
    if (i == 0 || bytes[i - 1] != '\x1b') return true;
  }
  return false;
}

TEST(Multiplexer, NoQueryTmuxOrScreenWouldTakeForATitle) {
  Multiplexer closed;
  closed.present = true;
  // Two multiplexers that differ in one point, so that each difference in the queries below comes
  // from passthrough alone.
  Multiplexer open = closed;
  open.passthrough = true;
  for (const GraphicsChoice choice :
       {GraphicsChoice::Auto, GraphicsChoice::Sixel, GraphicsChoice::Kitty}) {
    EXPECT_FALSE(HasBareKittyString(GraphicsProbe(choice, 0, closed).Queries()));
    EXPECT_FALSE(HasBareKittyString(GraphicsProbe(choice, 0, open).Queries()));
  }
  // Without passthrough the kitty question is left out altogether. With it, that question is
  // wrapped for the outer terminal, while the cell size and attributes queries stay plain and are
  // for tmux itself.
  EXPECT_EQ(GraphicsProbe(GraphicsChoice::Auto, 0, closed).Queries(), "\x1b[16t\x1b[c");
  EXPECT_EQ(GraphicsProbe(GraphicsChoice::Auto, 0, open).Queries(),
            TmuxPassthrough("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\") + "\x1b[16t\x1b[c");
  // A kitty picture cannot go to tmux without passthrough: box drawing.
  EXPECT_EQ(GraphicsProbe(GraphicsChoice::Kitty, 0, closed).Protocol(), GraphicsProtocol::None);
  EXPECT_EQ(GraphicsProbe(GraphicsChoice::Kitty, 0, open).Protocol(), GraphicsProtocol::Kitty);
  // tmux answers DA1 itself: without passthrough that decides, and a tmux that draws sixel
  // itself gets the pictures as they are.
  for (const GraphicsChoice choice : {GraphicsChoice::Auto, GraphicsChoice::Sixel}) {
    // Here even a chosen sixel depends on the attributes answer, unlike outside a multiplexer:
    // what tmux can't draw and won't pass on would not be seen.
    GraphicsProbe drawsSixel(choice, 0, closed);
    EXPECT_EQ(Probe(drawsSixel, "\x1b[?1;2;4c"), "");
    EXPECT_EQ(drawsSixel.Protocol(), GraphicsProtocol::Sixel);
    EXPECT_FALSE(drawsSixel.Wrapped());
    GraphicsProbe drawsNone(choice, 0, closed);
    EXPECT_EQ(Probe(drawsNone, "\x1b[?1;2c"), "");
    EXPECT_TRUE(drawsNone.Done());
    EXPECT_EQ(drawsNone.Protocol(), GraphicsProtocol::None);
  }
}

TEST(Multiplexer, ThroughTmuxTheKittyAnswerIsAwaitedAfterTmuxsOwnDa1) {
  Multiplexer open;
  open.present = open.passthrough = true;
  // tmux's DA1 first, then the outer terminal's kitty answer, passed back.
  GraphicsProbe kitty(GraphicsChoice::Auto, 0, open);
  EXPECT_EQ(Probe(kitty, "\x1b[?1;2c"), "");
  // The attributes answer comes from tmux and says nothing about the outer terminal, so unlike
  // outside tmux it does not close the questioning while the wrapped kitty question is open.
  EXPECT_FALSE(kitty.Done());
  EXPECT_EQ(Probe(kitty, "x\x1b_Gi=31;OK\x1b\\y"), "xy");
  EXPECT_TRUE(kitty.Done());
  EXPECT_EQ(kitty.Protocol(), GraphicsProtocol::Kitty);
  EXPECT_TRUE(kitty.Wrapped());
  // No kitty answer: at the timeout, sixel where tmux found the outer terminal draws it.
  for (const bool outerSixel : {false, true}) {
    Multiplexer m = open;
    m.outerSixel = outerSixel;
    GraphicsProbe probe(GraphicsChoice::Auto, 0, m);
    Probe(probe, "\x1b[?1;2c");
    std::vector<int> keys;
    // Called at the exact end of the wait. What is left to go by is the outer terminal's sixel
    // support as tmux reported it, and such a picture has to be wrapped to get there.
    probe.Idle(GraphicsProbe::kTimeoutNs, keys);
    EXPECT_TRUE(probe.Done());
    EXPECT_EQ(probe.Protocol(), outerSixel ? GraphicsProtocol::Sixel : GraphicsProtocol::None);
    EXPECT_EQ(probe.Wrapped(), outerSixel);
    EXPECT_EQ(probe.NextDeadlineNs(), -1);  // nothing more to wait for
    // A kitty answer later than the wait never reaches the keys; where nothing is drawn yet,
    // it still brings the kitty picture. After it, input is input again.
    EXPECT_EQ(Probe(probe, "a\x1b_Gi=31;OK\x1b\\b"), "ab");
    // With sixel in use the late answer is swallowed and changes nothing, since a switch would
    // leave two kinds of picture to deal with. With nothing in use the protocol still moves from
    // None to Kitty after Done.
    EXPECT_EQ(probe.Protocol(), outerSixel ? GraphicsProtocol::Sixel : GraphicsProtocol::Kitty);
    // One late answer is allowed for. The same bytes a second time come out as keys.
    EXPECT_EQ(Probe(probe, "\x1b_Gi=31;OK\x1b\\"), "\x1b_Gi=31;OK\x1b\\");
  }
}

TEST(Multiplexer, ThePictureGoesInThePassthroughFormWherePaneStands) {
  const ConsoleSnapshot main = MainScreenSnapshot();
  Multiplexer open;
  open.present = open.passthrough = true;
  // The pane starts one row down and forty columns to the right on the outer terminal, so
  // positions in the pane and on the outer screen differ in both directions.
  open.rowOffset = 1;
  open.columnOffset = 40;
  for (const GraphicsChoice choice : {GraphicsChoice::Sixel, GraphicsChoice::Kitty}) {
    TerminalGraphics graphics(choice, 0, open);
    graphics.SetWindowCell(CellSize{8, 14});
    ASSERT_TRUE(graphics.Prepare(main, 0, 0, 25).picture);
    const std::string bytes = graphics.Finish();
    const auto placed = PlacePlane(*main.pixels, CellSize{8, 14});
    ASSERT_TRUE(placed);
    // The picture, placed on the outer terminal: six rows and seven columns into the pane.
    const std::string picture = TerminalGraphics::PictureBytes(
        choice == GraphicsChoice::Sixel ? GraphicsProtocol::Sixel : GraphicsProtocol::Kitty,
        *placed, 1, 40);
    // The box begins at cell row 5 and column 6 counted from 0. With the pane's offset and the
    // terminal's counting from 1 that is row 5 + 1 + 1 = 7 and column 6 + 40 + 1 = 47.
    EXPECT_NE(picture.find("\x1b[7;47H"), std::string::npos);
    // The cursor moves are wrapped together with the picture, because it is the outer terminal's
    // cursor that decides where the picture lands.
    EXPECT_EQ(bytes, TmuxPassthrough(picture));
    EXPECT_FALSE(HasBareKittyString(bytes));
    // Taking it away goes the same way.
    ConsoleSnapshot text;
    text.pixels = std::make_shared<PixelPlane>();
    const auto plan = graphics.Prepare(text, 0, 0, 25);
    EXPECT_TRUE(plan.clearFirst);
    // Kitty pictures are deleted by a command, which must reach the outer terminal and is wrapped
    // too. Sixel has no such command; clearing the screen is what removes it.
    EXPECT_EQ(plan.before, choice == GraphicsChoice::Kitty ? TmuxPassthrough(KittyDelete()) : "");
  }
}

// --- The front end's picture, frame by frame
// ------------------------------------------------------

TerminalGraphics Graphics(GraphicsChoice choice, CellSize cell = {8, 14}) {
  TerminalGraphics graphics(choice, 0);
  graphics.SetWindowCell(cell);
  return graphics;
}

TEST(TerminalGraphics, ThePictureGoesOncePerEntryAndNeverPerClockTick) {
  const ConsoleSnapshot main = MainScreenSnapshot();
  TerminalGraphics graphics = Graphics(GraphicsChoice::Sixel);
  // A frame goes in a fixed order: Prepare with the snapshot, CellWritten for each text cell put
  // out, then Finish, which returns the picture's bytes or nothing if what the terminal shows is
  // still right.
  auto plan = graphics.Prepare(main, 0, 0, 25);
  EXPECT_TRUE(plan.picture);
  EXPECT_FALSE(plan.clearFirst);
  const std::string first = graphics.Finish();
  // Cursor saved, moved to the box's top left cell (row 6, column 7), the picture, put back.
  const auto placed = PlacePlane(*main.pixels, CellSize{8, 14});
  ASSERT_TRUE(placed);
  // ESC 7 and ESC 8 save and restore the cursor. The literals are split because a hex escape takes
  // in all the hex digits that follow: "\x1b7" would be read as one number and not as ESC and '7'.
  EXPECT_EQ(first,
            "\x1b"
            "7\x1b[6;7H" +
                EncodeSixel(placed->image) +
                "\x1b"
                "8");

  // The clock's cells change, the plane does not (a copy of it shows the same): nothing more is
  // sent.
  ConsoleSnapshot tick = main;
  // A new plane object with equal content, so a comparison of pointers would send the picture
  // again with each tick of the clock.
  tick.pixels = std::make_shared<PixelPlane>(*main.pixels);
  tick.cells[7 * kColumns + 46].ch = '9';
  plan = graphics.Prepare(tick, 0, 0, 25);
  EXPECT_TRUE(plan.picture);
  graphics.CellWritten(7, 46);
  EXPECT_EQ(graphics.Finish(), "");

  // Text written into a cell with lines takes the sixel pixels there away: sent again.
  plan = graphics.Prepare(tick, 0, 0, 25);
  // Row 5, column 6 is the box's top left cell, and the corner of the oven's outline runs through
  // it. The clock's cell above has no lines, so writing there did no harm to the picture.
  graphics.CellWritten(5, 6);
  EXPECT_EQ(graphics.Finish(), first);
}

TEST(TerminalGraphics, LeavingTheMainScreenClearsTheTerminalAndComingBackSendsItAgain) {
  const ConsoleSnapshot main = MainScreenSnapshot();
  ConsoleSnapshot text;
  text.pixels = std::make_shared<PixelPlane>();
  for (const GraphicsChoice choice : {GraphicsChoice::Sixel, GraphicsChoice::Kitty}) {
    TerminalGraphics graphics = Graphics(choice);
    graphics.Prepare(main, 0, 0, 25);
    const std::string first = graphics.Finish();
    ASSERT_FALSE(first.empty());
    // A plane with nothing lit stands for a text screen. The picture on the terminal has to go,
    // and the caller is told to clear before it writes the text.
    auto plan = graphics.Prepare(text, 0, 0, 25);
    EXPECT_FALSE(plan.picture);
    EXPECT_TRUE(plan.clearFirst);
    EXPECT_EQ(plan.before, choice == GraphicsChoice::Kitty ? KittyDelete() : "");
    EXPECT_EQ(graphics.Finish(), "");
    plan = graphics.Prepare(text, 0, 0, 25);
    EXPECT_FALSE(plan.clearFirst);  // once
    plan = graphics.Prepare(main, 0, 0, 25);
    EXPECT_TRUE(plan.picture);
    EXPECT_FALSE(plan.clearFirst);
    EXPECT_EQ(graphics.Finish(), first);
    // A resize forgets it: the next frame sends it again.
    EXPECT_EQ(graphics.Forget(), choice == GraphicsChoice::Kitty ? KittyDelete() : "");
    graphics.Prepare(main, 0, 0, 25);
    EXPECT_EQ(graphics.Finish(), first);
  }
}

TEST(TerminalGraphics, ADrawingThatGrowsIsDrawnOverOneThatShrinksIsCleared) {
  const ConsoleSnapshot main = MainScreenSnapshot();
  ConsoleSnapshot partial = main;
  // A copy, because the snapshot's own plane is shared and must stay whole for the comparison. The
  // loop wipes everything inside the body's outline and leaves the outline, so both pictures fill
  // the same box.
  auto bodyOnly = std::make_shared<PixelPlane>(*main.pixels);
  for (int y = 81; y < 280; ++y)
    for (int x = 51; x < 410; ++x) bodyOnly->px[PixelIndex(x, y)] = 0;
  partial.pixels = bodyOnly;
  TerminalGraphics graphics = Graphics(GraphicsChoice::Sixel);
  graphics.Prepare(partial, 0, 0, 25);
  EXPECT_FALSE(graphics.Finish().empty());
  // Each pixel of the outline is also in the full drawing, so drawing over it leaves nothing old
  // behind. The other way round, the lines inside would stay, since unlit pixels are not drawn;
  // hence the clear.
  auto plan = graphics.Prepare(main, 0, 0, 25);
  EXPECT_FALSE(plan.clearFirst);
  EXPECT_FALSE(graphics.Finish().empty());
  plan = graphics.Prepare(partial, 0, 0, 25);
  EXPECT_TRUE(plan.clearFirst);
  EXPECT_TRUE(plan.picture);
  EXPECT_FALSE(graphics.Finish().empty());
}

TEST(TerminalGraphics, BoxDrawingWhereNoPictureCanBeShown) {
  const ConsoleSnapshot main = MainScreenSnapshot();
  struct Case {
    const char* what;
    GraphicsChoice choice;
    std::optional<CellSize> cell;
    int originRow, terminalRows;
    bool picture;
  };
  // The oven ends in row 20, counted from 0, so it takes 21 rows from the origin down. Sixel needs
  // two more below it: 23 rows do and 22 do not; with origin 10 it is 33 and 32. Kitty is content
  // with the 21 rows.
  const Case cases[] = {
      {"sixel, two rows under the oven", GraphicsChoice::Sixel, CellSize{8, 14}, 0, 23, true},
      {"sixel, one row: the terminal would scroll", GraphicsChoice::Sixel, CellSize{8, 14}, 0, 22,
       false},
      {"sixel, centred lower in a taller terminal", GraphicsChoice::Sixel, CellSize{8, 14}, 10, 33,
       true},
      {"sixel, centred lower, too near the bottom", GraphicsChoice::Sixel, CellSize{8, 14}, 10, 32,
       false},
      {"kitty does not scroll", GraphicsChoice::Kitty, CellSize{8, 14}, 0, 21, true},
      {"no cell size", GraphicsChoice::Sixel, std::nullopt, 0, 25, false},
      {"xterm's default font", GraphicsChoice::Sixel, CellSize{6, 13}, 0, 25, true},
      {"cells too small", GraphicsChoice::Kitty, CellSize{3, 6}, 0, 25, false},
      {"none", GraphicsChoice::None, CellSize{8, 14}, 0, 25, false},
      {"auto, nothing answered yet", GraphicsChoice::Auto, CellSize{8, 14}, 0, 25, false},
  };
  for (const Case& c : cases) {
    TerminalGraphics graphics(c.choice, 0);
    graphics.SetWindowCell(c.cell);
    EXPECT_EQ(graphics.Prepare(main, c.originRow, 0, c.terminalRows).picture, c.picture) << c.what;
    const std::string bytes = graphics.Finish();
    // Finish must agree with the plan: if Prepare said there is no picture, the front end draws
    // the lines as text, and any picture bytes would land on top of them.
    EXPECT_EQ(bytes.empty(), !c.picture) << c.what;
    if (c.picture) {
      // Counted from 1, the box starts in row 6 and column 7 of the screen, and the origin row is
      // added on top: origin 10 gives row 16.
      const std::string cup = "\x1b[" + std::to_string(c.originRow + 6) + ";7H";
      EXPECT_NE(bytes.find(cup), std::string::npos) << c.what;
    }
  }
}

TEST(TerminalGraphics, TheAnswersAndTheCellReportAskForANewFrame) {
  TerminalGraphics graphics(GraphicsChoice::Auto, 0);
  EXPECT_FALSE(graphics.TakeChange());
  graphics.SetWindowCell(CellSize{8, 14});
  // TakeChange reports a change once and resets it, so the second call is false and the caller
  // does not redraw without end.
  EXPECT_TRUE(graphics.TakeChange());
  EXPECT_FALSE(graphics.TakeChange());
  std::vector<int> keys;
  // Both answers arrive before the change is asked for, so they count as one. The report 6;28;16
  // gives 16x28 and replaces the 8x14 worked out from the window.
  for (int c : Codes("\x1b[6;28;16t\x1b[?62;4c")) graphics.Feed(c, 0, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(graphics.Protocol(), GraphicsProtocol::Sixel);
  EXPECT_EQ(graphics.Cell(), (CellSize{16, 28}));  // the terminal's own report wins
  EXPECT_TRUE(graphics.TakeChange());
  EXPECT_FALSE(graphics.TakeChange());
}

}  // namespace
}  // namespace kc
