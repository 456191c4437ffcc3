// The about screen: heading, date, the credits and the program's name for eight seconds or until
// a key, then a restart. It selects no display mode.
#include "screens/Heading.h"
#include "screens/Screens.h"

namespace kc {

void AboutScreen(Program& p) {
  p.SetColours(7, 0);
  p.ClearScreen();
  WriteHeadingAndDate(p);
  p.SetColours(15, 0);
  p.MoveCursor(7, 8);
  p.PrintLine("Written by the Kelvorath Cooking developers, created 22 December 2026");
  p.MoveCursor(10, 6);
  p.SetColours(10, 0);
  p.PrintLine("Program: Kelvorat.Exe");
  p.WaitSeconds(8);
  p.PollKey();  // the key that ended the wait goes no further
  p.PollTraps();
  p.Restart();
}

}  // namespace kc
