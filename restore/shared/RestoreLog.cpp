/*
 * Defines the category object behind lcRestore(), which the header only declares.
 */
#include "restore/shared/RestoreLog.h"

namespace Orvex {

Q_LOGGING_CATEGORY(lcRestore, "lib.restore")

} // namespace Orvex
