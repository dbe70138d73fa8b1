// Vibrance and saturation: the two percentages as doubles.
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

void readVibranceSaturation(BlockFileStruct& v, Adjustment& a)
{
    // The cast is unchecked, so the caller must pass an adjustment of exactly this kind.
    auto& e = static_cast<Adjustment_VibranceSaturation&>(a);
    // Each value is read in its own statement, which fixes the order: vibrance first, then
    // saturation.
    e.vibrance = within(v.ReadDouble(), -100.0, 100.0, 0.0);
    e.saturation = within(v.ReadDouble(), -100.0, 100.0, 0.0);
}

qint64 writeVibranceSaturation(BaseReadWrite& s, const Adjustment& a)
{
    const auto& e = static_cast<const Adjustment_VibranceSaturation&>(a);
    return s.WriteDouble(e.vibrance) + s.WriteDouble(e.saturation);
}

} // namespace Orvex::Document::Payloads
