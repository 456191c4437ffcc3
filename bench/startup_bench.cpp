// Start-up of the real program against references started the same way in the same run:
//   kelvcook --version and --help, beside /bin/true and tput -V (a program on ncurses);
//   the terminal front end from its start to a full main screen in an 80x25 pseudo-terminal
//   (libvterm keeps the screen and answers the terminal's queries), beside sh -c 'echo READY'
//   and a bare ncursesw program that fills the screen (terminal_floor);
//   with 1e4 and 1e6 menus: start-up, Enter at the reference prompt to the view of the last menu,
//   and F9 from there to a full main screen;
//   the window from its start to a full first frame under Xvfb, beside xlogo's first picture.
//
// usage: startup_bench [path/to/kelvcook]
// With KC_BENCH_TINY=1 (CTest): a few rounds of each, 100 and 1,000 menus; the goals do not count.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RealFrontEnds.h"

namespace {

struct RunFigures {
  double wallMs;
  double cpuMs;
  double minorFaults;
  bool allExited0;  // every counted run ended with status 0
};

// Runs argv n times with its output thrown away: medians of wall and processor time, and faults.
// A few runs first are not counted, so that every program is measured with a warm cache.
RunFigures Runs(const std::vector<std::string>& argv, int n) {
  for (int i = bench::Sized(5, 1); i > 0; --i) {
    int status = 0;
    waitpid(bench::Spawn(argv, ""), &status, 0);
  }
  std::vector<double> wall;
  std::vector<double> cpu;
  std::vector<double> faults;
  bool allExited0 = true;
  for (int i = 0; i < n; ++i) {
    const int64_t t0 = bench::NowNs();
    const pid_t pid = bench::Spawn(argv, "");
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    allExited0 = allExited0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    wall.push_back(static_cast<double>(bench::NowNs() - t0) / 1e6);
    cpu.push_back(static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
                  static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3);
    faults.push_back(static_cast<double>(use.ru_minflt));
  }
  return {bench::Median(wall), bench::Median(cpu), bench::Median(faults), allExited0};
}

void PrintRun(const char* what, const RunFigures& f) {
  std::printf("  %-26s %6.2f ms wall  %6.2f ms processor  %5.0f page faults\n", what, f.wallMs,
              f.cpuMs, f.minorFaults);
}

bool CommandLine(const std::string& program) {
  const int n = bench::Sized(50, 3);
  std::printf("command line (median of %d):\n", n);
  const RunFigures version = Runs({program, "--version"}, n);
  const RunFigures help = Runs({program, "--help"}, n);
  const RunFigures trueRuns = Runs({"/bin/true"}, n);
  const RunFigures tput = Runs({"tput", "-V"}, n);
  PrintRun("kelvcook --version", version);
  PrintRun("kelvcook --help", help);
  PrintRun("/bin/true", trueRuns);
  PrintRun("tput -V", tput);
  bench::Measured(version.allExited0, "kelvcook --version");
  bench::Measured(help.allExited0, "kelvcook --help");
  bench::Measured(trueRuns.allExited0 && tput.allExited0, "the references");
  const bool ok = version.wallMs <= 3 && help.wallMs <= 3;
  std::printf("  goal (--version and --help within 3 ms): %s\n", ok ? "met" : "MISSED");
  return ok;
}

// Milliseconds from the start of a program in a terminal until its screen passes the check.
double TerminalStart(const std::vector<std::string>& argv, const std::string& dir,
                     const std::function<bool(bench::PtyProgram&)>& check) {
  bench::PtyProgram p(argv, dir);
  const int64_t shown = p.WaitFor(check, 30'000);
  if (shown < 0) return -1;
  if (argv[0] != "sh") p.Send("\x1b[19~");  // F8
  return static_cast<double>(shown - p.StartNs()) / 1e6;
}

bool Terminal(const std::string& program) {
  bench::TempDir empty;
  // The floor program is built next to the program (bench/terminal_floor.cpp).
  const std::string floorProgram = program.substr(0, program.rfind('/') + 1) + "terminal_floor";
  const auto ready = [](bench::PtyProgram& p) {
    return p.RowUnlocked(1).compare(0, 5, "READY") == 0;
  };
  std::vector<double> mine;
  std::vector<double> reference;
  std::vector<double> floor;
  const int rounds = bench::Sized(10, 2);
  for (int i = 0; i < rounds; ++i) {
    mine.push_back(TerminalStart({program, "--terminal"}, empty.Path(), bench::MainScreenShown));
    reference.push_back(TerminalStart({"sh", "-c", "echo READY; sleep 1"}, empty.Path(), ready));
    floor.push_back(TerminalStart({floorProgram}, empty.Path(), ready));
  }
  const double m = bench::Median(mine);
  const double r = bench::Median(reference);
  bench::Measured(m > 0, "the terminal's start");
  bench::Measured(r > 0 && bench::Median(floor) > 0, "the terminal's references");
  std::printf("terminal start to a full main screen, no menu file (median of %d):\n", rounds);
  std::printf("  kelvcook --terminal        %6.2f ms\n", m);
  std::printf("  sh -c 'echo READY'         %6.2f ms\n", r);
  std::printf("  a bare ncursesw screen     %6.2f ms (bench/terminal_floor.cpp)\n",
              bench::Median(floor));
  const bool ok = m > 0 && m <= 2 * r;
  std::printf("  goal (within 2x the reference): %s (%.2fx)\n", ok ? "met" : "MISSED", m / r);
  return ok;
}

// Start-up, the view of the last menu and F9 back, with `menus` menus in the file.
bool ManyMenus(const std::string& program, int menus, double goalMs) {
  bench::TempDir dir;
  bench::WriteMenus(dir.Path(), menus);
  std::vector<double> start;
  std::vector<double> view;
  std::vector<double> restart;
  const int rounds = bench::Sized(5, 1);
  for (int i = 0; i < rounds; ++i) {
    bench::PtyProgram p({program, "--terminal"}, dir.Path());
    const int64_t main = p.WaitFor(bench::MainScreenShown, 30'000);
    if (main < 0) return bench::Measured(false, "the start with many menus");
    start.push_back(static_cast<double>(main - p.StartNs()) / 1e6);
    p.Send("\x1bOP");  // F1: the list; any key stops it and the prompt comes
    p.WaitFor(
        [](bench::PtyProgram& q) { return q.RowUnlocked(5).find("Menu 1 ") != std::string::npos; },
        5000);
    p.Send(" ");
    p.WaitFor(bench::PromptShown, 5000);
    p.Send(std::to_string(menus));
    const std::string typed = std::to_string(menus);
    p.WaitFor(
        [&typed](bench::PtyProgram& q) {
          return q.RowUnlocked(22).find(typed) != std::string::npos;
        },
        5000);
    int64_t sent = bench::NowNs();
    p.Send("\r");
    const int64_t shown = p.WaitFor(bench::MenuViewShown, 30'000);
    if (shown < 0) return bench::Measured(false, "the view of the last menu");
    view.push_back(static_cast<double>(shown - sent) / 1e6);
    sent = bench::NowNs();
    p.Send("\x1b[20~");  // F9
    const int64_t back = p.WaitFor(bench::MainScreenShown, 30'000);
    if (back < 0) return bench::Measured(false, "F9 back to the main screen");
    restart.push_back(static_cast<double>(back - sent) / 1e6);
    p.Send("\x1b[19~");
  }
  std::printf("terminal with %d menus (median of %d):\n", menus, rounds);
  std::printf("  start to a full main screen %7.2f ms\n", bench::Median(start));
  std::printf("  Enter to the last menu's view %7.2f ms\n", bench::Median(view));
  std::printf("  F9 to a full main screen    %7.2f ms\n", bench::Median(restart));
  const bool ok = bench::Median(view) <= goalMs && bench::Median(restart) <= goalMs;
  std::printf("  goal (view and F9 within %.0f ms): %s\n", goalMs, ok ? "met" : "MISSED");
  return ok;
}

// The first top-level window whose name is `name` (or any, when name is empty), or 0.
Window FindWindow(Display* d, const char* name) {
  Window root = DefaultRootWindow(d);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* title = nullptr;
    if (XFetchName(d, children[i], &title) != 0 && title != nullptr) {
      if (std::strcmp(title, name) == 0) found = children[i];
      XFree(title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Milliseconds from the start of argv until its window named `name` shows a picture for which
// `full` holds (polled every millisecond).
double WindowStart(const bench::Xvfb& x, Display* d, const std::vector<std::string>& argv,
                   const char* name, const std::function<bool(XImage*, int, int)>& full,
                   const std::string& dir) {
  const int64_t t0 = bench::NowNs();
  const pid_t pid = bench::Spawn(argv, dir, {x.Env()});
  double ms = -1;
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  while (bench::NowNs() - t0 < 10'000'000'000) {
    if (const Window w = FindWindow(d, name)) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable) {
        if (XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                                      static_cast<unsigned>(a.height), AllPlanes, ZPixmap)) {
          const bool done = full(image, a.width, a.height);
          XDestroyImage(image);
          if (done) {
            ms = static_cast<double>(bench::NowNs() - t0) / 1e6;
            break;
          }
        }
      }
    }
    bench::SleepMs(1);
  }
  bench::Stop(pid);
  return ms;
}

bool WindowFirstFrame(const std::string& program) {
  bench::TempDir dir;
  const bench::Xvfb x("1024x768x24");
  Display* d = XOpenDisplay(x.Display().c_str());
  if (d == nullptr) return bench::Measured(false, "the window's start (no X server)");
  // The main screen is full when the clock in its display panel shows: its cells (row 8,
  // columns 38 to 48 of the 640x350 picture) hold lit pixels. The window is 640x480 here.
  const auto clockShown = [](XImage* image, int width, int height) {
    if (width != 640 || height != 480) return false;
    int lit = 0;
    for (int y = 7 * 14 * 480 / 350; y < 8 * 14 * 480 / 350; ++y) {
      for (int px = 37 * 8; px < 48 * 8; ++px) lit += (XGetPixel(image, px, y) & 0xFFFFFF) != 0;
    }
    return lit > 40;
  };
  // xlogo: its logo drawn, black on white.
  const auto logoShown = [](XImage* image, int width, int height) {
    int dark = 0;
    for (int y = 0; y < height; y += 2) {
      for (int px = 0; px < width; px += 2) dark += (XGetPixel(image, px, y) & 0xFFFFFF) == 0;
    }
    return dark > 50;
  };
  std::vector<double> mine;
  std::vector<double> reference;
  const int rounds = bench::Sized(7, 1);
  for (int i = 0; i < rounds; ++i) {
    mine.push_back(
        WindowStart(x, d, {program, "--window"}, "Kelvorath Cooking", clockShown, dir.Path()));
    reference.push_back(WindowStart(x, d, {"xlogo"}, "xlogo", logoShown, dir.Path()));
  }
  XCloseDisplay(d);
  const double m = bench::Median(mine);
  bench::Measured(m > 0, "the window's start");
  bench::Measured(bench::Median(reference) > 0, "xlogo's start");
  std::printf("window start to a full frame under Xvfb (median of %d):\n", rounds);
  std::printf("  kelvcook --window          %6.2f ms\n", m);
  std::printf("  xlogo                      %6.2f ms\n", bench::Median(reference));
  const bool ok = m > 0 && m <= 120;
  std::printf("  goal (within 120 ms): %s\n", ok ? "met" : "MISSED");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = bench::ProgramPath(argc, argv);
  std::printf("startup_bench: %s\n", program.c_str());
  bool ok = CommandLine(program);
  ok = Terminal(program) && ok;
  ok = ManyMenus(program, bench::Sized(10'000, 100), 5) && ok;
  ok = ManyMenus(program, bench::Sized(1'000'000, 1'000), 250) && ok;
  ok = WindowFirstFrame(program) && ok;
  std::printf("%s\n", ok ? "all goals met" : "GOAL MISSED");
  return bench::ExitStatus(ok);
}
