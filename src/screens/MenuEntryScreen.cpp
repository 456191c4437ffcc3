// The menu entry screen: a title and procedure lines typed up to "**" or the limit marker, then
// the save prompt.
#include "console/Strings.h"
#include "screens/Heading.h"
#include "screens/Screens.h"

namespace kc {

void MenuEntryScreen(Program& p) {
  ProgramState& s = p.State();
  p.SetDisplayMode(DisplayMode::Text);
  p.ClearScreen();
  // Heading, date and instructions in the colours found on entry.
  WriteHeadingAndDate(p);
  p.MoveCursor(5, 5);
  p.PrintLine("END Entries With **   At Blank Prompt.");
  p.MoveCursor(6, 1);
  p.SetColours(12, 0);
  p.PrintLine(RepeatChar(78, 240));
  p.SetColours(2, 0);

  // The limit marker on the status row.
  p.MoveCursor(22, 1);
  p.PrintLine(s.blankLine);
  p.MoveCursor(22, 1);
  p.PrintLine(RepeatChar(25, '-'));
  p.MoveCursor(22, 28);
  p.SetColours(10, 0);
  p.PrintText("Menu Should END Here  ");
  p.SetColours(2, 0);
  p.PrintLine(RepeatChar(25, '-'));

  // The editor refuses the bytes the menu file cannot keep (the double quote, Ctrl-Z).
  constexpr bool kForMenuFile = true;
  p.MoveCursor(7, 3);
  p.SetColours(15, 0);
  p.PrintText("Type Menu Title:");
  p.SetColours(10, 0);
  s.newTitle = p.ReadLine(" ", kForMenuFile);
  p.PollTraps();
  if (s.newTitle.empty() || s.newTitle == "**") p.Restart();

  p.MoveCursor(4, 20);
  p.SetColours(10, 0);
  p.PrintLine("Type Proceedure Below!");
  p.MoveCursor(9, 1);
  p.PollTraps();
  s.entryCount = 0;

  for (;;) {
    p.PollTraps();
    s.entryCount += 1;
    const size_t n = static_cast<size_t>(s.entryCount);
    p.SetColours(15, 0);
    p.PrintText(" >");
    p.SetColours(10, 0);
    s.procedureLines.At(n) = p.ReadLine("  ", kForMenuFile);
    p.PollTraps();
    if (s.procedureLines.Get(n) == "**") p.GoTo(Step::SavePrompt);
    if (p.CursorRow() >= 21) {
      p.PollTraps();
      s.entryCount += 1;
      p.PollTraps();
      s.procedureLines.At(static_cast<size_t>(s.entryCount)) = "**";
      p.GoTo(Step::SavePrompt);
    }
  }
}

}  // namespace kc
