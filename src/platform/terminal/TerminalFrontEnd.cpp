// The terminal front end. The calling (main) thread owns the terminal: it does every curses call,
// reads the keys and draws the latest snapshot; the program runs on a thread of its own and only
// hands over snapshots and bells through a mutex and a self-pipe that wakes the terminal thread.
#include "platform/terminal/TerminalFrontEnd.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/SteadyClock.h"
#include "platform/frontend/FramePacer.h"
#include "platform/frontend/SnapshotHandOver.h"
#include "platform/frontend/StopSignals.h"
#include "platform/terminal/TerminalCells.h"
#include "platform/terminal/TerminalCheck.h"
#include "platform/terminal/TerminalKeys.h"
#include "platform/terminal/graphics/TerminalGraphics.h"

namespace kc {
namespace {

constexpr int kEscapeDelayMs = 25;
constexpr int64_t kFrameNs = 10'000'000;  // at most one redraw per 10 ms

// --- State reached from atexit and the terminate handler --------------------------------------

std::atomic<bool> gCursesActive{false};
std::terminate_handler gPreviousTerminate = nullptr;

// Bracketed paste: the terminal marks pasted text, so that it never acts as keys typed. Written
// straight to the terminal: its order against what curses sends does not matter.
constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";

// Bytes of our own for the terminal, after whatever curses has sent; all of them, since a picture
// cut short would leave the terminal inside it.
void SendToTerminal(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Gives the terminal back: no bracketed paste, normal screen, cooked mode, visible cursor. Safe
// to call twice.
void RestoreTerminal() noexcept {
  if (gCursesActive.exchange(false)) {
    SendToTerminal(kBracketedPasteOff);
    curs_set(1);
    endwin();
  }
}

// Whether the terminal is too small to show the 80x25 screen.
bool TooSmall() {
  return LINES < kRows || COLS < kColumns;
}

// The first key code from `from` on that curses gives to no key of this terminal.
int FreeKeyCode(int from) {
  int code = from;
  while (has_key(code) == TRUE) ++code;
  return code;
}

// Teaches curses the keypad's application mode sequences and the paste markers, with key codes
// of their own that the decoder knows. A sequence the description already lists keeps its code.
void DefineExtraKeys(TerminalKeyDecoder& decoder) {
  int next = KEY_MAX + 1;
  auto codeFor = [&next](std::string_view bytes) {
    const std::string text(bytes);
    const int bound = key_defined(text.c_str());
    if (bound > 0) return bound;
    if (bound < 0) return -1;  // a prefix of another key's sequence: leave it alone
    next = FreeKeyCode(next);
    if (define_key(text.c_str(), next) != OK) return -1;
    return next++;
  };
  for (const KeySequence& sequence : kKeypadSequences) {
    const int code = codeFor(sequence.bytes);
    if (code > 0) decoder.Bind(code, sequence.key);
  }
  const int start = codeFor(kPasteStart);
  const int end = codeFor(kPasteEnd);
  if (start > 0 && end > 0) decoder.BindPaste(start, end);
}

extern "C" void RestoreTerminalAtExit() {
  RestoreTerminal();
}

void RestoreTerminalAndTerminate() {
  RestoreTerminal();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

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

// --- The platform the program thread sees -------------------------------------------------------

class TerminalPlatform final : public RealPlatform {
 public:
  // wakeFd: the write end of the pipe that wakes the terminal thread.
  TerminalPlatform(FrontEndOptions options, int wakeFd)
      : RealPlatform(std::move(options)), handOver_([wakeFd] {
          // A full pipe wakes the terminal thread as well.
          const char byte = 'p';
          const ssize_t ignored = ::write(wakeFd, &byte, 1);
          (void)ignored;
          return true;
        }) {}

  void Present(const Screen& screen) noexcept override { handOver_.Put(screen); }
  void Bell() noexcept override { handOver_.Bell(); }

  // The snapshots, bells and settling for the terminal thread.
  SnapshotHandOver& HandOver() { return handOver_; }

 private:
  void ProgramSettled() noexcept override { handOver_.Settled(); }

  SnapshotHandOver handOver_;
};

// --- Drawing with curses (terminal thread only) --------------------------------------------------

class CursesView {
 public:
  explicit CursesView(TerminalGraphics& graphics) : graphics_(graphics) {}

  void Setup() {
    raw();  // Ctrl+C, Ctrl+S, Ctrl+Z arrive as keys
    noecho();
    nonl();  // Enter arrives as 13
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    timeout(0);  // reads never wait (halfdelay would leave raw mode)
    // Every refresh is finished even with keys waiting: nothing else would send the rest when
    // the screen does not change again.
    typeahead(-1);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, TRUE);
    curs_set(0);
    cursorShape_ = 0;
    if (has_colors() && start_color() == OK) {
      colours_ = COLORS >= 16 ? 16 : (COLORS >= 8 ? 8 : 0);
    }
    for (auto& row : pairs_) row.fill(-1);
  }

  void SetScreen(const Screen& screen) {
    current_ = screen;
    haveScreen_ = true;
  }

  // The terminal changed size: everything is sent again on the next draw.
  void Resized() {
    shownValid_ = false;
    tooSmallShown_ = false;
    erase();
    clearok(curscr, TRUE);
    SendToTerminal(graphics_.Forget());
  }

  void Draw() {
    if (TooSmall()) {
      if (!tooSmallShown_) {
        SendToTerminal(graphics_.Forget());
        clearok(curscr, TRUE);
        erase();
        const std::vector<std::string> lines = TooSmallMessage(COLS, LINES);
        for (size_t i = 0; i < lines.size(); ++i) {
          mvaddnstr(static_cast<int>(i), 0, lines[i].c_str(), COLS);
        }
        leaveok(stdscr, TRUE);
        SetCursorShape(0);
        refresh();
        tooSmallShown_ = true;
        shownValid_ = false;
      }
      return;
    }
    if (tooSmallShown_) {
      erase();
      tooSmallShown_ = false;
      shownValid_ = false;
    }
    if (!haveScreen_) return;

    // A larger terminal shows the screen in its middle.
    const int top = (LINES - kRows) / 2;
    const int left = (COLS - kColumns) / 2;

    // Where the terminal draws pixels the line drawing goes as a picture over blank cells. The
    // plane stays held: a redraw without a new snapshot (a resize, the terminal's answers) needs
    // it as much as the line analysis does.
    const TerminalGraphics::Plan plan = graphics_.Prepare(current_, top, left, LINES);
    if (plan.clearFirst) {
      clearok(curscr, TRUE);
      shownValid_ = false;
    }
    SendToTerminal(plan.before);

    // The line analysis is redone only for a new plane; holding the plane keeps its identity.
    const bool graphics = current_.mode == DisplayMode::Graphics && !plan.picture;
    if (graphics && current_.pixels && current_.pixels != linesPlane_) {
      lines_ = AnalyseLines(*current_.pixels);
      linesPlane_ = current_.pixels;
    } else if (!graphics) {
      linesPlane_.reset();
      lines_ = LineGrid{};
    }
    const TermGrid grid = ComposeCells(current_, lines_);

    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kColumns; ++col) {
        const size_t i = CellIndex(row, col);
        if (shownValid_ && grid[i] == shown_[i]) continue;
        PutCell(top + row, left + col, grid[i]);
        graphics_.CellWritten(row, col);
      }
    }
    shown_ = grid;
    shownValid_ = true;

    if (current_.cursorVisible) {
      leaveok(stdscr, FALSE);
      wmove(stdscr, top + current_.cursorRow - 1, left + current_.VisibleCursorColumn() - 1);
      SetCursorShape(current_.insertMode ? 2 : 1);
    } else {
      leaveok(stdscr, TRUE);
      SetCursorShape(0);
    }
    wrefresh(stdscr);
    SendToTerminal(graphics_.Finish());
  }

 private:
  void SetCursorShape(int shape) {
    if (shape == cursorShape_) return;
    // Terminals without a separate "very visible" cursor fall back to the normal one.
    if (curs_set(shape) == ERR && shape == 2) curs_set(1);
    cursorShape_ = shape;
  }

  void PutCell(int row, int col, const TermCell& cell) {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (colours_ > 0) {
      pair = Pair(cell.fg, cell.bg);
      if (colours_ == 8 && cell.fg >= 8) attrs |= A_BOLD;
    } else {
      if (cell.fg >= 8) attrs |= A_BOLD;
      if (cell.bg != 0) attrs |= A_REVERSE;
    }
    if (cell.blink) attrs |= A_BLINK;
    wchar_t text[2] = {static_cast<wchar_t>(cell.glyph), L'\0'};
    // A glyph the terminal would not show in exactly one column would shift the row.
    if (wcwidth(text[0]) != 1) text[0] = L'?';
    cchar_t cc{};
    setcchar(&cc, text, attrs, pair, nullptr);
    // The bottom right cell of the terminal reports an error for the scroll it avoids.
    mvwadd_wch(stdscr, row, col, &cc);
  }

  short Pair(uint8_t fg, uint8_t bg) {
    int& pair = pairs_[fg & 15][bg & 15];
    if (pair < 0) {
      int f = kPcToAnsi[fg & 15];
      int b = kPcToAnsi[bg & 15];
      if (colours_ == 8) {
        f &= 7;  // bright shows as bold
        b &= 7;
      }
      pair = alloc_pair(f, b);
      if (pair < 0) pair = 0;
    }
    return static_cast<short>(pair);
  }

  TerminalGraphics& graphics_;
  Screen current_;
  bool haveScreen_ = false;
  TermGrid shown_{};
  bool shownValid_ = false;
  bool tooSmallShown_ = false;
  std::shared_ptr<const PixelPlane> linesPlane_;
  LineGrid lines_{};
  int colours_ = 0;
  int cursorShape_ = -1;
  std::array<std::array<int, 16>, 16> pairs_{};
};

// Takes the terminal over for curses and gives it back on every way out of RunTerminal.
class CursesSession {
 public:
  CursesSession() = default;
  CursesSession(const CursesSession&) = delete;
  CursesSession& operator=(const CursesSession&) = delete;
  bool Open() {
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return false;
    gCursesActive.store(true);
    return true;
  }
  ~CursesSession() { Close(); }
  void Close() {
    RestoreTerminal();
    if (screen_ != nullptr) {
      delscreen(screen_);
      screen_ = nullptr;
    }
  }

 private:
  SCREEN* screen_ = nullptr;
};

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

// A non-blocking pipe whose two ends close with it; it is never copied.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() = default;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool Open() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
};

void DrainPipe(int fd) {
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

// One run of the program in the terminal, in three steps: SetUp takes the terminal over and
// starts the program thread, Loop pumps keys and draws until the program ends, TearDown ends and
// waits for the program and gives the terminal back (also on every early way out).
class TerminalRun {
 public:
  TerminalRun(const ProgramMain& programMain, const FrontEndOptions& options)
      : programMain_(programMain), options_(options) {}
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;
  ~TerminalRun() { TearDown(); }

  // On failure says why on standard error and returns false.
  bool SetUp() {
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

    static bool atExitRegistered = false;
    if (!atExitRegistered) {
      std::atexit(RestoreTerminalAtExit);
      atExitRegistered = true;
    }
    gPreviousTerminate = std::set_terminate(RestoreTerminalAndTerminate);
    terminateSet_ = true;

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
    if (!session_.Open()) {
      std::fprintf(stderr, "kelvcook: cannot use this terminal (TERM=%s)\n",
                   term != nullptr ? term : "");
      return false;
    }
    // The questions about graphics go out before the first frame, whose clearing also wipes
    // them off a terminal that shows them; the answers come in with the keys.
    graphics_.emplace(options_.graphics, SteadyNs());
    graphics_->SetWindowCell(WindowCellSize());
    SendToTerminal(graphics_->Queries());
    view_.emplace(*graphics_);
    view_->Setup();
    DefineExtraKeys(decoder_);
    SendToTerminal(kBracketedPasteOn);

    platform_.emplace(options_, wake_.write);
    BlockSignalsForNewThreads blocked;
    program_ = std::thread([this]() noexcept {
      status_ = programMain_(*platform_);
      programDone_.store(true, std::memory_order_release);
      platform_->HandOver().Wake();
    });
    return true;
  }

  void Loop() {
    for (;;) {
      // Drain first, then clear: a Signal between the two finds the flag still set and writes
      // nothing, but its snapshot is seen below; one after the clear leaves a byte for poll.
      DrainPipe(wake_.read);
      SnapshotHandOver& handOver = platform_->HandOver();
      handOver.WakeTaken();
      if (stopSignal_.load(std::memory_order_acquire)) RequestClose();
      if (programDone_.load(std::memory_order_acquire)) return;
      if (handOver.TakeBells() > 0) beep();

      // The snapshot is taken only when it is drawn: every one that came counts as a change.
      if (handOver.TakeSettled()) pacer_.Settled();
      if (handOver.Waiting()) pacer_.Snapshot(true, false);
      const int64_t now = SteadyNs();
      if (pacer_.DrawDue(now)) {
        Screen screen;
        if (handOver.Take(screen)) view_->SetScreen(screen);
        view_->Draw();
        pacer_.Drawn(now);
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

  // The program's exit status. Safe to call more than once.
  int TearDown() {
    if (platform_ && !programDone_.load()) RequestClose();
    if (program_.joinable()) program_.join();
    session_.Close();
    signals_.reset();
    if (terminateSet_) std::set_terminate(gPreviousTerminate);
    terminateSet_ = false;
    return status_;
  }

 private:
  void RequestClose() {
    if (closeRequested_) return;
    closeRequested_ = true;
    platform_->RequestClose();
  }

  // Until the next deadline of the pacer or of the graphics questions (rounded up to whole
  // milliseconds), or until input.
  int PollTimeoutMs(int64_t nowNs) const {
    int64_t wakeNs = pacer_.NextWakeNs(nowNs);
    const int64_t graphicsNs = graphics_->NextDeadlineNs();
    if (graphicsNs >= 0 && (wakeNs < 0 || graphicsNs < wakeNs)) wakeNs = graphicsNs;
    if (wakeNs < 0) return -1;
    return wakeNs > nowNs ? static_cast<int>((wakeNs - nowNs + 999'999) / 1'000'000) : 0;
  }

  // What the terminal sent: a resize, the answers about graphics, and key codes for the decoder.
  void ReadInput() {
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

  void DeliverKeys() {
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
                          (key.kind == KeyEvent::Kind::Key && key.code == 3 && !key.pasted);
      if (TooSmall() && !breaks) {
        dropped = true;
      } else {
        platform_->DeliverKey(key);
      }
    }
    keys_.clear();
    if (dropped) beep();
  }

  const ProgramMain& programMain_;
  const FrontEndOptions& options_;
  // Destroyed in reverse order: the program thread is joined by then, curses has ended before
  // the signal handlers go back, and the pipe closes last.
  Pipe wake_;
  bool terminateSet_ = false;
  std::optional<StopSignals> signals_;
  std::atomic<bool> stopSignal_{false};  // a stop signal came
  CursesSession session_;
  std::optional<TerminalGraphics> graphics_;
  std::optional<CursesView> view_;  // draws with graphics_
  TerminalKeyDecoder decoder_;
  std::optional<TerminalPlatform> platform_;
  std::atomic<bool> programDone_{false};
  int status_ = 255;
  std::thread program_;
  FramePacer pacer_{kFrameNs};
  std::vector<int> codes_;  // terminal input without the answers about graphics
  std::vector<KeyEvent> keys_;
  bool stdinOpen_ = true;
  bool closeRequested_ = false;
};

}  // namespace

int RunTerminal(const ProgramMain& programMain, const FrontEndOptions& options) {
  TerminalRun run(programMain, options);
  if (!run.SetUp()) return 255;
  run.Loop();
  return run.TearDown();
}

}  // namespace kc
