#include "nn/NnLog.h"

namespace Orvex {
namespace NN {

Q_LOGGING_CATEGORY(lcNn, "lib.nn")

} // namespace NN
} // namespace Orvex
