#include "foundation/JobsPool.h"
#include "restore/engines/core/detail/CoarseGuide.h"
#include "restore/engines/core/detail/PatchCostSSE2.h"
#include "restore/engines/core/detail/PatchSearch.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/PooledPathChooser.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "restore/solver/MembraneFill.h"
#include "simd/SimdLevel.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// The engine logs its work rectangles at warning level; keep them out of the tables.
const bool kQuiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return true;
}();

// A textured field with a round hole, as the engine sees it: targets on the hole's rim, sources
// anywhere (a few of their squares meet the hole and are invalid).
struct CostField
{
    int w = 257, h = 191;
    std::vector<std::uint8_t> image, known, forbidden;
    std::vector<std::pair<int, int>> pairs;

    CostField() : image(std::size_t(w) * h * 3), known(std::size_t(w) * h, 1), forbidden(std::size_t(w) * h, 0)
    {
        std::mt19937 rng(1);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = std::uint8_t((i / 3 % w) + (rng() & 15));
        const int cx = w / 2, cy = h / 2, r = 30;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                    known[std::size_t(y) * w + x] = 0;
        for (int i = 0; i < 4096; ++i) {
            const double a = i * 0.01;
            const int tx = cx + int(r * std::cos(a)), ty = cy + int(r * std::sin(a));
            pairs.emplace_back(ty * w + tx, int(rng() % (w * h)));
        }
    }
    PatchField view() const
    {
        PatchField f;
        f.width = w;
        f.height = h;
        f.known = known.data();
        f.forbidden = forbidden.data();
        f.image = image.data();
        return f;
    }
};

void runCost(benchmark::State& state, PatchCostFunction cost)
{
    static const CostField field;
    const PatchField f = field.view();
    const int P = int(state.range(0));
    const int bound = int(state.range(1));
    for (auto _ : state) {
        long long sum = 0;
        for (const auto& pr : field.pairs)
            sum += cost(P, pr.first % f.width, pr.first / f.width, pr.second % f.width, pr.second / f.width, f, bound);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(field.pairs.size()));
}

void BM_PatchCost_scalar(benchmark::State& state) { runCost(state, &patchCostScalar); }
void BM_PatchCost_sse2(benchmark::State& state)
{
    if (simdLevel() < 1) {
        state.SkipWithError("no SSE2");
        return;
    }
    runCost(state, &patchCostSSE2);
}

// Arguments: patch radius, bound (2147483646 = full sums; a low bound stops after a row or two).
void costArgs(benchmark::internal::Benchmark* b)
{
    for (int P : {3, 6, 12})
        for (int bound : {2147483646, 20000})
            b->Args({P, bound});
}

BENCHMARK(BM_PatchCost_scalar)->Name("patchCost/scalar")->Apply(costArgs);
BENCHMARK(BM_PatchCost_sse2)->Name("patchCost/sse2")->Apply(costArgs);

void BM_SearchPatch(benchmark::State& state)
{
    setSimdLevelOverride(int(state.range(0)));
    static const CostField field;
    const PatchField f = field.view();
    int sx = 0, sy = 0, i = 0;
    float ratio = 1.0f;
    for (auto _ : state) {
        const auto& pr = field.pairs[std::size_t(i++) & 4095];
        benchmark::DoNotOptimize(searchPatch(100, 500, 3, pr.first % f.width, pr.first / f.width, f, false, sx, sy, ratio));
    }
    setSimdLevelOverride(-1);
}
BENCHMARK(BM_SearchPatch)->Name("searchPatch/scalar")->Arg(0);
BENCHMARK(BM_SearchPatch)->Name("searchPatch/sse2")->Arg(1);

// One search of 500 candidates by patch half side (range 0), rated in order (range 1 = 1 part)
// or on the job pool (range 1 = 0: as many parts as the pool allows). The result is the same.
void BM_SearchPatchParts(benchmark::State& state)
{
    static const CostField field;
    const PatchField f = field.view();
    const int P = int(state.range(0));
    using Orvex::Document::Filters::PooledPathChooser;
    Orvex::Document::Filters::setPooledSearchMode(state.range(1) == 1 ? PooledPathChooser::Mode::Never
                                                                       : PooledPathChooser::Mode::Always);
    int sx = 0, sy = 0, i = 0;
    float ratio = 1.0f;
    for (auto _ : state) {
        const auto& pr = field.pairs[std::size_t(i++) & 4095];
        benchmark::DoNotOptimize(searchPatch(100, 500, P, pr.first % f.width, pr.first / f.width, f, false, sx, sy, ratio));
    }
    Orvex::Document::Filters::setPooledSearchMode(PooledPathChooser::Mode::Auto);
}
BENCHMARK(BM_SearchPatchParts)->Name("searchPatch/parts")->ArgsProduct({{3, 8, 16, 32}, {1, 0}})->UseRealTime();

// Parts on the job pool, as the fill's loops run a search's parts.
void runPartsOnPool(void*, unsigned parts, const std::function<void(unsigned)>& part)
{
    JobsPool::parallelFor(0, parts, [&](unsigned first, unsigned last) {
        for (unsigned k = first; k < last; ++k)
            part(k);
    });
}

// A search deep in a large hole: a 700 x 700 field whose disc of radius 300 is unknown, targets
// within 60 pixels of its centre, so that nearly every centre drawn misses and the window grows.
// Rated in order (range 0 = 1) or with its draws and ratings in parts on the pool (0).
void BM_SearchPatchDeepInAHole(benchmark::State& state)
{
    constexpr int side = 700, r = 300;
    static const struct DeepField
    {
        std::vector<std::uint8_t> image, known, forbidden;
        DeepField() : image(std::size_t(side) * side * 3), known(std::size_t(side) * side), forbidden(known.size(), 0)
        {
            std::mt19937 rng(7);
            for (auto& b : image)
                b = std::uint8_t(rng());
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    known[std::size_t(y) * side + x] = (x - side / 2) * (x - side / 2) + (y - side / 2) * (y - side / 2) > r * r;
        }
    } field;
    PatchField f;
    f.width = f.height = side;
    f.known = field.known.data();
    f.forbidden = field.forbidden.data();
    f.image = field.image.data();
    using Orvex::Document::Filters::PooledPathChooser;
    Orvex::Document::Filters::setPooledSearchMode(state.range(0) == 1 ? PooledPathChooser::Mode::Never
                                                                       : PooledPathChooser::Mode::Always);
    const PartRunner runner{&runPartsOnPool, nullptr};
    int sx = 0, sy = 0, i = 0;
    float ratio = 1.0f;
    for (auto _ : state) {
        const int tx = side / 2 - 60 + (i * 37) % 121, ty = side / 2 - 60 + (i * 53) % 121;
        ++i;
        benchmark::DoNotOptimize(searchPatch(100, 500, 3, tx, ty, f, false, sx, sy, ratio, 0u, nullptr,
                                             kWorstValidCost, nullptr, state.range(0) == 1 ? nullptr : &runner));
    }
    Orvex::Document::Filters::setPooledSearchMode(PooledPathChooser::Mode::Auto);
}
BENCHMARK(BM_SearchPatchDeepInAHole)->Name("searchPatch/deepInAHole")->Arg(1)->Arg(0)->UseRealTime();

void BM_MembraneFill(benchmark::State& state)
{
    const int side = int(state.range(0));
    MembraneValues values(side, side);
    MembraneMask mask(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool hole = x > side / 5 && x < side * 4 / 5 && y > side / 4 && y < side * 3 / 4;
            mask(y, x) = hole ? 1 : 0;
        }
    for (auto _ : state) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                values(y, x) = mask(y, x) ? 127.0f : float((x * 3 + y) & 255);
        membraneFill(values, mask);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_MembraneFill)->Arg(256)->Arg(1024);

// Times whole runs (batch mode) of the engine on fresh copies of a w x h RGB plane and its marks.
void timeRuns(benchmark::State& state, int w, int h, const std::vector<std::uint8_t>& rgb,
              const std::vector<std::uint8_t>& marks)
{
    for (auto _ : state) {
        state.PauseTiming();
        PixelPlane plane(0x1cu, ChannelU8, ISize(w, h));
        tSetData(plane, plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        DataChannel strokes(ISize(w, h), ChannelU8);
        setData(strokes, strokes.rect(), marks.data(), unsigned(w));
        Document::Filters::RestoreContext filter;
        filter.snapshot = &plane;
        filter.strokeMap = &strokes;
        ProgressData progress;
        state.ResumeTiming();
        benchmark::DoNotOptimize(Document::Filters::PentimoreCore(filter, Document::Filters::kStrokeLocalRun, plane.rect(), &progress));
    }
}

// The whole engine on a 512 x 512 textured plane with a 96 x 96 hole (batch mode).
void pentimoreCore512(benchmark::State& state, int simdLevel)
{
    setSimdLevelOverride(simdLevel);
    const int side = 512;
    std::vector<std::uint8_t> rgb(std::size_t(side) * side * 3), marks(std::size_t(side) * side, 0);
    std::mt19937 rng(3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = std::uint8_t(((i / 3) % side) / 3 + (i / 3 / side) / 5 + (rng() & 31));
    for (int y = 200; y < 296; ++y)
        for (int x = 210; x < 306; ++x)
            marks[std::size_t(y) * side + x] = 4;
    timeRuns(state, side, side, rgb, marks);
    setSimdLevelOverride(-1);
    state.SetItemsProcessed(state.iterations() * 96 * 96);
}
void BM_PentimoreCore(benchmark::State& state) { pentimoreCore512(state, int(state.range(0))); }
BENCHMARK(BM_PentimoreCore)->Name("PentimoreCore512/scalar")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PentimoreCore)->Name("PentimoreCore512/sse2")->Arg(1)->Unit(benchmark::kMillisecond);

// The same run with the searches rated in order (0) or in parts on the job pool (1); the result
// is the same. Compare at a fixed thread count on a machine without other load.
void BM_PentimoreCorePooled(benchmark::State& state)
{
    using Document::Filters::PooledPathChooser;
    Document::Filters::setPooledSearchMode(state.range(0) ? PooledPathChooser::Mode::Always : PooledPathChooser::Mode::Never);
    state.SetLabel(state.range(0) ? "pooled" : "in order");
    pentimoreCore512(state, 1);
    Document::Filters::setPooledSearchMode(PooledPathChooser::Mode::Auto);
}
BENCHMARK(BM_PentimoreCorePooled)->Name("PentimoreCore512/sse2/pool")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One deep hole on a plane of 2400 x 1800 (reduced search, the whole reduced fill and its rounds,
// the seam blend): in one part (loops on the calling thread) or in as many as the pool allows.
// The bytes are the same; compare the real times, with the machine's load beside them.
void BM_PentimoreCoreDeepHole(benchmark::State& state)
{
    const int w = 2400, h = 1800;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3), marks(std::size_t(w) * h, 0);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        const int x = int((i / 3) % w), y = int(i / 3 / w);
        rgb[i] = std::uint8_t(60 + 40 * std::sin(x * 0.05 + y * 0.02) + x / 40 + (rng() & 15));
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x - 1200) / 420.0, dy = (y - 900) / 330.0;
            if (dx * dx + dy * dy <= 1.0)
                marks[std::size_t(y) * w + x] = 4;
        }
    const int saved = Orvex::parallelChunkLimit;
    if (state.range(0) > 0)
        Orvex::parallelChunkLimit = int(state.range(0));
    state.SetLabel(state.range(0) > 0 ? "parts " + std::to_string(state.range(0)) : "parts " + std::to_string(saved));
    timeRuns(state, w, h, rgb, marks);
    Orvex::parallelChunkLimit = saved;
}
BENCHMARK(BM_PentimoreCoreDeepHole)->Name("PentimoreCoreDeepHole")->Arg(1)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The settling rounds of a deep hole's reduced fill (720 x 560 cells, most of them in the hole,
// squares of radius 7, 4 rounds): the tiles go on the job pool as soon as the two they read are
// done. In one part or in as many as the pool allows; compare the real times beside the load.
void BM_CoarseGuideSettle(benchmark::State& state)
{
    const int w = 720, h = 560;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3), known(std::size_t(w) * h, 1), content(known.size(), 1),
        forbidden(known.size(), 0);
    std::mt19937 rng(11);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        const int x = int((i / 3) % w), y = int(i / 3 / w);
        rgb[i] = std::uint8_t(60 + 40 * std::sin(x * 0.07 + y * 0.03) + (rng() & 15));
    }
    const auto inHole = [&](int x, int y) {
        const double dx = (x - w / 2) / (0.42 * w), dy = (y - h / 2) / (0.42 * h);
        return dx * dx + dy * dy <= 1.0;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            known[std::size_t(y) * w + x] = inHole(x, y) ? 0 : 1;
    const int saved = Orvex::parallelChunkLimit;
    if (state.range(0) > 0)
        Orvex::parallelChunkLimit = int(state.range(0));
    state.SetLabel("parts " + std::to_string(Orvex::parallelChunkLimit));
    for (auto _ : state) {
        state.PauseTiming();
        CoarseGuide g;
        g.reduce(1, w, h, rgb.data(), known.data(), content.data(), forbidden.data(), CoarseGuide::Marks());
        g.beginFill();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (inHole(x, y))
                    g.copied(y * w + x, (y % 20 + 8) * w + x % 20 + 8);
        state.ResumeTiming();
        g.settle(rgb.data(), 7, 4);
        benchmark::DoNotOptimize(g.image().data());
    }
    Orvex::parallelChunkLimit = saved;
}
BENCHMARK(BM_CoarseGuideSettle)->Name("CoarseGuide/settle")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
