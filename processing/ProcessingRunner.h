#pragma once
// The runners that apply a kernel (BaseDataProcessing.h) over the update area of a destination
// channel, reading sources placed at offsets relative to the destination. One runner per number
// of kernel arguments; they share one algorithm.
//
// Per destination tile of the area the runner cuts blocks that lie inside one tile of every
// source, asks the kernel to classify a block when a source tile is uniform (or always, when
// the kernel asks for it), and then leaves the block, fills it with one value (a whole tile
// becomes the shared uniform tile), shares or converts a source tile, or lets the kernel process
// it (a block as wide as the tile as one row of 64 × height elements).
//
// Failure: a channel whose type differs from the kernel's argument type is a programming error:
// the fatal message "Different type of argument%d ( DataChannel: %d, Function: %d )\n" ends the
// process. An area that meets neither the destination nor every placed source writes nothing.
// With a progress record the runner counts one step per tile and returns after the tiles during
// which a cancel was seen (the outside is then not filled).
// Threads: the tiles of each member rectangle of the area go side by side to the job pool when
// the kernel allows it (BaseDataProcessing::processesTilesApart, or a copy per thread through
// copyForThread), the rectangle has enough tiles and no source is the destination at another
// offset than (0, 0); otherwise, and always for the checks and the outside fill, the calling
// thread works alone. Each tile is written from its own source tiles only, so the bytes are those
// of the walk in order; member rectangles follow one another. Steps are counted one at a time and
// a cancel stops every thread before its next tile. Row locks only inside the cursor and channel
// operations. The kernel serves one run at a time and the destination must not be written by
// anything else during the run; other threads may read the channels meanwhile. A source may be
// the destination channel itself. The runner takes no kernel reference.

#include "foundation/PointT.h"
#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "processing/BaseDataProcessing.h"

#include <cstdint>

namespace Orvex::DataStorage {

class DataChannel;

// The destination argument.
struct ProcessingTarget
{
    DataChannel* channel = nullptr;
    // The update area, in destination coordinates.
    RectRegion area;
    // Fill the part of the area that cannot be processed (outside the destination or a source)
    // with outsideValue, an 8-bit sample converted to the destination type.
    bool fillOutside = false;
    uint8_t outsideValue = 0;
};

// One source argument: destination element (x, y) meets source element (x − dx, y − dy).
struct ProcessingSource
{
    const DataChannel* channel = nullptr;
    IPoint offset;
};

void runProcessing2(BaseDataProcessing& kernel, const ProcessingTarget& target, const ProcessingSource& s1,
                    ProgressData* progress = nullptr);
void runProcessing3(BaseDataProcessing& kernel, const ProcessingTarget& target, const ProcessingSource& s1,
                    const ProcessingSource& s2, ProgressData* progress = nullptr);
void runProcessing4(BaseDataProcessing& kernel, const ProcessingTarget& target, const ProcessingSource& s1,
                    const ProcessingSource& s2, const ProcessingSource& s3, ProgressData* progress = nullptr);
void runProcessing5(BaseDataProcessing& kernel, const ProcessingTarget& target, const ProcessingSource& s1,
                    const ProcessingSource& s2, const ProcessingSource& s3, const ProcessingSource& s4,
                    ProgressData* progress = nullptr);
void runProcessing6(BaseDataProcessing& kernel, const ProcessingTarget& target, const ProcessingSource& s1,
                    const ProcessingSource& s2, const ProcessingSource& s3, const ProcessingSource& s4,
                    const ProcessingSource& s5, ProgressData* progress = nullptr);

// runProcessing5 for n channel pairs at once: destination dst[i] over the area from s1[i]
// (offset 0), s2, s3[i] (offset s3Offset) and s4, as n runs in order would give it. Where the
// kernel handles channels (handlesChannels) and no destination is read by another pair or is
// s2 or s4, whole tiles with every source on the tile grid go through processChannels with the
// shared sources read once; any other tile, and everything for other kernels, through
// runProcessing5 per channel.
void runProcessing5Channels(BaseDataProcessing& kernel, const RectRegion& area, int n, DataChannel* const* dst,
                            const DataChannel* const* s1, const ProcessingSource& s2, const DataChannel* const* s3,
                            IPoint s3Offset, const ProcessingSource& s4);

// Room for the pieces of one destination tile: (sources + 1)² for up to five sources.
inline constexpr int MaxTilePieces = 36;

// Appends to list the pieces of p (destination coordinates) that each lie inside one tile of
// every source: sourceParts[k] is the clip rectangle moved into source k, steps[k] the step
// from a destination position to source k's. The pieces walk the source tile boundaries band by
// band, left to right; an empty p gives one empty piece.
void splitToSourceTiles(const IRect& p, IRect* list, int& count, const IRect& clip, const IRect* sourceParts,
                        const IPoint* steps, int sourceCount);

} // namespace Orvex::DataStorage
