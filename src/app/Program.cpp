/*
 * Runs the program as a chain of steps, each of which leaves by throwing. RunSteps catches what
 * was thrown and turns it into the next step or into the result of the run, so the stack is
 * unwound between screens. Operations with a poll point poll before their own work, then hand over
 * to the display, keyboard, menu file or printer; a stop request or a due key trap can therefore
 * leave an operation before it has done anything. An Error leads to the installed handler step,
 * and a further one before ContinueAt or Restart ends the program.
 */
#include "app/Program.h"

#include <cstdio>
#include <cstdlib>

#include "app/Jumps.h"
#include "console/DateTime.h"
#include "console/Numbers.h"

namespace kc {

// The names are worded to follow "in" in the note of a fatal error, as in "in the title list"; a
// new step needs its own case, or the note says "?".
const char* StepName(Step step) {
  switch (step) {
    case Step::None:
      return "nowhere";
    case Step::StartUp:
      return "start-up";
    case Step::StartUpHandler:
      return "the error handler";
    case Step::MainScreen:
      return "the main screen";
    case Step::QuitHandler:
      return "the quit";
    case Step::MenuEntry:
      return "the menu entry screen";
    case Step::SavePrompt:
      return "the save prompt";
    case Step::TitleList:
      return "the title list";
    case Step::MenuView:
      return "the menu view";
    case Step::ViewKeyBar:
      return "the view key bar";
    case Step::PrintHandler:
      return "printing";
    case Step::FormFeedHandler:
      return "the form feed";
    case Step::ExitHandler:
      return "the exit from the menu view";
    case Step::AboutScreen:
      return "the about screen";
  }
  return "?";
}

// The members are built in the order the class declares them, which matters here: the keyboard
// takes the display, and the traps take the keyboard. The callback given to the menu file may
// throw a jump, so code that calls it must stand being left at that point.
Program::Program(Platform& platform, StepRunner runner, std::string menuDirectory)
    : platform_(platform),
      runner_(std::move(runner)),
      display_(platform),
      keyboard_(platform, display_),
      traps_(keyboard_),
      menuFile_(
          std::move(menuDirectory), [this] { PollTraps(); }, &platform.AttentionFlag()),
      printer_(platform) {
  // Done only when every member is built, so a key delivered at once finds a complete keyboard.
  platform_.SetKeySink(&keyboard_);
  // A read that waits for another program's lock (a save under way, any flock) waits on the
  // program's clock, with a poll point in every pause, so that a stop or a trap is taken
  // meanwhile, and tests wait on the virtual clock.
  menuFile_.SetLockPause([this](long ms) -> long {
    PollTraps();
    // The time measured is returned, not the time asked for, cut to whole milliseconds: 20,900,000
    // ns gives 20.
    const int64_t startNs = platform_.MonotonicNs();
    platform_.WaitUntil(startNs + static_cast<int64_t>(ms) * 1'000'000);
    return static_cast<long>((platform_.MonotonicNs() - startNs) / 1'000'000);
  });
}

Program::~Program() {
  platform_.SetKeySink(nullptr);
}

// --- The dispatcher ----------------------------------------------------------------------------

RunResult Program::Run() {
  // The results made in RunSteps leave the print failures empty, so they are filled in here for
  // every way of ending.
  RunResult result = RunSteps();
  result.printFailures = printer_.Failures();
  return result;
}

RunResult Program::RunSteps() {
  Step next = Step::StartUp;
  for (;;) {
    // Kept apart from next so that a fatal error can name the step that failed.
    const Step current = next;
    try {
      RunStep(current);
      // Every step ends in a jump; falling out of one is a fault of the program.
      std::fprintf(stderr, "kelvcook: step %s ended without a jump\n", StepName(current));
      std::abort();
    } catch (const GoToJump& jump) {
      next = jump.step;
    } catch (const RestartJump&) {
      next = Step::StartUp;
    } catch (const EndJump& end) {
      return EndNow(RunResult::End::EndProgram, end.status);
    } catch (const BreakJump&) {
      // "*Break*" stays on the screen; the files are closed and the program ends at once.
      Release();
      return RunResult{130, RunResult::End::Break, {}, {}};
    } catch (const StopJump& stop) {
      // An abandoned run only closes its files; the display and the armed keys are left as they
      // are.
      if (stop.abandon) {
        menuFile_.CloseAll();
        return RunResult{0, RunResult::End::Abandon, {}, {}};
      }
      // Like F8: the text mode, a cleared screen, status 0. Done on the display directly, since
      // every poll point would see the stop request again.
      try {
        display_.SetDisplayMode(DisplayMode::Text);
        display_.ClearScreen();
      } catch (const Error&) {
      }
      return EndNow(RunResult::End::Close, 0);
    } catch (const Error& error) {
      ErrorTrap& trap = state_.errorTrap;
      // Without a handler, or with one still at work, the error is fatal. That keeps a failing
      // handler from being entered again and again.
      if (trap.handler == Step::None || trap.inHandler) {
        return EndWithFatalError(error, current);
      }
      // The handler runs as the next turn of the loop, not inside this catch, so its own jumps are
      // caught like those of other steps. The mark stays set until ContinueAt or Restart: a
      // handler that leaves by GoTo keeps the traps waiting and makes the next error fatal.
      trap.inHandler = true;
      trap.errorNumber = error.number;
      next = trap.handler;
    }
  }
}

void Program::RunStep(Step step) {
  switch (step) {
    case Step::StartUp:
      StartUp();
      return;
    case Step::StartUpHandler:
      StartUpHandler();
      return;
    case Step::QuitHandler:
      QuitHandler();
      return;
    // Every other step goes to the runner given to the constructor.
    default:
      runner_(*this, step);
      return;
  }
}

void Program::Release() {
  menuFile_.CloseAll();
  for (int key = 1; key <= KeyTraps::kKeys; ++key) keyboard_.SetArmed(key, false);
  display_.SetCursorVisible(false, false);
}

// Called from the catch clauses of RunSteps, where a new exception would not reach the clauses
// beside them but leave Run. So the display is used directly, without a poll point, and an error
// in the mode change is dropped to let the chosen status through.
RunResult Program::EndNow(RunResult::End how, int status) {
  Release();
  try {
    display_.SetDisplayMode(DisplayMode::Text);  // the mode in force at launch
  } catch (const Error&) {
  }
  return RunResult{status, how, {}, {}};
}

// Builds a note such as "<error text> in the title list (ArmKey)", shows it and returns it in the
// result. On a console it waits for a key, since EndNow changes the display mode afterwards;
// otherwise the note goes to the output and nothing waits.
RunResult Program::EndWithFatalError(const Error& error, Step step) {
  // The error's text, then where it happened: the step, and the operation when it is known.
  std::string note = std::string(ErrorText(error.number)) + " in " + StepName(step);
  if (error.where != nullptr && *error.where != '\0') note += " (" + std::string(error.where) + ")";
  menuFile_.CloseAll();
  if (platform_.OutputIsConsole()) {
    try {
      display_.LineEnd();
      display_.WriteWithoutFit(note);
      display_.LineEnd();
      display_.LineEnd();
      display_.WriteWithoutFit("Press any key to return to system");
      keyboard_.ClearBuffer();
      // Counted after the buffer is emptied, so the wait is for a new press and not for a key
      // typed before the message.
      const uint64_t presses = keyboard_.PressCount();
      keyboard_.WaitForPressOrDeadline(-1, presses);
      keyboard_.ClearBuffer();
      display_.LineEnd();
    } catch (const StopJump&) {
    } catch (const Error&) {
    }
  } else {
    platform_.WriteOutput("\n" + note + "\n");
  }
  RunResult result = EndNow(RunResult::End::Fatal, 255);
  result.fatalText = note;
  return result;
}

// --- Start-up, the start-up handler, the quit ---------------------------------------------------

void Program::StartUp() {
  // On a fresh state no handler is installed yet, so an error here, such as a platform without
  // graphics mode, is fatal. One from LoadTitleIndex further down goes to StartUpHandler instead,
  // which still leads on to the main screen.
  SetDisplayMode(DisplayMode::Graphics);
  state_.menuFileName = std::string(MenuFile::kFileName);
  state_.heading = "Kelvorath Cooking";
  state_.headingColumn = 31;
  InstallErrorHandler(Step::StartUpHandler);
  LoadTitleIndex();
  StartUpHandler();
}

void Program::StartUpHandler() {
  // Reached both as a plain call at the end of StartUp and as the handler step after an error.
  // ContinueAt serves both: it clears the mark in the second case and changes nothing in the
  // first.
  CloseAll();
  SetDisplayMode(DisplayMode::Graphics);
  ContinueAt(Step::MainScreen);
}

void Program::QuitHandler() {
  SetDisplayMode(DisplayMode::Text);
  ClearScreen();
  EndProgram();
}

// --- Poll point and program control -------------------------------------------------------------

void Program::TakeAttention() {
  // Looked at before the traps, so a stop wins over a pressed key and is taken even while an error
  // is being handled.
  const StopRequest stop = platform_.StopRequested();
  if (stop != StopRequest::None) throw StopJump{stop == StopRequest::Abandon};
  // The traps lower the attention flag when nothing more is due; a stop requested meanwhile
  // keeps it up for the next poll point.
  const Step handler = traps_.Poll(state_.errorTrap.inHandler);
  if (handler != Step::None) throw GoToJump{handler};
}

// May not return. If a press is pending and the key already has a handler, Arm queues it and the
// second poll can jump to that old handler before Bind sets the new one. With no handler yet, the
// press waits for Bind and is taken at a later poll point.
void Program::ArmKey(int key, Step handler) {
  PollTraps();
  if (key == 11 && !platform_.HasF11()) throw Error{err::kIllegalFunctionCall, "ArmKey"};
  traps_.Arm(key);
  PollTraps();
  traps_.Bind(key, handler);
}

void Program::ReturnToLabel(Step step) {
  // Comes before the jump so that a press made while the handler ran is queued again, ready for a
  // poll point of the step jumped to.
  traps_.EndHold();
  throw GoToJump{step};
}

// The state is replaced while the calling step is still on the stack, so views into its old texts
// must not be used by destructors that run as the jump unwinds.
void Program::Restart() {
  menuFile_.CloseAll();
  // Every value starts afresh; the title index is emptied but keeps its room, which start-up's
  // loading fills again (its shrink gives back what it does not need).
  TitleIndex titles = std::move(state_.titles);
  titles.Reset();
  state_ = ProgramState{};
  state_.titles = std::move(titles);
  traps_.Reset();
  throw RestartJump{};
}

void Program::EndProgram() {
  throw EndJump{0};
}

void Program::GoTo(Step step) {
  throw GoToJump{step};
}

// Step::None takes the handler away again, which makes the next error fatal.
void Program::InstallErrorHandler(Step handler) {
  PollTraps();
  state_.errorTrap.handler = handler;
}

void Program::ContinueAt(Step step) {
  state_.errorTrap.inHandler = false;
  state_.errorTrap.errorNumber = 0;
  throw GoToJump{step};
}

// --- Display ------------------------------------------------------------------------------------

void Program::SetDisplayMode(DisplayMode mode) {
  PollTraps();
  // Checked before the display is touched, so a refusal leaves the mode in force unchanged.
  if (mode == DisplayMode::Graphics && !platform_.HasGraphicsMode())
    throw Error{err::kIllegalFunctionCall, "SetDisplayMode"};
  display_.SetDisplayMode(mode);
}
void Program::ClearScreen() {
  PollTraps();
  display_.ClearScreen();
}
void Program::MoveCursor(float row, float column) {
  PollTraps();
  // The casts cut towards zero: row 12.9 becomes 12.
  display_.MoveCursor(static_cast<int>(row), static_cast<int>(column));
}
void Program::SetColours(int foreground, int background) {
  PollTraps();
  display_.SetColours(foreground, background);
}
void Program::PrintText(std::string_view text) {
  PollTraps();
  display_.PrintText(text);
}
void Program::PrintLine(std::string_view text) {
  PollTraps();
  display_.PrintLine(text);
}
void Program::SetTextWindow(int top, int bottom) {
  PollTraps();
  display_.SetTextWindow(top, bottom);
}
void Program::SetTextWindow() {
  PollTraps();
  display_.SetTextWindow();
}
void Program::DrawBox(float x1, float y1, float x2, float y2, int colour) {
  PollTraps();
  display_.DrawBox(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                   static_cast<int>(y2), colour);
}
int Program::CursorRow() {
  PollTraps();
  return display_.CursorRow();
}
void Program::TabAndPrintText(int column, std::string_view text) {
  // The only poll for both parts; one between them could jump away with the cursor moved and
  // nothing printed.
  PollTraps();
  display_.TabToColumn(column);
  display_.PrintText(text);
}
void Program::PrintFormatted(std::string_view picture, double number) {
  PollTraps();
  display_.PrintText(FormatNumber(picture, number));
}
void Program::MoveAndPrintLine(float row, float column, std::string_view text) {
  PollTraps();
  display_.MoveCursor(static_cast<int>(row), static_cast<int>(column));
  display_.PrintLine(text);
}

// --- Keyboard -----------------------------------------------------------------------------------

std::string Program::PollKey() {
  PollTraps();
  state_.lastKey = keyboard_.PollKey();
  return state_.lastKey;
}
void Program::WaitSeconds(int seconds) {
  PollTraps();
  keyboard_.WaitSeconds(seconds);
}
std::string Program::ReadLine(std::string_view prompt, bool forMenuFile) {
  PollTraps();
  return keyboard_.ReadLine(prompt, forMenuFile);
}
double Program::ReadNumber(std::string_view prompt) {
  PollTraps();
  return keyboard_.ReadNumber(prompt);
}
void Program::DropTypeAhead() {
  PollTraps();
  keyboard_.DropTypeAhead();
}
void Program::IdleUntil(int64_t deadlineNs) {
  PollTraps();
  // Counted before the checks below, so a key that arrives between them and the wait is seen as
  // new input instead of being slept through.
  const uint64_t inputs = keyboard_.InputCount();
  if (keyboard_.HasBufferedKey() || keyboard_.PollFlag()) return;
  keyboard_.WaitForInputOrDeadline(deadlineNs, inputs);
}
int64_t Program::NextTimeTextChangeNs() {
  const int64_t nowNs = platform_.MonotonicNs();
  const LocalDateTime now = platform_.Now();
  // The time moved on since the clock was last written: no wait.
  if (kc::TimeText(now) != lastTimeText_) return nowNs;
  const int hundredths = now.hundredths;
  // TimeText rounds at the half second: the text changes when the hundredths reach 50.
  const int64_t hundredthsLeft = hundredths < 50 ? 50 - hundredths : 150 - hundredths;
  return nowNs + hundredthsLeft * 10'000'000 + 1'000'000;
}

std::string Program::TimeText() {
  PollTraps();
  // Remembered for NextTimeTextChangeNs, which returns the present time for as long as this text
  // is out of date; a loop idling on it has to call TimeText to move on.
  lastTimeText_ = kc::TimeText(platform_.Now());
  return lastTimeText_;
}
std::string Program::DateText() {
  PollTraps();
  return kc::DateText(platform_.Now());
}

// --- Menu file ----------------------------------------------------------------------------------

void Program::CloseAll() {
  PollTraps();
  menuFile_.CloseAll();
}
void Program::OpenForReading() {
  PollTraps();
  menuFile_.OpenForReading();
}
std::string Program::ReadItem() {
  PollTraps();
  return menuFile_.ReadItem();
}
AppendResult Program::AppendMenu(std::string_view title, const std::vector<std::string>& lines) {
  PollTraps();
  return menuFile_.AppendMenu(title, lines);
}
void Program::LoadTitleIndex() {
  PollTraps();
  menuFile_.LoadTitleIndex(state_.titles, state_.menuCount);
}
bool Program::FindMenu(double reference) {
  PollTraps();
  return menuFile_.FindMenu(reference);
}

// --- Printer ------------------------------------------------------------------------------------

void Program::PrinterLine(std::string_view text, int tabColumn) {
  PollTraps();
  printer_.PrinterLine(text, tabColumn);
}
void Program::PrinterText(std::string_view text) {
  PollTraps();
  printer_.PrinterText(text);
}
PrintSession Program::StartPrint(std::string_view jobName) {
  // Held as a local of a step, the session is destroyed when a trap, stop or error unwinds that
  // step, before the dispatcher goes on.
  return PrintSession(printer_, jobName);
}

}  // namespace kc
