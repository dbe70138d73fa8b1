#include "algorithms/blur/GaussianBlur.h"
#include "algorithms/blur/detail/BlurDirection.h"
#include "algorithms/blur/BoxBlurPass.h"
#include "algorithms/blur/BoxPassChain.h"
#include "algorithms/blur/GaussianBlurWorkspace.h"
#include "foundation/JobsPool.h"
#include "simd/SimdLevel.h"
#include "storage/DataChannel.h"

#include <benchmark/benchmark.h>

#ifdef ORVEX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace ds = Orvex::DataStorage;

namespace {

constexpr int kBlurSide = 4096;

const std::vector<std::uint8_t>& blurNoise()
{
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> v(std::size_t(kBlurSide) * kBlurSide);
        std::mt19937 rng(23);
        for (auto& x : v)
            x = std::uint8_t(rng());
        return v;
    }();
    return data;
}

// Noise: no tile is uniform, every sample is filtered. Mask: a disc of 255 on 0, so that most
// tiles are deep inside one of the two runs.
ds::DataChannel blurSource(bool mask)
{
    ds::DataChannel c(Orvex::ISize(kBlurSide, kBlurSide), ds::ChannelU8);
    if (!mask) {
        ds::setData(c, c.rect(), blurNoise().data(), kBlurSide);
        return c;
    }
    std::vector<std::uint8_t> v(std::size_t(kBlurSide) * kBlurSide);
    const long long r = kBlurSide / 3, m = kBlurSide / 2;
    for (int y = 0; y < kBlurSide; ++y)
        for (int x = 0; x < kBlurSide; ++x)
            v[std::size_t(y) * kBlurSide + std::size_t(x)] = (x - m) * (x - m) + (y - m) * (y - m) < r * r ? 255 : 0;
    ds::setData(c, c.rect(), v.data(), kBlurSide);
    return c;
}

// sse2: the processor's level (the four-lane passes); scalar: capped at 0. One thread: the
// channel transfers would otherwise spread over the job pool.
void BM_GaussianBlur(benchmark::State& state, bool sse2, bool mask)
{
    Orvex::parallelChunkLimit = 1;
    ds::setSimdLevelOverride(sse2 ? -1 : 0);
    const ds::DataChannel source = blurSource(mask);
    ds::DataChannel destination(source.size(), ds::ChannelU8);
    const float sigma = float(state.range(0));
    for (auto _ : state) {
        ds::gaussianBlur(source, destination, sigma, sigma, source.rect(), source.rect(), nullptr, true);
        benchmark::ClobberMemory();
    }
    ds::setSimdLevelOverride(-1);
    state.SetItemsProcessed(state.iterations() * kBlurSide * kBlurSide);
}

#ifdef ORVEX_HAVE_OPENCV
void BM_GaussianBlurOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat source(kBlurSide, kBlurSide, CV_8U, const_cast<std::uint8_t*>(blurNoise().data()));
    cv::Mat destination;
    const double sigma = double(state.range(0));
    for (auto _ : state) {
        cv::GaussianBlur(source, destination, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlurSide * kBlurSide);
}
#endif

// One box pass down one tile column (64 lanes) of a 4096-row block, the form the blur runs:
// a ring of 512 lines in, another out (or transposed into a 64 x 64 tile per tile row, as the
// last pass writes). The argument is the radius.
void BM_BoxBlurPass(benchmark::State& state, bool sse2, bool transposed)
{
    constexpr int kRows = 4096, kRing = 512, kLanes = 64;
    const int radius = int(state.range(0));
    ds::BoxParams p = ds::gaussBoxSizes(0.0f, 3);
    p.radius = radius;
    p.innerOnly = 0.25f / float(radius);
    p.outer = 0.5f / float(2 * radius + 1);
    p.inner = p.innerOnly + p.outer;
    auto block = [](size_t n) {
        float* f = static_cast<float*>(std::aligned_alloc(64, n * sizeof(float)));
        std::mt19937 rng(5);
        for (size_t i = 0; i < n; ++i)
            f[i] = float(rng() & 255);
        return f;
    };
    float* a = block(size_t(kRing) * kLanes);
    // Offset so that a pass never writes where it reads modulo the page size.
    float* b = block(size_t(kRing) * kLanes + 64);
    float* tile = block(64 * 64);
    alignas(64) float sums[kLanes] = {};
    const ds::LineRing in{a, kRows, kRing, kLanes, 0};
    const ds::LineRing out{b + 32, kRows, kRing, kLanes, 0};
    const ds::BoxBlurPassFn pass = sse2 ? ds::boxBlurPass4 : ds::boxBlurPass;
    for (auto _ : state) {
        ds::boxBlurInit(in, sums, p, 0, kLanes);
        for (int j = 0; j < kRows; j += 64) {
            const ds::LineRing t{tile, 64, 64, 64, j};
            pass(in, transposed ? t : out, sums, p, j, j + 64, kLanes, transposed);
        }
        benchmark::DoNotOptimize(sums);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kLanes);
    std::free(a);
    std::free(b);
    std::free(tile);
}

// The three passes in step down one tile column of a 4096-row block (argument: sigma), as the
// blur runs them: input from a ring of 512 lines, the last pass into one tile per tile row.
void BM_BoxPassChain(benchmark::State& state, bool fused)
{
    constexpr int kRows = 4096, kRing = 512, kLanes = 64;
    const ds::BoxParams p = ds::gaussBoxSizes(float(state.range(0)), 3);
    const int ring = ds::BoxPassChain::ringRows(p, kRows);
    std::vector<float*> blocks;
    auto block = [&](size_t n) {
        float* f = static_cast<float*>(std::aligned_alloc(64, n * sizeof(float)));
        std::mt19937 rng(5);
        for (size_t i = 0; i < n; ++i)
            f[i] = float(rng() & 255);
        blocks.push_back(f);
        return f;
    };
    float* a = block(size_t(kRing) * kLanes);
    float* rings = block(size_t(2) * size_t(ring) * kLanes);
    float* sums = block(3 * kLanes);
    float* tile = block(64 * 64);
    const ds::LineRing in{a, kRows, kRing, kLanes, 0};
    for (auto _ : state) {
        ds::BoxPassChain chain(p, kRows, kLanes, rings, sums, ds::selectBoxBlurPass(),
                               fused ? ds::selectBoxChainStep() : nullptr);
        for (int j = 64; j <= kRows; j += 64)
            chain.advance(in, ds::LineRing{tile, 64, 64, 64, j - 64}, j);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kLanes);
    for (float* f : blocks)
        std::free(f);
}

// Each direction of the blur on its own (argument: sigma): the source's columns into the
// transposed float channel, and that channel's columns back into bytes.
void BM_BlurDirection(benchmark::State& state, bool second)
{
    Orvex::parallelChunkLimit = 1;
    const ds::DataChannel source = blurSource(false);
    ds::DataChannel intermediate(source.size(), ds::ChannelF32);
    ds::DataChannel destination(source.size(), ds::ChannelU8);
    const Orvex::IRect tiles(0, 0, kBlurSide / 64, kBlurSide / 64);
    ds::GaussianBlurWorkspace workspace(source.size(), tiles, true);
    ds::BlurDirectionArgs a;
    a.params = ds::gaussBoxSizes(float(state.range(0)), 3);
    a.workspace = &workspace;
    a.work = source.rect();
    a.outClip = source.rect();
    a.input = &source;
    a.output = &intermediate;
    ds::boxBlurAxisPass(a);
    if (second) {
        a.input = &intermediate;
        a.output = &destination;
        a.clamp = true;
    }
    for (auto _ : state) {
        const bool ok = ds::boxBlurAxisPass(a);
        if (!ok)
            state.SkipWithError("the direction failed");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlurSide * kBlurSide);
}

} // namespace

BENCHMARK_CAPTURE(BM_GaussianBlur, noise_scalar, false, false)->Name("GaussianBlur/s10/scalar")->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, noise_sse2, true, false)->Name("GaussianBlur/s10/sse2")->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, noise_scalar, false, false)->Name("GaussianBlur/s2/scalar")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, noise_sse2, true, false)->Name("GaussianBlur/s2/sse2")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, mask_scalar, false, true)->Name("GaussianBlurMask/s10/scalar")->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, mask_sse2, true, true)->Name("GaussianBlurMask/s10/sse2")->Arg(10)->Unit(benchmark::kMillisecond);
// The sweep over sigma, one case per sigma: ours beside the reference on the same noise.
const int kSigmaCases = [] {
    for (int sigma : {1, 2, 3, 5, 10, 50}) {
        const std::string name = "GaussianBlur/s" + std::to_string(sigma);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_GaussianBlur, true, false)
            ->Arg(sigma)->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_OPENCV
        benchmark::RegisterBenchmark((name + "/opencv").c_str(), BM_GaussianBlurOpenCV)
            ->Arg(sigma)->Unit(benchmark::kMillisecond);
#endif
    }
    return 0;
}();
BENCHMARK_CAPTURE(BM_BoxBlurPass, scalar, false, false)->Name("BoxBlurPass/scalar")->Arg(1)->Arg(10);
BENCHMARK_CAPTURE(BM_BoxBlurPass, sse2, true, false)->Name("BoxBlurPass/sse2")->Arg(1)->Arg(2)->Arg(10)->Arg(50);
BENCHMARK_CAPTURE(BM_BoxBlurPass, sse2_transposed, true, true)->Name("BoxBlurPass/sse2_transposed")->Arg(1)->Arg(10);
BENCHMARK_CAPTURE(BM_BoxPassChain, passes, false)->Name("BoxPassChain/passes")->Arg(1)->Arg(3)->Arg(10);
BENCHMARK_CAPTURE(BM_BoxPassChain, fused, true)->Name("BoxPassChain/fused")->Arg(1)->Arg(2)->Arg(3)->Arg(10);
BENCHMARK_CAPTURE(BM_BlurDirection, first, false)->Name("BlurDirection/first")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlurDirection, second, true)->Name("BlurDirection/second")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
