// Bytes the terminal front end sends: the main screen is drawn in a pseudo-terminal of 80x25,
// then a second snapshot that differs only in the clock text; the bytes of that refresh are
// counted (budget: 64). The snapshots come from the real main screen on the headless platform.
#include <cstdio>
#include <string>

#include "TerminalRuns.h"

namespace {

constexpr size_t kClockBudgetBytes = 64;

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == 0x1B) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

int main() {
  const kc::ConsoleSnapshot first = bench::MainScreenAt(56);
  const kc::ConsoleSnapshot second = bench::MainScreenAt(57);
  int differing = 0;
  for (size_t i = 0; i < first.cells.size(); ++i) differing += first.cells[i] != second.cells[i];
  if (first.mode != kc::DisplayMode::Graphics || differing != 1 ||
      first.pixels->px != second.pixels->px) {
    std::fprintf(stderr, "terminal_bench: the two main screens differ in %d cells, not 1\n",
                 differing);
    return 1;
  }

  const bench::TwoScreens run = bench::RunTwoScreens(first, second, "");
  const std::string& start = run.start;
  const std::string& clock = run.change;
  const std::string& end = run.end;

  std::printf("first drawing of the main screen: %zu bytes\n", start.size());
  std::printf("clock refresh: %zu bytes (budget %zu): %s\n", clock.size(), kClockBudgetBytes,
              Escaped(clock).c_str());
  std::printf("giving the terminal back: %zu bytes\n", end.size());
  if (!run.endedCleanly) {
    std::fprintf(stderr, "terminal_bench: the front end did not end cleanly\n");
    return 1;
  }
  return clock.size() <= kClockBudgetBytes && !clock.empty() ? 0 : 1;
}
