#pragma once
// The tile walk that every pass of the Poisson solver (PoissonSolver.h) shares: a rectangle of a
// level visited tile by tile, rows top to bottom and tiles left to right, with one progress step
// per tile and a stop after the tile during which a cancel was seen.
//
// A pass derives from this header, holds its own cursors, and runs walk() (or walkAndRelease())
// from its run(). The fields are the pass's walk state: the current tile, the rectangle, its tile
// range and the edge flags of the current tile (1 top row, 2 bottom row, 4 left column, 8 right
// column of the walk).
//
// Threads: a pass and its cursors belong to one thread; only the cancel flag of the progress
// record is written by others.

#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/DataChannel.h"
#include "storage/TileBlocks.h"
#include "storage/TileReader.h"

#include <cstdint>

namespace Orvex {
namespace DataStorage {

class SolverTileWalk
{
public:
    enum EdgeFlag : int { EdgeTop = 1, EdgeBottom = 2, EdgeLeft = 4, EdgeRight = 8 };

    explicit SolverTileWalk(ProgressData* progress) : progress(progress) {}

    int tileX = 0;
    int tileY = 0;
    IRect rect;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ProgressData* progress = nullptr;
    int edges = 0;

protected:
    // Sets the rectangle and its tile range (at least one tile each way).
    void begin(const IRect& r);

    // For every tile: skip(tileRect) true passes the tile over without a step; otherwise one
    // progress step, then visit(tileRect) with tileX, tileY and edges set. Returns 0, or the
    // cancel flag after the tile during which it was found set.
    template <class Skip, class Visit>
    int walk(Skip&& skip, Visit&& visit);

    // A whole run(): begin(r) and walk(), then commit the output and release the read cursors
    // (TileReader or TileNeighbourhood) so that no tile stays locked between passes.
    template <class Skip, class Visit, class... Readers>
    int walkAndRelease(const IRect& r, Skip&& skip, Visit&& visit, TileWriter& out, Readers&... readers);

    // The skip test of a pass that visits every tile.
    static bool skipNone(const IRect&) { return false; }

    int cancelFlag() const { return progress && progress->IsCanceled() ? 1 : 0; }
};

// The stencil kernels' edge flags (TileBlocks.h) measured against the level, so that they leave
// out exactly the neighbours outside it: those of tile (tx, ty), and those of element (lx, ly)
// of a tile whose last element inside the level is (lastX, lastY) (lastInTile).
inline int levelTileFlags(int tx, int ty, const ISize& level)
{
    return (ty == 0 ? int(TileEdgeTop) : 0) | (tx == 0 ? int(TileEdgeLeft) : 0)
           | (((tx + 1) << 6) >= level.width ? int(TileEdgeRight) : 0)
           | (((ty + 1) << 6) >= level.height ? int(TileEdgeBottom) : 0);
}
inline int lastInTile(int tile, int levelSide)
{
    const int last = levelSide - 1 - (tile << 6);
    return last < 63 ? last : 63;
}
inline int pixelEdgeFlags(int lx, int ly, int lastX, int lastY)
{
    return (ly == 0 ? int(TileEdgeTop) : 0) | (ly == lastY ? int(TileEdgeBottom) : 0) | (lx == 0 ? int(TileEdgeLeft) : 0)
           | (lx == lastX ? int(TileEdgeRight) : 0);
}

// How a mask tile decides the work of a pass: fixed throughout (skipped), free throughout
// (no per-pixel test), or mixed. A missing tile counts as fixed, so nothing is written.
enum class MaskTileKind { Fixed, Free, Mixed };
MaskTileKind maskTileKind(Tile* maskTile);

inline void SolverTileWalk::begin(const IRect& r)
{
    rect = r;
    x0 = r.left >> 6;
    y0 = r.top >> 6;
    x1 = (r.right + 63) >> 6;
    y1 = (r.bottom + 63) >> 6;
    if (x1 == x0)
        x1 = x0 + 1;
    if (y1 == y0)
        y1 = y0 + 1;
}

template <class Skip, class Visit>
int SolverTileWalk::walk(Skip&& skip, Visit&& visit)
{
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const IRect tileRect = IRect(x << 6, y << 6, (x << 6) + 64, (y << 6) + 64).intersected(rect);
            edges = (x == x0 ? int(EdgeLeft) : 0) | (y == y0 ? int(EdgeTop) : 0) | (x == x1 - 1 ? int(EdgeRight) : 0)
                    | (y == y1 - 1 ? int(EdgeBottom) : 0);
            if (!skip(tileRect)) {
                if (progress)
                    progress->step();
                tileX = x;
                tileY = y;
                if (!tileRect.isEmpty())
                    visit(tileRect);
            }
            if (int c = cancelFlag())
                return c;
        }
    }
    return 0;
}

template <class Skip, class Visit, class... Readers>
int SolverTileWalk::walkAndRelease(const IRect& r, Skip&& skip, Visit&& visit, TileWriter& out, Readers&... readers)
{
    begin(r);
    const int result = walk(skip, visit);
    out.commit();
    (readers.reset(), ...);
    return result;
}

} // namespace DataStorage
} // namespace Orvex
