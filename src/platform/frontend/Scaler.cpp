/*
 * Scales 32-bit pixel pictures with a filter planned separately for each axis. PlanSide works out
 * which source pixels, at which fixed-point weights, make each target pixel; ScaleRegion applies
 * the plans, first across into rows_, then down into the target. TargetPixelsOf reads the same
 * plans the other way, from source pixels to the target pixels they touch, so its result can serve
 * as ScaleRegion's region. Plans and buffers belong to the PictureScaler and change during calls,
 * so calls on one object must not overlap.
 */
#include "platform/frontend/Scaler.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kc {
namespace {

// With weights summing to 1 << 16, a channel sum is at most 255 * 65536 = 16711680, which leaves
// ample room in the uint32_t sums.
constexpr int kWeightBits = 16;
constexpr int64_t kWeightOne = int64_t{1} << kWeightBits;

using Tap = PictureScaler::Tap;
using Taps = PictureScaler::Side;

// One side: the whole multiple by nearest neighbour, then a tent filter over the enlarged pixels,
// as wide as one target pixel when it shrinks (so that every source pixel counts) and as wide as
// one enlarged pixel when it grows (linear interpolation). At a whole multiple every target pixel
// is one source pixel.
void PlanSide(int source, int target, Taps& plan) {
  // A fresh plan has sizes 0 and 0 and so never matches here, because the callers turn away sizes
  // of zero or less. That check also protects the divisions by source and target below.
  if (plan.source == source && plan.target == target) return;
  plan.source = source;
  plan.target = target;
  plan.taps.clear();
  plan.first.clear();
  // From 2 to 5 pixels the multiple is 2, enlarged is 4, step 0.8 and radius 1. From 320 to 200
  // the multiple is 1, and step and radius are both 1.6.
  const int multiple = std::max(1, target / source);
  const int enlarged = source * multiple;
  const double step = static_cast<double>(enlarged) / target;
  const double radius = std::max(1.0, step);
  plan.first.reserve(static_cast<size_t>(target) + 1);
  std::vector<double> weights;
  for (int o = 0; o < target; ++o) {
    plan.first.push_back(plan.taps.size());
    // Maps the middle of target pixel o to enlarged pixel coordinates. At step 1 the centre is
    // exactly o, so one pixel gets the whole weight. From 2 to 5, target 1 has its centre at 0.7
    // and draws on enlarged pixels 0 and 1, both source pixel 0; target 2 has it at 1.5 and takes
    // half of each source pixel.
    const double centre = (o + 0.5) * step - 0.5;
    const int from = std::max(0, static_cast<int>(std::floor(centre - radius)) + 1);
    const int to = std::min(enlarged - 1, static_cast<int>(std::ceil(centre + radius)) - 1);
    // Weights of the enlarged pixels, gathered by the source pixel each stands for.
    std::vector<Tap> taps;
    weights.clear();
    double total = 0;
    for (int i = from; i <= to; ++i) {
      const double w = 1.0 - std::abs(i - centre) / radius;
      if (w <= 0) continue;
      const int s = i / multiple;
      // Since i only rises, enlarged pixels of the same source pixel come one after another, and
      // comparing with the last tap is enough to merge them.
      if (taps.empty() || taps.back().index != s) {
        taps.push_back({s, 0});
        weights.push_back(0);
      }
      weights.back() += w;
      total += w;
    }
    if (taps.empty()) {  // the centre outside every pixel: the nearest edge pixel
      taps.push_back(
          {std::clamp(static_cast<int>(std::lround(centre)), 0, enlarged - 1) / multiple, 0});
      weights.push_back(1);
      total = 1;
    }
    int64_t sum = 0;
    size_t largest = 0;
    for (size_t k = 0; k < taps.size(); ++k) {
      // Dividing by total makes up for the part of the filter that hangs over an edge. From 2 to
      // 5, target 0 gathers only 0.9, yet its single tap still gets the full weight, so borders do
      // not darken.
      taps[k].weight = std::llround(weights[k] / total * static_cast<double>(kWeightOne));
      sum += taps[k].weight;
      if (taps[k].weight > taps[largest].weight) largest = k;
    }
    // Three equal weights round to 21845 each, 65535 together; the missing 1 goes to the largest
    // tap. Without it a flat colour could come out slightly changed.
    taps[largest].weight += kWeightOne - sum;  // the weights sum to exactly one
    plan.taps.insert(plan.taps.end(), taps.begin(), taps.end());
  }
  // The closing entry lets first[o + 1] be read for the last target pixel too.
  plan.first.push_back(plan.taps.size());
  // Every target pixel has at least one tap, so as many taps as target pixels means exactly one
  // each, and taps[o] then belongs to target pixel o.
  plan.copies = plan.taps.size() == static_cast<size_t>(target) &&
                std::all_of(plan.taps.begin(), plan.taps.end(),
                            [](const Tap& t) { return t.weight == kWeightOne; });
}

// Adds weight times the pixels' channels to the sums (four a pixel: blue, green, red, alpha).
void Accumulate(const uint32_t* pixels, int count, uint32_t weight, uint32_t* sums) {
  for (int x = 0; x < count; ++x) {
    const uint32_t p = pixels[x];
    uint32_t* s = sums + ptrdiff_t{4} * x;
    s[0] += weight * (p & 0xFF);
    s[1] += weight * ((p >> 8) & 0xFF);
    s[2] += weight * ((p >> 16) & 0xFF);
    s[3] += weight * (p >> 24);
  }
}

// The target pixels, as a first one and a count, whose taps reach source pixels from..to-1.
std::pair<int, int> Reach(const Taps& side, int from, int to) {
  int first = -1;
  int last = -1;
  for (int o = 0; o < side.target; ++o) {
    const auto t = static_cast<size_t>(o);
    for (size_t k = side.first[t]; k < side.first[t + 1]; ++k) {
      if (side.taps[k].index >= from && side.taps[k].index < to) {
        if (first < 0) first = o;
        last = o;
        break;
      }
    }
  }
  // From 2 to 5, source pixel 1 takes part in targets 2, 3 and 4, which gives {2, 3}.
  return first < 0 ? std::pair{0, 0} : std::pair{first, last - first + 1};
}

uint32_t Pack(const uint32_t* s) {
  constexpr uint32_t kHalf = static_cast<uint32_t>(kWeightOne / 2);
  // Adding half before the shift rounds to nearest: equal parts of 0 and 255 sum to 8355840 and
  // give 128, not 127.
  auto channel = [](uint32_t v) { return std::min<uint32_t>((v + kHalf) >> kWeightBits, 255); };
  return channel(s[0]) | channel(s[1]) << 8 | channel(s[2]) << 16 | channel(s[3]) << 24;
}

}  // namespace

PixelRect FitShape(int outerWidth, int outerHeight, int aspectWidth, int aspectHeight) {
  // The tighter side sets the scale: 4:3 inside 1000 x 600 gives min(250, 200) = 200, so 800 x 600
  // placed at x = 100.
  const double s = std::min(static_cast<double>(outerWidth) / aspectWidth,
                            static_cast<double>(outerHeight) / aspectHeight);
  const int width =
      std::clamp(static_cast<int>(std::lround(aspectWidth * s)), 1, std::max(1, outerWidth));
  const int height =
      std::clamp(static_cast<int>(std::lround(aspectHeight * s)), 1, std::max(1, outerHeight));
  return {(outerWidth - width) / 2, (outerHeight - height) / 2, width, height};
}

void ScalePicture(const uint32_t* src, int srcWidth, int srcHeight, int srcPitch, uint32_t* dst,
                  int dstWidth, int dstHeight, int dstPitch) {
  PictureScaler().Scale(src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch);
}

void PictureScaler::Scale(const uint32_t* src, int srcWidth, int srcHeight, int srcPitch,
                          uint32_t* dst, int dstWidth, int dstHeight, int dstPitch) {
  ScaleRegion(src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch,
              PixelRect{0, 0, dstWidth, dstHeight});
}

PixelRect PictureScaler::TargetPixelsOf(PixelRect source, int srcWidth, int srcHeight, int dstWidth,
                                        int dstHeight) {
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return {};
  PlanSide(srcWidth, dstWidth, across_);
  PlanSide(srcHeight, dstHeight, down_);
  const auto [x, width] = Reach(across_, source.x, source.x + source.width);
  const auto [y, height] = Reach(down_, source.y, source.y + source.height);
  if (width == 0 || height == 0) return {};
  return {x, y, width, height};
}

void PictureScaler::ScaleRegion(const uint32_t* src, int srcWidth, int srcHeight, int srcPitch,
                                uint32_t* dst, int dstWidth, int dstHeight, int dstPitch,
                                PixelRect region) {
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
  PlanSide(srcWidth, dstWidth, across_);
  PlanSide(srcHeight, dstHeight, down_);
  const int left = std::max(region.x, 0);
  const int right = std::min(region.x + region.width, dstWidth);
  const int top = std::max(region.y, 0);
  const int bottom = std::min(region.y + region.height, dstHeight);
  // Past this point the region holds at least one target row, and each row has a tap, so firstRow
  // <= lastRow and the buffer size below is positive.
  if (left >= right || top >= bottom) return;
  const Taps& across = across_;
  const Taps& down = down_;
  const auto width = static_cast<size_t>(right - left);
  // The source rows that the region's target rows are made of.
  int firstRow = srcHeight;
  int lastRow = -1;
  for (auto k = down.first[static_cast<size_t>(top)]; k < down.first[static_cast<size_t>(bottom)];
       ++k) {
    firstRow = std::min(firstRow, down.taps[k].index);
    lastRow = std::max(lastRow, down.taps[k].index);
  }
  // Across first, each of those source rows once, into rows of the region's width.
  rows_.resize(static_cast<size_t>(lastRow - firstRow + 1) * width);
  sums_.resize(4 * width);
  std::vector<uint32_t>& rows = rows_;
  std::vector<uint32_t>& sums = sums_;
  const bool copyAcross = across.copies;
  for (int y = firstRow; y <= lastRow; ++y) {
    const uint32_t* line = src + static_cast<size_t>(y) * static_cast<size_t>(srcPitch);
    uint32_t* out = rows.data() + static_cast<size_t>(y - firstRow) * width;
    for (int x = left; x < right; ++x) {
      const auto o = static_cast<size_t>(x);
      const auto at = static_cast<size_t>(x - left);
      if (copyAcross) {
        out[at] = line[across.taps[o].index];
        continue;
      }
      uint32_t s[4] = {0, 0, 0, 0};
      for (size_t k = across.first[o]; k < across.first[o + 1]; ++k) {
        Accumulate(line + across.taps[k].index, 1, static_cast<uint32_t>(across.taps[k].weight), s);
      }
      out[at] = Pack(s);
    }
  }
  // Then down, a whole row of the region at a time.
  for (int y = top; y < bottom; ++y) {
    const auto o = static_cast<size_t>(y);
    uint32_t* out = dst + o * static_cast<size_t>(dstPitch) + static_cast<size_t>(left);
    // A lone tap carries the whole weight, so copying the row gives what the filter would. This is
    // tested row by row, because at uneven sizes some rows still come from a single source row.
    if (down.first[o + 1] - down.first[o] == 1) {
      const uint32_t* row =
          rows.data() + static_cast<size_t>(down.taps[down.first[o]].index - firstRow) * width;
      std::copy(row, row + width, out);
      continue;
    }
    // The sums are shared by all target rows and Accumulate only adds, so they must start from
    // zero for each one.
    std::fill(sums.begin(), sums.end(), 0u);
    for (size_t k = down.first[o]; k < down.first[o + 1]; ++k) {
      Accumulate(rows.data() + static_cast<size_t>(down.taps[k].index - firstRow) * width,
                 right - left, static_cast<uint32_t>(down.taps[k].weight), sums.data());
    }
    for (size_t x = 0; x < width; ++x) out[x] = Pack(sums.data() + 4 * x);
  }
}

}  // namespace kc
