#pragma once
// The logging category of the document core: "lib.doc". Layer-tree and metadata errors are
// critical messages here; broken contracts (editing outside a transaction, undo-tree positions
// that cannot exist) are fatal messages that end the process.

#include <QLoggingCategory>

namespace Orvex::Document {

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

} // namespace Orvex::Document
