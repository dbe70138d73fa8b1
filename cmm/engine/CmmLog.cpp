/*
 * Defines the lib.cmm logging category and hands it out through logCategory().
 */
#include "cmm/engine/CmmLog.h"

namespace Orvex::CMM {
namespace {
Q_LOGGING_CATEGORY(cmmCategory, "lib.cmm")
}

const QLoggingCategory &logCategory() { return cmmCategory(); }
}
