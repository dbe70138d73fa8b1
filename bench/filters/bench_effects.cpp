// The layer effects on a 24 MP 8-bit layer, one run each on one thread: a drop shadow of size 50
// (spread 0, so the work is a blur of sigma 20 and a move) beside OpenCV's GaussianBlur and
// warpAffine of the same transparency (drop_shadow_50/opencv), and a 10-pixel outer stroke
// beside OpenCV's exact distance transform and a threshold (stroke_10/opencv); the stroke again
// through a scratch owner that an earlier render filled, as the compositor keeps it between
// renders (stroke_10/ours_kept_owner). items_processed counts pixels on both sides.

#include "document/core/BufferMgr.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_DropShadow.h"
#include "foundation/JobsPool.h"
#include "storage/ChannelId.h"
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

constexpr int kWidth = 6000, kHeight = 4000;  // 24 MP

// A transparency of discs and soft rings over the whole layer: few uniform tiles to skip.
const std::vector<uint8_t>& shapes()
{
    static const std::vector<uint8_t> a = [] {
        std::vector<uint8_t> v(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double s = std::sin(x * 0.013) * std::cos(y * 0.017) + std::sin((x + y) * 0.0041);
                v[size_t(y) * kWidth + size_t(x)] = uint8_t(s > 0.2 ? 255 : s > 0 ? int(s * 1275) : 0);
            }
        return v;
    }();
    return a;
}

const DataChannel& layerAlpha()
{
    static const DataChannel c = [] {
        DataChannel ch(ISize(kWidth, kHeight), ChannelU8);
        setData(ch, ch.rect(), shapes().data(), unsigned(kWidth));
        return ch;
    }();
    return c;
}

void renderInto(const LayerEffect& fx, BufferMgr& buffers)
{
    const DataChannel& alpha = layerAlpha();
    PixelPlane out(0x201cu, ChannelU8, alpha.size());
    ChannelRegions changes;
    changes.add(0x201cu, alpha.rect());
    IRect area = alpha.rect();
    std::atomic<int> cancel{0};
    fx.Apply(changes, alpha, 1.0f, out, area, cancel, buffers);
    benchmark::DoNotOptimize(out.channel(ChannelIds::Alpha));
}

// With keptOwner, every run goes through one owner that a first, untimed render filled.
void renderOnce(const LayerEffect& fx, benchmark::State& state, bool keptOwner = false)
{
    JobsPool::InlineScope one;
    layerAlpha();  // made once, outside the timing
    BufferMgr kept;
    if (keptOwner)
        renderInto(fx, kept);
    for (auto _ : state) {
        BufferMgr fresh;
        renderInto(fx, keptOwner ? kept : fresh);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_DropShadowOurs(benchmark::State& state)
{
    DropShadow fx;
    fx.params.size = 50;
    fx.params.spread = 0;
    renderOnce(fx, state);
}
BENCHMARK(BM_DropShadowOurs)->Name("drop_shadow_50/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StrokeOurs(benchmark::State& state)
{
    ColorStroke fx;
    fx.params.size = 10;
    fx.params.position = 2;
    renderOnce(fx, state);
}
BENCHMARK(BM_StrokeOurs)->Name("stroke_10/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StrokeOursKeptOwner(benchmark::State& state)
{
    ColorStroke fx;
    fx.params.size = 10;
    fx.params.position = 2;
    renderOnce(fx, state, true);
}
BENCHMARK(BM_StrokeOursKeptOwner)
    ->Name("stroke_10/ours_kept_owner")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef ORVEX_HAVE_OPENCV
void BM_DropShadowOpenCv(benchmark::State& state)
{
    const int saved = cv::getNumThreads();
    cv::setNumThreads(1);
    const cv::Mat src(kHeight, kWidth, CV_8U, const_cast<uint8_t*>(shapes().data()));
    const cv::Mat T = (cv::Mat_<double>(2, 3) << 1, 0, 28, 0, 1, 28);
    for (auto _ : state) {
        cv::Mat blurred, moved;
        cv::GaussianBlur(src, blurred, cv::Size(0, 0), 20.0, 20.0, cv::BORDER_REPLICATE);
        cv::warpAffine(blurred, moved, T, src.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::DoNotOptimize(moved.data);
    }
    cv::setNumThreads(saved);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_DropShadowOpenCv)
    ->Name("drop_shadow_50/opencv")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_StrokeOpenCv(benchmark::State& state)
{
    const int saved = cv::getNumThreads();
    cv::setNumThreads(1);
    const cv::Mat src(kHeight, kWidth, CV_8U, const_cast<uint8_t*>(shapes().data()));
    for (auto _ : state) {
        cv::Mat distance, band;
        cv::distanceTransform(src == 0, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        cv::threshold(distance, band, 10.0, 1.0, cv::THRESH_BINARY_INV);
        benchmark::DoNotOptimize(band.data);
    }
    cv::setNumThreads(saved);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_StrokeOpenCv)->Name("stroke_10/opencv")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
