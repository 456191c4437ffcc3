// Typing a menu from the main screen's F3, and the save prompt.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "platform/frontend/TextKeys.h"
#include "screens/Screens.h"
#include "support/TestSupport.h"

namespace kc::test {
namespace {

constexpr int64_t kF3At = 500;

// The pause after which the save prompt takes a key as a choice, with a little to spare.
constexpr int64_t kChoicePauseMs = 700;

// Presses F3 on the main screen and types the given lines (each ended with Enter); returns the
// virtual time a pause after the last key, when the save prompt takes a choice.
int64_t TypeMenu(HeadlessPlatform& platform, std::initializer_list<std::string_view> lines) {
  platform.KeyAt(kF3At, FunctionKey(3));
  int64_t t = kF3At + 100;
  for (std::string_view line : lines) t = platform.TypeAt(t, std::string(line) + "\r");
  return t + kChoicePauseMs;
}

TEST(MenuEntry, ThreeLinesSavedIntoAMissingFile) {
  Harness h;
  ConsoleSnapshot entry;
  ConsoleSnapshot saved;
  int64_t t =
      TypeMenu(h.platform, {"Tomato soup", "Boil, then simmer", "Add salt", "Serve hot", "**"});
  h.platform.CallAt(t, [&] { entry = h.platform.LastScreen(); });
  h.platform.KeyAt(t + 50, CharKey('1'));
  h.platform.CallAt(t + 1000, [&] { saved = h.platform.LastScreen(); });
  h.platform.KeyAt(t + 6000, CharKey('3'));
  h.platform.SetSettleMs(500);
  h.Run();

  // The typing screen, row by row.
  EXPECT_EQ(entry.mode, DisplayMode::Text);
  EXPECT_EQ(RowTrimmed(entry, 2), std::string(30, ' ') + "Kelvorath Cooking");
  EXPECT_EQ(RowForeground(entry, 2)[30], '7');  // light grey, from the main screen
  EXPECT_EQ(RowTrimmed(entry, 4), std::string(19, ' ') + "Type Proceedure Below!");
  EXPECT_EQ(RowForeground(entry, 4)[19], 'a');
  EXPECT_EQ(RowTrimmed(entry, 5), "    END Entries With **   At Blank Prompt.");
  EXPECT_EQ(RowText(entry, 6), std::string(78, '\xF0') + "  ");
  EXPECT_EQ(RowForeground(entry, 6).substr(0, 78), std::string(78, 'c'));
  EXPECT_EQ(RowTrimmed(entry, 7), "  Type Menu Title: Tomato soup");
  EXPECT_EQ(RowForeground(entry, 7).substr(2, 16), std::string(16, 'f'));
  EXPECT_EQ(RowForeground(entry, 7).substr(19, 11), std::string(11, 'a'));
  EXPECT_EQ(RowTrimmed(entry, 9), " >  Boil, then simmer");
  EXPECT_EQ(RowForeground(entry, 9).substr(0, 5), "ffaaa");
  EXPECT_EQ(RowTrimmed(entry, 10), " >  Add salt");
  EXPECT_EQ(RowTrimmed(entry, 11), " >  Serve hot");
  EXPECT_EQ(RowTrimmed(entry, 12), " >  **");
  // The save prompt has replaced the limit marker on the status row.
  EXPECT_EQ(RowTrimmed(entry, 22),
            "     1 > Save Menu           2 > Another Entry               3 > Exit");
  EXPECT_EQ(RowForeground(entry, 22)[5], 'f');
  ExpectGolden(entry, "menu_entry");

  EXPECT_EQ(RowTrimmed(saved, 22), "  << Menu Saved In File { KelvCook.Txt }   >>");
  EXPECT_EQ(ReadFileBytes(h.MenuPath()),
            MenuBytes("Tomato soup", {"Boil, then simmer", "Add salt", "Serve hot"}));
  EXPECT_EQ(h.program->State().menuCount, 1);  // "3" restarted and reloaded the index
  EXPECT_EQ(h.program->State().titles.Get(1), "Tomato soup");
}

TEST(MenuEntry, TheLimitMarkerBeforeTheTitleIsTyped) {
  Harness h;
  ConsoleSnapshot s;
  h.platform.KeyAt(kF3At, FunctionKey(3));
  h.platform.CallAt(kF3At + 200, [&] { s = h.platform.LastScreen(); });
  h.platform.SetSettleMs(100);
  h.Run();
  EXPECT_EQ(RowText(s, 22), std::string(25, '-') + "  Menu Should END Here  " +
                                std::string(25, '-') + std::string(6, ' '));
  EXPECT_EQ(RowForeground(s, 22).substr(0, 74), std::string(25, '2') + std::string(2, '2') +
                                                    std::string(22, 'a') + std::string(25, '2'));
  EXPECT_TRUE(s.cursorVisible);
  EXPECT_EQ(s.cursorRow, 7);
  EXPECT_EQ(s.cursorColumn, 20);
}

TEST(MenuEntry, SavedTwiceGivesTwoCopies) {
  Harness h;
  const int64_t t = TypeMenu(h.platform, {"Toast", "Brown the bread", "**"});
  h.platform.KeyAt(t, CharKey('1'));
  h.platform.KeyAt(t + 5000, CharKey('1'));  // after the message has gone
  h.platform.SetSettleMs(6000);
  h.Run();
  const std::string one = MenuBytes("Toast", {"Brown the bread"});
  EXPECT_EQ(ReadFileBytes(h.MenuPath()), one + one);
}

TEST(MenuEntry, AKeyDuringTheSavedMessageEndsItAndIsUsedUp) {
  Harness h;
  const int64_t t = TypeMenu(h.platform, {"Toast", "**"});
  ConsoleSnapshot back;
  h.platform.KeyAt(t, CharKey('1'));
  h.platform.KeyAt(t + 1000, CharKey('1'));  // ends the four seconds; not a second save
  h.platform.CallAt(t + 1500, [&] { back = h.platform.LastScreen(); });
  h.platform.SetSettleMs(6000);
  h.Run();
  EXPECT_EQ(RowTrimmed(back, 22),
            "     1 > Save Menu           2 > Another Entry               3 > Exit");
  EXPECT_EQ(ReadFileBytes(h.MenuPath()), MenuBytes("Toast", {}));
}

TEST(MenuEntry, OtherKeysAtTheSavePromptChangeNothing) {
  Harness h;
  int64_t t = TypeMenu(h.platform, {"Toast", "**"});
  ConsoleSnapshot before;
  ConsoleSnapshot after;
  h.platform.CallAt(t, [&] { before = h.platform.LastScreen(); });
  for (KeyEvent k : {CharKey('0'), CharKey('4'), CharKey('x'), CharKey(13), CharKey(27),
                     FunctionKey(2), ExtendedKey(scan::kUp), CharKey('9')})
    h.platform.KeyAt(t += 100, k);
  h.platform.CallAt(t + 100, [&] { after = h.platform.LastScreen(); });
  h.platform.SetSettleMs(200);
  h.Run();
  EXPECT_EQ(before.cells, after.cells);
  EXPECT_FALSE(FileExists(h.MenuPath()));
}

TEST(MenuEntry, AnotherEntryShowsTheHeadingInWhite) {
  Harness h;
  int64_t t = TypeMenu(h.platform, {"Toast", "**"});
  ConsoleSnapshot second;
  h.platform.KeyAt(t, CharKey('2'));
  h.platform.CallAt(t + 200, [&] { second = h.platform.LastScreen(); });
  h.platform.SetSettleMs(300);
  h.Run();
  EXPECT_EQ(RowForeground(second, 2).substr(30, 17), std::string(17, 'f'));
  EXPECT_EQ(RowForeground(second, 3).substr(2, 10), std::string(10, 'f'));
  EXPECT_EQ(RowForeground(second, 5).substr(4, 38), std::string(38, 'f'));
  EXPECT_EQ(RowTrimmed(second, 7), "  Type Menu Title:");
  EXPECT_FALSE(FileExists(h.MenuPath()));  // "2" does not save
}

TEST(MenuEntry, TerminatorAtTheFirstPromptGivesEntryCountOne) {
  Harness h;
  const int64_t t = TypeMenu(h.platform, {"Water", "**"});
  h.platform.KeyAt(t, CharKey('1'));
  h.platform.SetSettleMs(5000);
  h.Run();
  EXPECT_EQ(h.program->State().entryCount, 1);
  EXPECT_EQ(ReadFileBytes(h.MenuPath()), "\"Water\"\r\n\"**\"\r\n");
}

TEST(MenuEntry, TwelveOneRowLinesEndWithAnAddedTerminator) {
  Harness h;
  std::vector<std::string> lines;
  h.platform.KeyAt(kF3At, FunctionKey(3));
  int64_t t = h.platform.TypeAt(kF3At + 100, "Twelve\r");
  for (int i = 1; i <= 12; ++i) {
    lines.push_back("Step " + std::to_string(i));
    t = h.platform.TypeAt(t, lines.back() + "\r");
  }
  ConsoleSnapshot s;
  h.platform.CallAt(t + 100, [&] { s = h.platform.LastScreen(); });
  h.platform.SetSettleMs(200);
  h.Run();
  const ProgramState& st = h.program->State();
  EXPECT_EQ(st.entryCount, 13);
  EXPECT_EQ(st.procedureLines.Get(13), "**");
  EXPECT_EQ(st.procedureLines.Get(12), "Step 12");
  EXPECT_EQ(RowTrimmed(s, 20), " >  Step 12");
  EXPECT_EQ(RowTrimmed(s, 21), "");  // no thirteenth prompt
  EXPECT_EQ(RowTrimmed(s, 22),
            "     1 > Save Menu           2 > Another Entry               3 > Exit");
}

// F3, a title and twelve lines typed 20 ms a key, the last without its Enter; returns the time
// for that Enter.
int64_t TypeTwelveLines(HeadlessPlatform& platform, std::vector<std::string>& lines) {
  platform.KeyAt(kF3At, FunctionKey(3));
  int64_t t = platform.TypeAt(kF3At + 100, "Garlic bread\r");
  for (int i = 1; i <= 12; ++i) {
    lines.push_back("Step " + std::to_string(i));
    t = platform.TypeAt(t, lines.back() + (i < 12 ? "\r" : ""));
  }
  return t;
}

TEST(MenuEntry, KeysTypedOnAfterTheLastLineDoNotChooseAtTheSavePrompt) {
  // "2 cloves of garlic" typed on as a thirteenth line would start Another Entry and lose the
  // menu; "1" would save it unasked. Only a key pressed after the choice line shows chooses.
  for (const char* typedOn : {"2 cloves of garlic", "1"}) {
    SCOPED_TRACE(typedOn);
    Harness h;
    std::vector<std::string> lines;
    const int64_t t = TypeTwelveLines(h.platform, lines);
    // The Enter and the keys behind it come at once: they are all waiting when the line ends.
    h.platform.TypeAt(t, std::string("\r") + typedOn, 0);
    ConsoleSnapshot prompt;
    h.platform.CallAt(t + 300, [&] { prompt = h.platform.LastScreen(); });
    h.platform.CallAt(t + 400, [&] { EXPECT_FALSE(FileExists(h.MenuPath())); });
    h.platform.KeyAt(t + kChoicePauseMs, CharKey('1'));
    h.platform.KeyAt(t + 6000, CharKey('3'));
    h.platform.SetSettleMs(500);
    h.Run();
    EXPECT_EQ(RowTrimmed(prompt, 22),
              "     1 > Save Menu           2 > Another Entry               3 > Exit");
    EXPECT_EQ(RowTrimmed(prompt, 20), " >  Step 12");
    EXPECT_EQ(
        ReadFileBytes(h.MenuPath()),
        MenuBytes("Garlic bread", {"Step 1", "Step 2", "Step 3", "Step 4", "Step 5", "Step 6",
                                   "Step 7", "Step 8", "Step 9", "Step 10", "Step 11", "Step 12"}));
    EXPECT_EQ(h.program->State().menuCount, 1);
    EXPECT_EQ(h.platform.BellCount(), 0);
  }
}

// Delivers a pasted text at ms as the front ends do.
void PasteAt(HeadlessPlatform& platform, int64_t ms, std::string_view utf8) {
  std::vector<KeyEvent> keys;
  AppendPastedKeys(utf8, keys);
  for (const KeyEvent& key : keys) platform.KeyAt(ms, key);
}

TEST(MenuEntry, APastedRecipeFillsTheLinesAndStopsAtTheSavePrompt) {
  Harness h;
  h.platform.KeyAt(kF3At, FunctionKey(3));
  std::string recipe = "Pasted stew\r\n";
  for (int i = 1; i <= 14; ++i) recipe += "Step " + std::to_string(i) + "\r\n";
  PasteAt(h.platform, kF3At + 100, recipe);
  ConsoleSnapshot prompt;
  h.platform.CallAt(kF3At + 400, [&] { prompt = h.platform.LastScreen(); });
  h.platform.CallAt(kF3At + 450, [&] { EXPECT_FALSE(FileExists(h.MenuPath())); });
  h.platform.KeyAt(kF3At + 100 + kChoicePauseMs, CharKey('1'));
  h.platform.KeyAt(kF3At + 6000, CharKey('3'));
  h.platform.SetSettleMs(500);
  h.Run();
  EXPECT_EQ(RowTrimmed(prompt, 7), "  Type Menu Title: Pasted stew");
  EXPECT_EQ(RowTrimmed(prompt, 9), " >  Step 1");
  EXPECT_EQ(RowTrimmed(prompt, 20), " >  Step 12");
  EXPECT_EQ(RowTrimmed(prompt, 22),
            "     1 > Save Menu           2 > Another Entry               3 > Exit");
  // Steps 13 and 14 found no line input: dropped, with one bell. The menu is saved once.
  EXPECT_EQ(h.platform.BellCount(), 1);
  EXPECT_EQ(
      ReadFileBytes(h.MenuPath()),
      MenuBytes("Pasted stew", {"Step 1", "Step 2", "Step 3", "Step 4", "Step 5", "Step 6",
                                "Step 7", "Step 8", "Step 9", "Step 10", "Step 11", "Step 12"}));
}

TEST(MenuEntry, PasteOnTheMainScreenIsNoKey) {
  Harness h;
  // "q" would end the program if it were typed.
  PasteAt(h.platform, 300, "q");
  ConsoleSnapshot after;
  h.platform.CallAt(800, [&] { after = h.platform.LastScreen(); });
  h.platform.KeyAt(1000, FunctionKey(8));
  h.platform.SetSettleMs(300);
  const RunResult result = h.Run();
  EXPECT_EQ(after.mode, DisplayMode::Graphics);
  EXPECT_EQ(h.platform.BellCount(), 1);
  EXPECT_EQ(result.how, RunResult::End::EndProgram);
}

TEST(MenuEntry, TerminatorTypedAtTheTwelfthPromptIsNotDoubled) {
  Harness h;
  h.platform.KeyAt(kF3At, FunctionKey(3));
  int64_t t = h.platform.TypeAt(kF3At + 100, "Eleven\r");
  for (int i = 1; i <= 11; ++i) t = h.platform.TypeAt(t, "x\r");
  t = h.platform.TypeAt(t, "**\r");
  h.platform.SetSettleMs(300);
  h.Run();
  EXPECT_EQ(h.program->State().entryCount, 12);
}

TEST(MenuEntry, LineLengthsAndRowsTable) {
  // Typed characters -> rows the cursor moves down from the entry's row (the line starts in
  // column 5 behind " >" and the two-space prompt).
  struct Case {
    int length;
    int rows;
  };
  for (Case c : {Case{0, 1}, Case{75, 1}, Case{76, 2}, Case{155, 2}, Case{156, 3}, Case{235, 3},
                 Case{236, 4}, Case{255, 4}}) {
    Harness h;
    h.platform.KeyAt(kF3At, FunctionKey(3));
    int64_t t = h.platform.TypeAt(kF3At + 100, "Rows\r");
    t = h.platform.TypeAt(t, std::string(static_cast<size_t>(c.length), 'a') + "\r", 2);
    ConsoleSnapshot s;
    h.platform.CallAt(t + 100, [&] { s = h.platform.LastScreen(); });
    h.platform.SetSettleMs(200);
    h.Run();
    EXPECT_EQ(s.cursorRow, 9 + c.rows) << c.length;
    EXPECT_EQ(RowText(s, 9 + c.rows).substr(0, 2), " >") << c.length;
  }
}

TEST(MenuEntry, A76CharacterLineTakesTwoRowsOfTheLimit) {
  Harness h;
  h.platform.KeyAt(kF3At, FunctionKey(3));
  int64_t t = h.platform.TypeAt(kF3At + 100, "Long\r");
  t = h.platform.TypeAt(t, std::string(76, 'L') + "\r", 2);
  for (int i = 0; i < 10; ++i) t = h.platform.TypeAt(t, "x\r");
  h.platform.SetSettleMs(300);
  h.Run();
  // Rows 9-10 for the long line, 11-20 for ten more: eleven typed lines, then the terminator.
  EXPECT_EQ(h.program->State().entryCount, 12);
  EXPECT_EQ(h.program->State().procedureLines.Get(12), "**");
}

TEST(MenuEntry, TitlesOfOneSpaceAndSpaceStarStarAreAccepted) {
  for (std::string title : {" ", " **"}) {
    Harness h;
    const int64_t t = TypeMenu(h.platform, {title, "**"});
    h.platform.KeyAt(t, CharKey('1'));
    h.platform.SetSettleMs(5000);
    h.Run();
    EXPECT_EQ(ReadFileBytes(h.MenuPath()), MenuBytes(title, {})) << "[" << title << "]";
  }
}

TEST(MenuEntry, EmptyOrStarStarTitleRestartsWithNothingSaved) {
  for (std::string title : {"", "**"}) {
    Harness h;
    ConsoleSnapshot s;
    const int64_t t = TypeMenu(h.platform, {title});
    h.platform.CallAt(t + 500, [&] { s = h.platform.LastScreen(); });
    h.platform.SetSettleMs(600);
    h.Run();
    EXPECT_EQ(s.mode, DisplayMode::Graphics) << "[" << title << "]";
    EXPECT_EQ(RowText(s, 8).substr(54, 17), "F1 > Cooking Menu");
    EXPECT_FALSE(FileExists(h.MenuPath()));
  }
}

TEST(MenuEntry, AFunctionKeyWhileTypingActsOnlyAfterEnter) {
  Harness h;
  h.platform.KeyAt(kF3At, FunctionKey(3));
  int64_t t = h.platform.TypeAt(kF3At + 100, "Pie\r");
  t = h.platform.TypeAt(t, "Roll the dough");
  h.platform.KeyAt(t, FunctionKey(8));  // quit, but only once the line is ended
  ConsoleSnapshot typing;
  h.platform.CallAt(t + 500, [&] { typing = h.platform.LastScreen(); });
  h.platform.KeyAt(t + 1000, CharKey(13));
  const RunResult result = h.Run();
  EXPECT_EQ(RowTrimmed(typing, 9), " >  Roll the dough");
  EXPECT_EQ(result.how, RunResult::End::EndProgram);
  EXPECT_EQ(h.program->State().procedureLines.Get(1), "Roll the dough");
  EXPECT_GE(h.platform.VirtualMs(), t + 1000);
  EXPECT_FALSE(FileExists(h.MenuPath()));
}

// Types a line of UTF-8 text and Enter from ms on, as the front ends deliver the keys, 20 ms a
// key; returns the time after the last key.
int64_t TypeUtf8LineAt(HeadlessPlatform& platform, int64_t ms, std::string_view utf8) {
  std::vector<KeyEvent> keys;
  AppendTypedText(utf8, keys);
  keys.push_back(CharKey(13));
  for (const KeyEvent& key : keys) platform.KeyAt(ms += 20, key);
  return ms + 20;
}

TEST(MenuEntry, ADoubleQuoteIsStoredAsTwoApostrophes) {
  // Typed, typographic or pasted, in the title and in the lines: the menu file cannot hold the
  // double quote inside a line, and two apostrophes read the same.
  Harness h;
  h.platform.KeyAt(kF3At, FunctionKey(3));
  int64_t t = TypeUtf8LineAt(h.platform, kF3At + 100, "Say \"cheese\"");
  t = TypeUtf8LineAt(h.platform, t, "9\" pan");
  t = TypeUtf8LineAt(h.platform, t, "a\u201cb\u201dc");
  PasteAt(h.platform, t + 100, "a 9x13\u2033 tin\r**\r");
  ConsoleSnapshot typed;
  h.platform.CallAt(t + 300, [&] { typed = h.platform.LastScreen(); });
  h.platform.KeyAt(t + 100 + kChoicePauseMs, CharKey('1'));
  h.platform.SetSettleMs(5000);
  h.Run();
  EXPECT_EQ(RowTrimmed(typed, 7), "  Type Menu Title: Say ''cheese''");
  EXPECT_EQ(RowTrimmed(typed, 9), " >  9'' pan");
  EXPECT_EQ(RowTrimmed(typed, 10), " >  a''b''c");
  EXPECT_EQ(RowTrimmed(typed, 11), " >  a 9x13'' tin");
  EXPECT_EQ(ReadFileBytes(h.MenuPath()),
            MenuBytes("Say ''cheese''", {"9'' pan", "a''b''c", "a 9x13'' tin"}));
  EXPECT_EQ(h.platform.BellCount(), 0);
}

TEST(MenuEntry, CtrlZIsRefusedSoTheNextSaveCannotOverwriteTheMenu) {
  // A Ctrl-Z stored in a line would end the file's data there, and the next save would write
  // over the rest of that menu from it. The editor refuses it like the double quote.
  Harness h;
  int64_t t = TypeMenu(h.platform, {"Jam\x1A", "Boil\x1A fruit", "**"});
  h.platform.KeyAt(t, CharKey('1'));
  h.platform.KeyAt(t + 5000, CharKey('2'));
  t = h.platform.TypeAt(t + 5200, "Tea\r");
  t = h.platform.TypeAt(t, "**\r");
  h.platform.KeyAt(t + kChoicePauseMs, CharKey('1'));
  h.platform.SetSettleMs(5000);
  h.Run();
  EXPECT_EQ(ReadFileBytes(h.MenuPath()), MenuBytes("Jam", {"Boil fruit"}) + MenuBytes("Tea", {}));
  EXPECT_EQ(h.platform.BellCount(), 2);
}

// Restores the file-size limit and SIGXFSZ when a test ends.
struct FileSizeLimit {
  rlimit saved{};
  void (*savedHandler)(int) = nullptr;
  explicit FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &saved);
    savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  }
  void Set(rlim_t bytes) {
    rlimit r = saved;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  void Lift() { setrlimit(RLIMIT_FSIZE, &saved); }
  ~FileSizeLimit() {
    Lift();
    std::signal(SIGXFSZ, savedHandler);
  }
};

TEST(MenuEntry, AFullDiskShowsNotSavedKeepsTheFileAndTheMenu) {
  Harness h;
  const std::string before = MenuBytes("Old", {"kept"}) + "\x1A";
  WriteFileBytes(h.MenuPath(), before);
  FileSizeLimit limit;
  const int64_t t = TypeMenu(h.platform, {"New menu", "one", "**"});
  ConsoleSnapshot failed;
  ConsoleSnapshot prompt;
  h.platform.CallAt(t, [&] { limit.Set(before.size() + 4); });
  h.platform.KeyAt(t + 10, CharKey('1'));
  h.platform.CallAt(t + 1000, [&] {
    failed = h.platform.LastScreen();
    limit.Lift();
  });
  h.platform.CallAt(t + 5000, [&] { prompt = h.platform.LastScreen(); });
  h.platform.KeyAt(t + 5100, CharKey('1'));  // the menu is still there: saved now
  h.platform.SetSettleMs(5000);
  h.Run();
  EXPECT_EQ(RowTrimmed(failed, 22), "  << Menu Not Saved: Disk full >>");
  EXPECT_EQ(RowForeground(failed, 22).substr(2, 31), std::string(31, 'c'));
  EXPECT_EQ(RowTrimmed(prompt, 22),
            "     1 > Save Menu           2 > Another Entry               3 > Exit");
  EXPECT_EQ(ReadFileBytes(h.MenuPath()),
            MenuBytes("Old", {"kept"}) + MenuBytes("New menu", {"one"}));
}

TEST(MenuEntry, AFileThatCannotBeCreatedShowsNotSaved) {
  HeadlessPlatform platform;
  TempDir dir;
  // The menu directory is a plain file: nothing can be created below it, even by root.
  WriteFileBytes(dir.File("plain"), "x");
  Program program(platform, RunScreenStep, dir.File("plain"));
  platform.KeyAt(kF3At, FunctionKey(3));
  int64_t t = platform.TypeAt(kF3At + 100, "Menu\r");
  t = platform.TypeAt(t, "**\r");
  ConsoleSnapshot failed;
  platform.KeyAt(t + kChoicePauseMs, CharKey('1'));
  platform.CallAt(t + kChoicePauseMs + 1000, [&] { failed = platform.LastScreen(); });
  platform.SetSettleMs(5000);
  const RunResult result = program.Run();
  EXPECT_EQ(result.how, RunResult::End::Abandon);  // not a fatal error
  EXPECT_EQ(RowTrimmed(failed, 22), "  << Menu Not Saved: Path not found >>");
  EXPECT_EQ(program.State().newTitle, "Menu");
}

TEST(MenuEntry, AnEarlyCtrlZShowsNotSavedWithTheReason) {
  Harness h;
  const std::string before = MenuBytes("Old", {"kept"}) + "\x1A" + std::string(200, 'h');
  WriteFileBytes(h.MenuPath(), before);
  const int64_t t = TypeMenu(h.platform, {"New menu", "one", "**"});
  ConsoleSnapshot failed;
  h.platform.KeyAt(t, CharKey('1'));
  h.platform.CallAt(t + 1000, [&] { failed = h.platform.LastScreen(); });
  h.platform.SetSettleMs(5000);
  h.Run();
  EXPECT_EQ(RowTrimmed(failed, 22), "  << Menu Not Saved: Ctrl-Z hides the end of the file >>");
  EXPECT_EQ(ReadFileBytes(h.MenuPath()), before);
  EXPECT_EQ(h.program->State().newTitle, "New menu");
}

TEST(MenuEntry, ASaveBehindAMenuCutShortIsListed) {
  Harness h;
  WriteFileBytes(h.MenuPath(), MenuBytes("Old", {"kept"}) + "\"Torn\"\r\n\"hal");
  const int64_t t = TypeMenu(h.platform, {"New menu", "one", "**"});
  h.platform.KeyAt(t, CharKey('1'));
  h.platform.KeyAt(t + 5000, CharKey('3'));  // restart: the title index is read again
  h.platform.SetSettleMs(2000);
  h.Run();
  EXPECT_EQ(h.program->State().menuCount, 3);
  EXPECT_EQ(h.program->State().titles.Get(2), "Torn");
  EXPECT_EQ(h.program->State().titles.Get(3), "New menu");
}

TEST(MenuEntry, AReadOnlyDirectoryShowsNotSaved) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into a read-only directory";
  Harness h;
  chmod(h.dir.Path().c_str(), 0555);
  const int64_t t = TypeMenu(h.platform, {"Menu", "**"});
  ConsoleSnapshot failed;
  h.platform.KeyAt(t, CharKey('1'));
  h.platform.CallAt(t + 1000, [&] { failed = h.platform.LastScreen(); });
  h.platform.SetSettleMs(5000);
  h.Run();
  EXPECT_NE(RowTrimmed(failed, 22).find("<< Menu Not Saved: "), std::string::npos);
  EXPECT_FALSE(FileExists(h.MenuPath()));
}

}  // namespace
}  // namespace kc::test
