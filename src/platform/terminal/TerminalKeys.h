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

// A sequence of the built-in table of terminal keys: the PC key it stands for, or nothing for a
// key that a PC keyboard does not give (Ctrl+Alt+Home), which is then taken whole and dropped
// rather than typed as the bytes behind its ESC.
struct KnownSequence {
  std::string bytes;
  std::optional<KeyEvent> key;
};

// What xterm, tmux, screen, VTE, rxvt and the Linux console send for Home, End, Insert, Delete,
// Page Up, Page Down, the cursor keys, Shift+Tab and F1..F12, plain and with Shift, Ctrl and Alt:
// CSI n ~ (1-8, 11-24) with xterm's modifiers ;2 to ;8 and rxvt's $ ^ @, CSI and SS3 with a final
// letter (A-D, H, F; SS3 P-S) and the modifier forms CSI 1;m X and SS3 m X, the Linux console's
// CSI [ A-E, rxvt's CSI a-d and SS3 a-d, CSI Z. The terminal description comes first: these are
// added only for bytes it gives no key of its own, so a terminal that TERM does not describe
// (tmux under TERM=xterm-256color sends ESC [1~ for Home) still has its keys. Each sequence once.
const std::vector<KnownSequence>& KnownKeySequences();

// The markers around pasted text in bracketed paste mode.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// Bytes and key codes one after the other, as wgetch returns them. Bytes below 128 are keys of
// their own; UTF-8 sequences are gathered and mapped to code page 437, characters the code page
// lacks give a refused key. Between the paste markers the bytes are gathered and handed on as
// pasted text once the paste ends.
class TerminalKeyDecoder {
 public:
  // Key code `code` (given to a sequence with define_key) stands for `key`; nothing: the code is
  // taken and dropped.
  void Bind(int code, const std::optional<KeyEvent>& key);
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
    std::optional<KeyEvent> key;
  };
  std::vector<Binding> bindings_;
  int pasteStartCode_ = -1;
  int pasteEndCode_ = -1;
  bool inPaste_ = false;
  std::string paste_;  // the bytes of the paste so far
  Utf8Decoder utf8_;
};

}  // namespace kc
