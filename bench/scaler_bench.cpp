// The cost of scaling the 640x350 picture to the window: one full frame at common window sizes.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/frontend/Scaler.h"

namespace {

void BM_ScalePicture(benchmark::State& state) {
  const auto width = static_cast<int>(state.range(0));
  const auto height = static_cast<int>(state.range(1));
  std::vector<uint32_t> src(size_t{640} * 350);
  for (size_t i = 0; i < src.size(); ++i)
    src[i] = (i * 2654435761u) % 7 == 0 ? 0xFFFFFFFF : 0xFF000000;
  std::vector<uint32_t> dst(static_cast<size_t>(width) * static_cast<size_t>(height));
  kc::PictureScaler scaler;  // as the window keeps it
  for (auto _ : state) {
    scaler.Scale(src.data(), 640, 350, 640, dst.data(), width, height, width);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_ScalePicture)
    ->Args({640, 480})
    ->Args({533, 400})
    ->Args({1280, 960})
    ->Args({1920, 1440})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
