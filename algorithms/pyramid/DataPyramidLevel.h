#pragma once
// One level of a DataPyramid (DataPyramid::Level): its size and tile grid, its 17 channel slots
// under a reader/writer lock, the tile-aligned area invalidated and not read since, and one word
// of valid bits per tile. Reads validate first (a tile and channel at a time, from the next finer
// level by a 2:1 reduction or from the next coarser one by nearest enlargement); writes through
// channelRW mark the area changed on every other level. The pyramid owns its levels and points
// each back at itself; the level code is DataPyramidLevel.cpp (transfers: DataPyramidTransfer.cpp).
//
// Threads: the owner's thread writes and restructures; reads (and so validations) may come from
// several threads, serialised by the pyramid's derivation lock. The level lock guards the slots
// only. A validation of many stale tiles derives them on the job pool while its thread waits.

#include "foundation/RectRegion.h"
#include "foundation/SizeT.h"
#include "storage/DataChannel.h"
#include "storage/DataPalette.h"
#include "storage/PixelFormat.h"
#include "storage/PixelPlaneSource.h"

#include <cstdint>
#include <shared_mutex>
#include <vector>

namespace Orvex {
namespace DataStorage {

class DataPyramid;
class PixelPlane;

class DataPyramidLevel : public PlaneLevelSource
{
public:
    DataPyramidLevel() = default;
    // Moves content between level vectors; the lock is never moved (each level keeps its own).
    DataPyramidLevel(DataPyramidLevel&& other) noexcept;
    DataPyramidLevel& operator=(DataPyramidLevel&& other) noexcept;
    DataPyramidLevel(const DataPyramidLevel&) = delete;
    DataPyramidLevel& operator=(const DataPyramidLevel&) = delete;

    // ---- PlaneLevelSource
    ISize size() const override { return size_; }
    int channelCount() const override;
    // Id 0: the type of the first present slot; 0 for an absent id or one beyond 16.
    ChannelType channelType(ChannelId id) const override;
    unsigned channelMask(unsigned mask) const override;
    bool hasChannel(ChannelId id) const override;
    // Validated read access: the tiles under r (clipped) are brought up to date first. The
    // level keeps the channel; the pointer stays valid until the pyramid is restructured.
    const DataChannel* channel(const IRect& r, ChannelId id) const override;
    // The whole channel validated, with a reference taken under the lock.
    DataChannel::ptr_t shareChannel(ChannelId id) const override;
    DataPalette::ptr_t palette() const override;
    ProfilePtr profile() const override;

    // Write access over r (clipped): validates, marks r changed on every other level, and
    // gives this level a private channel object. Meant for the current level.
    DataChannel* channelRW(const IRect& r, ChannelId id);
    // Makes valid, for channel id, every tile of this level that r touches (whole tiles).
    void validate(const IRect& r, ChannelId id) const;
    // Marks r (level coordinates) as changed; spreads to every other level, stopping where the
    // area is already dirty or already invalid. Clears the tiles' valid bits of all channels.
    void invalidate(const IRect& r, ChannelId id);

    // ---- Transfers (DataPyramidTransfer.cpp)
    // Reads r (clipped) into an interleaved buffer whose first pixel is r's top-left; stride 0
    // = pixel size x width. An absent Alpha reads as opaque; other absent ids leave the buffer.
    void getData(const IRect& r, void* buffer, int stride, const PixelFormat& format) const;
    // The Indexed channel as 32-bit palette colours (null palette: the pyramid's); stride 0 =
    // 4 x width. Nothing without an Indexed channel or a palette.
    void getIndexedColors(const IRect& r, uint32_t* buffer, int stride, const DataPalette* palette) const;
    // Copies the mask's ids that both have, each rectangle r of the region (this level's
    // coordinates) from plane position r - offset. Make this level current first.
    void copyFromPlane(const PixelPlane& plane, unsigned mask, const RectRegion& region, const IPoint& offset);

    int index() const { return index_; }
    IRect rect() const { return IRect(0, 0, size_.width, size_.height); }
    const ISize& tileCount() const { return tileCount_; }
    DataPyramid* owner() const { return owner_; }
    // The tile-aligned area invalidated and not read since.
    const RectRegion& dirtyRegion() const { return dirtyRegion_; }
    // One word per tile (row-major), bit c = channel c valid; empty on the current level.
    const std::vector<uint32_t>& validWords() const { return validWords_; }
    // Whether tile (tx, ty) holds valid data for the id (always true on the current level).
    bool isTileValid(int tx, int ty, ChannelId id) const;

private:
    friend class DataPyramid;

    void init(DataPyramid* owner, int index, const ISize& size, const PixelFormat& format, bool withChannels);
    void copyFrom(const DataPyramidLevel& source, DataPyramid* owner);
    bool isCurrent() const;
    void resetValidWords() { validWords_.assign(size_t(tileCount_.width) * size_t(tileCount_.height), 0u); }
    // The slot made private (caller holds lock_ exclusive).
    DataChannel* privateSlot(ChannelId id) const;
    // Stale tiles (row-major numbers): their source validated first, then derived, on the job
    // pool when there are enough of them.
    void computeTiles(const std::vector<int>& tiles, ChannelId id) const;
    // What tile (tx, ty) derives from in the neighbouring level, and the derivation itself.
    IRect sourceOf(int tx, int ty) const;
    bool deriveTile(int tx, int ty, DataChannel& target, const DataChannel& source) const;
    // The fewest tiles one job of a parallel derivation takes (fewer run on the calling thread).
    static constexpr unsigned kTilesPerChunk = 8;

    DataPyramid* owner_ = nullptr;
    ISize size_;
    ISize tileCount_;
    int index_ = -1;
    // Derived data is filled in on reads, so the caches below change under const access.
    mutable DataChannel::ptr_t channels_[SlotCount];
    mutable RectRegion dirtyRegion_;
    mutable std::vector<uint32_t> validWords_;
    mutable std::shared_mutex lock_;
};

}  // namespace DataStorage
}  // namespace Orvex
