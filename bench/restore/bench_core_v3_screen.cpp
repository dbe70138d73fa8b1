// The quick test of ImageRestorerImpl1's full search: one target row against four
// candidate rows, odd lengths (tails) and unaligned candidate rows, all known or with a mask.

#include "restore/engines/core_v3/detail/ScreenRow.h"
#include "simd/SimdLevel.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::ns_Pentimore_v3;

namespace {

// Input for one row length. The fixed seed gives the scalar and SSE2 runs identical data for the
// same count.
struct Rows
{
    explicit Rows(int count)
    {
        std::mt19937 rng(4);
        // Rounds up to a multiple of four: 25 becomes 28, while 28 stays 28. Only the first count
        // weights are filled below, so the padding keeps weight 0.
        const std::size_t padded = std::size_t((count + 3) & ~3);
        target.resize(padded);
        weights.assign(padded, 0.0f);
        for (std::uint32_t& t : target)
            t = std::uint32_t(rng());
        for (int i = 0; i < count; ++i)
            weights[std::size_t(i)] = float(rng() % 1000 + 1) * 1e-6f;
        for (int j = 0; j < 4; ++j) {
            // The spare element leaves count entries when screen4 starts at index 1.
            candidate[j].resize(std::size_t(count) + 1);
            mask[j].resize(std::size_t(count) + 1);
            for (std::uint32_t& c : candidate[j])
                c = std::uint32_t(rng());
            // About one entry in four becomes 255.
            for (std::uint8_t& m : mask[j])
                m = rng() % 4 ? 0 : 255;
        }
    }
    std::vector<std::uint32_t> target, candidate[4];
    std::vector<float> weights;
    std::vector<std::uint8_t> mask[4];
};

void screen4(benchmark::State& state, ScreenRow4Function f)
{
    const int count = int(state.range(0));
    const bool masked = state.range(1) != 0;
    Rows rows(count);
    const std::uint32_t* c[4];
    const std::uint8_t* m[4];
    for (int j = 0; j < 4; ++j) {
        c[j] = rows.candidate[j].data() + 1; // unaligned
        // Null pointers select the unmasked case; the mask is shifted like its candidate row, so
        // the indices still match.
        m[j] = masked ? rows.mask[j].data() + 1 : nullptr;
    }
    float sums[4], weights[4];
    for (auto _ : state) {
        f(c, m, 0, rows.target.data(), rows.weights.data(), count, sums, weights);
        benchmark::DoNotOptimize(sums);
        benchmark::DoNotOptimize(weights);
    }
    // An item is one candidate pixel, so a call with count 25 counts as 100 and rates compare
    // across lengths.
    state.SetItemsProcessed(state.iterations() * 4 * count);
}

void BM_Screen4_scalar(benchmark::State& state) { screen4(state, &screenRow4Scalar); }
void BM_Screen4_sse2(benchmark::State& state)
{
    if (Orvex::DataStorage::simdLevel() < 1) {
        // SkipWithError does not leave the function, hence the return.
        state.SkipWithError("no SSE2");
        return;
    }
    screen4(state, &screenRow4SSE2);
}

void screenArgs(benchmark::internal::Benchmark* b)
{
    // Modulo four these leave 1, 0, 3 and 1, so 28 is the length without a tail.
    for (int count : {25, 28, 51, 101})
        for (int masked : {0, 1})
            b->Args({count, masked});
}

} // namespace

BENCHMARK(BM_Screen4_scalar)->Name("screenRow4/scalar")->Apply(screenArgs);
BENCHMARK(BM_Screen4_sse2)->Name("screenRow4/sse2")->Apply(screenArgs);
