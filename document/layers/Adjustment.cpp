#include "document/layers/Adjustment.h"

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
    switch (plane.channelMask(0x1FFEu)) {
    case 0x2u: return 1;
    case 0x1Cu: return 2;
    case 0x1E0u: return 3;
    case 0xE00u: return 4;
    case 0x1000u: return 5;
    default: return 0;
    }
}

} // namespace Orvex::Document
