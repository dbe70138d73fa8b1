/*
 * Turns a selection mask into the 0/1 map of where to work. makeStrokeMap first decides from the
 * size of the bounds, and if need be from a count by countMaskPixels, which value means unmarked,
 * then rewrites the mask's tiles. The counting comes first because the rewrite destroys the
 * selection's own values.
 */
#include "app/plugin/HostStrokeMap.h"

#include "storage/TileCursor.h"

#include <algorithm>

namespace Orvex {
namespace Plugin {

using DataStorage::DataChannel;
using DataStorage::TileSide;

namespace {

int32_t area(const IRect& r)
{
    return r.left < r.right && r.top < r.bottom ? (r.right - r.left) * (r.bottom - r.top) : 0;
}

IRect widenToTiles(const IRect& r, const IRect& limit)
{
    // Rounds down to a multiple of TileSide for negative values too, and up() mirrors it: with 64,
    // -1 goes to -64, and a right edge of 130 goes to 192.
    auto down = [](int v) { return v >= 0 ? v / TileSide * TileSide : -((-v + TileSide - 1) / TileSide) * TileSide; };
    auto up = [&](int v) { return -down(-v); };
    return IRect(down(r.left), down(r.top), up(r.right), up(r.bottom)).intersected(limit);
}

}  // namespace

uint32_t countMaskPixels(const DataChannel& mask, const IRect& rect)
{
    const IRect r = rect.intersected(mask.rect());
    if (r.isEmpty())
        return 0;
    uint32_t count = 0;
    for (int ty = r.top / TileSide; ty * TileSide < r.bottom; ++ty)
        for (int tx = r.left / TileSide; tx * TileSide < r.right; ++tx) {
            const int n = mask.tileNumber(tx, ty);
            const IRect part = mask.validTileRect(n).intersected(r);
            DataStorage::TileReadOnly tile(&mask, n);
            const uint8_t* data = tile.data();
            for (int y = part.top; y < part.bottom; ++y)
                for (int x = part.left; x < part.right; ++x)
                    count += data[(y & (TileSide - 1)) * TileSide + (x & (TileSide - 1))] != 0;
        }
    return count;
}

bool makeStrokeMap(DataChannel& mask, const IRect& bounds)
{
    const int w = mask.width(), h = mask.height();
    bool inverted = false;
    if (area(bounds) > area(IRect(0, 0, w, h)) / 2) {
        const uint32_t count = countMaskPixels(mask, widenToTiles(bounds, mask.rect()));
        // For a 300x200 mask the limit is 40000, so 40001 counted elements invert the map and
        // 40000 do not.
        inverted = int64_t(count) > (2 * int64_t(w) * h) / 3;
    }
    const uint8_t unmarked = inverted ? 255 : 0;
    for (int n = 0; n < mask.tileCount(); ++n) {
        DataStorage::TileReadWrite tile(&mask, n);
        uint8_t* data = tile.data();
        for (int i = 0; i < TileSide * TileSide; ++i)
            data[i] = data[i] != unmarked ? 1 : 0;
    }
    return inverted;
}

}  // namespace Plugin
}  // namespace Orvex
