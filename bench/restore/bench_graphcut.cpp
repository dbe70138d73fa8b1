#include "restore/shared/GridGraphCut.h"
#include "restore/shared/WorkBuffers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using Orvex::DataStorage::GridGraphCut;
using Orvex::DataStorage::WorkImageBuffer;

namespace {

// One cut of the whole square a round, on a fresh copy of the image.
void timeCuts(benchmark::State& state, const WorkImageBuffer& image, const WorkImageBuffer& patch,
              const std::vector<std::uint8_t>& labels)
{
    WorkImageBuffer work(image.width(), image.height());
    GridGraphCut cut;
    cut.setPatch(patch);
    for (auto _ : state) {
        work = image;
        cut.setImage(work);
        cut.setLabels(labels.data());
        cut.cutAndPaste(0, 0, 0, 0, image.width(), image.height());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * image.width() * image.height());
}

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
    timeCuts(state, image, patch, labels);
}

// A fill's square: a striped texture with grain, the patch the same texture from elsewhere, the
// hole's edge across the square (its far part unknown) and a known ring around it; graphs whose
// max-flow search grows long trees, as on photos.
void BM_GridGraphCutFillSquare(benchmark::State& state)
{
    const int side = 57, inner = 16;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grain(0, 10);
    auto texture = [&](int x, int y, int c) {
        const double v = 120 + 50 * std::sin(0.21 * x + 0.05 * y + 0.7 * std::sin(0.03 * y)) + 12 * c;
        return std::uint8_t(std::clamp(int(v) + grain(rng), 0, 255));
    };
    WorkImageBuffer image(side, side), patch(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c) {
                image.pixel(x, y)[c] = texture(x, y, c);
                patch.pixel(x, y)[c] = texture(x + 13, y + 5, c);
            }
    std::vector<std::uint8_t> labels(std::size_t(side) * side, 1);
    const int c = side / 2;
    for (int y = c - inner; y <= c + inner; ++y)
        for (int x = c - inner; x <= c + inner; ++x)
            if (x + y / 3 > c + 6)
                labels[std::size_t(y) * side + x] = 0;
    timeCuts(state, image, patch, labels);
}

void BM_GridGraphCut64(benchmark::State& state) { runCut(state, 64); }
void BM_GridGraphCut256(benchmark::State& state) { runCut(state, 256); }

} // namespace

BENCHMARK(BM_GridGraphCutFillSquare)->Name("GridGraphCut/fillSquare57")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridGraphCut64)->Name("GridGraphCut/64x64")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridGraphCut256)->Name("GridGraphCut/256x256")->Unit(benchmark::kMillisecond);
