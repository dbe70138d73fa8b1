#pragma once
// The layout of one interleaved pixel: up to 16 (channel id, channel type) entries in pixel order
// with their byte offsets. A plain value, copied whole; no locking.
//
// Invariant after every operation but add(): offsets are the running sum of the element sizes,
// the slot of an id names its FIRST entry, skipped entries (id 0) keep their bytes, and the common
// type is the type of every entry when they agree, else 0.

#include "storage/ChannelId.h"

#include <cstdint>
#include <vector>

namespace Orvex {
namespace DataStorage {

class PixelFormat
{
public:
    static constexpr int MaxEntries = 16;

    struct Entry
    {
        ChannelId id;
        ChannelType type;
    };

    PixelFormat();
    // Pairs up to the one whose id is -1 (at most 16 are taken).
    explicit PixelFormat(const Entry* pairs);
    // Ids up to -1 (at most 16), all of one type; null gives an empty format.
    PixelFormat(const ChannelId* ids, ChannelType type);
    PixelFormat(const std::vector<ChannelId>& ids, ChannelType type);
    // One entry per set bit, ascending ids.
    PixelFormat(unsigned mask, ChannelType type);

    bool operator==(const PixelFormat& other) const;
    bool operator!=(const PixelFormat& other) const { return !(*this == other); }

    // Incremental append: the LAST entry of an id wins its slot, and a skipped entry (id 0) changes
    // neither slots nor the common type. Entries beyond 16 are dropped.
    void add(ChannelId id, ChannelType type);
    void append(const Entry* pairs);
    void assign(const Entry* pairs);
    void update();
    void clear();
    void remove(ChannelId id);

    // Entries named by the mask become skipped entries; the byte layout stays.
    PixelFormat without(unsigned mask) const;
    // Only the entries with a non-zero id, skipped bytes removed.
    PixelFormat compacted() const;
    unsigned channelMask() const;

    // Blue, Green, Red, Alpha bytes: a 32-bit QImage on a little-endian machine.
    static PixelFormat bgra8();

    int count() const { return count_; }
    int pixelSize() const { return pixelSize_; }
    ChannelType commonType() const { return commonType_; }
    const Entry& entry(int i) const { return entries_[i]; }
    ChannelId id(int i) const { return entries_[i].id; }
    ChannelType type(int i) const { return entries_[i].type; }
    int offset(int i) const { return offsets_[i]; }
    // Index of the entry that stands for the id, -1 when none (or when the id has no slot).
    int slot(ChannelId id) const { return id >= 0 && id < ChannelIds::SlotCount ? slots_[id] : -1; }
    bool has(ChannelId id) const { return slot(id) >= 0; }

private:
    Entry entries_[MaxEntries];
    int offsets_[MaxEntries];
    int8_t slots_[ChannelIds::SlotCount];
    int count_;
    int pixelSize_;
    ChannelType commonType_;
};

}  // namespace DataStorage
}  // namespace Orvex
