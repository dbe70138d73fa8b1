#pragma once
// The common start of the readers' fuzz entries: the library's log categories made quiet once
// (by the first call's rules), then the input as a byte array.

#include <QByteArray>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

inline QByteArray quietFuzzInput(const uint8_t* data, size_t size, const char* rules = "lib.*=false")
{
    static const bool quiet = [rules] {
        QLoggingCategory::setFilterRules(QString::fromLatin1(rules));
        return true;
    }();
    (void)quiet;
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}
