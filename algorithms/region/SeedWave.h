#pragma once

#include "foundation/PointT.h"
#include "foundation/RectT.h"

#include <cstdint>
#include <memory>

// cSeedWave: region growing from one seed pixel through 4-connected pixels inside a bounds
// rectangle, recorded as marks in an 8-bit output channel. A derived engine decides which pixels
// belong (accepts) and may decide whole tiles at once when its source is uniform there.
//
// Marks: an output pixel holding `unvisited` may be taken; the wave turns it into `accepted` or
// `rejected`; any other value is a wall that is neither changed nor crossed. At the end of run()
// every rejected pixel is `unvisited` again, so the output differs from before only by the
// accepted pixels.
//
// The wave works tile by tile: only one output tile is open for writing at a time, and points that
// cross a tile border wait in that tile's queue. A tile whose source is uniform, that lies wholly
// inside the bounds and whose output tile holds one value is decided by one acceptsTile call;
// every other tile pixel by pixel. Calling thread only; nobody else may write the
// output during run(). The output channel (8-bit) stays owned by the caller and must outlive the
// engine.

namespace Orvex {
namespace DataStorage {

class DataChannel;

class cSeedWave
{
public:
    explicit cSeedWave(DataChannel& output);
    virtual ~cSeedWave();
    cSeedWave(const cSeedWave&) = delete;
    cSeedWave& operator=(const cSeedWave&) = delete;

    // Whether pixel p belongs to the region; p lies in the tile of the latest switchTile.
    virtual bool accepts(const IPoint& p) = 0;
    // Whether the source is uniform over the whole tile, so that acceptsTile decides all of it.
    virtual bool isTileUniform(int tileNumber) = 0;
    // The decision for a tile for which isTileUniform returned true.
    virtual bool acceptsTile(int tileNumber) = 0;
    // Pixel calls for this tile follow.
    virtual void switchTile(int tileNumber) = 0;
    // Once per run, after the seed was found inside the bounds, before any other call.
    virtual void setSeed(const IPoint& seed);

    // Defaults 0, 1, 2.
    void setMarks(uint8_t unvisited, uint8_t accepted, uint8_t rejected);
    // The fill. bounds: empty means the whole output; otherwise clipped to it; the rectangle
    // used is written back. stepLimit > 0 stops the pixel wave after that many frontier steps
    // over the whole run. Returns at once, untouched, when the bounds are empty or the seed lies
    // outside them.
    void run(const IPoint& seed, int stepLimit, IRect& bounds);
    // Bytes of the output tile being processed (from switchTile until the wave leaves it).
    uint8_t* currentTileData() const;

    // After a run: the bounding rectangle of everything accepted (the seed pixel at least).
    IRect resultRect;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace DataStorage
} // namespace Orvex
