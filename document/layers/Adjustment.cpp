/*
 * Supplies the defaults that an adjustment kind inherits, and the colour-model lookup for a plane.
 */
#include "document/layers/Adjustment.h"

#include "storage/ChannelId.h"

namespace Orvex::Document {

Adjustment::~Adjustment() = default;

bool Adjustment::IsValidForColorModel(int model) const
{
    if (model < 1 || model > 5)
        return false;
    switch (GetAdjustmentType()) {
    case 3: case 4: case 5: case 9: case 10: case 13: case 14:
        return model != 1;
    default:
        return true;
    }
}

bool Adjustment::UsesTransparency() const
{
    return false;
}

bool Adjustment::MixesChannels() const
{
    return true;
}

void Adjustment::RequestFormat(uint32_t&, int&, DataStorage::ProfilePtr&) const {}

int planeColorModel(const DataStorage::PixelPlane& plane)
{
    // The mask keeps channel bits 1 to 12: the set 0x201C becomes 0x1C, channels 2, 3 and 4, and
    // transparency (bit 13) has no influence.
    return DataStorage::FormatColorModel(plane.channelMask(0x1FFEu));
}

} // namespace Orvex::Document
