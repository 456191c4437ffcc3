// The menu view's handlers: print the shown menu (F3), eject the page (F6), leave (F9).
#include "console/PrintLayout.h"
#include "screens/Screens.h"

namespace kc {

namespace {

// One line of the printout; the program's printer line begins with its poll point.
void Print(Program& p, const printout::PrintedLine& line) {
  p.PrinterLine(line.text, line.tabColumn);
}

}  // namespace

void PrintHandler(Program& p) {
  ProgramState& s = p.State();
  // One job named after the menu on a printer that takes jobs, submitted when the print ends.
  PrintSession print = p.StartPrint(s.shownTitle);
  for (int i = 0; i < printout::kHeadingLines; ++i)
    Print(p, printout::HeadingLine(i, s.shownTitle));
  p.PollTraps();
  const double bound = s.shownLineCount;
  for (double i = 1; i <= bound; i += 1) {
    Print(p, printout::ProcedureLine(s.procedureLines.Get(static_cast<size_t>(i))));
  }
  Print(p, printout::RuleLine());
  print.Finish();
  p.PollTraps();
  p.ReturnToLabel(Step::ViewKeyBar);
}

void FormFeedHandler(Program& p) {
  p.PrinterText(printout::kPageEject);
  p.PollTraps();
  p.ReturnToLabel(Step::ViewKeyBar);
}

void ExitHandler(Program& p) {
  p.PollTraps();
  p.Restart();
}

}  // namespace kc
