#pragma once
// The logging category of the tiled storage and its kernels: "lib.ds". Failures inside storage
// are reported here as critical messages (and the operation returns false or null); whether a
// line is written is decided by the logger's rules.

#include <QLoggingCategory>

namespace Orvex {
namespace DataStorage {

Q_DECLARE_LOGGING_CATEGORY(lcStorage)

} // namespace DataStorage
} // namespace Orvex
