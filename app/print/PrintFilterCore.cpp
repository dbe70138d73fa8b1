/*
 * Keeps the print layout and the printer in step and runs the print job. The layout lives in
 * params_: the printer and the stored settings fill it, the mode methods change it, and
 * UpdateLayout announces it. SetDocument takes the image and connects the worker thread;
 * startPrint then starts a job on the copy of the layout that AcceptJob makes. The worker
 * evaluates the job in EvalJob, while the painter is opened, used and closed in
 * SignalFromWorkThread. The worker has to be stopped before the printer or the image goes away.
 */
#include "app/print/PrintFilterCore.h"

#include "app/detail/MainWindowSettings.h"
#include "app/print/PrintFilterForm.h"
#include "app/print/PrintLayout.h"
#include "foundation/SettingsMap.h"
#include "foundation/SettingsNumbers.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace Orvex {

Q_LOGGING_CATEGORY(printLog, "lib.cmp.panels.print")

using namespace PrintLayout;

namespace {

// Gives exclusive right and bottom edges. QRect::right() is one less than left + width: a
// rectangle at 10 that is 100 wide has right() 109, but 110 is needed here.
IRect deviceRect(const QRect& r)
{
    return IRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// The list is never empty, so ChooseResolution can take its first entry without a check.
QList<int> printerResolutions(QPrinter& printer)
{
    // the PDF engine draws at any resolution; its list names only 72
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return {printer.resolution()};
    QList<int> list = printer.supportedResolutions();
    if (list.isEmpty())
        list.append(printer.resolution());
    return list;
}

} // namespace

PrintFilterCore::PrintFilterCore(QObject* parent) : QObject(parent), ui_(std::make_unique<Ui::PrintFilterCore>())
{
    // With a plain QCoreApplication, or none at all, there is no screen to ask and screenDpi_
    // keeps its initial value.
    if (QGuiApplication* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = app->primaryScreen())
            screenDpi_ = DPoint(screen->physicalDotsPerInchX(), screen->physicalDotsPerInchY());
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The signal is looked up by name first, because connecting to a signal that the
        // application class lacks would fail with a warning.
        if (app->metaObject()->indexOfSignal("languageChanged(QString)") >= 0)
            connect(app, SIGNAL(languageChanged(QString)), this, SLOT(Retranslate()));
    }
}

// The order matters: the worker uses the printer and the image, and a painter has to end before
// the device it paints on is destroyed. Settings are saved only when there is a printer.
PrintFilterCore::~PrintFilterCore()
{
    stopWorker();
    if (painter_.isActive())
        painter_.end();
    if (printer_)
        saveSettingsToApplication();
}

void PrintFilterCore::stopWorker()
{
    // The cancel comes first, so that a running job can see it in progress() and return early.
    progress().Cancel();
    StopThread();
}

void PrintFilterCore::loadSettingsFromApplication()
{
    SettingsGroupRW root = MainWindowDetail::rootSettings();
    if (root.store()) {
        LoadSettings(SettingsGroupRO(root, QStringLiteral("Printer")));
    } else {
        // without the application's settings: the defaults and the system's printer
        SettingsMap none;
        LoadSettings(SettingsGroupRO(&none, QStringLiteral("Printer")));
    }
}

void PrintFilterCore::saveSettingsToApplication()
{
    SettingsGroupRW root = MainWindowDetail::rootSettings();
    if (!root.store())
        return;
    SettingsGroupRW group(root, QStringLiteral("Printer"));
    SaveSettings(group);
}

// Clearing printerName_ makes currentPrinterName ask the new printer for its name. A null printer
// leaves the geometry in params_ as it was.
void PrintFilterCore::setPrinter(std::unique_ptr<QPrinter> printer)
{
    printer_ = std::move(printer);
    printerName_.clear();
    if (printer_)
        ReadPrinterGeometry();
}

QStringList PrintFilterCore::printerNames() const
{
    QStringList names;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        names << info.printerName();
    return names;
}

QString PrintFilterCore::defaultPrinterName() const
{
    return QPrinterInfo::defaultPrinterName();
}

// Returns null for a name the system does not know, and openPrinter then keeps the printer it has.
std::unique_ptr<QPrinter> PrintFilterCore::makePrinter(const QString& name) const
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

QString PrintFilterCore::currentPrinterName() const
{
    if (!printer_)
        return QString();
    return printerName_.isEmpty() ? printer_->printerName() : printerName_;
}

// Changes the printer only, not params_: the caller has to run ReadPrinterGeometry afterwards, as
// LoadSettings does. The looked-up name is kept because LoadSettings compares it with the stored
// one.
void PrintFilterCore::openPrinter(const QString& name)
{
    if (!printerNames().contains(name))
        return;
    if (std::unique_ptr<QPrinter> printer = makePrinter(name)) {
        printer_ = std::move(printer);
        printerName_ = name;
    }
}

// ---- layout

void PrintFilterCore::ReadPrinterGeometry()
{
    if (!printer_)
        return;
    const int dpi = printer_->resolution();
    const QPageLayout layout = printer_->pageLayout();
    params_.orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    params_.pageSize = int(layout.pageSize().id());
    // Both rectangles are pixels at this dpi. Whoever changes the printer's resolution has to read
    // them again, or they no longer match params_.dpi.
    params_.paperRect = deviceRect(layout.fullRectPixels(dpi));
    params_.pageRect = deviceRect(layout.paintRectPixels(dpi).translated(layout.fullRectPixels(dpi).topLeft()));
    params_.dpi = dpi;
}

void PrintFilterCore::setPageMargins(const IRect& page)
{
    if (!printer_ || params_.dpi <= 0)
        return;
    const IRect& paper = params_.paperRect;
    // Points per device pixel. At 600 dpi this is 0.12, so a printable area that begins 150 pixels
    // inside the paper's edge gives a margin of 18 points.
    const double k = 72.0 / params_.dpi;
    const QMarginsF margins((page.left - paper.left) * k, (page.top - paper.top) * k, (paper.right - page.right) * k,
                            (paper.bottom - page.bottom) * k);
    // margins that do not fit the paper are refused by the printer; the page stays as it was
    printer_->setPageMargins(margins, QPageLayout::Point);
}

// Moves params_.dpi to the nearest resolution on offer and sets it on the printer. The rectangles
// in params_ still belong to the old value until ReadPrinterGeometry runs.
void PrintFilterCore::ChooseResolution()
{
    if (!printer_)
        return;
    const QList<int> list = printerResolutions(*printer_);
    int best = list.first();
    for (int r : list) {
        // Of two equally near values the earlier in the list stays: with 300 and 600 on offer, 500
        // becomes 600, but 450 becomes 300 if that is listed first.
        if (std::abs(r - params_.dpi) < std::abs(best - params_.dpi))
            best = r;
    }
    if (best > 0)
        params_.dpi = best;
    printer_->setResolution(params_.dpi);
}

void PrintFilterCore::FillResolutionCombo()
{
    if (!printer_ || !panel_)
        return;
    QComboBox* combo = ui_->cbResolutions;
    const QSignalBlocker block(combo);
    combo->clear();
    // If the list does not contain params_.dpi, the first entry is selected. Signals are blocked,
    // so this choice does not change the layout.
    int selected = 0;
    const QList<int> list = printerResolutions(*printer_);
    for (int r : list) {
        if (r == params_.dpi)
            selected = combo->count();
        combo->addItem(QCoreApplication::translate("PrintFilterCore", "%1 dpi").arg(r, 0, 10), r);
    }
    combo->setCurrentIndex(selected);
    const bool any = combo->count() > 0;
    ui_->lbResolution->setEnabled(any);
    combo->setEnabled(any);
    // A PDF counts as able to take copies although its printer may not repeat pages, because the
    // job draws the copies into the file itself (see AcceptJob).
    const bool copies = printer_->supportsMultipleCopies() || printer_->outputFormat() == QPrinter::PdfFormat;
    ui_->lbPageCopies->setEnabled(copies);
    ui_->spinPageCopies->setEnabled(copies);
}

// With posterOnly set, a layout that is not a poster keeps its grid untouched. The view is kept
// only if the caller allows it and the grid did not change: going from 2x2 to 3x2 sheets emits
// LayoutChanged(false) even with keepView set.
void PrintFilterCore::UpdateLayout(bool posterOnly, bool keepView)
{
    bool sameGrid = true;
    if (params_.isPoster() || !posterOnly) {
        const int columns = params_.posterColumns;
        const int rows = params_.posterRows;
        updatePosterGrid(params_);
        sameGrid = columns == params_.posterColumns && rows == params_.posterRows;
    }
    RefreshControls();
    emit LayoutChanged(keepView && sameGrid);
}

void PrintFilterCore::ShowScale(double scale, bool showScale, bool showWidth, bool showHeight)
{
    if (!panel_)
        return;
    // The boxes are filled from the layout here, so their signals are blocked to keep the shown
    // values from coming back as user input.
    const QSignalBlocker a(ui_->spinBoxScale);
    const QSignalBlocker b(ui_->spinBoxWidth);
    const QSignalBlocker c(ui_->spinBoxHeight);
    // a scale above what may be typed (a picture far larger than the sheet) is shown as it
    // prints, not as the boxes' maximum; the box then takes nothing above it, and the range
    // updates keep it until a smaller scale lets them narrow the box again
    auto show = [](GUI::OrvexSpinBoxDbl* box, double v) {
        if (v > box->maximum())
            box->setMaximum(v);
        box->setValue(v);
    };
    if (showScale)
        show(ui_->spinBoxScale, scale * 100);
    // imageSize is in inches, so a picture 10 inches wide at scale 0.5 passes 5 inches to toUnit.
    if (showWidth)
        show(ui_->spinBoxWidth, toUnit(params_.imageSize.w * scale, unitType_));
    if (showHeight)
        show(ui_->spinBoxHeight, toUnit(params_.imageSize.h * scale, unitType_));
}

void PrintFilterCore::UpdateUnitRanges(int unit)
{
    if (!panel_ || params_.dpi <= 0)
        return;
    const IRect& r = params_.defaultPageRect;
    // Each edge is rounded to a whole inch: at 600 dpi a page from 100 to 4860 pixels runs from 0
    // to 8, so wi is 8.
    auto n = [this](int v) { return roundHalfAway(double(v) / params_.dpi); };
    const int wi = n(r.right) - n(r.left);
    const int hi = n(r.bottom) - n(r.top);
    // The picture may grow until one side is ten times the page's, but not beyond 999 percent. A
    // 40x20 inch picture on an 8x11 inch page gives min(80 / 40, 110 / 20) = 2, which is 200
    // percent. Without a picture size the cap alone applies.
    double scaleMax = 999.0;
    if (params_.imageSize.w > 0 && params_.imageSize.h > 0)
        scaleMax = std::min(999.0, 100 * std::min(10 * wi / params_.imageSize.w, 10 * hi / params_.imageSize.h));
    auto tr = [](const char* text) { return QCoreApplication::translate("PrintFiler", text); };
    static const char* const suffixes[] = {"cm", "mm", "in"};
    const int decimals = unit == 1 ? 1 : 2;
    const double step = unit == 1 ? 1.0 : 0.1;
    const QString suffix = QStringLiteral(" ") + tr(suffixes[std::clamp(unit, 0, 2)]);
    // shown: a value the box must go on holding (the scale that prints may lie above the typed
    // range; clamping it would show, and could write back, a scale that does not print)
    auto setRange = [&](GUI::OrvexSpinBoxDbl* box, double maximum, bool length, double shown = 0) {
        const QSignalBlocker block(box);
        if (length) {
            box->setDecimals(decimals);
            box->setSingleStep(step);
            box->setSuffix(suffix);
        }
        box->setRange(0, std::max(std::ceil(std::max(0.0, maximum)), shown));
    };
    // In Fit mode params_.scale is not what prints, so the boxes have to hold the computed scale.
    const double printed = params_.placement == tPrintParams::Fit ? effectiveScale(params_) : params_.scale;
    {
        const QSignalBlocker block(ui_->spinBoxScale);
        ui_->spinBoxScale->setDecimals(1);
        ui_->spinBoxScale->setSingleStep(1);
        setRange(ui_->spinBoxScale, scaleMax, false, 100 * printed);
    }
    setRange(ui_->spinBoxWidth, toUnit(10.0 * wi, unit), true, toUnit(params_.imageSize.w * printed, unit));
    setRange(ui_->spinBoxHeight, toUnit(10.0 * hi, unit), true, toUnit(params_.imageSize.h * printed, unit));
    // Frame, spacing and glue edge may take up to 95 percent of the page's shorter side: 7.6
    // inches for a page of 8x11, which setRange rounds up to 8.
    const double side = toUnit(0.95 * std::min(wi, hi), unit);
    setRange(ui_->spinFrame, side, true);
    setRange(ui_->spinSpace, side, true);
    setRange(ui_->spinBoxGlue, side, true);
}

// Ignores the current mode and values outside Free to BottomRight. Entering Fit stores the scale
// in savedScale_, and leaving it shows that scale in the boxes again. lastAnchor_ remembers the
// latest mode that is neither Free nor Fit.
void PrintFilterCore::SetMode(int mode)
{
    if (mode == params_.placement || mode < tPrintParams::Free || mode > tPrintParams::BottomRight)
        return;
    if (params_.placement == tPrintParams::Fit)
        ShowScale(savedScale_, true, true, true);
    params_.placement = tPrintParams::moveMode(mode);
    if (mode == tPrintParams::Fit)
        savedScale_ = params_.scale;
    else if (mode != tPrintParams::Free)
        lastAnchor_ = mode;
    SetUiMode(mode);
    UpdateLayout(false, true);
}

void PrintFilterCore::SetUiMode(int mode)
{
    if (!panel_)
        return;
    const bool fit = mode == tPrintParams::Fit;
    // Both boxes stand for the same mode. With their signals blocked, setting one does not start
    // another mode change.
    for (QCheckBox* box : {ui_->checkFit, ui_->checkAllocate}) {
        const QSignalBlocker block(box);
        box->setChecked(fit);
    }
    ui_->spinBoxScale->setEnabled(!fit);
    ui_->spinBoxWidth->setEnabled(!fit);
    ui_->spinBoxHeight->setEnabled(!fit);
    ui_->spinBoxPosterPages->setEnabled(fit);
    // The buttons are indexed from TopLeft as 0. Free and Fit have no button and leave the checked
    // one as it is.
    if (mode >= tPrintParams::TopLeft && mode <= tPrintParams::BottomRight)
        ui_->btnMove[mode - tPrintParams::TopLeft]->setChecked(true);
}

// ---- settings

void PrintFilterCore::LoadSettings(const SettingsGroupRO& g)
{
    // A printer that is already set stays. Otherwise the stored one is tried, then the system's
    // default, then the first in the list; if none opens, only the settings that need no printer
    // are loaded.
    const QString lastName = g.value(QStringLiteral("LastPrinterName"), QString()).toString();
    if (!printer_ && !lastName.isEmpty())
        openPrinter(lastName);
    if (!printer_) {
        const QString fallback = defaultPrinterName();
        openPrinter(fallback);
        if (!printer_ && !printerNames().isEmpty())
            openPrinter(printerNames().first());
    }
    auto readInt = [&g](const char* key, int def) { return storedInt(g.value(QLatin1String(key), def), def); };
    // A missing coordinate keeps the value rect holds on entry. If the four together enclose
    // nothing, the fallback replaces the whole rectangle, so stored and current edges are not left
    // in an empty mix.
    auto readRect = [&](const char* prefix, IRect& rect, const IRect& fallback) {
        const QString p = QLatin1String(prefix);
        rect = IRect(readInt((p + "x1").toLatin1(), rect.left), readInt((p + "y1").toLatin1(), rect.top),
                     readInt((p + "x2").toLatin1(), rect.right), readInt((p + "y2").toLatin1(), rect.bottom));
        if (rect.isEmpty())
            rect = fallback;
    };
    if (printer_) {
        ReadPrinterGeometry();
        // The printer's own values are kept aside before the stored ones overwrite them, to stand
        // in for a resolution that is not positive or a rectangle that is empty.
        const int dpi = params_.dpi;
        const IRect paper = params_.paperRect;
        const IRect page = params_.pageRect;
        params_.orientation = readInt("Orientation", params_.orientation);
        params_.pageSize = readInt("PageSize", params_.pageSize);
        // The stored rectangles are pixels at the stored DPI. setPageMargins divides by
        // params_.dpi, so both have to come from the same saved settings for the margins to come
        // out right.
        params_.dpi = readInt("DPI", params_.dpi);
        if (params_.dpi <= 0)
            params_.dpi = dpi;
        readRect("PPR_", params_.paperRect, paper);
        readRect("PGR_", params_.pageRect, page);
        // Orientation and page size are set before the margins, because those are measured from
        // the edges of the paper as it is then turned.
        printer_->setPageOrientation(params_.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QPageSize size(QPageSize::PageSizeId(params_.pageSize));
        if (size.isValid() && params_.pageSize != int(QPageSize::Custom))
            printer_->setPageSize(size);
        // a stored resolution the printer does not offer (a damaged or hand-edited file) would lay
        // the sheet out at a size it does not have: the printer's nearest one serves instead
        if (currentPrinterName() == lastName && !lastName.isEmpty() &&
            printerResolutions(*printer_).contains(params_.dpi)) {
            printer_->setResolution(params_.dpi);
            // the printer is already turned as the stored sheet was: its margins go on as stored
            setPageMargins(params_.pageRect);
        } else {
            ChooseResolution();
        }
        // the layout places the image on the area the printer really prints: another printer
        // keeps its own margins, and a printer may round or refuse stored ones
        ReadPrinterGeometry();
    }
    unitType_ = std::clamp(readInt("UnitType", unitType_), 0, 2);
    // more would print than the box can show
    copyCount_ = std::clamp(readInt("CopyCount", copyCount_), 1, kMaxCopyCount);
    params_.printMode = readInt("PrintMode", params_.printMode) == 1 ? 1 : 0;
    // A mode outside the known range is dropped and the current placement stays.
    const int mode = readInt("MoveMode", params_.placement);
    if (mode >= tPrintParams::Free && mode <= tPrintParams::BottomRight)
        params_.placement = tPrintParams::moveMode(mode);
    // Each value is limited alone, then the count by the grid: 50 copies stored with a 3x4 grid
    // become 12. The top of 400 is the full 20x20 grid.
    params_.arrNum = std::clamp(readInt("ArrNum", params_.arrNum), 1, 400);
    params_.arrHor = std::clamp(readInt("ArrHor", params_.arrHor), 1, 20);
    params_.arrVer = std::clamp(readInt("ArrVer", params_.arrVer), 1, 20);
    // copies beyond the grid would print below the block the layout places, while the boxes
    // show a grid too small for them: no more than the grid holds, as the panel keeps them
    params_.arrNum = std::min(params_.arrNum, params_.arrHor * params_.arrVer);
    // Text such as "nan" or "inf" converts to a double that is not finite. It would spoil every
    // size computed from it, so the default is used instead.
    auto readDouble = [&g](const char* key, double def) {
        const double v = g.value(QLatin1String(key), def).toDouble();
        return std::isfinite(v) ? v : def;
    };
    params_.scale = readDouble("Scale", params_.scale);
    // Written as a negation so that zero and negative scales both fall back to 1.
    if (!(params_.scale > 0))
        params_.scale = 1.0;
    params_.offset = DPoint(readDouble("Offset_x", params_.offset.x), readDouble("Offset_y", params_.offset.y));
    params_.frameSize = std::max(0.0, readDouble("FrameSize", params_.frameSize));
    params_.arrSpace = std::max(0.0, readDouble("ArrSpace", params_.arrSpace));
    auto readBool = [&g](const char* key, bool def) { return g.value(QLatin1String(key), def).toBool(); };
    params_.hasFrame = readBool("HasFrame", params_.hasFrame);
    params_.hasGlue = readBool("HasGlue", params_.hasGlue);
    params_.isCutLines = readBool("IsCutLines", params_.isCutLines);
    params_.isPageNum = readBool("IsPageNum", params_.isPageNum);
    params_.frameColor = DataStorage::ColorExchange::readSettings(g, QStringLiteral("FrameColor"), params_.frameColor);
    params_.bgrColor = DataStorage::ColorExchange::readSettings(g, QStringLiteral("BgrColor"), params_.bgrColor);
    // Restores the anchor as SetMode would have recorded it, since placement is assigned directly
    // here.
    if (params_.placement != tPrintParams::Free && params_.placement != tPrintParams::Fit)
        lastAnchor_ = params_.placement;
}

// Uses the same keys as LoadSettings; a key changed in one has to change in the other. Without a
// printer the printer's entries are not written, so those stored earlier survive.
void PrintFilterCore::SaveSettings(SettingsGroupRW& g)
{
    g.setValue(QStringLiteral("CopyCount"), copyCount_);
    if (printer_) {
        g.setValue(QStringLiteral("LastPrinterName"), currentPrinterName());
        g.setValue(QStringLiteral("Orientation"), params_.orientation);
        g.setValue(QStringLiteral("PageSize"), params_.pageSize);
        g.setValue(QStringLiteral("DPI"), params_.dpi);
        // Writes PPR_x1 to PPR_y2 for the paper and PGR_x1 to PGR_y2 for the printable area, the
        // names that readRect builds when loading.
        const std::pair<const char*, const IRect*> rects[] = {{"PPR_", &params_.paperRect}, {"PGR_", &params_.pageRect}};
        for (const auto& [prefix, rect] : rects) {
            const QString p = QLatin1String(prefix);
            g.setValue(p + "x1", rect->left);
            g.setValue(p + "y1", rect->top);
            g.setValue(p + "x2", rect->right);
            g.setValue(p + "y2", rect->bottom);
        }
    }
    g.setValue(QStringLiteral("UnitType"), unitType_);
    g.setValue(QStringLiteral("PrintMode"), params_.printMode);
    g.setValue(QStringLiteral("MoveMode"), int(params_.placement));
    g.setValue(QStringLiteral("Scale"), params_.scale);
    g.setValue(QStringLiteral("Offset_x"), params_.offset.x);
    g.setValue(QStringLiteral("Offset_y"), params_.offset.y);
    g.setValue(QStringLiteral("HasFrame"), params_.hasFrame);
    g.setValue(QStringLiteral("FrameSize"), params_.frameSize);
    g.setValue(QStringLiteral("HasGlue"), params_.hasGlue);
    g.setValue(QStringLiteral("ArrNum"), params_.arrNum);
    g.setValue(QStringLiteral("ArrHor"), params_.arrHor);
    g.setValue(QStringLiteral("ArrVer"), params_.arrVer);
    g.setValue(QStringLiteral("ArrSpace"), params_.arrSpace);
    g.setValue(QStringLiteral("IsCutLines"), params_.isCutLines);
    g.setValue(QStringLiteral("IsPageNum"), params_.isPageNum);
    DataStorage::ColorExchange::writeSettings(g, QStringLiteral("FrameColor"), params_.frameColor);
    DataStorage::ColorExchange::writeSettings(g, QStringLiteral("BgrColor"), params_.bgrColor);
}

// ---- document

void PrintFilterCore::SetDocument(const DataStorage::DataPyramid& pyramid)
{
    using DataStorage::DataPyramid;
    // Keeps the bits of channels 1 to 12, so masks and transparency do not disturb the comparison
    // below.
    const unsigned colour = pyramid.levelCount() > 0 ? pyramid.level(0).channelMask(0x1FFEu) : 0u;
    // The image is taken as it is only if its colour channels are exactly one of these sets. An
    // incomplete set, such as channels 2 and 3 without 4, goes the grey way like an image with no
    // colour.
    const unsigned models[] = {1u << 1, (1u << 2) | (1u << 3) | (1u << 4), 0xFu << 5, 0x7u << 9, 1u << 12};
    if (std::find(std::begin(models), std::end(models), colour) != std::end(models)) {
        sourcePyramid_.assign(pyramid);
    } else if (pyramid.levelCount() > 0) {
        // no colour channels: the first mask prints as grey
        const ISize size = pyramid.level(0).size();
        DataPyramid grey(1u << 1, DataStorage::ChannelU8, size, DataStorage::ProfilePtr());
        // The lowest numbered channel present wins, and its samples become channel 1 of the grey
        // image. An empty pyramid does not get here and leaves the image held before.
        for (int id = 13; id <= 17; ++id) {
            if (const DataStorage::DataChannel* channel = pyramid.channel(DataStorage::ChannelId(id))) {
                grey.copyFromChannel(*channel, DataStorage::ChannelId(1), IRect(0, 0, size.width, size.height),
                                     IPoint(0, 0));
                break;
            }
        }
        sourcePyramid_.assign(grey);
    }
    // An earlier ReleaseDocument or stopWorker left progress() cancelled, so it is reset before
    // the thread is connected.
    progress().Reset();
    ConnectThread(this, SLOT(SignalFromWorkThread(int, const void*)), true, QThread::LowPriority);
}

// A job holds a pointer to sourcePyramid_, so the thread has to stop before the pyramid is
// emptied.
void PrintFilterCore::ReleaseDocument()
{
    progress().Cancel();
    StopThread();
    sourcePyramid_.assign(DataStorage::DataPyramid());
}

void PrintFilterCore::takeDocumentGeometry()
{
    // Pixels over dots per inch give inches: 3000 pixels at 300 dpi are 10. Without an image or a
    // positive resolution the size becomes zero, which UpdateUnitRanges checks before dividing by
    // it.
    if (sourcePyramid_.levelCount() > 0 && documentDpi_.x > 0 && documentDpi_.y > 0) {
        const ISize s = sourcePyramid_.level(0).size();
        params_.imageSize = {s.width / documentDpi_.x, s.height / documentDpi_.y};
    } else {
        params_.imageSize = {};
    }
    // Keeps the printable area as it is now. The unit ranges are computed from it, and a poster
    // job sets its margins from it.
    params_.defaultPageRect = params_.pageRect;
}

// ---- the job

void PrintFilterCore::startPrint()
{
    // The thread is connected by SetDocument, so without a document there is nothing to start.
    if (sourcePyramid_.levelCount() < 1 || !Thread())
        return;
    // A job still running is cancelled and stopped first; the new one would otherwise share its
    // drawing record and tile image.
    if (IsRunning()) {
        progress().Cancel();
        StopJob();
    }
    RunSynchronously(nullptr);
}

// Takes a copy of the layout and profile, so that later changes in the panel do not reach a job
// under way. The reset clears the cancel that startPrint may have set for the job before.
void PrintFilterCore::AcceptJob(const void*)
{
    qCDebug(printLog) << "DoFillJobData";
    progress().Reset();
    jobParams_ = params_;
    jobProfile_ = outputProfile_ ? outputProfile_ : sheetProfileOfDocument();
    // a file holds one copy of what is drawn: the job draws the copies into it
    const bool printerCopies =
        printer_ && printer_->supportsMultipleCopies() && printer_->outputFormat() == QPrinter::NativeFormat;
    // Either the printer repeats the pages or the job draws them again, not both. For 3 copies, a
    // native printer that supports them gets jobCopies_ 1, while a PDF gets 3.
    jobCopies_ = printerCopies ? 1 : copyCount_;
    jobPending_ = true;
}

DataStorage::ProfilePtr PrintFilterCore::sheetProfileOfDocument() const
{
    // the sheet's pixels are RGB, or grey for opaque grey tiles: only an RGB or indexed
    // document's profile describes them always; the others go to the working profile of
    // whichever layout a tile takes
    const unsigned colours = sourcePyramid_.pixelFormat(DataStorage::ChannelMasks::Color).channelMask();
    const int model = DataStorage::FormatColorModel(colours);
    // A null profile stands for the working profile mentioned above.
    if (model == 2 || model == 5)
        return sourcePyramid_.profileRef();
    return DataStorage::ProfilePtr();
}

bool PrintFilterCore::HasWork()
{
    return jobPending_;
}

void PrintFilterCore::DoWork()
{
    // Cleared before the work, so one accepted job runs once. Without an image the job ends here
    // and sends no signals.
    jobPending_ = false;
    if (PrepareJobData())
        EvalJob();
}

bool PrintFilterCore::PrepareJobData()
{
    qCDebug(printLog) << "PrepareJobData()";
    return sourcePyramid_.levelCount() > 0;
}

// Sends kPrintStarted first and then either kPrintDone or kPrintFailed, also when the printer is
// unusable, so the slot gets its chance to close the painter and restore the margins.
void PrintFilterCore::EvalJob()
{
    qCDebug(printLog) << "EvalJob()";
    EmitSignalToGUI(kPrintStarted, nullptr);
    bool ok = false;
    if (!printer_ || !printer_->isValid()) {
        qCWarning(printLog) << "invalid printer";
    } else {
        PrintJob::Input input;
        input.params = jobParams_;
        input.documentDpi = documentDpi_;
        input.source = &sourcePyramid_;
        input.outputProfile = jobProfile_;
        input.copies = jobCopies_;
        // The signal carries the address of a parameter that lives only for this call, so the slot
        // has to read the command before EmitSignalToGUI returns.
        PrintJob job(input, drawRecord_, tileImage_, [this](int command) { EmitSignalToGUI(kPrintCommand, &command); });
        ok = job.run(progress());
    }
    EmitSignalToGUI(ok ? kPrintDone : kPrintFailed, nullptr);
}

// Holds the painter's whole life: begun at kPrintStarted, used for each kPrintCommand and ended at
// kPrintDone or kPrintFailed. Problems found here go back to the job through progress().Cancel().
void PrintFilterCore::SignalFromWorkThread(int tag, const void* userData)
{
    const bool poster = jobParams_.isPoster();
    if (tag == kPrintStarted) {
        if (!printer_) {
            progress().Cancel();
            return;
        }
        // A poster prints with the margins of defaultPageRect. They are set before the painter
        // begins so that they hold from the first sheet, and the job's pageRect is put back after
        // the painter has ended.
        if (poster)
            setPageMargins(jobParams_.defaultPageRect);
        // The counterpart of jobCopies_: if the job repeats the pages itself, the printer is told
        // to print one. With 3 copies a PDF gets 1 here, and a native printer that supports copies
        // gets 3.
        printer_->setCopyCount(jobCopies_ > 1 ? 1 : copyCount_);
        if (painter_.begin(printer_.get())) {
            painter_.setPen(Qt::NoPen);
            painter_.setRenderHint(QPainter::SmoothPixmapTransform);
        } else {
            qCCritical(printLog) << "failed to open a file";
            progress().Cancel();
        }
    } else if (tag == kPrintDone || tag == kPrintFailed) {
        // The painter is not active if begin() failed at the start, and then there is nothing to
        // end.
        if (painter_.isActive())
            painter_.end();
        if (poster)
            setPageMargins(jobParams_.pageRect);
        // EndPrinting is emitted for a finished job only; a failed or cancelled one that reports
        // kPrintFailed ends without it.
        if (tag == kPrintDone)
            emit EndPrinting();
    } else if (tag == kPrintCommand && userData) {
        // executePrintCommand reports through this flag that printing cannot go on, and the cancel
        // passes that to the job on the worker.
        bool cancel = false;
        executePrintCommand(painter_, printer_.get(), *static_cast<const int*>(userData), drawRecord_, tileImage_,
                            jobParams_, cancel);
        if (cancel)
            progress().Cancel();
    }
}

} // namespace Orvex
