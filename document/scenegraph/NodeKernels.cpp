/*
 * Runs channel multiplication, layer combining and alpha blending over a region, split into bands
 * of one tile row that several threads share. ForBands makes the split and falls back to a single
 * call on the calling thread for small areas. The operations give each band its own kernel or
 * scratch planes, and the combining ones first make the destination channels private. Bands do not
 * overlap, so threads write to separate tile rows of the same channel.
 */
#include "document/scenegraph/detail/NodeKernels.h"

#include "foundation/JobsPool.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "storage/ChannelId.h"
#include "storage/TileRow.h"

#include <algorithm>
#include <atomic>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {
// 0 means no limit of its own: ForBands then uses parallelChunkLimit. Relaxed access is enough,
// since no other data depends on when a new value is seen.
std::atomic<int> g_bandLimit{0};
// Below this many tiles one band does it all.
constexpr long long kParallelTiles = 24;

bool usableType(int t)
{
    return t == ChannelU8 || t == ChannelU16 || t == ChannelF32;
}
} // namespace

int CompositingBandLimit()
{
    return g_bandLimit.load(std::memory_order_relaxed);
}

// Negative values become 0 and so bring back the default; 1 makes ForBands run serially.
void SetCompositingBandLimit(int limit)
{
    g_bandLimit.store(std::max(0, limit), std::memory_order_relaxed);
}

// fn may run on several threads at once and in any row order, so it must not write state shared
// between bands. An empty area never calls it.
void ForBands(const RectRegion& area, const std::function<void(const RectRegion& band)>& fn)
{
    if (area.isEmpty())
        return;
    const IRect b = area.boundingRect();
    // Counts by pixels, rounded up per rectangle: a rectangle of a single pixel counts as one
    // tile. This is an estimate of the work, not the number of tiles touched.
    long long tiles = 0;
    for (const IRect& r : area)
        tiles += (static_cast<long long>(r.width()) * r.height() + TileElements - 1) / TileElements;
    // The bottom edge is exclusive and rounded up to whole rows. With a TileShift of 8, top 300
    // and bottom 700 would give firstRow 1 and 2 rows.
    const int firstRow = b.top >> TileShift;
    const int rows = ((b.bottom + TileMask) >> TileShift) - firstRow;
    const int limit = CompositingBandLimit() > 0 ? CompositingBandLimit() : parallelChunkLimit;
    if (tiles < kParallelTiles || rows < 2 || limit <= 1) {
        fn(area);
        return;
    }
    // One tile row per band, claimed one at a time by at most `limit` threads: a thread that the
    // system holds back delays the loop by one row, not by a whole share of the area. Rows are
    // handed out kBandRows apart, so that threads at work side by side write rows of different
    // bands of the channels' tables (and row locks).
    const unsigned threads = unsigned(std::min(rows, limit));
    // Rounded up, so stride * kBandRows can exceed rows; the surplus numbers are skipped below.
    // With kBandRows 4 and 10 rows, stride is 3 and the order is 0, 4, 8, 1, 5, 9, 2, 6, 3, 7:
    // each row once.
    const int stride = (rows + kBandRows - 1) / kBandRows;
    // fetch_add hands each number to one thread only. The lambda refers to this counter and to
    // area, so both must outlive the loop.
    std::atomic<int> next{0};
    JobsPool::parallelFor(
        0, threads,
        [&](unsigned, unsigned) {
            for (int i = next.fetch_add(1, std::memory_order_relaxed); i < stride * kBandRows;
                 i = next.fetch_add(1, std::memory_order_relaxed)) {
                const int row = (i % stride) * kBandRows + i / stride;
                if (row >= rows)
                    continue;
                // Rows follow the tile grid, not the top of the area, so no tile is split between
                // two bands.
                const int top = (firstRow + row) << TileShift;
                RectRegion band = area;
                band.intersect(IRect(b.left, top, b.right, top + TileSide));
                // An area with gaps can have rows without any pixels.
                if (!band.isEmpty())
                    fn(band);
            }
        },
        1, threads);
}

// Multiplies a and b, and c if given, into out, all in the same coordinates. False means that a
// channel type is not handled and nothing was written; an empty area gives true.
bool MultiplyChannels(DataChannel& out, const DataChannel& a, const DataChannel& b, const DataChannel* c,
                      const RectRegion& area)
{
    if (!usableType(out.type()) || !usableType(a.type()) || !usableType(b.type()) || (c && !usableType(c->type())))
        return false;
    ForBands(area, [&](const RectRegion& band) {
        ProcessingTarget t;
        t.channel = &out;
        t.area = band;
        if (c) {
            const BaseDataProcessing::ptr_t k = createMul3Processing(out.type(), a.type(), b.type(), c->type());
            if (k)
                runProcessing4(*k, t, {&a, IPoint(0, 0)}, {&b, IPoint(0, 0)}, {c, IPoint(0, 0)});
        } else {
            const BaseDataProcessing::ptr_t k = createMulProcessing(out.type(), a.type(), b.type());
            if (k)
                runProcessing3(*k, t, {&a, IPoint(0, 0)}, {&b, IPoint(0, 0)});
        }
    });
    return true;
}

namespace {
// Channels the combine writes become private before the bands run, so no band copies a shared
// channel object while another one writes.
void privatise(PixelPlane& destination, uint32_t channels)
{
    // channelRW is called only for its effect on the channel; the result is not needed. Color and
    // alpha channels are covered, other bits are ignored.
    for (ChannelIdIterator it(channels & (ChannelMasks::Color | channelBit(ChannelIds::Alpha))); !it.atEnd(); ++it)
        destination.channelRW(*it);
}
} // namespace

void CombineInBands(const LayerCombiner& combiner, PixelPlane& destination, const RectRegion& area, uint32_t channels,
                    const PixelPlane& layer, const DataChannel& layerAlpha, AuxStore& aux, float factor,
                    bool withOwnOpacity)
{
    if (area.isEmpty() || !combiner.GetFunction())
        return;
    privatise(destination, channels);
    // An area no taller than a tile is combined in one call on this thread, which is why the
    // caller's scratch planes can be used here.
    if (area.boundingRect().height() <= TileSide) {
        combiner.Combine(destination, area, &channels, layer, layerAlpha, nullptr, false, &aux.Planes(), factor,
                         withOwnOpacity);
        return;
    }
    // The store serves one thread; parallel bands keep scratch planes of their own.
    ForBands(area, [&](const RectRegion& band) {
        ScratchPlaneCache local;
        combiner.Combine(destination, band, &channels, layer, layerAlpha, nullptr, false, &local, factor,
                         withOwnOpacity);
    });
}

void CombineFunctionInBands(CombineFunction function, PixelPlane& destination, const RectRegion& area,
                            uint32_t channels, const PixelPlane& x1, const DataChannel& a1, const PixelPlane& x2,
                            const DataChannel& a2, float opacity)
{
    // Leaving at zero opacity before privatise also spares making the destination's channels
    // private for nothing.
    if (area.isEmpty() || !function || opacity == 0.0f)
        return;
    privatise(destination, channels);
    ForBands(area, [&](const RectRegion& band) {
        ScratchPlaneCache local;
        const IPoint zero(0, 0);
        function(destination, band, &channels, x1, a1, x2, a2, &zero, &zero, opacity, &local);
    });
}

// Coverage is both source and target, blended in place. Each band reads and writes only its own
// rows, and has its own kernel because setOpacity changes it.
void AlphaBlendInto(DataChannel& coverage, const DataChannel& alpha, float k, const RectRegion& area)
{
    if (!usableType(coverage.type()) || !usableType(alpha.type()) || area.isEmpty())
        return;
    ForBands(area, [&](const RectRegion& band) {
        const BaseDataProcessing::ptr_t kernel = createAlphaBlendProcessing(coverage.type(), coverage.type(), alpha.type());
        if (!kernel)
            return;
        kernel->setOpacity(k);
        ProcessingTarget t;
        t.channel = &coverage;
        t.area = band;
        runProcessing3(*kernel, t, {&coverage, IPoint(0, 0)}, {&alpha, IPoint(0, 0)});
    });
}

// The reference belongs to the plane or to aux, so it must not be used after either is gone.
// Without an alpha channel, aux supplies a constant one in the plane's size and common type, or in
// ChannelU8 when there is no common type.
const DataChannel& AlphaOrOpaque(const PixelPlane& plane, AuxStore& aux)
{
    if (const DataChannel* a = plane.channel(ChannelIds::Alpha))
        return *a;
    const ChannelType t = plane.commonType() ? plane.commonType() : ChannelType(ChannelU8);
    return aux.Const(plane.size(), t);
}

} // namespace Orvex::Document::Detail
