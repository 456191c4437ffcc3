// What the terminal must offer: the refusal at start and the message while it is too small.
#include <gtest/gtest.h>

#include "platform/terminal/TerminalCheck.h"

namespace kc {
namespace {

// Each case changes only the facts it is about, so a wrong verdict points at one rule. A refusal
// comes back as text and acceptance as an empty string.
TEST(TerminalCheck, RefusesTerminalsThatCannotShowTheScreen) {
  // The defaults have to describe an accepted terminal of 80 x 25, because every other case is a
  // copy of them.
  const TerminalFacts good{};
  struct Case {
    TerminalFacts facts;
    const char* term;
    const char* says;  // nullptr: accepted
  };
  TerminalFacts dumb = good;
  dumb.generic = true;
  dumb.cursorAddressing = false;
  // Cursor addressing stays at its default here, so the hardcopy flag alone must lead to the
  // refusal.
  TerminalFacts hardcopy = good;
  hardcopy.hardcopy = true;
  TerminalFacts noCup = good;
  noCup.cursorAddressing = false;
  TerminalFacts unknown = good;
  unknown.described = false;
  TerminalFacts noSize = good;
  noSize.height = 0;
  noSize.sizeReported = false;
  // Differs from smallWindow only in sizeReported: 24 rows are refused when the size is not
  // reported, and accepted when it is.
  TerminalFacts smallFixed = good;
  smallFixed.height = 24;
  smallFixed.sizeReported = false;
  TerminalFacts smallWindow = good;
  smallWindow.height = 24;
  TerminalFacts big = good;
  big.height = 50;
  big.width = 132;
  const Case cases[] = {
      {good, "xterm-256color", nullptr},
      {smallWindow, "tmux-256color", nullptr},  // a window: the message asks for a larger one
      {big, "linux", nullptr},
      {dumb, "dumb", "this terminal (TERM=dumb) cannot move the cursor"},
      {hardcopy, "tty33", "this terminal (TERM=tty33) cannot move the cursor"},
      {noCup, "glass", "this terminal (TERM=glass) cannot move the cursor"},
      {unknown, "nosuch", "this terminal (TERM=nosuch) has no terminal description"},
      {good, "", "TERM is not set"},
      {noSize, "vt100", "this terminal (TERM=vt100) does not report its size"},
      {smallFixed, "vt100", "this terminal (TERM=vt100) has 80 x 24 characters, not 80 x 25"},
  };
  for (const Case& c : cases) {
    const std::string line = TerminalShortcoming(c.facts, c.term);
    if (c.says == nullptr) {
      EXPECT_EQ(line, "") << c.term;
      continue;
    }
    // rfind from position 0 matches only at the start, so the program's name must come first.
    EXPECT_EQ(line.rfind("kelvcook: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";
  }
}

TEST(TerminalCheck, TooSmallMessageFitsAndSaysBothSizes) {
  // 77 characters, so 80 columns hold it unbroken.
  const std::string full =
      "Kelvorath Cooking needs 80 x 25, now 80 x 24. Please make this window larger.";
  EXPECT_EQ(TooSmallMessage(80, 24), std::vector<std::string>{full});
  // The first line has 39 characters; " x" would make it 41, so the break falls inside the size.
  EXPECT_EQ(TooSmallMessage(40, 10),
            (std::vector<std::string>{"Kelvorath Cooking needs 80 x 25, now 40",
                                      "x 10. Please make this window larger."}));
  // "25, now 12 x" fills all 12 columns: a line may be exactly as wide as the window.
  EXPECT_EQ(TooSmallMessage(12, 20),
            (std::vector<std::string>{"Kelvorath", "Cooking", "needs 80 x", "25, now 12 x",
                                      "20. Please", "make this", "window", "larger."}));
  // Narrower than a word: the word is cut; no more lines than rows.
  EXPECT_EQ(TooSmallMessage(4, 3), (std::vector<std::string>{"Kelv", "orat", "h"}));
  EXPECT_EQ(TooSmallMessage(100, 1).size(), 1u);
  // No rows means no lines at all, not one empty line.
  EXPECT_TRUE(TooSmallMessage(0, 0).empty());
  // The widths run from cutting every word to fitting the whole message on one line.
  for (int width = 1; width <= 90; ++width) {
    for (const std::string& line : TooSmallMessage(width, 30)) {
      EXPECT_LE(line.size(), static_cast<size_t>(width)) << width;
      EXPECT_FALSE(line.empty()) << width;
    }
  }
}

}  // namespace
}  // namespace kc
