#include "platform/terminal/CursesSession.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/ConsoleSnapshot.h"
#include "platform/terminal/TerminalTitle.h"

namespace kc {
namespace {

// --- State reached from atexit and the terminate handler --------------------------------------

std::atomic<bool> gCursesActive{false};
std::atomic<bool> gTitleSaved{false};
std::terminate_handler gPreviousTerminate = nullptr;

// The first key code from `from` on that curses gives to no key of this terminal.
int FreeKeyCode(int from) {
  int code = from;
  while (has_key(code) == TRUE) ++code;
  return code;
}

extern "C" void RestoreTerminalAtExit() {
  RestoreTerminal();
}

void RestoreTerminalAndTerminate() {
  RestoreTerminal();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

}  // namespace

void SendToTerminal(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void RestoreTerminal() noexcept {
  if (gTitleSaved.exchange(false)) SendToTerminal(kTitlePop);
  if (gCursesActive.exchange(false)) {
    SendToTerminal(kBracketedPasteOff);
    curs_set(1);
    endwin();
  }
}

void SendTitle(std::string_view bytes, bool saved) noexcept {
  SendToTerminal(bytes);
  gTitleSaved.store(saved);
}

bool TooSmall() {
  return LINES < kRows || COLS < kColumns;
}

void DefineExtraKeys(TerminalKeyDecoder& decoder) {
  // The codes taken, read once; curses is asked code by code only where they cannot be read.
  const std::optional<std::vector<int>> taken = DescriptionKeyCodes();
  const auto freeKeyCode = [&taken](int from) {
    if (!taken) return FreeKeyCode(from);
    int code = from;
    while (std::binary_search(taken->begin(), taken->end(), code)) ++code;
    return code;
  };
  int next = KEY_MAX + 1;
  auto codeFor = [&next, &freeKeyCode](std::string_view bytes) {
    const std::string text(bytes);
    const int bound = key_defined(text.c_str());
    if (bound > 0) return bound;
    if (bound < 0) return -1;  // a prefix of another key's sequence: leave it alone
    next = freeKeyCode(next);
    if (define_key(text.c_str(), next) != OK) return -1;
    return next++;
  };
  for (const KeySequence& sequence : kKeypadSequences) {
    const int code = codeFor(sequence.bytes);
    if (code > 0) decoder.Bind(code, sequence.key);
  }
  // The keys of the built-in table that the terminal description has no bytes for; its own keys
  // keep the meaning it gives them.
  for (const KnownSequence& sequence : KnownKeySequences()) {
    if (key_defined(sequence.bytes.c_str()) != 0) continue;
    next = freeKeyCode(next);
    if (define_key(sequence.bytes.c_str(), next) != OK) continue;
    decoder.Bind(next++, sequence.key);
  }
  const int start = codeFor(kPasteStart);
  const int end = codeFor(kPasteEnd);
  if (start > 0 && end > 0) decoder.BindPaste(start, end);
}

TerminalBackOnAbnormalEnd::TerminalBackOnAbnormalEnd() {
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(RestoreTerminalAtExit);
    atExitRegistered = true;
  }
  gPreviousTerminate = std::set_terminate(RestoreTerminalAndTerminate);
}

TerminalBackOnAbnormalEnd::~TerminalBackOnAbnormalEnd() {
  std::set_terminate(gPreviousTerminate);
}

bool CursesSession::Open() {
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) return false;
  gCursesActive.store(true);
  return true;
}

void CursesSession::Close() {
  RestoreTerminal();
  if (screen_ != nullptr) {
    delscreen(screen_);
    screen_ = nullptr;
  }
}

}  // namespace kc
