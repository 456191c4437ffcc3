// Two-stage scaling: nearest neighbour to the largest whole multiple, then one linear filter.
#include "platform/frontend/Scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace kc {
namespace {

struct Picture {
  int width;
  int height;
  std::vector<uint32_t> px;
  Picture(int w, int h, uint32_t fill = 0xFF000000)
      : width(w), height(h), px(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  uint32_t& At(int x, int y) { return px[static_cast<size_t>(y * width + x)]; }
  Picture ScaledTo(int w, int h) const {
    Picture out(w, h, 0);
    ScalePicture(px.data(), width, height, width, out.px.data(), w, h, w);
    return out;
  }
};

uint32_t Grey(int v) {
  const auto c = static_cast<uint32_t>(v);
  return 0xFF000000u | (c << 16) | (c << 8) | c;
}
int Level(uint32_t p) {
  return static_cast<int>(p & 0xFF);
}

TEST(Scaler, WholeMultiplesAreExactCopies) {
  Picture src(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) src.At(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 40 + y * 7);
  for (const auto& [w, h] :
       {std::pair{5, 3}, std::pair{10, 3}, std::pair{15, 6}, std::pair{20, 9}}) {
    Picture out = src.ScaledTo(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(out.At(x, y), src.At(x / (w / 5), y / (h / 3)))
            << w << "x" << h << " " << x << "," << y;
  }
}

TEST(Scaler, FractionalSizesBlendNeighboursAndKeepTheEnds) {
  // A ramp 0, 60, 120, 180, 240 to 7 pixels: rising, first and last pixel kept.
  Picture ramp(5, 1);
  for (int x = 0; x < 5; ++x) ramp.At(x, 0) = Grey(60 * x);
  Picture out = ramp.ScaledTo(7, 1);
  EXPECT_EQ(Level(out.At(0, 0)), 0);
  EXPECT_EQ(Level(out.At(6, 0)), 240);
  for (int x = 1; x < 7; ++x) EXPECT_GT(Level(out.At(x, 0)), Level(out.At(x - 1, 0))) << x;
  // 1.5x: the whole multiple is 1, the rest linear; the alpha channel is kept.
  EXPECT_EQ(out.At(3, 0) >> 24, 0xFFu);
}

TEST(Scaler, EveryOnePixelLineShowsEvenlyAtFractionalSizes) {
  // 1-pixel lines 10 pixels apart, as in the oven drawing: nearest neighbour gives some of them
  // two rows and some one (or none, below 1x); the filter gives each the same weight.
  Picture src(1, 350);
  for (int y = 2; y < 350; y += 10) src.At(0, y) = Grey(255);
  for (int height : {480, 400, 960, 300, 263}) {
    SCOPED_TRACE(height);
    Picture out = src.ScaledTo(1, height);
    const double scale = height / 350.0;
    for (int y = 2; y < 350; y += 10) {
      const double centre = (y + 0.5) * scale - 0.5;
      double weight = 0;
      int peak = 0;
      for (int o = static_cast<int>(centre) - 3; o <= static_cast<int>(centre) + 3; ++o) {
        if (o < 0 || o >= height) continue;
        weight += Level(out.At(0, o)) / 255.0;
        peak = std::max(peak, Level(out.At(0, o)));
      }
      EXPECT_NEAR(weight, scale, (scale >= 1 ? 0.1 : 0.15) * scale) << "line " << y;
      // Growing, some target row lies within half a target row of the line's centre.
      const double least = scale >= 1 ? 255 * (1 - 0.5 / scale) - 2 : 255 * scale / 2;
      EXPECT_GE(peak, least) << "line " << y;
    }
  }
}

TEST(Scaler, FitShapeCentresTheLargestRectangleOfTheShape) {
  EXPECT_EQ(FitShape(640, 480, 640, 480), (PixelRect{0, 0, 640, 480}));
  EXPECT_EQ(FitShape(1000, 400, 640, 480), (PixelRect{233, 0, 533, 400}));
  EXPECT_EQ(FitShape(1280, 960, 640, 480), (PixelRect{0, 0, 1280, 960}));
  EXPECT_EQ(FitShape(800, 1000, 640, 480), (PixelRect{0, 200, 800, 600}));
  EXPECT_EQ(FitShape(1, 1, 640, 480), (PixelRect{0, 0, 1, 1}));
}

}  // namespace
}  // namespace kc

namespace kc {
namespace {

// A picture of pseudo-random pixels, so that every tap shows in the result.
Picture Noise(int w, int h, uint32_t seed) {
  Picture p(w, h);
  for (uint32_t& v : p.px) {
    seed = seed * 1664525u + 1013904223u;
    v = 0xFF000000u | (seed >> 8);
  }
  return p;
}

// A region scaled alone gives the pixels the whole picture has there and writes nothing else;
// the pixels that a change of a source rectangle can reach all lie in TargetPixelsOf.
TEST(Scaler, RegionsComeOutAsInTheWholePictureAndCoverWhatASourceChangeReaches) {
  const Picture src = Noise(64, 35, 7);
  for (const auto& [w, h] : {std::pair{64, 35}, std::pair{64, 48}, std::pair{150, 97},
                             std::pair{40, 20}, std::pair{128, 96}}) {
    const Picture whole = src.ScaledTo(w, h);
    PictureScaler scaler;
    for (const PixelRect cells : {PixelRect{0, 0, 8, 14}, PixelRect{24, 7, 16, 14},
                                  PixelRect{56, 21, 8, 14}, PixelRect{0, 0, 64, 35}}) {
      const PixelRect target = scaler.TargetPixelsOf(cells, 64, 35, w, h);
      ASSERT_GT(target.width, 0);
      Picture part(w, h, 0x12345678);
      scaler.ScaleRegion(src.px.data(), 64, 35, 64, part.px.data(), w, h, w, target);
      Picture changed = src;
      for (int y = cells.y; y < cells.y + cells.height; ++y)
        for (int x = cells.x; x < cells.x + cells.width; ++x) changed.At(x, y) = ~changed.At(x, y);
      const Picture after = changed.ScaledTo(w, h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const bool inside = x >= target.x && x < target.x + target.width && y >= target.y &&
                              y < target.y + target.height;
          const size_t i = static_cast<size_t>(y * w + x);
          ASSERT_EQ(part.px[i], inside ? whole.px[i] : 0x12345678u)
              << w << "x" << h << " " << x << "," << y;
          if (!inside) {
            ASSERT_EQ(after.px[i], whole.px[i]) << "reached from outside " << x << "," << y;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kc
