// Brightness and contrast: the two values as doubles.
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

// Keeps the pair as doubles and limits it on reading; the casts are unchecked, so callers must
// pass the matching adjustment.
void readBrightnessContrast(BlockFileStruct& v, Adjustment& a)
{
    auto& b = static_cast<Adjustment_BrightnessContrast&>(a);
    // A stored 250 becomes 100, while NaN or infinity becomes 0.
    b.brightness = within(v.ReadDouble(), -100.0, 100.0, 0.0);
    b.contrast = within(v.ReadDouble(), -100.0, 100.0, 0.0);
}

qint64 writeBrightnessContrast(BaseReadWrite& s, const Adjustment& a)
{
    const auto& b = static_cast<const Adjustment_BrightnessContrast&>(a);
    return s.WriteDouble(b.brightness) + s.WriteDouble(b.contrast);
}

} // namespace Orvex::Document::Payloads
