#pragma once
// FileFormatError: the one exception of every reader and writer. It carries the message that the
// format puts into its last-error text; the texts of the system are translated in the context
// "FileFormat" (Error), libjpeg's and zlib's own texts pass unchanged (the QString constructor).
// Thrown by value, caught by reference; what() gives the message as UTF-8.

#include <QByteArray>
#include <QString>

#include <exception>

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatError : public std::exception
{
public:
    explicit FileFormatError(const QString& message);

    // The source text translated in the context "FileFormat".
    static FileFormatError Error(const char* sourceText);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Throws FileFormatError::Error(sourceText).
[[noreturn]] void ThrowFileFormatError(const char* sourceText);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
