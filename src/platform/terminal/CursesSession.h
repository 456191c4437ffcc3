// The terminal as curses holds it: taking it over and giving it back on every way out, also at
// exit() and std::terminate, the bytes of our own sent past curses, and the keys curses is taught.
// Terminal thread only.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/terminal/TerminalKeys.h"

struct screen;  // curses' SCREEN

namespace kc {

// Bracketed paste: the terminal marks pasted text, so that it never acts as keys typed. Written
// straight to the terminal: its order against what curses sends does not matter.
constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";

// Bytes of our own for the terminal, after whatever curses has sent; all of them, since a picture
// cut short would leave the terminal inside it.
void SendToTerminal(std::string_view bytes) noexcept;

// Gives the terminal back: no bracketed paste, the user's title (when one was saved), normal
// screen, cooked mode, visible cursor. Safe to call twice.
void RestoreTerminal() noexcept;

// Sends title bytes (TerminalTitle) and notes whether the user's title is saved on the
// terminal's title stack now, so that every way out puts it back.
void SendTitle(std::string_view bytes, bool saved) noexcept;

// Whether the terminal is too small to show the 80x25 screen.
bool TooSmall();

// Teaches curses the keypad's application mode sequences, the paste markers and the known
// sequences of the editing, cursor and function keys that the description lacks
// (KnownKeySequences), with key codes of their own that the decoder knows. A sequence the
// description already lists keeps its code.
void DefineExtraKeys(TerminalKeyDecoder& decoder);

// The key codes above KEY_MAX that curses gave the keys of the terminal description (its
// extended capabilities), sorted, found from the description's strings; nullopt where that cannot
// be told. Asking curses about each code instead (has_key) goes through every key it knows.
std::optional<std::vector<int>> DescriptionKeyCodes();

// While it lives, std::terminate gives the terminal back before the program ends; from the first
// one on, exit() does too.
class TerminalBackOnAbnormalEnd {
 public:
  TerminalBackOnAbnormalEnd();
  ~TerminalBackOnAbnormalEnd();
  TerminalBackOnAbnormalEnd(const TerminalBackOnAbnormalEnd&) = delete;
  TerminalBackOnAbnormalEnd& operator=(const TerminalBackOnAbnormalEnd&) = delete;
};

// Takes the terminal over for curses and gives it back on every way out of RunTerminal.
class CursesSession {
 public:
  CursesSession() = default;
  CursesSession(const CursesSession&) = delete;
  CursesSession& operator=(const CursesSession&) = delete;
  bool Open();
  ~CursesSession() { Close(); }
  void Close();

 private:
  ::screen* screen_ = nullptr;
};

}  // namespace kc
