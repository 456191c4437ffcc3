// A key as a PC keyboard gives it: a character code (0 for an extended key) and the scan code
// that the BIOS puts behind the 0 of an extended key. Front ends translate their own input into
// these events and hand them to the console's interception entry point.
#pragma once

#include <cstdint>

namespace kc {

struct KeyEvent {
  enum class Kind : uint8_t {
    Key,           // an ordinary or extended key: code and scan are meaningful
    ModifierOnly,  // Shift, Ctrl or Alt pressed alone: ends a wait, gives no key text
    Break,         // Ctrl+Break
    Refused,       // a character the code page cannot hold: the line editor rings the bell
  };
  Kind kind = Kind::Key;
  uint8_t code = 0;  // character code 1..255, or 0 for an extended key
  uint8_t scan = 0;  // PC scan code
  bool pressed = true;
  // Pasted text, not typed: only a line input takes it, and it never ends a wait.
  bool pasted = false;

  bool operator==(const KeyEvent&) const = default;
};

// PC scan codes of the extended keys (the second byte of a two-character key text).
namespace scan {
constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68
constexpr uint8_t kF10 = 68;
constexpr uint8_t kShiftF1 = 84;  // Shift+F1..F10: 84..93
constexpr uint8_t kCtrlF1 = 94;   // Ctrl+F1..F10: 94..103
constexpr uint8_t kAltF1 = 104;   // Alt+F1..F10: 104..113
constexpr uint8_t kF11 = 133;
constexpr uint8_t kF12 = 134;
constexpr uint8_t kShiftF11 = 135;
constexpr uint8_t kShiftF12 = 136;
constexpr uint8_t kCtrlF11 = 137;
constexpr uint8_t kCtrlF12 = 138;
constexpr uint8_t kAltF11 = 139;
constexpr uint8_t kAltF12 = 140;
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPageUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPageDown = 81;
constexpr uint8_t kInsert = 82;
constexpr uint8_t kDelete = 83;
constexpr uint8_t kCtrlLeft = 115;
constexpr uint8_t kCtrlRight = 116;
constexpr uint8_t kCtrlEnd = 117;
constexpr uint8_t kCtrlPageDown = 118;
constexpr uint8_t kCtrlHome = 119;
constexpr uint8_t kCtrlPageUp = 132;
constexpr uint8_t kCtrlUp = 141;
constexpr uint8_t kCtrlDown = 145;
}  // namespace scan

// The function key (1..12) that an extended scan code stands for, with or without Shift, Ctrl
// or Alt; 0 when it is no function key.
constexpr int FunctionKeyOf(uint8_t s) {
  if (s >= scan::kF1 && s <= scan::kF10) return s - scan::kF1 + 1;
  if (s >= scan::kShiftF1 && s <= scan::kShiftF1 + 9) return s - scan::kShiftF1 + 1;
  if (s >= scan::kCtrlF1 && s <= scan::kCtrlF1 + 9) return s - scan::kCtrlF1 + 1;
  if (s >= scan::kAltF1 && s <= scan::kAltF1 + 9) return s - scan::kAltF1 + 1;
  if (s >= scan::kF11 && s <= scan::kAltF12) return (s - scan::kF11) % 2 == 0 ? 11 : 12;
  return 0;
}

// Convenience constructors, used by front ends and tests.
constexpr KeyEvent CharKey(uint8_t code, uint8_t scanCode = 0) {
  return KeyEvent{KeyEvent::Kind::Key, code, scanCode, true};
}
constexpr KeyEvent ExtendedKey(uint8_t scanCode) {
  return KeyEvent{KeyEvent::Kind::Key, 0, scanCode, true};
}
// F1..F10 -> 59..68, F11 -> 133, F12 -> 134.
constexpr KeyEvent FunctionKey(int n) {
  return ExtendedKey(static_cast<uint8_t>(n <= 10 ? scan::kF1 + n - 1 : scan::kF11 + n - 11));
}
constexpr KeyEvent ModifierKey() {
  return KeyEvent{KeyEvent::Kind::ModifierOnly, 0, 0, true};
}
constexpr KeyEvent BreakKey() {
  return KeyEvent{KeyEvent::Kind::Break, 0, 0, true};
}
constexpr KeyEvent RefusedKey() {
  return KeyEvent{KeyEvent::Kind::Refused, 0, 0, true};
}
constexpr KeyEvent Pasted(KeyEvent key) {
  key.pasted = true;
  return key;
}

// The entry point through which a front end delivers key presses and releases. Called from any
// thread; must not block on the program thread.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void Intercept(const KeyEvent& event) noexcept = 0;
};

}  // namespace kc
