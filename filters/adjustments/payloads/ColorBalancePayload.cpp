// Colour balance: the nine shifts (int32: shadows, midtones, highlights, each cyan-red,
// magenta-green, yellow-blue), then the luminosity flag (uint8).
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

void readColorBalance(BlockFileStruct& v, Adjustment& a)
{
    auto& e = static_cast<Adjustment_ColorBalance&>(a);
    for (int& shift : e.params.shifts)
        shift = std::clamp(qint32(v.ReadU32()), -100, 100);
    e.params.preserveLuminosity = v.ReadU8() != 0;
}

qint64 writeColorBalance(BaseReadWrite& s, const Adjustment& a)
{
    const auto& e = static_cast<const Adjustment_ColorBalance&>(a);
    qint64 n = 0;
    for (int shift : e.params.shifts)
        n += s.WriteU32(quint32(shift));
    return n + s.WriteU8(e.params.preserveLuminosity ? 1 : 0);
}

} // namespace Orvex::Document::Payloads
