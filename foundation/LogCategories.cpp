#include "foundation/LogCategories.h"

namespace Orvex {

Q_LOGGING_CATEGORY(kernelLogCategory, "lib.kernel")

} // namespace Orvex
