// Black and white: coloration, hue and saturation, then the six mixer weights.
#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

// Stores the mixer settings as consecutive floats, with reader and writer using the same field
// order; both cast without a check, so the adjustment must be of this class.
void readBlackAndWhite(BlockFileStruct& v, Adjustment& a)
{
    Adjustment_BlackAndWhite::sParams& p = static_cast<Adjustment_BlackAndWhite&>(a).params;
    p.coloration = within(v.ReadFloat(), -100.0f, 100.0f, 0.0f);
    p.hue = within(v.ReadFloat(), -100.0f, 100.0f, 0.0f);
    p.saturation = within(v.ReadFloat(), -100.0f, 100.0f, 0.0f);
    // The 0.5 replaces only NaN or infinity; a finite 250 is clamped to 100 instead.
    for (float& w : p.weights)
        w = within(v.ReadFloat(), -100.0f, 100.0f, 0.5f);
}

qint64 writeBlackAndWhite(BaseReadWrite& s, const Adjustment& a)
{
    const Adjustment_BlackAndWhite::sParams& p = static_cast<const Adjustment_BlackAndWhite&>(a).params;
    qint64 n = s.WriteFloat(p.coloration);
    n += s.WriteFloat(p.hue);
    n += s.WriteFloat(p.saturation);
    for (float w : p.weights)
        n += s.WriteFloat(w);
    return n;
}

} // namespace Orvex::Document::Payloads
