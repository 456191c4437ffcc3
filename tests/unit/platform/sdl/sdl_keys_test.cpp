// SDL key-downs mapped to the keys of a PC keyboard.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/sdl/SdlKeys.h"

namespace kc {
namespace {

// Checks how a key-down splits between two routes: an event from MapKeyDown, or text input that
// TextInputIsKey lets through. A table of single keys runs through Outcome, which turns either
// route into a short string to compare. A sweep over all scancodes then checks that no key takes
// both routes, with MakesText as the test's own account of which keys type something. The last
// test covers PcScanCode alone, for distinct codes in the typing block and 0 where there is none.
constexpr uint16_t kNone = KMOD_NONE;
constexpr uint16_t kShift = KMOD_LSHIFT;
constexpr uint16_t kCtrl = KMOD_LCTRL;
constexpr uint16_t kAlt = KMOD_LALT;
constexpr uint16_t kNum = KMOD_NUM;

// Turns an event into a string so that one table column can hold every kind of result and a failed
// comparison prints readable text. Code and scan are printed for a Key event alone; the other
// kinds are named without them.
std::string Describe(const std::optional<KeyEvent>& e) {
  if (!e) return "none";
  switch (e->kind) {
    case KeyEvent::Kind::ModifierOnly:
      return "modifier";
    case KeyEvent::Kind::Break:
      return "break";
    case KeyEvent::Kind::Refused:
      return "refused";
    case KeyEvent::Kind::Key:
      break;
  }
  return std::to_string(e->code) + "," + std::to_string(e->scan);
}

// One row of the table. The scancode is the key's position and sym is what the layout puts there;
// they disagree in the rows where the position of Q types an A, which expect scan 30, the code of
// A, and not 16.
struct Case {
  SDL_Scancode scancode;
  SDL_Keycode sym;
  uint16_t mod;
  const char* expected;  // "code,scan", "modifier", "break", "text" (arrives as text), "none"
};

// What a key-down comes to: its event, or its text input, or nothing.
std::string Outcome(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod) {
  // The event is looked at first, so "text" means that there was no event and the modifiers let
  // text through. It does not show that the key types anything: a key without text or event gives
  // "none" only while Ctrl or Alt is held, which is why the LGUI row uses Ctrl.
  const std::optional<KeyEvent> e = MapKeyDown(scancode, sym, mod);
  if (e) return Describe(e);
  return TextInputIsKey(mod) ? "text" : "none";
}

TEST(MapKeyDown, GivesThePcKeyTexts) {
  // An expected "code,scan" with code 0 is a key without a character, told apart by its scan
  // value. F1 to F10 occupy runs of ten: 59 to 68 plain, 84 to 93 with Shift, from 94 with Ctrl
  // and 104 to 113 with Alt. F11 and F12 follow in pairs from 133 to 140. Ctrl with a letter gives
  // its place in the alphabet, so C is code 3, and Alt takes precedence when Ctrl is held too.
  const Case cases[] = {
      // Function keys, plain and with Shift, Ctrl, Alt.
      {SDL_SCANCODE_F1, SDLK_F1, kNone, "0,59"},
      {SDL_SCANCODE_F10, SDLK_F10, kNone, "0,68"},
      {SDL_SCANCODE_F1, SDLK_F1, kShift, "0,84"},
      {SDL_SCANCODE_F10, SDLK_F10, kShift, "0,93"},
      {SDL_SCANCODE_F1, SDLK_F1, kCtrl, "0,94"},
      {SDL_SCANCODE_F1, SDLK_F1, kAlt, "0,104"},
      {SDL_SCANCODE_F10, SDLK_F10, kAlt, "0,113"},
      {SDL_SCANCODE_F11, SDLK_F11, kNone, "0,133"},
      {SDL_SCANCODE_F12, SDLK_F12, kNone, "0,134"},
      {SDL_SCANCODE_F11, SDLK_F11, kShift, "0,135"},
      {SDL_SCANCODE_F12, SDLK_F12, kShift, "0,136"},
      {SDL_SCANCODE_F11, SDLK_F11, kCtrl, "0,137"},
      {SDL_SCANCODE_F12, SDLK_F12, kCtrl, "0,138"},
      {SDL_SCANCODE_F11, SDLK_F11, kAlt, "0,139"},
      {SDL_SCANCODE_F12, SDLK_F12, kAlt, "0,140"},
      // Cursor and editing keys, with Ctrl.
      {SDL_SCANCODE_HOME, SDLK_HOME, kNone, "0,71"},
      {SDL_SCANCODE_UP, SDLK_UP, kNone, "0,72"},
      {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, kNone, "0,73"},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, kNone, "0,75"},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, kNone, "0,77"},
      {SDL_SCANCODE_END, SDLK_END, kNone, "0,79"},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, kNone, "0,80"},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kNone, "0,81"},
      {SDL_SCANCODE_INSERT, SDLK_INSERT, kNone, "0,82"},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, kNone, "0,83"},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, kShift, "0,75"},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, kCtrl, "0,115"},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, kCtrl, "0,116"},
      {SDL_SCANCODE_END, SDLK_END, kCtrl, "0,117"},
      {SDL_SCANCODE_HOME, SDLK_HOME, kCtrl, "0,119"},
      {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, kCtrl, "0,132"},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kCtrl, "0,118"},
      {SDL_SCANCODE_UP, SDLK_UP, kCtrl, "0,141"},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, kCtrl, "0,145"},
      {SDL_SCANCODE_HOME, SDLK_HOME, kAlt, "0,151"},
      // Enter, Esc, Backspace, Tab.
      {SDL_SCANCODE_RETURN, SDLK_RETURN, kNone, "13,28"},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, kShift, "13,28"},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, kCtrl, "10,28"},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kNone, "13,28"},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kCtrl, "10,28"},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, kNone, "27,1"},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, kAlt, "0,1"},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kNone, "8,14"},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kCtrl, "127,14"},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kAlt, "0,14"},
      {SDL_SCANCODE_TAB, SDLK_TAB, kNone, "9,15"},
      {SDL_SCANCODE_TAB, SDLK_TAB, kShift, "0,15"},
      {SDL_SCANCODE_TAB, SDLK_TAB, kCtrl, "0,148"},
      // Letters: text on their own, control codes with Ctrl, scan codes with Alt.
      {SDL_SCANCODE_A, SDLK_a, kNone, "text"},
      {SDL_SCANCODE_A, SDLK_a, kShift, "text"},
      {SDL_SCANCODE_A, SDLK_a, kCtrl, "1,30"},
      {SDL_SCANCODE_C, SDLK_c, kCtrl, "3,46"},
      {SDL_SCANCODE_C, SDLK_c, kCtrl | kShift, "3,46"},
      {SDL_SCANCODE_T, SDLK_t, kCtrl, "20,20"},
      {SDL_SCANCODE_Z, SDLK_z, kCtrl, "26,44"},
      {SDL_SCANCODE_A, SDLK_a, kAlt, "0,30"},
      {SDL_SCANCODE_Q, SDLK_q, kAlt, "0,16"},
      {SDL_SCANCODE_M, SDLK_m, kAlt, "0,50"},
      {SDL_SCANCODE_M, SDLK_m, kAlt | kCtrl, "0,50"},
      // A layout where the key at the position of Q types an A: the letter counts.
      {SDL_SCANCODE_Q, SDLK_a, kCtrl, "1,30"},
      {SDL_SCANCODE_Q, SDLK_a, kAlt, "0,30"},
      // Digits and punctuation.
      {SDL_SCANCODE_1, SDLK_1, kNone, "text"},
      {SDL_SCANCODE_SLASH, SDLK_SLASH, kShift, "text"},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, kNone, "text"},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, kCtrl, "32,57"},
      {SDL_SCANCODE_1, SDLK_1, kAlt, "0,120"},
      {SDL_SCANCODE_0, SDLK_0, kAlt, "0,129"},
      {SDL_SCANCODE_MINUS, SDLK_MINUS, kAlt, "0,130"},
      {SDL_SCANCODE_EQUALS, SDLK_EQUALS, kAlt, "0,131"},
      {SDL_SCANCODE_2, SDLK_2, kCtrl, "0,3"},
      {SDL_SCANCODE_6, SDLK_6, kCtrl, "30,7"},
      {SDL_SCANCODE_MINUS, SDLK_MINUS, kCtrl, "31,12"},
      {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, kCtrl, "27,26"},
      {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, kCtrl, "28,43"},
      {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, kCtrl, "29,27"},
      {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, kCtrl, "none"},
      {SDL_SCANCODE_3, SDLK_3, kCtrl, "none"},
      // The keypad: digits with Num Lock (Shift inverts it), cursor keys without.
      {SDL_SCANCODE_KP_7, SDLK_KP_7, kNum, "text"},
      {SDL_SCANCODE_KP_7, SDLK_KP_7, kNone, "0,71"},
      {SDL_SCANCODE_KP_7, SDLK_KP_7, kNum | kShift, "0,71"},
      {SDL_SCANCODE_KP_7, SDLK_KP_7, kShift, "text"},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, kNone, "0,72"},
      {SDL_SCANCODE_KP_4, SDLK_KP_4, kNone, "0,75"},
      {SDL_SCANCODE_KP_6, SDLK_KP_6, kNone, "0,77"},
      {SDL_SCANCODE_KP_1, SDLK_KP_1, kNone, "0,79"},
      {SDL_SCANCODE_KP_3, SDLK_KP_3, kNone, "0,81"},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, kNone, "0,82"},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, kNone, "0,83"},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, kNum, "text"},
      {SDL_SCANCODE_KP_4, SDLK_KP_4, kNum | kCtrl, "0,115"},
      {SDL_SCANCODE_KP_5, SDLK_KP_5, kNone, "modifier"},
      {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, kNone, "text"},
      {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, kNum, "text"},
      {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, kCtrl, "0,150"},
      // Keys that give no key text: Shift, Ctrl, Alt alone, the locks; Ctrl+Break.
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, kShift, "modifier"},
      {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, kShift, "modifier"},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, kCtrl, "modifier"},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, kCtrl, "modifier"},
      {SDL_SCANCODE_LALT, SDLK_LALT, kAlt, "modifier"},
      {SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT, "modifier"},
      {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, "modifier"},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, kCtrl, "break"},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, kNone, "modifier"},
      // Keys the PC keyboard does not have.
      {SDL_SCANCODE_LGUI, SDLK_LGUI, kCtrl, "none"},
  };
  for (const Case& c : cases) {
    // Outcome returns a std::string, so this compares contents and not pointers. EXPECT lets the
    // remaining rows run after a failure, and the key name and modifier bits identify the row that
    // failed.
    EXPECT_EQ(Outcome(c.scancode, c.sym, c.mod), c.expected)
        << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
  }
}

// States which keys type a character, independently of the mapping under test. Ctrl and Alt are
// left out of the decision on purpose of the caller, which asks TextInputIsKey about them.
bool MakesText(SDL_Scancode s, uint16_t mod) {
  // The ranges rely on the order of SDL's scancodes: A to Z, then 1 to 9 and 0, lie together, and
  // Enter, Escape, Backspace and Tab fall in the gap before Space.
  const bool typing = (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_0) ||
                      (s >= SDL_SCANCODE_SPACE && s <= SDL_SCANCODE_SLASH) ||
                      s == SDL_SCANCODE_NONUSBACKSLASH;
  const bool keypadSign = s == SDL_SCANCODE_KP_DIVIDE || s == SDL_SCANCODE_KP_MULTIPLY ||
                          s == SDL_SCANCODE_KP_MINUS || s == SDL_SCANCODE_KP_PLUS;
  // An exclusive or: Num Lock or Shift gives digits, both or neither give cursor keys. Each mask
  // is reduced to a bool first because the two masks use different bits. SDL places 0 and the
  // period after 9, so the range covers all eleven keys.
  const bool keypadDigit = (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_PERIOD) &&
                           ((mod & KMOD_NUM) != 0) != ((mod & KMOD_SHIFT) != 0);
  return typing || keypadSign || keypadDigit;
}

TEST(MapKeyDown, KeysThatMakeTextAreNeverAlsoDelivered) {
  // Every position with every combination of Shift, Ctrl, Alt and Num Lock: a key that makes
  // text is left to its text (no event) unless Ctrl or Alt is held, when its text is dropped;
  // with Ctrl or Alt every letter is a key of its own.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    const auto scancode = static_cast<SDL_Scancode>(sc);
    // Combining two uint16_t values yields an int, and the braced list needs a single element
    // type, hence the casts.
    for (uint16_t mod : {kNone, kShift, kCtrl, kAlt, kNum, uint16_t(kNum | kShift),
                         uint16_t(kCtrl | kShift), uint16_t(kCtrl | kAlt), uint16_t(KMOD_CAPS)}) {
      // Also skips the keypad digits whenever they act as cursor keys, since those are expected to
      // deliver an event.
      if (!MakesText(scancode, mod)) continue;
      // The sym comes from SDL's current layout, so position and symbol belong together here,
      // unlike in the table's rows for a moved letter.
      const std::optional<KeyEvent> e = MapKeyDown(scancode, SDL_GetKeyFromScancode(scancode), mod);
      // With Ctrl or Alt, digits and punctuation are not checked, because both results occur:
      // Ctrl+6 gives an event and Ctrl+3 gives none.
      if (TextInputIsKey(mod)) {
        EXPECT_FALSE(e) << SDL_GetScancodeName(scancode) << " mod " << mod;
      } else if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        EXPECT_TRUE(e) << SDL_GetScancodeName(scancode) << " mod " << mod;
      }
    }
  }
  // Shift, the locks and KMOD_MODE must not suppress text. The two lines below use the right-hand
  // Ctrl and Alt, as the constants above stand for the left-hand keys.
  EXPECT_TRUE(TextInputIsKey(kShift | kNum | KMOD_CAPS | KMOD_MODE));
  EXPECT_FALSE(TextInputIsKey(KMOD_RCTRL));
  EXPECT_FALSE(TextInputIsKey(KMOD_RALT));
}

TEST(PcScanCode, CoversTheMainBlockWithDistinctCodes) {
  // The 48 keys of the typing block have their own scan codes 2..13, 16..27, 30..41, 43..53, 57.
  std::set<uint8_t> seen;
  // From A to Slash there are 53 scancodes. Leaving out Enter, Escape, Backspace and Tab, and then
  // the non-US hash key, gives the 48 expected below.
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_SLASH; ++sc) {
    if (sc >= SDL_SCANCODE_RETURN && sc <= SDL_SCANCODE_TAB) continue;
    if (sc == SDL_SCANCODE_NONUSHASH) continue;
    const uint8_t pc = PcScanCode(static_cast<SDL_Scancode>(sc));
    // 0 is the answer for a position without a PC code, so a typing key that returns it is missing
    // from the mapping.
    EXPECT_NE(pc, 0) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
    // insert reports false in second when the code is already in the set, which catches two keys
    // sharing one code. int{pc} makes the message print a number, as a uint8_t would be streamed
    // as a character.
    EXPECT_TRUE(seen.insert(pc).second) << "scan code " << int{pc} << " used twice";
  }
  EXPECT_EQ(seen.size(), 48u);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_ESCAPE), 1);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_RETURN), 28);
  // This is the code of the key's position; the event for a plain F11 carries 133 instead, as the
  // table above expects.
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_F11), 87);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_UNKNOWN), 0);
  // SDL_NUM_SCANCODES is one past the last valid scancode, so the function has to answer 0 for
  // values beyond the range too.
  EXPECT_EQ(PcScanCode(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)), 0);
}

}  // namespace
}  // namespace kc
