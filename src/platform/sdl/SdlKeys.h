// SDL keyboard input turned into the keys of a PC keyboard. Pure functions over SDL's scancodes,
// key codes and modifier bits, so that the whole mapping is tested from tables without a window.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/KeyEvent.h"

namespace kc {

// What one SDL key-down stands for.
struct KeyDownResult {
  // The key to deliver now: the non-text keys (function, cursor and editing keys, Enter, Esc,
  // Backspace, Tab), every combination with Ctrl or Alt, Shift, Ctrl or Alt alone, Ctrl+Break.
  std::optional<KeyEvent> event;
  // The text input that this key press makes is the key: printable keys pressed without Ctrl or
  // Alt arrive as text (already in the keyboard layout) and must not be sent twice. When false,
  // any text the press makes is dropped.
  bool takeText = false;
};

// Maps a key-down. mod holds SDL_Keymod bits (Shift, Ctrl, Alt, Num Lock, Caps Lock).
KeyDownResult MapKeyDown(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod);

// The PC scan code (set 1, the US layout) of the key at this position; 0 when it has none.
uint8_t PcScanCode(SDL_Scancode scancode);

// The code page 437 bytes of a UTF-8 text; characters the code page lacks, code 0 and malformed
// bytes are dropped.
std::string TextToCp437(std::string_view utf8);

}  // namespace kc
