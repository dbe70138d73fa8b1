// The repeat passes' count of near twins: one full neighbourhood (80 targets, sources clustered
// as the fronts lay them) against a run of candidates around them, scalar and SSE2.

#include "restore/engines/core_v3/detail/NearbyTwins.h"
#include "simd/SimdLevel.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::ns_Pentimore_v3;

namespace {

constexpr int kTargets = 80;
constexpr int kCandidates = 64;

// Both benchmarks run through here, and the generator always starts from seed 9, so the scalar and
// SSE2 functions are timed on identical points and their times compare directly.
void twins(benchmark::State& state, NearbyTwinsFunction f)
{
    std::mt19937 rng(9);
    std::vector<std::int32_t> sx(kTargets), sy(kTargets), px(kTargets), py(kTargets);
    for (int i = 0; i < kTargets; ++i) {
        sx[std::size_t(i)] = 500 + int(rng() % 12);
        sy[std::size_t(i)] = 700 + int(rng() % 12);
        // The remainder is cast to int before 4 is taken off: left unsigned, a remainder of 0 to 3
        // would wrap instead of giving an offset of -4 to -1.
        px[std::size_t(i)] = sx[std::size_t(i)] - (int(rng() % 9) - 4);
        py[std::size_t(i)] = sy[std::size_t(i)] - (int(rng() % 9) - 4);
    }
    std::vector<int> cx(kCandidates), cy(kCandidates);
    for (int k = 0; k < kCandidates; ++k) {
        // Candidates run from 494 to 517 and sources from 500 to 511, so the candidates reach 6
        // past the cluster on either side.
        cx[std::size_t(k)] = 494 + int(rng() % 24);
        cy[std::size_t(k)] = 694 + int(rng() % 24);
    }
    for (auto _ : state) {
        int sum = 0;
        for (int k = 0; k < kCandidates; ++k)
            sum += f(sx.data(), sy.data(), px.data(), py.data(), kTargets, cx[std::size_t(k)], cy[std::size_t(k)]);
        benchmark::DoNotOptimize(sum);
    }
    // Counts pairs of candidate and target, 64 * 80 = 5120 an iteration.
    state.SetItemsProcessed(state.iterations() * kCandidates * kTargets);
}

void BM_NearbyTwins_Scalar(benchmark::State& state) { twins(state, &nearbyTwinsScalar); }

void BM_NearbyTwins_SSE2(benchmark::State& state)
{
    if (Orvex::DataStorage::simdLevel() < 1) {
        state.SkipWithError("no SSE2");
        return;
    }
    twins(state, &nearbyTwinsSSE2);
}

} // namespace

BENCHMARK(BM_NearbyTwins_Scalar);
BENCHMARK(BM_NearbyTwins_SSE2);
