#include "algorithms/blur/GaussianBlur.h"
#include "foundation/JobsPool.h"
#include "simd/SimdLevel.h"
#include "storage/DataChannel.h"

#include <benchmark/benchmark.h>

#ifdef ORVEX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <cstdint>
#include <random>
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

} // namespace

BENCHMARK_CAPTURE(BM_GaussianBlur, noise_scalar, false, false)->Name("GaussianBlur/s10/scalar")->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, noise_sse2, true, false)->Name("GaussianBlur/s10/sse2")->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, noise_scalar, false, false)->Name("GaussianBlur/s2/scalar")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, noise_sse2, true, false)->Name("GaussianBlur/s2/sse2")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, mask_scalar, false, true)->Name("GaussianBlurMask/s10/scalar")->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, mask_sse2, true, true)->Name("GaussianBlurMask/s10/sse2")->Arg(10)->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_OPENCV
BENCHMARK(BM_GaussianBlurOpenCV)->Name("GaussianBlur/s10/opencv")->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianBlurOpenCV)->Name("GaussianBlur/s2/opencv")->Arg(2)->Unit(benchmark::kMillisecond);
#endif
