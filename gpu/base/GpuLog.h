#pragma once
// The logging category of the GPU view layer, "lib.dv": device, texture, widget, viewport and
// decoration messages. The layer never throws; failures are logged here and answered with false
// or null. Broken invariants are fatal messages (qFatal on the "default" category) as the design
// of each part says.

#include <QLoggingCategory>

namespace Orvex::GPU {

Q_DECLARE_LOGGING_CATEGORY(lcGpu)

}  // namespace Orvex::GPU
