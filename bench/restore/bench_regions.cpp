/*
 * Times a run of the region engine over many small holes in one picture, on one thread or on the
 * job pool. The picture and the marks are made once from a fixed seed, then each iteration loads
 * them into a new plane and stroke map with the clock stopped. The context only points at these
 * two, so they have to live until the run returns. The schedule alone decides between the two
 * modes.
 */
#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "restore/jobs/RegionRun.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;

namespace {

// The initialiser is run for its side effect: it installs a Qt handler that drops messages, so
// that logging neither clutters the output nor adds to the times.
const bool kQuiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return true;
}();

// General Processing over 300 spots (2 to 10 pixels of radius) on a 1600 x 1200 textured plane,
// the regions one after another in label order (0: one thread) or side by side on the job pool
// (1: its workers; ORVEX_OVERRIDE_THREADS lowers them). Same result either way.
void BM_RegionRunSpots(benchmark::State& state)
{
    const bool sideBySide = state.range(0) != 0;
    const int w = 1600, h = 1200;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3), marks(std::size_t(w) * h, 0);
    std::mt19937 rng(5);
    // i / 3 is the pixel, its remainder by w the column and its quotient the row. The sum can
    // reach 228 + 239 + 31 = 498 and wraps at 256, which adds sharp edges to the ramps.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = std::uint8_t(((i / 3) % w) / 7 + (i / 3 / w) / 5 + (rng() & 31));
    long long holePixels = 0;
    for (int k = 0; k < 300; ++k) {
        const int cx = int(rng() % w), cy = int(rng() % h), r = 2 + int(rng() % 9);
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && !marks[std::size_t(y) * w + x]) {
                    // Spots may overlap, so a pixel is counted just the first time it is marked;
                    // holePixels is then the true area of the holes.
                    marks[std::size_t(y) * w + x] = kStrokeSelection;
                    ++holePixels;
                }
    }
    const int threads = sideBySide ? JobsPool::instance().threadCount() : 1;
    state.SetLabel(std::to_string(threads) + (threads == 1 ? " thread" : " threads"));
    for (auto _ : state) {
        state.PauseTiming();
        PixelPlane plane(0x1cu, ChannelU8, ISize(w, h));
        tSetData(plane, plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        DataChannel strokes(ISize(w, h), ChannelU8);
        setData(strokes, strokes.rect(), marks.data(), unsigned(w));
        RestoreContext filter;
        filter.snapshot = &plane;
        filter.strokeMap = &strokes;
        ProgressData progress;
        RegionSchedule schedule = scheduleForAlgorithm(AlgorithmGeneralProcessing, filter);
        // The one-thread case differs from the other in this margin alone.
        if (!sideBySide)
            schedule.readMargin = -1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(runRegions(filter, engineForAlgorithm(AlgorithmGeneralProcessing), &progress,
                                            nullptr, kStrokeSelection, schedule));
    }
    state.SetItemsProcessed(state.iterations() * holePixels);
}
// Real time is needed because work done on pool workers would not show in the calling thread's CPU
// time.
BENCHMARK(BM_RegionRunSpots)->Name("RegionRun/spots1600x1200")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
