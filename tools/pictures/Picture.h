// Pictures of the program's screens: a console snapshot composed as the window shows it, or as
// the terminal shows it drawn with the same font, scaled, and read from or written to PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ConsoleSnapshot.h"
#include "platform/sdl/PsfFont.h"

namespace kc::pictures {

// Pixels as 0xAARRGGBB, row-major.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> px;

  Image() = default;
  Image(int w, int h, uint32_t fill = 0xFF000000)
      : width(w), height(h), px(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  uint32_t At(int x, int y) const { return px[Index(x, y)]; }
  uint32_t& At(int x, int y) { return px[Index(x, y)]; }
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
  }
  bool operator==(const Image&) const = default;
};

// The 640x350 picture the window composes for a snapshot (steady blink phase, cursor shown).
Image ComposeWindow(const ConsoleSnapshot& screen, const Cp437Font& font);

// The terminal front end's cells for a snapshot (box-drawing characters for the line drawing),
// each drawn with its code page 437 glyph in its colours: 640x350.
Image ComposeTerminal(const ConsoleSnapshot& screen, const Cp437Font& font);

// Every pixel repeated factor times across and down.
Image ScaleNearest(const Image& image, int factor);

// The picture as the window shows it in a window of twice its width with the shape of a 4:3
// monitor (1280x960 for the 640x350 screen), scaled the window's way.
Image StretchToMonitor(const Image& image);

// PNG files (8-bit RGBA). Both return the empty text on success, else what went wrong.
std::string WritePng(const std::string& path, const Image& image);
std::string ReadPng(const std::string& path, Image& image);

}  // namespace kc::pictures
