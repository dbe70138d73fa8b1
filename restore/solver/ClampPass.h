#pragma once
// Clamps a float channel in place to [min, max] over a rectangle, tile by tile (SolverTileWalk):
// a > max gives max, a < min gives min, anything else (NaN included) stays. A uniform tile is
// clamped through its one value and replaced by the shared tile of the clamped value only when
// the value changes; other tiles are written only when one of their pixels in the rectangle is
// out of range, so tiles shared with another channel stay shared when nothing changes.
//
// The channel must be of type ChannelF32 (anything else is left alone) and outlive the pass.
// run() returns 0, or the cancel flag after the tile during which it was seen (one progress step
// per tile when a record is attached). One thread.

#include "restore/solver/detail/SolverTileWalk.h"

namespace Orvex {
namespace DataStorage {

class ClampPass : public SolverTileWalk
{
public:
    ClampPass(DataChannel& channel, float min, float max, ProgressData* progress);
    int run(const IRect& rect);

private:
    void processTile(const IRect& r);
    float clamp(float a) const { return a > max_ ? max_ : (a < min_ ? min_ : a); }

    DataChannel& channel_;
    float min_;
    float max_;
    TileReader reader_;
    TileWriter writer_;
};

} // namespace DataStorage
} // namespace Orvex
