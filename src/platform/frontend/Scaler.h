// Scaling a picture to any size in two stages, so that text stays legible at every size and is
// pixel-sharp at whole multiples: each side is first enlarged by the largest whole multiple that
// fits the target (nearest neighbour; 1x when the target is smaller), then one linear filter
// takes it to the target size. Nearest neighbour alone drops or doubles pixel rows and columns
// at fractional sizes ("m" reads as "n"); a linear filter alone blurs every size. Pure functions
// on 0xAARRGGBB pixels, used by the window and by the terminal's images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kc {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The largest rectangle of the shape aspectWidth : aspectHeight inside outerWidth x
// outerHeight, centred (at least 1x1).
PixelRect FitShape(int outerWidth, int outerHeight, int aspectWidth, int aspectHeight);

// Scales the srcWidth x srcHeight picture (rows srcPitch pixels apart) to dstWidth x dstHeight
// (rows dstPitch pixels apart). Every channel, alpha included, is filtered alike.
void ScalePicture(const uint32_t* src, int srcWidth, int srcHeight, int srcPitch, uint32_t* dst,
                  int dstWidth, int dstHeight, int dstPitch);

// ScalePicture for a picture shown again and again: keeps the filter's plan and its buffers
// while the sizes stay the same.
class PictureScaler {
 public:
  void Scale(const uint32_t* src, int srcWidth, int srcHeight, int srcPitch, uint32_t* dst,
             int dstWidth, int dstHeight, int dstPitch);
  // As Scale, but writes only the target pixels of `region` (dst still points at the whole
  // target); they come out exactly as Scale gives them. So a change of a few source pixels is
  // scaled again alone.
  void ScaleRegion(const uint32_t* src, int srcWidth, int srcHeight, int srcPitch, uint32_t* dst,
                   int dstWidth, int dstHeight, int dstPitch, PixelRect region);
  // The target pixels that the source pixels of `source` take part in, scaling srcWidth x
  // srcHeight to dstWidth x dstHeight; empty (0 x 0) when none.
  PixelRect TargetPixelsOf(PixelRect source, int srcWidth, int srcHeight, int dstWidth,
                           int dstHeight);

  // The source pixels, with their weights (summing to 1 << 16), that make one target pixel.
  struct Tap {
    int index;
    int64_t weight;
  };
  struct Side {
    int source = 0;
    int target = 0;
    std::vector<Tap> taps;
    std::vector<size_t> first;  // taps[first[o] .. first[o + 1]) make target pixel o
    bool copies = false;        // every target pixel is one source pixel
  };

 private:
  Side across_;
  Side down_;
  std::vector<uint32_t> rows_;  // the source rows scaled across
  std::vector<uint32_t> sums_;  // one target row's channel sums
};

}  // namespace kc
