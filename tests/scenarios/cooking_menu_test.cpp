// The cooking menu from the main screen's F1: the title list, the menu view, printing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Error.h"
#include "platform/printing/PrinterDevice.h"
#include "support/TestSupport.h"

namespace kc::test {
namespace {

// Key and capture times are milliseconds of the platform's virtual clock, counted from this F1
// press. The tests schedule keys and captures first and then call Run, so a captured screen may
// only be read after Run returns.
constexpr int64_t kF1At = 500;
// The leading blank is part of the screen text: the prompt starts in column 2, so index 1 of a
// row's colours is its first letter. The prompt is 26 characters long and a blank follows it,
// which puts the cursor, and the first typed character, in column 28.
const std::string kPrompt = " Enter A Left Reference #:";
const std::string kKeyBar =
    "    F3 > Print               F6 > Eject Paper                F9 > Exit";

std::string Menus(int count, int lines = 1) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    bytes += "\"Menu " + std::to_string(i) + "\"\r\n";
    for (int l = 1; l <= lines; ++l) bytes += "\"Line " + std::to_string(l) + "\"\r\n";
    bytes += "\"**\"\r\n";
  }
  return bytes;
}

// The title list runs from F1: titles appear one a second from kF1At on.
struct CookingMenu : ::testing::Test {
  Harness h;
  void WithFile(const std::string& bytes) { WriteFileBytes(h.MenuPath(), bytes); }
  // The returned object is filled in while Run plays the schedule, so tests keep the pointer and
  // look at it afterwards.
  std::shared_ptr<ConsoleSnapshot> Capture(int64_t ms) { return CaptureAt(h.platform, ms); }
};

TEST_F(CookingMenu, NoMenuFileLeadsStraightBackToTheMainScreen) {
  h.platform.KeyAt(kF1At, FunctionKey(1));
  auto s = Capture(kF1At + 100);
  // The settle time must outlast the wait for the last capture: here 200 ms against a capture 100
  // ms after the key.
  h.platform.SetSettleMs(200);
  h.Run();
  EXPECT_EQ(s->mode, DisplayMode::Graphics);
  EXPECT_EQ(RowText(*s, 8).substr(54, 17), "F1 > Cooking Menu");
  for (int r = 4; r <= 25; ++r) EXPECT_EQ(RowText(*s, r).find("Enter A Left"), std::string::npos);
}

TEST_F(CookingMenu, ThreeMenusListedOneASecondThenTheSecondIsShown) {
  WithFile(Menus(3, 2));
  h.platform.KeyAt(kF1At, FunctionKey(1));
  // Titles come at 0, 1000 and 2000 ms after F1. A capture at 500 therefore sees one title, one at
  // 2500 sees three with the last second still running, and one at 3500 sees the prompt that
  // follows that second.
  auto afterOne = Capture(kF1At + 500);
  auto afterThree = Capture(kF1At + 2500);
  auto prompt = Capture(kF1At + 3500);
  int64_t t = h.platform.TypeAt(kF1At + 3600, "2\r");
  auto view = Capture(t + 1500);
  h.platform.SetSettleMs(2000);
  h.Run();

  EXPECT_EQ(RowTrimmed(*afterOne, 5), "    1 > Menu 1");
  EXPECT_EQ(RowTrimmed(*afterOne, 6), "");
  EXPECT_EQ(RowTrimmed(*afterThree, 2), std::string(30, ' ') + "Kelvorath Cooking");
  EXPECT_EQ(RowForeground(*afterThree, 2)[30], '7');
  EXPECT_EQ(RowTrimmed(*afterThree, 5), "    1 > Menu 1");
  EXPECT_EQ(RowTrimmed(*afterThree, 6), "    2 > Menu 2");
  EXPECT_EQ(RowTrimmed(*afterThree, 7), "    3 > Menu 3");
  EXPECT_EQ(RowTrimmed(*afterThree, 22), "");  // the prompt comes after the last second
  ExpectGolden(*afterThree, "title_list");
  EXPECT_EQ(RowTrimmed(*prompt, 22), kPrompt);
  EXPECT_EQ(RowForeground(*prompt, 22)[1], 'a');
  EXPECT_EQ(prompt->cursorColumn, 28);

  const ConsoleSnapshot& v = *view;
  EXPECT_EQ(RowTrimmed(v, 2), std::string(30, ' ') + "Kelvorath Cooking");
  EXPECT_EQ(RowTrimmed(v, 5), "  Menu Title: Menu 2");
  // The colour string has one character per cell, so it is compared by position: from column 3
  // come the 12 cells of "Menu Title: " in one colour, then the 6 cells of "Menu 2" in another.
  EXPECT_EQ(RowForeground(v, 5).substr(2, 18), std::string(12, '9') + std::string(6, 'f'));
  EXPECT_EQ(RowTrimmed(v, 7), "Line 1");
  EXPECT_EQ(RowTrimmed(v, 8), "Line 2");
  EXPECT_EQ(RowForeground(v, 7)[0], 'a');
  EXPECT_EQ(RowTrimmed(v, 9), "");
  EXPECT_EQ(RowTrimmed(v, 22), kKeyBar);
  EXPECT_EQ(RowForeground(v, 22)[4], 'd');
  // Index 56 is column 57. The expected second follows from the scheduled times above, so moving a
  // key or the capture can change this text.
  EXPECT_EQ(RowText(v, 3).substr(56, 11), "12:00:06 PM");  // the clock at column 57
  EXPECT_EQ(RowForeground(v, 3)[56], 'a');
  EXPECT_EQ(h.program->State().shownLineCount, 2);
  ExpectGolden(v, "menu_view");
}

TEST_F(CookingMenu, AKeyStopsTheListAfterTheCurrentTitleAndIsUsedUp) {
  WithFile(Menus(6));
  h.platform.KeyAt(kF1At, FunctionKey(1));
  // Title 3 is up from 2000 to 3000 ms after F1, so a key at 2500 lands inside its second. Title 4
  // would have come at 3000, and the capture at 4000 shows that it did not.
  h.platform.KeyAt(kF1At + 2500, CharKey('7'));  // while title 3 is shown
  auto s = Capture(kF1At + 4000);
  h.platform.SetSettleMs(500);
  h.Run();
  EXPECT_EQ(RowTrimmed(*s, 7), "    3 > Menu 3");
  EXPECT_EQ(RowTrimmed(*s, 8), "");
  EXPECT_EQ(RowTrimmed(*s, 22), kPrompt);  // the 7 did not reach the number input
}

TEST_F(CookingMenu, AHeldF1EndsTheWaitButDoesNotStopTheList) {
  WithFile(Menus(4));
  h.platform.KeyAt(kF1At, FunctionKey(1));
  // While the list runs, F1 is held back rather than dropped. Its press cuts the first wait short,
  // so title 2 comes at about 200 ms instead of 1000 and is already visible at 500.
  h.platform.KeyAt(kF1At + 200, FunctionKey(1));
  auto s = Capture(kF1At + 500);
  h.platform.SetSettleMs(4000);
  h.Run();
  // The second title came early (the held F1 ended the first wait), and the list goes on.
  EXPECT_EQ(RowTrimmed(*s, 6), "    2 > Menu 2");
  // The position ends one past the last of the four titles, as a counter does when its loop runs
  // to the end. A list stopped by a key would have left a smaller number.
  EXPECT_EQ(h.program->State().listPosition, 5);
}

TEST_F(CookingMenu, TwentyTitlesScrollInTheirWindow) {
  WithFile(Menus(20));
  h.platform.KeyAt(kF1At, FunctionKey(1));
  // Twenty titles at one a second take 20000 ms, so at 20500 the list is over and the prompt is
  // up.
  auto s = Capture(kF1At + 20500);
  h.platform.SetSettleMs(21000);
  h.Run();
  EXPECT_EQ(RowTrimmed(*s, 2), std::string(30, ' ') + "Kelvorath Cooking");
  // Title 1 started on row 5, and rows 5 to 20 hold only sixteen titles. Titles 1 to 4 have
  // scrolled away, which leaves title r on row r. The extra blank for r below 10 keeps the numbers
  // right-aligned.
  for (int r = 5; r <= 20; ++r)
    EXPECT_EQ(RowTrimmed(*s, r), "   " + std::string(r < 10 ? " " : "") + std::to_string(r) +
                                     " > Menu " + std::to_string(r));
  EXPECT_EQ(RowTrimmed(*s, 21), "");
  EXPECT_EQ(RowTrimmed(*s, 22), kPrompt);
}

TEST_F(CookingMenu, ALongTitleTakesTheRowsBelowItsNumber) {
  // The number part "    1 > " takes 8 columns, and 8 + 73 = 81 is one more than the row holds.
  // The title therefore moves whole to the next row instead of being split, and menu 2 follows on
  // row 7.
  WithFile("\"" + std::string(73, 'T') + "\"\r\n\"**\"\r\n\"Short\"\r\n\"**\"\r\n");
  h.platform.KeyAt(kF1At, FunctionKey(1));
  auto s = Capture(kF1At + 1500);
  h.platform.SetSettleMs(2000);
  h.Run();
  EXPECT_EQ(RowTrimmed(*s, 5), "    1 >");
  EXPECT_EQ(RowTrimmed(*s, 6), std::string(73, 'T'));
  EXPECT_EQ(RowTrimmed(*s, 7), "    2 > Short");
}

TEST_F(CookingMenu, ReferenceNumbersThatRestart) {
  // The file has three menus, so these are zero, an empty reply, and one above the count.
  for (std::string typed : {"0\r", "\r", "4\r"}) {
    // Each reply needs a program that starts afresh, so the loop makes its own harness and leaves
    // the fixture's unused.
    Harness run;
    WriteFileBytes(run.MenuPath(), Menus(3));
    run.platform.KeyAt(kF1At, FunctionKey(1));
    run.platform.KeyAt(kF1At + 100, CharKey('s'));  // stop the list at once
    const int64_t t = run.platform.TypeAt(kF1At + 1500, typed);
    ConsoleSnapshot s;
    // The lambda writes to s by reference during Run, so s has to be declared outside it and stay
    // alive until Run returns.
    run.platform.CallAt(t + 200, [&] { s = run.platform.LastScreen(); });
    run.platform.SetSettleMs(300);
    run.Run();
    EXPECT_EQ(s.mode, DisplayMode::Graphics) << typed;
    EXPECT_EQ(RowText(s, 8).substr(54, 17), "F1 > Cooking Menu") << typed;
  }
}

TEST_F(CookingMenu, LettersAtThePromptAskAgain) {
  WithFile(Menus(2));
  h.platform.KeyAt(kF1At, FunctionKey(1));
  h.platform.KeyAt(kF1At + 100, CharKey('s'));
  int64_t t = h.platform.TypeAt(kF1At + 1500, "two\r");
  auto s = Capture(t + 100);
  // The second reply is typed only after the capture at t + 100, so that capture shows the
  // repeated prompt with nothing entered after it.
  t = h.platform.TypeAt(t + 200, "1\r");
  auto view = Capture(t + 1000);
  h.platform.SetSettleMs(1500);
  h.Run();
  EXPECT_EQ(RowTrimmed(*s, 22), kPrompt + " two");
  EXPECT_EQ(RowTrimmed(*s, 23), "");
  EXPECT_EQ(RowTrimmed(*s, 24), "Redo from start");
  // The repeated prompt starts in column 1, without the blank that kPrompt has, so the text is
  // written out here.
  EXPECT_EQ(RowTrimmed(*s, 25), "Enter A Left Reference #:");
  EXPECT_EQ(RowTrimmed(*view, 5), "  Menu Title: Menu 1");
}

TEST_F(CookingMenu, ANonWholeOrNegativeReferenceGoesBackThroughTheErrorTrap) {
  // Both replies lead to the same main screen as a restart would, so the screen alone cannot tell
  // the two apart and the program's state is checked as well. std::stof stops at the carriage
  // return, and 2.5 and -1 are exact as floats, so plain equality works.
  for (std::string typed : {"2.5\r", "-1\r"}) {
    Harness run;
    WriteFileBytes(run.MenuPath(), Menus(3));
    run.platform.KeyAt(kF1At, FunctionKey(1));
    run.platform.KeyAt(kF1At + 100, CharKey('s'));
    const int64_t t = run.platform.TypeAt(kF1At + 1500, typed);
    ConsoleSnapshot s;
    run.platform.CallAt(t + 500, [&] { s = run.platform.LastScreen(); });
    run.platform.SetSettleMs(600);
    run.Run();
    EXPECT_EQ(s.mode, DisplayMode::Graphics) << typed;
    // Not a restart: the error trap keeps the program's values.
    EXPECT_EQ(run.program->State().referenceNumber, std::stof(typed)) << typed;
    EXPECT_EQ(run.program->State().menuCount, 3);
  }
}

TEST_F(CookingMenu, AFileEndingAfterASkippedTitleRestarts) {
  // Menu 2 is only a title at the very end of the file; asking for menu 3 (count is 2).
  WithFile(Menus(1) + "\"Unfinished\"\r\n");
  h.platform.KeyAt(kF1At, FunctionKey(1));
  h.platform.KeyAt(kF1At + 100, CharKey('s'));
  h.platform.TypeAt(kF1At + 1500, "2\r");
  h.platform.SetSettleMs(1000);
  h.Run();
  // The index loaded two menus; menu 2 has no terminator, so reading it fails (error trap).
  EXPECT_EQ(h.program->State().menuCount, 2);
}

// The view of a menu with n one-row procedure lines.
ConsoleSnapshot ViewOf(int lines) {
  Harness run;
  WriteFileBytes(run.MenuPath(), Menus(1, lines));
  run.platform.KeyAt(kF1At, FunctionKey(1));
  // The key ends the first title's second early, so the number prompt is waiting well before the
  // reply is typed at 1500 ms.
  run.platform.KeyAt(kF1At + 100, CharKey('s'));
  const int64_t t = run.platform.TypeAt(kF1At + 1500, "1\r");
  ConsoleSnapshot s;
  run.platform.CallAt(t + 1000, [&] { s = run.platform.LastScreen(); });
  run.platform.SetSettleMs(1100);
  run.Run();
  return s;
}

TEST(MenuView, ZeroLinesShowsTheTitleOnly) {
  const ConsoleSnapshot s = ViewOf(0);
  EXPECT_EQ(RowTrimmed(s, 5), "  Menu Title: Menu 1");
  // Row 6 separates the title from the lines, and rows 7 to 21 are the fifteen rows that lines may
  // use.
  for (int r = 6; r <= 21; ++r) EXPECT_EQ(RowTrimmed(s, r), "") << r;
  EXPECT_EQ(RowTrimmed(s, 22), kKeyBar);
}

TEST(MenuView, FifteenLinesFillRowsSevenToTwentyOne) {
  const ConsoleSnapshot s = ViewOf(15);
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(RowTrimmed(s, 6 + i), "Line " + std::to_string(i));
  EXPECT_EQ(RowTrimmed(s, 22), kKeyBar);
}

// Menu 1 of the file in the view, then the keys half a second apart: the screen before the
// first key and a quarter second after each, what was printed, and the state at the end.
struct KeyedView {
  std::vector<ConsoleSnapshot> screens;  // [0] before the keys, [i] after key i
  std::string printed;
  double shownLineCount = 0;
};

// Plays one menu view with a list of keys. With T as the time of the first key, key i is pressed
// at T + 500 * (i - 1) and its screen is taken 250 ms later. Two keys thus give captures at T -
// 250, T + 250 and T + 750, and the result holds one screen more than there are keys.
KeyedView ViewWithKeys(const std::string& fileBytes, const std::vector<KeyEvent>& keys) {
  Harness run;
  WriteFileBytes(run.MenuPath(), fileBytes);
  run.platform.KeyAt(kF1At, FunctionKey(1));
  run.platform.KeyAt(kF1At + 100, CharKey('s'));
  int64_t t = run.platform.TypeAt(kF1At + 1500, "1\r") + 1000;
  std::vector<std::shared_ptr<ConsoleSnapshot>> captured{CaptureAt(run.platform, t - 250)};
  for (const KeyEvent& key : keys) {
    run.platform.KeyAt(t, key);
    captured.push_back(CaptureAt(run.platform, t + 250));
    t += 500;
  }
  run.platform.SetSettleMs(1000);
  run.Run();
  KeyedView view;
  // The snapshots are empty until Run has played the schedule, so they are copied out here and not
  // in the loop that requested them.
  for (const auto& screen : captured) view.screens.push_back(*screen);
  view.printed = run.platform.Printed();
  view.shownLineCount = run.program->State().shownLineCount;
  return view;
}

// A menu of one title and the given lines.
std::string MenuOf(const std::string& title, const std::vector<std::string>& lines) {
  // The text goes between the quotes unchanged, with no escaping. This lets tests put raw control
  // codes into a line, but a title or line passed in must not contain a quote itself.
  std::string bytes = "\"" + title + "\"\r\n";
  for (const std::string& line : lines) bytes += "\"" + line + "\"\r\n";
  return bytes + "\"**\"\r\n";
}

std::vector<std::string> NumberedLines(int count, size_t width = 0) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    std::string line = "Line " + std::to_string(i);
    if (line.size() < width) line += std::string(width - line.size(), '.');
    lines.push_back(line);
  }
  return lines;
}

// Lines taking 15 rows in all, under a title that reaches row 7: a line of 80 characters takes
// one row, one of 81 or 160 two. They show as they are read, cell for cell.
TEST(MenuView, FifteenRowsOfLinesShowAsTheyAreRead) {
  std::vector<std::string> lines{"Short 1", std::string(80, 'a'), std::string(81, 'b'),
                                 std::string(160, 'c'), "Tab\there"};
  // The five lines above take 1 + 1 + 2 + 2 + 1 = 7 rows, and these eight bring the total to 15,
  // the most that shows without paging. Changing either group changes which case is tested.
  for (const std::string& line : NumberedLines(8)) lines.push_back(line);
  const KeyedView v = ViewWithKeys(MenuOf(std::string(150, 'T'), lines), {});
  ExpectGolden(v.screens[0], "menu_view_fifteen_rows");
}

// Columns count from 1, so tab 5 gives four blanks before the text. A tab of 0 would turn into a
// huge unsigned length. The text must also end before column 80, because a full line gets a second
// line end that this helper does not add.
std::string PrinterLineBytes(const std::string& text, int tab) {
  // The expected bytes of one printer line at a tab column, for texts that fit.
  return std::string(static_cast<size_t>(tab - 1), ' ') + text + "\r\n";
}

const KeyEvent kPgDn = ExtendedKey(scan::kPageDown);
const KeyEvent kPgUp = ExtendedKey(scan::kPageUp);
const KeyEvent kDown = ExtendedKey(scan::kDown);
const KeyEvent kUp = ExtendedKey(scan::kUp);
const KeyEvent kHome = ExtendedKey(scan::kHome);
const KeyEvent kEnd = ExtendedKey(scan::kEnd);

// What stays while the view pages: the heading, the date, the clock at row 3 column 57, the
// title, and rows 22 to 25 with the key bar only.
void ExpectFrame(const ConsoleSnapshot& s, const std::string& title, const std::string& where) {
  // The trace adds the caller's description to any failure below, which matters because the same
  // checks run for many screens of one test.
  SCOPED_TRACE(where);
  EXPECT_EQ(RowTrimmed(s, 1), "");
  EXPECT_EQ(RowTrimmed(s, 2), std::string(30, ' ') + "Kelvorath Cooking");
  const std::string row3 = RowText(s, 3);
  // Two blanks and the ten characters of the date, then 44 blanks, make the 56 columns before the
  // clock.
  EXPECT_EQ(row3.substr(0, 56), "  12-22-2026" + std::string(44, ' '));
  // The time differs with each key schedule, so only the clock's shape is checked: the colons at
  // indexes 58 and 61 and the " PM" at 64 to 66.
  EXPECT_EQ(row3.substr(58, 1) + row3.substr(61, 1) + row3.substr(64, 3), ":: PM");
  EXPECT_EQ(RowForeground(s, 3).substr(56, 11), std::string(11, 'a'));
  EXPECT_EQ(RowTrimmed(s, 4), "");
  EXPECT_EQ(RowTrimmed(s, 5), "  Menu Title: " + title);
  EXPECT_EQ(RowTrimmed(s, 6), "");
  EXPECT_EQ(RowTrimmed(s, 22), kKeyBar);
  // The 66 cells run from column 5 to the end of the key bar and include the blanks between its
  // three entries.
  EXPECT_EQ(RowForeground(s, 22).substr(4, 66), std::string(66, 'd'));
  for (int r = 23; r <= 25; ++r) EXPECT_EQ(RowTrimmed(s, r), "") << r;
  // Rows 1 to 25 are the whole screen. A scrolling window left narrower by the paging would show
  // up here.
  EXPECT_EQ(s.windowTop, 1);
  EXPECT_EQ(s.windowBottom, 25);
}

// Rows 7 to 21 hold the one-row lines first..last, then blank rows.
void ExpectOneRowLines(const ConsoleSnapshot& s, int first, int last, const std::string& where) {
  SCOPED_TRACE(where);
  for (int r = 7; r <= 21; ++r) {
    // Row 7 holds line first, and each row below holds the next one. With first = 26 and last =
    // 40, row 21 gives n = 40; when n passes last, the row has to be blank.
    const int n = first + r - 7;
    EXPECT_EQ(RowTrimmed(s, r), n <= last ? "Line " + std::to_string(n) : "") << r;
  }
}

TEST(MenuView, SixteenLinesShowFifteenAndDownShowsTheLast) {
  const KeyedView v = ViewWithKeys(Menus(1, 16), {kDown, kDown, kUp, kUp});
  const int expected[][2] = {{1, 15}, {2, 16}, {2, 16}, {1, 15}, {1, 15}};
  for (size_t i = 0; i < v.screens.size(); ++i) {
    ExpectFrame(v.screens[i], "Menu 1", "screen " + std::to_string(i));
    ExpectOneRowLines(v.screens[i], expected[i][0], expected[i][1], "screen " + std::to_string(i));
  }
  EXPECT_EQ(v.shownLineCount, 16);
}

TEST(MenuView, FortyLinesPageByPageAndLineByLine) {
  struct Case {
    KeyEvent key;
    int first;  // the line on row 7 after the key
    const char* what;
  };
  // Each expected line depends on where the keys before it left the view, so the order of the rows
  // matters. The last page starts at 40 - 15 + 1 = 26, which is why PgDn from 16 stops there and
  // not at 31. PgUp goes from 26 to 11, and from 11 it stops at 1.
  const Case cases[] = {
      {kPgDn, 16, "PgDn: the next fifteen"},
      {kPgDn, 26, "PgDn: the last page ends with the last line"},
      {kPgDn, 26, "PgDn on the last page stays"},
      {kDown, 26, "Down with the last line shown stays"},
      {kUp, 25, "Up by one line"},
      {kDown, 26, "Down by one line"},
      {kPgUp, 11, "PgUp: the fifteen before"},
      {kPgUp, 1, "PgUp to the first page"},
      {kPgUp, 1, "PgUp on the first page stays"},
      {kUp, 1, "Up on the first line stays"},
      {kEnd, 26, "End: the last page"},
      {kHome, 1, "Home: the first page"},
      {CharKey('x'), 1, "another key is dropped"},
      {ExtendedKey(scan::kRight), 1, "another extended key is dropped"},
      {FunctionKey(5), 1, "an unarmed function key is dropped"},
      {kDown, 2, "Down from the first page"},
  };
  std::vector<KeyEvent> keys;
  for (const Case& c : cases) keys.push_back(c.key);
  const KeyedView v = ViewWithKeys(Menus(1, 40), keys);
  ExpectFrame(v.screens[0], "Menu 1", "before the keys");
  ExpectOneRowLines(v.screens[0], 1, 15, "before the keys");
  for (size_t i = 0; i < std::size(cases); ++i) {
    ExpectFrame(v.screens[i + 1], "Menu 1", cases[i].what);
    ExpectOneRowLines(v.screens[i + 1], cases[i].first, std::min(cases[i].first + 14, 40),
                      cases[i].what);
  }
  // The first page drawn again is the first page as it was read, colours and blanks included.
  for (int r = 7; r <= 21; ++r) {
    EXPECT_EQ(RowText(v.screens[8], r), RowText(v.screens[0], r)) << r;
    EXPECT_EQ(RowForeground(v.screens[8], r), RowForeground(v.screens[0], r)) << r;
  }
}

TEST(MenuView, PagingKeysDoNothingWhenTheLinesFit) {
  const KeyedView v = ViewWithKeys(Menus(1, 15), {kPgDn, kDown, kEnd});
  // With exactly fifteen lines the first page is also the last, so each of the screens must equal
  // the one before the keys.
  for (size_t i = 0; i < v.screens.size(); ++i) {
    ExpectFrame(v.screens[i], "Menu 1", "screen " + std::to_string(i));
    ExpectOneRowLines(v.screens[i], 1, 15, "screen " + std::to_string(i));
  }
}

TEST(MenuView, LinesOfTwoRowsPageWhole) {
  // Twenty lines of 100 characters, two rows each: seven to a page, row 21 blank.
  const KeyedView v = ViewWithKeys(MenuOf("Long", NumberedLines(20, 100)), {kPgDn, kDown, kEnd});
  const int firsts[] = {1, 8, 9, 14};
  for (size_t i = 0; i < v.screens.size(); ++i) {
    const std::string where = "screen " + std::to_string(i);
    ExpectFrame(v.screens[i], "Long", where);
    const ConsoleSnapshot& s = v.screens[i];
    for (int k = 0; k < 7; ++k) {
      // The last element of a list of n lines is line n, padded. Its first 80 characters fill one
      // row and the other 20 stand on the next.
      const std::string line = NumberedLines(firsts[i] + k, 100).back();
      EXPECT_EQ(RowText(s, 7 + 2 * k), line.substr(0, 80)) << where << " line " << k;
      EXPECT_EQ(RowTrimmed(s, 8 + 2 * k), line.substr(80)) << where << " line " << k;
    }
    EXPECT_EQ(RowTrimmed(s, 21), "") << where;
  }
}

TEST(MenuView, ALineLongerThanFifteenRowsIsCutAtRowTwentyOne) {
  // 2000 characters would need 25 rows, and only 15 are available. The line still counts as one,
  // so a single Down passes all of it and puts the next line on row 7.
  const std::string huge(2000, 'h');
  const KeyedView v = ViewWithKeys(MenuOf("Huge", {huge, "After"}), {kDown, kUp});
  ExpectFrame(v.screens[0], "Huge", "the long line first");
  for (int r = 7; r <= 21; ++r) EXPECT_EQ(RowText(v.screens[0], r), std::string(80, 'h')) << r;
  ExpectFrame(v.screens[1], "Huge", "Down");
  EXPECT_EQ(RowTrimmed(v.screens[1], 7), "After");
  for (int r = 8; r <= 21; ++r) EXPECT_EQ(RowTrimmed(v.screens[1], r), "") << r;
  // The comparison starts at row 4 to leave out the clock on row 3, since the two screens were
  // taken a second apart. It relies on Dump labelling rows in the form " 4 |"; if the label is not
  // found, substr throws.
  EXPECT_EQ(Dump(v.screens[2]).substr(Dump(v.screens[2]).find("\n 4 |")),
            Dump(v.screens[0]).substr(Dump(v.screens[0]).find("\n 4 |")));
}

// Lines whose control codes move the cursor, in a menu that does not fit: nothing of them may
// reach the heading and title above row 7 or the key bar and the rows below it, on any page.
TEST(MenuView, ControlCodesInLongMenusStayInTheirRows) {
  const struct {
    const char* what;
    // The form feed text below is split into two literals because a \x escape takes in all hex
    // digits that follow it, and the f and e of "feed" are hex digits.
    std::string line;
  } cases[] = {
      {"cursor down", std::string(20, '\x1f') + "down"},
      {"cursor up", std::string(20, '\x1e') + "up"},
      {"home", "x\x0bhome"},
      {"form feed",
       "x\x0c"
       "feed"},
      {"line feeds", std::string(20, '\n') + "feeds"},
      {"tabs", std::string(200, '\t') + "tabs"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = NumberedLines(30);
    lines[14] = c.line;  // the line on row 21
    lines[16] = c.line;
    const KeyedView v = ViewWithKeys(MenuOf("Codes", lines), {kDown, kPgDn, kEnd, kPgUp});
    for (size_t i = 0; i < v.screens.size(); ++i)
      ExpectFrame(v.screens[i], "Codes", std::string(c.what) + ", screen " + std::to_string(i));
    // Line feeds inside the quotes must not split the record, so the menu still has its 30 lines.
    EXPECT_EQ(v.shownLineCount, 30) << c.what;
  }
}

TEST(MenuView, MoreLinesThanTwoHundredAreAllPagedThrough) {
  const KeyedView v = ViewWithKeys(Menus(1, 250), {kEnd, kUp, kPgUp});
  // The last page starts at 250 - 15 + 1 = 236. Up then gives 235, and PgUp gives 235 - 15 = 220.
  ExpectOneRowLines(v.screens[1], 236, 250, "End");
  ExpectOneRowLines(v.screens[2], 235, 249, "Up");
  ExpectOneRowLines(v.screens[3], 220, 234, "PgUp");
  for (const ConsoleSnapshot& s : v.screens) ExpectFrame(s, "Menu 1", "250 lines");
  EXPECT_EQ(v.shownLineCount, 250);
}

TEST(MenuView, F3PrintsEveryLineAndThePageStaysAfterF3AndF6) {
  const KeyedView v = ViewWithKeys(Menus(1, 40), {kPgDn, FunctionKey(3), FunctionKey(6), kDown});
  std::string expected = " \r\n" + PrinterLineBytes("Menu 1", 25) + " \r\n";
  // All 40 lines are expected on paper although the view shows only 16 to 30 when F3 is pressed.
  // The form feed at the very end comes from F6, not from the copy.
  for (int i = 1; i <= 40; ++i) expected += PrinterLineBytes("Line " + std::to_string(i), 5);
  expected += PrinterLineBytes(std::string(45, '-'), 7) + "\x0C";
  EXPECT_EQ(v.printed, expected);
  ExpectOneRowLines(v.screens[1], 16, 30, "PgDn");
  ExpectOneRowLines(v.screens[2], 16, 30, "after F3");
  ExpectOneRowLines(v.screens[3], 16, 30, "after F6");
  ExpectOneRowLines(v.screens[4], 17, 31, "Down after F6");
  for (const ConsoleSnapshot& s : v.screens) ExpectFrame(s, "Menu 1", "printing");
}

TEST(MenuView, F9AfterPagingRestarts) {
  const KeyedView v = ViewWithKeys(Menus(1, 40), {kPgDn, FunctionKey(9)});
  ExpectOneRowLines(v.screens[1], 16, 30, "PgDn");
  EXPECT_EQ(v.screens[2].mode, DisplayMode::Graphics);
  EXPECT_EQ(RowText(v.screens[2], 8).substr(54, 17), "F1 > Cooking Menu");
}

// From F1 to the view of menu 1 and then the given keys at the given times after the view.
struct Printing : ::testing::Test {
  Harness h;
  int64_t viewAt = 0;
  void OpenView(const std::string& fileBytes) {
    WriteFileBytes(h.MenuPath(), fileBytes);
    h.platform.KeyAt(kF1At, FunctionKey(1));
    h.platform.KeyAt(kF1At + 100, CharKey('s'));
    // Tests place their keys relative to viewAt, which is 0 until this line has run, so OpenView
    // has to be called before any such key is scheduled.
    viewAt = h.platform.TypeAt(kF1At + 1500, "1\r") + 500;
  }
  std::shared_ptr<ConsoleSnapshot> Capture(int64_t ms) { return CaptureAt(h.platform, ms); }
};

TEST_F(Printing, TheMenuPrintsAsLaidOut) {
  OpenView("\"Pancakes\"\r\n\"Mix flour, eggs, milk\"\r\n\"\"\r\n\"Fry\"\r\n\"**\"\r\n");
  h.platform.KeyAt(viewAt, FunctionKey(3));
  auto s = Capture(viewAt + 500);
  h.platform.SetSettleMs(1000);
  h.Run();
  // A copy is a blank line, the title at column 25, a blank line, the lines at column 5 and a rule
  // of 45 dashes at column 7. The empty procedure line still prints its four blanks and its line
  // end.
  const std::string expected = " \r\n" + PrinterLineBytes("Pancakes", 25) + " \r\n" +
                               PrinterLineBytes("Mix flour, eggs, milk", 5) +
                               PrinterLineBytes("", 5) + PrinterLineBytes("Fry", 5) +
                               PrinterLineBytes(std::string(45, '-'), 7);
  EXPECT_EQ(h.platform.Printed(), expected);
  EXPECT_EQ(RowTrimmed(*s, 22), kKeyBar);  // back at the view key bar
}

TEST_F(Printing, LongTitlesAndLinesMoveToTheNextPrinterLine) {
  // The lengths sit on the edge of the 80-column line. 24 + 56 and 4 + 76 are exactly 80, so these
  // texts stay on their line but are followed by two line ends. 4 + 77 is 81, so the line ends
  // after the four blanks and the text starts in column 1 of the next.
  const std::string t56(56, 'a'), l76(76, 'b'), l77(77, 'c');
  OpenView("\"" + t56 + "\"\r\n\"" + l76 + "\"\r\n\"" + l77 + "\"\r\n\"**\"\r\n");
  h.platform.KeyAt(viewAt, FunctionKey(3));
  h.platform.SetSettleMs(1000);
  h.Run();
  const std::string expected = " \r\n" + std::string(24, ' ') + t56 + "\r\n\r\n" + " \r\n" +
                               std::string(4, ' ') + l76 + "\r\n\r\n" + std::string(4, ' ') +
                               "\r\n" + l77.substr(0, 80) + "\r\n" +
                               PrinterLineBytes(std::string(45, '-'), 7);
  EXPECT_EQ(h.platform.Printed(), expected);
}

TEST_F(Printing, ATitleOf57CharactersStartsOnTheLineAfterTheTab) {
  const std::string t57(57, 'z');
  OpenView("\"" + t57 + "\"\r\n\"**\"\r\n");
  h.platform.KeyAt(viewAt, FunctionKey(3));
  h.platform.SetSettleMs(1000);
  h.Run();
  EXPECT_EQ(h.platform.Printed(), " \r\n" + std::string(24, ' ') + "\r\n" + t57 + "\r\n \r\n" +
                                      PrinterLineBytes(std::string(45, '-'), 7));
}

TEST_F(Printing, F3TwicePrintsTwoCopiesAndF6SendsOneFormFeed) {
  OpenView(Menus(1, 1));
  h.platform.KeyAt(viewAt, FunctionKey(3));
  h.platform.KeyAt(viewAt + 500, FunctionKey(3));
  h.platform.KeyAt(viewAt + 1000, FunctionKey(6));
  h.platform.SetSettleMs(1000);
  h.Run();
  const std::string copy = " \r\n" + PrinterLineBytes("Menu 1", 25) + " \r\n" +
                           PrinterLineBytes("Line 1", 5) +
                           PrinterLineBytes(std::string(45, '-'), 7);
  EXPECT_EQ(h.platform.Printed(), copy + copy + "\x0C");
  // The printer is opened once and stays open across both copies and the form feed.
  EXPECT_EQ(h.platform.PrinterOpens(), 1);
}

// A printer port that lets the test press keys while a menu is being printed.
class KeysWhilePrinting : public PrinterPort {
 public:
  // The text and the platform are held by reference because the platform owns the port, while the
  // test reads the bytes after the run. Both must outlive the port's last write.
  KeysWhilePrinting(HeadlessPlatform& platform, std::string& printed, size_t atByte,
                    std::vector<KeyEvent> keys)
      : platform_(platform), printed_(printed), atByte_(atByte), keys_(std::move(keys)) {}
  int Write(const uint8_t* data, size_t size) override {
    for (size_t i = 0; i < size; ++i) {
      printed_.push_back(static_cast<char>(data[i]));
      // The count covers everything printed so far, not just this call, and grows by one per byte.
      // It equals atByte_ only once, so a second copy does not press the keys again.
      if (printed_.size() == atByte_)
        for (const KeyEvent& k : keys_) platform_.Sink()->Intercept(k);
    }
    return 0;
  }

 private:
  HeadlessPlatform& platform_;
  std::string& printed_;
  size_t atByte_;
  std::vector<KeyEvent> keys_;
};

// Prints menu 1 (three lines) with F3 and presses the keys once `atByte` bytes have gone to the
// printer; returns the bytes printed and the screen half a second after the F3.
std::pair<std::string, ConsoleSnapshot> PrintWithKeysDuring(size_t atByte,
                                                            std::vector<KeyEvent> keys) {
  Harness h;
  std::string printed;
  // The factory captures the locals by reference and is called during Run, so they must stay alive
  // until Run returns. Setting error to 0 reports a successful opening.
  h.platform.SetPrinterFactory([&](int& error) -> std::unique_ptr<PrinterPort> {
    error = 0;
    return std::make_unique<KeysWhilePrinting>(h.platform, printed, atByte, keys);
  });
  WriteFileBytes(h.MenuPath(), Menus(1, 3));
  h.platform.KeyAt(kF1At, FunctionKey(1));
  h.platform.KeyAt(kF1At + 100, CharKey('s'));
  const int64_t viewAt = h.platform.TypeAt(kF1At + 1500, "1\r") + 500;
  h.platform.KeyAt(viewAt, FunctionKey(3));
  auto screen = CaptureAt(h.platform, viewAt + 500);
  h.platform.SetSettleMs(1000);
  h.Run();
  return {printed, *screen};
}

TEST(PrintingWithKeys, F3PressedDuringPrintingGivesExactlyOneMoreCopy) {
  const auto [printed, screen] =
      PrintWithKeysDuring(10, {FunctionKey(3), FunctionKey(3), FunctionKey(3)});
  const std::string copy = " \r\n" + PrinterLineBytes("Menu 1", 25) + " \r\n" +
                           PrinterLineBytes("Line 1", 5) + PrinterLineBytes("Line 2", 5) +
                           PrinterLineBytes("Line 3", 5) +
                           PrinterLineBytes(std::string(45, '-'), 7);
  // Byte 10 falls in the blanks before the title of the first copy. The three presses are
  // remembered as one, so two copies come out and not four.
  EXPECT_EQ(printed, copy + copy);
  EXPECT_EQ(RowTrimmed(screen, 22), kKeyBar);
}

TEST(PrintingWithKeys, F6DuringPrintingFeedsThePageAndStopsTheCopy) {
  const auto [printed, screen] = PrintWithKeysDuring(3, {FunctionKey(6)});
  // The first printer line is finished (its step), then the form feed; nothing more.
  EXPECT_EQ(printed, " \r\n\x0C");
  EXPECT_EQ(RowTrimmed(screen, 22), kKeyBar);
}

TEST(PrintingWithKeys, F9DuringPrintingRestartsAtOnce) {
  const auto [printed, screen] = PrintWithKeysDuring(3, {FunctionKey(9)});
  // The key arrives with the third byte, the end of the first printer line. Unlike F6, F9 adds no
  // form feed, so those three bytes are all that is printed.
  EXPECT_EQ(printed, " \r\n");
  EXPECT_EQ(screen.mode, DisplayMode::Graphics);
}

TEST_F(Printing, APrinterFailingMidMenuReturnsToTheMainScreen) {
  h.platform.FailPrinterAfter(30, err::kOutOfPaper);
  OpenView(Menus(1, 3));
  h.platform.KeyAt(viewAt, FunctionKey(3));
  auto s = Capture(viewAt + 500);
  h.platform.KeyAt(viewAt + 1000, FunctionKey(9));  // F9 still bound: restarts from the main screen
  h.platform.SetSettleMs(1000);
  h.Run();
  // The first line takes 3 bytes and the title line begins with 24 blanks, so the limit of 30 is
  // reached after "Men" in "Menu 1". No byte after the failure may be counted.
  EXPECT_EQ(h.platform.Printed().size(), 30u);
  EXPECT_EQ(s->mode, DisplayMode::Graphics);
  EXPECT_EQ(RowText(*s, 8).substr(54, 17), "F1 > Cooking Menu");
}

TEST_F(Printing, ANonexistentPrinterDeviceReturnsToTheMainScreen) {
  // The real device code is used on a path that cannot be opened, so here the failure comes from
  // opening the printer and not from writing to it.
  h.platform.SetPrinterFactory(
      [](int& error) { return OpenPrinterDevice("/nonexistent-dir/lp0", error); });
  OpenView(Menus(1, 1));
  h.platform.KeyAt(viewAt, FunctionKey(3));
  auto s = Capture(viewAt + 500);
  h.platform.SetSettleMs(1000);
  h.Run();
  EXPECT_EQ(s->mode, DisplayMode::Graphics);
  EXPECT_EQ(RowText(*s, 2).substr(30, 17), "Kelvorath Cooking");
}

TEST_F(CookingMenu, F3DuringTheListingOpensTheMenuEntryScreen) {
  WithFile(Menus(5));
  h.platform.KeyAt(kF1At, FunctionKey(1));
  // The press falls in the second of title 2. During the listing F3 leads to menu entry; it prints
  // only once the menu view shows its key bar.
  h.platform.KeyAt(kF1At + 1500, FunctionKey(3));
  auto s = Capture(kF1At + 2000);
  h.platform.SetSettleMs(500);
  h.Run();
  EXPECT_EQ(s->mode, DisplayMode::Text);
  EXPECT_EQ(RowTrimmed(*s, 2), std::string(30, ' ') + "Kelvorath Cooking");
  EXPECT_EQ(RowTrimmed(*s, 7), "  Type Menu Title:");
  EXPECT_EQ(RowTrimmed(*s, 5), "    END Entries With **   At Blank Prompt.");
}

TEST_F(CookingMenu, F11DuringTheListingShowsTheAboutScreen) {
  WithFile(Menus(5));
  h.platform.KeyAt(kF1At, FunctionKey(1));
  h.platform.KeyAt(kF1At + 1500, FunctionKey(11));
  auto s = Capture(kF1At + 2000);
  h.platform.SetSettleMs(500);
  h.Run();
  EXPECT_EQ(RowTrimmed(*s, 10), "     Program: Kelvorat.Exe");
  EXPECT_EQ(RowForeground(*s, 10)[5], 'a');
  // Title 1 stood on row 5, so a blank row here shows that the list was cleared away first.
  EXPECT_EQ(RowTrimmed(*s, 5), "");
}

TEST_F(CookingMenu, F8DuringTheListingClearsTheWholeScreenAndQuits) {
  WithFile(Menus(5));
  h.platform.KeyAt(kF1At, FunctionKey(1));
  h.platform.KeyAt(kF1At + 1500, FunctionKey(8));
  // No settle time is set because F8 ends the program, and with it the run.
  const RunResult result = h.Run();
  EXPECT_EQ(result.how, RunResult::End::EndProgram);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowTrimmed(h.ConsoleSnapshot(), r), "") << r;
}

TEST_F(CookingMenu, CountZeroWithAFilePresentListsNothing) {
  // A menu saved after start-up: the index still has no menus when F1 comes from the save prompt.
  h.platform.KeyAt(300, FunctionKey(3));
  int64_t t = h.platform.TypeAt(400, "Fresh\r");
  // The two asterisks directly after the title end the entry, so the menu has a title and no
  // lines.
  t = h.platform.TypeAt(t, "**\r") + 700;  // the save prompt takes a key after a pause
  h.platform.KeyAt(t, CharKey('1'));
  h.platform.KeyAt(t + 5000, FunctionKey(1));
  auto s = Capture(t + 5300);
  t = h.platform.TypeAt(t + 5500, "1\r");
  auto after = Capture(t + 300);
  h.platform.SetSettleMs(400);
  h.Run();
  EXPECT_EQ(RowTrimmed(*s, 5), "");
  EXPECT_EQ(RowTrimmed(*s, 22), kPrompt);
  EXPECT_EQ(after->mode, DisplayMode::Graphics);  // 1 is above the count 0: restart
  EXPECT_EQ(h.program->State().menuCount, 1);     // and the restart loaded the saved menu
}

TEST(AboutScreen, FromTheMenuViewItShowsInTextModeAndRestarts) {
  Harness h;
  WriteFileBytes(h.MenuPath(), Menus(1, 1));
  h.platform.KeyAt(kF1At, FunctionKey(1));
  h.platform.KeyAt(kF1At + 100, CharKey('s'));
  const int64_t t = h.platform.TypeAt(kF1At + 1500, "1\r") + 500;
  h.platform.KeyAt(t, FunctionKey(11));
  ConsoleSnapshot about;
  ConsoleSnapshot back;
  h.platform.CallAt(t + 500, [&] { about = h.platform.LastScreen(); });
  // No key is pressed after F11, so the return to the main screen comes from the about screen's
  // own wait running out. The capture is half a second past the eight seconds, and the settle time
  // of 9000 covers it.
  h.platform.CallAt(t + 8500, [&] { back = h.platform.LastScreen(); });
  h.platform.SetSettleMs(9000);
  h.Run();
  EXPECT_EQ(about.mode, DisplayMode::Text);
  EXPECT_EQ(RowTrimmed(about, 2), std::string(30, ' ') + "Kelvorath Cooking");
  EXPECT_EQ(RowForeground(about, 2)[30], '7');
  EXPECT_EQ(RowText(about, 7).substr(0, 7), std::string(7, ' '));
  EXPECT_EQ(RowForeground(about, 7)[7], 'f');
  EXPECT_LE(RowTrimmed(about, 7).size(), 80u);
  EXPECT_NE(RowTrimmed(about, 7).find("the Kelvorath Cooking developers"), std::string::npos);
  EXPECT_EQ(RowTrimmed(about, 10), "     Program: Kelvorat.Exe");
  EXPECT_EQ(back.mode, DisplayMode::Graphics);  // eight seconds later: the main screen
  EXPECT_EQ(RowForeground(back, 2)[30], 'f');   // after a text-mode screen: white
}

}  // namespace
}  // namespace kc::test
