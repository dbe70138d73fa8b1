#pragma once
// Transparency carried over by the adjustments that do not change it: when the update holds
// channel 13 and source and destination are two planes, the source's channel 13 is copied over
// its region.

#include "storage/ChannelRegions.h"
#include "storage/PixelPlane.h"

namespace Orvex::Document::detail {

inline void copyTransparency(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                             const DataStorage::ChannelRegions& regions)
{
    const unsigned alpha = 1u << 13;
    if ((regions.mask() & alpha) && &source != &destination && source.channel(13) && destination.channel(13))
        for (const IRect& r : regions.regionOf(alpha))
            destination.channelRW(13)->copyRect(*source.channel(13), r, r.topLeft());
}

// The colour channels of a plane when they are exactly RGB (0x1C), CMYK (0x1E0) or Lab (0xE00);
// 0 for any other set, which these adjustments leave alone.
inline unsigned rgbCmykOrLab(const DataStorage::PixelPlane& plane)
{
    const unsigned colours = plane.channelMask(0x1FFEu);
    return colours == 0x1Cu || colours == 0x1E0u || colours == 0xE00u ? colours : 0u;
}

// The RGB working format of the adjustments that take colour as red, green and blue: other
// colour sets become RGB (keeping transparency) without their profile.
inline void rgbWorkingFormat(uint32_t& channels, DataStorage::ProfilePtr& profile)
{
    if ((channels & 0x1FFEu) == 0x1Cu)
        return;
    channels = 0x1Cu | (channels & (1u << 13));
    profile = DataStorage::ProfilePtr();
}

} // namespace Orvex::Document::detail
