#pragma once
// The logging category of the restoration engines, the pens and the filter's jobs: "lib.restore".
// The engines' diagnostic lines (their work rectangles, the restorer's pass markers) go here at
// warning level, refused input as critical messages; whether a line is written is decided by the
// logger's rules.

#include <QLoggingCategory>

namespace Orvex {

Q_DECLARE_LOGGING_CATEGORY(lcRestore)

} // namespace Orvex
