// What the terminal benchmarks share: the real main screen as the headless platform leaves it,
// and the real terminal front end in a pseudo-terminal of 80x25 showing two snapshots, one after
// the other, with what it writes in each step.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Program.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/terminal/TerminalFrontEnd.h"
#include "screens/Screens.h"

namespace bench {

// The main screen as the program leaves it shortly after start-up at 12:34:second.
inline kc::ConsoleSnapshot MainScreenAt(int second) {
  char pattern[] = "/tmp/kelvcook-terminal-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  kc::HeadlessPlatform platform;
  platform.SetDateTime(kc::LocalDateTime{2024, 5, 17, 12, 34, second, 0});
  platform.SetSettleMs(300);
  {
    kc::Program program(platform, kc::RunScreenStep, dir);
    program.Run();
  }
  std::filesystem::remove_all(dir);
  return platform.LastScreen();
}

// Reads from fd until nothing comes for quietMs (or the other side closes); after the first
// device attributes question (ESC [ c) it sends `answers` back, as a terminal would.
inline std::string ReadAnswering(int fd, int quietMs, const std::string& answers) {
  std::string out;
  bool answered = answers.empty();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (!answered && out.find("\x1b[c") != std::string::npos) {
      answered = true;
      if (write(fd, answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) break;
    }
  }
  return out;
}

// What the front end wrote: the first drawing, the change to the second snapshot, and giving
// the terminal back; endedCleanly when it ended with status 0.
struct TwoScreens {
  std::string start;
  std::string change;
  std::string end;
  bool endedCleanly = false;
};

// Runs the front end showing `first`, then `second`, then ending, each step once the terminal
// has been quiet for half a second; `answers` go back after its first question.
inline TwoScreens RunTwoScreens(const kc::ConsoleSnapshot& first, const kc::ConsoleSnapshot& second,
                                const std::string& answers) {
  TwoScreens out;
  int go[2];
  if (pipe(go) != 0) return out;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return out;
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
  out.start = ReadAnswering(master, 500, answers);
  if (write(go[1], "1", 1) == 1) {
    out.change = ReadAnswering(master, 500, "");
    if (write(go[1], "2", 1) == 1) out.end = ReadAnswering(master, 500, "");
  }
  close(go[1]);
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  out.endedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

}  // namespace bench
