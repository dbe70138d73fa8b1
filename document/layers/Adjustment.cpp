#include "document/layers/Adjustment.h"

namespace Orvex::Document {

Adjustment::~Adjustment() = default;

bool Adjustment::AcceptsColorModel(int model) const
{
    if (model == 0)
        return false;
    switch (GetAdjustmentType()) {
    case 3: case 4: case 5: case 9: case 10: case 13: case 14:
        return model != 1;
    default:
        return true;
    }
}

bool Adjustment::ChangesTransparency() const
{
    return false;
}

bool Adjustment::CouplesChannels() const
{
    return true;
}

void Adjustment::WorkingFormat(uint32_t&, int&, DataStorage::ProfilePtr&) const {}

} // namespace Orvex::Document
