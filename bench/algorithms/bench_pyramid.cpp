// The data pyramid of a large RGB plane, and the 2:1 reduction it is built from, against OpenCV's
// pyrDown / buildPyramid as the reference (single-threaded on both sides).

#include "algorithms/pyramid/DataPyramid.h"
#include "algorithms/resampling/Halve.h"
#include "foundation/JobsPool.h"
#include "simd/SimdLevel.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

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

constexpr int kSide = 8192;
constexpr unsigned kRGB = ds::channelBit(ds::ChannelIds::Red) | ds::channelBit(ds::ChannelIds::Green) |
                          ds::channelBit(ds::ChannelIds::Blue);

// Noise: no tile is uniform, so every sample is reduced (the worst case).
const std::vector<std::uint8_t>& noise()
{
    // Three bytes a pixel, 201,326,592 in all. The plane and the OpenCV image are both filled from
    // this buffer, so the two sides reduce the same data.
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> v(std::size_t(kSide) * kSide * 3);
        std::mt19937 rng(5);
        for (auto& x : v)
            x = std::uint8_t(rng());
        return v;
    }();
    return data;
}

const ds::PixelPlane& plane()
{
    // Filled once and shared by the cases. The chunk limit is set before the transfer, which could
    // otherwise use the job pool; BM_Reduce2x does not set it and depends on this call for its
    // single thread.
    static const ds::PixelPlane p = [] {
        Orvex::parallelChunkLimit = 1;
        ds::PixelPlane q(kRGB, ds::ChannelU8, Orvex::ISize(kSide, kSide));
        ds::tSetData(q, q.rect(), noise().data(), 0, ds::PixelFormat(kRGB, ds::ChannelU8));
        return q;
    }();
    return p;
}

// Output pixels of every level below level 0.
std::int64_t derivedPixels(const ds::DataPyramid& p)
{
    // Level 0 is left out because it is given, not computed. With sides halving from 8192, the sum
    // starts 16,777,216 + 4,194,304 and nears a third of level 0's pixels. The cast makes each
    // product 64 bits wide.
    std::int64_t n = 0;
    for (int j = 1; j < p.levelCount(); ++j)
        n += std::int64_t(p.level(j).size().width) * p.level(j).size().height;
    return n;
}

// simd 0 forces the portable kernels, -1 lets the processor's level choose.
struct SimdScope
{
    // The destructor puts back -1, not the level found on entry, so scopes must not be nested: the
    // end of an inner one would also lift the outer one's setting.
    explicit SimdScope(int level) { ds::setSimdLevelOverride(level); }
    ~SimdScope() { ds::setSimdLevelOverride(-1); }
};

// A pyramid of the plane, every level derived (the viewport zoomed out over the whole image).
template <int simd>
void BM_PyramidBuild(benchmark::State& state)
{
    const ds::PixelPlane& source = plane();
    Orvex::parallelChunkLimit = 1;
    SimdScope scope(simd);
    std::int64_t pixels = 0;
    for (auto _ : state) {
        // A fresh pyramid per iteration, since one kept across iterations could hand back levels
        // it already holds. Asking each level for its full rectangle in all three channels makes
        // the whole pyramid part of the measurement.
        ds::DataPyramid p(source);
        for (int j = 1; j < p.levelCount(); ++j)
            for (ds::ChannelIdIterator it(kRGB); !it.atEnd(); ++it)
                benchmark::DoNotOptimize(p.level(j).channel(p.level(j).rect(), *it));
        // Taken inside the loop because the pyramid ends with the iteration; the value is the same
        // each time.
        pixels = derivedPixels(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    // The rate flag scales the pixels by the iterations and divides by the time; the inversion
    // turns that into seconds per pixel. For example, 16,777,216 pixels in 16.777216 ms give 1e-9,
    // which is 1 ns. A pixel counts once, not once per channel.
    state.counters["ns/px"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_PyramidBuild<0>)->Name("PyramidBuild/scalar")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PyramidBuild<-1>)->Name("PyramidBuild/sse2")->Unit(benchmark::kMillisecond);

// One 2:1 box reduction of the three channels (8192 x 8192 into 4096 x 4096).
template <int simd>
void BM_Reduce2x(benchmark::State& state)
{
    const ds::PixelPlane& source = plane();
    SimdScope scope(simd);
    const Orvex::ISize half(kSide / 2, kSide / 2);
    // Allocated ahead of the loop and overwritten by each iteration, so that only the reduction is
    // timed.
    std::vector<ds::DataChannel> out;
    for (int i = 0; i < 3; ++i)
        out.emplace_back(half, ds::ChannelU8);
    const Orvex::IRect dstRect(0, 0, half.width, half.height);
    for (auto _ : state) {
        // Steps along with the channel iterator to pair each source channel with its own output.
        // The three outputs match the three bits of kRGB; a wider mask would need more of them.
        int i = 0;
        for (ds::ChannelIdIterator it(kRGB); !it.atEnd(); ++it, ++i)
            ds::downsample2xBox(out[size_t(i)], *source.channel(*it), dstRect, source.rect(), nullptr);
        benchmark::ClobberMemory();
    }
    const double pixels = double(half.width) * half.height;
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels));
    state.counters["ns/px"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Reduce2x<0>)->Name("Reduce2x/scalar")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce2x<-1>)->Name("Reduce2x/sse2")->Unit(benchmark::kMillisecond);

#ifdef ORVEX_HAVE_OPENCV
const cv::Mat& interleaved()
{
    // The inner Mat is a header over the noise buffer; clone gives the result memory of its own.
    static const cv::Mat m = cv::Mat(kSide, kSide, CV_8UC3, const_cast<std::uint8_t*>(noise().data())).clone();
    return m;
}

void BM_PyrDown(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat& m = interleaved();
    cv::Mat out;
    for (auto _ : state) {
        // The first call allocates the output and later ones reuse it, as the size stays 4096 x
        // 4096. pyrDown smooths with a 5 x 5 Gaussian kernel before it drops pixels, so it does
        // more work per output pixel than a 2:1 box.
        cv::pyrDown(m, out);
        benchmark::ClobberMemory();
    }
    const double pixels = double(kSide / 2) * (kSide / 2);
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels));
    state.counters["ns/px"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PyrDown)->Name("Reduce2x/opencv")->Unit(benchmark::kMillisecond);

void BM_BuildPyramid(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat& m = interleaved();
    std::vector<cv::Mat> levels;
    double pixels = 0;
    for (auto _ : state) {
        // Seven reductions give eight entries, from the source at index 0 down to 64 x 64.
        cv::buildPyramid(m, levels, 7);
        benchmark::ClobberMemory();
    }
    // Starts at 1 to skip the source, as derivedPixels does: 4096² down to 64² makes 22,368,256
    // pixels.
    for (size_t j = 1; j < levels.size(); ++j)
        pixels += double(levels[j].cols) * levels[j].rows;
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels));
    state.counters["ns/px"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildPyramid)->Name("PyramidBuild/opencv")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
