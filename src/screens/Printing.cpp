// The menu view's handlers: print the shown menu (F3), eject the page (F6), leave (F9).
#include "console/Strings.h"
#include "screens/Screens.h"

namespace kc {

void PrintHandler(Program& p) {
  ProgramState& s = p.State();
  // One job named after the menu on a printer that takes jobs, submitted when the print ends.
  PrintSession print = p.StartPrint(s.shownTitle);
  p.PrinterLine(" ");
  p.PrinterLine(s.shownTitle, 25);
  p.PrinterLine(" ");
  p.PollTraps();
  const double bound = s.shownLineCount;
  for (double i = 1; i <= bound; i += 1) {
    p.PrinterLine(s.procedureLines.Get(static_cast<size_t>(i)), 5);
  }
  p.PrinterLine(RepeatChar(45, '-'), 7);
  print.Finish();
  p.PollTraps();
  p.ReturnToLabel(Step::ViewKeyBar);
}

void FormFeedHandler(Program& p) {
  p.PrinterText("\x0C");
  p.PollTraps();
  p.ReturnToLabel(Step::ViewKeyBar);
}

void ExitHandler(Program& p) {
  p.PollTraps();
  p.Restart();
}

}  // namespace kc
