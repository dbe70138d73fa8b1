// Posterize: the levels and the second value, two int32.
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

void readPosterize(BlockFileStruct& v, Adjustment& a)
{
    auto& p = static_cast<Adjustment_Posterize&>(a);
    // The cast comes first, so a stored word with the top bit set turns negative and ends at 2,
    // while 1000 ends at 255.
    p.levels = std::min(255, std::max(2, qint32(v.ReadU32())));
    // Taken as stored, with no range applied.
    p.secondValue = qint32(v.ReadU32());
}

qint64 writePosterize(BaseReadWrite& s, const Adjustment& a)
{
    const auto& p = static_cast<const Adjustment_Posterize&>(a);
    return s.WriteU32(quint32(p.levels)) + s.WriteU32(quint32(p.secondValue));
}

} // namespace Orvex::Document::Payloads
