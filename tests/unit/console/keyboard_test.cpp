// Keyboard input: key texts and the interception, timed waits on the virtual clock, the line
// editor and the number input.
#include "console/Keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/Display.h"
#include "core/Error.h"
#include "platform/RealPlatform.h"
#include "platform/frontend/TextKeys.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/TestSupport.h"

namespace kc {
namespace {

using test::RowForeground;
using test::RowText;
using test::RowTrimmed;

// The timer tick begun by monotonic time ns, computed independently of the keyboard.
__extension__ typedef __int128 Int128;
// The factor 1193182 / 65536 gives about 18.2065 ticks a second, so one second is tick 18. The
// product needs 128 bits: in 64 bits it would overflow once ns passed about 7.7e12, a little over
// two hours. Division rounds down for the non-negative times used here, so a tick number changes
// exactly at the tick's start.
int64_t Tick(int64_t ns) {
  return static_cast<int64_t>(static_cast<Int128>(ns) * 1193182 / (65536LL * 1'000'000'000LL));
}

// A key sequence for the script.
struct Keys {
  // Keys has no constructor, so a ready list of events can also be wrapped directly, as
  // Keys{typographic} does further down.
  std::vector<KeyEvent> events;
  Keys& Type(std::string_view text) {
    // The cast through uint8_t keeps codes above 127 as they are where char is signed: "\xf0" must
    // give code 240, not a negative number.
    for (const char c : text) events.push_back(CharKey(static_cast<uint8_t>(c)));
    return *this;
  }
  Keys& Code(uint8_t code) {
    events.push_back(CharKey(code));
    return *this;
  }
  Keys& Ext(uint8_t scanCode) {
    events.push_back(ExtendedKey(scanCode));
    return *this;
  }
  // ReadLine returns on this key. A script without it runs dry, and the input then ends in a
  // StopJump.
  Keys& Enter() { return Code(13); }
};

// Gives each test a keyboard on a platform whose clock is virtual, so keys are scheduled first and
// arrive while a read or a wait lets time pass. Nothing scripted is delivered by the scheduling
// itself.
class KeyboardTest : public ::testing::Test {
 protected:
  // The body runs after all three members are built, so the platform is handed a finished
  // keyboard.
  KeyboardTest() { platform.SetKeySink(&keyboard); }

  const ConsoleSnapshot& S() const { return display.Snapshot(); }
  std::string Row(int row) const { return RowTrimmed(S(), row); }
  // Schedules the keys 10 ms apart from `ms` on; returns the time after the last one.
  int64_t Script(const Keys& keys, int64_t ms = 10) {
    // Three keys from 10 ms fall at 10, 20 and 30, and the result is 40, where a further event can
    // go without clashing with the last key.
    for (const KeyEvent& key : keys.events) {
      platform.KeyAt(ms, key);
      ms += 10;
    }
    return ms;
  }
  // Lets virtual time run on to ms with no key read.
  void RunTo(int64_t ms) { keyboard.WaitForPressOrDeadline(ms * 1'000'000, keyboard.PressCount()); }

  // The order of these members matters: display holds on to platform, and keyboard to both, so
  // each must be built after what it uses and destroyed before it.
  HeadlessPlatform platform;
  Display display{platform};
  Keyboard keyboard{platform, display};
};

// --- Key texts and the interception --------------------------------------------------------

TEST_F(KeyboardTest, KeyTextsOfOrdinaryAndExtendedKeys) {
  struct Case {
    KeyEvent event;
    // Texts that begin with a zero byte need the explicit length 2 in the table below, since a
    // plain literal would end at that zero and give an empty string.
    std::string text;
  };
  const Case cases[] = {
      {CharKey('a', 30), "a"},
      {CharKey(13), "\r"},
      {CharKey(27), "\x1b"},
      {CharKey(8), "\b"},
      {CharKey(240), "\xf0"},
      {ExtendedKey(scan::kUp), std::string("\0H", 2)},
      {FunctionKey(1), std::string("\0;", 2)},
      {FunctionKey(10), std::string("\0D", 2)},
      {FunctionKey(11), std::string("\0\x85", 2)},
      {ExtendedKey(30), std::string("\0\x1e", 2)},  // Alt+A
      {BreakKey(), std::string("\0\0", 2)},
  };
  // All keys go in before any is read, so the texts must also come out in the order of pressing,
  // with one- and two-byte texts mixed.
  for (const Case& c : cases) keyboard.Intercept(c.event);
  for (const Case& c : cases) EXPECT_EQ(keyboard.PollKey(), c.text);
  EXPECT_EQ(keyboard.PollKey(), "");
  // The count rises as keys are intercepted, Break included, and reading them does not lower it.
  EXPECT_EQ(keyboard.PressCount(), std::size(cases));
}

// A press is counted apart from the text it gives: a release does neither, while a modifier counts
// as a press but puts nothing in the buffer. Waits depend on this difference, since they watch the
// press count.
TEST_F(KeyboardTest, ReleasesAndModifiersGiveNoKeyText) {
  KeyEvent release = CharKey('a');
  release.pressed = false;
  keyboard.Intercept(release);
  EXPECT_EQ(keyboard.PressCount(), 0u);
  EXPECT_FALSE(keyboard.HasBufferedKey());

  keyboard.Intercept(ModifierKey());
  EXPECT_EQ(keyboard.PressCount(), 1u);
  EXPECT_FALSE(keyboard.HasBufferedKey());
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_FALSE(keyboard.PollFlag());
}

TEST_F(KeyboardTest, ArmedFunctionKeysAreMarkedAndDropped) {
  keyboard.SetArmed(1, true);
  keyboard.SetArmed(12, true);
  EXPECT_TRUE(keyboard.IsArmed(1));
  EXPECT_FALSE(keyboard.IsArmed(2));

  keyboard.Intercept(ExtendedKey(scan::kShiftF1));  // a modifier makes no difference
  keyboard.Intercept(ExtendedKey(scan::kAltF12));
  keyboard.Intercept(FunctionKey(2));  // not armed: an ordinary key
  EXPECT_TRUE(keyboard.PollFlag());
  EXPECT_EQ(keyboard.PressCount(), 3u);
  // Function key n sets bit n - 1, so keys 1 and 12 give 1 + 2048 = 2049. Taking the mask also
  // clears it, hence the zero from the second call.
  EXPECT_EQ(keyboard.TakePressed(), (1u << 0) | (1u << 11));
  EXPECT_EQ(keyboard.TakePressed(), 0u);
  // Of the three presses just the unarmed second function key reached the buffer.
  EXPECT_EQ(keyboard.PollKey(), std::string("\0<", 2));
  EXPECT_EQ(keyboard.PollKey(), "");

  // A release of an armed key leaves no mark; a disarmed key reaches the buffer again.
  keyboard.LowerPollFlag();
  KeyEvent release = FunctionKey(1);
  release.pressed = false;
  keyboard.Intercept(release);
  EXPECT_FALSE(keyboard.PollFlag());
  keyboard.SetArmed(1, false);
  keyboard.Intercept(FunctionKey(1));
  EXPECT_EQ(keyboard.TakePressed(), 0u);
  EXPECT_EQ(keyboard.PollKey(), std::string("\0;", 2));
}

// The buffer holds 4096 keys. Of 4100 presses the first 4096 are kept and the last four are lost,
// the newest rather than the oldest, yet the press count still includes them.
TEST_F(KeyboardTest, BufferKeepsOrderAndDropsBeyondItsSize) {
  for (int i = 0; i < 4100; ++i) keyboard.Intercept(CharKey(static_cast<uint8_t>('a' + i % 26)));
  int read = 0;
  // An empty text marks the end, as PollKey does not wait for a key.
  for (std::string key = keyboard.PollKey(); !key.empty(); key = keyboard.PollKey()) {
    ASSERT_EQ(key, std::string(1, static_cast<char>('a' + read % 26))) << read;
    ++read;
  }
  EXPECT_EQ(read, 4096);
  EXPECT_EQ(keyboard.PressCount(), 4100u);

  keyboard.Intercept(CharKey('q'));
  keyboard.ClearBuffer();
  EXPECT_FALSE(keyboard.HasBufferedKey());
}

TEST_F(KeyboardTest, KeysTypedAtOnceAreAllReadInOrder) {
  // The spacing of 0 makes all 19 characters due at the same 5 ms, so they must queue up instead
  // of replacing one another.
  platform.TypeAt(5, "The quick brown fox", 0);
  std::string read;
  // No wait is called here, so the polls themselves have to carry virtual time to 5 ms. Polls that
  // find nothing add an empty string, and 100 of them leave plenty to spare.
  for (int polls = 0; polls < 100; ++polls) read += keyboard.PollKey();
  EXPECT_EQ(read, "The quick brown fox");

  const std::string line(200, 'k');
  // Times are absolute, and the polls above have moved the clock, so the next keys are set
  // relative to the present.
  platform.TypeAt(platform.VirtualMs() + 5, line + "\r", 0);
  EXPECT_EQ(keyboard.ReadLine(""), line);
}

// --- Timed waits ---------------------------------------------------------------------------

TEST_F(KeyboardTest, WaitSecondsCountsTimerTicks) {
  struct Case {
    int seconds;
    int64_t ticks;
  };
  // The tick counts match seconds times 18.2 rounded to the nearest whole: 3 s is 54.6 and gives
  // 55, while 2 s is 36.4 and gives 36.
  const Case cases[] = {{1, 18}, {2, 36}, {3, 55}, {4, 73}, {8, 146}, {10, 182}};
  // No keys are scripted here, and a run with nothing left to come is abandoned after the settle
  // time. It is raised far above the sum of these waits so that they end on their own deadlines.
  platform.SetSettleMs(1'000'000);
  int64_t at = 1234;  // start between two ticks
  for (const Case& c : cases) {
    RunTo(at);
    const int64_t start = platform.MonotonicNs();
    keyboard.WaitSeconds(c.seconds);
    const int64_t end = platform.MonotonicNs();
    // The wait counts tick boundaries from the tick in progress, so the first one is usually
    // partial. Starting at 1234 ms, in tick 22, one second ends when tick 40 begins, at about 2197
    // ms: 963 ms later, not 1000.
    EXPECT_EQ(Tick(end) - Tick(start), c.ticks) << c.seconds;
    // One nanosecond before the end the previous tick was still running, which pins the end to the
    // very start of the final tick.
    EXPECT_EQ(Tick(end - 1) - Tick(start), c.ticks - 1) << "ended late: " << c.seconds;
    // The odd 777 ms starts the next case at another point within a tick.
    at = platform.VirtualMs() + 777;
  }
}

// The wait notices the press without consuming it, so the key is still there for the next read.
TEST_F(KeyboardTest, KeyPressEndsWaitAndStaysInBuffer) {
  platform.KeyAt(1000, CharKey('x'));
  keyboard.WaitSeconds(4);
  EXPECT_EQ(platform.VirtualMs(), 1000);
  EXPECT_EQ(keyboard.PollKey(), "x");
}

// What ends a wait is a press made after it began, not a key lying in the buffer. The wait starts
// in tick 0 and runs its full 18 ticks.
TEST_F(KeyboardTest, KeyAlreadyBufferedDoesNotEndWait) {
  keyboard.Intercept(CharKey('y'));
  keyboard.WaitSeconds(1);
  EXPECT_EQ(Tick(platform.MonotonicNs()), 18);
  EXPECT_EQ(keyboard.PollKey(), "y");
}

TEST_F(KeyboardTest, ArmedKeyAndModifierEndWaitWithoutText) {
  keyboard.SetArmed(11, true);
  // An armed key never becomes text but still counts as a press, which is enough to end the wait
  // at once.
  platform.KeyAt(500, FunctionKey(11));
  keyboard.WaitSeconds(1);
  EXPECT_EQ(platform.VirtualMs(), 500);
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_EQ(keyboard.TakePressed(), 1u << 10);

  KeyEvent release = CharKey('r');
  release.pressed = false;
  platform.KeyAt(900, release);
  platform.KeyAt(1200, ModifierKey());
  // The release at 900 ms must pass unnoticed; the modifier at 1200 ms ends the wait well before
  // its 146 ticks are up.
  keyboard.WaitSeconds(8);
  EXPECT_EQ(platform.VirtualMs(), 1200);
  EXPECT_EQ(keyboard.PollKey(), "");
}

TEST_F(KeyboardTest, WaitSecondsZeroWaitsForKeyOnly) {
  // The key comes after 45 seconds, far later than the other waits here last, to show that zero
  // means no deadline and not an immediate return.
  platform.KeyAt(45'000, CharKey('k'));
  keyboard.WaitSeconds(0);
  EXPECT_EQ(platform.VirtualMs(), 45'000);
  EXPECT_EQ(keyboard.PollKey(), "k");

  // With nothing more scripted the run is abandoned once it has settled.
  try {
    keyboard.WaitSeconds(0);
    FAIL() << "the wait did not end";
  } catch (const StopJump& stop) {
    EXPECT_TRUE(stop.abandon);
  }
}

TEST_F(KeyboardTest, CloseRequestEndsWait) {
  platform.CallAt(300, [this] { platform.RequestClose(); });
  try {
    keyboard.WaitSeconds(8);
    FAIL() << "the wait did not end";
  } catch (const StopJump& stop) {
    // StopJump carries both endings: abandon is false for a close request and true when a script
    // has simply run out.
    EXPECT_FALSE(stop.abandon);
  }
  // The jump happens at the moment of the request and does not wait for the 8 seconds to pass.
  EXPECT_EQ(platform.VirtualMs(), 300);
}

// The real clocks and waiting of a front end, drawing nothing: a key from another thread must wake
// a wait on a condition variable.
class ThreadedPlatform : public RealPlatform {
 public:
  ThreadedPlatform() : RealPlatform(FrontEndOptions{}) {}
  void Present(const ConsoleSnapshot&) noexcept override {}
  void Bell() noexcept override {}
};

TEST(KeyboardThreads, InterceptFromAnotherThreadWakesWait) {
  ThreadedPlatform platform;
  Display display(platform);
  Keyboard keyboard(platform, display);
  platform.SetKeySink(&keyboard);
  // The count is read before the thread starts. If the press came before the wait had begun, the
  // count would already differ, and the wait would return instead of missing it.
  const uint64_t presses = keyboard.PressCount();
  // The 20 second limit turns a lost wake-up into a failed comparison below rather than a test
  // that hangs.
  const int64_t deadline = platform.MonotonicNs() + 20'000'000'000;
  std::thread front([&keyboard] {
    // The pause gives the main thread time to be asleep in the wait, which is the case under test.
    // The result does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    keyboard.Intercept(CharKey('z'));
  });
  keyboard.WaitForPressOrDeadline(deadline, presses);
  const int64_t woken = platform.MonotonicNs();
  // The thread uses keyboard by reference, and a std::thread destroyed while still joinable ends
  // the program, so it must be joined before the test returns. The wake time is taken first so
  // that joining does not add to it.
  front.join();
  EXPECT_LT(woken, deadline);
  EXPECT_EQ(keyboard.PollKey(), "z");
}

// --- The line editor -----------------------------------------------------------------------

TEST_F(KeyboardTest, LineEditorKeys) {
  struct Case {
    const char* name;
    Keys keys;
    std::string result;
    // Left at 0 for most rows, so those rows also check that the keys they use make no sound.
    int bells = 0;
  };
  const std::string kCtrlChars("\x01\x04\x0f\x10\x11\x13\x16\x1a", 8);
  // Typing overwrites unless insert is on, and cursor moves, Ctrl+End and Esc switch insert off,
  // while Backspace and Del leave it on. In "move ends insert", X goes in front to give Xabcd,
  // Right steps over a, and Y then replaces b: XaYcd. Tab runs to the next multiple of 8 counted
  // in the text, not on the screen: after "ab" it adds 6 blanks, after 8 characters a full 8.
  const Case cases[] = {
      {"plain", Keys().Type("abc"), "abc"},
      {"overwrite", Keys().Type("abcd").Ext(scan::kHome).Type("XY"), "XYcd"},
      {"insert", Keys().Type("abcd").Ext(scan::kHome).Ext(scan::kInsert).Type("XY"), "XYabcd"},
      {"insert toggles back",
       Keys().Type("abcd").Ext(scan::kHome).Ext(scan::kInsert).Ext(scan::kInsert).Type("X"),
       "Xbcd"},
      {"move ends insert",
       Keys()
           .Type("abcd")
           .Ext(scan::kHome)
           .Ext(scan::kInsert)
           .Type("X")
           .Ext(scan::kRight)
           .Type("Y"),
       "XaYcd"},
      {"backspace keeps insert",
       Keys().Type("abcd").Ext(scan::kLeft).Ext(scan::kLeft).Ext(scan::kInsert).Code(8).Type("X"),
       "aXcd"},
      {"del keeps insert",
       Keys().Type("abcd").Ext(scan::kHome).Ext(scan::kInsert).Ext(scan::kDelete).Type("X"),
       "Xbcd"},
      {"backspace", Keys().Type("abc").Code(8), "ab"},
      {"backspace at start", Keys().Type("ab").Ext(scan::kHome).Code(8), "ab"},
      {"del", Keys().Type("abcd").Ext(scan::kHome).Ext(scan::kDelete), "bcd"},
      {"del at end", Keys().Type("ab").Ext(scan::kDelete), "ab"},
      {"left", Keys().Type("abc").Ext(scan::kLeft).Ext(scan::kLeft).Type("X"), "aXc"},
      {"left at start", Keys().Type("ab").Ext(scan::kHome).Ext(scan::kLeft).Type("X"), "Xb"},
      {"right at end appends space", Keys().Type("ab").Ext(scan::kRight).Type("c"), "ab c"},
      {"right alone", Keys().Ext(scan::kRight).Ext(scan::kRight), "  "},
      {"home end", Keys().Type("abc").Ext(scan::kHome).Ext(scan::kEnd).Type("d"), "abcd"},
      {"ctrl left",
       Keys().Type("one two  three").Ext(scan::kCtrlLeft).Ext(scan::kCtrlLeft).Type("X"),
       "one Xwo  three"},
      {"ctrl right",
       Keys()
           .Type("one two  three")
           .Ext(scan::kHome)
           .Ext(scan::kCtrlRight)
           .Ext(scan::kCtrlRight)
           .Type("X"),
       "one two  Xhree"},
      {"ctrl right to end", Keys().Type("one").Ext(scan::kHome).Ext(scan::kCtrlRight).Type("s"),
       "ones"},
      {"ctrl end",
       Keys().Type("abcdef").Ext(scan::kLeft).Ext(scan::kLeft).Ext(scan::kLeft).Ext(scan::kCtrlEnd),
       "abc"},
      {"ctrl end ends insert",
       Keys().Type("abcd").Ext(scan::kInsert).Ext(scan::kCtrlEnd).Ext(scan::kHome).Type("X"),
       "Xbcd"},
      {"esc", Keys().Type("abc").Code(27).Type("xy"), "xy"},
      {"esc ends insert",
       Keys().Type("abc").Ext(scan::kInsert).Code(27).Type("xy").Ext(scan::kHome).Type("Z"), "Zy"},
      {"tab", Keys().Type("ab").Code(9).Type("c"), "ab      c"},
      {"tab at a multiple of 8", Keys().Type("abcdefgh").Code(9).Type("x"), "abcdefgh        x"},
      {"tab from start", Keys().Code(9).Type("x"), "        x"},
      {"tab overwrites", Keys().Type("abcdefghij").Ext(scan::kHome).Code(9), "        ij"},
      {"tab inserts", Keys().Type("abc").Ext(scan::kHome).Ext(scan::kInsert).Code(9).Type("x"),
       "        xabc"},
      {"ctrl enter and ctrl t", Keys().Type("a").Code(10).Code(20).Type("b"), "ab"},
      {"unarmed function keys",
       Keys()
           .Type("a")
           .Ext(scan::kF1)
           .Ext(scan::kShiftF1 + 1)
           .Ext(scan::kF12)
           .Ext(scan::kAltF11)
           .Type("b"),
       "ab"},
      {"keys that ring",
       Keys()
           .Type("a")
           .Ext(scan::kUp)
           .Ext(scan::kDown)
           .Ext(scan::kPageDown)
           .Ext(scan::kCtrlHome)
           .Ext(30)
           .Code(2)
           .Code(7)
           .Code(28)
           .Type("b"),
       "ab", 8},
      {"control codes entered", Keys().Type(kCtrlChars), kCtrlChars},
      {"quote", Keys().Type("say \"hi\""), "say \"hi\""},
      {"high bytes", Keys().Type("\xf0\xe1\xff"), "\xf0\xe1\xff"},
      {"empty", Keys(), ""},
      {"spaces kept", Keys().Type("  a  "), "  a  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new platform, display and keyboard for each row keep the clock, the bell count, the screen
    // and unread keys from carrying over.
    HeadlessPlatform p;
    Display d(p);
    Keyboard k(p, d);
    p.SetKeySink(&k);
    // The table is const, so Enter is added to a copy.
    Keys keys = c.keys;
    keys.Enter();
    int64_t ms = 10;
    for (const KeyEvent& key : keys.events) {
      p.KeyAt(ms, key);
      ms += 10;
    }
    d.MoveCursor(5, 1);
    EXPECT_EQ(k.ReadLine("> "), c.result);
    // What is shown is what was typed, and nothing of any text erased on the way.
    EXPECT_EQ(RowText(d.Snapshot(), 5).substr(0, 2 + c.result.size()), "> " + c.result);
    // The prompt takes 2 of the 80 columns, which leaves 78 for the text and the blanks after it.
    // This holds because the results in the table all fit on one row.
    EXPECT_EQ(RowText(d.Snapshot(), 5).substr(2 + c.result.size()),
              std::string(78 - c.result.size(), ' '));
    EXPECT_EQ(p.BellCount(), c.bells);
    EXPECT_EQ(d.Row(), 6);
    EXPECT_EQ(d.Column(), 1);
  }
}

TEST_F(KeyboardTest, LineIsLimitedTo255Characters) {
  Keys keys;
  // The first 255 characters are taken, and the last five each ring.
  keys.Type(std::string(260, 'a'));
  // Overwriting inside a full line is allowed; inserting and appending are not.
  keys.Ext(scan::kHome).Type("B").Ext(scan::kInsert).Type("C").Ext(scan::kEnd).Ext(scan::kRight);
  // With the line full, three more keys ring: C in insert mode, Right at the end, which would
  // append a blank, and Tab. The B typed over the first character does not, as the length stays
  // the same.
  keys.Code(9).Enter();
  Script(keys);
  const std::string line = keyboard.ReadLine("");
  EXPECT_EQ(line, "B" + std::string(254, 'a'));
  EXPECT_EQ(platform.BellCount(), 5 + 3);
}

TEST_F(KeyboardTest, WrapsAtColumn80AndEnterGoesBelowTheCursorRow) {
  // The text starts in column 3; rows below the prompt row after Enter: 1 + (2 + k) / 80.
  for (int k : {0, 1, 77, 78, 79, 157, 158, 159, 255}) {
    SCOPED_TRACE(k);
    HeadlessPlatform p;
    Display d(p);
    Keyboard kb(p, d);
    p.SetKeySink(&kb);
    std::string typed;
    for (int i = 0; i < k; ++i) typed.push_back(static_cast<char>('A' + i % 26));
    const int64_t enterAt = p.TypeAt(10, typed);
    // Just before Enter: a text that filled column 80 has the cursor on column 1 below it.
    int rowBeforeEnter = 0;
    int columnBeforeEnter = 0;
    // The cursor has to be sampled from inside the run, as ReadLine does not return until after
    // Enter. Five milliseconds earlier lies between the last character and Enter.
    p.CallAt(enterAt - 5, [&] {
      rowBeforeEnter = d.Row();
      columnBeforeEnter = d.Column();
    });
    p.KeyAt(enterAt, CharKey(13));
    d.MoveCursor(3, 1);
    EXPECT_EQ(kb.ReadLine("> "), typed);
    const int end = 2 + k;  // cells used on the rows from column 1 of the prompt row
    // For k = 78 the prompt and text fill exactly 80 cells, so the cursor is already on row 4,
    // column 1, and Enter moves on to row 5, leaving row 4 blank. For k = 255 there are 257 cells:
    // row 6, column 18, then row 7.
    EXPECT_EQ(rowBeforeEnter, 3 + end / 80);
    EXPECT_EQ(columnBeforeEnter, end % 80 + 1);
    EXPECT_EQ(d.Row(), 3 + 1 + end / 80);
    EXPECT_EQ(d.Column(), 1);
    const std::string shown = "> " + typed;
    for (int row = 3; row <= 8; ++row) {
      const size_t from = static_cast<size_t>(row - 3) * 80;
      const std::string expected = from < shown.size() ? shown.substr(from, 80) : "";
      EXPECT_EQ(RowText(d.Snapshot(), row), expected + std::string(80 - expected.size(), ' '))
          << "row " << row;
    }
  }
}

TEST_F(KeyboardTest, TypedTextScrollsTheWindowAndEditsFollowIt) {
  display.MoveCursor(4, 1);
  display.PrintText("above");
  display.MoveCursor(11, 1);
  display.PrintText("below");
  display.SetTextWindow(5, 10);
  display.MoveCursor(10, 1);
  display.PrintText("old");
  const std::string typed(100, 'w');
  Keys keys;
  // The prompt follows "old", so the text starts in column 6 with room for 75 characters on its
  // first row, and 25 wrap. That wrap scrolls the window, so Home must find the start one row
  // higher than where it was typed.
  keys.Type(typed).Ext(scan::kHome).Type("X").Ext(scan::kEnd).Enter();
  Script(keys);
  EXPECT_EQ(keyboard.ReadLine("> "), "X" + typed.substr(1));
  // Two scrolls: one for the wrap, one for Enter on the bottom row.
  EXPECT_EQ(Row(8), "old> X" + std::string(74, 'w'));
  EXPECT_EQ(Row(9), std::string(25, 'w'));
  EXPECT_EQ(Row(10), "");
  // Rows 4 and 11 lie just outside the window of rows 5 to 10 and must not move with it.
  EXPECT_EQ(Row(4), "above");
  EXPECT_EQ(Row(11), "below");
  EXPECT_EQ(display.Row(), 10);
  EXPECT_EQ(display.Column(), 1);
}

TEST_F(KeyboardTest, InputOnRow25BelowTheWindowStaysThere) {
  // Row 25 is outside the window, so typing there scrolls nothing until Enter brings the cursor
  // back inside.
  display.SetTextWindow(1, 24);
  display.MoveCursor(24, 1);
  display.PrintText("last");
  display.MoveCursor(25, 1);
  Script(Keys().Type("ab").Enter());
  EXPECT_EQ(keyboard.ReadLine("> "), "ab");
  EXPECT_EQ(Row(25), "> ab");
  // Enter from row 25 goes to the window bottom with a scroll.
  EXPECT_EQ(Row(23), "last");
  EXPECT_EQ(display.Row(), 24);
}

TEST_F(KeyboardTest, InputOnRow25ThatWrapsGoesOnInsideTheWindow) {
  display.SetTextWindow(1, 24);
  display.MoveCursor(23, 1);
  display.PrintText("r23");
  display.MoveCursor(24, 1);
  display.PrintText("r24");
  display.MoveCursor(25, 1);
  std::string typed;
  for (int i = 0; i < 100; ++i) typed += static_cast<char>('a' + i % 26);
  Script(Keys().Type(typed).Enter());
  EXPECT_EQ(keyboard.ReadLine("> "), typed);
  // The first row stays on row 25; the wrap is a line end from row 25, which goes to the window
  // bottom and scrolls once; Enter on the bottom row scrolls once more.
  EXPECT_EQ(Row(25), "> " + typed.substr(0, 78));
  // Both rows have moved up by two, one for the wrap and one for Enter.
  EXPECT_EQ(Row(21), "r23");
  EXPECT_EQ(Row(22), "r24");
  EXPECT_EQ(Row(23), typed.substr(78));
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(display.Row(), 24);
  EXPECT_EQ(display.Column(), 1);
}

TEST_F(KeyboardTest, EditingAWrappedInputOnRow25RedrawsBothRows) {
  display.SetTextWindow(1, 24);
  display.MoveCursor(25, 1);
  // Home, Del: the text moves left across the wrap; then two characters over the start and
  // one at the end.
  Script(Keys()
             .Type(std::string(90, 'x'))
             .Ext(scan::kHome)
             .Ext(scan::kDelete)
             .Type("AB")
             .Ext(scan::kEnd)
             .Type("Z")
             .Enter());
  // The 90 characters lie as 80 on row 25 and 10 on row 24, so here the text continues on a row
  // above its start. Del leaves 89 and pulls one character back across that break, AB replaces the
  // first two, and Z makes it 90 again.
  EXPECT_EQ(keyboard.ReadLine(""), "AB" + std::string(87, 'x') + "Z");
  EXPECT_EQ(Row(25), "AB" + std::string(78, 'x'));
  // The second part was edited on row 24; the scroll from Enter then moved it to row 23.
  EXPECT_EQ(Row(23), std::string(9, 'x') + "Z");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(22), "");
}

TEST_F(KeyboardTest, InsertThatWrapsOnTheBottomRowScrolls) {
  display.SetTextWindow(5, 10);
  display.MoveCursor(10, 1);
  Keys keys;
  // Prompt and text use 79 cells. X fills the 80th, and Y pushes the last a onto a new row, so the
  // scroll is caused by the end of the text while the cursor stays near its start.
  keys.Type(std::string(77, 'a')).Ext(scan::kHome).Ext(scan::kInsert).Type("XY");
  const int64_t enterAt = Script(keys);
  // Looks at the screen after Y and before Enter, which is why Enter is scheduled separately, 10
  // ms later.
  platform.CallAt(enterAt, [this] {
    EXPECT_EQ(Row(9), "> XY" + std::string(76, 'a'));
    EXPECT_EQ(Row(10), "a");
    EXPECT_EQ(display.Row(), 9);
    EXPECT_EQ(display.Column(), 5);
    EXPECT_TRUE(S().cursorVisible);
    EXPECT_TRUE(S().insertMode);
  });
  platform.KeyAt(enterAt + 10, CharKey(13));
  EXPECT_EQ(keyboard.ReadLine("> "), "XY" + std::string(77, 'a'));
  // Enter on row 9 goes to row 10 without scrolling again.
  EXPECT_EQ(Row(9), "> XY" + std::string(76, 'a'));
  EXPECT_EQ(display.Row(), 10);
  EXPECT_FALSE(S().cursorVisible);
  EXPECT_FALSE(S().insertMode);
}

TEST_F(KeyboardTest, DeletingRedrawsFollowingRowsAndBlanksTheEnd) {
  Keys keys;
  // With the prompt this is 82 cells, so "bc" begins on the second row. Two deletions bring it to
  // exactly 80, and the second row has to be blanked, not just left out of the redraw.
  keys.Type(std::string(78, 'a') + "bc").Ext(scan::kHome).Ext(scan::kDelete).Ext(scan::kDelete);
  keys.Enter();
  Script(keys);
  display.MoveCursor(2, 1);
  EXPECT_EQ(keyboard.ReadLine("> "), std::string(76, 'a') + "bc");
  EXPECT_EQ(Row(2), "> " + std::string(76, 'a') + "bc");
  EXPECT_EQ(Row(3), "");
}

TEST_F(KeyboardTest, TypedTextTakesTheCurrentColours) {
  display.SetColours(10, 1);
  display.MoveCursor(7, 3);
  Script(Keys().Type("ab").Enter());
  EXPECT_EQ(keyboard.ReadLine(" "), "ab");
  EXPECT_EQ(RowText(S(), 7).substr(0, 5), "   ab");
  // These letters are colours, not the typed text: foreground 10 shows as "a" for each cell. The
  // prompt is in column 3, so the typed characters are in columns 4 and 5.
  EXPECT_EQ(RowForeground(S(), 7).substr(3, 2), "aa");
  EXPECT_EQ(S().At(7, 5).bg, 1);
}

TEST_F(KeyboardTest, CtrlCAndBreakWriteBreakAndJump) {
  for (const KeyEvent& breakKey : {CharKey(3), BreakKey()}) {
    HeadlessPlatform p;
    Display d(p);
    Keyboard k(p, d);
    p.SetKeySink(&k);
    p.TypeAt(10, "abcd");
    p.KeyAt(100, ExtendedKey(scan::kLeft));
    p.KeyAt(110, breakKey);
    d.MoveCursor(4, 1);
    EXPECT_THROW(k.ReadLine("? "), BreakJump);
    // Left had put the cursor on d, and the break text is written from the cursor on, so d is
    // overwritten and abc stays.
    EXPECT_EQ(RowTrimmed(d.Snapshot(), 4), "? abc*Break*");
    // The cursor must be hidden on the way out by exception too, not just after Enter.
    EXPECT_FALSE(d.Snapshot().cursorVisible);
  }
}

TEST_F(KeyboardTest, QuoteBecomesTwoApostrophesInAMenuLine) {
  // A menu line cannot hold the double quote: it goes in as the two apostrophes that read the
  // same, counted against the limit; every other line input takes it as it is.
  std::vector<KeyEvent> typographic;
  AppendTypedText("a\u201cb\u201dc \u201e1\u201f \u2033", typographic);
  struct Case {
    const char* name;
    Keys keys;
    bool forMenuFile;
    std::string result;
    int bells = 0;
  };
  // The two apostrophes go in together or not at all. After 254 characters one place is left, so
  // the quote rings and the b after it still fits. In a full line they may replace two characters
  // at the start, but over the last one they would make 256, so that is refused as well.
  const Case cases[] = {
      {"inches", Keys().Type("9\" pan"), true, "9'' pan"},
      {"other input", Keys().Type("9\" pan"), false, "9\" pan"},
      {"typographic quotes", Keys{typographic}, true, "a''b''c ''1'' ''"},
      {"overwrites two", Keys().Type("abcd").Ext(scan::kHome).Type("\""), true, "''cd"},
      {"inserts two", Keys().Type("abcd").Ext(scan::kHome).Ext(scan::kInsert).Type("\""), true,
       "''abcd"},
      {"fills the line", Keys().Type(std::string(253, 'a') + "\""), true,
       std::string(253, 'a') + "''"},
      {"one place left", Keys().Type(std::string(254, 'a') + "\"b"), true,
       std::string(254, 'a') + "b", 1},
      {"full line, overwriting two", Keys().Type(std::string(255, 'a')).Ext(scan::kHome).Type("\""),
       true, "''" + std::string(253, 'a')},
      {"full line, overwriting the last",
       Keys().Type(std::string(255, 'a')).Ext(scan::kLeft).Type("\""), true, std::string(255, 'a'),
       1},
      {"Ctrl-Z still refused",
       Keys().Type("a\x1a"
                   "b"),
       true, "ab", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessPlatform p;
    Display d(p);
    Keyboard k(p, d);
    p.SetKeySink(&k);
    Keys keys = c.keys;
    keys.Enter();
    int64_t ms = 10;
    for (const KeyEvent& key : keys.events) {
      p.KeyAt(ms, key);
      ms += 10;
    }
    d.MoveCursor(5, 1);
    // The flag chooses the conversion: the same keys give 9'' pan with it and 9" pan without.
    EXPECT_EQ(k.ReadLine("", c.forMenuFile), c.result);
    // What is shown is what is stored.
    EXPECT_EQ(RowText(d.Snapshot(), 5).substr(0, std::min<size_t>(c.result.size(), 80)),
              c.result.substr(0, 80));
    EXPECT_EQ(p.BellCount(), c.bells);
  }
}

TEST_F(KeyboardTest, RefusedCharacterRingsInALineInputOnly) {
  Script(Keys().Type("S"));
  platform.KeyAt(30, RefusedKey());  // an o with a stroke, which the code page lacks
  Script(Keys().Type("ren").Enter(), 40);
  EXPECT_EQ(keyboard.ReadLine(""), "Sren");
  EXPECT_EQ(platform.BellCount(), 1);

  // Any other read drops it without a sound and goes on to the next key.
  keyboard.Intercept(RefusedKey());
  keyboard.Intercept(CharKey('1'));
  // A single call passes over the refused key and returns the one behind it, not an empty text.
  EXPECT_EQ(keyboard.PollKey(), "1");
  EXPECT_EQ(platform.BellCount(), 1);
}

// Delivers a pasted text as the front ends do: each character a pasted key.
void Paste(Keyboard& keyboard, std::string_view text) {
  for (const char c : text) {
    // A line feed becomes code 13 so that it ends a line input as a typed Enter does. The mark
    // from Pasted is what later lets the keyboard tell this text from typed keys.
    keyboard.Intercept(Pasted(CharKey(c == '\n' ? uint8_t{13} : static_cast<uint8_t>(c))));
  }
}

TEST_F(KeyboardTest, PastedLinesFillOneLineInputAfterTheOther) {
  // The paste is delivered from a callback so that it arrives while the first line input is
  // running. The same text pasted before ReadLine would be dropped.
  platform.CallAt(10, [&] { Paste(keyboard, "first\nsecond\nrest"); });
  EXPECT_EQ(keyboard.ReadLine(""), "first");
  EXPECT_EQ(keyboard.ReadLine(""), "second");
  EXPECT_EQ(platform.BellCount(), 0);
  // What no line input took is dropped by the next other read, with one bell.
  EXPECT_TRUE(keyboard.HasBufferedKey());
  // The four characters of "rest" had no Enter after them and no line input left to take them;
  // they go as one lot.
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_EQ(platform.BellCount(), 1);
  EXPECT_FALSE(keyboard.HasBufferedKey());
}

TEST_F(KeyboardTest, PasteOutsideALineInputIsDroppedWithOneBell) {
  const uint64_t presses = keyboard.PressCount();
  const uint64_t inputs = keyboard.InputCount();
  Paste(keyboard, "q1\n");
  // No key text, no press: a wait goes on; an idle loop wakes to ring once.
  EXPECT_EQ(keyboard.PressCount(), presses);
  // Three pasted keys raise this count by one, not three, while the press count stays as it was.
  EXPECT_EQ(keyboard.InputCount(), inputs + 1);
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_EQ(platform.BellCount(), 1);
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_EQ(platform.BellCount(), 1);

  platform.CallAt(100, [&] { Paste(keyboard, "x"); });
  keyboard.WaitSeconds(1);
  EXPECT_EQ(Tick(platform.MonotonicNs()), 18);  // the paste did not cut the wait short

  // A later line input does not see it either: it rings for it and reads the typed line.
  Paste(keyboard, "old");
  platform.TypeAt(platform.VirtualMs() + 10, "new\r");
  EXPECT_EQ(keyboard.ReadLine(""), "new");
  // The "x" pasted during the wait and "old" are dropped with one bell between them, added to the
  // one rung earlier.
  EXPECT_EQ(platform.BellCount(), 2);
}

TEST_F(KeyboardTest, DropTypeAheadRingsOnlyForPastedText) {
  keyboard.Intercept(CharKey('1'));
  keyboard.Intercept(ExtendedKey(scan::kUp));
  keyboard.DropTypeAhead();
  EXPECT_FALSE(keyboard.HasBufferedKey());
  EXPECT_EQ(platform.BellCount(), 0);

  platform.CallAt(10, [&] { Paste(keyboard, "a\nb\nc"); });
  EXPECT_EQ(keyboard.ReadLine(""), "a");
  // A typed key behind the pasted remainder is dropped along with it, and there is still one bell
  // for everything.
  keyboard.Intercept(CharKey('2'));
  keyboard.DropTypeAhead();
  EXPECT_FALSE(keyboard.HasBufferedKey());
  EXPECT_EQ(platform.BellCount(), 1);
}

TEST_F(KeyboardTest, CursorShowsOnlyWhileEditing) {
  bool shownWhileEditing = false;
  // At 15 ms the input is open but its first key is not due until 20, so the cursor must show
  // before anything is typed.
  platform.CallAt(15, [&] { shownWhileEditing = S().cursorVisible && !S().insertMode; });
  Script(Keys().Type("a").Enter(), 20);
  EXPECT_FALSE(S().cursorVisible);
  keyboard.ReadLine("");
  EXPECT_TRUE(shownWhileEditing);
  EXPECT_FALSE(S().cursorVisible);
}

TEST_F(KeyboardTest, StopWhileEditingJumps) {
  platform.TypeAt(10, "abc");
  // There is no Enter in the script, so the input is left by the jump once nothing more comes, and
  // the cursor must be switched off on that path as well.
  EXPECT_THROW(keyboard.ReadLine(""), StopJump);
  EXPECT_FALSE(S().cursorVisible);
}

// --- The number input ------------------------------------------------------------------------

TEST_F(KeyboardTest, ReadNumber) {
  struct Case {
    std::string typed;
    double value;
    // An empty string means a refusal without a message of its own, just the request to start
    // again; other texts are shown on a row before that request.
    const char* message;  // nullptr: accepted at once
  };
  // 16777217 is 2^24 + 1, the first whole number single precision cannot hold, so whole numbers
  // must not pass through it. Fractions do: 0.1 must equal 0.1f widened to double. Blanks inside a
  // number are skipped, so "1 2" is 12. 1e39 is beyond the single range of about 3.4e38, and
  // 40000% beyond the 16-bit limit of 32767.
  const Case cases[] = {
      {"", 0, nullptr},
      {" 7 ", 7, nullptr},
      {"   ", 0, nullptr},
      {"2.5", 2.5f, nullptr},
      // Whole numbers are exact beyond single precision; fractions are single precision.
      {"16777217", 16777217, nullptr},
      {"123456789012", 123456789012, nullptr},
      {"1.00000001", 1, nullptr},
      {"0.1", 0.1f, nullptr},
      {"-1", -1, nullptr},
      {"1e2", 100, nullptr},
      {"&H10", 16, nullptr},
      {"12%", 12, nullptr},
      {"1 2", 12, nullptr},
      {"7x", 0, ""},
      {"x", 0, ""},
      {"1,2", 0, ""},
      {"3 4x", 0, ""},
      {"1e39", 0, "Overflow"},
      {"1.5%", 0, "Type mismatch"},
      {"40000%", 0, "Type mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    HeadlessPlatform p;
    Display d(p);
    Keyboard k(p, d);
    p.SetKeySink(&k);
    int64_t ms = p.TypeAt(10, c.typed + "\r");
    // The second answer is scripted just for refused input. If a line meant to be accepted were
    // refused, the retry would find no keys and end in a StopJump.
    if (c.message != nullptr) p.TypeAt(ms, "5\r");
    d.MoveCursor(3, 1);
    const double value = k.ReadNumber("N: ");
    const ConsoleSnapshot& s = d.Snapshot();
    EXPECT_EQ(RowText(s, 3).substr(0, 3 + c.typed.size()), "N: " + c.typed);
    if (c.message == nullptr) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(d.Row(), 4);
      continue;
    }
    EXPECT_EQ(value, 5);
    // For "7x" the rows are 4 empty, 5 the request, 6 the new prompt with its answer, and the
    // cursor ends on 7. A message takes row 5 and moves the rest down by one.
    int row = 4;
    EXPECT_EQ(RowTrimmed(s, row++), "");  // the row left by Enter stays empty
    if (*c.message != '\0') {
      EXPECT_EQ(RowTrimmed(s, row++), c.message);
    }
    EXPECT_EQ(RowTrimmed(s, row++), "Redo from start");
    EXPECT_EQ(RowTrimmed(s, row++), "N: 5");
    EXPECT_EQ(d.Row(), row);
  }
}

TEST_F(KeyboardTest, ReadNumberReadsTheWholeLine) {
  struct Case {
    std::string typed;
    double value;         // when accepted
    const char* message;  // nullptr: accepted at once
  };
  // The deciding character often stands beyond position 128, so reading just the front of the line
  // would give a wrong value or miss the error. In the last row the number is far too small for
  // single precision and becomes 0 without a message.
  const Case cases[] = {
      {std::string(130, ' ') + "5", 5, nullptr},
      {std::string(200, ' ') + "5" + std::string(20, ' '), 5, nullptr},
      {"2" + std::string(140, ' '), 2, nullptr},
      {"1" + std::string(130, '0'), 0, "Overflow"},
      {std::string(130, ' ') + "7x", 0, ""},
      {"0." + std::string(140, '0') + "1", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.size());
    HeadlessPlatform p;
    Display d(p);
    Keyboard k(p, d);
    p.SetKeySink(&k);
    int64_t ms = p.TypeAt(10, c.typed + "\r", 0);
    if (c.message != nullptr) p.TypeAt(ms + 10, "5\r");
    d.MoveCursor(1, 1);
    const double value = k.ReadNumber("");
    if (c.message == nullptr) {
      EXPECT_EQ(value, c.value);
      continue;
    }
    EXPECT_EQ(value, 5);
    std::string screen;
    // Long input wraps over several rows, so the rows of the messages differ from case to case.
    // Joining the screen with line ends lets a search match whole rows wherever they are.
    for (int row = 1; row <= 25; ++row) screen += RowTrimmed(d.Snapshot(), row) + "\n";
    EXPECT_NE(screen.find("\nRedo from start\n"), std::string::npos) << screen;
    if (*c.message != '\0') {
      EXPECT_NE(screen.find(std::string("\n") + c.message + "\nRedo"), std::string::npos) << screen;
    }
  }
}

TEST_F(KeyboardTest, ReadNumberMessagesScrollWithTheWindow) {
  display.SetTextWindow(1, 25);
  display.MoveCursor(24, 1);
  // The inner call types the refused line and returns the time after it, which is when the second
  // answer starts.
  platform.TypeAt(platform.TypeAt(10, "x\r"), "9\r");
  EXPECT_EQ(keyboard.ReadNumber("N: "), 9);
  // The first prompt stood on row 24 and has moved up three: Enter reaches row 25 without a
  // scroll, then the line ends after the empty row, after the request and after the second answer
  // each scroll once.
  EXPECT_EQ(Row(21), "N: x");
  EXPECT_EQ(Row(22), "");
  EXPECT_EQ(Row(23), "Redo from start");
  EXPECT_EQ(Row(24), "N: 9");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(display.Row(), 25);
}

}  // namespace
}  // namespace kc
