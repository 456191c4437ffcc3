// One run of the program in the terminal. The calling (main) thread owns the terminal: it does
// every curses call, reads the keys and draws the latest snapshot; the program runs on a thread
// of its own and only hands over snapshots and bells (SnapshotHandOver), waking the terminal
// thread through a pipe.
#pragma once

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "platform/KeyEvent.h"
#include "platform/RealPlatform.h"
#include "platform/frontend/FramePacer.h"
#include "platform/frontend/StopSignals.h"
#include "platform/terminal/CursesSession.h"
#include "platform/terminal/CursesView.h"
#include "platform/terminal/TerminalKeys.h"
#include "platform/terminal/TerminalPlatform.h"
#include "platform/terminal/TerminalTitle.h"
#include "platform/terminal/WakePipe.h"
#include "platform/terminal/graphics/TerminalGraphics.h"

namespace kc {

// In three steps: SetUp takes the terminal over and starts the program thread, Loop pumps keys
// and draws until the program ends, TearDown ends and waits for the program and gives the
// terminal back (also on every early way out).
class TerminalRun {
 public:
  TerminalRun(const ProgramMain& programMain, const FrontEndOptions& options)
      : programMain_(programMain), options_(options) {}
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;
  ~TerminalRun() { TearDown(); }

  // On failure says why on standard error and returns false.
  bool SetUp();
  void Loop();
  // The program's exit status. Safe to call more than once.
  int TearDown();

 private:
  static constexpr int64_t kFrameNs = 10'000'000;  // at most one redraw per 10 ms

  void RequestClose();
  // Starts the program thread (the stop signals and the resize signal blocked in it).
  void StartProgram();
  // Until the next deadline of the pacer or of the graphics questions (rounded up to whole
  // milliseconds), or until input.
  int PollTimeoutMs(int64_t nowNs) const;
  // What the terminal sent: a resize, the answers about graphics, and key codes for the decoder.
  void ReadInput();
  void DeliverKeys();
  // Says a failed print in the terminal's title, and gives the user's title back on time.
  void UpdateTitle(int64_t nowNs);

  const ProgramMain& programMain_;
  const FrontEndOptions& options_;
  // Destroyed in reverse order: the program thread is joined by then, curses has ended before
  // the signal handlers go back, and the pipe closes last.
  WakePipe wake_;
  std::optional<TerminalBackOnAbnormalEnd> abnormalEnd_;
  std::optional<StopSignals> signals_;
  std::atomic<bool> stopSignal_{false};  // a stop signal came
  CursesSession session_;
  std::optional<TerminalGraphics> graphics_;
  std::optional<CursesView> view_;  // draws with graphics_
  std::optional<TerminalTitle> title_;
  TerminalKeyDecoder decoder_;
  std::optional<TerminalPlatform> platform_;
  std::atomic<bool> programDone_{false};
  int status_ = 255;
  std::thread program_;
  FramePacer pacer_{kFrameNs};
  std::vector<int> codes_;  // terminal input without the answers about graphics
  std::vector<KeyEvent> keys_;
  bool stdinOpen_ = true;
  bool keysDefined_ = false;  // the keys beyond the terminal description (DefineExtraKeys)
  bool closeRequested_ = false;
};

}  // namespace kc
