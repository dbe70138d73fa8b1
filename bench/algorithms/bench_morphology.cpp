/*
 * Times a maximum and a minimum filter over a disc on a 4096 x 4096 plane of bytes and, where
 * OpenCV is built in, its dilation and erosion with an elliptical kernel of the same radius. Both
 * sides read one shared noise buffer and are held to one thread, so their times can be compared.
 * Operation and radius are template arguments, so the registrations at the end pick the cases.
 * Setup stays ahead of each timing loop, and results are counted in samples.
 */
#include "algorithms/morphology/CircleFilter.h"
#include "foundation/JobsPool.h"
#include "foundation/RectRegion.h"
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

constexpr int kSide = 4096;

// Noise: no megatile is uniform, so every sample is filtered (the worst case).
const std::vector<std::uint8_t>& noise()
{
    // Built on the first call and kept until the program ends. Callers ask for it before their
    // timing loop, so filling it is not timed; the fixed seed gives the same bytes in each run.
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> v(std::size_t(kSide) * kSide);
        std::mt19937 rng(11);
        for (auto& x : v)
            x = std::uint8_t(rng());
        return v;
    }();
    return data;
}

// Single-threaded figures: channel transfers would otherwise spread over the job pool.
void singleThreaded()
{
    Orvex::parallelChunkLimit = 1;
}

template <bool Max, int radius>
void BM_DiscOrvex(benchmark::State& state)
{
    singleThreaded();
    ds::DataChannel source(Orvex::ISize(kSide, kSide), ds::ChannelU8);
    ds::DataChannel destination(Orvex::ISize(kSide, kSide), ds::ChannelU8);
    ds::setData(source, source.rect(), noise().data(), kSide);
    for (auto _ : state) {
        // Made anew in each iteration, so that the filter starts from the full rectangle whatever
        // it does to the region it is handed.
        Orvex::RectRegion area(source.rect());
        if (Max)
            ds::maxFilterCircle(radius, source, destination, area, nullptr);
        else
            ds::minFilterCircle(radius, source, destination, area, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSide) * kSide);
}

#ifdef ORVEX_HAVE_OPENCV
template <bool Max, int radius>
void BM_DiscOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    // The Mat only wraps the shared buffer, without a copy; its constructor wants a non-const
    // pointer, hence the cast. Use it as a source only, or the other cases would read altered
    // noise.
    const cv::Mat source(kSide, kSide, CV_8UC1, const_cast<std::uint8_t*>(noise().data()));
    cv::Mat destination(kSide, kSide, CV_8UC1);
    // An odd side leaves a centre pixel, which the anchor (-1, -1) selects: radius 5 gives 11 x
    // 11, radius 25 gives 51 x 51.
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
    for (auto _ : state) {
        if (Max)
            cv::dilate(source, destination, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        else
            cv::erode(source, destination, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSide) * kSide);
}
#endif

} // namespace

BENCHMARK_TEMPLATE(BM_DiscOrvex, true, 5)->Name("DiscDilation/r5/scalar")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DiscOrvex, true, 25)->Name("DiscDilation/r25/scalar")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DiscOrvex, false, 5)->Name("DiscErosion/r5/scalar")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DiscOrvex, false, 25)->Name("DiscErosion/r25/scalar")->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_OPENCV
BENCHMARK_TEMPLATE(BM_DiscOpenCV, true, 5)->Name("DiscDilation/r5/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DiscOpenCV, true, 25)->Name("DiscDilation/r25/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DiscOpenCV, false, 5)->Name("DiscErosion/r5/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DiscOpenCV, false, 25)->Name("DiscErosion/r25/opencv")->Unit(benchmark::kMillisecond);
#endif
