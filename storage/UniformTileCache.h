#pragma once
// The one process-wide store of shared uniform tiles: for each element size and value at most
// one tile whose 4096 elements all equal that value. New channels refer to the zero tile of
// their size, whole-tile fills to the tile of the fill value, and tiles found uniform after
// writing are exchanged for the cached tile of their value.
//
// Keys are the raw bits of the element (0.0f and -0.0f are different tiles). The cache holds one
// reference to each tile and freezes it, so a cached tile is never written (writers copy it
// first) and read without pins. Entries are never removed; at exit the stores release their
// references (see releaseTiles()), and a tile a live channel still holds lives until it lets go.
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

    // What exit does: the byte-string, 64-, 32-, 16-bit stores and then the byte table drop their
    // references, each tile thawed first so that cursors from now on pin it; from then on
    // nothing is kept (a request gets a tile of its own, canonicalize leaves the tile). Readers
    // that hold a cached tile without a pin rely on the cache's reference only where their
    // channel replaced the entry meanwhile, so the channels must be idle by then.
    void releaseTiles() noexcept;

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
