// Program control: start-up with the menu file in its states, the fatal error, the ways the
// program ends, and a keyboard without F11.
#include "app/Program.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace kc::test {
namespace {

TEST(StartUp, LoadsTheTitleIndexFromTheMenuFile) {
  struct Case {
    const char* name;
    std::string bytes;
    float count;
    std::vector<std::string> titles;
  };
  // Even an empty file counts as one menu, with an empty title, and a blank line after the last
  // menu likewise starts another. A missing "**" at the end of the file still closes the menu.
  // Ctrl-Z ends the data, so "junk" is not counted.
  const std::vector<Case> cases = {
      {"two menus", MenuBytes("A", {"a"}) + MenuBytes("B", {}), 2, {"A", "B"}},
      {"empty file", "", 1, {""}},
      {"last menu without terminator", MenuBytes("A", {}) + "\"B\"\r\n\"b\"\r\n", 2, {"A", "B"}},
      {"blank line after the last menu", MenuBytes("A", {}) + "\r\n", 2, {"A", ""}},
      {"Ctrl-Z after the last menu", MenuBytes("A", {}) + "\x1A" + "junk", 1, {"A"}},
  };
  for (const Case& c : cases) {
    Harness h;
    WriteFileBytes(h.MenuPath(), c.bytes);
    // No keys are scripted, so the run ends by itself once the settle time is over, which is why
    // Abandon is expected.
    h.platform.SetSettleMs(10);
    const RunResult result = h.Run();
    EXPECT_EQ(result.how, RunResult::End::Abandon) << c.name;
    EXPECT_EQ(h.program->State().menuCount, c.count) << c.name;
    // Titles are numbered from 1, the vector from 0.
    for (size_t i = 0; i < c.titles.size(); ++i)
      EXPECT_EQ(h.program->State().titles.Get(i + 1), c.titles[i]) << c.name;
    EXPECT_EQ(h.ConsoleSnapshot().mode, DisplayMode::Graphics)
        << c.name;  // the main screen regardless
    EXPECT_FALSE(h.program->GetMenuFile().IsOpen()) << c.name;
  }
}

TEST(FatalError, BeforeTheHandlerIsInstalledEndsWithItsTextAndStatus255) {
  Harness h;
  // Without a graphics mode start-up fails before its own error handler is in place, so the error
  // can only be fatal.
  h.platform.SetHasGraphicsMode(false);
  const RunResult result = h.Run();
  EXPECT_EQ(result.how, RunResult::End::Fatal);
  EXPECT_EQ(result.exitStatus, 255);
  // With position 0, rfind matches only at the very start, so this tests for a prefix; the rest of
  // the message is left open.
  EXPECT_EQ(h.platform.Output().rfind("\nIllegal function call", 0), 0u) << h.platform.Output();
  EXPECT_EQ(h.platform.Output().back(), '\n');
  EXPECT_EQ(h.ConsoleSnapshot().mode, DisplayMode::Text);
}

TEST(FatalError, OnTheConsoleItAsksForAKeyFirst) {
  Harness h;
  h.platform.SetHasGraphicsMode(false);
  h.platform.SetOutputIsConsole(true);
  ConsoleSnapshot shown;
  // The screen is copied at 500 ms, while the program waits for the key due at 1000 ms; after the
  // run it might show something else.
  h.platform.CallAt(500, [&] { shown = h.platform.LastScreen(); });
  h.platform.KeyAt(1000, CharKey('k'));
  const RunResult result = h.Run();
  EXPECT_EQ(result.exitStatus, 255);
  EXPECT_GE(h.platform.VirtualMs(), 1000);  // waited for the key
  // On a console the message goes to the screen, so nothing may reach the redirected output.
  EXPECT_TRUE(h.platform.Output().empty());
  EXPECT_EQ(RowTrimmed(shown, 2).rfind("Illegal function call", 0), 0u) << Dump(shown);
  EXPECT_EQ(RowTrimmed(shown, 4), "Press any key to return to system");
}

// F3 opens the title input, where character 3, Ctrl-C, arrives after "Half". The break is written
// right behind the text typed so far, and since the entry was never finished, no menu file exists.
TEST(EndOfProgram, CtrlCInALineInputWritesBreakAndEndsAtOnce) {
  Harness h;
  h.platform.KeyAt(500, FunctionKey(3));
  h.platform.TypeAt(600, "Half");
  h.platform.KeyAt(800, CharKey(3));
  const RunResult result = h.Run();
  EXPECT_EQ(result.how, RunResult::End::Break);
  EXPECT_EQ(RowTrimmed(h.ConsoleSnapshot(), 7), "  Type Menu Title: Half*Break*");
  EXPECT_FALSE(h.ConsoleSnapshot().cursorVisible);
  EXPECT_FALSE(FileExists(h.MenuPath()));
}

// The same character on the main screen must not end the run: it goes on until the settle time is
// over, so the end is Abandon and not Break.
TEST(EndOfProgram, CtrlCOutsideALineInputIsAnOrdinaryKey) {
  Harness h;
  h.platform.KeyAt(500, CharKey(3));
  h.platform.SetSettleMs(100);
  EXPECT_EQ(h.Run().how, RunResult::End::Abandon);
}

TEST(EndOfProgram, ClosingTheWindowEndsLikeF8) {
  Harness h;
  h.platform.KeyAt(500, FunctionKey(3));
  h.platform.TypeAt(600, "Half");
  h.platform.CallAt(900, [&] { h.platform.RequestClose(); });
  h.platform.KeyAt(1000, CharKey('x'));  // the line editor notices the request at its next key
  const RunResult result = h.Run();
  EXPECT_EQ(result.how, RunResult::End::Close);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(h.ConsoleSnapshot().mode, DisplayMode::Text);
  // A close leaves a cleared text screen, so nothing of the half-typed title may remain on any
  // row.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowTrimmed(h.ConsoleSnapshot(), r), "") << r;
}

// The keys go through the title list to menu 1, so the title, lines and key traps of the view are
// set when F9 restarts the program. The checks after the run then look for leftovers of that view.
TEST(Restart, ThrowsAwayEveryProgramValueAndTheMenuViewKeys) {
  Harness h;
  WriteFileBytes(h.MenuPath(), MenuBytes("A", {"a"}));
  h.platform.KeyAt(500, FunctionKey(1));
  h.platform.KeyAt(600, CharKey('s'));
  h.platform.TypeAt(1500, "1\r");
  h.platform.KeyAt(3000, FunctionKey(9));  // restart from the menu view
  ConsoleSnapshot back;
  // Taken 500 ms after the restart, this shows that the program came back to the graphics main
  // screen.
  h.platform.CallAt(3500, [&] { back = h.platform.LastScreen(); });
  h.platform.SetSettleMs(10);
  h.Run();
  const ProgramState& s = h.program->State();
  EXPECT_EQ(s.shownTitle, "");
  EXPECT_EQ(s.referenceNumber, 0);
  EXPECT_EQ(s.procedureLines.Get(1), "");
  EXPECT_EQ(s.menuCount, 1);  // loaded again by start-up
  EXPECT_EQ(s.errorTrap.handler, Step::StartUpHandler);
  EXPECT_EQ(back.mode, DisplayMode::Graphics);
  // F6 and F9 belong to the menu view, so neither may stay armed after the restart.
  EXPECT_FALSE(h.program->Traps().Get(6).armed);
  EXPECT_FALSE(h.program->Traps().Get(9).armed);
}

TEST(MainScreen, AKeyboardWithoutF11HasNoAboutScreen) {
  Harness h;
  h.platform.SetHasF11(false);
  // The press is sent although the keyboard is said to lack the key; q must still end the program
  // afterwards, and the trap must never have been armed.
  h.platform.KeyAt(500, FunctionKey(11));
  h.platform.KeyAt(1000, CharKey('q'));
  const RunResult result = h.Run();
  EXPECT_EQ(result.how, RunResult::End::EndProgram);
  EXPECT_FALSE(h.program->Traps().Get(11).armed);
}

}  // namespace
}  // namespace kc::test
