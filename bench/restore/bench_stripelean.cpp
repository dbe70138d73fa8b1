// The stripes' expected directions over a disc of radius 150 in a 700 x 600 field of two gratings
// that meet along a line through it at right angles to each other: the rim is striped throughout
// but its directions neither turn smoothly nor wind about any point, so every centre of a winding
// is searched for, in the hole and on its rim, before the directions' vectors are filled.

#include "restore/engines/core/detail/StripeLean.h"
#include "foundation/JobsPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 700, kH = 600, kRadius = 150, kR = 4;

struct Field
{
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3);
    std::vector<std::uint8_t> content = std::vector<std::uint8_t>(std::size_t(kW) * kH, 1);
};

bool inHole(int x, int y) { return std::hypot(x + 0.5 - kW / 2.0, y + 0.5 - kH / 2.0) <= kRadius; }

Field paint()
{
    Field f;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Stripes of period 9 px, at 20 degrees left of the line and 110 degrees right of it.
            const double a = (x < kW / 2 ? 20.0 : 110.0) * 3.14159265358979323846 / 180.0;
            const double t = (x * std::cos(a) + y * std::sin(a)) * 2 * 3.14159265358979323846 / 9.0;
            const std::uint8_t g = std::uint8_t(std::lround(128 + 60 * std::sin(t)));
            for (int k = 0; k < 3; ++k)
                f.image[(std::size_t(y) * kW + x) * 3 + k] = g;
            f.content[std::size_t(y) * kW + x] = inHole(x, y) ? 0 : 1;
        }
    return f;
}

void BM_StripeLeanUnwoundNowhere(benchmark::State& state)
{
    const Field f = paint();
    const int x0 = kW / 2 - kRadius, x1 = kW / 2 + kRadius, y0 = kH / 2 - kRadius, y1 = kH / 2 + kRadius;
    for (auto _ : state) {
        StripeLean lean;
        lean.build(f.image.data(), true, f.content.data(), kW, kH, kR, x0, x1, y0, y1, 8.0f,
                   [](int x, int y) { return inHole(x, y); });
        benchmark::DoNotOptimize(lean.term());
    }
}
BENCHMARK(BM_StripeLeanUnwoundNowhere)->Unit(benchmark::kMillisecond);

// A grating about a disc of radius 684 (a 12 MP photo's object hole) in its active area: the
// directions about every pixel are measured in bands of rows; threads as the argument.
void BM_StripeLeanDisc(benchmark::State& state)
{
    constexpr int side = 1600, r = 684, R = 16;
    std::vector<std::uint8_t> image(std::size_t(side) * side * 3), content(std::size_t(side) * side);
    const auto hole = [](int x, int y) { return (x - side / 2) * (x - side / 2) + (y - side / 2) * (y - side / 2) <= r * r; };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::size_t i = std::size_t(y) * side + x;
            image[i * 3] = std::uint8_t(std::lround(128 + 60 * std::sin((x * 0.8 + y * 0.6) * 0.7)));
            content[i] = hole(x, y) ? 0 : 1;
        }
    const int saved = Orvex::parallelChunkLimit;
    Orvex::parallelChunkLimit = int(state.range(0));
    for (auto _ : state) {
        StripeLean lean;
        lean.build(image.data(), true, content.data(), side, side, R, side / 2 - r, side / 2 + r, side / 2 - r,
                   side / 2 + r, 8.0f, hole);
        benchmark::DoNotOptimize(lean.term());
    }
    Orvex::parallelChunkLimit = saved;
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}
BENCHMARK(BM_StripeLeanDisc)->Name("StripeLean/disc684")->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
