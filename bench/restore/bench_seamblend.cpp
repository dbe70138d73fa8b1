#include "restore/solver/SeamBlend.h"

#include "foundation/JobsPool.h"
#include "restore/solver/GalerkinMultigrid.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// A textured side x side picture whose disc of radius r was filled with 24 x 24 squares copied
// from random places of its top `band` rows (above the disc), as a fill of copied squares leaves
// it; the blend alone is timed (compare with PentimoreCore512 for the share of a fill).
struct BlendScene
{
    static constexpr int kSide = 1024;
    int side;
    std::vector<std::uint8_t> image;
    std::vector<std::int32_t> source;
    std::vector<std::uint8_t> usable;

    explicit BlendScene(int r, int sideOfScene = kSide, int band = 200)
        : side(sideOfScene), image(std::size_t(side) * side * 3), source(std::size_t(side) * side, -1),
          usable(std::size_t(side) * side, 1)
    {
        std::mt19937 rng(5);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = std::uint8_t(((i / 3) % side) / 6 + (i / 3 / side) / 8 + (rng() & 31));
        const int c = side / 2;
        for (int by = c - r; by <= c + r; by += 24)
            for (int bx = c - r; bx <= c + r; bx += 24) {
                const int sx = int(rng() % unsigned(side - 48)), sy = int(rng() % unsigned(band));
                for (int y = by; y < by + 24 && y <= c + r; ++y)
                    for (int x = bx; x < bx + 24 && x <= c + r; ++x) {
                        if ((x - c) * (x - c) + (y - c) * (y - c) > r * r)
                            continue;
                        const int s = (sy + y - by) * side + sx + x - bx;
                        source[std::size_t(y) * side + x] = s;
                        for (int k = 0; k < 3; ++k)
                            image[(std::size_t(y) * side + x) * 3 + k] = image[std::size_t(s) * 3 + k];
                    }
            }
    }

    // levelsAhead: the pieces and their levels are made untimed first, as a fill that makes them
    // beside its last changes leaves the blend to do.
    void time(benchmark::State& state, bool levelsAhead = false) const
    {
        std::vector<std::uint8_t> work;
        for (auto _ : state) {
            state.PauseTiming();
            work = image;
            std::unique_ptr<SeamBlend> blend;
            if (levelsAhead) {
                blend = std::make_unique<SeamBlend>(side, side, source.data(), usable.data());
                blend->prepareLevels(3);
            }
            state.ResumeTiming();
            if (!blend)
                blend = std::make_unique<SeamBlend>(side, side, source.data(), usable.data());
            benchmark::DoNotOptimize(blend->blend(work.data(), 3, 3));
        }
    }
};

void BM_SeamBlendDisc(benchmark::State& state)
{
    const int r = int(state.range(0));
    BlendScene(r).time(state);
    state.SetItemsProcessed(state.iterations() * std::int64_t(3.14159 * r * r));
}
BENCHMARK(BM_SeamBlendDisc)->Name("SeamBlend/disc")->Arg(48)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);

// A hole of 1.47 MP (a disc of radius 684 in a 2048 x 2048 picture) on the given number of
// threads: how the blend of one large blob scales; with levelsAhead, what is left of it once its
// levels were made ahead (beside a fill's last changes).
void timeLargeDisc(benchmark::State& state, bool levelsAhead)
{
    static const BlendScene scene(684, 2048, 300);
    const int saved = Orvex::parallelChunkLimit;
    Orvex::parallelChunkLimit = int(state.range(0));
    state.SetLabel("threads " + std::to_string(state.range(0)));
    scene.time(state, levelsAhead);
    Orvex::parallelChunkLimit = saved;
    state.SetItemsProcessed(state.iterations() * std::int64_t(3.14159 * 684 * 684));
}
void BM_SeamBlendLargeDisc(benchmark::State& state) { timeLargeDisc(state, false); }
void BM_SeamBlendLargeDiscLevelsAhead(benchmark::State& state) { timeLargeDisc(state, true); }
BENCHMARK(BM_SeamBlendLargeDisc)
    ->Name("SeamBlend/largeDisc")
    ->Arg(1)
    ->Arg(15)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SeamBlendLargeDiscLevelsAhead)
    ->Name("SeamBlend/largeDiscLevelsAhead")
    ->Arg(1)
    ->Arg(15)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Three V-cycles of the Galerkin multigrid over a disc of 1.47 MP (radius 684, as above), from
// a rough guess, on the given number of threads: the blend's solve of one plane.
void BM_GalerkinLargeDisc(benchmark::State& state)
{
    constexpr int kSide = 1371, kRadius = 684;
    static const MembraneMask mask = [] {
        MembraneMask m(kSide, kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                m.data()[std::size_t(y) * kSide + x] =
                    (x - kSide / 2) * (x - kSide / 2) + (y - kSide / 2) * (y - kSide / 2) < kRadius * kRadius ? 1 : 0;
        return m;
    }();
    static const GalerkinMultigrid grid(mask);
    MembraneValues guess(kSide, kSide), b(kSide, kSide);
    std::mt19937 rng(3);
    for (std::size_t i = 0; i < std::size_t(kSide) * kSide; ++i) {
        guess.data()[i] = float(rng() % 256);
        b.data()[i] = float(int(rng() % 9) - 4);
    }
    const int saved = Orvex::parallelChunkLimit;
    Orvex::parallelChunkLimit = int(state.range(0));
    state.SetLabel("threads " + std::to_string(state.range(0)));
    GalerkinMultigrid::Workspace work;
    for (auto _ : state) {
        state.PauseTiming();
        MembraneValues x = guess;
        state.ResumeTiming();
        for (int c = 0; c < 3; ++c)
            grid.cycle(x, b, work);
        benchmark::DoNotOptimize(x.data());
    }
    Orvex::parallelChunkLimit = saved;
}
BENCHMARK(BM_GalerkinLargeDisc)
    ->Name("GalerkinMultigrid/largeDisc")
    ->Arg(1)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
