// PentimoreCore_v3 end to end (batch mode): how its time grows with the hole and with
// the plane, and what it makes of a natural photograph (PSNR over the hole, gradient ratio).
//
// Counters: hole_px, s_per_hole_MP; on the photograph also psnr_db and grad_ratio (mean Sobel
// magnitude of the luminance inside the hole, result over original; 1 keeps the texture's
// strength, below 1 is smoother than the original).

#include "foundation/ProgressData.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/PooledPathChooser.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/WorkBuffers.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cmath>
#include <cstring>
#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PentimoreCore_v3;
using Orvex::Document::Filters::RestoreContext;

namespace {

constexpr std::uint8_t kHole = 4;

// A photo-like synthetic picture: smooth shading, a few edges and fine noise.
std::vector<std::uint8_t> syntheticRgb(int w, int h)
{
    std::vector<std::uint8_t> px(std::size_t(w) * h * 3);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(0, 12);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 3];
            const int band = ((x / 37 + y / 53) % 3) * 40;
            p[0] = std::uint8_t((x * 97 / std::max(w, 1)) + band + noise(rng));
            p[1] = std::uint8_t((y * 113 / std::max(h, 1)) + band / 2 + noise(rng));
            p[2] = std::uint8_t(((x + y) % 64) + 90 + noise(rng));
        }
    return px;
}

struct Job
{
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;   // the picture, 3 bytes a pixel
    std::vector<std::uint8_t> marks; // kHole where to rebuild
    long long holePixels = 0;
};

Job syntheticJob(int w, int h, int holeW, int holeH)
{
    Job j;
    j.w = w;
    j.h = h;
    j.rgb = syntheticRgb(w, h);
    j.marks.assign(std::size_t(w) * h, 0);
    const int l = (w - holeW) / 2, t = (h - holeH) / 2;
    for (int y = t; y < t + holeH; ++y)
        for (int x = l; x < l + holeW; ++x) {
            j.marks[std::size_t(y) * w + x] = kHole;
            ++j.holePixels;
        }
    return j;
}

// Loads the test photograph; empty when it cannot be read.
Job photoJob()
{
    Job j;
    // The conformance files lie beside the repository; ORVEX_TESTDATA_DIR may point elsewhere.
    QString dir = qEnvironmentVariable("ORVEX_TESTDATA_DIR");
    if (dir.isEmpty())
        dir = QString::fromUtf8(__FILE__).section(QLatin1Char('/'), 0, -4) + QStringLiteral("/../shared/testdata");
    QImage img(dir + QStringLiteral("/jpeg/exif-orientation/Landscape_0.jpg"));
    if (img.isNull())
        return j;
    img = img.convertToFormat(QImage::Format_RGB888);
    j.w = img.width();
    j.h = img.height();
    j.rgb.resize(std::size_t(j.w) * j.h * 3);
    for (int y = 0; y < j.h; ++y)
        std::memcpy(&j.rgb[std::size_t(y) * j.w * 3], img.constScanLine(y), std::size_t(j.w) * 3);
    j.marks.assign(std::size_t(j.w) * j.h, 0);
    return j;
}

void markDisk(Job& j, int cx, int cy, int r)
{
    for (int y = std::max(0, cy - r); y <= std::min(j.h - 1, cy + r); ++y)
        for (int x = std::max(0, cx - r); x <= std::min(j.w - 1, cx + r); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && j.marks[std::size_t(y) * j.w + x] != kHole) {
                j.marks[std::size_t(y) * j.w + x] = kHole;
                ++j.holePixels;
            }
}

void markLine(Job& j, int x0, int y0, int x1, int y1, int width)
{
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i)
        markDisk(j, x0 + (x1 - x0) * i / std::max(steps, 1), y0 + (y1 - y0) * i / std::max(steps, 1), width / 2);
}

// Resident and peak resident memory of the process in kB (Linux /proc), 0 elsewhere.
long long procStatus(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Restarts the peak counter at the current size (Linux 4 and later). Large blocks are mapped
// and unmapped one by one, so memory freed before the run does not hide the run's own peak.
void resetPeak()
{
#ifdef __GLIBC__
    static const bool mapped = (mallopt(M_MMAP_THRESHOLD, 64 * 1024), mallopt(M_TRIM_THRESHOLD, 64 * 1024), true);
    (void)mapped;
    malloc_trim(0);
#endif
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// One batch run; returns false when the engine failed. out receives the plane's RGB bytes.
// extraKb keeps the largest rise of the peak resident size above the size before a run (the
// first run counts most: the restorer keeps its node and mask storage for the next one).
bool runOnce(const Job& j, benchmark::State& state, std::vector<std::uint8_t>* out, long long* extraKb = nullptr)
{
    state.PauseTiming();
    const ISize size(j.w, j.h);
    const IRect full(0, 0, j.w, j.h);
    PixelPlane plane(PixelFormat(0x1cu, ChannelU8), size);
    tSetData(plane, full, j.rgb.data(), j.w * 3, rgb8WorkFormat());
    DataChannel strokes(size, ChannelU8);
    setData(strokes, full, j.marks.data(), unsigned(j.w));
    RestoreContext filter;
    filter.snapshot = &plane;
    filter.strokeMap = &strokes;
    ProgressData progress;
    resetPeak();
    const long long before = procStatus("VmRSS:");
    state.ResumeTiming();
    const bool ok = PentimoreCore_v3(filter, kHole, full, &progress);
    state.PauseTiming();
    if (extraKb)
        *extraKb = std::max(*extraKb, procStatus("VmHWM:") - before);
    if (out) {
        out->resize(j.rgb.size());
        tGetData(plane, full, out->data(), j.w * 3, rgb8WorkFormat());
    }
    state.ResumeTiming();
    return ok;
}

void report(benchmark::State& state, const Job& j)
{
    state.counters["hole_px"] = double(j.holePixels);
    state.counters["s_per_hole_MP"] =
        benchmark::Counter(double(j.holePixels) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// Same hole, planes of 1 and 12 megapixels: the cost should follow the hole, not the plane.
void BM_PentimoreCore_v3PlaneSize(benchmark::State& state)
{
    const int mp = int(state.range(0)), side = int(state.range(1));
    const int w = mp == 12 ? 4000 : 1000, h = mp == 12 ? 3000 : 1000;
    const Job j = syntheticJob(w, h, side, side);
    long long extra = 0;
    for (auto _ : state)
        if (!runOnce(j, state, nullptr, &extra))
            state.SkipWithError("run failed");
    report(state, j);
    // The plane's own samples (3 bytes a pixel) against the run's peak above what was there.
    state.counters["plane_MB"] = double(w) * h * 3 / 1048576.0;
    state.counters["peak_extra_MB"] = double(extra) / 1024.0;
}
BENCHMARK(BM_PentimoreCore_v3PlaneSize)
    ->Args({1, 100})->Args({12, 100})->Args({1, 200})->Args({12, 200})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// One plane, growing holes: the time per hole pixel should stay about the same.
void BM_PentimoreCore_v3HoleArea(benchmark::State& state)
{
    const int side = int(state.range(0));
    const Job j = syntheticJob(1200, 1200, side, side);
    for (auto _ : state)
        if (!runOnce(j, state, nullptr))
            state.SkipWithError("run failed");
    report(state, j);
}
BENCHMARK(BM_PentimoreCore_v3HoleArea)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Arg(800)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One hole with the full searches judged in order (0), in parts on the job pool (1), or by
// whichever has been faster lately (2); the result is the same. Compare at a fixed thread count
// (ORVEX_OVERRIDE_THREADS) on a machine without other load.
void BM_PentimoreCore_v3Pooled(benchmark::State& state)
{
    using Orvex::Document::Filters::PooledPathChooser;
    const PooledPathChooser::Mode modes[] = {PooledPathChooser::Mode::Never, PooledPathChooser::Mode::Always,
                                             PooledPathChooser::Mode::Auto};
    Orvex::Document::Filters::setPooledSearchMode(modes[state.range(0)]);
    const Job j = syntheticJob(1200, 1200, 200, 200);
    for (auto _ : state)
        if (!runOnce(j, state, nullptr))
            state.SkipWithError("run failed");
    Orvex::Document::Filters::setPooledSearchMode(PooledPathChooser::Mode::Auto);
    report(state, j);
}
BENCHMARK(BM_PentimoreCore_v3Pooled)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- The photograph.

double luminance(const std::uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

double sobel(const std::vector<std::uint8_t>& rgb, int w, int h, int x, int y)
{
    auto L = [&](int xx, int yy) {
        xx = std::clamp(xx, 0, w - 1);
        yy = std::clamp(yy, 0, h - 1);
        return luminance(&rgb[(std::size_t(yy) * w + xx) * 3]);
    };
    const double gx = L(x + 1, y - 1) + 2 * L(x + 1, y) + L(x + 1, y + 1) - L(x - 1, y - 1) - 2 * L(x - 1, y) - L(x - 1, y + 1);
    const double gy = L(x - 1, y + 1) + 2 * L(x, y + 1) + L(x + 1, y + 1) - L(x - 1, y - 1) - 2 * L(x, y - 1) - L(x + 1, y - 1);
    return std::sqrt(gx * gx + gy * gy);
}

void BM_PentimoreCore_v3Photo(benchmark::State& state)
{
    Job j = photoJob();
    if (j.w == 0) {
        state.SkipWithError("test photograph not readable");
        return;
    }
    // Holes placed away from the words printed on the photograph.
    switch (state.range(0)) {
    case 0: { // spots
        static const int spots[12][2] = {{300, 300}, {600, 450}, {1200, 250}, {1450, 800}, {350, 850}, {700, 1000},
                                         {1100, 900}, {1300, 450}, {500, 700}, {1550, 1000}, {250, 1050}, {800, 350}};
        for (int i = 0; i < 12; ++i)
            markDisk(j, spots[i][0], spots[i][1], 6 + i % 5);
        break;
    }
    case 1: // scratches
        markLine(j, 100, 300, 1700, 420, 5);
        markLine(j, 300, 1000, 800, 700, 4);
        break;
    default: // an object
        markDisk(j, 450, 900, 60);
        break;
    }
    std::vector<std::uint8_t> result;
    for (auto _ : state)
        if (!runOnce(j, state, &result))
            state.SkipWithError("run failed");
    if (result.empty())
        return;
    double se = 0, gr = 0, go = 0;
    for (int y = 0; y < j.h; ++y)
        for (int x = 0; x < j.w; ++x) {
            if (j.marks[std::size_t(y) * j.w + x] != kHole)
                continue;
            for (int c = 0; c < 3; ++c) {
                const double d = double(result[(std::size_t(y) * j.w + x) * 3 + c]) - j.rgb[(std::size_t(y) * j.w + x) * 3 + c];
                se += d * d;
            }
            gr += sobel(result, j.w, j.h, x, y);
            go += sobel(j.rgb, j.w, j.h, x, y);
        }
    const double mse = se / (3.0 * double(j.holePixels));
    // ORVEX_BENCH_DUMP names a folder that receives the result for a look.
    const QString dump = qEnvironmentVariable("ORVEX_BENCH_DUMP");
    if (!dump.isEmpty()) {
        QImage img(result.data(), j.w, j.h, j.w * 3, QImage::Format_RGB888);
        img.save(dump + QStringLiteral("/core_v3-photo-%1.png").arg(state.range(0)));
    }
    state.counters["psnr_db"] = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
    state.counters["grad_ratio"] = go > 0 ? gr / go : 0.0;
    report(state, j);
}
BENCHMARK(BM_PentimoreCore_v3Photo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One core: the photograph's object hole with every full search judged in order on this
// thread, in CPU time. This is the figure to set beside another method run on one core.
void BM_PentimoreCore_v3PhotoOneCore(benchmark::State& state)
{
    using Orvex::Document::Filters::PooledPathChooser;
    Job j = photoJob();
    if (j.w == 0) {
        state.SkipWithError("test photograph not readable");
        return;
    }
    markDisk(j, 450, 900, 60);
    Orvex::Document::Filters::setPooledSearchMode(PooledPathChooser::Mode::Never);
    for (auto _ : state)
        if (!runOnce(j, state, nullptr))
            state.SkipWithError("run failed");
    Orvex::Document::Filters::setPooledSearchMode(PooledPathChooser::Mode::Auto);
    report(state, j);
}
BENCHMARK(BM_PentimoreCore_v3PhotoOneCore)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
