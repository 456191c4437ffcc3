// Terminal input to PC key events. ncurses hands over bytes (0..255) and key codes (KEY_F(n),
// KEY_LEFT, ... and codes it assigns at run time to the modified keys of the terminal description,
// known only by their names such as "kLFT5"). These functions turn them into the character code
// and scan code a PC keyboard gives; they touch no terminal, so tests drive them from tables.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CodePage.h"
#include "platform/KeyEvent.h"

namespace kc {

// A key code of ncurses (>= KEY_MIN) with its keyname(): the PC key, or nothing for codes that
// are no key of the PC keyboard (KEY_RESIZE, KEY_MOUSE, keys with no PC equivalent).
std::optional<KeyEvent> DecodeKeyCode(int code, std::string_view name);

// A byte sequence that a terminal sends for a key, which the terminal description may not list.
struct KeySequence {
  std::string_view bytes;
  KeyEvent key;
};

// The numeric keypad in the VT100 application keypad mode (which keypad(stdscr, TRUE) selects in
// xterm, tmux, screen and VTE): ESC O p..y for the digits, the decimal point, Enter and the
// operators, as the characters they stand for with Num Lock on. With Num Lock off the keypad
// sends the cursor keys, which the terminal description lists.
extern const std::array<KeySequence, 18> kKeypadSequences;

// The markers around pasted text in bracketed paste mode.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// Bytes and key codes one after the other, as wgetch returns them. Bytes below 128 are keys of
// their own; UTF-8 sequences are gathered and mapped to code page 437, characters the code page
// lacks give a refused key. Between the paste markers the bytes are gathered and handed on as
// pasted text once the paste ends.
class TerminalKeyDecoder {
 public:
  // Key code `code` (given to a sequence with define_key) stands for `key`.
  void Bind(int code, const KeyEvent& key);
  // The key codes given to the two paste markers.
  void BindPaste(int startCode, int endCode);

  // One value from wgetch: a byte 0..255 or a key code with its keyname(). Appends the keys the
  // value completes, if any.
  void Feed(int code, std::string_view name, std::vector<KeyEvent>& out);
  // Whether a paste has begun and not yet ended.
  bool InPaste() const { return inPaste_; }

  // A paste longer than this is cut off there: no line input takes more than 13 lines of 255.
  static constexpr size_t kMaxPasteBytes = size_t{64} * 1024;

 private:
  void Byte(uint8_t byte, std::vector<KeyEvent>& out);
  struct Binding {
    int code = 0;
    KeyEvent key;
  };
  std::vector<Binding> bindings_;
  int pasteStartCode_ = -1;
  int pasteEndCode_ = -1;
  bool inPaste_ = false;
  std::string paste_;  // the bytes of the paste so far
  Utf8Decoder utf8_;
};

}  // namespace kc
