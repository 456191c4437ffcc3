// Reading the menu file: the start-up loading and the search for the last menu, against a plain
// read of the same bytes, so that the throughputs can be compared.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "menufile/MenuFile.h"

namespace {

constexpr int kMenus = 10'000;
constexpr int kLinesPerMenu = 5;

// A temporary directory holding a menu file of kMenus menus, made once for all benchmarks.
class MenuFileFixture {
 public:
  MenuFileFixture(const MenuFileFixture&) = delete;
  MenuFileFixture& operator=(const MenuFileFixture&) = delete;
  MenuFileFixture() {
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
    auto line = [&](const std::string& s) { bytes += "\"" + s + "\"\r\n"; };
    for (int m = 0; m < kMenus; ++m) {
      line(text(15, 40));
      for (int l = 0; l < kLinesPerMenu; ++l) line(text(20, 70));
      line("**");
    }
    std::ofstream(dir_ + "/" + std::string(kc::MenuFile::kFileName), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    size_ = static_cast<int64_t>(bytes.size());
  }
  ~MenuFileFixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& Dir() const { return dir_; }
  std::string Path() const { return dir_ + "/" + std::string(kc::MenuFile::kFileName); }
  int64_t Size() const { return size_; }

 private:
  std::string dir_;
  int64_t size_ = 0;
};

const MenuFileFixture& Fixture() {
  static const MenuFileFixture fixture;
  return fixture;
}

void BM_LoadTitleIndex(benchmark::State& state) {
  const MenuFileFixture& f = Fixture();
  kc::MenuFile file(f.Dir());
  for (auto _ : state) {
    kc::TextArray titles;
    float count = 0;
    file.LoadTitleIndex(titles, count);
    if (count != kMenus) state.SkipWithError("wrong menu count");
    benchmark::DoNotOptimize(titles);
  }
  state.SetBytesProcessed(state.iterations() * f.Size());
}
BENCHMARK(BM_LoadTitleIndex)->Unit(benchmark::kMillisecond);

void BM_FindLastMenu(benchmark::State& state) {
  const MenuFileFixture& f = Fixture();
  kc::MenuFile file(f.Dir());
  for (auto _ : state) {
    if (!file.FindMenu(static_cast<float>(kMenus))) state.SkipWithError("menu not found");
    file.CloseAll();
  }
  state.SetBytesProcessed(state.iterations() * f.Size());
}
BENCHMARK(BM_FindLastMenu)->Unit(benchmark::kMillisecond);

// The floor: read(2) in 64 KiB blocks, touching every byte.
void BM_PlainRead(benchmark::State& state) {
  const MenuFileFixture& f = Fixture();
  std::vector<uint8_t> buffer(size_t{64} * 1024);
  for (auto _ : state) {
    const int fd = ::open(f.Path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("cannot open");
      break;
    }
    uint64_t sum = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      for (ssize_t i = 0; i < n; ++i) sum += buffer[static_cast<size_t>(i)];
    }
    ::close(fd);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * f.Size());
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
