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

// Maps a key-down. mod holds SDL_Keymod bits (Shift, Ctrl, Alt, Num Lock, Caps Lock). Gives the
// non-text keys (function, cursor and editing keys, Enter, Esc, Backspace, Tab), every
// combination of a printable key with Ctrl or Alt, Shift, Ctrl or Alt alone (ModifierOnly) and
// Ctrl+Break; nothing for a printable key pressed without Ctrl and Alt, whose character arrives
// as text input in the user's keyboard layout.
std::optional<KeyEvent> MapKeyDown(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod);

// Whether text input that arrives while the modifiers `mod` are held is the key typed. With Ctrl
// or Alt held the key-down was the key, and its text (if any) must not come a second time.
constexpr bool TextInputIsKey(uint16_t mod) {
  return (mod & (KMOD_CTRL | KMOD_ALT)) == 0;
}

// The PC scan code (set 1, the US layout) of the key at this position; 0 when it has none.
uint8_t PcScanCode(SDL_Scancode scancode);

}  // namespace kc
