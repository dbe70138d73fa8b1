// Photo filter: density, filter type (int32), the custom colour (red, green, blue, uint8 each),
// the preset flag and the luminosity flag (uint8 each).
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

void readPhotoFilter(BlockFileStruct& v, Adjustment& a)
{
    auto& e = static_cast<Adjustment_PhotoFilter&>(a);
    e.params.density = std::clamp(qint32(v.ReadU32()), 0, 100);
    e.params.filterType = qint32(v.ReadU32());
    const int r = v.ReadU8(), g = v.ReadU8(), b = v.ReadU8();
    e.params.color = QColor(r, g, b);
    e.params.isFilter = v.ReadU8() != 0;
    e.params.preserveLuminosity = v.ReadU8() != 0;
}

qint64 writePhotoFilter(BaseReadWrite& s, const Adjustment& a)
{
    const auto& p = static_cast<const Adjustment_PhotoFilter&>(a).params;
    return s.WriteU32(quint32(p.density)) + s.WriteU32(quint32(p.filterType)) + s.WriteU8(quint8(p.color.red())) +
           s.WriteU8(quint8(p.color.green())) + s.WriteU8(quint8(p.color.blue())) + s.WriteU8(p.isFilter) +
           s.WriteU8(p.preserveLuminosity);
}

} // namespace Orvex::Document::Payloads
