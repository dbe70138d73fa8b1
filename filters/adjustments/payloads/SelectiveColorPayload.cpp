// Selective colour: the mode (uint8, 1 relative), then the 36 shifts as floats, range by range
// (reds .. blacks), each as cyan, magenta, yellow, black.
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

void readSelectiveColor(BlockFileStruct& v, Adjustment& a)
{
    auto& e = static_cast<Adjustment_SelectiveColor&>(a);
    e.params.relative = v.ReadU8() != 0;
    for (float& shift : e.params.ranges)
        shift = within(v.ReadFloat(), -1.0f, 1.0f, 0.0f);
}

qint64 writeSelectiveColor(BaseReadWrite& s, const Adjustment& a)
{
    const auto& e = static_cast<const Adjustment_SelectiveColor&>(a);
    qint64 n = s.WriteU8(e.params.relative ? 1 : 0);
    for (float shift : e.params.ranges)
        n += s.WriteFloat(shift);
    return n;
}

} // namespace Orvex::Document::Payloads
