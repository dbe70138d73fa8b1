// Fixed-pair converters whose input is a Gray code.
#include "cmm/manager/ProcessingPairsImpl.h"

namespace Orvex::DataStorage::Detail {

sPairRows pairRowsGray() { return buildPairRows<1>(); }

} // namespace Orvex::DataStorage::Detail
