#pragma once

#include "algorithms/region/SeedWave.h"
#include "foundation/PointT.h"
#include "foundation/RectRegion.h"
#include "foundation/RectT.h"
#include "restore/shared/RetouchValues.h"

#include <QString>

#include <cstdint>
#include <optional>

// Region fills of the stroke map from a clicked point: the Selection Bucket and the local run
// flood the 4-connected region of equal value under the click (cPotting on the seed wave, whole
// uniform tiles at a time), and the Magic Wand writes its selection of similar colours into the
// map (MaskToStrokeMapPass), as the fill value without any protected value.
//
// Both empty the filter's update list and add the 64-aligned bounding rectangle of what they may
// have changed. Threads: the filter's evaluation thread; the map is written through tile cursors
// and nobody else may write it meanwhile. The channels are borrowed.

namespace Orvex {
namespace DataStorage {
class DataChannel;
class PixelPlane;
} // namespace DataStorage

namespace Document {
namespace Filters {

// The seed-fill engine whose output is the stroke map itself: it takes the pixels holding the
// seed's value.
class cPotting : public DataStorage::cSeedWave
{
public:
    explicit cPotting(DataStorage::DataChannel& strokeMap);

    bool accepts(const IPoint& p) override;
    bool isTileUniform(int tileNumber) override;
    bool acceptsTile(int tileNumber) override;
    void switchTile(int tileNumber) override;
    void setSeed(const IPoint& p) override;

    int seedValue = 0;
    const uint8_t* tileData = nullptr;

private:
    DataStorage::DataChannel& map_;
};

// Copies the fill value into every stroke-map pixel whose wand-mask value is not 0, tile by tile;
// a uniform non-zero mask tile makes the map tile the shared uniform tile of the value.
class MaskToStrokeMapPass
{
public:
    MaskToStrokeMapPass(DataStorage::DataChannel& strokeMap, const DataStorage::DataChannel& mask, uint8_t fillValue);
    void run(const IRect& rect);

private:
    DataStorage::DataChannel& map_;
    const DataStorage::DataChannel& mask_;
    uint8_t fill_;
};

// Both mark only inside `bounds` (empty: the whole map), which the filter sets to the part of the
// layer the canvas shows.

// False, with nothing changed, when the seed already holds the fill value, lies outside the map
// or the bounds, or the fill value is not a byte. Out of memory both throw std::bad_alloc with
// the map as it was and no tile to update.
bool FloodFillStrokeMap(DataStorage::DataChannel& strokeMap, const IPoint& seed, int fillValue, RectRegion& dirtyTiles,
                        const IRect& bounds = IRect());

// Wand over the colour channels of the edited layer's plane; always true.
bool MagicWandToStrokeMap(DataStorage::DataChannel& strokeMap, const DataStorage::PixelPlane& layerPlane,
                          const IPoint& seed, int fillValue, int tolerance, bool contiguous, int expansion,
                          RectRegion& dirtyTiles, const IRect& bounds = IRect());

// The four integers of a Magic Wand task, "%1;%2;%3;%4": "Tolerance", "Contiguous Mode",
// "Subtract Mode", "Bound Expansion".
struct MagicWandTaskParams
{
    int tolerance = 0;
    bool contiguous = false;
    bool subtract = false;
    int expansion = 0;

    int fillValue() const { return subtract ? kStrokeUnmarked : kStrokeSelection; }
};
// Nothing unless the text holds four base-10 integers.
std::optional<MagicWandTaskParams> parseMagicWandTaskParams(const QString& text);

} // namespace Filters
} // namespace Document
} // namespace Orvex
