#include "platform/terminal/TmuxFacts.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "core/SteadyClock.h"

extern char** environ;

namespace kc {
namespace {

// How long tmux may take to answer; it answers in a few milliseconds.
constexpr int64_t kAnswerLimitNs = 500'000'000;

// Runs tmux display -p with the format for the pane, and returns what it printed ("" on any
// failure). Its input and error output go to /dev/null; it starts with no signal blocked.
std::string RunTmuxDisplay() {
  const char* pane = std::getenv("TMUX_PANE");
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::string format(kTmuxFactsFormat);
  std::string target = pane != nullptr ? pane : "";
  char* argv[] = {const_cast<char*>("tmux"),
                  const_cast<char*>("display-message"),
                  const_cast<char*>("-p"),
                  const_cast<char*>("-t"),
                  target.data(),
                  const_cast<char*>(format.c_str()),
                  nullptr};
  if (target.empty()) {
    argv[3] = const_cast<char*>(format.c_str());  // the current pane, as tmux finds it
    argv[4] = nullptr;
  }
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, "tmux", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return {};
  }

  std::string answer;
  bool complete = false;
  const int64_t deadline = SteadyNs() + kAnswerLimitNs;
  for (;;) {
    const int64_t left = deadline - SteadyNs();
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left / 1'000'000) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      complete = n == 0;
      break;
    }
    if (answer.size() < 4096) answer.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  if (!complete) kill(child, SIGKILL);  // too slow: it counts as no answer
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return answer;
}

}  // namespace

Multiplexer AskMultiplexer() {
  Multiplexer m;
  const char* tmux = std::getenv("TMUX");
  m.present = InsideMultiplexer(tmux, std::getenv("STY"), std::getenv("TERM"));
  if (tmux != nullptr && *tmux != '\0') ReadTmuxFacts(RunTmuxDisplay(), m);
  return m;
}

}  // namespace kc
