// The print filter's answers to its controls and to the placement tool.
#include "app/print/PrintFilterCore.h"

#include "app/print/PrintFilterForm.h"
#include "app/print/PrintLayout.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>

namespace Orvex {

using namespace PrintLayout;

// Answers changes in the panel and moves from the placement tool by storing them in params_ and
// then renewing the layout through UpdateLayout or the LayoutChanged signal. Lengths are kept in
// inches and converted from the unit in unitType_, while page and paper rectangles are in printer
// dots at params_.dpi. Slots that alter the printer call ReadPrinterGeometry before UpdateLayout,
// so the layout works with what the printer reports. A slot that writes to another box whose own
// slot would recompute the same settings blocks that box's signals first.
void PrintFilterCore::tellTool(bool redraw, bool rebuildItems)
{
    (void)redraw;
    // The signal carries the opposite of rebuildItems: tellTool(true, true) emits
    // LayoutChanged(false). The redraw argument has no effect.
    emit LayoutChanged(!rebuildItems);
}

// ---- printer and resolution

void PrintFilterCore::OnComboPrinterActivated(int index)
{
    if (!panel_)
        return;
    // Choosing the current printer again changes nothing, which keeps its margins. With no printer
    // yet, any choice goes on.
    if (printer_ && ui_->cbPrinters->itemText(index) == currentPrinterName())
        return;
    const QStringList names = printerNames();
    if (index < 0 || index >= names.size())
        return;
    // The old printer stays in use until the new one exists, so a failure leaves the settings as
    // they were.
    std::unique_ptr<QPrinter> printer = makePrinter(names.at(index));
    if (!printer)
        return;
    printer_ = std::move(printer);
    printerName_ = names.at(index);
    printer_->setPageOrientation(params_.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QPageSize size(QPageSize::PageSizeId(params_.pageSize));
    // Orientation and paper size carry over to the new printer. A custom size is left out, because
    // its id alone gives no dimensions.
    if (size.isValid() && params_.pageSize != int(QPageSize::Custom))
        printer_->setPageSize(size);
    // The resolution is settled before the geometry is read, since the rectangles are counted in
    // dots.
    ChooseResolution();
    ReadPrinterGeometry();
    // Must come before ReserveMarkMargin, which measures its margin from this rectangle.
    params_.defaultPageRect = params_.pageRect;
    FillResolutionCombo();
    if (params_.isCutLines || params_.isPageNum)
        ReserveMarkMargin();
    UpdateLayout(true, true);
    tellTool(true, false);
}

void PrintFilterCore::OnComboResolutionActivated(int index)
{
    if (!printer_ || !panel_ || params_.dpi <= 0)
        return;
    // Keeps the default margins at the same physical width. They are turned into inches with the
    // old dpi before the printer changes: 150 dots at 600 dpi are 0.25 inch, which become 300 dots
    // at 1200 dpi.
    const IRect& d = params_.defaultPageRect;
    const IRect paper = params_.paperRect;
    const double dpi = params_.dpi;
    const double l = (d.left - paper.left) / dpi;
    const double t = (d.top - paper.top) / dpi;
    const double r = (paper.right - d.right) / dpi;
    const double b = (paper.bottom - d.bottom) / dpi;
    // An entry without a number gives 0 and is refused before the printer is touched.
    const int resolution = ui_->cbResolutions->itemData(index).toInt();
    if (resolution <= 0)
        return;
    printer_->setResolution(resolution);
    ReadPrinterGeometry();
    // The dpi is read back from params_ after ReadPrinterGeometry, so the margins match the new
    // paper rectangle they are subtracted from.
    const double n = params_.dpi;
    const IRect& np = params_.paperRect;
    params_.defaultPageRect = IRect(int(n * l), int(n * t), int(np.right - n * r), int(np.bottom - n * b));
    UpdateLayout(true, true);
    tellTool(true, false);
}

// ---- orientation

void PrintFilterCore::applyOrientation(int orientation)
{
    // Also stops a click on the orientation that is already chosen, which would otherwise turn the
    // margins once more.
    if (!printer_ || params_.orientation == orientation)
        return;
    IRect& d = params_.defaultPageRect;
    const IRect paper = params_.paperRect;
    const IRect page = params_.pageRect;
    QMarginsF margins;
    if (orientation == 1) {
        // Turns the area with the sheet, so that the old top margin becomes the left one and the
        // old right margin the top one. On a 600 x 800 sheet the area (10, 20, 570, 760) becomes
        // (20, 30, 760, 590) on 800 x 600.
        d = IRect(d.top - paper.top, paper.right - d.right, d.bottom - paper.top, paper.right - d.left);
        margins = QMarginsF(page.top - paper.top, paper.right - page.right, paper.bottom - page.bottom,
                            page.left - paper.left);
    } else {
        // The reverse turn: (20, 30, 760, 590) on 800 x 600 gives (10, 20, 570, 760) again, so
        // switching there and back loses nothing.
        d = IRect(paper.bottom - d.bottom, d.left - paper.left, paper.bottom - d.top, d.right - paper.left);
        margins = QMarginsF(paper.bottom - page.bottom, page.left - paper.left, page.top - paper.top,
                            paper.right - page.right);
    }
    printer_->setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Converts dots to points, 72 to the inch: 150 dots at 600 dpi are 18 points. The orientation
    // is set first because these margins belong to the turned sheet.
    printer_->setPageMargins(margins * (72.0 / params_.dpi), QPageLayout::Point);
    if (panel_)
        ui_->labelOrient->setChecked(orientation == 1);
    ReadPrinterGeometry();
    UpdateLayout(true, false);
    tellTool(true, false);
}

void PrintFilterCore::OnAlbumRadioToggled(bool)
{
    applyOrientation(1);
}

void PrintFilterCore::OnPortraitRadioToggled(bool)
{
    applyOrientation(0);
}

// Fits the default page area to a new sheet. It expects params_ to hold the new paper and
// orientation already, defaultPageRect still to belong to the old sheet, and o to be the old
// paper.
void PrintFilterCore::turnDefaultPage(const IRect& o, int oldOrientation)
{
    IRect& d = params_.defaultPageRect;
    const IRect& n = params_.paperRect;
    // It counts as a turn only if the orientation changed and the sides swapped, as from 600 x 800
    // to 800 x 600. Any other change is treated as a different sheet, whose own page area becomes
    // the default.
    const bool turned = params_.orientation != oldOrientation && n.width() == o.height() && n.height() == o.width();
    if (!turned) {
        d = params_.pageRect;
        if (params_.isCutLines || params_.isPageNum)
            ReserveMarkMargin();
    } else if (params_.orientation == 1) {
        d = IRect(d.top - o.top, o.right - d.right, d.bottom - o.top, o.right - d.left);
    } else if (params_.orientation == 0) {
        d = IRect(o.bottom - d.bottom, d.left - o.left, o.bottom - d.top, d.right - o.left);
    } else {
        d = IRect(0, 0, 0, 0);
    }
}

// ---- page set-up and margins

bool PrintFilterCore::runPageSetup()
{
    // The dialog works on printer_ directly, so the caller has to make sure there is one.
    QPageSetupDialog dialog(printer_.get(), panel_ ? panel_->window() : nullptr);
    return dialog.exec() == QDialog::Accepted;
}

void PrintFilterCore::OnPageSetupClicked()
{
    if (!printer_)
        return;
    const IRect oldPaper = params_.paperRect;
    const int oldOrientation = params_.orientation;
    if (!runPageSetup())
        return;
    FillResolutionCombo();
    // Puts the printer back to the layout's dpi before the geometry is read. If the dialog had
    // changed the resolution, the same sheet would have other dot counts and pass for a new one.
    printer_->setResolution(params_.dpi);
    ReadPrinterGeometry();
    // another or a turned sheet: the old one's printable area would not fit it
    if (!(params_.paperRect == oldPaper))
        turnDefaultPage(oldPaper, oldOrientation);
    UpdateLayout(true, false);
}

void PrintFilterCore::OnPageChanged(IRect rect)
{
    if (rect == params_.pageRect || !printer_)
        return;
    setPageMargins(rect);
    // The page area is read back from the printer instead of being taken from rect, so params_
    // holds what the printer made of the margins.
    ReadPrinterGeometry();
    UpdateLayout(false, true);
}

void PrintFilterCore::OnMarginsResetClicked()
{
    OnPageChanged(params_.defaultPageRect);
}

void PrintFilterCore::ReserveMarkMargin()
{
    // An eighth of an inch in dots, rounded down: 75 at 600 dpi.
    const int m = params_.dpi / 8;
    const IRect& d = params_.defaultPageRect;
    const IRect& p = params_.pageRect;
    // Moves edges inwards only. With m = 75 and a default left edge of 100, a page edge at 100
    // goes to 175, while one at 200 stays. If no edge moves, OnPageChanged returns without a new
    // layout.
    OnPageChanged(IRect(std::max(d.left + m, p.left), std::max(d.top + m, p.top), std::min(p.right, d.right - m),
                        std::min(p.bottom, d.bottom - m)));
}

// ---- scale and size

void PrintFilterCore::OnSpinBoxScaleChanged(double v)
{
    if (v == 0)
        return;
    params_.scale = v * 0.01;
    // The box shows percent, so 150 is stored as 1.5. The false flag leaves the box being typed in
    // alone while width and height follow.
    ShowScale(params_.scale, false, true, true);
    UpdateLayout(false, true);
}

void PrintFilterCore::OnSpinBoxWidthChanged(double v)
{
    // The image's width at scale 1 in the current unit. A width of 4 inches is 10.16 cm, so
    // entering 20.32 gives scale 2. The test below refuses a zero entry and an image without
    // width, which would mean dividing by zero.
    const double unit = toUnit(params_.imageSize.w, unitType_);
    if (v == 0 || !(unit > 0))
        return;
    params_.scale = v / unit;
    ShowScale(params_.scale, true, false, true);
    UpdateLayout(false, true);
}

void PrintFilterCore::OnSpinBoxHeightChanged(double v)
{
    const double unit = toUnit(params_.imageSize.h, unitType_);
    if (v == 0 || !(unit > 0))
        return;
    // Width and height share one scale, so an entered height changes the width too and the
    // proportions stay.
    params_.scale = v / unit;
    ShowScale(params_.scale, true, true, false);
    UpdateLayout(false, true);
}

// Stores and shows the scale but, unlike the slots of the boxes, does not call UpdateLayout.
void PrintFilterCore::OnScaleChanged(double s)
{
    params_.scale = s;
    ShowScale(s, true, true, true);
}

void PrintFilterCore::OnComboSizeUnitsActivated(int index)
{
    if (!panel_)
        return;
    const int u = ui_->comboSizeUnits->itemData(index).toInt();
    if (u == unitType_ || u < 0 || u > 2)
        return;
    // Set before any box changes, because slots such as OnFrameSizeChanged convert what they
    // receive with unitType_.
    unitType_ = u;
    UpdateUnitRanges(u);
    ShowScale(params_.scale, false, true, true);
    // the stored lengths take the new unit's decimals, as the boxes show them
    const std::pair<GUI::OrvexSpinBoxDbl*, double*> lengths[] = {
        {ui_->spinFrame, &params_.frameSize}, {ui_->spinSpace, &params_.arrSpace}, {ui_->spinBoxGlue, &params_.glueSize}};
    for (const auto& [box, value] : lengths) {
        // The value is read back after the box has rounded it, so what is stored equals what is
        // shown. With two decimals, 0.1 inch shows as 0.25 cm and is then stored as about 0.0984
        // inch.
        box->setValue(toUnit(*value, u));
        *value = fromUnit(box->value(), u);
    }
    UpdateLayout(false, true);
}

// ---- placement

void PrintFilterCore::OnFitChecked(int state)
{
    SetMode(state == Qt::Checked ? int(tPrintParams::Fit) : lastAnchor_);
}

void PrintFilterCore::on_btnMove_clicked()
{
    // The nine buttons share this slot and differ only in their mode property. Called directly
    // instead of by a signal, it has no sender and does nothing.
    if (QObject* button = sender())
        SetMode(button->property("mode").toInt());
}

void PrintFilterCore::leaveFit(bool showSaved)
{
    if (showSaved)
        ShowScale(savedScale_, true, true, true);
}

void PrintFilterCore::enterFit()
{
    // Remembers the scale in use before Fit takes over, so that leaveFit can show it again.
    savedScale_ = params_.scale;
    params_.placement = tPrintParams::Fit;
    SetUiMode(tPrintParams::Fit);
    UpdateLayout(false, true);
}

void PrintFilterCore::OnUserMove(DPoint offset)
{
    params_.offset = offset;
    // The offset is stored on every move, but only the first move out of another placement goes
    // further. While the image is already free, the new offset is all that changes.
    if (params_.placement == tPrintParams::Free)
        return;
    // Has to run while placement still holds the old value, since the saved scale is shown only on
    // leaving Fit.
    leaveFit(params_.placement == tPrintParams::Fit);
    params_.placement = tPrintParams::Free;
    SetUiMode(tPrintParams::Free);
    UpdateLayout(false, true);
}

// ---- print mode

void PrintFilterCore::OnTabChanged(int index)
{
    params_.printMode = index == 1 ? 1 : 0;
    // A poster does not keep a free placement and goes over to Fit. The mode is stored first
    // because isPoster is asked about the new tab.
    if (params_.placement == tPrintParams::Free && params_.isPoster())
        enterFit();
    UpdateLayout(false, false);
}

// ---- copies on one sheet

void PrintFilterCore::OnSpinBoxCopiesChanged(int n)
{
    if (!panel_ || n < 1)
        return;
    int cols = ui_->spinHor->value();
    int rows = ui_->spinVert->value();
    // The grid changes only when the copies no longer fit: 5 copies leave a 3 x 2 grid as it is.
    if (n > cols * rows && params_.imageSize.h > 0 && params_.pageRect.height() > 0 && params_.pageRect.width() > 0) {
        const double ratio = (params_.imageSize.w / params_.imageSize.h) /
                             (double(params_.pageRect.width()) / params_.pageRect.height());
        // the grid stays one that the column and row boxes hold, and so the settings keep
        const int maxCols = ui_->spinHor->maximum();
        const int maxRows = ui_->spinVert->maximum();
        // Picks columns so that cells resemble the image in shape; ratio compares its proportions
        // with the page's. Ten copies at ratio 1 give 3 columns and 9 / 3 + 1 = 4 rows, at ratio 2
        // they give 2 columns and 5 rows, unless the grid already had more columns.
        cols = std::max(cols, roundHalfAway(std::sqrt(n / ratio)));
        cols = std::clamp(cols, 1, std::min(n, maxCols));
        rows = (n - 1) / cols + 1;
        if (rows > maxRows) {
            // Too many rows: take the fewest columns that keep within the row limit. With a limit
            // of 20, 100 copies in 2 columns would need 50 rows, so this gives 5 columns and 20
            // rows.
            cols = std::min(maxCols, (n + maxRows - 1) / maxRows);
            rows = (n - 1) / cols + 1;
        }
        // Without the blocks, the column and row slots would replace the requested number with
        // columns times rows.
        const QSignalBlocker a(ui_->spinHor);
        const QSignalBlocker b(ui_->spinVert);
        ui_->spinHor->setValue(cols);
        ui_->spinVert->setValue(rows);
    }
    params_.arrVer = rows;
    params_.arrHor = cols;
    params_.arrNum = n;
    tellTool(true, true);
    RefreshControls();
}

void PrintFilterCore::OnSpinBoxHorChanged(int h)
{
    if (!panel_)
        return;
    const int v = ui_->spinVert->value();
    {
        // A changed column count fills the whole grid, so 3 columns and 4 rows make 12 copies. The
        // block keeps OnSpinBoxCopiesChanged from working out another grid from that number.
        const QSignalBlocker block(ui_->spinCopies);
        ui_->spinCopies->setValue(h * v);
    }
    params_.arrHor = h;
    params_.arrNum = h * v;
    tellTool(true, true);
    RefreshControls();
}

void PrintFilterCore::OnSpinBoxVertChanged(int v)
{
    if (!panel_)
        return;
    const int h = ui_->spinHor->value();
    {
        // Blocked for the same reason as in OnSpinBoxHorChanged; here the rows are new and the
        // columns come from their box.
        const QSignalBlocker block(ui_->spinCopies);
        ui_->spinCopies->setValue(v * h);
    }
    params_.arrVer = v;
    params_.arrNum = v * h;
    tellTool(true, true);
    RefreshControls();
}

void PrintFilterCore::OnSpinBoxSpaceChanged(double v)
{
    params_.arrSpace = fromUnit(v, unitType_);
    tellTool(true, false);
    RefreshControls();
}

void PrintFilterCore::OnSpinPageCopiesChanged(int n)
{
    // Separate from arrNum, the copies on one sheet: this number does not affect the layout, so
    // none is renewed.
    copyCount_ = std::max(1, n);
}

// ---- poster

void PrintFilterCore::OnPosterPagesChanged(int n)
{
    if (n == params_.posterPages)
        return;
    params_.posterPages = n;
    UpdateLayout(false, true);
}

void PrintFilterCore::OnGlueChecked(int state)
{
    const bool on = state == Qt::Checked;
    if (on == params_.hasGlue)
        return;
    params_.hasGlue = on;
    UpdateLayout(false, true);
}

void PrintFilterCore::OnPosterGlueChanged(double v)
{
    const double inches = fromUnit(v, unitType_);
    // An entry that converts to the stored value needs no new layout.
    if (inches == params_.glueSize)
        return;
    params_.glueSize = inches;
    UpdateLayout(false, true);
}

void PrintFilterCore::OnPageNumbersChecked(int state)
{
    const bool on = state == Qt::Checked;
    if (on == params_.isPageNum)
        return;
    params_.isPageNum = on;
    // Turning the numbers on makes room for them at the page edges. Turning them off does not give
    // the room back; OnMarginsResetClicked does that.
    if (on)
        ReserveMarkMargin();
    else
        UpdateLayout(false, true);
    // Needed in both cases, since ReserveMarkMargin does nothing when the margins are already wide
    // enough and the marks must still appear.
    tellTool(true, false);
}

void PrintFilterCore::OnCutLinesChecked(int state)
{
    const bool on = state == Qt::Checked;
    if (on == params_.isCutLines)
        return;
    params_.isCutLines = on;
    // Uses the same margin as the page numbers, measured from the default area, so having both
    // marks on does not add it twice.
    if (on)
        ReserveMarkMargin();
    else
        UpdateLayout(false, true);
    tellTool(true, false);
}

// ---- frame and colours

void PrintFilterCore::OnFrameChecked(int state)
{
    const bool on = state == Qt::Checked;
    if (on == params_.hasFrame)
        return;
    params_.hasFrame = on;
    // the frame takes room on a poster's sheets, as a change of its width does
    UpdateLayout(false, true);
}

void PrintFilterCore::OnFrameSizeChanged(double v)
{
    params_.frameSize = fromUnit(v, unitType_);
    UpdateLayout(false, true);
}

void PrintFilterCore::OnFrameColorChanged(DataStorage::ColorExchange color)
{
    params_.frameColor = color;
    // A colour moves nothing on the sheet, so the tool is told without a call to UpdateLayout.
    tellTool(true, false);
}

void PrintFilterCore::OnBgColorChanged(DataStorage::ColorExchange color)
{
    params_.bgrColor = color;
    tellTool(true, false);
}

} // namespace Orvex
