/*
 * Times the Poisson solver on one synthetic channel, as a whole solve and as a single relaxation
 * pass. Both benchmarks build the same seeded region before the timed loop and give their rate in
 * pixels of the full square, not of the disc alone. The solve starts each iteration with a new
 * solver and fresh copies of mask and values, while the relaxation keeps passing over one region.
 */
#include "restore/solver/detail/SolverLevelPasses.h"
#include "restore/solver/PoissonSolver.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// A side x side region with a free disc of diameter side * 0.8 (the painted area) and noisy
// smooth content, as the Morvane run hands one channel to the solver.
struct Region
{
    DataChannel mask, values;
    explicit Region(int side) : mask(ISize(side, side), ChannelU8), values(ISize(side, side), ChannelF32)
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(0.0f, 0.05f);
        std::vector<uint8_t> m(size_t(side) * side);
        std::vector<float> v(m.size());
        // At side 257, r is 102.8 and c is 128.5, so on the middle row the mask is 0 from x = 26
        // to 231 and a border of 1s is left on every side.
        const double r = side * 0.4, c = side / 2.0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const size_t i = size_t(y) * side + x;
                m[i] = (x - c) * (x - c) + (y - c) * (y - c) <= r * r ? 0 : 1;
                v[i] = 0.3f + 0.4f * float(x + y) / float(2 * side) + noise(rng);
            }
        setData(mask, mask.rect(), m.data(), unsigned(side));
        setData(values, values.rect(), v.data(), unsigned(side * sizeof(float)));
    }
};

void solve(benchmark::State& state)
{
    const int side = int(state.range(0));
    const Region region(side);
    for (auto _ : state) {
        PoissonSolver solver(side, side, nullptr);
        // The swap gives away the channel's contents, so a copy is swapped in and the shared
        // region keeps its mask for the next iteration. This copy is part of the measured time.
        DataChannel mask(region.mask);
        solver.level(0).mask.swap(mask);
        solver.level(0).values.copyRect(region.values, region.values.rect(), IPoint(0, 0));
        benchmark::DoNotOptimize(solver.solve());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

// One Gauss-Seidel sweep over a level: the inner loop of every V-cycle.
void relaxSweep(benchmark::State& state)
{
    const int side = int(state.range(0));
    Region region(side);
    const DataChannel rhs(ISize(side, side), ChannelF32);
    for (auto _ : state)
        benchmark::DoNotOptimize(RelaxPass(region.values, rhs, region.mask, nullptr).run(region.values.rect()));
    state.SetItemsProcessed(state.iterations() * side * side);
}

} // namespace

BENCHMARK(solve)->Name("PoissonSolve")->Arg(257)->Arg(1023)->Unit(benchmark::kMillisecond);
BENCHMARK(relaxSweep)->Name("RelaxPass")->Arg(257)->Arg(1023)->Unit(benchmark::kMicrosecond);
