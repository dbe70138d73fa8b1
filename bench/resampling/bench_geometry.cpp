// The matrix resamplers on a 4096 x 4096 8-bit RGBA plane beside OpenCV, one thread each:
// bilinear rotation by 15 degrees with a 0.7 scale (cv::warpAffine, INTER_LINEAR) and the
// supersampled 3:1 reduction (cv::resize, INTER_AREA). Ours runs with an opaque transparency
// (it then counts as none) and with a varying one (weighted taps, which OpenCV does not do).
// Items are destination pixels.

#include "algorithms/resampling/BilinearPlaneTransform.h"
#include "algorithms/resampling/SupersampledTransform.h"
#include "foundation/JobsPool.h"
#include "simd/SimdLevel.h"

#include <benchmark/benchmark.h>

#ifdef ORVEX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int kSide = 4096;
constexpr unsigned kRGBA = 0x1cu | (1u << 13);

// Interleaved RGBA: a smooth gradient with noise, so that no tile is uniform.
const std::vector<uint8_t>& pixels(bool opaque)
{
    static std::vector<uint8_t> cache[2];
    std::vector<uint8_t>& v = cache[opaque ? 1 : 0];
    if (v.empty()) {
        v.resize(size_t(kSide) * kSide * 4);
        std::mt19937 rng(7);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint8_t* p = &v[(size_t(y) * kSide + x) * 4];
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(((x >> 2) + (y >> 3) * (k + 1)) % 200 + rng() % 50);
                p[3] = opaque ? 255 : uint8_t(128 + ((x + y) >> 5) % 128);
            }
    }
    return v;
}

const PixelPlane& plane(bool opaque)
{
    static PixelPlane* planes[2] = {nullptr, nullptr};
    PixelPlane*& p = planes[opaque ? 1 : 0];
    if (!p) {
        p = new PixelPlane(kRGBA, ChannelU8, ISize(kSide, kSide));
        const std::vector<uint8_t>& v = pixels(opaque);
        std::vector<uint8_t> c(size_t(kSide) * kSide);
        const int ids[4] = {2, 3, 4, 13};
        for (int k = 0; k < 4; ++k) {
            for (size_t i = 0; i < c.size(); ++i)
                c[i] = v[i * 4 + size_t(k)];
            setData(*p->channelRW(ids[k]), p->rect(), c.data(), unsigned(kSide));
        }
    }
    return *p;
}

constexpr double kScale = 0.7;
const int kRotatedSide = int(kSide * kScale);
constexpr int kReducedSide = kSide / 3;

// Destination to source: rotate by 15 degrees about the centres and scale by 1 / 0.7.
DAffineTransform rotation()
{
    const double a = 15 * M_PI / 180.0, k = 1 / kScale, c = std::cos(a) * k, s = std::sin(a) * k;
    const double cd = kRotatedSide / 2.0, cs = kSide / 2.0;
    return DAffineTransform(c, s, 0, -s, c, 0, cs - (c * cd - s * cd), cs - (s * cd + c * cd), 1);
}

void singleThread(bool sse2)
{
    parallelChunkLimit = 1;
    setSimdLevelOverride(sse2 ? -1 : 0);
}

void BM_Bilinear(benchmark::State& state, bool sse2, bool opaque)
{
    const PixelPlane& src = plane(opaque);
    singleThread(sse2);
    PixelPlane dst(kRGBA, ChannelU8, ISize(kRotatedSide, kRotatedSide));
    const DAffineTransform t = rotation();
    for (auto _ : state) {
        transformPlaneBilinear<uint8_t>(src, dst, dst.rect(), t, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    setSimdLevelOverride(-1);
    state.SetItemsProcessed(state.iterations() * kRotatedSide * kRotatedSide);
}

void BM_Reduce3(benchmark::State& state, bool sse2, bool opaque)
{
    const PixelPlane& src = plane(opaque);
    singleThread(sse2);
    PixelPlane dst(kRGBA, ChannelU8, ISize(kReducedSide, kReducedSide));
    const DAffineTransform t = DAffineTransform::scaling(3, 3);
    for (auto _ : state) {
        transformPlaneSupersampled<uint8_t>(src, dst, dst.rect(), t, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    setSimdLevelOverride(-1);
    state.SetItemsProcessed(state.iterations() * kReducedSide * kReducedSide);
}

#ifdef ORVEX_HAVE_OPENCV
// The pixels of the opaque plane, which ours and ours/scalar resample (OpenCV's interpolation
// does not look at alpha, so the varying one gives it no other work).
cv::Mat openCvSource()
{
    return cv::Mat(kSide, kSide, CV_8UC4, const_cast<uint8_t*>(pixels(true).data()));
}

void BM_BilinearOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat src = openCvSource();
    cv::Mat dst(kRotatedSide, kRotatedSide, CV_8UC4);
    // Our map samples at pixel centres (x + 0.5); OpenCV's pixel (x, y) sits at (x, y).
    const DAffineTransform t = rotation();
    const cv::Matx23d m(t.m[0], t.m[3], 0.5 * (t.m[0] + t.m[3]) + t.m[6] - 0.5, t.m[1], t.m[4],
                        0.5 * (t.m[1] + t.m[4]) + t.m[7] - 0.5);
    for (auto _ : state) {
        cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRotatedSide * kRotatedSide);
}

void BM_Reduce3OpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat src = openCvSource();
    cv::Mat dst(kReducedSide, kReducedSide, CV_8UC4);
    for (auto _ : state) {
        cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kReducedSide * kReducedSide);
}
#endif

} // namespace

BENCHMARK_CAPTURE(BM_Bilinear, scalar, false, true)
    ->Name("bilinear_rot15_s0.7/ours/scalar")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bilinear, sse2, true, true)->Name("bilinear_rot15_s0.7/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bilinear, alpha, true, false)
    ->Name("bilinear_rot15_s0.7/ours_alpha")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reduce3, scalar, false, true)
    ->Name("supersampled_3to1/ours/scalar")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reduce3, sse2, true, true)->Name("supersampled_3to1/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reduce3, alpha, true, false)->Name("supersampled_3to1/ours_alpha")->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_OPENCV
BENCHMARK(BM_BilinearOpenCV)->Name("bilinear_rot15_s0.7/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce3OpenCV)->Name("supersampled_3to1/opencv")->Unit(benchmark::kMillisecond);
#endif
