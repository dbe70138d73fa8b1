// Fixed-pair converters whose input is a Lab code.
#include "cmm/manager/ProcessingPairsImpl.h"

namespace Orvex::DataStorage::Detail {

sPairRows pairRowsLab() { return buildPairRows<0>(); }

} // namespace Orvex::DataStorage::Detail
