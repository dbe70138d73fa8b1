/*
 * Builds the text on the first call and returns a pointer into a static byte array, so callers
 * must not free it. A "ProductName" set after that first call has no effect.
 */
#include "formats/framework/SoftwareText.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QVariant>

namespace Orvex {
namespace Document {
namespace FileFormat {

const char* SoftwareText()
{
    static const QByteArray text = [] {
        QString product = QStringLiteral("Pentimore");
        if (QCoreApplication* app = QCoreApplication::instance()) {
            const QVariant v = app->property("ProductName");
            if (v.isValid() && !v.toString().isEmpty())
                product = v.toString();
        }
        return QByteArray("ORVEX ") + product.toUtf8();
    }();
    return text.constData();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
