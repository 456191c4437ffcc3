// The save prompt: save the typed menu, type another, or leave.
#include <cstdint>
#include <string>
#include <vector>

#include "console/Numbers.h"
#include "core/Error.h"
#include "screens/Screens.h"

namespace kc {

namespace {

// How long the keys must have stopped before one is taken as a choice.
constexpr int64_t kChoicePauseNs = 600'000'000;

}  // namespace

void SavePrompt(Program& p) {
  ProgramState& s = p.State();
  for (;;) {
    p.MoveCursor(22, 1);
    p.PrintLine(s.blankLine);
    p.MoveCursor(22, 5);
    p.SetColours(15, 0);
    p.PrintLine(" 1 > Save Menu           2 > Another Entry               3 > Exit");
    // Only a key pressed once the choice line shows may choose: keys typed ahead (a thirteenth
    // line typed on, the rest of a paste) would save the menu unasked or drop it.
    p.DropTypeAhead();

    // Only "1", "2" and "3" end the loop; every other key is read and dropped. A key chooses only
    // after a pause: one that comes sooner than kChoicePauseNs after the choice line showed, or
    // after the key before it, is the user still typing (a thirteenth line typed on, "Bake for 2
    // hours"), and is dropped with the bell.
    double value = 0;
    int64_t quietSinceNs = p.GetPlatform().MonotonicNs();
    for (;;) {
      p.PollKey();
      p.PollTraps();
      if (!s.lastKey.empty()) {
        const int64_t nowNs = p.GetPlatform().MonotonicNs();
        const bool typedOn = nowNs - quietSinceNs < kChoicePauseNs;
        quietSinceNs = nowNs;
        if (typedOn) {
          p.GetDisplay().Bell();
          continue;
        }
        value = NumberValue(s.lastKey);
        if (value > 0 && value < 4) break;
      }
      p.IdleUntil(-1);
    }
    p.PollTraps();
    s.choice = static_cast<float>(value);
    p.PollTraps();
    if (s.choice == 2) p.GoTo(Step::MenuEntry);
    if (s.choice == 3) p.Restart();

    std::vector<std::string> lines;
    for (size_t i = 1; i <= static_cast<size_t>(s.entryCount); ++i)
      lines.push_back(s.procedureLines.Get(i));
    const AppendResult saved = p.AppendMenu(s.newTitle, lines);

    p.MoveCursor(22, 1);
    p.PrintLine(s.blankLine);
    p.MoveCursor(22, 3);
    if (saved.IsOk()) {
      p.PrintText("<< Menu Saved In File { ");
      p.PrintText(s.menuFileName);
      p.PrintLine(" }   >>");
    } else if (saved.MayHoldMenus()) {
      // Putting the file back failed as well: the menu may be in the file, whole or in part, and
      // a second save may hold it twice.
      p.SetColours(12, 0);
      p.PrintLine("<< Save Failed: " + std::string(saved.Text()) +
                  "; The Menu May Be In The File >>");
    } else {
      // The menu stays in memory and the file as it was, so the user can try again.
      p.SetColours(12, 0);
      p.PrintLine("<< Menu Not Saved: " + std::string(saved.Text()) + " >>");
    }
    p.WaitSeconds(4);
    p.PollKey();
  }
}

}  // namespace kc
