#pragma once

#include "algorithms/region/SeedWave.h"
#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "storage/DataChannel.h"

#include <vector>

// The magic wand: selects into an 8-bit mask (255 selected, 0 not) the pixels of a plane whose
// samples lie within a tolerance of the seed pixel's in every channel of a channel mask, each
// channel tested alone, the bound inclusive. Contiguous mode keeps only the pixels 4-connected to
// the seed (cMagicWand on the seed wave); otherwise every matching pixel inside the bounds is
// selected. The selection may then grow by a disc (expandSelection) or get a soft edge
// (softEdge). Uniform tiles are decided by one comparison per channel and written as uniform
// tiles.
//
// Planes of common type ChannelU8, ChannelU16 or ChannelF32; the tolerance is on the 8-bit scale
// (16-bit: times 257, float: / 255). Calling thread only; the plane must not change during the
// call.

namespace Orvex {
namespace DataStorage {

class PixelPlane;

// The contiguous engine of one sample type T (uint8_t, uint16_t, float).
template <typename T>
class cMagicWand : public cSeedWave
{
public:
    // The channels of the mask's set bits (ascending ids), each of which the plane must hold.
    cMagicWand(DataChannel& mask, const PixelPlane& plane, unsigned channelMask, T tolerance);
    ~cMagicWand() override;

    bool accepts(const IPoint& p) override;
    bool isTileUniform(int tileNumber) override;
    bool acceptsTile(int tileNumber) override;
    void switchTile(int tileNumber) override;
    void setSeed(const IPoint& p) override;

    T tolerance;
    std::vector<T> seedValues;

private:
    std::vector<const DataChannel*> channels_;
    std::vector<DataChannel::TileReadOnly> cursors_;
    std::vector<const T*> buffers_;
};

// Returns the bounding rectangle of the selection (grown by the expansion or the soft edge).
// The mask is cleared, or replaced by a new 8-bit channel of the plane's size. bounds: empty
// means the whole plane, otherwise clipped to it; the rectangle used is written back. Bounds
// that miss the plane give (0, 0, 0, 0) and leave the mask as it was. Nothing is selected, and
// the seed pixel's rectangle comes back, for planes of another common type, for a seed outside
// the plane, and in contiguous mode for a seed outside the bounds. Channels of the mask that the
// plane lacks are left out.
IRect magicWandSelect(DataChannel& mask, const PixelPlane& plane, unsigned channelMask, const IPoint& seed,
                      int tolerance, bool contiguous, bool softEdge, int expansion, IRect& bounds);
// magicWandSelect over the colour channels (ids 1 to 12) present in the plane.
IRect magicWandSelectColor(DataChannel& mask, const PixelPlane& plane, const IPoint& seed, int tolerance,
                           bool contiguous, bool softEdge, int expansion, IRect& bounds);

} // namespace DataStorage
} // namespace Orvex
