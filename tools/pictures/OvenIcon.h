// The program's icon: the oven drawing of the main screen, as the window shows it, on black.
// The PNG sizes keep thin lines visible when they shrink; the SVG is the drawing pixel for pixel.
#pragma once

#include <string>

#include "platform/ConsoleSnapshot.h"
#include "tools/pictures/Picture.h"

namespace kc::pictures {

// A pixel rectangle, both corners inside.
struct Box {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  bool Empty() const { return x2 < x1 || y2 < y1; }
  bool operator==(const Box&) const = default;
};

// The smallest rectangle holding every lit pixel of the line drawing.
Box DrawingBounds(const PixelPlane& plane);

// A square icon of `size` pixels: the window's picture inside `bounds`, with the monitor's
// shape, centred on black. Each icon pixel takes the colour that covers most of the lit area
// under it, and is lit when anything under it is, so one-pixel lines survive at 16x16.
Image OvenIcon(const Image& frame, const Box& bounds, int size);

// The same drawing as an SVG document: one rectangle per run of equal pixels.
std::string OvenSvg(const Image& frame, const Box& bounds);

}  // namespace kc::pictures
