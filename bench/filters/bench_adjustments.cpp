// Per-channel adjustments, the 3D LUT and the histograms on a 24 MP 8-bit RGB plane, one run
// each: levels, curves, posterize and hue/saturation (ours) beside OpenCV's cv::LUT on the same pixels
// interleaved (levels/opencv, curves/opencv on as many threads as our pool, and the
// *_one_thread cases on one thread on both sides), the
// photo filter and colour balance (with kept luminosity, on the pool and on one thread), the
// tetrahedral 33-point 3D LUT beside OpenColorIO's CPU processor (one thread each,
// lut3d_tetrahedral_33_one_thread), and the three channel histograms beside cv::calcHist
// (histogram_rgb/opencv). items_processed counts pixels on both sides.

#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/lut/LutApply.h"
#include "filters/adjustments/lut/LutTable.h"
#include "filters/adjustments/stats/HistogramData.h"
#include "storage/ChannelRegions.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "foundation/JobsPool.h"

#include <benchmark/benchmark.h>

#ifdef ORVEX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#ifdef ORVEX_HAVE_OCIO
#include <OpenColorIO/OpenColorIO.h>
#endif

#include <cmath>
#include <memory>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;

namespace {

constexpr int kWidth = 6000, kHeight = 4000; // 24 MP

// The plane is built on the first call and shared by the cases that call this function. Callers
// get a reference, not a copy, so whatever a run writes stays in the plane for the runs after it.
PixelPlane& photo()
{
    static PixelPlane plane = [] {
        // The mask 0x1C has bits 2, 3 and 4 set, which are the channels the loop below fills
        // through ChannelId(2 + c). Mask and offset must change together.
        PixelPlane p(0x1Cu, ChannelU8, ISize(kWidth, kHeight));
        std::vector<uint8_t> row(size_t(kWidth) * kHeight);
        for (int c = 0; c < 3; ++c) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t((i * (7 + c * 5) + i / kWidth * 3) & 0xFF);
            // The buffer is refilled for the next channel and freed when the lambda ends, so this
            // relies on setData having taken the bytes by the time it returns.
            setData(*p.channelRW(ChannelId(2 + c)), p.rect(), row.data(), unsigned(kWidth));
        }
        return p;
    }();
    return plane;
}

// The plane is passed as both source and destination, so the adjustment works in place and a
// second call starts from the result of the first.
void applyAll(const Adjustment& a, PixelPlane& plane)
{
    ChannelRegions regions;
    regions.add(0x1Cu, plane.rect());
    // The holder is new in each call, so nothing put into it carries over to another run, and any
    // work to fill it counts in the measured time.
    PrecalcHolder context;
    a.Apply(plane, plane, regions, 0, nullptr, context);
}

// One object serves the two levels cases of ours and, through levelsTable, the OpenCV ones. A
// setting changed here therefore changes on both sides of the comparison. Only channels[0] is set,
// which is also the entry levelsTable reads.
Adjustment_Levels& levelsCase()
{
    static Adjustment_Levels levels = [] {
        Adjustment_Levels l;
        l.channels[0].SrcDark = 0.1f;
        l.channels[0].Gamma = 1.4f;
        return l;
    }();
    return levels;
}

// Shared in the same way as levelsCase, with curvesTable as the link to OpenCV. The four points
// rise in both numbers, and the ends sit at 0.05 and 0.95, so the curve is not the identity
// anywhere near black or white.
Adjustment_Curves& curvesCase()
{
    static Adjustment_Curves curves = [] {
        Adjustment_Curves c;
        c.channels[0].points = {{0, 0.05f}, {0.3f, 0.45f}, {0.7f, 0.8f}, {1, 0.95f}};
        return c;
    }();
    return curves;
}

// One run of an adjustment over the photo, on the pool or on this thread alone.
void runOurs(benchmark::State& state, const Adjustment& a, bool oneThread)
{
    // Fetching the plane before the loop keeps its first-time construction out of the measured
    // time.
    PixelPlane& plane = photo();
    // The scope lasts until the function returns and so covers the whole loop. With oneThread
    // false the pointer stays null and the pool is used as usual.
    std::unique_ptr<JobsPool::InlineScope> one(oneThread ? new JobsPool::InlineScope : nullptr);
    for (auto _ : state)
        applyAll(a, plane);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_LevelsOurs(benchmark::State& state)
{
    runOurs(state, levelsCase(), false);
}
// Real time is needed because the default measure is the CPU time of the calling thread, which
// would leave out work done by the pool's threads. The one-thread cases use it too, so that the
// figures can be set side by side.
BENCHMARK(BM_LevelsOurs)->Name("levels/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelsOursOneThread(benchmark::State& state)
{
    runOurs(state, levelsCase(), true);
}
BENCHMARK(BM_LevelsOursOneThread)->Name("levels_one_thread/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurvesOurs(benchmark::State& state)
{
    runOurs(state, curvesCase(), false);
}
BENCHMARK(BM_CurvesOurs)->Name("curves/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurvesOursOneThread(benchmark::State& state)
{
    runOurs(state, curvesCase(), true);
}
BENCHMARK(BM_CurvesOursOneThread)->Name("curves_one_thread/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PosterizeOurs(benchmark::State& state)
{
    // The settings are local because no other case has to share them, unlike those of levels and
    // curves.
    Adjustment_Posterize posterize;
    posterize.levels = 6;
    PixelPlane& plane = photo();
    for (auto _ : state)
        applyAll(posterize, plane);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_PosterizeOurs)->Name("posterize/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HueSaturationOurs(benchmark::State& state)
{
    Adjustment_HueSaturation hs;
    hs.params.ranges[0].hue = 0.4f;
    hs.params.ranges[0].saturation = 0.2f;
    hs.params.ranges[1].hue = 0.5f;
    PixelPlane& plane = photo();
    for (auto _ : state)
        applyAll(hs, plane);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_HueSaturationOurs)->Name("hue_saturation/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both photo filter cases take their settings from here, so they differ in threading and not in
// parameters.
Adjustment_PhotoFilter& photoFilterCase()
{
    static Adjustment_PhotoFilter filter = [] {
        Adjustment_PhotoFilter f;
        f.params.filterType = 3;
        f.params.density = 70;
        f.params.preserveLuminosity = true;
        return f;
    }();
    return filter;
}

// Shared by the pool and the one-thread case for the same reason as photoFilterCase.
Adjustment_ColorBalance& colorBalanceCase()
{
    static Adjustment_ColorBalance balance = [] {
        Adjustment_ColorBalance b;
        b.params.shifts = {-30, 50, 10, 70, 0, -80, 40, -60, 25};
        b.params.preserveLuminosity = true;
        return b;
    }();
    return balance;
}

void BM_PhotoFilterOurs(benchmark::State& state)
{
    runOurs(state, photoFilterCase(), false);
}
BENCHMARK(BM_PhotoFilterOurs)->Name("photo_filter/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhotoFilterOursOneThread(benchmark::State& state)
{
    runOurs(state, photoFilterCase(), true);
}
BENCHMARK(BM_PhotoFilterOursOneThread)
    ->Name("photo_filter_one_thread/ours")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ColorBalanceOurs(benchmark::State& state)
{
    runOurs(state, colorBalanceCase(), false);
}
BENCHMARK(BM_ColorBalanceOurs)->Name("color_balance/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorBalanceOursOneThread(benchmark::State& state)
{
    runOurs(state, colorBalanceCase(), true);
}
BENCHMARK(BM_ColorBalanceOursOneThread)
    ->Name("color_balance_one_thread/ours")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef ORVEX_HAVE_OPENCV
// cv::LUT over the same pixels interleaved with one 8-bit table for all three channels, on as
// many threads as our pool has, or on one.
void runOpenCv(benchmark::State& state, const std::vector<uint8_t>& own, bool oneThread)
{
    // Here x counts bytes of an interleaved line, 18000 of them, not pixels. The pattern has its
    // own formula: the byte at x = 1, y = 1 is 7 + 3 = 10. Filling happens before the loop and is
    // not timed.
    cv::Mat image(kHeight, kWidth, CV_8UC3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x)
            image.ptr<uint8_t>(y)[x] = uint8_t((x * 7 + y * 3) & 0xFF);
    // cv::LUT accepts a table with one channel or with as many as the image. The three-channel
    // form is used, with the same value repeated. The loop reads entries 0 to 255, so own must
    // hold at least 256.
    cv::Mat table(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        table.at<cv::Vec3b>(0, i) = cv::Vec3b(own[size_t(i)], own[size_t(i)], own[size_t(i)]);
    // OpenCV's thread count is a setting of the whole process. It is put back after the loop,
    // otherwise a one-thread case would slow down the OpenCV cases that run later.
    const int saved = cv::getNumThreads();
    cv::setNumThreads(oneThread ? 1 : JobsPool::instance().threadCount());
    // Declared outside the loop so that, with more than one iteration, OpenCV can reuse the
    // buffer, as the size and type stay the same.
    cv::Mat out;
    for (auto _ : state) {
        cv::LUT(image, table, out);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(saved);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// The table comes from our own adjustment, so cv::LUT applies the same mapping. It is computed as
// an argument of runOpenCv, before any timing starts.
std::vector<uint8_t> levelsTable()
{
    return Adjustment_Levels::table<uint8_t>(levelsCase().channels[0], false);
}

// Adjustment_Curves reads its table through lookup, so the mapping is sampled once for each of the
// 256 byte values. That gives the plain byte-indexed form runOpenCv needs, without relying on how
// the curve table is laid out.
std::vector<uint8_t> curvesTable()
{
    const auto table = Adjustment_Curves::table<uint8_t>(curvesCase().channels[0]);
    std::vector<uint8_t> own(256);
    for (int i = 0; i < 256; ++i)
        own[size_t(i)] = Adjustment_Curves::lookup(table, uint8_t(i));
    return own;
}

void BM_LevelsOpenCv(benchmark::State& state)
{
    runOpenCv(state, levelsTable(), false);
}
BENCHMARK(BM_LevelsOpenCv)->Name("levels/opencv")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelsOpenCvOneThread(benchmark::State& state)
{
    runOpenCv(state, levelsTable(), true);
}
BENCHMARK(BM_LevelsOpenCvOneThread)->Name("levels_one_thread/opencv")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurvesOpenCv(benchmark::State& state)
{
    runOpenCv(state, curvesTable(), false);
}
BENCHMARK(BM_CurvesOpenCv)->Name("curves/opencv")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurvesOpenCvOneThread(benchmark::State& state)
{
    runOpenCv(state, curvesTable(), true);
}
BENCHMARK(BM_CurvesOpenCvOneThread)->Name("curves_one_thread/opencv")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// A 33-point grid bending every channel: sqrt of red, square of green, blue mixed with red.
float bent(int axis, float r, float g, float b)
{
    // Inputs from 0 to 1 give results from 0 to 1, since the blue weights add up to 1. For example
    // red 0.25 becomes 0.5, green 0.5 becomes 0.25, and blue 0.5 with red 1 becomes 0.65.
    return axis == 0 ? std::sqrt(r) : axis == 1 ? g * g : 0.7f * b + 0.3f * r;
}

const cLUT_1D3_3D& lutTable()
{
    static const cLUT_1D3_3D table = [] {
        cLUT_1D3_3D t;
        // The size must be set before the pointer is taken, because the loops write 33 * 33 * 33 *
        // 3 = 107811 floats through it.
        t.resize3D(33);
        float* v = t.grid.values().data();
        // Red is the slowest index and blue the fastest, with three floats per node: node (1, 2,
        // 3) starts at ((33 + 2) * 33 + 3) * 3 = 3474. Dividing by 32, the number of steps between
        // 33 points, puts the last node exactly at 1.
        for (int r = 0; r < 33; ++r)
            for (int g = 0; g < 33; ++g)
                for (int b = 0; b < 33; ++b)
                    for (int c = 0; c < 3; ++c)
                        v[((r * 33 + g) * 33 + b) * 3 + c] = bent(c, r / 32.0f, g / 32.0f, b / 32.0f);
        t.gridActive = true;
        return t;
    }();
    return table;
}

// The last argument of applyLutTable picks the interpolation, and false is the tetrahedral one
// named in the benchmark. Source and destination are the same plane, as in applyAll.
void BM_Lut3DOurs(benchmark::State& state)
{
    PixelPlane& plane = photo();
    for (auto _ : state)
        applyLutTable(plane, plane, RectRegion(plane.rect()), lutTable(), false);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Lut3DOurs)->Name("lut3d_tetrahedral_33/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lut3DOursOneThread(benchmark::State& state)
{
    PixelPlane& plane = photo();
    // Must stay alive during the loop, as it is what keeps the work on this thread.
    JobsPool::InlineScope one;
    for (auto _ : state)
        applyLutTable(plane, plane, RectRegion(plane.rect()), lutTable(), false);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Lut3DOursOneThread)
    ->Name("lut3d_tetrahedral_33_one_thread/ours")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef ORVEX_HAVE_OCIO
void BM_Lut3DOcio(benchmark::State& state)
{
    namespace OCIO = OCIO_NAMESPACE;
    // The nodes use the same bent function and the same division by 32 as lutTable, so both
    // engines evaluate the same cube. setValue takes the three indices, so the memory order of the
    // grid does not matter here.
    auto lut = OCIO::Lut3DTransform::Create(33);
    for (int r = 0; r < 33; ++r)
        for (int g = 0; g < 33; ++g)
            for (int b = 0; b < 33; ++b)
                lut->setValue(unsigned(r), unsigned(g), unsigned(b), bent(0, r / 32.0f, g / 32.0f, b / 32.0f),
                              bent(1, r / 32.0f, g / 32.0f, b / 32.0f), bent(2, r / 32.0f, g / 32.0f, b / 32.0f));
    // This has to come before getProcessor, which builds the processor from the transform as it is
    // at that moment.
    lut->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    // A raw config is enough, because the transform is passed directly and no named colour space
    // is looked up.
    const auto processor = OCIO::Config::CreateRaw()->getProcessor(lut);
    // The input and output depths fixed here must agree with the depth given to the image
    // description in the loop.
    const auto cpu = processor->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_UINT8, OCIO::BIT_DEPTH_UINT8,
                                                         OCIO::OPTIMIZATION_DEFAULT);
    std::vector<uint8_t> image(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t((i * 7 + i / (size_t(kWidth) * 3) * 3) & 0xFF);
    for (auto _ : state) {
        // The strides are in bytes: 1 between channels, 3 between pixels and 18000 between lines.
        // With a single description the transform writes over its input, as our side does. apply
        // runs on the calling thread, so no thread limit is set.
        OCIO::PackedImageDesc desc(image.data(), kWidth, kHeight, 3, OCIO::BIT_DEPTH_UINT8, 1, 3, kWidth * 3);
        cpu->apply(desc);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Lut3DOcio)
    ->Name("lut3d_tetrahedral_33_one_thread/ocio")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

void BM_HistogramOurs(benchmark::State& state)
{
    PixelPlane& plane = photo();
    for (auto _ : state) {
        // A new object in each iteration means no counts from an earlier run can be reused, and
        // its setup is part of the time.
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
    // The upper bound is exclusive in OpenCV, so 0 to 256 over 256 bins gives one bin per byte
    // value, with 255 included.
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    // One call per channel gives three separate histograms. Naming all three channels in one call
    // would produce a single joint histogram in three dimensions.
    for (auto _ : state)
        for (int c = 0; c < 3; ++c) {
            cv::Mat hist;
            cv::calcHist(&image, 1, &c, cv::Mat(), hist, 1, &size, ranges);
            benchmark::DoNotOptimize(hist.data);
        }
    // Pixels are counted once although the image is scanned for three channels: 24 million per
    // iteration, not 72 million, as on our side.
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_HistogramOpenCv)->Name("histogram_rgb/opencv")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
