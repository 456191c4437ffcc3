// Turns a console snapshot into the 640x350 picture the window shows: text cells with their
// code page 437 glyphs, the graphics mode's pixel plane on top, blinking text and the cursor.
#pragma once

#include <cstdint>

#include "platform/Screen.h"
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

// Writes the picture as 0xAARRGGBB pixels, kPixelWidth x kPixelHeight, rows pitchPixels apart.
void ComposeFrame(const Screen& screen, const Cp437Font& font, BlinkPhase phase, uint32_t* out,
                  int pitchPixels);

// Whether the picture changes with the blink phases: a visible cursor or a blinking cell.
bool NeedsBlinking(const Screen& screen);

// Whether two snapshots show the same picture in every blink phase (the version is ignored).
bool SamePicture(const Screen& a, const Screen& b);

}  // namespace kc
