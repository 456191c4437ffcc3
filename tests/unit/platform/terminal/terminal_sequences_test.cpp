// The bytes real terminals send for the editing, cursor and function keys, read by curses under
// terminal descriptions that do not match the terminal (tmux under TERM=xterm-256color, xterm
// under TERM=screen-256color, ...), set up as the terminal front end sets it up: the description's
// keys first, then the built-in table. Every key of every terminal must come out as its PC key
// under every description, never as an Esc and the bytes behind it.
#include <curses.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/KeyEvent.h"
#include "platform/terminal/CursesSession.h"
#include "platform/terminal/TerminalKeys.h"

namespace kc {
namespace {

// The descriptions that Debian's ncurses-base installs for the terminals whose keys are tested.
constexpr const char* kDescriptions[] = {
    "xterm-256color", "tmux-256color", "screen-256color", "rxvt-unicode-256color", "linux",
};

// The bytes through curses set up for the description `term`, reading from a pipe, and through
// the decoder, as the terminal front end reads them.
std::vector<KeyEvent> KeysThroughCurses(const char* term, const std::string& bytes) {
  std::vector<KeyEvent> keys;
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return keys;
  }
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  FILE* in = fdopen(fds[0], "r");
  FILE* out = std::fopen("/dev/null", "w");
  SCREEN* screen = newterm(term, out, in);
  if (screen == nullptr) {
    ADD_FAILURE() << "no terminal description " << term;
  } else {
    keypad(stdscr, TRUE);
    set_escdelay(50);
    TerminalKeyDecoder decoder;
    DefineExtraKeys(decoder);
    for (int ch; (ch = wgetch(stdscr)) != ERR;) {
      const char* name = keyname(ch);
      decoder.Feed(ch, name != nullptr ? name : "", keys);
    }
    endwin();
    delscreen(screen);
  }
  std::fclose(out);
  std::fclose(in);
  return keys;
}

struct Sent {
  const char* terminal;
  const char* key;
  const char* bytes;
  KeyEvent expected;
};

// What each terminal sends, with the application cursor and keypad modes that keypad() selects
// where the terminal has them, and xterm and VTE also in their normal cursor mode.
const Sent kSent[] = {
    // xterm and VTE (GNOME Terminal and the like send the same)
    {"xterm", "Home", "\x1bOH", ExtendedKey(scan::kHome)},
    {"xterm", "End", "\x1bOF", ExtendedKey(scan::kEnd)},
    {"xterm", "Home (normal cursor mode)", "\x1b[H", ExtendedKey(scan::kHome)},
    {"xterm", "End (normal cursor mode)", "\x1b[F", ExtendedKey(scan::kEnd)},
    {"xterm", "Insert", "\x1b[2~", ExtendedKey(scan::kInsert)},
    {"xterm", "Delete", "\x1b[3~", ExtendedKey(scan::kDelete)},
    {"xterm", "Page Up", "\x1b[5~", ExtendedKey(scan::kPageUp)},
    {"xterm", "Page Down", "\x1b[6~", ExtendedKey(scan::kPageDown)},
    {"xterm", "F1", "\x1bOP", ExtendedKey(scan::kF1)},
    {"xterm", "F4", "\x1bOS", ExtendedKey(62)},
    {"xterm", "F5", "\x1b[15~", ExtendedKey(63)},
    {"xterm", "F10", "\x1b[21~", ExtendedKey(scan::kF10)},
    {"xterm", "F11", "\x1b[23~", ExtendedKey(scan::kF11)},
    {"xterm", "F12", "\x1b[24~", ExtendedKey(scan::kF12)},
    {"xterm", "Ctrl+Home", "\x1b[1;5H", ExtendedKey(scan::kCtrlHome)},
    {"xterm", "Ctrl+End", "\x1b[1;5F", ExtendedKey(scan::kCtrlEnd)},
    {"xterm", "Shift+End", "\x1b[1;2F", ExtendedKey(scan::kEnd)},
    {"xterm", "Ctrl+Left", "\x1b[1;5D", ExtendedKey(scan::kCtrlLeft)},
    {"xterm", "Ctrl+Right", "\x1b[1;5C", ExtendedKey(scan::kCtrlRight)},
    {"xterm", "Ctrl+Page Down", "\x1b[6;5~", ExtendedKey(scan::kCtrlPageDown)},
    {"xterm", "Alt+Delete", "\x1b[3;3~", ExtendedKey(163)},
    {"xterm", "Shift+F1", "\x1b[1;2P", ExtendedKey(scan::kShiftF1)},
    {"xterm", "Ctrl+F5", "\x1b[15;5~", ExtendedKey(scan::kCtrlF1 + 4)},
    {"xterm", "Alt+F12", "\x1b[24;3~", ExtendedKey(scan::kAltF12)},
    {"xterm", "Shift+Tab", "\x1b[Z", ExtendedKey(15)},
    {"VTE", "Home", "\x1bOH", ExtendedKey(scan::kHome)},
    {"VTE", "End", "\x1bOF", ExtendedKey(scan::kEnd)},
    {"VTE", "Insert", "\x1b[2~", ExtendedKey(scan::kInsert)},
    {"VTE", "Delete", "\x1b[3~", ExtendedKey(scan::kDelete)},
    {"VTE", "F2", "\x1bOQ", ExtendedKey(60)},
    {"VTE", "Shift+F2", "\x1b[1;2Q", ExtendedKey(scan::kShiftF1 + 1)},
    {"VTE", "Ctrl+Home", "\x1b[1;5H", ExtendedKey(scan::kCtrlHome)},
    // konsole and older xterms put the modifier of F1-F4 straight behind SS3
    {"konsole", "Ctrl+F3", "\x1bO5R", ExtendedKey(scan::kCtrlF1 + 2)},
    // tmux and screen
    {"tmux", "Home", "\x1b[1~", ExtendedKey(scan::kHome)},
    {"tmux", "End", "\x1b[4~", ExtendedKey(scan::kEnd)},
    {"tmux", "Insert", "\x1b[2~", ExtendedKey(scan::kInsert)},
    {"tmux", "Delete", "\x1b[3~", ExtendedKey(scan::kDelete)},
    {"tmux", "Page Up", "\x1b[5~", ExtendedKey(scan::kPageUp)},
    {"tmux", "Page Down", "\x1b[6~", ExtendedKey(scan::kPageDown)},
    {"tmux", "F1", "\x1bOP", ExtendedKey(scan::kF1)},
    {"tmux", "F6", "\x1b[17~", ExtendedKey(64)},
    {"tmux", "F12", "\x1b[24~", ExtendedKey(scan::kF12)},
    {"tmux", "Ctrl+Home", "\x1b[1;5H", ExtendedKey(scan::kCtrlHome)},
    {"tmux", "Ctrl+End", "\x1b[1;5F", ExtendedKey(scan::kCtrlEnd)},
    {"tmux", "Ctrl+Left", "\x1b[1;5D", ExtendedKey(scan::kCtrlLeft)},
    {"tmux", "Shift+F3", "\x1b[1;2R", ExtendedKey(scan::kShiftF1 + 2)},
    {"screen", "Home", "\x1b[1~", ExtendedKey(scan::kHome)},
    {"screen", "End", "\x1b[4~", ExtendedKey(scan::kEnd)},
    {"screen", "F3", "\x1bOR", ExtendedKey(61)},
    {"screen", "F9", "\x1b[20~", ExtendedKey(67)},
    // rxvt and rxvt-unicode
    {"rxvt", "Home", "\x1b[7~", ExtendedKey(scan::kHome)},
    {"rxvt", "End", "\x1b[8~", ExtendedKey(scan::kEnd)},
    {"rxvt", "Insert", "\x1b[2~", ExtendedKey(scan::kInsert)},
    {"rxvt", "Delete", "\x1b[3~", ExtendedKey(scan::kDelete)},
    {"rxvt", "Page Up", "\x1b[5~", ExtendedKey(scan::kPageUp)},
    {"rxvt", "Page Down", "\x1b[6~", ExtendedKey(scan::kPageDown)},
    {"rxvt", "F1", "\x1b[11~", ExtendedKey(scan::kF1)},
    {"rxvt", "F5", "\x1b[15~", ExtendedKey(63)},
    {"rxvt", "F12", "\x1b[24~", ExtendedKey(scan::kF12)},
    {"rxvt", "Shift+Home", "\x1b[7$", ExtendedKey(scan::kHome)},
    {"rxvt", "Ctrl+Home", "\x1b[7^", ExtendedKey(scan::kCtrlHome)},
    {"rxvt", "Ctrl+End", "\x1b[8^", ExtendedKey(scan::kCtrlEnd)},
    {"rxvt", "Ctrl+Shift+End", "\x1b[8@", ExtendedKey(scan::kCtrlEnd)},
    {"rxvt", "Ctrl+Delete", "\x1b[3^", ExtendedKey(147)},
    {"rxvt", "Ctrl+Page Up", "\x1b[5^", ExtendedKey(scan::kCtrlPageUp)},
    {"rxvt", "Ctrl+Left", "\x1bOd", ExtendedKey(scan::kCtrlLeft)},
    {"rxvt", "Ctrl+Right", "\x1bOc", ExtendedKey(scan::kCtrlRight)},
    {"rxvt", "Shift+Up", "\x1b[a", ExtendedKey(scan::kUp)},
    {"rxvt", "Ctrl+F1", "\x1b[11^", ExtendedKey(scan::kCtrlF1)},
    // the Linux console
    {"linux", "Home", "\x1b[1~", ExtendedKey(scan::kHome)},
    {"linux", "End", "\x1b[4~", ExtendedKey(scan::kEnd)},
    {"linux", "Insert", "\x1b[2~", ExtendedKey(scan::kInsert)},
    {"linux", "Delete", "\x1b[3~", ExtendedKey(scan::kDelete)},
    {"linux", "Page Up", "\x1b[5~", ExtendedKey(scan::kPageUp)},
    {"linux", "Page Down", "\x1b[6~", ExtendedKey(scan::kPageDown)},
    {"linux", "F1", "\x1b[[A", ExtendedKey(scan::kF1)},
    {"linux", "F5", "\x1b[[E", ExtendedKey(63)},
    {"linux", "F6", "\x1b[17~", ExtendedKey(64)},
    {"linux", "F11", "\x1b[23~", ExtendedKey(scan::kF11)},
};

TEST(TerminalSequences, EveryTerminalsKeysUnderEveryDescription) {
  // All of a terminal's keys in one run per description, each key followed by an "x", so that a
  // sequence read as Esc and the bytes behind it shows as other keys than its own.
  std::string bytes;
  std::vector<KeyEvent> expected;
  for (const Sent& sent : kSent) {
    bytes += sent.bytes;
    bytes += 'x';
    expected.push_back(sent.expected);
    expected.push_back(CharKey('x'));
  }
  for (const char* term : kDescriptions) {
    SCOPED_TRACE(term);
    const std::vector<KeyEvent> keys = KeysThroughCurses(term, bytes);
    size_t at = 0;
    for (const Sent& sent : kSent) {
      ASSERT_LT(at + 1, keys.size()) << "ran out of keys at " << sent.terminal << " " << sent.key;
      EXPECT_EQ(keys[at], sent.expected)
          << sent.terminal << " " << sent.key << " under " << term << ": code "
          << int{keys[at].code} << " scan " << int{keys[at].scan};
      ASSERT_EQ(keys[at + 1], CharKey('x')) << "after " << sent.terminal << " " << sent.key;
      at += 2;
    }
    EXPECT_EQ(keys.size(), expected.size());
  }
}

TEST(TerminalSequences, TheDescriptionsKeyCodesAreReadAsCursesHoldsThem) {
  // The codes read from the description are exactly those curses holds keys for above KEY_MAX,
  // before and after the extra keys are taught (which take only codes of their own).
  int checked = 0;
  for (const char* term :
       {"xterm-256color", "tmux-256color", "screen-256color", "rxvt-unicode-256color", "linux",
        "vte-256color", "xterm-kitty", "putty-256color"}) {
    SCOPED_TRACE(term);
    FILE* in = std::fopen("/dev/null", "r");
    FILE* out = std::fopen("/dev/null", "w");
    SCREEN* screen = newterm(term, out, in);
    if (screen == nullptr) {
      std::fclose(out);
      std::fclose(in);
      continue;  // a description this system does not have
    }
    ++checked;
    keypad(stdscr, TRUE);
    const auto held = [] {
      std::vector<int> codes;
      for (int code = KEY_MAX + 1; code < KEY_MAX + 2048; ++code) {
        if (has_key(code) == TRUE) codes.push_back(code);
      }
      return codes;
    };
    const std::vector<int> before = held();
    const std::optional<std::vector<int>> read = DescriptionKeyCodes();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, before);
    TerminalKeyDecoder decoder;
    DefineExtraKeys(decoder);
    const std::vector<int> after = held();
    EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
    EXPECT_GT(after.size(), before.size());
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
  }
  EXPECT_GE(checked, 5);  // Debian's ncurses-base has the first five
}

TEST(TerminalSequences, AKeyAPcDoesNotHaveIsTakenWholeAndDropped) {
  // Ctrl+Alt+Home and Ctrl+Alt+F5 give no PC key: nothing of them is typed.
  for (const char* term : kDescriptions) {
    SCOPED_TRACE(term);
    EXPECT_EQ(KeysThroughCurses(term, "a\x1b[1;7Hb\x1b[15;7~c"),
              (std::vector<KeyEvent>{CharKey('a'), CharKey('b'), CharKey('c')}));
  }
}

TEST(TerminalSequences, EscAloneAndUnknownSequencesStayAsTheyWere) {
  // Esc followed by a pause is Esc; a sequence no terminal sends for a key is Esc and its bytes.
  const std::vector<KeyEvent> keys = KeysThroughCurses("xterm-256color", "\x1b[99~");
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0], CharKey(27, 1));
  EXPECT_EQ(keys[1], CharKey('['));
}

TEST(TerminalSequences, TheTableHoldsEachSequenceOnceAndNoneOfTheOtherKeys) {
  std::set<std::string> seen;
  for (const KnownSequence& sequence : KnownKeySequences()) {
    ASSERT_GE(sequence.bytes.size(), 3u);
    EXPECT_EQ(sequence.bytes[0], '\x1b');
    EXPECT_TRUE(seen.insert(sequence.bytes).second) << "twice: " << sequence.bytes.substr(1);
    if (sequence.key) {
      EXPECT_EQ(sequence.key->kind, KeyEvent::Kind::Key);
      EXPECT_EQ(sequence.key->code, 0) << sequence.bytes.substr(1);
    }
  }
  for (const KeySequence& keypad : kKeypadSequences) {
    EXPECT_EQ(seen.count(std::string(keypad.bytes)), 0u) << keypad.bytes.substr(1);
  }
  EXPECT_EQ(seen.count(std::string(kPasteStart)), 0u);
  EXPECT_EQ(seen.count(std::string(kPasteEnd)), 0u);
  // Every key the table is for, from each of its forms: CSI n ~ for 1-8 and 11-24 but 16 and 22,
  // each plain, with seven modifier digits and with rxvt's three endings.
  const auto count = [](char last) {
    return std::count_if(
        KnownKeySequences().begin(), KnownKeySequences().end(),
        [last](const KnownSequence& s) { return s.bytes[1] == '[' && s.bytes.back() == last; });
  };
  EXPECT_EQ(count('$'), 20);
  EXPECT_EQ(count('^'), 20);
}

}  // namespace
}  // namespace kc
