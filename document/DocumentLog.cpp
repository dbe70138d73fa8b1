/*
 * Defines the category object that the header's macro only declares.
 */
#include "document/DocumentLog.h"

namespace Orvex::Document {

Q_LOGGING_CATEGORY(lcDocument, "lib.doc")

} // namespace Orvex::Document
