// The thin structure finder on a reduced deep hole: a disc of radius 228 cells (a 1.47 MP hole of
// a 12 MP photo reduced by 3) in a 660 x 660 field of grain with two stalks crossing it, the six
// scales' smoothing and the ridge reading over the box around the hole. On the job pool, and with
// its loops inline on one thread.

#include "restore/engines/core/detail/ThinLine.h"

#include "foundation/JobsPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr int kSide = 660, kRadius = 228;
constexpr std::uint8_t kHole = 4, kBlind = 1;

struct Field
{
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(std::size_t(kSide) * kSide * 3);
    std::vector<std::uint8_t> marks = std::vector<std::uint8_t>(std::size_t(kSide) * kSide, 0);
};

Field paint()
{
    Field f;
    std::mt19937 rng(9);
    std::normal_distribution<double> noise(0.0, 6.0);
    const double c = kSide / 2.0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            double v = 110 + noise(rng);
            // A bright stalk falling gently to the right and a dark one rising steeply.
            const double d1 = std::fabs((y - c) - 0.2 * (x - c)) / std::hypot(1.0, 0.2);
            const double d2 = std::fabs((y - c) + 1.7 * (x - c - 40)) / std::hypot(1.0, 1.7);
            v += 70 * std::clamp((3.5 - d1) / 2, 0.0, 1.0) - 55 * std::clamp((5.0 - d2) / 2, 0.0, 1.0);
            const std::uint8_t g = std::uint8_t(std::clamp(v, 0.0, 255.0));
            std::uint8_t* px = &f.image[(std::size_t(y) * kSide + x) * 3];
            px[0] = std::uint8_t(g * 0.8);
            px[1] = g;
            px[2] = std::uint8_t(g * 0.6);
            if (std::hypot(x + 0.5 - c, y + 0.5 - c) <= kRadius)
                f.marks[std::size_t(y) * kSide + x] = kHole;
        }
    return f;
}

void BM_FindThinCrossings(benchmark::State& state)
{
    const Field f = paint();
    const bool inlineLoops = state.range(0) != 0;
    for (auto _ : state) {
        if (inlineLoops) {
            Orvex::JobsPool::InlineScope scope;
            benchmark::DoNotOptimize(findThinCrossings(kSide, kSide, f.image, f.marks, kHole, kBlind));
        } else {
            benchmark::DoNotOptimize(findThinCrossings(kSide, kSide, f.image, f.marks, kHole, kBlind));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_FindThinCrossings)->Name("ThinLine/findCrossings/pool")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindThinCrossings)->Name("ThinLine/findCrossings/inline")->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
