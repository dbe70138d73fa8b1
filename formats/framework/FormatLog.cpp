#include "formats/framework/FormatLog.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

Q_LOGGING_CATEGORY(lcFileFormat, "lib.ff")

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
