// The save prompt's choice takes only a key that follows a pause: a user who types on past the
// last line (a thirteenth line, "Bake for 2 hours") must not choose "2" and lose the menu, nor
// "1" and save it unasked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/Screens.h"
#include "support/TestSupport.h"

namespace kc::test {
namespace {

constexpr int64_t kF3At = 500;
constexpr const char* kChoiceLine =
    "     1 > Save Menu           2 > Another Entry               3 > Exit";

// Presses F3 and types a title and twelve one-row lines, the last ended with Enter: the screen
// goes to the save prompt at once. Returns the time of that Enter.
int64_t TypeTwelveLines(HeadlessPlatform& platform, std::vector<std::string>& lines) {
  platform.KeyAt(kF3At, FunctionKey(3));
  int64_t t = platform.TypeAt(kF3At + 100, "Garlic bread\r");
  for (int i = 1; i <= 12; ++i) {
    lines.push_back("Step " + std::to_string(i));
    t = platform.TypeAt(t, lines.back() + (i < 12 ? "\r" : ""));
  }
  platform.KeyAt(t, CharKey(13));
  return t;
}

std::string TwelveLineMenu() {
  return MenuBytes("Garlic bread", {"Step 1", "Step 2", "Step 3", "Step 4", "Step 5", "Step 6",
                                    "Step 7", "Step 8", "Step 9", "Step 10", "Step 11", "Step 12"});
}

TEST(SavePromptPause, KeysTypedOnAfterTheLastLineChooseNothing) {
  // Typed on as a person types, 150 ms apart: "2" would start Another Entry and lose the menu,
  // "1" would save it unasked. Each is dropped with one bell; the menu stays, and a choice made
  // after a pause saves it.
  for (const std::string typedOn : {"Bake for 2 hours", "1 egg", "3 cups flour"}) {
    SCOPED_TRACE(typedOn);
    Harness h;
    std::vector<std::string> lines;
    const int64_t enter = TypeTwelveLines(h.platform, lines);
    const int64_t end = h.platform.TypeAt(enter + 150, typedOn, 150);
    ConsoleSnapshot afterTyping;
    int bellsAfterTyping = -1;
    h.platform.CallAt(end + 100, [&] {
      afterTyping = h.platform.LastScreen();
      bellsAfterTyping = h.platform.BellCount();
      EXPECT_FALSE(FileExists(h.MenuPath()));
    });
    h.platform.KeyAt(end + 700, CharKey('1'));
    h.platform.KeyAt(end + 6000, CharKey('3'));
    h.platform.SetSettleMs(500);
    h.Run();
    EXPECT_EQ(RowTrimmed(afterTyping, 22), kChoiceLine);
    EXPECT_EQ(RowTrimmed(afterTyping, 7), "  Type Menu Title: Garlic bread");
    EXPECT_EQ(RowTrimmed(afterTyping, 20), " >  Step 12");
    EXPECT_EQ(bellsAfterTyping, static_cast<int>(typedOn.size()));
    EXPECT_EQ(ReadFileBytes(h.MenuPath()), TwelveLineMenu());
    EXPECT_EQ(h.platform.BellCount(), static_cast<int>(typedOn.size()));
  }
}

TEST(SavePromptPause, AChoiceAfterAPauseActsAtOnce) {
  struct Case {
    char key;
    int64_t afterMs;  // after the Enter that ended the menu
    const char* row7;
    bool saved;
  };
  const Case cases[] = {
      {'1', 650, "  Type Menu Title: Toast", true},
      {'2', 650, "  Type Menu Title:", false},
      {'3', 650, "", false},
      {'1', 2000, "  Type Menu Title: Toast", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key) + " after " + std::to_string(c.afterMs) + " ms");
    Harness h;
    h.platform.KeyAt(kF3At, FunctionKey(3));
    int64_t t = h.platform.TypeAt(kF3At + 100, "Toast\r");
    t = h.platform.TypeAt(t, "Brown the bread\r");
    t = h.platform.TypeAt(t, "**");
    h.platform.KeyAt(t, CharKey(13));
    const int64_t keyAt = t + c.afterMs;
    h.platform.KeyAt(keyAt, CharKey(static_cast<uint8_t>(c.key)));
    ConsoleSnapshot shown;
    bool savedThen = false;
    h.platform.CallAt(keyAt + 50, [&] {
      shown = h.platform.LastScreen();
      savedThen = FileExists(h.MenuPath());
    });
    h.platform.SetSettleMs(200);
    h.Run();
    EXPECT_EQ(savedThen, c.saved);
    EXPECT_EQ(h.platform.BellCount(), 0);
    switch (c.key) {
      case '1':
        EXPECT_EQ(RowTrimmed(shown, 22), "  << Menu Saved In File { KelvCook.Txt }   >>");
        EXPECT_EQ(ReadFileBytes(h.MenuPath()), MenuBytes("Toast", {"Brown the bread"}));
        break;
      case '2':
        EXPECT_EQ(shown.mode, DisplayMode::Text);
        EXPECT_EQ(RowTrimmed(shown, 7), c.row7);
        break;
      default:
        EXPECT_EQ(shown.mode, DisplayMode::Graphics);  // the main screen after the restart
        EXPECT_EQ(RowText(shown, 8).substr(54, 17), "F1 > Cooking Menu");
        break;
    }
  }
}

TEST(SavePromptPause, ThePauseIsCountedFromTheLastKey) {
  // "1" 300 ms after the choice line is typed on: dropped with the bell. The next "1" chooses
  // only once 600 ms have passed since that one, however long the line has been showing.
  struct Case {
    int64_t secondAfterFirstMs;
    bool saved;
    int bells;
  };
  const Case cases[] = {{500, false, 2}, {650, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondAfterFirstMs);
    Harness h;
    h.platform.KeyAt(kF3At, FunctionKey(3));
    int64_t t = h.platform.TypeAt(kF3At + 100, "Toast\r");
    t = h.platform.TypeAt(t, "**");
    h.platform.KeyAt(t, CharKey(13));
    h.platform.KeyAt(t + 300, CharKey('1'));
    const int64_t second = t + 300 + c.secondAfterFirstMs;
    h.platform.KeyAt(second, CharKey('1'));
    bool savedThen = false;
    h.platform.CallAt(second + 50, [&] { savedThen = FileExists(h.MenuPath()); });
    h.platform.SetSettleMs(200);
    h.Run();
    EXPECT_EQ(savedThen, c.saved);
    EXPECT_EQ(h.platform.BellCount(), c.bells);
  }
}

TEST(SavePromptPause, TheChoiceLineAfterTheSavedMessageWaitsForAPauseAgain) {
  // A key that ends the saved message is used up; the choice line that comes back counts its
  // pause afresh, so a key right behind it is dropped and a later one chooses.
  Harness h;
  h.platform.KeyAt(kF3At, FunctionKey(3));
  int64_t t = h.platform.TypeAt(kF3At + 100, "Toast\r");
  t = h.platform.TypeAt(t, "**");
  h.platform.KeyAt(t, CharKey(13));
  h.platform.KeyAt(t + 700, CharKey('1'));   // saves
  h.platform.KeyAt(t + 1700, CharKey('x'));  // ends the message, used up
  h.platform.KeyAt(t + 1800, CharKey('1'));  // right behind the choice line: dropped
  h.platform.KeyAt(t + 2600, CharKey('1'));  // saves again
  h.platform.SetSettleMs(5000);
  h.Run();
  const std::string one = MenuBytes("Toast", {});
  EXPECT_EQ(ReadFileBytes(h.MenuPath()), one + one);
  EXPECT_EQ(h.platform.BellCount(), 1);
}

}  // namespace
}  // namespace kc::test
