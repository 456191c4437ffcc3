// What the oven picture costs in the terminal. The real front end runs in a pseudo-terminal that
// answers like xterm as a VT340 (sixel, cells of 8x14) or like kitty; counted are the bytes of the
// first drawing of the main screen, of the picture in it and of a clock refresh with the picture
// shown (budget: 64, as without it), and the time to build the picture.
//
//   terminal_graphics_bench                 the counts above
//   terminal_graphics_bench --in-terminal N run inside a terminal (bench/xterm_picture.sh): sends
//                                           the sixel picture N times, each followed by a device
//                                           attributes query, and reports the time the terminal
//                                           takes to answer after a picture
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TerminalRuns.h"
#include "platform/terminal/graphics/PlaneImage.h"
#include "platform/terminal/graphics/TerminalGraphics.h"

namespace {

constexpr size_t kClockBudgetBytes = 64;

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Counts {
  size_t start = 0, picture = 0, clock = 0;
  bool ok = false;
};

// The front end in a pseudo-terminal of 80x25 that gives the answers.
Counts RunFrontEnd(const kc::ConsoleSnapshot& first, const kc::ConsoleSnapshot& second,
                   const std::string& answers) {
  Counts counts;
  const bench::TwoScreens run = bench::RunTwoScreens(first, second, answers);
  const std::string& start = run.start;
  counts.start = start.size();
  const size_t from = start.find(
      "\x1b"
      "7\x1b[");
  const size_t to = start.find(
      "\x1b"
      "8",
      from);
  if (from != std::string::npos && to != std::string::npos) counts.picture = to + 2 - from;
  counts.clock = run.change.size();
  counts.ok = run.endedCleanly;
  return counts;
}

// Inside a real terminal: picture, DA1 question, wait for the answer; N times.
int InTerminal(int times) {
  const kc::ConsoleSnapshot main = bench::MainScreenAt(0);
  const auto placed = kc::PlacePlane(*main.pixels, kc::CellSize{8, 14});
  if (!placed) return 1;
  const std::string picture =
      kc::TerminalGraphics::PictureBytes(kc::GraphicsProtocol::Sixel, *placed, 0, 0);
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::string answer;
  auto ask = [&answer]() {
    if (write(STDOUT_FILENO, "\x1b[c", 3) != 3) return false;
    answer.clear();
    char c = 0;
    while (c != 'c') {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0 || read(STDIN_FILENO, &c, 1) != 1) return false;
      answer += c;
    }
    return true;
  };
  bool ok = ask();  // the round trip alone
  const double emptyStart = NowMs();
  for (int i = 0; ok && i < times; ++i) ok = ask();
  const double emptyMs = (NowMs() - emptyStart) / times;
  const double start = NowMs();
  for (int i = 0; ok && i < times; ++i) {
    ok = write(STDOUT_FILENO, picture.data(), picture.size()) ==
             static_cast<ssize_t>(picture.size()) &&
         ask();
  }
  const double pictureMs = (NowMs() - start) / times;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  if (!ok) return 1;
  std::fprintf(stderr,
               "sixel picture of %zu bytes: %.2f ms from sending it to the terminal's answer "
               "behind it (a question alone: %.2f ms), mean of %d\n",
               picture.size(), pictureMs, emptyMs, times);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--in-terminal") == 0)
    return InTerminal(std::atoi(argv[2]));

  const kc::ConsoleSnapshot first = bench::MainScreenAt(56);
  const kc::ConsoleSnapshot second = bench::MainScreenAt(57);
  const auto placed = kc::PlacePlane(*first.pixels, kc::CellSize{8, 14});
  if (!placed) return 1;

  // Building the picture: placement and encoding.
  for (const auto protocol : {kc::GraphicsProtocol::Sixel, kc::GraphicsProtocol::Kitty}) {
    const int rounds = 200;
    size_t bytes = 0;
    const double start = NowMs();
    for (int i = 0; i < rounds; ++i) {
      const auto p = kc::PlacePlane(*first.pixels, kc::CellSize{8, 14});
      bytes += kc::TerminalGraphics::PictureBytes(protocol, *p, 0, 0).size();
    }
    std::printf("%s picture at 8x14: %zu bytes, built in %.3f ms\n",
                protocol == kc::GraphicsProtocol::Sixel ? "sixel" : "kitty", bytes / rounds,
                (NowMs() - start) / rounds);
  }
  const auto big = kc::PlacePlane(*first.pixels, kc::CellSize{16, 28});
  std::printf("sixel picture at 16x28: %zu bytes; kitty: %zu bytes\n",
              kc::EncodeSixel(big->image).size(), kc::EncodeKitty(big->image).size());

  bool ok = true;
  // The pseudo-terminal has no pixel size: the cell size comes in the answers.
  const std::pair<const char*, std::string> terminals[] = {
      {"xterm -ti vt340", "\x1b[6;14;8t\x1b[?63;1;2;4;6;9;15;16;22;28c"},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;14;8t\x1b[?62;c"},
      {"no graphics", "\x1b[?1;2c"}};
  for (const auto& [name, answers] : terminals) {
    const Counts c = RunFrontEnd(first, second, answers);
    std::printf(
        "%s: first drawing %zu bytes, the picture in it %zu, clock refresh %zu (budget %zu)\n",
        name, c.start, c.picture, c.clock, kClockBudgetBytes);
    ok = ok && c.ok && c.clock > 0 && c.clock <= kClockBudgetBytes;
    ok = ok && (std::strcmp(name, "no graphics") == 0) == (c.picture == 0);
  }
  return ok ? 0 : 1;
}
