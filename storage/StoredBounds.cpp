#include "storage/StoredBounds.h"

#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/UniformTileCache.h"

#include <algorithm>
#include <shared_mutex>

namespace Orvex {
namespace DataStorage {

namespace {

// The columns of one tile row, under that row's lock. A new channel's table repeats one leaf of
// zero tiles along every row: a full leaf found clear is passed over the next time it is met.
class RowScan
{
public:
    explicit RowScan(const DataChannel& c)
        : c_(c), tw_(c.sizeInTiles().width), zero_(UniformTileCache::instance().uniformTile(c.elementSize(), nullptr))
    {
    }

    // The first (or, with fromRight, the last) column in [from, to) of row r whose entry is not the
    // zero tile; -1 when there is none.
    int find(int r, int from, int to, bool fromRight)
    {
        if (from >= to)
            return -1;
        std::shared_lock<RowLock> lock(c_.rowLock(r));
        const int first = from & ~(kNodeFanout - 1), last = (to - 1) & ~(kNodeFanout - 1);
        for (int k = 0; k <= (last - first) / kNodeFanout; ++k) {
            const int c0 = fromRight ? last - k * kNodeFanout : first + k * kNodeFanout;
            const TileNode* leaf = c_.leafOf(r * tw_ + c0);
            if (leaf == clear_)
                continue;
            const int n = std::min(kNodeFanout, tw_ - c0);
            bool any = false;
            for (int j = 0; j < n; ++j) {
                const int i = fromRight ? n - 1 - j : j;
                if (leaf->entries()[i].get() == zero_.get())
                    continue;
                any = true;
                if (c0 + i >= from && c0 + i < to)
                    return c0 + i;
            }
            if (!any && n == kNodeFanout)
                clear_ = leaf;
        }
        return -1;
    }

private:
    const DataChannel& c_;
    const int tw_;
    const TileRef zero_;
    const TileNode* clear_ = nullptr;
};

} // namespace

IRect storedBounds(const DataChannel& channel)
{
    const int tw = channel.sizeInTiles().width, th = channel.sizeInTiles().height;
    if (tw <= 0 || th <= 0)
        return IRect();
    RowScan scan(channel);
    // The first and the last row that hold a stored tile, whole; the rows between them only left
    // of the columns found so far and right of them, so a plane stored all over costs two rows.
    int top = 0, left = -1;
    for (; top < th && left < 0; ++top)
        left = scan.find(top, 0, tw, false);
    if (left < 0)
        return IRect();
    --top;
    int right = scan.find(top, left, tw, true);
    int bottom = th - 1;
    for (; bottom > top; --bottom) {
        const int l = scan.find(bottom, 0, tw, false);
        if (l >= 0) {
            left = std::min(left, l);
            right = std::max(right, scan.find(bottom, l, tw, true));
            break;
        }
    }
    for (int r = top + 1; r < bottom && (left > 0 || right < tw - 1); ++r) {
        const int l = scan.find(r, 0, left, false);
        if (l >= 0)
            left = l;
        const int g = scan.find(r, right + 1, tw, true);
        if (g >= 0)
            right = g;
    }
    return IRect(TileSide * left, TileSide * top, TileSide * (right + 1), TileSide * (bottom + 1))
        .intersected(channel.rect());
}

IRect storedBounds(const PixelPlane& plane, unsigned mask)
{
    IRect bounds;
    for (ChannelIdIterator it(plane.channelMask(mask)); !it.atEnd() && bounds != plane.rect(); ++it) {
        if (const DataChannel* c = plane.channel(*it))
            bounds.unite(storedBounds(*c));
    }
    return bounds;
}

} // namespace DataStorage
} // namespace Orvex
