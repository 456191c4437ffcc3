// The main screen: heading, date, the line drawing of the oven with its keypad, the key legend
// and the clock in the display panel. Arms F1, F3, F8 and F11, then loops until Q or a trap.
#include "console/Strings.h"
#include "screens/Clock.h"
#include "screens/Heading.h"
#include "screens/Screens.h"

namespace kc {
namespace {

struct Box {
  float x1, y1, x2, y2;
  int colour;
};

// Oven body, door, door handle and display panel, in the order they are drawn.
constexpr Box kOvenBoxes[] = {
    {50, 80, 410, 280, 2},
    {55, 83, 260, 276, 2},
    {240, 140, 250, 200, 2},
    {270, 85, 405, 117, 9},
};
constexpr float kKeypadY1[3] = {121, 156, 191};
constexpr float kKeypadY2[3] = {148, 183, 218};
constexpr float kKeypadStartX1 = 271;
constexpr float kKeypadStartX2 = 302;
constexpr int kKeypadColour = 7;

struct Digit {
  const char* text;
  float row, column;
};
constexpr Digit kDigits[] = {
    {"1", 10, 36}, {"2", 10, 42}, {"3", 10, 47}, {"4", 13, 36}, {"5", 13, 42},
    {"6", 13, 47}, {"7", 15, 36}, {"8", 15, 42}, {"9", 15, 47},
};

}  // namespace

void MainScreen(Program& p) {
  ProgramState& s = p.State();
  // A bare poll point: an assignment is a step too, so a pressed trap key is taken between two
  // of them as it is before every console operation (which polls on its own).
  p.PollTraps();
  s.statusRow = 22;
  s.blankLine = RepeatChar(80, ' ');
  p.PollTraps();
  for (int r = 0; r < 3; ++r) {
    s.keypadX1[r] = kKeypadStartX1;
    s.keypadX2[r] = kKeypadStartX2;
  }

  p.ClearScreen();
  // Heading and date in the colours found on entry.
  WriteHeadingAndDate(p);

  for (const Box& box : kOvenBoxes) p.DrawBox(box.x1, box.y1, box.x2, box.y2, box.colour);
  for (int r = 0; r < 3; ++r) {
    for (int key = 0; key < 3; ++key) {
      p.DrawBox(s.keypadX1[r], kKeypadY1[r], s.keypadX2[r], kKeypadY2[r], kKeypadColour);
      p.PollTraps();
      s.keypadX1[r] = s.keypadX2[r] + 12;
      p.PollTraps();
      s.keypadX2[r] = s.keypadX1[r] + 31;
    }
  }

  p.MoveCursor(19, 34);
  p.SetColours(12, 0);
  p.PrintLine("K E L V O R A T H");

  p.MoveCursor(kDigits[0].row, kDigits[0].column);
  p.SetColours(13, 0);
  p.PrintLine(kDigits[0].text);
  for (size_t i = 1; i < std::size(kDigits); ++i) {
    p.MoveCursor(kDigits[i].row, kDigits[i].column);
    p.PrintLine(kDigits[i].text);
  }

  p.SetColours(15, 0);
  p.MoveCursor(8, 55);
  p.PrintLine("F1 > Cooking Menu");
  p.MoveCursor(10, 55);
  p.PrintLine("F3 > Create Menu");
  p.MoveCursor(12, 55);
  p.PrintLine("F8 > Quit");

  p.ArmKey(1, Step::TitleList);
  p.ArmKey(3, Step::MenuEntry);
  p.ArmKey(8, Step::QuitHandler);
  // A keyboard without F11 goes without the about screen rather than failing on every entry.
  if (p.GetPlatform().HasF11()) p.ArmKey(11, Step::AboutScreen);

  for (;;) {
    p.PollKey();
    ShowClock(p, 8, 38);
    p.PollTraps();
    if (UpperCase(s.lastKey) == "Q") break;
    // Nothing on the screen changes before the next key or the next second shown.
    p.IdleUntil(p.NextTimeTextChangeNs());
  }

  p.SetDisplayMode(DisplayMode::Text);
  p.ClearScreen();
  p.EndProgram();
}

}  // namespace kc
