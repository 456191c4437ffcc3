// The menu view: finds the chosen menu in the menu file, shows its title and procedure lines,
// then the view key bar with F3 print, F6 eject paper and F9 exit, and a clock at the top right.
#include "screens/Clock.h"
#include "screens/Heading.h"
#include "screens/Screens.h"

namespace kc {

void MenuView(Program& p) {
  ProgramState& s = p.State();
  p.SetColours(7, 0);
  p.ClearScreen();
  WriteHeadingAndDate(p);

  const bool found = p.FindMenu(s.referenceNumber);
  p.PollTraps();
  if (!found) p.Restart();
  s.shownTitle = p.ReadItem();

  p.MoveCursor(5, 1);
  p.SetColours(9, 0);
  p.TabAndPrintText(3, "Menu Title: ");
  p.SetColours(15, 0);
  p.PrintLine(s.shownTitle);
  p.MoveCursor(7, 1);
  p.SetColours(10, 0);

  p.PollTraps();
  s.shownLineCount = 0;
  for (;;) {
    p.PollTraps();
    s.shownLineCount += 1;
    const size_t n = static_cast<size_t>(s.shownLineCount);
    s.procedureLines.At(n) = p.ReadItem();
    p.PollTraps();
    if (s.procedureLines.Get(n) == "**") {
      p.CloseAll();
      p.PollTraps();
      s.shownLineCount -= 1;
      break;
    }
    p.PrintLine(s.procedureLines.Get(n));
  }
  ViewKeyBar(p);
}

void ViewKeyBar(Program& p) {
  ProgramState& s = p.State();
  p.MoveCursor(s.statusRow, 1);
  p.PrintLine(s.blankLine);
  p.MoveCursor(s.statusRow, 5);
  p.SetColours(13, 0);
  p.PrintLine("F3 > Print               F6 > Eject Paper                F9 > Exit");
  p.ArmKey(3, Step::PrintHandler);
  p.ArmKey(6, Step::FormFeedHandler);
  p.ArmKey(9, Step::ExitHandler);
  p.SetColours(10, 0);
  for (;;) {
    p.PollKey();  // keys that are not armed are dropped
    ShowClock(p, 3, 57);
    p.IdleUntil(p.NextTimeTextChangeNs());
  }
}

}  // namespace kc
