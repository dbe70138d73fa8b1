#pragma once
// The logging category of the file-format framework and every format: "lib.ff". Failures caught in
// a format operation are critical messages here ("FileFormatBMP::LoadPlane() : exception caught").

#include <QLoggingCategory>

namespace Orvex {
namespace Document {
namespace FileFormat {

Q_DECLARE_LOGGING_CATEGORY(lcFileFormat)

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
