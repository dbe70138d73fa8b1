#pragma once
// Channel ids, channel-set masks and colour models shared by every plane, pyramid and transfer.
// Plain constants and pure functions: no state, safe from any thread.

#include "storage/ChannelType.h"

namespace Orvex {
namespace DataStorage {

using ChannelId = int;  // 0 .. 30, one plane slot each

namespace ChannelIds {
constexpr ChannelId None = 0;
constexpr ChannelId Gray = 1;
constexpr ChannelId Red = 2;
constexpr ChannelId Green = 3;
constexpr ChannelId Blue = 4;
constexpr ChannelId Cyan = 5;
constexpr ChannelId Magenta = 6;
constexpr ChannelId Yellow = 7;
constexpr ChannelId Black = 8;
constexpr ChannelId L = 9;
constexpr ChannelId A = 10;
constexpr ChannelId B = 11;
constexpr ChannelId Indexed = 12;
constexpr ChannelId Alpha = 13;
constexpr ChannelId Mask = 14;
constexpr ChannelId Selection = 15;
constexpr ChannelId Extra = 16;
constexpr ChannelId VMask = 17;
constexpr ChannelId User0 = 18;  // 18 .. 25 user channels
constexpr ChannelId SlotCount = 31;  // ids 26 .. 30 are valid slots without a name
}  // namespace ChannelIds

// Channel masks: bit n stands for id n; bit 31 is never used.
namespace ChannelMasks {
constexpr unsigned Color = 0x1ffeu;          // ids 1-12, one colour model
constexpr unsigned ExtraIds = 0x3e000u;      // ids 13-17, each with its own update region
constexpr unsigned RegionIds = 0x3fffeu;     // ids 1-17; also every slot of a pyramid level
constexpr unsigned Unconverted = 0x7fffe000u;  // ids 13-30, copied plainly by converting copies
constexpr unsigned AllIds = 0x7ffffffeu;     // every real id
}  // namespace ChannelMasks

constexpr unsigned channelBit(ChannelId id) { return 1u << (unsigned(id) & 31u); }

// 1 grey, 2 RGB, 3 CMYK, 4 Lab, 5 indexed, 0 when the colour ids of the mask form no model.
int FormatColorModel(unsigned mask);
// The model a set of colour ids belongs to when any subset of one model counts (a working
// channel selection): 2, 4 or 3 for ids of RGB, Lab or CMYK only, 1 for exactly grey, 5 for
// exactly the indexed id, 0 for none or a mix.
int SubsetColorModel(unsigned mask);

// Walks the ids of a mask in ascending order; 32 marks the end.
class ChannelIdIterator
{
public:
    explicit ChannelIdIterator(unsigned mask) : mask_(mask), id_(lowestFrom(mask, 0)) {}

    ChannelId operator*() const { return id_; }
    ChannelId id() const { return id_; }
    bool atEnd() const { return id_ >= 32; }
    ChannelIdIterator& operator++()
    {
        id_ = id_ >= 31 ? 32 : lowestFrom(mask_, id_ + 1);
        return *this;
    }

private:
    static int lowestFrom(unsigned mask, int from)
    {
        const unsigned m = from >= 32 ? 0u : mask & (~0u << from);
        return m ? __builtin_ctz(m) : 32;
    }

    unsigned mask_;
    int id_;
};

}  // namespace DataStorage
}  // namespace Orvex
