// The cost of a brightness or contrast change (writePicture alone) and of a repaint's
// composition, at a large picture.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "view/colour_map.h"
#include "view/paint_box.h"

namespace {

void BM_WritePicture(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int n = static_cast<int>(state.range(2));
    const int bins = n / 2 + 1;
    std::vector<double> levels(static_cast<std::size_t>(width) * bins);
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = 10.0 * std::sin(0.001 * i) - 20.0;
    vokora::ColourTable table;
    vokora::buildColourTable(table);
    vokora::Picture picture(width, height);
    for (auto _ : state) {
        vokora::writePicture(picture, levels, {n, 0.9236, 300.0, 0.0}, table);
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetItemsProcessed(state.iterations() * width * (height - 2));
}
BENCHMARK(BM_WritePicture)
    ->Args({447, 383, 512})
    ->Args({1920, 1000, 4096})
    ->Unit(benchmark::kMillisecond);

void BM_RenderPaintBox(benchmark::State& state) {
    vokora::Picture picture(1920, 1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(vokora::renderPaintBox(picture, 1920, 1000).data());
}
BENCHMARK(BM_RenderPaintBox)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
