/*
 * Keeps the entry list as the source of truth and derives offsets, slots, pixel size and common
 * type from it. Bulk edits change the entries first and then call update(), which rebuilds the
 * derived fields from scratch, while add() extends them in place. Offsets are packed without
 * padding, so samples in a pixel may be unaligned.
 */
#include "storage/PixelFormat.h"

#include <cstring>

namespace Orvex {
namespace DataStorage {

PixelFormat::PixelFormat()
{
    std::memset(entries_, 0, sizeof(entries_));
    std::memset(offsets_, 0, sizeof(offsets_));
    clear();
}

PixelFormat::PixelFormat(const Entry* pairs) : PixelFormat()
{
    append(pairs);
}

PixelFormat::PixelFormat(const ChannelId* ids, ChannelType type) : PixelFormat()
{
    if (!ids)
        return;
    for (; *ids != -1 && count_ < MaxEntries; ++ids)
        entries_[count_++] = Entry{*ids, type};
    update();
}

PixelFormat::PixelFormat(const std::vector<ChannelId>& ids, ChannelType type) : PixelFormat()
{
    for (ChannelId id : ids) {
        if (count_ == MaxEntries)
            break;
        entries_[count_++] = Entry{id, type};
    }
    update();
}

PixelFormat::PixelFormat(unsigned mask, ChannelType type) : PixelFormat()
{
    for (ChannelIdIterator it(mask); !it.atEnd() && count_ < MaxEntries; ++it)
        entries_[count_++] = Entry{*it, type};
    update();
}

bool PixelFormat::operator==(const PixelFormat& other) const
{
    // Offsets follow from the types and need no test. Slots are not compared: formats with a
    // repeated id can be equal yet name different entries for it, one built by add() and one by
    // append().
    if (count_ != other.count_ || pixelSize_ != other.pixelSize_)
        return false;
    for (int i = 0; i < count_; ++i)
        if (entries_[i].id != other.entries_[i].id || entries_[i].type != other.entries_[i].type)
            return false;
    return true;
}

void PixelFormat::add(ChannelId id, ChannelType type)
{
    if (count_ >= MaxEntries)
        return;
    const int i = count_++;
    entries_[i] = Entry{id, type};
    offsets_[i] = pixelSize_;
    pixelSize_ += elementSizeOf(type);
    if (id == 0)
        return;
    if (id > 0 && id < ChannelIds::SlotCount)
        slots_[id] = int8_t(i);
    if (i == 0)
        commonType_ = type;
    else if (type != commonType_)
        commonType_ = 0;
}

// New entries go behind the existing ones. The update() runs even for null, and it turns slots set
// by add() back to the first entry of each id.
void PixelFormat::append(const Entry* pairs)
{
    if (pairs)
        for (; pairs->id != -1 && count_ < MaxEntries; ++pairs)
            entries_[count_++] = *pairs;
    update();
}

void PixelFormat::assign(const Entry* pairs)
{
    clear();
    append(pairs);
}

void PixelFormat::update()
{
    // Filling with -1 bytes sets each int8_t slot to -1, meaning no entry.
    std::memset(slots_, -1, sizeof(slots_));
    pixelSize_ = 0;
    commonType_ = count_ > 0 ? entries_[0].type : 0;
    for (int i = 0; i < count_; ++i) {
        const Entry& e = entries_[i];
        // Types of 1, 2 and 4 bytes get offsets 0, 1 and 3 and a pixel size of 7.
        offsets_[i] = pixelSize_;
        if (e.id >= 0 && e.id < ChannelIds::SlotCount && slots_[e.id] < 0)
            slots_[e.id] = int8_t(i);
        pixelSize_ += elementSizeOf(e.type);
        // Once 0, the common type stays 0 for the rest of the loop. Skipped entries count here
        // too, unlike in add().
        if (e.type != commonType_)
            commonType_ = 0;
    }
}

void PixelFormat::clear()
{
    count_ = 0;
    pixelSize_ = 0;
    commonType_ = 0;
    std::memset(slots_, -1, sizeof(slots_));
}

void PixelFormat::remove(ChannelId id)
{
    // Removes one entry per call; if the id occurs again, update() gives the slot to the next
    // occurrence.
    const int s = slot(id);
    if (s < 0)
        return;
    for (int i = s; i + 1 < count_; ++i)
        entries_[i] = entries_[i + 1];
    --count_;
    update();
}

PixelFormat PixelFormat::without(unsigned mask) const
{
    PixelFormat f(*this);
    // Only the id is cleared. The type stays, so later offsets and the pixel size do not move.
    for (int i = 0; i < f.count_; ++i)
        if (mask & channelBit(f.entries_[i].id))
            f.entries_[i].id = 0;
    f.update();
    return f;
}

PixelFormat PixelFormat::compacted() const
{
    // Starts empty and packs the kept entries in order, so their offsets can shrink.
    PixelFormat f;
    for (int i = 0; i < count_; ++i)
        if (entries_[i].id != 0)
            f.entries_[f.count_++] = entries_[i];
    f.update();
    return f;
}

unsigned PixelFormat::channelMask() const
{
    unsigned m = 0;
    for (int i = 0; i < count_; ++i)
        m |= channelBit(entries_[i].id);
    return m;
}

PixelFormat PixelFormat::bgra8()
{
    static const Entry pairs[] = {{ChannelIds::Blue, ChannelU8},
                                  {ChannelIds::Green, ChannelU8},
                                  {ChannelIds::Red, ChannelU8},
                                  {ChannelIds::Alpha, ChannelU8},
                                  {-1, 0}};
    return PixelFormat(pairs);
}

}  // namespace DataStorage
}  // namespace Orvex
