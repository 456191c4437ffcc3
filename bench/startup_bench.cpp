// Start-up of the real program against references started the same way in the same run:
//   kelvcook --version and --help, beside /bin/true and tput -V (a program on ncurses);
//   the terminal front end from its start to a full main screen in an 80x25 pseudo-terminal
//   (libvterm keeps the screen and answers the terminal's queries), beside sh -c 'echo READY'
//   and the floor: an ncursesw program drawing the program's own first main screen, captured
//   from the terminal's cells first (terminal_floor), checked to leave the same cells with about
//   the same bytes;
//   with 1e4 and 1e6 menus of 12 lines: start-up, Enter at the reference prompt to the view of
//   the last menu, F9 from there to a full main screen and one save (key 1), beside cat and awk
//   on the same file;
//   the window from its start to a full first frame under Xvfb at 640x480 and on a 1920x1080
//   screen, beside xlogo's first picture.
//
// usage: startup_bench [path/to/kelvcook [command|terminal|menus|window ...]]
// With KC_BENCH_TINY=1 (CTest): a few rounds of each, 100 and 1,000 menus; the goals do not count.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
  // KC_BENCH_BEFORE: another build of the program in the same run (see Terminal).
  if (const char* before = std::getenv("KC_BENCH_BEFORE"); before != nullptr) {
    const std::string path = std::filesystem::absolute(before).string();
    PrintRun("--version before", Runs({path, "--version"}, n));
    PrintRun("--help before", Runs({path, "--help"}, n));
  }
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
  if (argv[0] != "sh") p.Send("\x1b[19~");  // F8 (the floor ends on any key)
  return static_cast<double>(shown - p.StartNs()) / 1e6;
}

void PrintAgainst(const char* what, double ms, const char* reference, double referenceMs) {
  std::printf("  %-32s %8.2f ms   %-28s %8.2f ms  %5.2fx\n", what, ms, reference, referenceMs,
              referenceMs > 0 ? ms / referenceMs : 0.0);
}

bool Terminal(const std::string& program) {
  bench::TempDir empty;
  bench::TempDir floorDir;
  // The floor program is built next to the program (bench/terminal_floor.cpp). It draws the
  // program's own first main screen, captured here from the terminal's cells.
  const std::string floorProgram = program.substr(0, program.rfind('/') + 1) + "terminal_floor";
  const std::string cellsPath = floorDir.Path() + "/main-screen.cells";
  // What the program writes for its first main screen depends on how its first steps fall
  // into the terminal's drawings: the median of a few starts counts.
  std::string cells;
  std::vector<double> mineBytesSeen;
  for (int i = bench::Sized(5, 1); i > 0; --i) {
    bench::PtyProgram p({program, "--terminal"}, empty.Path());
    if (p.WaitFor(bench::MainScreenShown, 30'000) < 0) {
      return bench::Measured(false, "the program's first main screen");
    }
    mineBytesSeen.push_back(static_cast<double>(p.BytesWhenHeld()));
    if (cells.empty()) cells = p.Cells();
    p.Send("\x1b[19~");
  }
  const auto mineBytes = static_cast<size_t>(bench::Median(mineBytesSeen));
  std::ofstream(cellsPath, std::ios::binary)
      .write(cells.data(), static_cast<std::streamsize>(cells.size()));
  size_t floorBytes = 0;
  bool sameScreen = false;
  {
    bench::PtyProgram p({floorProgram, cellsPath}, empty.Path());
    if (p.WaitFor(bench::MainScreenShown, 30'000) >= 0) {
      floorBytes = p.BytesWhenHeld();
      sameScreen = p.Cells() == cells;
      p.Send("q");
    }
  }
  // The floor is honest when it leaves the very same cells with about the program's bytes.
  const double byteRatio =
      mineBytes > 0 ? static_cast<double>(floorBytes) / static_cast<double>(mineBytes) : 0;
  const bool comparable = sameScreen && byteRatio > 0.85 && byteRatio < 1.15;
  std::printf(
      "terminal's first full main screen: the program writes %zu bytes (median of %zu starts), "
      "the floor %zu (%.2fx), the same cells: %s\n",
      mineBytes, mineBytesSeen.size(), floorBytes, byteRatio, sameScreen ? "yes" : "NO");
  bench::Measured(sameScreen, "a floor that draws the program's main screen");
  std::printf("  goal (the floor's bytes within 15 %% of the program's): %s\n",
              comparable ? "met" : "MISSED");

  // KC_BENCH_BEFORE names another build of the program (its modules beside it), timed in the
  // same rounds: the figures before a change and after it, side by side.
  const char* beforeVariable = std::getenv("KC_BENCH_BEFORE");
  const std::string before =
      beforeVariable != nullptr ? std::filesystem::absolute(beforeVariable).string() : "";
  std::vector<double> earlier;
  std::vector<double> mine;
  std::vector<double> reference;
  std::vector<double> floor;
  const int rounds = bench::Sized(21, 2);
  const auto ready = [](bench::PtyProgram& p) {
    return p.RowUnlocked(1).compare(0, 5, "READY") == 0;
  };
  // The other build runs first in every other round and last in the others: the place in a
  // round alone moved a start by up to 0.4 ms here (two copies of one build compared).
  const auto runEarlier = [&] {
    earlier.push_back(TerminalStart({before, "--terminal"}, empty.Path(), bench::MainScreenShown));
  };
  for (int i = 0; i < rounds; ++i) {
    if (!before.empty() && i % 2 == 1) runEarlier();
    mine.push_back(TerminalStart({program, "--terminal"}, empty.Path(), bench::MainScreenShown));
    reference.push_back(TerminalStart({"sh", "-c", "echo READY; sleep 1"}, empty.Path(), ready));
    floor.push_back(TerminalStart({floorProgram, cellsPath}, empty.Path(), bench::MainScreenShown));
    if (!before.empty() && i % 2 == 0) runEarlier();
  }
  const double m = bench::Median(mine);
  const double r = bench::Median(reference);
  const double f = bench::Median(floor);
  bench::Measured(m > 0, "the terminal's start");
  bench::Measured(r > 0 && f > 0, "the terminal's references");
  std::printf("terminal start to a full main screen, no menu file (median of %d, interleaved):\n",
              rounds);
  PrintAgainst("kelvcook --terminal", m, "the ncursesw floor", f);
  PrintAgainst("kelvcook --terminal", m, "sh -c 'echo READY'", r);
  PrintAgainst("the ncursesw floor", f, "sh -c 'echo READY'", r);
  if (!before.empty()) {
    const double e = bench::Median(earlier);
    std::printf("  before (KC_BENCH_BEFORE=%s):\n", before.c_str());
    PrintAgainst("kelvcook --terminal before", e, "the ncursesw floor", f);
    PrintAgainst("kelvcook --terminal before", e, "sh -c 'echo READY'", r);
  }
  const bool ok = comparable && m > 0 && f > 0 && m <= 1.3 * f;
  std::printf("  goal (within 1.3x the floor): %s (%.2fx)\n", ok ? "met" : "MISSED", m / f);
  return ok;
}

// Milliseconds one run of argv takes, its output thrown away.
double OneRun(const std::vector<std::string>& argv) {
  const int64_t t0 = bench::NowNs();
  int status = 0;
  waitpid(bench::Spawn(argv, ""), &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(bench::NowNs() - t0) / 1e6;
}

// Sends `typed` and waits until row `row` shows it; whether it did.
bool Typed(bench::PtyProgram& p, const std::string& typed, int row, const std::string& shown) {
  p.Send(typed);
  return p.WaitFor(
             [row, &shown](bench::PtyProgram& q) {
               return q.RowUnlocked(row).find(shown) != std::string::npos;
             },
             5000) >= 0;
}

// Start-up, the view of the last menu, F9 back and one save (key 1 at the save prompt), with
// `menus` menus of 12 lines in the file; each beside a reference on the same file run in the
// same round: cat for the start, F9 and the save (each reads or would read the whole file),
// awk finding the last menu for the view.
bool ManyMenus(const std::string& program, int menus, double goalMs, double saveGoalMs) {
  bench::TempDir dir;
  bench::WriteMenus(dir.Path(), menus);
  const std::string file = dir.Path() + "/KelvCook.Txt";
  const std::string last = std::to_string(menus);
  const std::vector<std::string> cat = {"cat", file};
  const std::vector<std::string> awk = {
      "awk", "-v", "n=" + last,
      "c == n - 1 { print } $0 == \"\\\"**\\\"\\r\" { if (++c == n) exit }", file};
  std::vector<double> start, view, restart, save;
  std::vector<double> catStart, awkView, catRestart, catSave;
  const int rounds = bench::Sized(5, 1);
  OneRun(cat);  // the file into the page cache, as for the program's first round
  for (int i = 0; i < rounds; ++i) {
    catStart.push_back(OneRun(cat));
    bench::PtyProgram p({program, "--terminal"}, dir.Path());
    const int64_t main = p.WaitFor(bench::MainScreenShown, 60'000);
    if (main < 0) return bench::Measured(false, "the start with many menus");
    start.push_back(static_cast<double>(main - p.StartNs()) / 1e6);
    p.Send("\x1bOP");  // F1: the list; any key stops it and the prompt comes
    p.WaitFor(
        [](bench::PtyProgram& q) { return q.RowUnlocked(5).find("Menu 1 ") != std::string::npos; },
        5000);
    p.Send(" ");
    p.WaitFor(bench::PromptShown, 5000);
    if (!Typed(p, last, 22, last)) return bench::Measured(false, "the reference number typed");
    awkView.push_back(OneRun(awk));
    int64_t sent = bench::NowNs();
    p.Send("\r");
    const int64_t shown = p.WaitFor(bench::MenuViewShown, 30'000);
    if (shown < 0) return bench::Measured(false, "the view of the last menu");
    view.push_back(static_cast<double>(shown - sent) / 1e6);
    catRestart.push_back(OneRun(cat));
    sent = bench::NowNs();
    p.Send("\x1b[20~");  // F9
    const int64_t back = p.WaitFor(bench::MainScreenShown, 30'000);
    if (back < 0) return bench::Measured(false, "F9 back to the main screen");
    restart.push_back(static_cast<double>(back - sent) / 1e6);
    // F3: a new menu of a title and the terminator, then the save prompt.
    p.Send("\x1bOR");
    if (p.WaitFor(
            [](bench::PtyProgram& q) {
              return q.RowUnlocked(5).find("END Entries With **") != std::string::npos;
            },
            5000) < 0) {
      return bench::Measured(false, "the menu entry screen");
    }
    p.Send("Saved by the benchmark\r");
    if (!Typed(p, "**\r", 22, "1 > Save Menu")) return bench::Measured(false, "the save prompt");
    const int64_t prompted = bench::NowNs();
    catSave.push_back(OneRun(cat));
    // The choice line takes a key only after a pause of 0.6 s (keys typed on are dropped).
    bench::SleepMs(static_cast<int>(
        std::max<int64_t>(0, (prompted + 700'000'000 - bench::NowNs()) / 1'000'000)));
    sent = bench::NowNs();
    p.Send("1");
    const int64_t saved = p.WaitFor(
        [](bench::PtyProgram& q) {
          return q.RowUnlocked(22).find("Menu Saved In File") != std::string::npos;
        },
        30'000);
    if (saved < 0) return bench::Measured(false, "the save");
    save.push_back(static_cast<double>(saved - sent) / 1e6);
    p.Send("\x1b[19~");
  }
  const double mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  std::printf("terminal with %d menus of 12 lines, %.0f MB (median of %d, interleaved):\n", menus,
              mb, rounds);
  PrintAgainst("start to a full main screen", bench::Median(start), "cat FILE",
               bench::Median(catStart));
  PrintAgainst("Enter to the last menu's view", bench::Median(view), "awk finding that menu",
               bench::Median(awkView));
  PrintAgainst("F9 to a full main screen", bench::Median(restart), "cat FILE",
               bench::Median(catRestart));
  PrintAgainst("one save (key 1 to its message)", bench::Median(save), "cat FILE",
               bench::Median(catSave));
  bench::Measured(bench::Median(catStart) > 0 && bench::Median(awkView) > 0, "the references");
  const bool ok = bench::Median(view) <= goalMs && bench::Median(restart) <= goalMs;
  std::printf("  goal (view and F9 within %.0f ms): %s\n", goalMs, ok ? "met" : "MISSED");
  const bool saveOk = bench::Median(save) <= saveGoalMs;
  std::printf("  goal (one save within %.0f ms): %s\n", saveGoalMs, saveOk ? "met" : "MISSED");
  return ok && saveOk;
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

// The window's start on an X screen of `screen` (WIDTHxHEIGHTxDEPTH), where it opens at
// width x height (the largest whole multiple of 640x480 that fits).
bool WindowFirstFrame(const std::string& program, const char* screen, int width, int height) {
  bench::TempDir dir;
  const bench::Xvfb x(screen);
  Display* d = XOpenDisplay(x.Display().c_str());
  if (d == nullptr) return bench::Measured(false, "the window's start (no X server)");
  // The main screen is full when the clock in its display panel shows: its cells (row 8,
  // columns 38 to 48 of the 640x350 picture) hold lit pixels.
  const auto clockShown = [width, height](XImage* image, int w, int h) {
    if (w != width || h != height) return false;
    int lit = 0;
    for (int y = 7 * 14 * h / 350; y < 8 * 14 * h / 350; ++y) {
      for (int px = 37 * 8 * w / 640; px < 48 * 8 * w / 640; ++px) {
        lit += (XGetPixel(image, px, y) & 0xFFFFFF) != 0;
      }
    }
    return lit > 40;
  };
  // xlogo: its logo drawn, black on white.
  const auto logoShown = [](XImage* image, int w, int h) {
    int dark = 0;
    for (int y = 0; y < h; y += 2) {
      for (int px = 0; px < w; px += 2) dark += (XGetPixel(image, px, y) & 0xFFFFFF) == 0;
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
  std::printf("window start to a full frame at %dx%d under Xvfb %s (median of %d, interleaved):\n",
              width, height, screen, rounds);
  PrintAgainst("kelvcook --window", m, "xlogo's first picture", bench::Median(reference));
  const bool ok = m > 0 && m <= 120;
  std::printf("  goal (within 120 ms): %s\n", ok ? "met" : "MISSED");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = bench::ProgramPath(argc, argv);
  // The parts to run, after the program: command, terminal, menus, window (all by default).
  std::vector<std::string> parts(argv + std::min(argc, 2), argv + argc);
  const auto wanted = [&parts](const char* part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  std::printf("startup_bench: %s\n", program.c_str());
  bool ok = true;
  if (wanted("command")) ok = CommandLine(program) && ok;
  if (wanted("terminal")) ok = Terminal(program) && ok;
  if (wanted("menus")) {
    ok = ManyMenus(program, bench::Sized(10'000, 100), 5, 20) && ok;
    ok = ManyMenus(program, bench::Sized(1'000'000, 1'000), 250, 20) && ok;
  }
  if (wanted("window")) {
    ok = WindowFirstFrame(program, "1024x768x24", 640, 480) && ok;
    ok = WindowFirstFrame(program, "1920x1080x24", 1280, 960) && ok;
  }
  std::printf("%s\n", ok ? "all goals met" : "GOAL MISSED");
  return bench::ExitStatus(ok);
}
