// The title list: every title with its reference number, one a second in a text window on rows
// 5 to 21 until a key stops it, then the reference prompt on the status row.
#include "screens/Heading.h"
#include "screens/Screens.h"

namespace kc {
namespace {

// Resets the list's text window when the list is left by a jump, so that the screen a key trap
// leads to finds the whole screen as its window.
class ListWindowGuard {
 public:
  explicit ListWindowGuard(Display& display) : display_(display) {}
  ~ListWindowGuard() {
    if (active_) display_.SetTextWindow();
  }
  ListWindowGuard(const ListWindowGuard&) = delete;
  ListWindowGuard& operator=(const ListWindowGuard&) = delete;
  void Release() { active_ = false; }

 private:
  Display& display_;
  bool active_ = true;
};

}  // namespace

void TitleList(Program& p) {
  ProgramState& s = p.State();
  p.SetDisplayMode(DisplayMode::Text);
  p.SetColours(7, 0);
  p.ClearScreen();
  WriteHeadingAndDate(p);

  p.InstallErrorHandler(Step::StartUpHandler);
  p.OpenForReading();  // a missing file goes back to the main screen through the error trap

  ListWindowGuard guard(p.GetDisplay());
  p.SetTextWindow(5, static_cast<int>(s.statusRow) - 1);
  p.PollTraps();
  for (s.listPosition = 1; s.listPosition <= s.menuCount; s.listPosition += 1) {
    p.PrintFormatted("#,### > ", s.listPosition);
    p.PrintLine(s.titles.Get(static_cast<size_t>(s.listPosition)));
    p.WaitSeconds(1);
    if (!p.PollKey().empty()) break;  // the key stops the list and is used up
    p.PollTraps();
  }
  p.CloseAll();
  p.SetTextWindow();
  guard.Release();

  p.SetColours(10, 0);
  p.MoveCursor(s.statusRow, 1);
  p.PrintLine(s.blankLine);
  p.MoveCursor(s.statusRow, 2);
  s.referenceNumber = p.ReadNumber("Enter A Left Reference #: ");
  p.PollTraps();
  if (s.referenceNumber == 0 || s.referenceNumber > s.menuCount) p.Restart();
  p.GoTo(Step::MenuView);
}

}  // namespace kc
