/*
 * Keeps the message twice, as text for the last error and as UTF-8 bytes converted at
 * construction, so what() can return a pointer that lives as long as the exception.
 */
#include "formats/framework/FileFormatError.h"

#include <QCoreApplication>

namespace Orvex {
namespace Document {
namespace FileFormat {

FileFormatError::FileFormatError(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}

FileFormatError FileFormatError::Error(const char* sourceText)
{
    return FileFormatError(QCoreApplication::translate("FileFormat", sourceText));
}

void ThrowFileFormatError(const char* sourceText)
{
    throw FileFormatError::Error(sourceText);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
