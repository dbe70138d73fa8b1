/*
 * Makes one object both the drag's MIME data and the colour itself, so that a drop target gets the
 * colour back by a cast instead of parsing bytes.
 */
#include "cmm/manager/DragAndDropColorExchange.h"

namespace Orvex::DataStorage {

DragAndDropColorExchange::DragAndDropColorExchange(const ColorExchange &color) : ColorExchange(color) {}

DragAndDropColorExchange::~DragAndDropColorExchange() = default;

bool DragAndDropColorExchange::hasFormat(const QString &type) const
{
    return type == QLatin1String(mimeType()) || QMimeData::hasFormat(type);
}

QStringList DragAndDropColorExchange::formats() const
{
    QStringList list = QMimeData::formats();
    list.append(QLatin1String(mimeType()));
    return list;
}

std::optional<ColorExchange> DragAndDropColorExchange::fromMimeData(const QMimeData *data)
{
    // The cast gives null for foreign or null data. The result is a copy of the colour part alone,
    // so it may outlive the drag object.
    if (const auto *d = qobject_cast<const DragAndDropColorExchange *>(data))
        return ColorExchange(*d);
    return std::nullopt;
}

} // namespace Orvex::DataStorage
