#include "app/StrokesFile.h"

#include "algorithms/region/ContentBounds.h"
#include "app/OrvexApplication.h"
#include "app/ProductTexts.h"
#include "document/workspace/WorkSpace.h"
#include "filters/retouch/Pentimore.h"
#include "foundation/Locations.h"
#include "foundation/SignalBlocker.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>


namespace Orvex {

bool strokesImportBusy = false;
bool strokesExportBusy = false;

namespace {

QString trPentimore(const char* text)
{
    return QCoreApplication::translate("Pentimore", text);
}

QString boxTitle()
{
    return makerName() + QLatin1Char(' ') + ProductName();
}

OrvexApplication* application()
{
    return qobject_cast<OrvexApplication*>(QCoreApplication::instance());
}

// Clears a busy flag on every way out of a command.
class BusyFlag
{
public:
    explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyFlag() { flag_ = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& flag_;
};

QString documentName(const Document::WorkSpace& ws)
{
    return QFileInfo(ws.GetFilePath()).fileName();
}

void storeStrokeFilePath(const QString& path)
{
    if (auto* app = application())
        app->settingsGroup(QString()).setValue(QStringLiteral("strokeFilePath"), path);
}

} // namespace

QString lastUsedFolder(const QString& settingsKey)
{
    auto* app = application();
    const QString value = app ? app->settingsGroup(QString()).value(settingsKey).toString() : QString();
    if (value.isEmpty())
        return Locations::writable(Locations::UserData);
    const QFileInfo info(value);
    if (info.isFile())
        return QFileInfo(info.canonicalFilePath()).absolutePath();
    if (info.exists())
        return value;
    return value.left(value.lastIndexOf(QLatin1Char('/')));
}

QString proposedStrokesFileName(const QString& documentName)
{
    const int dot = documentName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? documentName : documentName.left(dot);
    return lastUsedFolder(QStringLiteral("strokeFilePath")) + QLatin1Char('/') + base + QStringLiteral(".retouch");
}

QString strokesFileFilter()
{
    return trPentimore("Strokes") + QStringLiteral(" (*.retouch)");
}

void exportStrokes(const StrokesCommandTarget& target)
{
    if (strokesExportBusy)
        return;
    BusyFlag busy(strokesExportBusy);
    if (!target.workspace || !target.filter || !target.workspace->GetDocument())
        return;
    if (target.waitWhileBusy)
        target.waitWhileBusy();

    const DataStorage::DataChannel& map = target.filter->strokeMap();
    if (contentBounds(map, map.rect()).isEmpty()) {
        QMessageBox::warning(target.window, boxTitle(), trPentimore("No selection, please check the area for retouching"),
                             QMessageBox::Ok);
        return;
    }
    const QString path =
        QFileDialog::getSaveFileName(target.window, trPentimore("Export Strokes"),
                                     proposedStrokesFileName(documentName(*target.workspace)), strokesFileFilter());
    if (path.isEmpty())
        return;
    storeStrokeFilePath(path);
    if (!writeStrokesFile(map, path))
        QMessageBox::critical(target.window, boxTitle(), QStringLiteral("Write error of file:\n %1").arg(path),
                              QMessageBox::Ok);
}

void importStrokes(const StrokesCommandTarget& target)
{
    if (strokesImportBusy)
        return;
    BusyFlag busy(strokesImportBusy);
    if (!target.workspace || !target.filter || !target.workspace->GetDocument())
        return;
    if (target.waitWhileBusy)
        target.waitWhileBusy();

    const QString path =
        QFileDialog::getOpenFileName(target.window, trPentimore("Import Strokes"),
                                     proposedStrokesFileName(documentName(*target.workspace)), strokesFileFilter());
    if (path.isEmpty())
        return;
    storeStrokeFilePath(path);
    DataStorage::DataChannel map;
    if (!readStrokesFile(path, map)) {
        QMessageBox::critical(target.window, boxTitle(), QStringLiteral("Read error of file:\n %1").arg(path),
                              QMessageBox::Ok);
        return;
    }
    // The filter's map covers the layer, which may reach beyond the document: a file of the map's
    // own size (as exported from it) is taken as it is, one of another size is drawn for a
    // document and stretched to it.
    const DataStorage::DataChannel& current = target.filter->strokeMap();
    const bool mapSized = map.width() == current.width() && map.height() == current.height();
    target.filter->setStrokeMap(mapSized ? map : strokesForSize(map, target.workspace->GetDocument()->GetSize()));

    QAbstractButton* button = target.showStrokeButton;
    if (button && !button->isChecked()) {
        target.filter->SetOption(3, true);
        const bool shown = target.filter->GetOption(3).toBool();
        if (button->isChecked() != shown) {
            BlockedSignals blocked = blockSignalsOf(button);
            button->setChecked(shown);
            restoreSignals(blocked);
        }
    }
}

} // namespace Orvex
