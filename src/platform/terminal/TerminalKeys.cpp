#include "platform/terminal/TerminalKeys.h"

#include <curses.h>

#include <array>
#include <cstdint>

#include "core/CodePage.h"
#include "platform/frontend/TextKeys.h"

namespace kc {
namespace {

// The scan codes of the ordinary keys that carry one besides their character code.
constexpr uint8_t kScanEsc = 1;
constexpr uint8_t kScanBackspace = 14;
constexpr uint8_t kScanTab = 15;
constexpr uint8_t kScanEnter = 28;
constexpr uint8_t kScanCtrlAt = 3;  // Ctrl+2 / Ctrl+@ gives code 0 with this scan code

// The editing and cursor keys: their terminfo name stem, the plain scan code and the scan codes
// with Ctrl and with Alt held.
struct MotionKey {
  std::string_view stem;
  uint8_t plain, ctrl, alt;
};
constexpr std::array<MotionKey, 10> kMotionKeys = {{
    {"HOM", scan::kHome, scan::kCtrlHome, 151},
    {"UP", scan::kUp, scan::kCtrlUp, 152},
    {"PRV", scan::kPageUp, scan::kCtrlPageUp, 153},
    {"LFT", scan::kLeft, scan::kCtrlLeft, 155},
    {"RIT", scan::kRight, scan::kCtrlRight, 157},
    {"END", scan::kEnd, scan::kCtrlEnd, 159},
    {"DN", scan::kDown, scan::kCtrlDown, 160},
    {"NXT", scan::kPageDown, scan::kCtrlPageDown, 161},
    {"IC", scan::kInsert, 146, 162},
    {"DC", scan::kDelete, 147, 163},
}};

// The modified cursor keys of xterm-like terminals: "k" + stem + the xterm modifier digit
// (2 Shift, 3 Alt, 4 Shift+Alt, 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt); "kUP" and "kDN" alone are
// Shift+Up and Shift+Down. Shift does not change these keys on a PC.
std::optional<KeyEvent> DecodeModifiedMotion(std::string_view name) {
  if (name.size() < 3 || name[0] != 'k') return std::nullopt;
  std::string_view rest = name.substr(1);
  int modifier = 2;
  if (rest.back() >= '2' && rest.back() <= '8') {
    modifier = rest.back() - '0';
    rest.remove_suffix(1);
  }
  for (const MotionKey& key : kMotionKeys) {
    if (key.stem != rest) continue;
    switch (modifier) {
      case 2:
        return ExtendedKey(key.plain);
      case 3:
      case 4:
        return ExtendedKey(key.alt);
      case 5:
      case 6:
        return ExtendedKey(key.ctrl);
      default:
        return std::nullopt;  // Ctrl+Alt combinations give no key on a PC
    }
  }
  return std::nullopt;
}

// F1..F12 as plain, Shift, Ctrl and Alt scan codes.
uint8_t FunctionScan(int n, int modifier /* 0 plain, 1 Shift, 2 Ctrl, 3 Alt */) {
  if (n <= 10) {
    constexpr uint8_t kFirst[4] = {scan::kF1, scan::kShiftF1, scan::kCtrlF1, scan::kAltF1};
    return static_cast<uint8_t>(kFirst[modifier] + n - 1);
  }
  return static_cast<uint8_t>(scan::kF11 + 2 * modifier + (n - 11));
}

}  // namespace

// The PC keypad's scan codes go with the characters: 7 8 9 - / 4 5 6 + / 1 2 3 / 0 . on 71..83,
// * on 55, / on 53 and Enter on 28.
const std::array<KeySequence, 18> kKeypadSequences = {{
    {"\x1bOp", CharKey('0', 82)},
    {"\x1bOq", CharKey('1', 79)},
    {"\x1bOr", CharKey('2', 80)},
    {"\x1bOs", CharKey('3', 81)},
    {"\x1bOt", CharKey('4', 75)},
    {"\x1bOu", CharKey('5', 76)},
    {"\x1bOv", CharKey('6', 77)},
    {"\x1bOw", CharKey('7', 71)},
    {"\x1bOx", CharKey('8', 72)},
    {"\x1bOy", CharKey('9', 73)},
    {"\x1bOn", CharKey('.', 83)},
    {"\x1bOl", CharKey(',', 83)},  // the VT100 keypad's comma, where a PC has its point
    {"\x1bOM", CharKey(13, kScanEnter)},
    {"\x1bOk", CharKey('+', 78)},
    {"\x1bOm", CharKey('-', 74)},
    {"\x1bOj", CharKey('*', 55)},
    {"\x1bOo", CharKey('/', 53)},
    {"\x1bOX", CharKey('=', 13)},
}};

std::optional<KeyEvent> DecodeKeyCode(int code, std::string_view name) {
  // The function keys: terminfo numbers the modified ones on, twelve at a time: Shift F13..F24,
  // Ctrl F25..F36, Ctrl+Shift F37..F48, Alt F49..F60, Alt+Shift F61..F63.
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    const int index = code - KEY_F(1);  // 0..62
    const int n = index % 12 + 1;
    constexpr int kModifierOfGroup[6] = {0, 1, 2, 2, 3, 3};  // Ctrl+Shift as Ctrl, Alt+Shift as Alt
    return ExtendedKey(FunctionScan(n, kModifierOfGroup[index / 12]));
  }
  switch (code) {
    case KEY_HOME:
    case KEY_A1:
    case KEY_SHOME:
      return ExtendedKey(scan::kHome);
    case KEY_UP:
    case KEY_SR:
      return ExtendedKey(scan::kUp);
    case KEY_PPAGE:
    case KEY_A3:
    case KEY_SPREVIOUS:
      return ExtendedKey(scan::kPageUp);
    case KEY_LEFT:
    case KEY_SLEFT:
      return ExtendedKey(scan::kLeft);
    case KEY_RIGHT:
    case KEY_SRIGHT:
      return ExtendedKey(scan::kRight);
    case KEY_END:
    case KEY_C1:
    case KEY_SEND:
      return ExtendedKey(scan::kEnd);
    case KEY_DOWN:
    case KEY_SF:
      return ExtendedKey(scan::kDown);
    case KEY_NPAGE:
    case KEY_C3:
    case KEY_SNEXT:
      return ExtendedKey(scan::kPageDown);
    case KEY_IC:
    case KEY_SIC:
      return ExtendedKey(scan::kInsert);
    case KEY_DC:
    case KEY_SDC:
      return ExtendedKey(scan::kDelete);
    case KEY_BACKSPACE:
      return CharKey(8, kScanBackspace);
    case KEY_ENTER:
      return CharKey(13, kScanEnter);
    case KEY_BTAB:
      return ExtendedKey(kScanTab);  // Shift+Tab
    default:
      break;
  }
  // Codes ncurses assigns at run time to the extended capabilities of the terminal description.
  return DecodeModifiedMotion(name);
}

void TerminalKeyDecoder::Bind(int code, const KeyEvent& key) {
  for (Binding& binding : bindings_) {
    if (binding.code == code) {
      binding.key = key;
      return;
    }
  }
  bindings_.push_back({code, key});
}

void TerminalKeyDecoder::BindPaste(int startCode, int endCode) {
  pasteStartCode_ = startCode;
  pasteEndCode_ = endCode;
}

void TerminalKeyDecoder::Feed(int code, std::string_view name, std::vector<KeyEvent>& out) {
  if (code < 0) return;
  if (inPaste_) {
    if (code == pasteEndCode_) {
      inPaste_ = false;
      AppendPastedKeys(paste_, out);
      paste_.clear();
    } else if (code <= 0xFF && paste_.size() < kMaxPasteBytes) {
      paste_.push_back(static_cast<char>(code));
    }
    return;  // key codes inside a paste are no keys pressed
  }
  if (code == pasteStartCode_) {
    inPaste_ = true;
    utf8_.Reset();
    return;
  }
  if (code == pasteEndCode_) return;  // an end without a start
  if (code > 0xFF) {
    utf8_.Reset();  // a key code cuts a broken UTF-8 sequence short
    for (const Binding& binding : bindings_) {
      if (binding.code == code) {
        out.push_back(binding.key);
        return;
      }
    }
    if (const auto key = DecodeKeyCode(code, name)) out.push_back(*key);
    return;
  }
  Byte(static_cast<uint8_t>(code), out);
}

void TerminalKeyDecoder::Byte(uint8_t byte, std::vector<KeyEvent>& out) {
  const std::optional<char32_t> u = utf8_.Feed(byte);
  if (!u) return;
  if (*u >= 0x80) {
    AppendTypedKeys(*u, out);
    return;
  }
  switch (*u) {
    case 0:
      out.push_back(ExtendedKey(kScanCtrlAt));
      break;
    case 8:
    case 127:
      out.push_back(CharKey(8, kScanBackspace));  // terminals send either for Backspace
      break;
    case 9:
      out.push_back(CharKey(9, kScanTab));
      break;
    case 13:
      out.push_back(CharKey(13, kScanEnter));
      break;
    case 27:
      out.push_back(CharKey(27, kScanEsc));
      break;
    default:
      out.push_back(CharKey(byte));
      break;
  }
}

}  // namespace kc
