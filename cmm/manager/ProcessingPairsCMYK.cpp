// Fixed-pair converters whose input is a CMYK code.
#include "cmm/manager/ProcessingPairsImpl.h"

namespace Orvex::DataStorage::Detail {

sPairRows pairRowsCMYK() { return buildPairRows<3>(); }

} // namespace Orvex::DataStorage::Detail
