#include "restore/engines/core/detail/CoarseSquareCost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// Squares of radius p (range(0)) at random pairs of centres on a 200 x 150 plane of smooth cells
// with noise, as the reduced fill's matching rates them. range(1) = 1: each bound is the median
// cost of the pairs, so about half the squares stop early; 0: no bound.
void runCost(benchmark::State& state, CoarseSquareCostFunction cost)
{
    const int w = 200, h = 150, p = int(state.range(0));
    std::mt19937 rng(5);
    std::vector<std::uint8_t> plane(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                plane[(std::size_t(y) * w + x) * 3 + c] = std::uint8_t((x * (c + 1) + y * 2 + int(rng() % 32)) & 255);
    struct Pair
    {
        const std::uint8_t *a, *b;
    };
    std::vector<Pair> pairs(4096);
    const int side = 2 * p + 1;
    for (Pair& q : pairs) {
        const auto corner = [&] {
            return &plane[(std::size_t(rng() % unsigned(h - side)) * w + rng() % unsigned(w - side)) * 3];
        };
        q = {corner(), corner()};
    }
    const std::size_t stride = std::size_t(w) * 3;
    int bound = INT_MAX;
    if (state.range(1)) {
        std::vector<int> full;
        for (const Pair& q : pairs)
            full.push_back(coarseSquareCostScalar(q.a, q.b, side * 3, side, stride, INT_MAX));
        std::nth_element(full.begin(), full.begin() + full.size() / 2, full.end());
        bound = full[full.size() / 2];
    }
    for (auto _ : state) {
        int total = 0;
        for (const Pair& q : pairs)
            total += cost(q.a, q.b, side * 3, side, stride, bound) & 1;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(pairs.size()));
}

void BM_CoarseSquareCost_scalar(benchmark::State& state) { runCost(state, &coarseSquareCostScalar); }
void BM_CoarseSquareCost_sse2(benchmark::State& state) { runCost(state, &coarseSquareCostSSE2); }

void costArgs(benchmark::internal::Benchmark* b) { b->ArgsProduct({{2, 5, 10}, {0, 1}})->ArgNames({"p", "bound"}); }

} // namespace

BENCHMARK(BM_CoarseSquareCost_scalar)->Name("coarseSquareCost/scalar")->Apply(costArgs);
BENCHMARK(BM_CoarseSquareCost_sse2)->Name("coarseSquareCost/sse2")->Apply(costArgs);
