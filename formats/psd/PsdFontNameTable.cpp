#include "formats/psd/detail/PsdFontNameTable.h"

#include "formats/psd/detail/PsdFontLookup.h"

#include <QFontDatabase>
#include <QRawFont>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// A family of the font database, or one of the system's own fonts (names the toolkit resolves
// itself, such as "Sans Serif").
bool isInstalledFamily(const QString& family)
{
    for (const QString& f : SharedFontDatabase().families())
        if (f.compare(family, Qt::CaseInsensitive) == 0)
            return true;
    for (const auto kind : {QFontDatabase::GeneralFont, QFontDatabase::FixedFont, QFontDatabase::TitleFont,
                            QFontDatabase::SmallestReadableFont})
        if (QFontDatabase::systemFont(kind).family().compare(family, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

QByteArray fontNameTable(const QFont& font)
{
    const QString family = font.family().left(31);
    if (!isInstalledFamily(family))
        return QByteArray();
    QFont face(font);
    face.setFamily(family);
    if (face.pixelSize() <= 0 && face.pointSizeF() <= 0)
        face.setPointSize(12);
    const QRawFont raw = QRawFont::fromFont(face);
    return raw.isValid() ? raw.fontTable("name") : QByteArray();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
