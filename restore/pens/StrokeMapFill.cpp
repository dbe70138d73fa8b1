/*
 * Changes the stroke map from a clicked point in one of two ways. The flood fill reads the seed's
 * value and lets the wave spread through cPotting over the map itself, so reading and marking
 * share one channel. The wand fill first builds a separate mask from the layer's plane, then
 * MaskToStrokeMapPass carries it into the map. Both entry points run their body inside
 * strokesKeptWithoutMemory, handing it the map and the update list that the body changes.
 */
#include "restore/pens/StrokeMapFill.h"

#include "algorithms/region/MagicWand.h"
#include "restore/pens/PenStroke.h"
#include "restore/shared/NoMemoryRollback.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/TileReader.h"

#include <QStringList>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace Filters {

using DataStorage::DataChannel;
using DataStorage::PixelPlane;

namespace {

// Tile index of a pixel coordinate, right for negative ones too: -1 gives -1, where -1 / 64 would
// give 0 and name a tile inside the map.
int floorDiv64(int v)
{
    return v >> 6; // arithmetic shift rounds toward minus infinity
}

} // namespace

cPotting::cPotting(DataChannel& strokeMap) : cSeedWave(strokeMap), map_(strokeMap) {}

// Reads the tile cached by switchTile, so p must lie in that tile; only its low six bits count.
// For p = (70, 130) the index is 2 * 64 + 6 = 134. Without tile data no pixel is taken.
bool cPotting::accepts(const IPoint& p)
{
    return tileData && tileData[(p.y & 63) * 64 + (p.x & 63)] == seedValue;
}

bool cPotting::isTileUniform(int tileNumber)
{
    return map_.isTileUniform(tileNumber);
}

// One value decides for the whole tile, which holds only for a tile that isTileUniform has
// confirmed.
bool cPotting::acceptsTile(int tileNumber)
{
    uint8_t v = 0;
    map_.tileValue(tileNumber, &v);
    return v == seedValue;
}

void cPotting::switchTile(int)
{
    tileData = currentTileData();
}

// Must run before accepts or acceptsTile, which compare against seedValue. Without tile data the
// seed becomes -1, which no byte equals, so nothing is taken.
void cPotting::setSeed(const IPoint& p)
{
    const int n = floorDiv64(p.y) * map_.sizeInTiles().width + floorDiv64(p.x);
    DataChannel::TileReadOnly cursor(&map_, n);
    seedValue = cursor.data() ? int(*cursor.element(p.x, p.y)) : -1;
}

MaskToStrokeMapPass::MaskToStrokeMapPass(DataChannel& strokeMap, const DataChannel& mask, uint8_t fillValue)
    : map_(strokeMap), mask_(mask), fill_(fillValue)
{
}

void MaskToStrokeMapPass::run(const IRect& rect)
{
    const int tx0 = floorDiv64(rect.left), ty0 = floorDiv64(rect.top);
    // The right and bottom edges are exclusive and round up: right = 64 ends at tile 1, right = 65
    // at tile 2.
    int tx1 = floorDiv64(rect.right + 63), ty1 = floorDiv64(rect.bottom + 63);
    if (tx1 <= tx0)
        tx1 = tx0 + 1;
    if (ty1 <= ty0)
        ty1 = ty0 + 1;
    // Tiles outside either channel hold nothing to transfer.
    const ISize mapTiles = map_.sizeInTiles(), maskTiles = mask_.sizeInTiles();
    DataStorage::TileWriter writer(map_);
    DataStorage::TileReader reader(mask_);
    for (int ty = std::max(ty0, 0); ty < ty1; ++ty) {
        if (ty >= mapTiles.height || ty >= maskTiles.height)
            break;
        for (int tx = std::max(tx0, 0); tx < tx1; ++tx) {
            if (tx >= mapTiles.width || tx >= maskTiles.width)
                break;
            const IRect part = IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64).intersected(rect);
            const int maskTile = mask_.tileNumber(tx, ty);
            if (mask_.isTileUniform(maskTile)) {
                uint8_t v = 0;
                mask_.tileValue(maskTile, &v);
                if (v != 0) {
                    // The cursor may still hold a tile from an earlier step; it is committed
                    // before the map is changed directly rather than through it.
                    writer.commit();
                    map_.fillTile(map_.tileNumber(tx, ty), &fill_);
                }
                continue;
            }
            if (part.isEmpty())
                continue;
            reader.switchTo(tx, ty);
            writer.switchTo(tx, ty);
            if (!reader.data() || !writer.data())
                continue;
            for (int y = part.top; y < part.bottom; ++y) {
                const uint8_t* m = reader.element(part.left, y);
                uint8_t* d = writer.element(part.left, y);
                // The mask acts as a yes or no: values 3 and 255 both write the full fill value,
                // with no blending.
                for (int i = 0, w = part.width(); i < w; ++i)
                    if (m[i])
                        d[i] = fill_;
            }
        }
    }
}

namespace {

bool floodFill(DataChannel& strokeMap, const IPoint& seed, int fillValue, RectRegion& dirtyTiles, const IRect& bounds)
{
    // Bounds that miss the map leave an empty area, which then contains no seed, so the call
    // returns false.
    const IRect area = bounds.isEmpty() ? strokeMap.rect() : bounds.intersected(strokeMap.rect());
    if (fillValue < 0 || fillValue > 255 || !area.contains(seed.x, seed.y))
        return false;
    int v;
    {
        // This read cursor lives in its own block so that it is gone before the wave starts
        // writing the same map.
        DataChannel::TileReadOnly cursor(&strokeMap, strokeMap.tileNumber(seed.x >> 6, seed.y >> 6));
        if (!cursor.data())
            return false;
        v = *cursor.element(seed.x, seed.y);
    }
    // The wave tells filled pixels from open ones by value alone: with seed 0 and fill 1, a marked
    // pixel reads 1 and is refused from then on. Equal values would remove that difference.
    if (v == fillValue)
        return false;
    dirtyTiles.clear();
    IRect result;
    {
        cPotting wave(strokeMap);
        wave.setMarks(uint8_t(v), uint8_t(fillValue), kStrokeNoValue);
        IRect within = area;
        wave.run(seed, 0, within);
        result = wave.resultRect;
    }
    IRect aligned = alignRectOut64(result);
    if (!aligned.isEmpty()) {
        // Alignment can reach past the map: on a map 100 wide, a right edge of 90 becomes 128 and
        // is cut back to 100.
        aligned.intersect(strokeMap.rect());
        dirtyTiles.add(aligned);
    }
    return true;
}

bool wandFill(DataChannel& strokeMap, const PixelPlane& layerPlane, const IPoint& seed, int fillValue, int tolerance,
              bool contiguous, int expansion, RectRegion& dirtyTiles, const IRect& bounds)
{
    // The mask has the layer's size, which may differ from the map's; the pass stops at whichever
    // has fewer tiles.
    DataChannel mask(layerPlane.size(), DataStorage::ChannelU8);
    IRect within = bounds;
    // Nothing beyond the mask is selected. A seed off the plane selects nothing, and its pixel's
    // rectangle, far off, would pass the last int in the tile arithmetic below.
    const IRect changed =
        DataStorage::magicWandSelectColor(mask, layerPlane, seed, tolerance, contiguous, false, expansion, within)
            .intersected(mask.rect());
    dirtyTiles.clear();
    if (changed.isEmpty())
        return true;
    {
        // Unlike the flood fill, which refuses such values, this clamps them: 300 writes 255.
        MaskToStrokeMapPass pass(strokeMap, mask, uint8_t(std::clamp(fillValue, 0, 255)));
        pass.run(changed);
    }
    IRect aligned = alignRectOut64(changed);
    if (!aligned.isEmpty()) {
        aligned.intersect(strokeMap.rect());
        dirtyTiles.add(aligned);
    }
    return true;
}

} // namespace

// Out of memory a fill would stop halfway and leave half of it in the map.
bool FloodFillStrokeMap(DataChannel& strokeMap, const IPoint& seed, int fillValue, RectRegion& dirtyTiles,
                        const IRect& bounds)
{
    return strokesKeptWithoutMemory(strokeMap, dirtyTiles,
                                     [&] { return floodFill(strokeMap, seed, fillValue, dirtyTiles, bounds); });
}

bool MagicWandToStrokeMap(DataChannel& strokeMap, const PixelPlane& layerPlane, const IPoint& seed, int fillValue,
                          int tolerance, bool contiguous, int expansion, RectRegion& dirtyTiles, const IRect& bounds)
{
    return strokesKeptWithoutMemory(strokeMap, dirtyTiles, [&] {
        return wandFill(strokeMap, layerPlane, seed, fillValue, tolerance, contiguous, expansion, dirtyTiles, bounds);
    });
}

// "32; 1; 0; 2" gives tolerance 32, contiguous on, subtract off, expansion 2. Any non-zero flag
// counts as on. An empty field fails the number test, and a trailing semicolon makes five parts.
std::optional<MagicWandTaskParams> parseMagicWandTaskParams(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
    }
    MagicWandTaskParams p;
    p.tolerance = v[0];
    p.contiguous = v[1] != 0;
    p.subtract = v[2] != 0;
    p.expansion = v[3];
    return p;
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
