// libFuzzer entry of the XML settings reader: any bytes as a preset file or as the filter
// settings kept inside a document. The read must end with its status and error text, never
// with an access outside the data, a throw or a loop; whatever was read must then write out
// as a document that reads back without an error (one bad entry must not spoil the file).
#include "foundation/SettingsXML.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

using namespace Orvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lib.*=false"));
        return true;
    }();
    (void)quiet;
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    SettingsXML store(&bytes, true);
    for (const QString& key : store.allKeys())
        (void)SettingsXML::encodeValue(store.value(key));

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    if (!store.write(&out))
        std::abort();
    SettingsXML again(&written, true);
    if (again.status() != 0)
        std::abort();
    return 0;
}
