// One save into menu files of 1e3 to 1e5 menus: the lock, the reading of the whole file that
// finds how its data ends, the write and the fsync. After each save the file is cut back to its
// length (untimed), so every save meets the same file.
//
// bytes_per_second is the file's bytes over the save's time: the cost of reading the file
// through on every save, next to the fsync that every save pays anyway.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menufile/MenuFile.h"

namespace {

void BM_AppendMenu(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "kelvcook-append-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  const std::string path = dir + "/KelvCook.Txt";
  std::string bytes;
  const std::string menu = kc::MenuFile::MenuBytes(
      "A title of some length",
      {"the first line, with a comma", "a second, longer line of text", "and a third line", "**"});
  for (int64_t m = 0; m < state.range(0); ++m) bytes += menu;
  std::ofstream(path, std::ios::binary) << bytes;

  kc::MenuFile file(dir);
  const std::vector<std::string> lines = {"one", "two", "**"};
  for (auto _ : state) {
    if (!file.AppendMenu("Saved", lines).IsOk()) state.SkipWithError("the save failed");
    state.PauseTiming();
    if (::truncate(path.c_str(), static_cast<off_t>(bytes.size())) != 0) std::abort();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AppendMenu)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
