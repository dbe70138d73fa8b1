#pragma once

#include <QLoggingCategory>

// Logging categories of the foundation services.

namespace Orvex {

// "lib.kernel": start-up, shutdown and the settings stores' load and sync warnings.
// Created on first use, destroyed at exit.
Q_DECLARE_LOGGING_CATEGORY(kernelLogCategory)

} // namespace Orvex
