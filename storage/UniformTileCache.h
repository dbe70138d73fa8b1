#pragma once
// The one process-wide store of shared uniform tiles: for each element size and value at most
// one tile whose 4096 elements all equal that value. New channels refer to the zero tile of
// their size, whole-tile fills to the tile of the fill value, and tiles found uniform after
// writing are exchanged for the cached tile of their value.
//
// Keys are the raw bits of the element (0.0f and -0.0f are different tiles). The cache holds one
// reference to each tile and freezes it, so a cached tile is never written (writers copy it
// first) and never freed: entries are never removed and the cache itself lives to the end of
// the process.
//
// Threads: five stores (sizes 1, 2, 4, 8 and byte strings for every other size), each with its
// own reader/writer lock; lookups take it shared, insertions exclusive with the lookup repeated,
// so a value requested by several threads at once gets one tile. The cache never takes a row
// lock of a channel; it may be entered while one is held, never the other way round.

#include "storage/Tile.h"

#include <cstdint>
#include <memory>

namespace Orvex {
namespace DataStorage {

class UniformTileCache
{
public:
    static UniformTileCache& instance();

    // ref refers to the cached tile of size and value (one element; null = zero), created on
    // first request.
    void uniformTile(TileRef& ref, int elementSize, const void* value);
    TileRef uniformTile(int elementSize, const void* value)
    {
        TileRef r;
        uniformTile(r, elementSize, value);
        return r;
    }

    // ref refers to a tile known to be Uniform. Afterwards it refers to the cached tile of that
    // tile's value; when none existed, the given tile itself became the cached one.
    void canonicalize(TileRef& ref, int elementSize);

    // Number of cached tiles of one element size (tests and diagnostics).
    size_t cachedTileCount(int elementSize) const;

    UniformTileCache(const UniformTileCache&) = delete;
    UniformTileCache& operator=(const UniformTileCache&) = delete;

private:
    UniformTileCache();
    ~UniformTileCache();

    struct Stores;
    std::unique_ptr<Stores> s_;
};

} // namespace DataStorage
} // namespace Orvex
