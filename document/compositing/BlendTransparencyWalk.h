#pragma once
// The colour channels of a blend and the transparency step in one tile walk. Per tile of the area
// every colour pair is blended (as runProcessing5Channels does), then the destination's
// transparency (as runProcessing3 with the alpha blend kernel does), so that the shared
// transparencies are pinned once per tile and the colour kernels still read the backdrop
// transparency before it changes. The bytes are those of the colour walk followed by the
// transparency walk. Where the colour kernel computes the transparency kernel's union alpha on
// its way (the 8-bit normal blend of a mask), it writes the transparency too, in the same pass.
//
// The walk is taken where it is sound and pays: the colour kernel handles channels, every source
// lies on the tile grid, the transparency destination is read by no colour pair and is not the
// layer transparency (it may be the backdrop transparency: each element is read before it is
// written), no tile of the area is met by two of its rectangles, and the transparency walk
// would run on the calling thread anyway (its kernel takes no threads, or the area is small). Anything else runs the two walks one after the other.

#include "foundation/PointT.h"
#include "foundation/RectRegion.h"
#include "processing/BaseDataProcessing.h"

namespace Orvex::DataStorage {
class DataChannel;
}

namespace Orvex::Document {

struct BlendTransparencyWalk
{
    // Colour: dst[i] from x1[i], a1, x2[i] (at layerOffset) and a2 (at alphaOffset).
    DataStorage::BaseDataProcessing& colour;
    int n;
    DataStorage::DataChannel* const* dst;
    const DataStorage::DataChannel* const* x1;
    const DataStorage::DataChannel* a1;
    const DataStorage::DataChannel* const* x2;
    IPoint layerOffset;
    const DataStorage::DataChannel* a2;
    IPoint alphaOffset;
    // Transparency: alphaDst from a1 and a2 (at alphaOffset).
    DataStorage::BaseDataProcessing& alpha;
    DataStorage::DataChannel* alphaDst;
};

void runBlendAndTransparency(const BlendTransparencyWalk& w, const RectRegion& area);
// The two walks one after the other (the twin the shared walk is held to).
void runBlendThenTransparency(const BlendTransparencyWalk& w, const RectRegion& area);

} // namespace Orvex::Document
