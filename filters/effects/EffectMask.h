#pragma once
// The mask steps shared by the shadow, glow and satin effects: how far a blur of a size reaches
// (effectMargin), spread or choke of a float mask followed by the blur of its falloff
// (spreadAndBlurMask, through effectBlur), and the contour mapping of mask samples (range,
// contour table, noise).
//
// Everything runs on the rendering job's thread over the engine's own scratch channels; the
// cancel flag is read between steps. Tile passes keep uniform tiles shared where the map allows.

#include "filters/effects/EffectContour.h"
#include "foundation/RectRegion.h"
#include "storage/TileCursor.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Orvex::DataStorage {
class DataChannel;
class PixelPlane;
class ProgressData;
} // namespace Orvex::DataStorage

namespace Orvex::Document {

using EffectCancel = std::atomic<int>;

// The integer part of 1.2 size + 1: 0 -> 1, 20 -> 25, 250 -> 301.
int effectMargin(int size);

// Every sample of the area becomes 1 when it is not 0 (NaN counts as not 0), else 0. Float mask.
void binarizeMask(const RectRegion& area, DataStorage::DataChannel& mask);

// Every sample v of a float mask over the area becomes 1 - v.
void invertMask(const RectRegion& area, DataStorage::DataChannel& mask);

// NaN and values outside 0..1 of a float mask over the area become 0 and the nearest bound.
void sanitizeMask(const RectRegion& area, DataStorage::DataChannel& mask);

// Spread (spread > 0) or choke moves the edge of the float mask by round(size x percent / 100)
// pixels with a circular maximum or minimum filter (the mask binarised first); the rest of the
// size blurs it (sigma max(1, rest / 2.5)) over the area's bounding rectangle. False when both
// spread and choke are above 0 (nothing done) or when cancelled.
bool spreadAndBlurMask(int size, int spread, int choke, const RectRegion& area, DataStorage::DataChannel& mask,
                       const EffectCancel* cancel);
// The mask helpers' own name for it.
inline bool spreadChokeBlur(int size, int spread, int choke, const RectRegion& area, DataStorage::DataChannel& mask,
                            const EffectCancel* cancel)
{
    return spreadAndBlurMask(size, spread, choke, area, mask, cancel);
}

// source blurred into destination with sigma (horizontal, vertical) over area, reading within
// bounds; both sigmas <= 0 copy the area (nothing when the channels are the same). final clamps
// the stored values to 0..1.
void effectBlur(const DataStorage::DataChannel& source, DataStorage::DataChannel& destination, const float sigma[2],
                const IRect& area, const IRect& bounds, DataStorage::ProgressData* progress, bool final);

// What an effect hands to the contour mapping.
struct ContourMapping
{
    EffectContour contour;
    bool outer = false;  // drop shadow and outer glow
    int range = 100;     // percent: inputs at or above range / 100 count as 1
    int seed = 1001;     // the noise generator's first state

    bool isNeeded() const;
    // Maps every sample of the area in place (8-bit, 16-bit or float); false for another type or
    // when the cancel flag is set at the end.
    bool applyToChannel(const RectRegion& area, DataStorage::DataChannel& channel, const EffectCancel* cancel) const;
    // The same for every channel with an id from 1 to 30, in ascending order, each with the
    // generator started afresh.
    bool applyToPlane(const RectRegion& area, DataStorage::PixelPlane& plane, const EffectCancel* cancel) const;
};

// The mapping under the name the effects' render steps give it.
using ContourJob = ContourMapping;

// The effects' entry to the contour mapping, over one channel or every channel of a plane.
inline bool applyContour(const ContourMapping& mapping, const RectRegion& area, DataStorage::DataChannel& channel,
                         const EffectCancel* cancel)
{
    return mapping.applyToChannel(area, channel, cancel);
}
inline bool applyContour(const ContourMapping& mapping, const RectRegion& area, DataStorage::PixelPlane& plane,
                         const EffectCancel* cancel)
{
    return mapping.applyToPlane(area, plane, cancel);
}

// The record of one contour run over one channel of one sample type: every sample of the run's
// rectangles is replaced in place by its contour value, after the stretch by range and with
// noise. The caller keeps the table alive for the whole run and stores the noise seed into
// randomState after the set-up; the writer commits the tile it is on when the record ends.
class EffectContourJob
{
public:
    // Range and noise in percent. Reads nothing of the channel and takes no tile.
    EffectContourJob(const ContourTable& table, int rangePercent, int noisePercent,
                     DataStorage::DataChannel& channel);

    // A sample normalised to 0..1 (8-bit / 255, 16-bit / 65535, float as it is) to its result
    // in 0..1; advances randomState while addNoise is set.
    float mapValue(float x);
    // Maps every sample of the area; T is the channel's sample type. Uniform tiles wholly inside
    // a rectangle are mapped once and stay shared unless addNoise is set.
    template <typename T>
    void processRegion(const RectRegion& area);
    // mapValue of one sample of type T, the result rounded half away from zero for integers.
    template <typename T>
    T map(T sample);
    bool applyTable() const { return applyContour; }
    bool noiseOn() const { return addNoise; }

    const ContourTable& contour;
    float range = 1;        // 0.01..1: inputs at or above it read as 1
    float noiseAmount = 0;  // 0..1: the largest random offset
    bool applyContour = false;
    bool addNoise = false;
    DataStorage::TileReadWrite writer;
    uint32_t randomState = 1;

private:
    DataStorage::DataChannel& channel_;
};

// The per-channel state of a contour pass under the name the mask helpers give it.
using ContourSampleMap = EffectContourJob;

} // namespace Orvex::Document
