#include "tools/pictures/OvenIcon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

namespace kc::pictures {

namespace {

constexpr uint32_t kBlack = 0xFF000000;
// A pixel of the 640x350 picture is this much taller than wide on a 4:3 monitor.
constexpr double kPixelAspect = (3.0 / 4.0 * kPixelWidth) / kPixelHeight;
// Room around the drawing, as a share of the icon's side.
constexpr double kMargin = 0.06;

// The drawing's square on the monitor: its side and where it starts, in picture pixels across
// and monitor rows down.
struct Square {
  double left = 0;
  double top = 0;
  double side = 0;
};

Square SquareAround(const Box& bounds) {
  const double width = bounds.x2 - bounds.x1 + 1;
  const double height = (bounds.y2 - bounds.y1 + 1) * kPixelAspect;
  Square sq;
  sq.side = std::max(width, height) / (1.0 - 2 * kMargin);
  sq.left = bounds.x1 + width / 2 - sq.side / 2;
  sq.top = bounds.y1 * kPixelAspect + height / 2 - sq.side / 2;
  return sq;
}

std::string Hex(uint32_t argb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", argb & 0xFFFFFF);
  return text;
}

}  // namespace

Box DrawingBounds(const PixelPlane& plane) {
  Box box{kPixelWidth, kPixelHeight, -1, -1};
  for (int y = 0; y < kPixelHeight; ++y) {
    for (int x = 0; x < kPixelWidth; ++x) {
      if (plane.At(x, y) == 0) continue;
      box.x1 = std::min(box.x1, x);
      box.y1 = std::min(box.y1, y);
      box.x2 = std::max(box.x2, x);
      box.y2 = std::max(box.y2, y);
    }
  }
  return box.x2 < 0 ? Box{} : box;
}

Image OvenIcon(const Image& frame, const Box& bounds, int size) {
  Image icon(size, size, kBlack);
  if (bounds.Empty()) return icon;
  const Square sq = SquareAround(bounds);
  const double step = sq.side / size;  // picture pixels across, monitor rows down, per icon pixel
  for (int ty = 0; ty < size; ++ty) {
    // The picture rows under this icon row.
    const double top = (sq.top + ty * step) / kPixelAspect;
    const double bottom = (sq.top + (ty + 1) * step) / kPixelAspect;
    for (int tx = 0; tx < size; ++tx) {
      const double left = sq.left + tx * step;
      const double right = left + step;
      std::map<uint32_t, double> area;  // lit colour -> area it covers under the icon pixel
      for (int y = std::max(bounds.y1, static_cast<int>(std::floor(top)));
           y <= bounds.y2 && y < bottom; ++y) {
        const double h = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
        for (int x = std::max(bounds.x1, static_cast<int>(std::floor(left)));
             x <= bounds.x2 && x < right; ++x) {
          const uint32_t p = frame.At(x, y);
          if (p == kBlack) continue;
          area[p] += h * (std::min<double>(x + 1, right) - std::max<double>(x, left));
        }
      }
      if (area.empty()) continue;
      const auto most =
          std::max_element(area.begin(), area.end(),
                           [](const auto& a, const auto& b) { return a.second < b.second; });
      icon.At(tx, ty) = most->first;
    }
  }
  return icon;
}

std::string OvenSvg(const Image& frame, const Box& bounds) {
  const Square sq = SquareAround(bounds);
  // Runs of one colour on a row, then runs that repeat on the rows below merged into one
  // rectangle: (x, width, colour) -> the rectangle still growing downwards.
  struct Rect {
    int x, y, width, height;
    uint32_t colour;
  };
  std::vector<Rect> done;
  std::map<std::tuple<int, int, uint32_t>, Rect> open;
  for (int y = bounds.y1; y <= bounds.y2 + 1; ++y) {
    std::map<std::tuple<int, int, uint32_t>, Rect> next;
    for (int x = bounds.x1; y <= bounds.y2 && x <= bounds.x2;) {
      const uint32_t p = frame.At(x, y);
      int end = x + 1;
      while (end <= bounds.x2 && frame.At(end, y) == p) ++end;
      if (p != kBlack) {
        const auto key = std::make_tuple(x, end - x, p);
        const auto it = open.find(key);
        if (it != open.end()) {
          Rect grown = it->second;
          ++grown.height;
          next.emplace(key, grown);
          open.erase(it);
        } else {
          next.emplace(key, Rect{x, y, end - x, 1, p});
        }
      }
      x = end;
    }
    for (const auto& [key, rect] : open) done.push_back(rect);
    open = std::move(next);
  }
  std::sort(done.begin(), done.end(), [](const Rect& a, const Rect& b) {
    return std::tie(a.colour, a.y, a.x) < std::tie(b.colour, b.y, b.x);
  });

  char header[512];
  std::snprintf(header, sizeof header,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                "viewBox=\"0 0 %.3f %.3f\" shape-rendering=\"crispEdges\">\n"
                "<rect x=\"0\" y=\"0\" width=\"%.3f\" height=\"%.3f\" fill=\"#000000\"/>\n"
                "<g transform=\"translate(%.3f %.3f) scale(1 %.6f)\">\n",
                sq.side, sq.side, sq.side, sq.side, -sq.left, -sq.top, kPixelAspect);
  std::string svg = header;
  uint32_t colour = 0;
  bool inGroup = false;
  for (const Rect& r : done) {
    if (!inGroup || r.colour != colour) {
      if (inGroup) svg += "</g>\n";
      svg += "<g fill=\"" + Hex(r.colour) + "\">\n";
      colour = r.colour;
      inGroup = true;
    }
    svg += "<rect x=\"" + std::to_string(r.x) + "\" y=\"" + std::to_string(r.y) + "\" width=\"" +
           std::to_string(r.width) + "\" height=\"" + std::to_string(r.height) + "\"/>\n";
  }
  if (inGroup) svg += "</g>\n";
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace kc::pictures
