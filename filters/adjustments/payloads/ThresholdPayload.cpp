// Threshold: the level in percent as an int32, taken as stored (any level is well defined).
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

void readThreshold(BlockFileStruct& v, Adjustment& a)
{
    static_cast<Adjustment_Threshold&>(a).threshold = qint32(v.ReadU32());
}

qint64 writeThreshold(BaseReadWrite& s, const Adjustment& a)
{
    return s.WriteU32(quint32(static_cast<const Adjustment_Threshold&>(a).threshold));
}

} // namespace Orvex::Document::Payloads
