// Per-channel adjustments, the 3D LUT and the histograms on a 24 MP 8-bit RGB plane, one run
// each: levels and posterize (ours) beside OpenCV's cv::LUT on the same pixels interleaved
// (levels/opencv), the tetrahedral 33-point 3D LUT, and the three channel histograms beside
// cv::calcHist (histogram_rgb/opencv). items_processed counts pixels on both sides.

#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/lut/LutApply.h"
#include "filters/adjustments/lut/LutTable.h"
#include "filters/adjustments/stats/HistogramData.h"
#include "storage/ChannelRegions.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <benchmark/benchmark.h>

#ifdef ORVEX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <cmath>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;

namespace {

constexpr int kWidth = 6000, kHeight = 4000; // 24 MP

PixelPlane& photo()
{
    static PixelPlane plane = [] {
        PixelPlane p(0x1Cu, ChannelU8, ISize(kWidth, kHeight));
        std::vector<uint8_t> row(size_t(kWidth) * kHeight);
        for (int c = 0; c < 3; ++c) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t((i * (7 + c * 5) + i / kWidth * 3) & 0xFF);
            setData(*p.channelRW(ChannelId(2 + c)), p.rect(), row.data(), unsigned(kWidth));
        }
        return p;
    }();
    return plane;
}

void applyAll(const Adjustment& a, PixelPlane& plane)
{
    ChannelRegions regions;
    regions.add(0x1Cu, plane.rect());
    AdjustContext context;
    a.Apply(plane, plane, regions, 0, context);
}

void BM_LevelsOurs(benchmark::State& state)
{
    Adjustment_Levels levels;
    levels.channels[0].SrcDark = 0.1f;
    levels.channels[0].Gamma = 1.4f;
    PixelPlane& plane = photo();
    for (auto _ : state)
        applyAll(levels, plane);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_LevelsOurs)->Name("levels/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PosterizeOurs(benchmark::State& state)
{
    Adjustment_Posterize posterize;
    posterize.levels = 6;
    PixelPlane& plane = photo();
    for (auto _ : state)
        applyAll(posterize, plane);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_PosterizeOurs)->Name("posterize/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORVEX_HAVE_OPENCV
void BM_LevelsOpenCv(benchmark::State& state)
{
    cv::Mat image(kHeight, kWidth, CV_8UC3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x)
            image.ptr<uint8_t>(y)[x] = uint8_t((x * 7 + y * 3) & 0xFF);
    cv::Mat table(1, 256, CV_8UC3);
    const auto own = Adjustment_Levels::table<uint8_t>(Adjustment_Levels::sChannelParams{0.1f, 1, 1.4f, 0, 1}, false);
    for (int i = 0; i < 256; ++i)
        table.at<cv::Vec3b>(0, i) = cv::Vec3b(own[size_t(i)], own[size_t(i)], own[size_t(i)]);
    cv::Mat out;
    for (auto _ : state) {
        cv::LUT(image, table, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_LevelsOpenCv)->Name("levels/opencv")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_Lut3DOurs(benchmark::State& state)
{
    cLUT_1D3_3D table;
    table.resize3D(33);
    for (float& v : table.grid.values())
        v = std::sqrt(v);
    table.gridActive = true;
    PixelPlane& plane = photo();
    for (auto _ : state)
        applyLutTable(plane, plane, RectRegion(plane.rect()), table, false);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Lut3DOurs)->Name("lut3d_tetrahedral_33/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistogramOurs(benchmark::State& state)
{
    PixelPlane& plane = photo();
    for (auto _ : state) {
        HistogramData h;
        h.setChannels(0x1Cu);
        h.update(plane);
        benchmark::DoNotOptimize(h.histogram(0).counts.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_HistogramOurs)->Name("histogram_rgb/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORVEX_HAVE_OPENCV
void BM_HistogramOpenCv(benchmark::State& state)
{
    cv::Mat image(kHeight, kWidth, CV_8UC3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x)
            image.ptr<uint8_t>(y)[x] = uint8_t((x * 7 + y * 3) & 0xFF);
    const int size = 256;
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    for (auto _ : state)
        for (int c = 0; c < 3; ++c) {
            cv::Mat hist;
            cv::calcHist(&image, 1, &c, cv::Mat(), hist, 1, &size, ranges);
            benchmark::DoNotOptimize(hist.data);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_HistogramOpenCv)->Name("histogram_rgb/opencv")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
