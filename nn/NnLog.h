#pragma once
// The logging category of the neural-network engine: "lib.nn".

#include <QLoggingCategory>

namespace Orvex {
namespace NN {

Q_DECLARE_LOGGING_CATEGORY(lcNn)

} // namespace NN
} // namespace Orvex
