/*
 * Draws console snapshots into 0xAARRGGBB images, resizes them and converts them to and from PNG
 * files. Both screen views end in the same composer: the terminal one first rewrites its cells as
 * a text snapshot and hands that to ComposeWindow. Drawing and scaling return a new image and
 * leave their input alone, while the PNG pair reports failure through the returned text.
 */
#include "tools/pictures/Picture.h"

#include <png.h>

#include <optional>

#include "core/CodePage.h"
#include "platform/frontend/Scaler.h"
#include "platform/sdl/FrameComposer.h"
#include "platform/terminal/TerminalCells.h"

namespace kc::pictures {

Image ComposeWindow(const ConsoleSnapshot& screen, const Cp437Font& font) {
  Image image(kPixelWidth, kPixelHeight);
  ComposeFrame(screen, font, BlinkPhase{}, image.px.data(), image.width);
  return image;
}

Image ComposeTerminal(const ConsoleSnapshot& screen, const Cp437Font& font) {
  const TermGrid grid = ComposeCells(screen);
  ConsoleSnapshot text;
  text.mode = DisplayMode::Text;
  text.pixels = std::make_shared<PixelPlane>();
  for (size_t i = 0; i < grid.size(); ++i) {
    const TermCell& cell = grid[i];
    // The font is drawn by code page 437 byte, so the terminal's Unicode glyph is mapped back; one
    // without a counterpart shows as '?'.
    const std::optional<uint8_t> byte = UnicodeToCp437(cell.glyph);
    text.cells[i] = Cell{byte.value_or(static_cast<uint8_t>('?')), cell.fg, cell.bg, false};
  }
  text.cursorVisible = screen.cursorVisible;
  text.insertMode = screen.insertMode;
  text.cursorRow = screen.cursorRow;
  text.cursorColumn = screen.cursorColumn;
  return ComposeWindow(text, font);
}

Image ScaleNearest(const Image& image, int factor) {
  Image out(image.width * factor, image.height * factor);
  // Integer division picks the source: with factor 2, columns 6 and 7 both read column 3.
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.At(x, y) = image.At(x / factor, y / factor);
  return out;
}

Image StretchToMonitor(const Image& image) {
  // The height follows from the new width, not the old height: 640 across gives 1280, and 1280 * 3
  // / 4 is 960.
  Image out(image.width * 2, image.width * 2 * 3 / 4);
  ScalePicture(image.px.data(), image.width, image.height, image.width, out.px.data(), out.width,
               out.height, out.width);
  return out;
}

std::string WritePng(const std::string& path, const Image& image) {
  std::vector<uint8_t> rgba(image.px.size() * 4);
  for (size_t i = 0; i < image.px.size(); ++i) {
    const uint32_t p = image.px[i];
    // Shifts give R, G, B, A whatever the machine's byte order: 0xFF112233 is stored as 11 22 33
    // FF.
    rgba[4 * i] = static_cast<uint8_t>(p >> 16);
    rgba[4 * i + 1] = static_cast<uint8_t>(p >> 8);
    rgba[4 * i + 2] = static_cast<uint8_t>(p);
    rgba[4 * i + 3] = static_cast<uint8_t>(p >> 24);
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
    return path + ": " + png.message;
  }
  return {};
}

std::string ReadPng(const std::string& path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return path + ": " + png.message;
  // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on it; libpng converts grey or
  // palette files to this layout.
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) == 0) {
    return path + ": " + png.message;
  }
  // Replaced only after a full decode, so a failed read leaves the caller's image as it was.
  image = Image(static_cast<int>(png.width), static_cast<int>(png.height));
  for (size_t i = 0; i < image.px.size(); ++i) {
    image.px[i] = static_cast<uint32_t>(rgba[4 * i + 3]) << 24 |
                  static_cast<uint32_t>(rgba[4 * i]) << 16 |
                  static_cast<uint32_t>(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  }
  return {};
}

}  // namespace kc::pictures
