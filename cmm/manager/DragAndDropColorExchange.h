#pragma once
// A colour in a drag and drop inside the process: the value travels as the object itself under
// the MIME type "application/orvex-color-drag&drop" (no bytes are stored), so only drop targets
// of this process read it, through fromMimeData.
#include "cmm/manager/ColorExchange.h"

#include <QMimeData>
#include <optional>

namespace Orvex::DataStorage {

class DragAndDropColorExchange : public QMimeData, public ColorExchange
{
    Q_OBJECT
public:
    static const char *mimeType() { return "application/orvex-color-drag&drop"; }

    explicit DragAndDropColorExchange(const ColorExchange &color);
    ~DragAndDropColorExchange() override;

    bool hasFormat(const QString &mimeType) const override;
    QStringList formats() const override;

    // The carried colour when data is a DragAndDropColorExchange, else none.
    static std::optional<ColorExchange> fromMimeData(const QMimeData *data);
};

} // namespace Orvex::DataStorage
