/*
 * Turns one SDL key-down into at most one PC key event. A scancode is first looked up as a PC scan
 * code, then MapKeyDown tries lock and modifier keys, Pause, function keys, cursor and keypad keys
 * and the editing keys in that order, and leaves what remains to the Ctrl and Alt rules. An empty
 * result means that no event comes from the key-down, either because the character will arrive as
 * text input or because the combination has no key. Everything here works from constant tables and
 * its arguments, so no state is carried from one key to the next.
 */
#include "platform/sdl/SdlKeys.h"

#include <array>

namespace kc {

namespace {

struct ScanEntry {
  SDL_Scancode sdl;
  uint8_t pc;
};

// Physical key positions and their PC scan codes (set 1). The grey cursor block shares the
// keypad's codes, as on a PC.
constexpr ScanEntry kScanTable[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_KP_ENTER, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_RCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_KP_DIVIDE, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_PRINTSCREEN, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_RALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_PAUSE, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_HOME, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_UP, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_PAGEUP, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_LEFT, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_RIGHT, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_END, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_DOWN, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_PAGEDOWN, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_INSERT, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_DELETE, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
};

// Inverts the pair list into an array indexed by SDL scancode. The array starts zeroed, so a
// scancode that is not listed reads as 0. Several scancodes may share a PC code, as Home and
// keypad 7 share 71, but a scancode listed twice would keep only its later code.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> BuildScanLookup() {
  std::array<uint8_t, SDL_NUM_SCANCODES> lookup{};
  for (const ScanEntry& e : kScanTable) lookup[e.sdl] = e.pc;
  return lookup;
}
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kScanLookup = BuildScanLookup();

// The extended codes of the cursor and editing keys: plain (and with Shift), with Ctrl, with
// Alt. 0 means the combination gives no key.
struct NavKey {
  uint8_t plain, ctrl, alt;
};

// Indexed by PC scan code 71..83: Home, Up, PgUp, (grey -), Left, (5), Right, (grey +), End,
// Down, PgDn, Ins, Del.
constexpr NavKey kNavKeys[13] = {
    {71, 119, 151}, {72, 141, 152}, {73, 132, 153}, {0, 0, 0},      {75, 115, 155},
    {0, 143, 0},    {77, 116, 157}, {0, 0, 0},      {79, 117, 159}, {80, 145, 160},
    {81, 118, 161}, {82, 146, 162}, {83, 147, 163},
};

KeyEvent Extended(uint8_t s) {
  return ExtendedKey(s);
}

using KeyDown = std::optional<KeyEvent>;

// Deliver, Nothing and TextFollows only name the outcome at each return. The last two yield the
// same empty value, so a caller cannot tell a dead combination from a key whose text is still to
// come.
KeyDown Deliver(KeyEvent e) {
  return e;
}
KeyDown Nothing() {
  return std::nullopt;
}
// A printable key: its character comes as text input.
KeyDown TextFollows() {
  return std::nullopt;
}

// Shift, Ctrl, Alt and the lock keys: a key that goes down but gives no key text.
bool IsModifierKey(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

// n runs from 1 to 12. When several modifiers are held, Alt wins over Ctrl and Ctrl over Shift. F1
// to F10 and F11 to F12 count from separate bases, so F12 is the second group's base plus 1, not
// the first group's base plus 11.
KeyDown FunctionKeyDown(int n, bool shift, bool ctrl, bool alt) {
  if (n <= 10) {
    const uint8_t base = alt     ? scan::kAltF1
                         : ctrl  ? scan::kCtrlF1
                         : shift ? scan::kShiftF1
                                 : scan::kF1;
    return Deliver(Extended(static_cast<uint8_t>(base + n - 1)));
  }
  const uint8_t base = alt     ? scan::kAltF11
                       : ctrl  ? scan::kCtrlF11
                       : shift ? scan::kShiftF11
                               : scan::kF11;
  return Deliver(Extended(static_cast<uint8_t>(base + n - 11)));
}

// pcScan must lie in 71..83, since it indexes the table without a check; every key that MapKeyDown
// sends here has such a code. Left is 75, which picks row 4: 75 plain, 115 with Ctrl, 155 with
// Alt.
KeyDown NavKeyDown(uint8_t pcScan, bool ctrl, bool alt) {
  const NavKey& k = kNavKeys[pcScan - 71];
  const uint8_t s = alt ? k.alt : ctrl ? k.ctrl : k.plain;
  // A zero entry still delivers an event, the one a lone modifier gives. Keypad 5 (code 76, row 5)
  // without Ctrl ends here, while with Ctrl it gives 143.
  return s == 0 ? Deliver(ModifierKey()) : Deliver(Extended(s));
}

// The letter a key stands for in the user's layout (its key code), else at its position.
char LetterOf(SDL_Scancode scancode, SDL_Keycode sym) {
  // SDL key codes for Latin letters are lower case whatever Shift or Caps Lock says, so this one
  // range is enough. On a French layout the key at the US Q position has the key code 'a' and
  // counts as A. A Cyrillic layout has no key code in the range, so the position decides and Ctrl
  // and Alt shortcuts keep working.
  if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<char>(sym);
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
  }
  return 0;
}

// Indexed by letter - 'a'. It leads from a letter back to its US position, so that the scan code
// reported belongs to the letter and not to the key that was pressed.
constexpr SDL_Scancode kLetterPositions[26] = {
    SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D, SDL_SCANCODE_E, SDL_SCANCODE_F,
    SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_I, SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L,
    SDL_SCANCODE_M, SDL_SCANCODE_N, SDL_SCANCODE_O, SDL_SCANCODE_P, SDL_SCANCODE_Q, SDL_SCANCODE_R,
    SDL_SCANCODE_S, SDL_SCANCODE_T, SDL_SCANCODE_U, SDL_SCANCODE_V, SDL_SCANCODE_W, SDL_SCANCODE_X,
    SDL_SCANCODE_Y, SDL_SCANCODE_Z,
};

// A printable key (letter, digit, punctuation, space) with Ctrl or Alt held.
KeyDown ControlOrAltKeyDown(SDL_Scancode scancode, SDL_Keycode sym, bool alt) {
  const uint8_t pc = PcScanCode(scancode);
  if (scancode == SDL_SCANCODE_SPACE) return Deliver(CharKey(' ', pc));
  if (const char letter = LetterOf(scancode, sym)) {
    // With the French layout's A, pressed at the US Q position, this gives 30, the code of A, and
    // not 16, the code of Q.
    const uint8_t letterScan = PcScanCode(kLetterPositions[letter - 'a']);
    if (alt) return Deliver(Extended(letterScan));
    return Deliver(CharKey(static_cast<uint8_t>(letter - 'a' + 1), letterScan));
  }
  if (alt) {
    // Alt+1..Alt+0 give 120..129, Alt+- 130, Alt+= 131; the other keys their scan code.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
      // SDL numbers the digit row 1 to 9 and then 0 without a gap, so Alt+0 is 120 + 9 = 129.
      return Deliver(Extended(static_cast<uint8_t>(120 + (scancode - SDL_SCANCODE_1))));
    }
    if (scancode == SDL_SCANCODE_MINUS) return Deliver(Extended(130));
    if (scancode == SDL_SCANCODE_EQUALS) return Deliver(Extended(131));
    return pc != 0 ? Deliver(Extended(pc)) : Nothing();
  }
  // Only Ctrl is held from here on, and the key stands for no letter. These go by position, not by
  // layout; other digits and punctuation give no key.
  switch (scancode) {
    case SDL_SCANCODE_2:
      return Deliver(Extended(3));  // Ctrl+2 (Ctrl+@): code 0, scan 3
    case SDL_SCANCODE_6:
      return Deliver(CharKey(30, pc));  // Ctrl+^
    case SDL_SCANCODE_MINUS:
      return Deliver(CharKey(31, pc));  // Ctrl+_
    case SDL_SCANCODE_LEFTBRACKET:
      return Deliver(CharKey(27, pc));
    case SDL_SCANCODE_BACKSLASH:
      return Deliver(CharKey(28, pc));
    case SDL_SCANCODE_RIGHTBRACKET:
      return Deliver(CharKey(29, pc));
    default:
      return Nothing();
  }
}

// Relies on the order of SDL's scancodes: letters run straight into digits, and Space to Slash
// holds the punctuation. Enter, Esc, Backspace and Tab lie between the two ranges and stay out.
bool IsPrintablePosition(SDL_Scancode s) {
  return (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_0) ||
         (s >= SDL_SCANCODE_SPACE && s <= SDL_SCANCODE_SLASH) || s == SDL_SCANCODE_NONUSBACKSLASH;
}

}  // namespace

// A scancode outside the array gives 0, just like one without an entry, so callers have a single
// value for no code.
uint8_t PcScanCode(SDL_Scancode scancode) {
  return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? kScanLookup[scancode] : 0;
}

std::optional<KeyEvent> MapKeyDown(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod) {
  // Each of the Shift, Ctrl and Alt masks covers the left and the right key, so either side
  // counts.
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool numLock = (mod & KMOD_NUM) != 0;
  const uint8_t pc = PcScanCode(scancode);

  // Must come before the Ctrl and Alt branch at the end, which would give nothing for these keys.
  if (IsModifierKey(scancode)) return Deliver(ModifierKey());
  // Pause shares code 70 with Scroll Lock, so it has to be told apart by its SDL scancode.
  if (scancode == SDL_SCANCODE_PAUSE) return Deliver(ctrl ? BreakKey() : ModifierKey());
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    return FunctionKeyDown(scancode - SDL_SCANCODE_F1 + 1, shift, ctrl, alt);
  }

  switch (scancode) {
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
      return NavKeyDown(pc, ctrl, alt);

    case SDL_SCANCODE_KP_0:
    case SDL_SCANCODE_KP_1:
    case SDL_SCANCODE_KP_2:
    case SDL_SCANCODE_KP_3:
    case SDL_SCANCODE_KP_4:
    case SDL_SCANCODE_KP_5:
    case SDL_SCANCODE_KP_6:
    case SDL_SCANCODE_KP_7:
    case SDL_SCANCODE_KP_8:
    case SDL_SCANCODE_KP_9:
    case SDL_SCANCODE_KP_PERIOD:
      // Digits while Num Lock is on (Shift inverts it), cursor keys otherwise; Ctrl always gives
      // the Ctrl cursor keys. Alt with the keypad gives no key.
      if (alt) return Nothing();
      // Equal flags mean cursor keys: both off, or Num Lock on with Shift inverting it. Num Lock
      // on without Shift leaves the digit to text input. Alt has already returned, hence the
      // false.
      if (ctrl || numLock == shift) return NavKeyDown(pc, ctrl, false);
      return TextFollows();

    case SDL_SCANCODE_KP_DIVIDE:
      return alt ? Deliver(Extended(164)) : ctrl ? Deliver(Extended(149)) : TextFollows();
    case SDL_SCANCODE_KP_MULTIPLY:
      return alt ? Deliver(Extended(55)) : ctrl ? Deliver(Extended(150)) : TextFollows();
    case SDL_SCANCODE_KP_MINUS:
      return alt ? Deliver(Extended(74)) : ctrl ? Deliver(Extended(142)) : TextFollows();
    case SDL_SCANCODE_KP_PLUS:
      return alt ? Deliver(Extended(78)) : ctrl ? Deliver(Extended(144)) : TextFollows();

    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      // Only Alt separates the two Enter keys; otherwise both report scan code 28.
      if (alt) return Deliver(Extended(scancode == SDL_SCANCODE_KP_ENTER ? 166 : 28));
      return Deliver(CharKey(ctrl ? 10 : 13, 28));
    case SDL_SCANCODE_ESCAPE:
      return Deliver(alt ? Extended(1) : CharKey(27, 1));
    case SDL_SCANCODE_BACKSPACE:
      return Deliver(alt ? Extended(14) : CharKey(ctrl ? 127 : 8, 14));
    case SDL_SCANCODE_TAB:
      if (alt) return Deliver(Extended(165));
      if (ctrl) return Deliver(Extended(148));
      return Deliver(shift ? Extended(15) : CharKey(9, 15));
    default:
      break;
  }

  if (ctrl || alt) {
    // The letter test also admits a key outside the printable positions when the layout puts a
    // letter on it.
    if (IsPrintablePosition(scancode) || LetterOf(scancode, sym) != 0) {
      return ControlOrAltKeyDown(scancode, sym, alt);
    }
    return Nothing();
  }
  // Printable keys and keys the table does not know: their character arrives as text input.
  return TextFollows();
}

}  // namespace kc
