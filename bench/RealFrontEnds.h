// What the whole-process benchmarks share: starting the real kelvcook (or a reference program)
// in a pseudo-terminal whose screen is kept by libvterm, or under an Xvfb of their own; reading
// a process's processor time, context switches, threads and memory from /proc.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

inline int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// --- The tiny run ---------------------------------------------------------------------------

// KC_BENCH_TINY=1 (CTest sets it): the benchmark runs once at a tiny size, with fewer rounds,
// shorter waits and a smaller menu file, so that it cannot rot. Its goals are still shown but do
// not count: the run fails only when a figure could not be measured.
inline bool Tiny() {
  const char* value = std::getenv("KC_BENCH_TINY");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// `full`, or `tiny` in the tiny run.
inline int Sized(int full, int tiny) {
  return Tiny() ? tiny : full;
}

// The figures of this run that could not be measured.
inline int& MissingFigures() {
  static int missing = 0;
  return missing;
}

// Notes whether the figure `what` was measured; `measured`.
inline bool Measured(bool measured, const char* what) {
  if (!measured) {
    std::fprintf(stderr, "no figure for %s\n", what);
    ++MissingFigures();
  }
  return measured;
}

// The exit status: in the tiny run whether every figure was measured, else whether the goals
// were met.
inline int ExitStatus(bool goalsMet) {
  if (Tiny()) return MissingFigures() == 0 ? 0 : 1;
  return goalsMet ? 0 : 1;
}

// The kelvcook next to this benchmark (the build tree), unless one is named.
inline std::string ProgramPath(int argc, char** argv) {
  // Absolute, since the programs are started in directories of their own.
  if (argc > 1) return std::filesystem::absolute(argv[1]).string();
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "kelvcook";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1) + "kelvcook";
}

// A fresh temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvcook-bench-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Writes a menu file of `menus` menus of 12 lines each, the most a menu holds (titles of 10 to
// 40 characters, lines of 20 to 60); the title of menu n is "Menu n" padded with letters.
inline void WriteMenus(const std::string& dir, int menus) {
  std::string bytes;
  uint32_t seed = 12345;
  auto next = [&](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  auto text = [&](uint32_t shortest, uint32_t longest, std::string s) {
    const size_t length = shortest + next(longest - shortest + 1);
    while (s.size() < length) s.push_back(static_cast<char>('a' + next(26)));
    return s;
  };
  auto line = [&bytes](const std::string& t) {
    bytes += '"';
    bytes += t;
    bytes += "\"\r\n";
  };
  std::ofstream out(dir + "/KelvCook.Txt", std::ios::binary);
  // Written as it goes: at a million menus the file is over half a gigabyte.
  auto flush = [&bytes, &out] {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.clear();
  };
  for (int m = 1; m <= menus; ++m) {
    if (bytes.size() > (size_t{1} << 20)) flush();
    // Appended piece by piece: GCC 12 warns wrongly about a chain of + on temporaries.
    std::string title = "Menu ";
    title += std::to_string(m);
    title += ' ';
    line(text(10, 40, title));
    for (int l = 0; l < 12; ++l) line(text(20, 60, {}));
    line("**");
  }
  flush();
}

// --- /proc ------------------------------------------------------------------------------------

struct ProcessUse {
  double cpuSeconds = 0;  // on a processor, all threads, from schedstat (nanoseconds)
  int64_t switches = 0;   // voluntary and involuntary context switches, all threads
  int threads = 0;
  int64_t rssKb = 0;
};

inline int64_t StatusField(const std::string& path, const char* name) {
  std::ifstream in(path);
  std::string line;
  const size_t n = std::strlen(name);
  while (std::getline(in, line)) {
    if (line.compare(0, n, name) == 0) return std::atoll(line.c_str() + n);
  }
  return 0;
}

inline ProcessUse UseOf(pid_t pid) {
  ProcessUse use;
  const std::string base = "/proc/" + std::to_string(pid);
  if (DIR* tasks = opendir((base + "/task").c_str())) {
    while (const dirent* e = readdir(tasks)) {
      if (e->d_name[0] == '.') continue;
      const std::string task = base + "/task/" + e->d_name;
      std::ifstream sched(task + "/schedstat");
      double ns = 0;
      sched >> ns;
      use.cpuSeconds += ns / 1e9;
      use.switches += StatusField(task + "/status", "voluntary_ctxt_switches:") +
                      StatusField(task + "/status", "nonvoluntary_ctxt_switches:");
    }
    closedir(tasks);
  }
  use.threads = static_cast<int>(StatusField(base + "/status", "Threads:"));
  use.rssKb = StatusField(base + "/status", "VmRSS:");
  return use;
}

// --- Starting programs ------------------------------------------------------------------------

// Starts argv in dir with the extra environment; the child's pid.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir,
                   const std::vector<std::string>& env = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    SleepMs(10);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// An X server of its own: Xvfb picks a free display and writes its number to a pipe.
class Xvfb {
 public:
  explicit Xvfb(const char* size = "1280x1024x24") {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size, "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    ssize_t got = 0;
    for (ssize_t n; got < 31 && (n = read(fds[0], buffer + got, 1)) > 0 && buffer[got] != '\n';) {
      got += n;
    }
    close(fds[0]);
    display_.push_back(':');
    display_.append(buffer, static_cast<size_t>(got));
  }
  ~Xvfb() { Stop(pid_); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& Display() const { return display_; }
  std::string Env() const { return "DISPLAY=" + display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A program in a pseudo-terminal of 80x25 whose screen libvterm keeps. A thread reads what the
// program writes, feeds it to the screen and sends the terminal's answers back.
class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& argv, const std::string& dir,
             const std::vector<std::string>& env = {}, int rows = 25, int columns = 80) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &PtyProgram::Answer, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    startNs_ = NowNs();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    reader_ = std::thread([this] { Read(); });
  }
  ~PtyProgram() {
    Stop(pid_);
    done_ = true;
    reader_.join();
    close(master_);
    vterm_free(vt_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t Pid() const { return pid_; }
  int64_t StartNs() const { return startNs_; }
  void Send(const std::string& bytes) {
    const ssize_t ignored = write(master_, bytes.data(), bytes.size());
    (void)ignored;
  }

  // The text of a row (1-based), as the screen shows it now.
  std::string Row(int row) {
    std::lock_guard<std::mutex> lock(mutex_);
    return RowLocked(row);
  }
  // Waits until check(screen rows) holds or timeoutMs pass; the time it first held (ns on the
  // steady clock, taken right after the bytes that made it true were fed), or -1.
  int64_t WaitFor(const std::function<bool(PtyProgram&)>& check, int timeoutMs) {
    const int64_t until = NowNs() + int64_t{timeoutMs} * 1'000'000;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      checking_ = true;
      const bool holds = check(*this);
      checking_ = false;
      if (holds) {
        bytesWhenHeld_ = bytesFed_;
        return lastFedNs_;
      }
      if (NowNs() > until) return -1;
      fed_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }
  // For checks run by WaitFor (the lock is held there).
  std::string RowUnlocked(int row) { return RowLocked(row); }
  // The bytes the program had written when the last WaitFor's check held.
  size_t BytesWhenHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesWhenHeld_;
  }

  // Every cell of the screen now, row by row, 7 bytes each: the character (UTF-32,
  // little-endian), the foreground and background colour (0-15, 255 for the default, or the
  // index of a colour of the 256 above 15) and the attributes (bit 0 bold, 1 blink, 2 reverse).
  // terminal_floor.cpp draws a screen from these.
  std::string Cells() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    int rows = 0;
    int columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < columns; ++col) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        const uint32_t ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(ch >> shift));
        out.push_back(static_cast<char>(ColourIndex(cell.fg)));
        out.push_back(static_cast<char>(ColourIndex(cell.bg)));
        out.push_back(static_cast<char>((cell.attrs.bold != 0 ? 1 : 0) |
                                        (cell.attrs.blink != 0 ? 2 : 0) |
                                        (cell.attrs.reverse != 0 ? 4 : 0)));
      }
    }
    return out;
  }

 private:
  static uint8_t ColourIndex(const VTermColor& colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 255;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return 255;
  }

  std::string RowLocked(int row) {
    std::string text;
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
      const uint32_t ch = cell.chars[0];
      if (ch == 0) {
        text.push_back(' ');
      } else if (ch < 0x80) {
        text.push_back(static_cast<char>(ch));
      } else {
        text.push_back('#');  // any other glyph
      }
    }
    return text;
  }

  static void Answer(const char* bytes, size_t len, void* user) {
    auto* self = static_cast<PtyProgram*>(user);
    const ssize_t ignored = write(self->master_, bytes, len);
    (void)ignored;
  }

  void Read() {
    char buffer[65536];
    while (!done_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        SleepMs(5);
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      vterm_input_write(vt_, buffer, static_cast<size_t>(n));
      bytesFed_ += static_cast<size_t>(n);
      lastFedNs_ = NowNs();
      fed_.notify_all();
    }
  }

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  int64_t startNs_ = 0;
  int64_t lastFedNs_ = 0;
  size_t bytesFed_ = 0;
  size_t bytesWhenHeld_ = 0;
  bool checking_ = false;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::condition_variable_any fed_;
  std::thread reader_;
};

// Checks on the program's screens in the terminal (rows 1-based).
inline bool MainScreenShown(PtyProgram& p) {
  // The clock in the display panel is the last thing the main screen writes; the terminal
  // draws from the top, so the oven's bottom line (row 21, columns 7 to 52, all line glyphs)
  // comes last in its bytes.
  const std::string legend = p.RowUnlocked(12);
  const std::string clock = p.RowUnlocked(8).substr(37, 11);
  const std::string ovenBottom = p.RowUnlocked(21).substr(6, 46);
  return legend.find("F8 > Quit") != std::string::npos && clock[2] == ':' && clock[5] == ':' &&
         ovenBottom.find(' ') == std::string::npos &&
         p.RowUnlocked(22).find("F3 > Print") == std::string::npos;
}
inline bool MenuViewShown(PtyProgram& p) {
  const std::string clock = p.RowUnlocked(3).substr(56, 11);
  return p.RowUnlocked(22).find("F3 > Print") != std::string::npos && clock[2] == ':' &&
         clock[5] == ':';
}
inline bool PromptShown(PtyProgram& p) {
  return p.RowUnlocked(22).find("Enter A Left Reference #:") != std::string::npos;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench
