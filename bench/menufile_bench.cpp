// Reading the menu file at 1e3 to 1e6 menus: the start-up loading and the search for the last
// menu, both through the program (so with its poll point in every pass), each against read(2)
// alone of the same bytes (the program's block size, nothing done with the bytes) timed in the
// same iterations, and the title index's bytes per menu.
//
// Menus are generated as bench/commands.sh makes them, 12 lines each: a title of 10 to 40
// characters and 11 lines of 20 to 60, then the terminator. Counters:
//   vs_plain_read   the plain read's time over this one's (1 = as fast as the plain read; the
//                   goal is at least 0.5)
//   index_B/menu    bytes the title index holds per menu (its allocations)
//   title_B/menu    the titles' own bytes per menu; index/title is the goal's ratio (<= 1.5)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// Runs `body` once per iteration with a plain read of the same file timed just before it, and
// reports the ratio of the two times (best of each, so that a noisy iteration counts less).
template <typename Body>
void RunAgainstPlainRead(benchmark::State& state, const MenuFileFixture& f, Body&& body) {
  double bestPlain = 1e9;
  double bestBody = 1e9;
  double plainTotal = 0;
  double bodyTotal = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double plain = PlainRead(f.Path());
    state.ResumeTiming();
    const double start = NowSeconds();
    body();
    const double took = NowSeconds() - start;
    bestPlain = std::min(bestPlain, plain);
    bestBody = std::min(bestBody, took);
    plainTotal += plain;
    bodyTotal += took;
  }
  state.SetBytesProcessed(state.iterations() * f.Size());
  state.counters["vs_plain_read"] = bestPlain / bestBody;
  state.counters["vs_plain_mean"] = plainTotal / bodyTotal;
  state.counters["plain_ms"] = bestPlain * 1e3;
  state.counters["MB"] = static_cast<double>(f.Size()) / 1e6;
}

void BM_LoadTitleIndex(benchmark::State& state) {
  const MenuFileFixture& f = Fixture(static_cast<int>(state.range(0)));
  ProgramOn p(f);
  RunAgainstPlainRead(state, f, [&] {
    // A restart's fresh state, then start-up's loading.
    p.program.State() = kc::ProgramState{};
    p.program.LoadTitleIndex();
  });
  const kc::ProgramState& s = p.program.State();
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
    ->UseRealTime();

void BM_FindLastMenu(benchmark::State& state) {
  const MenuFileFixture& f = Fixture(static_cast<int>(state.range(0)));
  ProgramOn p(f);
  RunAgainstPlainRead(state, f, [&] {
    if (!p.program.FindMenu(static_cast<double>(f.Menus()))) state.SkipWithError("not found");
    p.program.CloseAll();
  });
}
BENCHMARK(BM_FindLastMenu)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
