// The window's picture of the main screen scaled to three window sizes: the oven's one-pixel
// lines keep their rows evenly (none doubled, none dropped), the glyphs keep their columns, and
// whole multiples stay pixel-sharp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/frontend/Scaler.h"
#include "platform/sdl/FrameComposer.h"
#include "platform/sdl/PsfFont.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGreen = 0xFF00AA00;

int MaxChannel(uint32_t p) {
  return static_cast<int>(std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}));
}

struct Shown {
  PixelRect rect;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const {
    return px[static_cast<size_t>(y) * static_cast<size_t>(rect.width) + static_cast<size_t>(x)];
  }
  double ScaleX() const { return rect.width / 640.0; }
  double ScaleY() const { return rect.height / 350.0; }
  // The shown position of the middle of picture pixel x (or row y).
  double CentreX(int x) const { return (x + 0.5) * ScaleX() - 0.5; }
  double CentreY(int y) const { return (y + 0.5) * ScaleY() - 0.5; }
};

class ScaledMainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadCp437Font(kConsoleFontDir, font_), "") << "the console fonts are needed";
    test::Harness h;
    auto screen = test::CaptureAt(h.platform, 1500);
    h.platform.SetSettleMs(100);
    h.Run();
    ASSERT_EQ(screen->mode, DisplayMode::Graphics);
    picture_.resize(static_cast<size_t>(kPixelWidth) * kPixelHeight);
    ComposeFrame(*screen, font_, BlinkPhase{}, picture_.data(), kPixelWidth);
  }

  uint32_t Source(int x, int y) const {
    return picture_[static_cast<size_t>(y) * kPixelWidth + static_cast<size_t>(x)];
  }

  // The picture shown in a window of that size, as the window shows it.
  Shown InWindow(int width, int height) const {
    Shown shown;
    shown.rect = FitShape(width, height, 640, 480);
    shown.px.resize(static_cast<size_t>(shown.rect.width) * static_cast<size_t>(shown.rect.height));
    ScalePicture(picture_.data(), kPixelWidth, kPixelHeight, kPixelWidth, shown.px.data(),
                 shown.rect.width, shown.rect.height, shown.rect.width);
    return shown;
  }

  Cp437Font font_;
  std::vector<uint32_t> picture_;
};

constexpr int kSizes[][2] = {{640, 480}, {1000, 400}, {1280, 960}};

TEST_F(ScaledMainScreen, EveryLineRowOfTheOvenShowsWithTheSameWeight) {
  // Down the column x = 274 below the heading: the body, the display panel and the three rows
  // of keys, ten horizontal one-pixel lines, and nothing else.
  constexpr int kX = 274;
  const int lines[] = {80, 85, 117, 121, 148, 156, 183, 191, 218, 280};
  for (int y = 28; y < kPixelHeight; ++y) {
    const bool line = std::find(std::begin(lines), std::end(lines), y) != std::end(lines);
    ASSERT_EQ(Source(kX, y) != kBlack, line) << "the fixture: row " << y;
  }
  for (const auto& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    const Shown shown = InWindow(size[0], size[1]);
    const int x = static_cast<int>(std::lround(shown.CentreX(kX)));
    for (int y : lines) {
      // The line's weight: its strength summed over the shown rows around it. Nearest
      // neighbour gives a line one row or two at 1.37x; the filter gives each the same.
      const int full = MaxChannel(Source(kX, y));
      const int centre = static_cast<int>(std::lround(shown.CentreY(y)));
      double weight = 0;
      int peak = 0;
      for (int o = centre - 2; o <= centre + 2; ++o) {
        // Only this line's share: stop at the middle towards a neighbouring line.
        const double picture = (o + 0.5) / shown.ScaleY() - 0.5;
        if (std::abs(picture - y) > 2.0) continue;
        weight += MaxChannel(shown.At(x, o)) / static_cast<double>(full);
        peak = std::max(peak, MaxChannel(shown.At(x, o)));
      }
      EXPECT_NEAR(weight, shown.ScaleY(), 0.1 * shown.ScaleY()) << "line " << y;
      EXPECT_GE(peak, full / 2) << "line " << y;
    }
  }
}

TEST_F(ScaledMainScreen, GlyphColumnsSurviveAndWholeMultiplesArePixelSharp) {
  // The legend "F1 > Cooking Menu" on row 8 from column 55, and "F3 > Create Menu" on row 10.
  for (const auto& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    const Shown shown = InWindow(size[0], size[1]);
    const double multiple = shown.ScaleX();
    for (int row : {8, 10}) {
      for (int y = 14 * (row - 1); y < 14 * row; ++y) {
        for (int x = 8 * 54; x < 8 * 71; ++x) {
          const uint32_t source = Source(x, y);
          // An ink pixel of a vertical stroke (ink above or below it too) shows: nearest
          // neighbour at 1000x400 drops whole pixel columns, strokes of "M" and "n" with them.
          const bool stroke =
              source != kBlack && ((y > 0 && Source(x, y - 1) == source) ||
                                   (y + 1 < kPixelHeight && Source(x, y + 1) == source));
          const int ox = static_cast<int>(std::lround(shown.CentreX(x)));
          const int oy = static_cast<int>(std::lround(shown.CentreY(y)));
          if (stroke) {
            EXPECT_GE(MaxChannel(shown.At(ox, oy)), MaxChannel(source) / 4)
                << "ink at " << x << "," << y << ": " << MaxChannel(shown.At(ox, oy));
          }
          if (multiple == std::floor(multiple)) {
            // Across, a whole multiple: each shown column is one picture column, exactly.
            const int k = static_cast<int>(multiple);
            for (int j = 1; j < k; ++j) {
              ASSERT_EQ(shown.At(x * k + j, oy), shown.At(x * k, oy)) << x << "," << y;
            }
            const uint32_t above = Source(x, std::max(0, y - 1));
            const uint32_t below = Source(x, std::min(kPixelHeight - 1, y + 1));
            if (above == source && below == source) {
              ASSERT_EQ(shown.At(x * k, oy), source) << "at " << x << "," << y;
            }
          }
        }
      }
    }
  }
}

TEST_F(ScaledMainScreen, TheBodysSidesStaySharpAtWholeMultiples) {
  // The left side of the body, x = 50, rows 81 to 279: green between black columns.
  for (const auto& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    const Shown shown = InWindow(size[0], size[1]);
    const int oy = static_cast<int>(std::lround(shown.CentreY(180)));
    double weight = 0;
    for (int ox = 0; ox < static_cast<int>(shown.CentreX(53)); ++ox) {
      weight += MaxChannel(shown.At(ox, oy)) / 170.0;
    }
    EXPECT_NEAR(weight, shown.ScaleX(), 0.1 * shown.ScaleX());
    const double multiple = shown.ScaleX();
    if (multiple == std::floor(multiple)) {
      const int k = static_cast<int>(multiple);
      EXPECT_EQ(shown.At(50 * k - 1, oy), kBlack);
      for (int j = 0; j < k; ++j) EXPECT_EQ(shown.At(50 * k + j, oy), kGreen);
      EXPECT_EQ(shown.At(51 * k, oy), kBlack);
    }
  }
}

}  // namespace
}  // namespace kc
