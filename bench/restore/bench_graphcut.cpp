#include "restore/shared/GridGraphCut.h"
#include "restore/shared/WorkBuffers.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using Orvex::DataStorage::GridGraphCut;
using Orvex::DataStorage::WorkImageBuffer;

namespace {

// Image and patch: two different smooth textures with noise; the patch covers the whole image,
// with an unknown disc in its middle and known pixels around, as a seam search sees it.
void runCut(benchmark::State& state, int side)
{
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> noise(0, 24);
    WorkImageBuffer image(side, side), patch(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c) {
                image.pixel(x, y)[c] = std::uint8_t((x * 3 + y * (c + 1) + noise(rng)) & 255);
                patch.pixel(x, y)[c] = std::uint8_t((x * 2 + y * 3 + 40 * c + noise(rng)) & 255);
            }
    std::vector<std::uint8_t> labels(std::size_t(side) * side, 1);
    const int r = side / 4;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if ((x - side / 2) * (x - side / 2) + (y - side / 2) * (y - side / 2) <= r * r)
                labels[std::size_t(y) * side + x] = 0;

    WorkImageBuffer work(side, side);
    GridGraphCut cut;
    cut.setPatch(patch);
    for (auto _ : state) {
        work = image;
        cut.setImage(work);
        cut.setLabels(labels.data());
        cut.cutAndPaste(0, 0, 0, 0, side, side);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_GridGraphCut64(benchmark::State& state) { runCut(state, 64); }
void BM_GridGraphCut256(benchmark::State& state) { runCut(state, 256); }

} // namespace

BENCHMARK(BM_GridGraphCut64)->Name("GridGraphCut/64x64")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridGraphCut256)->Name("GridGraphCut/256x256")->Unit(benchmark::kMillisecond);
