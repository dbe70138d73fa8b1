// Exposure: exposition, offset and gamma as floats (the reference colours are not stored).
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

void readExposure(BlockFileStruct& v, Adjustment& a)
{
    auto& e = static_cast<Adjustment_Exposure&>(a);
    e.exposition = within(v.ReadFloat(), -20.0f, 20.0f, 0.0f);
    e.offset = within(v.ReadFloat(), -1.0f, 1.0f, 0.0f);
    // The exponent 1 / gamma must stay finite.
    e.gamma = within(v.ReadFloat(), 0.01f, 10.0f, 1.0f);
}

qint64 writeExposure(BaseReadWrite& s, const Adjustment& a)
{
    const auto& e = static_cast<const Adjustment_Exposure&>(a);
    return s.WriteFloat(e.exposition) + s.WriteFloat(e.offset) + s.WriteFloat(e.gamma);
}

} // namespace Orvex::Document::Payloads
