#include "filters/adjustments/curves/CurvesPrecalc.h"

namespace Orvex::Document {

bool Adjustment_Curves::sPrecalcParams::differsFrom(const ChannelMap& channels) const
{
    const auto top = tables.find(0);
    const DataStorage::CurvesLUT_Base* composite = top == tables.end() ? nullptr : top->second.get();
    size_t expected = 0;
    for (const auto& [key, curve] : channels) {
        const auto found = tables.find(key);
        const DataStorage::CurvesLUT_Base* table = found == tables.end() ? nullptr : found->second.get();
        if (curve.isIdentity()) {
            if (key != 0 && composite) {
                if (table != composite)
                    return true;
                ++expected;
            } else if (table) {
                return true;
            }
            continue;
        }
        if (!table || !curve.equals(table->curve))
            return true;
        ++expected;
    }
    return tables.size() != expected;
}

} // namespace Orvex::Document
