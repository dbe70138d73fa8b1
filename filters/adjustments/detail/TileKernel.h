#pragma once
// The tile kernel of the adjustments that mix channels: the tile-walk state (current tile, the
// rectangle, its tile range, the progress record), one TileReader per source channel and one
// TileWriter per destination channel. processRect walks the 64 x 64 tiles of the rectangle's
// range (or of some of its tile rows) row by row, moves every cursor once per tile and hands the
// tile's part of the rectangle to the engine's operation; one progress step per tile, a stop
// between tiles once cancelled. releaseTileCursors ends the cursors, writers first so that each
// commits its last tile. Threads: a kernel is one thread's; several kernels may walk different
// tile rows of one rectangle at once.

#include "filters/adjustments/detail/ApplyProgress.h"
#include "foundation/JobsPool.h"
#include "storage/DataChannel.h"
#include "storage/TileReader.h"
#include "storage/TileWalk.h"

#include <vector>

namespace Orvex::Document::detail {

struct TileKernel
{
    // Tile-walk state.
    int tileX = 0, tileY = 0;
    IRect rect;
    int firstX = 0, firstY = 0, endX = 0, endY = 0;
    DataStorage::ProgressData* progress = nullptr;

    std::vector<DataStorage::TileReader> readers;
    std::vector<DataStorage::TileWriter> writers;

    TileKernel() = default;
    TileKernel(TileKernel&&) = default;
    TileKernel(const TileKernel&) = delete;
    TileKernel& operator=(const TileKernel&) = delete;

    void read(const DataStorage::DataChannel* channel) { readers.emplace_back(channel); }
    void write(DataStorage::DataChannel* channel) { writers.emplace_back(channel); }

    // The rectangle and the tiles that cover it, at least one each way.
    void setRect(const IRect& r, DataStorage::ProgressData* p)
    {
        rect = r;
        progress = p;
        const DataStorage::Detail::TileSpan cols(r.left, r.right), rows(r.top, r.bottom);
        firstX = cols.first, endX = cols.end, firstY = rows.first, endY = rows.end;
    }

    void switchTo(int tx, int ty)
    {
        tileX = tx, tileY = ty;
        for (DataStorage::TileReader& r : readers)
            r.switchTo(tx, ty);
        for (DataStorage::TileWriter& w : writers)
            w.switchTo(tx, ty);
    }

    // op(tx, ty, part) for every tile of the tile rows [rowBegin, rowEnd) of the range, part being
    // the tile's share of the rectangle (empty for a rectangle of no area). op moves the cursors
    // (switchTo) when it works on the tile. Whether the walk ran to its end.
    template <class Op>
    bool processRect(int rowBegin, int rowEnd, Op&& op)
    {
        for (int ty = rowBegin; ty < rowEnd; ++ty)
            for (int tx = firstX; tx < endX; ++tx) {
                if (cancelled(progress))
                    return false;
                countTile(progress);
                op(tx, ty, DataStorage::Detail::tileSquare(tx, ty).intersected(rect));
            }
        return !cancelled(progress);
    }
    template <class Op>
    bool processRect(Op&& op)
    {
        return processRect(firstY, endY, op);
    }
};

// Destroys the writers (each commits its tile), then the readers.
inline void releaseTileCursors(TileKernel& kernel)
{
    kernel.writers.clear();
    kernel.readers.clear();
}

// The rectangle runner of tile kernels: every rectangle of region cut to bounds is a stage of its
// share of the area (processRegion); its tile rows go to the job pool in bands, each walked by a
// kernel of its own from make(), op(kernel, tx, ty, part) for every tile, the kernel's cursors
// released at the end of the band, also after a cancel.
template <class Make, class Op>
void runTileKernels(const RectRegion& region, const IRect& bounds, DataStorage::ProgressData* progress, Make&& make,
                    Op&& op)
{
    processRegion(region, bounds, progress, [&](const IRect& c) {
        const DataStorage::Detail::TileSpan rows(c.top, c.bottom);
        JobsPool::parallelFor(unsigned(rows.first), unsigned(rows.end), [&](unsigned b0, unsigned b1) {
            auto kernel = make();
            kernel.setRect(c, progress);
            kernel.processRect(int(b0), int(b1), [&](int tx, int ty, const IRect& part) { op(kernel, tx, ty, part); });
            releaseTileCursors(kernel);
        });
    });
}

} // namespace Orvex::Document::detail
