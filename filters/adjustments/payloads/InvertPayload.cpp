// Invert: no values, an empty block.
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

void readInvert(BlockFileStruct&, Adjustment&) {}

qint64 writeInvert(BaseReadWrite&, const Adjustment&)
{
    return 0;
}

} // namespace Orvex::Document::Payloads
