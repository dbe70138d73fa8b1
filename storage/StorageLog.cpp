#include "storage/StorageLog.h"

namespace Orvex {
namespace DataStorage {

Q_LOGGING_CATEGORY(lcStorage, "lib.ds")

} // namespace DataStorage
} // namespace Orvex
