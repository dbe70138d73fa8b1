#include "document/layers/ThumbnailKeys.h"

#include "foundation/Tagged.h"

#include <atomic>

namespace Orvex::Document {

namespace {
std::atomic<qint64> g_keyCounter{0};
} // namespace

QString MakeThumbnailKey(const Tagged& document, const Tagged& object, unsigned objectId)
{
    const qint64 n = g_keyCounter.fetch_add(1) + 1;
    return QStringLiteral("Thumbnail_%1:%2:%3@%4")
        .arg(QString::number(uint32_t(document.tag()), 16))
        .arg(QString::number(uint32_t(object.tag()), 16))
        .arg(objectId)
        .arg(n);
}

qint64 ThumbnailKeyCounter(const QString& key)
{
    const int at = key.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return 0;
    bool ok = false;
    const qint64 n = key.mid(at + 1).toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace Orvex::Document
