// The real program sitting idle, beside a reference process measured over the same seconds:
//   the window under an Xvfb of its own, on the main screen and in the menu view, beside
//   `xclock -update 1` on the same server;
//   the terminal front end in a pseudo-terminal, on the main screen and in the menu view, beside
//   an interactive `sh` idle in a pseudo-terminal of its own.
// Processor time comes from /proc (schedstat of every thread), wake-ups from the context-switch
// counts, over 20 seconds each. Then the key latency end to end in the terminal: a digit typed at
// the reference prompt, through the terminal decoder, the line editor and the drawing, until the
// terminal's screen shows it; the reference is the echo of `sh`'s terminal.
//
// usage: idle_bench [path/to/kelvcook] [seconds]
// With KC_BENCH_TINY=1 (CTest): 1 second each, shorter waits and 3 keys; the goals do not count.
#include <cstdio>
#include <string>
#include <vector>

#include "RealFrontEnds.h"

namespace {

struct Figures {
  double cpuPercent;
  double wakeupsPerSecond;
  int threads;
  double rssMb;
};

// Measures both processes over the same `seconds`.
std::pair<Figures, Figures> MeasureSideBySide(pid_t program, pid_t reference, int seconds) {
  const bench::ProcessUse a0 = bench::UseOf(program);
  const bench::ProcessUse b0 = bench::UseOf(reference);
  const int64_t t0 = bench::NowNs();
  bench::SleepMs(seconds * 1000);
  const bench::ProcessUse a1 = bench::UseOf(program);
  const bench::ProcessUse b1 = bench::UseOf(reference);
  const double wall = static_cast<double>(bench::NowNs() - t0) / 1e9;
  auto figures = [wall](const bench::ProcessUse& from, const bench::ProcessUse& to) {
    return Figures{100.0 * (to.cpuSeconds - from.cpuSeconds) / wall,
                   static_cast<double>(to.switches - from.switches) / wall, to.threads,
                   static_cast<double>(to.rssKb) / 1024.0};
  };
  return {figures(a0, a1), figures(b0, b1)};
}

bool Report(const char* what, const char* referenceName, const Figures& p, const Figures& r,
            bool withGoals) {
  // A process that was gone by the end of the measure has no threads and no memory.
  bench::Measured(p.threads > 0 && p.rssMb > 0 && r.threads > 0 && r.rssMb > 0, what);
  std::printf("%-28s %7.4f%% of a core  %5.1f wake-ups/s  %2d threads  %6.1f MB\n", what,
              p.cpuPercent, p.wakeupsPerSecond, p.threads, p.rssMb);
  std::printf("  %-26s %7.4f%% of a core  %5.1f wake-ups/s  %2d threads  %6.1f MB\n", referenceName,
              r.cpuPercent, r.wakeupsPerSecond, r.threads, r.rssMb);
  const double ratio = r.cpuPercent > 0 ? p.cpuPercent / r.cpuPercent : 0;
  std::printf("  processor time %.2fx the reference's\n", ratio);
  if (!withGoals) return true;
  const bool ok = ratio <= 3.0 && p.cpuPercent <= 0.2 && p.wakeupsPerSecond <= 4.0 && p.rssMb < 30;
  std::printf("  goals (<= 3x the reference, <= 0.2%%, <= 4 wake-ups/s, < 30 MB): %s\n",
              ok ? "met" : "MISSED");
  return ok;
}

bool Xdotool(const bench::Xvfb& x, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"timeout", "10", "xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = bench::Spawn(argv, "", {x.Env()});
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WindowIdle(const std::string& program, int seconds) {
  bench::TempDir dir;
  bench::WriteMenus(dir.Path(), 1);
  const bench::Xvfb x;
  const pid_t window = bench::Spawn({program, "--window"}, dir.Path(), {x.Env()});
  const pid_t xclock = bench::Spawn({"xclock", "-update", "1"}, dir.Path(), {x.Env()});
  bench::SleepMs(bench::Sized(3000, 500));
  const auto [mainP, mainR] = MeasureSideBySide(window, xclock, seconds);
  bool ok = Report("window, main screen", "xclock -update 1", mainP, mainR, true);

  // F1, the list of one title, then 1 and Enter at the reference prompt: the menu view.
  Xdotool(x, {"search", "--sync", "--name", "^Kelvorath Cooking$", "windowfocus"});
  Xdotool(x, {"key", "F1"});
  bench::SleepMs(bench::Sized(2500, 500));
  Xdotool(x, {"type", "1"});
  Xdotool(x, {"key", "Return"});
  bench::SleepMs(bench::Sized(2000, 500));
  const auto [viewP, viewR] = MeasureSideBySide(window, xclock, seconds);
  ok = Report("window, menu view", "xclock -update 1", viewP, viewR, true) && ok;
  bench::Stop(window);
  bench::Stop(xclock);
  return ok;
}

void TerminalIdle(const std::string& program, int seconds) {
  bench::TempDir dir;
  bench::WriteMenus(dir.Path(), 1);
  bench::PtyProgram term({program, "--terminal"}, dir.Path());
  bench::PtyProgram shell({"sh", "-i"}, dir.Path(), {"PS1=$ "});
  term.WaitFor(bench::MainScreenShown, 5000);
  bench::SleepMs(bench::Sized(2000, 200));
  const auto [mainP, mainR] = MeasureSideBySide(term.Pid(), shell.Pid(), seconds);
  Report("terminal, main screen", "sh -i in a terminal", mainP, mainR, false);

  term.Send("\x1bOP");  // F1
  term.WaitFor(bench::PromptShown, 5000);
  term.Send("1\r");
  term.WaitFor(bench::MenuViewShown, 5000);
  bench::SleepMs(bench::Sized(1000, 200));
  const auto [viewP, viewR] = MeasureSideBySide(term.Pid(), shell.Pid(), seconds);
  Report("terminal, menu view", "sh -i in a terminal", viewP, viewR, false);

  // Key latency: back to the main screen, F1, and digits typed at the reference prompt, each
  // taken back with Backspace.
  term.Send("\x1b[20~");  // F9
  term.WaitFor(bench::MainScreenShown, 5000);
  term.Send("\x1bOP");
  term.WaitFor(bench::PromptShown, 5000);
  std::vector<double> keyMs;
  std::vector<double> echoMs;
  const int keys = bench::Sized(20, 3);
  for (int i = 0; i < keys; ++i) {
    const char digit = static_cast<char>('1' + i % 9);
    int64_t sent = bench::NowNs();
    term.Send(std::string(1, digit));
    int64_t shown = term.WaitFor(
        [digit](bench::PtyProgram& p) { return p.RowUnlocked(22)[27] == digit; }, 2000);
    if (shown > 0) keyMs.push_back(static_cast<double>(shown - sent) / 1e6);
    sent = bench::NowNs();
    term.Send("\x7f");
    shown = term.WaitFor([](bench::PtyProgram& p) { return p.RowUnlocked(22)[27] == ' '; }, 2000);
    if (shown > 0) keyMs.push_back(static_cast<double>(shown - sent) / 1e6);

    // The same key in sh: the terminal's own echo.
    const std::string before = shell.Row(1) + shell.Row(2);
    sent = bench::NowNs();
    shell.Send(std::string(1, digit));
    shown = shell.WaitFor(
        [&before](bench::PtyProgram& p) { return p.RowUnlocked(1) + p.RowUnlocked(2) != before; },
        2000);
    if (shown > 0) echoMs.push_back(static_cast<double>(shown - sent) / 1e6);
    shell.Send("\x15");  // kill the line
    bench::SleepMs(20);
  }
  bench::Measured(!keyMs.empty(), "the terminal's key to screen");
  bench::Measured(!echoMs.empty(), "sh's echo");
  std::printf("terminal key to screen: median %.2f ms, worst %.2f ms over %zu keys\n",
              bench::Median(keyMs),
              keyMs.empty() ? -1 : *std::max_element(keyMs.begin(), keyMs.end()), keyMs.size());
  std::printf("  sh's echo in a terminal: median %.2f ms\n", bench::Median(echoMs));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = bench::ProgramPath(argc, argv);
  const int seconds = argc > 2 ? std::atoi(argv[2]) : bench::Sized(20, 1);
  std::printf("idle_bench: %s, %d s each\n", program.c_str(), seconds);
  const bool ok = WindowIdle(program, seconds);
  TerminalIdle(program, seconds);
  std::printf("%s\n", ok ? "window goals met" : "WINDOW GOAL MISSED");
  return bench::ExitStatus(ok);
}
