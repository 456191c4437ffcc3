#include "platform/terminal/TerminalKeys.h"

#include <curses.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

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
// with Ctrl and with Alt held. FND and SLT are the VT220's Find and Select, which sit where a PC
// has Home and End, and which rxvt's description names for the bytes others send for those.
struct MotionKey {
  std::string_view stem;
  uint8_t plain, ctrl, alt;
};
constexpr MotionKey kHomeKey = {"HOM", scan::kHome, scan::kCtrlHome, 151};
constexpr MotionKey kUpKey = {"UP", scan::kUp, scan::kCtrlUp, 152};
constexpr MotionKey kPageUpKey = {"PRV", scan::kPageUp, scan::kCtrlPageUp, 153};
constexpr MotionKey kLeftKey = {"LFT", scan::kLeft, scan::kCtrlLeft, 155};
constexpr MotionKey kRightKey = {"RIT", scan::kRight, scan::kCtrlRight, 157};
constexpr MotionKey kEndKey = {"END", scan::kEnd, scan::kCtrlEnd, 159};
constexpr MotionKey kDownKey = {"DN", scan::kDown, scan::kCtrlDown, 160};
constexpr MotionKey kPageDownKey = {"NXT", scan::kPageDown, scan::kCtrlPageDown, 161};
constexpr MotionKey kInsertKey = {"IC", scan::kInsert, 146, 162};
constexpr MotionKey kDeleteKey = {"DC", scan::kDelete, 147, 163};
constexpr std::array<MotionKey, 12> kMotionKeys = {{
    kHomeKey,
    kUpKey,
    kPageUpKey,
    kLeftKey,
    kRightKey,
    kEndKey,
    kDownKey,
    kPageDownKey,
    kInsertKey,
    kDeleteKey,
    {"FND", scan::kHome, scan::kCtrlHome, 151},
    {"SLT", scan::kEnd, scan::kCtrlEnd, 159},
}};

// The modifiers a terminal reports with a key, as far as a PC keyboard tells them apart.
enum class Held : uint8_t { None, Shift, Alt, Ctrl, CtrlAlt };

// xterm's modifier digit: 1 none, 2 Shift, 3 Alt, 4 Shift+Alt, 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt,
// 8 Ctrl+Alt+Shift. Shift beside Alt or Ctrl gives the same key on a PC as without it.
Held HeldOfDigit(int digit) {
  constexpr Held kHeld[8] = {Held::None, Held::Shift, Held::Alt,     Held::Alt,
                             Held::Ctrl, Held::Ctrl,  Held::CtrlAlt, Held::CtrlAlt};
  return digit >= 1 && digit <= 8 ? kHeld[digit - 1] : Held::CtrlAlt;
}

// A cursor or editing key with the modifiers held. Shift does not change these keys on a PC, and
// Ctrl+Alt combinations give no key.
std::optional<KeyEvent> MotionEvent(const MotionKey& key, Held held) {
  switch (held) {
    case Held::None:
    case Held::Shift:
      return ExtendedKey(key.plain);
    case Held::Alt:
      return ExtendedKey(key.alt);
    case Held::Ctrl:
      return ExtendedKey(key.ctrl);
    case Held::CtrlAlt:
      break;
  }
  return std::nullopt;
}

// The modified cursor keys of xterm-like terminals: "k" + stem + the xterm modifier digit; "kUP"
// and "kDN" alone are Shift+Up and Shift+Down.
std::optional<KeyEvent> DecodeModifiedMotion(std::string_view name) {
  if (name.size() < 3 || name[0] != 'k') return std::nullopt;
  std::string_view rest = name.substr(1);
  int modifier = 2;
  if (rest.back() >= '2' && rest.back() <= '8') {
    modifier = rest.back() - '0';
    rest.remove_suffix(1);
  }
  for (const MotionKey& key : kMotionKeys) {
    if (key.stem == rest) return MotionEvent(key, HeldOfDigit(modifier));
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

// Function key n with the modifiers held; Ctrl+Alt gives no key.
std::optional<KeyEvent> FunctionEvent(int n, Held held) {
  switch (held) {
    case Held::None:
      return ExtendedKey(FunctionScan(n, 0));
    case Held::Shift:
      return ExtendedKey(FunctionScan(n, 1));
    case Held::Ctrl:
      return ExtendedKey(FunctionScan(n, 2));
    case Held::Alt:
      return ExtendedKey(FunctionScan(n, 3));
    case Held::CtrlAlt:
      break;
  }
  return std::nullopt;
}

// A key of the built-in table: a cursor or editing key, or function key 1..12.
struct TableKey {
  const MotionKey* motion = nullptr;
  int function = 0;
  std::optional<KeyEvent> With(Held held) const {
    return motion != nullptr ? MotionEvent(*motion, held) : FunctionEvent(function, held);
  }
};

std::vector<KnownSequence> BuildKnownSequences() {
  std::vector<KnownSequence> out;
  const auto add = [&out](std::string bytes, const TableKey& key, Held held) {
    out.push_back({std::move(bytes), key.With(held)});
  };
  const std::string csi = "\x1b[";
  const std::string ss3 = "\x1bO";

  // CSI n ~: the VT220's editing keys (1 Find and 4 Select for Home and End, as tmux, screen and
  // the Linux console send them; 7 and 8 for rxvt's Home and End) and function keys (11-15 for
  // F1-F5 in rxvt and the VT220 mode of xterm). xterm's modifier digit goes behind a semicolon;
  // rxvt ends the sequence with $ for Shift, ^ for Ctrl and @ for Ctrl+Shift instead.
  const std::pair<int, TableKey> tildeKeys[] = {
      {1, {&kHomeKey}},   {2, {&kInsertKey}},   {3, {&kDeleteKey}},  {4, {&kEndKey}},
      {5, {&kPageUpKey}}, {6, {&kPageDownKey}}, {7, {&kHomeKey}},    {8, {&kEndKey}},
      {11, {nullptr, 1}}, {12, {nullptr, 2}},   {13, {nullptr, 3}},  {14, {nullptr, 4}},
      {15, {nullptr, 5}}, {17, {nullptr, 6}},   {18, {nullptr, 7}},  {19, {nullptr, 8}},
      {20, {nullptr, 9}}, {21, {nullptr, 10}},  {23, {nullptr, 11}}, {24, {nullptr, 12}},
  };
  for (const auto& [n, key] : tildeKeys) {
    const std::string number = csi + std::to_string(n);
    add(number + "~", key, Held::None);
    for (int digit = 2; digit <= 8; ++digit) {
      add(number + ";" + std::to_string(digit) + "~", key, HeldOfDigit(digit));
    }
    add(number + "$", key, Held::Shift);
    add(number + "^", key, Held::Ctrl);
    add(number + "@", key, Held::Ctrl);
  }

  // A final letter: the cursor keys, Home and End (CSI in xterm's normal cursor mode, SS3 in its
  // application mode) and F1-F4 (SS3). The modifier digit goes behind "1;" after CSI, or straight
  // behind SS3 as older xterms and konsole send it.
  const std::pair<char, TableKey> letterKeys[] = {
      {'A', {&kUpKey}},    {'B', {&kDownKey}},  {'C', {&kRightKey}}, {'D', {&kLeftKey}},
      {'H', {&kHomeKey}},  {'F', {&kEndKey}},   {'P', {nullptr, 1}}, {'Q', {nullptr, 2}},
      {'R', {nullptr, 3}}, {'S', {nullptr, 4}},
  };
  for (const auto& [letter, key] : letterKeys) {
    // CSI P to S without a digit are no keys (CSI P deletes characters).
    if (key.motion != nullptr) add(csi + letter, key, Held::None);
    add(ss3 + letter, key, Held::None);
    for (int digit = 2; digit <= 8; ++digit) {
      add(csi + "1;" + std::to_string(digit) + letter, key, HeldOfDigit(digit));
      add(ss3 + std::to_string(digit) + letter, key, HeldOfDigit(digit));
    }
  }

  // The Linux console's F1-F5: CSI [ A to E.
  for (int n = 1; n <= 5; ++n) {
    add(csi + "[" + static_cast<char>('A' + n - 1), {nullptr, n}, Held::None);
  }
  // rxvt's cursor keys with Shift (CSI a to d) and with Ctrl (SS3 a to d).
  const std::pair<char, const MotionKey*> rxvtArrows[] = {
      {'a', &kUpKey}, {'b', &kDownKey}, {'c', &kRightKey}, {'d', &kLeftKey}};
  for (const auto& [letter, key] : rxvtArrows) {
    add(csi + letter, {key}, Held::Shift);
    add(ss3 + letter, {key}, Held::Ctrl);
  }
  // Shift+Tab.
  out.push_back({csi + "Z", ExtendedKey(kScanTab)});
  return out;
}

}  // namespace

const std::vector<KnownSequence>& KnownKeySequences() {
  static const std::vector<KnownSequence> sequences = BuildKnownSequences();
  return sequences;
}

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
    case KEY_FIND:  // the VT220's Find and Select, where a PC has Home and End (rxvt names them)
    case KEY_SFIND:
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
    case KEY_SELECT:
      return ExtendedKey(scan::kEnd);
    case KEY_EOL:  // rxvt's Ctrl+End, "clear to the end of the line" as the PC's Ctrl+End does
      return ExtendedKey(scan::kCtrlEnd);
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
  // Codes ncurses assigns at run time to the extended capabilities of the terminal description:
  // the modified cursor keys, and a second Shift+Tab (the Linux console's kcbt2, CSI Z).
  if (name.starts_with("kcbt")) return ExtendedKey(kScanTab);
  return DecodeModifiedMotion(name);
}

void TerminalKeyDecoder::Bind(int code, const std::optional<KeyEvent>& key) {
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
        if (binding.key) out.push_back(*binding.key);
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
