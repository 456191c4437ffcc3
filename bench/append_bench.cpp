// One save into menu files of 1e3 to 1e6 menus of 12 lines (about 300 bytes a menu), each size
// run as three benchmarks one after the other on the same file:
//   Cat/N                   cat FILE >/dev/null, the reference: reading the whole file once
//   SaveReadingWholeFile/N  a save with no reading state: the lock, the reading of the whole file
//                           that finds how its data ends, the write and the fsync
//   SaveFromState/N         a save from the reading state the loading of the title index left,
//                           as the program's save after its start: it reads only what follows
// After each save the file is cut back to its length and the save's state put back (untimed),
// so every save meets the same file. Goal: a save from the state within 20 ms at every size.
//
// The files are made under the temporary directory (TMPDIR): about 300 MB at 1e6 menus.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menufile/MenuFile.h"

extern char** environ;

namespace {

// The menu file of the size last asked for, made when a size is first asked for and removed
// when another one is (or at the end).
class SizedFile {
 public:
  SizedFile() = default;
  ~SizedFile() { Remove(); }
  SizedFile(const SizedFile&) = delete;
  SizedFile& operator=(const SizedFile&) = delete;

  const std::string& Directory(int64_t menus) {
    if (menus != menus_) Make(menus);
    return dir_;
  }
  std::string Path() const { return dir_ + "/KelvCook.Txt"; }
  off_t Length() const { return length_; }

 private:
  void Remove() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    dir_.clear();
    menus_ = -1;
  }
  void Make(int64_t menus) {
    Remove();
    dir_ = (std::filesystem::temp_directory_path() / "kelvcook-append-XXXXXX").string();
    if (::mkdtemp(dir_.data()) == nullptr) std::abort();
    std::ofstream out(Path(), std::ios::binary);
    std::string bytes;
    for (int64_t m = 1; m <= menus; ++m) {
      std::vector<std::string> lines;
      for (int l = 1; l <= 11; ++l) {
        lines.push_back("line " + std::to_string(l) + " of menu " + std::to_string(m));
      }
      lines.emplace_back("**");
      bytes += kc::MenuFile::MenuBytes("Menu number " + std::to_string(m), lines);
      if (bytes.size() > (size_t{1} << 20) || m == menus) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.clear();
      }
    }
    out.close();
    length_ = static_cast<off_t>(std::filesystem::file_size(Path()));
    menus_ = menus;
  }

  std::string dir_;
  int64_t menus_ = -1;
  off_t length_ = 0;
};

SizedFile& File() {
  static SizedFile file;
  return file;
}

void BM_Cat(benchmark::State& state) {
  File().Directory(state.range(0));
  const std::string path = File().Path();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>("cat"), const_cast<char*>(path.c_str()), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cat did not start");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("cat failed");
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(File().Length()));
  state.counters["file_MB"] = static_cast<double>(File().Length()) / 1e6;
}

// One save after another into the same file; fromState: each begins at the state the loading
// of the title index took, else with none.
void Saves(benchmark::State& state, bool fromState) {
  const std::string& dir = File().Directory(state.range(0));
  const std::string path = File().Path();
  const off_t length = File().Length();
  kc::MenuFile file(dir);
  kc::ReadingState start;
  if (fromState) {
    kc::TitleIndex titles;
    double count = 0;
    file.LoadTitleIndex(titles, count);
    start = file.AppendReadingState();
    if (!start.taken) state.SkipWithError("the loading took no reading state");
  }
  const std::vector<std::string> lines = {"one", "two", "**"};
  for (auto _ : state) {
    const kc::AppendResult saved = file.AppendMenu("Saved", lines);
    if (!saved.IsOk() || saved.menusBefore != static_cast<size_t>(state.range(0))) {
      state.SkipWithError("the save failed or miscounted");
      break;
    }
    state.PauseTiming();
    if (::truncate(path.c_str(), length) != 0) std::abort();
    file.SetAppendReadingState(start);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}

void BM_SaveReadingWholeFile(benchmark::State& state) {
  Saves(state, false);
}
void BM_SaveFromState(benchmark::State& state) {
  Saves(state, true);
}

// Each size's three in a row, the reference first, so that the file is made once a size.
const bool kRegistered = [] {
  for (const int64_t menus : {1'000, 10'000, 100'000, 1'000'000}) {
    benchmark::RegisterBenchmark("Cat", BM_Cat)
        ->Arg(menus)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SaveReadingWholeFile", BM_SaveReadingWholeFile)
        ->Arg(menus)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SaveFromState", BM_SaveFromState)
        ->Arg(menus)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
