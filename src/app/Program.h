// Program control: the program's state, start-up, restart, the error trap, the key traps and the
// dispatcher that runs the screens. Screens use the operations below; each begins with a poll
// point, so key traps are taken between any two steps. The pairs that count as one step
// (TabToColumn with the print behind it, FormatNumber with its PrintText, the clock's move and
// print) are single operations here.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/KeyTraps.h"
#include "app/ProgramState.h"
#include "app/Step.h"
#include "console/Display.h"
#include "console/Keyboard.h"
#include "console/Printer.h"
#include "core/Error.h"
#include "menufile/MenuFile.h"
#include "platform/Platform.h"

namespace kc {

struct RunResult {
  enum class End : uint8_t { EndProgram, Fatal, Break, Close, Abandon };
  int exitStatus = 0;
  End how = End::EndProgram;
  std::string fatalText;  // the error's text and the note of where, for a fatal error
  std::vector<std::string> printFailures;  // one line for each print that failed
};

class Program {
 public:
  // Runs one screen step; every step ends in a jump (GoTo, Restart, ReturnToLabel, an error).
  using StepRunner = std::function<void(Program&, Step)>;

  Program(Platform& platform, StepRunner runner, std::string menuDirectory = ".");
  // Stops the key deliveries to the keyboard before it goes.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  Program(Program&&) = delete;
  Program& operator=(Program&&) = delete;

  // Runs from start-up until the program ends.
  RunResult Run();

  ProgramState& State() { return state_; }
  Display& GetDisplay() { return display_; }
  KeyTraps& Traps() { return traps_; }
  MenuFile& GetMenuFile() { return menuFile_; }
  Platform& GetPlatform() { return platform_; }

  // --- Poll point ------------------------------------------------------------------------
  // Takes a stop request or a trap that is due. Nothing is due while the platform's attention
  // flag is down, so then it costs one load.
  void PollTraps() {
    if (platform_.NeedsAttention()) TakeAttention();
  }

  // --- Display (each a step with a poll point before it) ----------------------------------
  void SetDisplayMode(DisplayMode mode);
  void ClearScreen();
  void MoveCursor(float row, float column);
  void SetColours(int foreground, int background);
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);
  void SetTextWindow(int top, int bottom);
  void SetTextWindow();
  void DrawBox(float x1, float y1, float x2, float y2, int colour);
  int CursorRow();
  // TabToColumn and the PrintText behind it, as one step.
  void TabAndPrintText(int column, std::string_view text);
  // FormatNumber and the PrintText of its result, as one step.
  void PrintFormatted(std::string_view picture, double number);
  // MoveCursor and PrintLine, as one step (the clock's refresh).
  void MoveAndPrintLine(float row, float column, std::string_view text);

  // --- Keyboard ----------------------------------------------------------------------------
  std::string PollKey();  // also stores the key in the last key
  void WaitSeconds(int seconds);
  std::string ReadLine(std::string_view prompt, bool forMenuFile = false);
  double ReadNumber(std::string_view prompt);
  // Empties the keyboard buffer of keys typed ahead (pasted text rings the bell once).
  void DropTypeAhead();
  // For loops that would spin with nothing visible changing: waits until the deadline or a key
  // press, whichever comes first. deadlineNs < 0 waits for a key press only.
  void IdleUntil(int64_t deadlineNs);
  // The monotonic time at which TimeText will next give another text than it gave last (now,
  // when it already would).
  int64_t NextTimeTextChangeNs();

  // --- Text helpers reading the clock -------------------------------------------------------
  std::string TimeText();
  std::string DateText();

  // --- Menu file ---------------------------------------------------------------------------
  void CloseAll();
  void OpenForReading();
  std::string ReadItem();
  AppendResult AppendMenu(std::string_view title, const std::vector<std::string>& lines);
  void LoadTitleIndex();
  bool FindMenu(double reference);

  // --- Printer -----------------------------------------------------------------------------
  void PrinterLine(std::string_view text, int tabColumn = 0);
  void PrinterText(std::string_view text);
  // A print, one job on a printer that takes jobs: ended by its Finish(), or as cut short when a
  // jump leaves it unfinished. No poll point.
  [[nodiscard]] PrintSession StartPrint(std::string_view jobName);

  // --- Key traps and program control --------------------------------------------------------
  // Two steps with a poll point between them: arm, then bind the handler.
  void ArmKey(int key, Step handler);
  [[noreturn]] void ReturnToLabel(Step step);
  [[noreturn]] void Restart();
  [[noreturn]] void EndProgram();
  [[noreturn]] void GoTo(Step step);
  void InstallErrorHandler(Step handler);
  // A handler ends by continuing at a step; this clears the in-handler mark.
  [[noreturn]] void ContinueAt(Step step);

 private:
  void TakeAttention();  // the poll point with the attention flag up
  void RunStep(Step step);
  void StartUp();
  void StartUpHandler();
  void QuitHandler();
  RunResult RunSteps();
  RunResult EndWithFatalError(const Error& error, Step step);
  // Closes the files, stops intercepting the keyboard and hides the cursor.
  void Release();
  RunResult EndNow(RunResult::End how, int status);

  Platform& platform_;
  StepRunner runner_;
  Display display_;
  Keyboard keyboard_;
  KeyTraps traps_;
  MenuFile menuFile_;
  Printer printer_;
  ProgramState state_;
  std::string lastTimeText_;  // the time text read last, to know when the clock next changes
};

}  // namespace kc
