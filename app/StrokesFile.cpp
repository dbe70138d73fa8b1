#include "app/StrokesFile.h"

#include "algorithms/region/ContentBounds.h"
#include "algorithms/resampling/Resample.h"
#include "app/OrvexApplication.h"
#include "app/ProductTexts.h"
#include "document/workspace/WorkSpace.h"
#include "filters/retouch/Pentimore.h"
#include "foundation/AtomicFileWriter.h"
#include "foundation/Locations.h"
#include "foundation/SignalBlocker.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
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

// Qt also reads grey PNGs of 2 and 4 bits, and transparent grey ones, as palette images of grey
// levels; only a header of palette colour (type 3) makes a strokes file.
bool isPalettePng(QIODevice& file)
{
    const QByteArray head = file.peek(26); // signature, IHDR length and type, width, height, depth, type
    return head.size() == 26 && head.mid(12, 4) == "IHDR" && head.at(25) == 3;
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

QImage strokesImage(const DataStorage::DataChannel& map)
{
    if (map.width() < 1 || map.height() < 1 || map.type() != DataStorage::ChannelU8)
        return QImage();
    QImage image(map.width(), map.height(), QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    image.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255)});
    DataStorage::getData(map, map.rect(), image.bits(), unsigned(image.bytesPerLine()));
    return image;
}

bool writeStrokesFile(const DataStorage::DataChannel& map, const QString& path)
{
    const QImage image = strokesImage(map);
    if (image.isNull() || path.isEmpty())
        return false;
    AtomicFileWriter writer(path);
    QFile* file = writer.prepare() ? writer.file() : nullptr;
    return file && image.save(file, "PNG") && writer.commit();
}

bool readStrokesFile(const QString& path, DataStorage::DataChannel& map)
{
    // A pipe would block the window in its open until a writer came: only files are read.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || !isPalettePng(file))
        return false;
    const QImage image = QImageReader(&file, "PNG").read();
    if (image.width() < 1 || image.height() < 1 || image.format() != QImage::Format_Indexed8)
        return false;
    DataStorage::DataChannel channel(ISize(image.width(), image.height()), DataStorage::ChannelU8);
    DataStorage::setData(channel, channel.rect(), image.constBits(), unsigned(image.bytesPerLine()));
    map = std::move(channel);
    return true;
}

DataStorage::DataChannel strokesForSize(const DataStorage::DataChannel& map, const ISize& size)
{
    if (map.width() == size.width && map.height() == size.height)
        return map;
    DataStorage::DataChannel scaled(size, DataStorage::ChannelU8);
    DataStorage::resampleRect(scaled, map, scaled.rect(), map.rect(), nullptr);
    return scaled;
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
    target.filter->setStrokeMap(strokesForSize(map, target.workspace->GetDocument()->GetSize()));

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
