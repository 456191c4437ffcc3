/*
 * Paints a console snapshot's cells as 32-bit pixels and works out which cells must be repainted
 * between two snapshots. ComposeFrame paints in layers, characters first, then the line drawing,
 * then the cursor, and keeps each layer within the requested cells. ChangedCells and SamePicture
 * decide from the snapshots alone, without looking at pixels. They must therefore follow the same
 * rules as ComposeFrame: a new input to the painting that they don't compare would leave stale
 * cells on the screen.
 */
#include "platform/sdl/FrameComposer.h"

#include <algorithm>

#include "platform/Palette.h"

namespace kc {

namespace {

constexpr std::array<uint32_t, 16> BuildArgbPalette() {
  std::array<uint32_t, 16> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = ToArgb(kPcPalette[i]);
  return out;
}
constexpr std::array<uint32_t, 16> kArgb = BuildArgbPalette();

// Where pixel (x, y) lies in a frame of pitchPixels pixels a row.
size_t FrameOffset(int x, int y, int pitchPixels) {
  // Both factors are widened before the multiplication, so it is not done in int. Pixel (16, 17)
  // at a pitch of 640 gives 17 * 640 + 16 = 10896.
  return static_cast<size_t>(y) * static_cast<size_t>(pitchPixels) + static_cast<size_t>(x);
}

}  // namespace

void ComposeFrame(const ConsoleSnapshot& screen, const Cp437Font& font, BlinkPhase phase,
                  uint32_t* out, int pitchPixels, CellRect region) {
  const bool graphics = screen.mode == DisplayMode::Graphics;
  // In the graphics mode index 0 is shown through its palette entry; text mode has no palette.
  std::array<uint32_t, 16> colours = kArgb;
  // The mask keeps the index within the 16 colours. The cells use this table too, so a cell with
  // background 0 changes along with the palette entry.
  if (graphics) colours[0] = kArgb[screen.paletteZero & 15];

  for (int row = region.top; row <= region.bottom; ++row) {
    for (int column = region.left; column <= region.right; ++column) {
      const Cell& cell = screen.cells[CellIndex(row, column)];
      const uint32_t bg = colours[cell.bg & 15];
      // A hidden character is painted in its background colour rather than skipped, because the
      // buffer may still hold the glyph from the other phase.
      const uint32_t fg = (cell.blink && !phase.textVisible) ? bg : colours[cell.fg & 15];
      const auto& glyph = font.glyphs[cell.ch];
      for (int y = 0; y < kCellHeight; ++y) {
        // The offset counts from the picture's corner, not the region's, so out must point at
        // pixel (0, 0) even for a partial repaint.
        uint32_t* dst = out + FrameOffset(column * kCellWidth, row * kCellHeight + y, pitchPixels);
        const uint8_t bits = glyph[static_cast<size_t>(y)];
        for (int x = 0; x < kCellWidth; ++x) dst[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }

  // The line drawing lies on top of the characters.
  if (graphics && screen.pixels) {
    const uint8_t* src = screen.pixels->px.data();
    const int left = region.left * kCellWidth;
    // One past the last pixel: the region's right column is inclusive, hence the + 1.
    const int right = (region.right + 1) * kCellWidth;
    for (int y = region.top * kCellHeight; y < (region.bottom + 1) * kCellHeight; ++y) {
      uint32_t* dst = out + FrameOffset(0, y, pitchPixels);
      const uint8_t* line = src + PixelIndex(0, y);
      for (int x = left; x < right; ++x) {
        // Value 0 is transparent and lets the character show through. The test comes before the
        // mask, so a value of 16 would still be drawn, in colour 0.
        if (line[x] != 0) dst[x] = colours[line[x] & 15];
      }
    }
  }

  if (screen.cursorVisible && phase.cursorVisible) {
    const int row = std::clamp(screen.cursorRow, 1, kRows) - 1;
    const int column = screen.VisibleCursorColumn() - 1;
    // A cursor outside the region is left alone, since callers expect no pixels to change beyond
    // it.
    if (row < region.top || row > region.bottom || column < region.left || column > region.right) {
      return;
    }
    const Cell& cell = screen.cells[CellIndex(row, column)];
    const uint32_t colour = colours[cell.fg & 15];
    const int top = screen.insertMode ? kHalfBlockTop : kUnderlineTop;
    const int bottom = screen.insertMode ? kHalfBlockBottom : kUnderlineBottom;
    for (int y = top; y <= bottom; ++y) {
      uint32_t* dst = out + FrameOffset(column * kCellWidth, row * kCellHeight + y, pitchPixels);
      std::fill(dst, dst + kCellWidth, colour);
    }
  }
}

namespace {

// A cell as its picture shows it in a blink phase: a blinking character hidden in the off phase.
bool SameShownCell(const Cell& a, BlinkPhase pa, const Cell& b, BlinkPhase pb) {
  const bool aHidden = a.blink && !pa.textVisible;
  const bool bHidden = b.blink && !pb.textVisible;
  // Two hidden characters look alike when their backgrounds match, whatever their letters and
  // foregrounds. When both are shown, the blink flag itself makes no difference to the pixels.
  if (aHidden || bHidden) return aHidden && bHidden && a.bg == b.bg;
  return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg;
}

struct ShownCursor {
  bool shown = false;
  int row = 0;  // 0-based
  int column = 0;
  bool insert = false;
  bool operator==(const ShownCursor&) const = default;
};

ShownCursor CursorOf(const ConsoleSnapshot& s, BlinkPhase phase) {
  // The default value stands for any hidden cursor, so two hidden cursors compare equal even when
  // their positions differ.
  if (!s.cursorVisible || !phase.cursorVisible) return {};
  return {true, std::clamp(s.cursorRow, 1, kRows) - 1, s.VisibleCursorColumn() - 1, s.insertMode};
}

// Grows the rectangle just enough to hold the cell. Adding (2, 5) and then (4, 3) gives rows 2 to
// 4 and columns 3 to 5.
void Include(std::optional<CellRect>& rect, int row, int column) {
  if (!rect) {
    rect = CellRect{row, column, row, column};
    return;
  }
  rect->top = std::min(rect->top, row);
  rect->bottom = std::max(rect->bottom, row);
  rect->left = std::min(rect->left, column);
  rect->right = std::max(rect->right, column);
}

}  // namespace

std::optional<CellRect> ChangedCells(const ConsoleSnapshot& before, BlinkPhase beforePhase,
                                     const ConsoleSnapshot& after, BlinkPhase afterPhase) {
  if (before.mode != after.mode) return kAllCells;
  if (after.mode == DisplayMode::Graphics) {
    if (before.paletteZero != after.paletteZero) return kAllCells;
    // The same plane object needs no comparison; two different ones are compared by content, and a
    // plane on one side only counts as a change.
    if (before.pixels != after.pixels &&
        (!before.pixels || !after.pixels || before.pixels->px != after.pixels->px)) {
      return kAllCells;
    }
  }
  std::optional<CellRect> changed;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const size_t i = CellIndex(row, column);
      // Equal cells can be skipped only while the text phase is the same, because an unchanged
      // blinking cell still looks different once the phase flips.
      if (before.cells[i] == after.cells[i] && beforePhase.textVisible == afterPhase.textVisible) {
        continue;
      }
      if (!SameShownCell(before.cells[i], beforePhase, after.cells[i], afterPhase)) {
        Include(changed, row, column);
      }
    }
  }
  const ShownCursor a = CursorOf(before, beforePhase);
  const ShownCursor b = CursorOf(after, afterPhase);
  // A moved cursor touches two cells: the old one must be repainted to erase it and the new one to
  // show it.
  if (a != b) {
    if (a.shown) Include(changed, a.row, a.column);
    if (b.shown) Include(changed, b.row, b.column);
  }
  return changed;
}

bool NeedsBlinking(const ConsoleSnapshot& screen) {
  if (screen.cursorVisible) return true;
  return std::any_of(screen.cells.begin(), screen.cells.end(),
                     [](const Cell& c) { return c.blink; });
}

// Takes no blink phase, so it compares the state behind the picture. The position and shape of a
// cursor that is off are ignored, as is palette zero outside the graphics mode.
bool SamePicture(const ConsoleSnapshot& a, const ConsoleSnapshot& b) {
  if (a.mode != b.mode || a.cursorVisible != b.cursorVisible) return false;
  if (a.cursorVisible && (a.insertMode != b.insertMode || a.cursorRow != b.cursorRow ||
                          a.VisibleCursorColumn() != b.VisibleCursorColumn())) {
    return false;
  }
  if (a.mode == DisplayMode::Graphics) {
    if (a.paletteZero != b.paletteZero) return false;
    // The console copies its pixel plane before changing one that a snapshot still shares.
    if (a.pixels != b.pixels && (!a.pixels || !b.pixels || a.pixels->px != b.pixels->px)) {
      return false;
    }
  }
  return a.cells == b.cells;
}

}  // namespace kc
