#pragma once
// Logging category of the colour engine. The engine never throws: refused input is reported here
// and the caller gets false, an empty object or a transform without pixel routine.
#include <QLoggingCategory>

namespace Orvex::CMM {
const QLoggingCategory &logCategory();
}

#define CMM_WARN() qCWarning(Orvex::CMM::logCategory).noquote().nospace()
#define CMM_CRIT() qCCritical(Orvex::CMM::logCategory).noquote().nospace()
#define CMM_DEBUG() qCDebug(Orvex::CMM::logCategory).noquote().nospace()
