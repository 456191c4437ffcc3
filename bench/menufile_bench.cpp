// Reading the menu file at 1e3 to 1e6 menus: the start-up loading and the search for the last
// menu, both through the program (so with its poll points in every pass), each against read(2)
// alone of the same bytes (the program's block size, nothing done with the bytes) timed in the
// same iterations, and the title index's bytes per menu.
//
// Menus are generated as bench/commands.sh makes them, 12 lines each: a title of 10 to 40
// characters and 11 lines of 20 to 60, then the terminator. Counters:
//   vs_plain_read   the plain read's time over this one's (1 = as fast as the plain read; the
//                   goal is at least 0.5); for the loading, the reload after a restart, which is
//                   what every restart does (the screens read the whole file again)
//   vs_plain_first  the same for the loading of a program just made, its index in fresh memory
//   first_ms, reload_ms, plain_ms   best times of the three
//   cpu_ms          the thread's processor time of the best reload or search
//   index_B/menu    bytes the title index holds per menu (its allocations)
//   title_B/menu    the titles' own bytes per menu; index/title is the goal's ratio (<= 1.5)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Jumps.h"
#include "app/Program.h"
#include "menufile/MenuFile.h"
#include "platform/headless/HeadlessPlatform.h"
#include "screens/Screens.h"

namespace {

// A temporary directory holding a menu file of `menus` generated menus.
class MenuFileFixture {
 public:
  explicit MenuFileFixture(int menus) : menus_(menus) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvcook-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;

    std::mt19937 random(12345);
    auto text = [&](int shortest, int longest) {
      std::uniform_int_distribution<int> length(shortest, longest);
      std::uniform_int_distribution<int> letter(0, 27);
      std::string s(static_cast<size_t>(length(random)), ' ');
      for (char& c : s) {
        const int l = letter(random);
        c = l < 26 ? static_cast<char>('a' + l) : (l == 26 ? ' ' : ',');
      }
      return s;
    };
    std::string bytes;
    auto line = [&](const std::string& s) {
      bytes += '"';
      bytes += s;
      bytes += "\"\r\n";
    };
    for (int m = 0; m < menus; ++m) {
      const std::string title = text(10, 40);
      titleBytes_ += static_cast<int64_t>(title.size());
      line(title);
      for (int l = 0; l < 11; ++l) line(text(20, 60));
      line("**");
    }
    std::ofstream(Path(), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    size_ = static_cast<int64_t>(bytes.size());
  }
  ~MenuFileFixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  MenuFileFixture(const MenuFileFixture&) = delete;
  MenuFileFixture& operator=(const MenuFileFixture&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string Path() const { return dir_ + "/" + std::string(kc::MenuFile::kFileName); }
  int Menus() const { return menus_; }
  int64_t Size() const { return size_; }
  int64_t TitleBytes() const { return titleBytes_; }

 private:
  int menus_;
  std::string dir_;
  int64_t size_ = 0;
  int64_t titleBytes_ = 0;
};

const MenuFileFixture& Fixture(int menus) {
  static std::map<int, std::unique_ptr<MenuFileFixture>> fixtures;
  auto& f = fixtures[menus];
  if (!f) f = std::make_unique<MenuFileFixture>(menus);
  return *f;
}

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The floor: read(2) alone of the same bytes (from the page cache, since the file was just read),
// into a buffer of the program's own block size. Nothing is done with the bytes: the reference
// is what the system call costs, not a loop over the bytes. Returns the seconds it took.
double PlainRead(const std::string& path) {
  static std::vector<uint8_t> buffer(kc::MenuFile::kBlockSize);
  const double start = NowSeconds();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  int64_t total = 0;
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
  ::close(fd);
  benchmark::DoNotOptimize(total);
  return NowSeconds() - start;
}

// The bytes an index holds: the arena of the program's own index, or for an index of one string
// per title the strings and what each keeps on the heap.
template <typename Index>
int64_t IndexBytes(const Index& index) {
  if constexpr (requires { index.MemoryBytes(); }) {
    return static_cast<int64_t>(index.MemoryBytes());
  } else {
    int64_t bytes = static_cast<int64_t>(index.Size() * sizeof(std::string));
    for (size_t i = 1; i <= index.Size(); ++i) {
      const std::string& s = index.Get(i);
      if (s.capacity() > 15) bytes += static_cast<int64_t>(s.capacity() + 1);
    }
    return bytes;
  }
}

// The program on the headless platform, pointed at the fixture's directory.
struct ProgramOn {
  explicit ProgramOn(const MenuFileFixture& f) : program(platform, kc::RunScreenStep, f.Dir()) {}
  kc::HeadlessPlatform platform;
  kc::Program program;
};

// A run's best times (a noisy iteration counts less) and the sums for the means.
struct Best {
  double seconds = 1e9;
  double cpuSeconds = 0;  // of the best run
  double total = 0;
  int runs = 0;
  void Add(double took, double cpu) {
    if (took < seconds) {
      seconds = took;
      cpuSeconds = cpu;
    }
    total += took;
    ++runs;
  }
  double Mean() const { return runs > 0 ? total / runs : 0; }
};

// Times body() in wall and thread processor time.
template <typename Body>
void Time(Best& best, Body&& body) {
  const double cpu = ThreadCpuSeconds();
  const double start = NowSeconds();
  body();
  const double took = NowSeconds() - start;
  best.Add(took, ThreadCpuSeconds() - cpu);
}

void ReportAgainstPlainRead(benchmark::State& state, const MenuFileFixture& f, const Best& plain,
                            const Best& body) {
  state.SetBytesProcessed(state.iterations() * f.Size());
  state.counters["vs_plain_read"] = plain.seconds / body.seconds;
  state.counters["vs_plain_mean"] = plain.Mean() / body.Mean();
  state.counters["plain_ms"] = plain.seconds * 1e3;
  state.counters["cpu_ms"] = body.cpuSeconds * 1e3;
  state.counters["MB"] = static_cast<double>(f.Size()) / 1e6;
}

// The program's own restart: the files closed, a fresh state (the title index emptied, its room
// kept), the traps reset; the jump that would run start-up again is caught here.
void Restart(kc::Program& program) {
  try {
    program.Restart();
  } catch (const kc::RestartJump&) {
  }
}

// Each iteration: the plain read, the loading of a program just made (its index in fresh
// memory), the plain read again, and the reload after the program's restart, as F9 or a save
// runs it. The iteration's time is the reload's. A plain read follows a loading, never the
// making or the freeing of a program.
void BM_LoadTitleIndex(benchmark::State& state) {
  const MenuFileFixture& f = Fixture(static_cast<int>(state.range(0)));
  auto p = std::make_unique<ProgramOn>(f);
  Best plain;
  Best first;
  Best reload;
  for (auto _ : state) {
    plain.Add(PlainRead(f.Path()), 0);
    p.reset();
    p = std::make_unique<ProgramOn>(f);
    Time(first, [&] { p->program.LoadTitleIndex(); });
    plain.Add(PlainRead(f.Path()), 0);
    Restart(p->program);
    const double before = reload.total;
    Time(reload, [&] { p->program.LoadTitleIndex(); });
    state.SetIterationTime(reload.total - before);
  }
  ReportAgainstPlainRead(state, f, plain, reload);
  state.counters["vs_plain_first"] = plain.seconds / first.seconds;
  state.counters["first_ms"] = first.seconds * 1e3;
  state.counters["reload_ms"] = reload.seconds * 1e3;
  const kc::ProgramState& s = p->program.State();
  if (s.menuCount != static_cast<double>(f.Menus())) state.SkipWithError("wrong menu count");
  state.counters["index_B/menu"] = static_cast<double>(IndexBytes(s.titles)) / f.Menus();
  state.counters["title_B/menu"] = static_cast<double>(f.TitleBytes()) / f.Menus();
}
BENCHMARK(BM_LoadTitleIndex)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_FindLastMenu(benchmark::State& state) {
  const MenuFileFixture& f = Fixture(static_cast<int>(state.range(0)));
  ProgramOn p(f);
  Best plain;
  Best find;
  for (auto _ : state) {
    plain.Add(PlainRead(f.Path()), 0);
    const double before = find.total;
    Time(find, [&] {
      if (!p.program.FindMenu(static_cast<double>(f.Menus()))) state.SkipWithError("not found");
      p.program.CloseAll();
    });
    state.SetIterationTime(find.total - before);
  }
  ReportAgainstPlainRead(state, f, plain, find);
}
BENCHMARK(BM_FindLastMenu)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
