#include "storage/StoredBounds.h"

#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/UniformTileCache.h"

#include <algorithm>
#include <shared_mutex>

namespace Orvex {
namespace DataStorage {

IRect storedBounds(const DataChannel& channel)
{
    const int tw = channel.sizeInTiles().width, th = channel.sizeInTiles().height;
    if (tw <= 0 || th <= 0)
        return IRect();
    const TileRef zero = UniformTileCache::instance().uniformTile(channel.elementSize(), nullptr);
    // A new channel's table repeats one leaf of zero tiles along every row: a full leaf found
    // clear is skipped the next time it is met.
    const TileNode* clear = nullptr;
    int left = tw, right = -1, top = th, bottom = -1;
    for (int r = 0; r < th; ++r) {
        std::shared_lock<RowLock> lock(channel.rowLock(r));
        for (int c0 = 0; c0 < tw; c0 += kNodeFanout) {
            const TileNode* leaf = channel.leafOf(r * tw + c0);
            if (leaf == clear)
                continue;
            const int n = std::min(kNodeFanout, tw - c0);
            bool found = false;
            for (int i = 0; i < n; ++i) {
                if (leaf->entries()[i].get() != zero.get()) {
                    left = std::min(left, c0 + i);
                    right = std::max(right, c0 + i);
                    found = true;
                }
            }
            if (found) {
                top = std::min(top, r);
                bottom = r;
            } else if (n == kNodeFanout) {
                clear = leaf;
            }
        }
    }
    if (right < 0)
        return IRect();
    return IRect(TileSide * left, TileSide * top, TileSide * (right + 1), TileSide * (bottom + 1))
        .intersected(channel.rect());
}

IRect storedBounds(const PixelPlane& plane, unsigned mask)
{
    IRect bounds;
    for (ChannelIdIterator it(plane.channelMask(mask)); !it.atEnd(); ++it) {
        if (const DataChannel* c = plane.channel(*it))
            bounds.unite(storedBounds(*c));
    }
    return bounds;
}

} // namespace DataStorage
} // namespace Orvex
