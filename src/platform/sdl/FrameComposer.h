// Turns a console snapshot into the 640x350 picture the window shows: text cells with their
// code page 437 glyphs, the graphics mode's pixel plane on top, blinking text and the cursor.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ConsoleSnapshot.h"
#include "platform/sdl/PsfFont.h"

namespace kc {

// The two blink phases, driven by the window's clock at about 2 Hz.
struct BlinkPhase {
  bool textVisible = true;    // blinking characters shown (else only their background)
  bool cursorVisible = true;  // the line editor's cursor shown
};

// The cursor's pixel rows within a 14-row cell: an underline in overwrite mode, the lower half
// in insert mode.
constexpr int kUnderlineTop = 11;
constexpr int kUnderlineBottom = 12;
constexpr int kHalfBlockTop = 7;
constexpr int kHalfBlockBottom = 13;

// A rectangle of cells, 0-based, rows top..bottom and columns left..right inclusive.
struct CellRect {
  int top = 0;
  int left = 0;
  int bottom = kRows - 1;
  int right = kColumns - 1;
  bool operator==(const CellRect&) const = default;
};
constexpr CellRect kAllCells{};

// Writes the picture as 0xAARRGGBB pixels, kPixelWidth x kPixelHeight, rows pitchPixels apart;
// only the pixels of the cells in `region`, which come out exactly as in the whole picture.
void ComposeFrame(const ConsoleSnapshot& screen, const Cp437Font& font, BlinkPhase phase,
                  uint32_t* out, int pitchPixels, CellRect region = kAllCells);

// The cells whose pixels differ between the picture of `before` in its blink phases and that of
// `after` in its own: the smallest rectangle holding them, all cells when the mode, palette zero
// or pixel plane changed, nothing when the pictures are the same.
std::optional<CellRect> ChangedCells(const ConsoleSnapshot& before, BlinkPhase beforePhase,
                                     const ConsoleSnapshot& after, BlinkPhase afterPhase);

// Whether the picture changes with the blink phases: a visible cursor or a blinking cell.
bool NeedsBlinking(const ConsoleSnapshot& screen);

// Whether two snapshots show the same picture in every blink phase (the version is ignored).
bool SamePicture(const ConsoleSnapshot& a, const ConsoleSnapshot& b);

}  // namespace kc
