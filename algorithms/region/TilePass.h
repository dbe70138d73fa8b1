#pragma once

#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/ChannelType.h"

// A pass over a rectangle tile by tile: tile rows top to bottom, tiles left to right, each tile
// clipped to the rectangle. The visitor decides per tile whether to work through the tile's
// uniform value or to open it. With a progress record the pass opens a sub-stage of one step per
// tile and ends after the tile during which the cancel flag was seen; without one it always runs
// to the end.
//
// Calling thread only; the pass owns nothing.

namespace Orvex {
namespace DataStorage {

class TilePass
{
public:
    // Edge flags of a tile: it lies in the first or last tile row, first or last tile column of
    // the walk.
    enum Edge { TopRow = 1, BottomRow = 2, LeftColumn = 4, RightColumn = 8 };

    struct Step
    {
        int tx;       // tile column
        int ty;       // tile row
        int number;   // tile number in a grid tilesAcross wide
        IRect part;   // the tile's 64 x 64 rectangle clipped to the pass rectangle
        int edges;    // Edge flags
    };

    TilePass(const IRect& rect, int tilesAcross, ProgressData* progress = nullptr)
        : rect_(rect), tilesAcross_(tilesAcross), progress_(progress)
    {
    }

    // visit(const Step&) for every tile of the rectangle. False when stopped by a cancel.
    template <typename Visit>
    bool run(Visit&& visit) const
    {
        if (rect_.isEmpty())
            return true;
        const int tx0 = rect_.left >> TileShift, tx1 = (rect_.right + TileMask) >> TileShift;
        const int ty0 = rect_.top >> TileShift, ty1 = (rect_.bottom + TileMask) >> TileShift;
        if (progress_)
            ProgressData::BeginTileSubStage(progress_, rect_);
        bool finished = true;
        for (int ty = ty0; ty < ty1 && finished; ++ty) {
            for (int tx = tx0; tx < tx1; ++tx) {
                Step s;
                s.tx = tx;
                s.ty = ty;
                s.number = ty * tilesAcross_ + tx;
                s.part = IRect(tx << TileShift, ty << TileShift, (tx + 1) << TileShift, (ty + 1) << TileShift)
                             .intersected(rect_);
                s.edges = (ty == ty0 ? TopRow : 0) | (ty == ty1 - 1 ? BottomRow : 0) |
                          (tx == tx0 ? LeftColumn : 0) | (tx == tx1 - 1 ? RightColumn : 0);
                visit(static_cast<const Step&>(s));
                if (progress_) {
                    progress_->step();
                    if (progress_->IsCanceled()) {
                        finished = false;
                        break;
                    }
                }
            }
        }
        if (progress_)
            progress_->EndSubStage();
        return finished;
    }

private:
    IRect rect_;
    int tilesAcross_;
    ProgressData* progress_;
};

} // namespace DataStorage
} // namespace Orvex
