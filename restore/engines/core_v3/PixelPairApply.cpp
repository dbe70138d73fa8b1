#include "restore/engines/core_v3/PixelPairApply.h"

#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

using ns_Pentimore_v3::PixelPair;

int sampleBytes(ChannelType type)
{
    switch (type) {
    case ChannelU8:
        return 1;
    case ChannelU16:
        return 2;
    case ChannelF32:
        return 4;
    default:
        return 0;
    }
}

bool inside(const IRect& r, int x, int y) { return x >= r.left && y >= r.top && x < r.right && y < r.bottom; }

// Copies the samples of one channel pair by pair. The writer stays on the target's tile; the
// source is read from the writer when it shares that tile, else from the reader, which is moved
// off a tile before the writer takes it so that the write needs no extra copy.
void applyToChannel(DataChannel& channel, const std::vector<PixelPair>& pairs, const IPoint& origin, int bytes)
{
    const IRect all = channel.rect();
    TileReadWrite writer(&channel, -1);
    TileReadOnly reader(&channel, -1);
    for (const PixelPair& p : pairs) {
        const int sx = origin.x + p.sx, sy = origin.y + p.sy;
        const int tx = origin.x + p.tx, ty = origin.y + p.ty;
        if (!inside(all, sx, sy) || !inside(all, tx, ty))
            continue;
        const int tn = channel.tileNumber(tx >> TileShift, ty >> TileShift);
        const int sn = channel.tileNumber(sx >> TileShift, sy >> TileShift);
        if (writer.tileNumber() != tn || !writer.isOnTile()) {
            if (reader.isOnTile() && reader.tileNumber() == tn)
                reader.switchTo(-1);
            writer.switchTo(tn);
        }
        if (!writer.isOnTile())
            continue;
        const std::uint8_t* src;
        if (sn == tn) {
            src = writer.element(sx, sy);
        } else {
            if (!reader.isOnTile() || reader.tileNumber() != sn)
                reader.switchTo(sn);
            if (!reader.isOnTile())
                continue;
            src = reader.element(sx, sy);
        }
        std::memcpy(writer.element(tx, ty), src, std::size_t(bytes));
    }
}

void clearStrokes(DataChannel& strokes, const std::vector<PixelPair>& pairs, const IPoint& origin)
{
    const IRect all = strokes.rect();
    TileReadWrite writer(&strokes, -1);
    for (const PixelPair& p : pairs) {
        const int tx = origin.x + p.tx, ty = origin.y + p.ty;
        // A pair the colour copy skipped has not rebuilt its target.
        if (!inside(all, tx, ty) || !inside(all, origin.x + p.sx, origin.y + p.sy))
            continue;
        const int tn = strokes.tileNumber(tx >> TileShift, ty >> TileShift);
        if (writer.tileNumber() != tn || !writer.isOnTile())
            writer.switchTo(tn);
        if (writer.isOnTile())
            *writer.element(tx, ty) = 0;
    }
}

} // namespace

bool applyPixelPairs(PixelPlane& plane, DataChannel* strokeMap, const std::vector<PixelPair>& pairs,
                     const IPoint& origin)
{
    const int bytes = sampleBytes(plane.channelType(0));
    if (bytes == 0)
        return false;
    if (pairs.empty())
        return true;
    for (ChannelId id = ChannelIds::Gray; id <= ChannelIds::Indexed; ++id) {
        if (!plane.hasChannel(id))
            continue;
        DataChannel* channel = plane.channelRW(id);
        if (!channel || channel->elementSize() != bytes)
            continue;
        applyToChannel(*channel, pairs, origin, bytes);
    }
    if (strokeMap && strokeMap->elementSize() == 1 && strokeMap->size().width == plane.width()
        && strokeMap->size().height == plane.height())
        clearStrokes(*strokeMap, pairs, origin);
    return true;
}

} // namespace DataStorage
} // namespace Orvex
