#include "platform/terminal/TerminalRun.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ControlCodes.h"
#include "core/SteadyClock.h"
#include "platform/terminal/TerminalCheck.h"
#include "platform/terminal/TmuxFacts.h"

namespace kc {
namespace {

constexpr int kEscapeDelayMs = 25;

// The cell size from the terminal's size in pixels, where it gives one.
std::optional<CellSize> WindowCellSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return CellSizeFromWindow(size.ws_row, size.ws_col, size.ws_ypixel, size.ws_xpixel);
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Keeps the resize signal for the terminal thread (curses' handler): the program thread starts
// with it blocked, as with the stop signals (StopSignals).
class BlockSignalsForNewThreads {
 public:
  BlockSignalsForNewThreads() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockSignalsForNewThreads() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  BlockSignalsForNewThreads(const BlockSignalsForNewThreads&) = delete;
  BlockSignalsForNewThreads& operator=(const BlockSignalsForNewThreads&) = delete;

 private:
  sigset_t old_{};
};

}  // namespace

bool TerminalRun::SetUp() {
  // Only the character type comes from the user's locale: it is all curses needs for the
  // glyphs (loading every category took a third of the terminal's set-up); the rest stays "C".
  std::setlocale(LC_CTYPE, "");
  // The glyphs are sent as UTF-8; a terminal started without a locale is almost always UTF-8.
  if (!LocaleIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Esc alone is told from a key sequence after this long (the user's ESCDELAY wins).
  setenv("ESCDELAY", std::to_string(kEscapeDelayMs).c_str(), 0);

  if (!wake_.Open()) {
    std::fprintf(stderr, "kelvcook: cannot create a pipe: %s\n", std::strerror(errno));
    return false;
  }

  abnormalEnd_.emplace();

  // A terminal that cannot show the screen is refused before anything is sent to it.
  const char* term = std::getenv("TERM");
  if (const std::string lacks =
          TerminalShortcoming(ReadTerminalFacts(), term != nullptr ? term : "");
      !lacks.empty()) {
    std::fprintf(stderr, "%s\n", lacks.c_str());
    return false;
  }

  // Installed before curses starts, so curses keeps its hands off these signals. Each one
  // ends the program like F8, through the loop.
  signals_.emplace([this]() noexcept {
    stopSignal_.store(true, std::memory_order_release);
    const char byte = 's';
    const ssize_t ignored = ::write(wake_.write, &byte, 1);
    (void)ignored;
  });
  // The program starts now, with the stop signals blocked: its start-up (the menu file, the
  // first screen) runs while curses starts; it only hands snapshots over, which wait for the
  // loop.
  StartProgram();
  // tmux is asked before anything goes to the terminal, whether it passes pictures on (it may
  // take a few milliseconds to answer: the program starts meanwhile).
  const Multiplexer multiplexer = AskMultiplexer();
  if (!session_.Open()) {
    std::fprintf(stderr, "kelvcook: cannot use this terminal (TERM=%s)\n",
                 term != nullptr ? term : "");
    return false;
  }
  // The questions about graphics go out before the first frame, whose clearing also wipes
  // them off a terminal that shows them; the answers come in with the keys.
  graphics_.emplace(options_.graphics, SteadyNs(), multiplexer);
  graphics_->SetWindowCell(WindowCellSize());
  SendToTerminal(graphics_->Queries());
  view_.emplace(*graphics_);
  view_->Setup();
  title_.emplace(CurrentTitleCodes());
  SendToTerminal(kBracketedPasteOn);

  return true;
}

void TerminalRun::StartProgram() {
  platform_.emplace(options_, wake_.write);
  BlockSignalsForNewThreads blocked;
  program_ = std::thread([this]() noexcept {
    status_ = programMain_(*platform_);
    programDone_.store(true, std::memory_order_release);
    platform_->HandOver().Wake();
  });
}

void TerminalRun::Loop() {
  for (;;) {
    // Drain first, then clear: a Wake between the two finds the flag still set and writes
    // nothing, but its snapshot is seen below; one after the clear leaves a byte for poll.
    wake_.Drain();
    SnapshotHandOver& handOver = platform_->HandOver();
    handOver.WakeTaken();
    if (stopSignal_.load(std::memory_order_acquire)) RequestClose();
    if (programDone_.load(std::memory_order_acquire)) return;
    if (handOver.TakeBells() > 0) beep();
    UpdateTitle(SteadyNs());

    // The snapshot is taken only when it is drawn: every one that came counts as a change.
    if (handOver.TakeSettled()) pacer_.Settled();
    if (handOver.Waiting()) pacer_.Snapshot(true, false);
    const int64_t now = SteadyNs();
    if (pacer_.DrawDue(now)) {
      ConsoleSnapshot screen;
      if (handOver.Take(screen)) view_->SetScreen(screen);
      view_->Draw();
      pacer_.Drawn(now);
    }

    // The keys curses does not know from the terminal description are taught to it after the
    // first picture and before the first key is read (teaching it takes a while).
    if (!keysDefined_) {
      DefineExtraKeys(decoder_);
      keysDefined_ = true;
      continue;  // what came meanwhile is drawn before waiting
    }

    pollfd fds[2] = {{wake_.read, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const nfds_t count = stdinOpen_ ? 2 : 1;
    const int ready = poll(fds, count, PollTimeoutMs(now));
    if (ready < 0 && errno != EINTR) return;

    const short input = ready > 0 ? fds[1].revents : short{0};
    // Keys (and a resize, which curses reports as a key after SIGWINCH); the terminal's
    // answers about graphics are taken out of them first.
    if (stdinOpen_ && (ready < 0 || (input & POLLIN) != 0)) ReadInput();
    graphics_->Idle(SteadyNs(), codes_);
    DeliverKeys();
    if (graphics_->TakeChange()) pacer_.RedrawNeeded();
    if (stdinOpen_ && (input & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // The terminal went away: stop reading it and end the program as if asked to close.
      stdinOpen_ = false;
      RequestClose();
    }
  }
}

int TerminalRun::TearDown() {
  if (platform_ && !programDone_.load()) RequestClose();
  if (program_.joinable()) program_.join();
  if (title_) SendTitle(title_->Restore(), false);
  session_.Close();
  signals_.reset();
  abnormalEnd_.reset();
  return status_;
}

void TerminalRun::RequestClose() {
  if (closeRequested_) return;
  closeRequested_ = true;
  platform_->RequestClose();
}

int TerminalRun::PollTimeoutMs(int64_t nowNs) const {
  int64_t wakeNs = pacer_.NextWakeNs(nowNs);
  for (const int64_t ns : {graphics_->NextDeadlineNs(), title_->NextDeadlineNs()}) {
    if (ns >= 0 && (wakeNs < 0 || ns < wakeNs)) wakeNs = ns;
  }
  if (wakeNs < 0) return -1;
  return wakeNs > nowNs ? static_cast<int>((wakeNs - nowNs + 999'999) / 1'000'000) : 0;
}

void TerminalRun::UpdateTitle(int64_t nowNs) {
  if (const std::optional<std::string> failure = platform_->TakePrintFailure()) {
    SendTitle(title_->Show(*failure, nowNs), title_->Shown());
  }
  if (const std::string back = title_->Tick(nowNs); !back.empty()) SendTitle(back, false);
}

void TerminalRun::ReadInput() {
  // A bounded share per pass: keys that never stop coming must not keep the loop from
  // drawing or from seeing that the program has ended.
  constexpr int kMaxCodesPerPass = 1024;
  for (int taken = 0; taken < kMaxCodesPerPass; ++taken) {
    const int ch = wgetch(stdscr);
    if (ch == ERR) break;
    if (ch == KEY_RESIZE) {
      view_->Resized();
      graphics_->SetWindowCell(WindowCellSize());
      pacer_.RedrawNeeded();
      continue;
    }
    graphics_->Feed(ch, SteadyNs(), codes_);
  }
}

void TerminalRun::DeliverKeys() {
  for (const int ch : codes_) {
    const char* name = ch > 0xFF ? keyname(ch) : nullptr;
    decoder_.Feed(ch, name != nullptr ? name : "", keys_);
  }
  codes_.clear();
  // While the screen cannot be shown, keys would act unseen: they are dropped with a bell,
  // all but Ctrl+C and Ctrl+Break, which end a line input at once.
  bool dropped = false;
  for (const KeyEvent& key : keys_) {
    const bool breaks = key.kind == KeyEvent::Kind::Break ||
                        (key.kind == KeyEvent::Kind::Key && key.code == ctl::kCtrlC && !key.pasted);
    if (TooSmall() && !breaks) {
      dropped = true;
    } else {
      platform_->DeliverKey(key);
    }
  }
  keys_.clear();
  if (dropped) beep();
}

}  // namespace kc
