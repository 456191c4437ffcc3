/*
 * Calls the screen function that belongs to a step and hands it the program, whose state the
 * screens share; a step without a screen ends the process.
 */
#include "screens/Screens.h"

#include <cstdio>
#include <cstdlib>

namespace kc {

void RunScreenStep(Program& p, Step step) {
  switch (step) {
    case Step::MainScreen:
      MainScreen(p);
      return;
    case Step::MenuEntry:
      MenuEntryScreen(p);
      return;
    case Step::SavePrompt:
      SavePrompt(p);
      return;
    case Step::TitleList:
      TitleList(p);
      return;
    case Step::MenuView:
      MenuView(p);
      return;
    case Step::ViewKeyBar:
      ViewKeyBar(p);
      return;
    case Step::PrintHandler:
      PrintHandler(p);
      return;
    case Step::FormFeedHandler:
      FormFeedHandler(p);
      return;
    case Step::ExitHandler:
      ExitHandler(p);
      return;
    case Step::AboutScreen:
      AboutScreen(p);
      return;
    // Step::StartUpHandler, for one, has no case and would land here; a new screen step needs its
    // own case above or it aborts at run time.
    default:
      break;
  }
  std::fprintf(stderr, "kelvcook: no screen for step %s\n", StepName(step));
  std::abort();
}

}  // namespace kc
