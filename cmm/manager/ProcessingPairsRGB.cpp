// Fixed-pair converters whose input is a RGB code.
#include "cmm/manager/ProcessingPairsImpl.h"

namespace Orvex::DataStorage::Detail {

sPairRows pairRowsRGB() { return buildPairRows<2>(); }

} // namespace Orvex::DataStorage::Detail
