// Bytes the terminal front end sends: the main screen is drawn in a pseudo-terminal of 80x25,
// then a second snapshot that differs only in the clock text; the bytes of that refresh are
// counted (budget: 64). The snapshots come from the real main screen on the headless platform.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Program.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/terminal/TerminalFrontEnd.h"
#include "screens/Screens.h"

namespace {

constexpr size_t kClockBudgetBytes = 64;

// The main screen as the program leaves it shortly after start-up at the given time.
kc::Screen MainScreenAt(int hour, int minute, int second) {
  char pattern[] = "/tmp/kelvcook-term-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  kc::HeadlessPlatform platform;
  platform.SetDateTime(kc::LocalDateTime{2024, 5, 17, hour, minute, second, 0});
  platform.SetSettleMs(300);
  {
    kc::Program program(platform, kc::RunScreenStep, dir);
    program.Run();
  }
  std::filesystem::remove_all(dir);
  return platform.LastScreen();
}

// Reads from fd until nothing comes for quietMs (or the other side closes).
std::string ReadUntilQuiet(int fd, int quietMs) {
  std::string out;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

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
  const kc::Screen first = MainScreenAt(12, 34, 56);
  const kc::Screen second = MainScreenAt(12, 34, 57);
  int differing = 0;
  for (size_t i = 0; i < first.cells.size(); ++i) differing += first.cells[i] != second.cells[i];
  if (first.mode != kc::DisplayMode::Graphics || differing != 1 ||
      first.pixels->px != second.pixels->px) {
    std::fprintf(stderr, "terminal_bench: the two main screens differ in %d cells, not 1\n",
                 differing);
    return 1;
  }

  int go[2];
  if (pipe(go) != 0) return 1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (child == 0) {
    close(go[1]);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    const kc::ProgramMain programMain = [&](kc::Platform& platform) {
      char byte;
      platform.Present(first);
      if (read(go[0], &byte, 1) != 1) return 1;
      platform.Present(second);
      if (read(go[0], &byte, 1) != 1) return 1;
      return 0;
    };
    _exit(kc::RunTerminal(programMain, kc::FrontEndOptions{}));
  }
  close(go[0]);

  const std::string start = ReadUntilQuiet(master, 500);
  if (write(go[1], "1", 1) != 1) return 1;
  const std::string clock = ReadUntilQuiet(master, 500);
  if (write(go[1], "2", 1) != 1) return 1;
  const std::string end = ReadUntilQuiet(master, 500);
  close(go[1]);
  int status = 0;
  waitpid(child, &status, 0);
  close(master);

  std::printf("first drawing of the main screen: %zu bytes\n", start.size());
  std::printf("clock refresh: %zu bytes (budget %zu): %s\n", clock.size(), kClockBudgetBytes,
              Escaped(clock).c_str());
  std::printf("giving the terminal back: %zu bytes\n", end.size());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "terminal_bench: the front end did not end cleanly\n");
    return 1;
  }
  return clock.size() <= kClockBudgetBytes && !clock.empty() ? 0 : 1;
}
