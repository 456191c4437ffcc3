// Terminal input to PC key events. ncurses hands over bytes (0..255) and key codes (KEY_F(n),
// KEY_LEFT, ... and codes it assigns at run time to the modified keys of the terminal description,
// known only by their names such as "kLFT5"). These functions turn them into the character code
// and scan code a PC keyboard gives; they touch no terminal, so tests drive them from tables.
#pragma once

#include <optional>
#include <string_view>

#include "core/CodePage.h"
#include "platform/KeyEvent.h"

namespace kc {

// A key code of ncurses (>= KEY_MIN) with its keyname(): the PC key, or nothing for codes that
// are no key of the PC keyboard (KEY_RESIZE, KEY_MOUSE, keys with no PC equivalent).
std::optional<KeyEvent> DecodeKeyCode(int code, std::string_view name);

// Bytes and key codes one after the other, as wgetch returns them. Bytes below 128 are keys of
// their own; UTF-8 sequences are gathered and mapped to code page 437, characters the code page
// lacks are dropped.
class TerminalKeyDecoder {
 public:
  // One value from wgetch: a byte 0..255 or a key code with its keyname(). Returns the key the
  // value completes, if any.
  std::optional<KeyEvent> Feed(int code, std::string_view name = {});

 private:
  std::optional<KeyEvent> Byte(uint8_t byte);
  Utf8Decoder utf8_;
};

}  // namespace kc
