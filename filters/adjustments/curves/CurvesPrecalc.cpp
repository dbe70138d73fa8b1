/*
 * Decides whether kept tables still suit a channel map, judging each table by the curve copy it
 * carries.
 */
#include "filters/adjustments/curves/CurvesPrecalc.h"

#include "filters/adjustments/detail/TableSets.h"

namespace Orvex::Document {

bool Adjustment_Curves::sPrecalcParams::differsFrom(const ChannelMap& channels) const
{
    return detail::tableSetDiffers(channels, tables,
                                   [](const DataStorage::CurvesLUT_Base& t) -> const sCurve& { return t.curve; });
}

} // namespace Orvex::Document
