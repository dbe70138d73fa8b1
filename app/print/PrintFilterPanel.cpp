// The print filter's panel: building it, refreshing its controls, its texts, and the two print
// buttons.
#include "app/print/PrintFilterCore.h"

#include "app/print/PrintFilterForm.h"
#include "app/print/PrintLayout.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "gui/colour/ColorWidget.h"
#include "gui/colour/ProfilePickLists.h"
#include "gui/docks/RollupHeaderWidget.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace Orvex {

using namespace PrintLayout;

// Builds the print panel once, wires its controls to the filter's slots, copies the stored print
// settings into them and starts printing. CreatePanel loads the settings, sets up the form,
// connects the controls and ends in Retranslate, which refills the unit and profile boxes and
// calls RefreshControls. RefreshControls carries params_ to the controls with signals blocked, so
// that showing a value does not count as an edit. OnPrintDialogClicked rereads the printer and its
// geometry after the dialog and, if it was accepted, goes on to OnPrintClicked. Code here must
// allow for a null panel_ before CreatePanel has run and for a null printer_.
void PrintFilterCore::warnNoPrinter()
{
    QMessageBox::warning(nullptr, QCoreApplication::translate("PrintFilter", "Warning"),
                         QCoreApplication::translate("PrintFilter", "No printer found"), QMessageBox::Ok);
}

// A second call returns the existing panel and ignores both arguments, so the first caller decides
// about the header and the Cancel button.
QWidget* PrintFilterCore::CreatePanel(bool withCancel, bool withHeader)
{
    if (panel_)
        return panel_;
    loadSettingsFromApplication();
    if (!printer_)
        warnNoPrinter();
    panel_ = new QWidget;
    ui_->setupUi(panel_);
    Style::setShapeAndIcon(ui_->labelOrient, "components/Print/print_portrait", "None");
    ui_->labelOrient->setEnabled(false);
    if (withHeader)
        panel_->setMinimumWidth(270);
    ui_->headerWidget->setVisible(withHeader);
    QFont bold = ui_->lbPrintLabel->font();
    bold.setWeight(75);
    ui_->lbPrintLabel->setFont(bold);
    ui_->tabPrintMode->setTabPosition(Style::isModernStyle() ? QTabWidget::North : QTabWidget::South);
    ui_->cbPrinters->clear();
    ui_->cbPrinters->setIconSize(QSize(0, 0));
    ui_->cbPrinters->addItems(printerNames());
    if (printer_) {
        // The search is exact and case-sensitive. A name that is not in the list gives -1, and the
        // box then stays on the entry that addItems selected.
        const int i = ui_->cbPrinters->findText(currentPrinterName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0)
            ui_->cbPrinters->setCurrentIndex(i);
    }
    FillResolutionCombo();
    ui_->lbResolution->setEnabled(true);
    ui_->cbResolutions->setEnabled(true);
    // The ranges are set before connectControls, so a value moved by a new range cannot reach a
    // slot and change params_. The limit of 400 copies is the fullest grid the two boxes below
    // allow, 20 x 20.
    ui_->spinCopies->setRange(1, 400);
    ui_->spinHor->setRange(1, 20);
    ui_->spinVert->setRange(1, 20);
    ui_->spinPageCopies->setRange(1, kMaxCopyCount);
    ui_->spinBoxPosterPages->setRange(1, 100);
    if (withCancel)
        connect(ui_->btnCancel, &QPushButton::clicked, this, &PrintFilterCore::CloseClicked);
    else
        ui_->btnCancel->hide();
    connectControls();
    // Each button carries its placement mode as a property, which on_btnMove_clicked hands to
    // SetMode. The modes run from 2 to 10 and the icons from 1 to 9: the first button has mode 2
    // and arrow_1.
    for (int i = 0; i < 9; ++i) {
        ui_->btnMove[i]->setProperty("mode", i + 2);
        Style::setShapeAndIcon(ui_->btnMove[i], QStringLiteral("png/arrow_%1").arg(i + 1).toLatin1().constData(), "None");
    }
    // Without a printer the settings and the Print button are disabled. OnPrintDialogClicked
    // enables both again once it has made a printer of its own.
    if (!printer_) {
        ui_->paramsWidget->setEnabled(false);
        ui_->btnPrint->setEnabled(false);
    }
    // Comes last because it fills the unit and profile boxes and then shows params_ in controls
    // that must already have their ranges.
    Retranslate();
    return panel_;
}

// Runs once, after setupUi; a second run would call each slot twice per change. The activated and
// clicked signals answer to the user only, but valueChanged, stateChanged and currentChanged also
// fire when code sets a value, so such code has to block them.
void PrintFilterCore::connectControls()
{
    Ui::PrintFilterCore& u = *ui_;
    using Spin = GUI::OrvexSpinBox;
    using SpinD = GUI::OrvexSpinBoxDbl;
    using Self = PrintFilterCore;
    connect(u.cbPrinters, QOverload<int>::of(&QComboBox::activated), this, &Self::OnComboPrinterActivated);
    connect(u.cbResolutions, QOverload<int>::of(&QComboBox::activated), this, &Self::OnComboResolutionActivated);
    connect(u.radioAlbum, &QRadioButton::clicked, this, &Self::OnAlbumRadioToggled);
    connect(u.radioPortrait, &QRadioButton::clicked, this, &Self::OnPortraitRadioToggled);
    connect(u.btnSetup, &QPushButton::clicked, this, &Self::OnPageSetupClicked);
    connect(u.btnMargins, &QPushButton::clicked, this, &Self::OnMarginsResetClicked);
    connect(u.spinBoxScale, &SpinD::valueChanged, this, &Self::OnSpinBoxScaleChanged);
    connect(u.spinBoxWidth, &SpinD::valueChanged, this, &Self::OnSpinBoxWidthChanged);
    connect(u.spinBoxHeight, &SpinD::valueChanged, this, &Self::OnSpinBoxHeightChanged);
    connect(u.spinCopies, &Spin::valueChanged, this, &Self::OnSpinBoxCopiesChanged);
    connect(u.spinHor, &Spin::valueChanged, this, &Self::OnSpinBoxHorChanged);
    connect(u.spinVert, &Spin::valueChanged, this, &Self::OnSpinBoxVertChanged);
    connect(u.spinSpace, &SpinD::valueChanged, this, &Self::OnSpinBoxSpaceChanged);
    connect(u.comboSizeUnits, QOverload<int>::of(&QComboBox::activated), this, &Self::OnComboSizeUnitsActivated);
    connect(u.checkFit, &QCheckBox::stateChanged, this, &Self::OnFitChecked);
    connect(u.tabPrintMode, &QTabWidget::currentChanged, this, &Self::OnTabChanged);
    connect(u.spinBoxPosterPages, &Spin::valueChanged, this, &Self::OnPosterPagesChanged);
    // Shares its slot with checkFit: checking either box asks for Fit placement, and unchecking it
    // goes back to the last anchor.
    connect(u.checkAllocate, &QCheckBox::stateChanged, this, &Self::OnFitChecked);
    connect(u.spinBoxGlue, &SpinD::valueChanged, this, &Self::OnPosterGlueChanged);
    connect(u.checkGlue, &QCheckBox::stateChanged, this, &Self::OnGlueChecked);
    connect(u.checkFrame, &QCheckBox::stateChanged, this, &Self::OnFrameChecked);
    connect(u.checkPageNumbers, &QCheckBox::stateChanged, this, &Self::OnPageNumbersChecked);
    connect(u.checkCutLines, &QCheckBox::stateChanged, this, &Self::OnCutLinesChecked);
    // Keeps the frame controls in step with user clicks. RefreshControls blocks this signal too,
    // so it has to enable or disable printFrameParams itself.
    connect(u.checkFrame, &QCheckBox::toggled, u.printFrameParams, &QWidget::setEnabled);
    connect(u.colFrame, &GUI::ColorWidget::colorChanged, this, &Self::OnFrameColorChanged);
    connect(u.spinFrame, &SpinD::valueChanged, this, &Self::OnFrameSizeChanged);
    connect(u.spinPageCopies, &Spin::valueChanged, this, &Self::OnSpinPageCopiesChanged);
    for (QToolButton* button : u.btnMove)
        connect(button, &QToolButton::clicked, this, &Self::on_btnMove_clicked);
    connect(u.colBg, &GUI::ColorWidget::colorChanged, this, &Self::OnBgColorChanged);
    connect(u.btnPrint, &QPushButton::clicked, this, &Self::OnPrintClicked);
    connect(u.btnPrintDlg, &QPushButton::clicked, this, &Self::OnPrintDialogClicked);
}

void PrintFilterCore::RefreshControls()
{
    if (!panel_)
        return;
    Ui::PrintFilterCore& u = *ui_;
    // Comes before the lengths are set, since a spin box limits a new value to the range it has at
    // that moment.
    UpdateUnitRanges(unitType_);
    {
        // the box names the unit the lengths are in, also one kept from the last session
        const QSignalBlocker block(u.comboSizeUnits);
        const int index = u.comboSizeUnits->findData(unitType_);
        if (index >= 0)
            u.comboSizeUnits->setCurrentIndex(index);
    }
    {
        // Orientation 1 is shown as album and any other value as portrait.
        const QSignalBlocker a(u.radioAlbum);
        const QSignalBlocker b(u.radioPortrait);
        (params_.orientation == 1 ? u.radioAlbum : u.radioPortrait)->setChecked(true);
        u.labelOrient->setChecked(params_.orientation == 1);
    }
    // Without the block a box would write back while it is being filled. With 5 copies stored in a
    // 3 x 2 grid, setting spinHor would run OnSpinBoxHorChanged, which stores 3 * 2 = 6 copies.
    auto setInt = [](GUI::OrvexSpinBox* box, int v) {
        const QSignalBlocker block(box);
        box->setValue(v);
    };
    // Lengths are stored in inches and converted for display only: 1 inch shows as 2.54 in
    // centimetres. The box may round what it shows, but with its signals blocked the stored value
    // stays unrounded.
    auto setLength = [this](GUI::OrvexSpinBoxDbl* box, double inches) {
        const QSignalBlocker block(box);
        box->setValue(toUnit(inches, unitType_));
    };
    auto setCheck = [](QCheckBox* box, bool on) {
        const QSignalBlocker block(box);
        box->setChecked(on);
    };
    setInt(u.spinPageCopies, copyCount_);
    setInt(u.spinCopies, params_.arrNum);
    setInt(u.spinHor, params_.arrHor);
    setInt(u.spinVert, params_.arrVer);
    setLength(u.spinSpace, params_.arrSpace);
    u.printFrameParams->setEnabled(params_.hasFrame);
    setCheck(u.checkFrame, params_.hasFrame);
    {
        const QSignalBlocker a(u.colFrame);
        const QSignalBlocker b(u.colBg);
        u.colFrame->setColor(params_.frameColor);
        u.colBg->setColor(params_.bgrColor);
    }
    setLength(u.spinFrame, params_.frameSize);
    setCheck(u.checkPageNumbers, params_.isPageNum);
    setCheck(u.checkCutLines, params_.isCutLines);
    setInt(u.spinBoxPosterPages, params_.posterPages);
    setCheck(u.checkGlue, params_.hasGlue);
    setLength(u.spinBoxGlue, params_.glueSize);
    {
        // Blocked because OnTabChanged could turn a free placement into Fit and lay out again.
        const QSignalBlocker block(u.tabPrintMode);
        u.tabPrintMode->setCurrentIndex(params_.printMode);
    }
    SetUiMode(params_.placement);
    // In Fit placement the scale comes from effectiveScale instead of params_.scale. The three
    // flags select the scale, width and height boxes in that order; here all three are written.
    ShowScale(params_.placement == tPrintParams::Fit ? effectiveScale(params_) : params_.scale, true, true, true);
}

void PrintFilterCore::Retranslate()
{
    if (!panel_)
        return;
    Ui::PrintFilterCore& u = *ui_;
    u.retranslateUi(panel_);
    {
        const QSignalBlocker block(u.comboSizeUnits);
        // Clearing the box loses its selection, so the index is kept first. An empty box reports
        // -1, which becomes 0 on the first run.
        const int index = std::max(0, u.comboSizeUnits->currentIndex());
        u.comboSizeUnits->clear();
        const char* const units[] = {"cm", "mm", "inches"};
        // The item data is the unit number that unitType_ holds, so lookups do not depend on the
        // translated text.
        for (int i = 0; i < 3; ++i)
            u.comboSizeUnits->addItem(QCoreApplication::translate("PrintDlgClass", units[i]), i);
        u.comboSizeUnits->setCurrentIndex(index);
    }
    refreshProfileCombo();
    RefreshControls();
}

// Refills the profile box with signals blocked and adds an entry for the document's own profile
// only if the list does not already offer it. It ends by selecting the default profile when that
// is listed, so each Retranslate returns to it.
void PrintFilterCore::refreshProfileCombo()
{
    using DataStorage::cManagerCMM_Profile;
    QComboBox* combo = ui_->cbProfile;
    const QSignalBlocker block(combo);
    cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
    if (manager)
        GUI::fillProfileCombo(*manager, combo, 2, true, false);
    const QString rgb = cManagerCMM_Profile::defaultProfileName(2);
    const DataStorage::ProfilePtr& doc = sourcePyramid_.profileRef();
    const bool rgbDocument = sourcePyramid_.levelCount() > 0 && sourcePyramid_.hasChannel(DataStorage::ChannelId(2)) &&
                             sourcePyramid_.hasChannel(DataStorage::ChannelId(3)) &&
                             sourcePyramid_.hasChannel(DataStorage::ChannelId(4));
    if (rgbDocument && doc) {
        bool found = false;
        // Looks for the document's profile under each of the three prefixes its key may have in
        // the list. A key equal to the default one does not count as found here; the test after
        // the loop deals with that case.
        for (QChar prefix : {QChar('+'), QChar(':'), QChar('-')}) {
            const QString key = cManagerCMM_Profile::prefixedName(doc, prefix);
            if (key != rgb && combo->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
                found = true;
        }
        if (!found && cManagerCMM_Profile::prefixedName(doc, QChar('*')) != rgb) {
            // The entry has an empty key, by which OnPrintClicked recognises it and leaves
            // outputProfile_ unset.
            combo->insertItem(0, QCoreApplication::translate("PrintFilterCore", "Document Profile"), QString());
            combo->insertSeparator(1);
        }
    }
    // Searched only now, because the two rows inserted above shift the others down by two.
    const int i = combo->findData(rgb, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        combo->setCurrentIndex(i);
}

void PrintFilterCore::OnPrintClicked()
{
    if (sourcePyramid_.levelCount() < 1)
        return;
    // Cleared first so that the profile of an earlier print cannot carry over. It stays null when
    // nothing is selected, when the entry's key is empty or when there is no profile manager.
    outputProfile_ = DataStorage::ProfilePtr();
    if (panel_ && ui_->cbProfile->currentIndex() >= 0 && !ui_->cbProfile->currentData().toString().isEmpty()) {
        if (DataStorage::cManagerCMM_Profile* manager = DataStorage::cManagerCMM_Profile::instance())
            outputProfile_ = GUI::comboProfile(*manager, ui_->cbProfile);
    }
    startPrint();
    emit PrintStarting();
}

void PrintFilterCore::OnPrintDialogClicked()
{
    if (sourcePyramid_.levelCount() < 1)
        return;
    if (!printer_) {
        // no printer on the system: the printing library's dialog still prints into a file
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        ReadPrinterGeometry();
        // The new printer's page area becomes the default one, to which OnMarginsResetClicked
        // returns.
        params_.defaultPageRect = params_.pageRect;
        if (panel_) {
            ui_->paramsWidget->setEnabled(true);
            ui_->btnPrint->setEnabled(true);
        }
        UpdateLayout(false, false);
    }
    // Copies, because ReadPrinterGeometry renews params_ below while the old sheet is still needed
    // for comparison.
    const IRect oldPaper = params_.paperRect;
    const int oldOrientation = params_.orientation;
    QPrintDialog dialog(printer_.get(), panel_ ? panel_->window() : nullptr);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile);
    // The result only decides about printing at the end. The printer's name, resolutions and
    // geometry are read again after a cancelled dialog as well.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // the dialog may have chosen another printer
    if (!printer_->printerName().isEmpty() && printer_->printerName() != printerName_)
        printerName_ = printer_->printerName();
    if (panel_ && currentPrinterName() != ui_->cbPrinters->currentText()) {
        // Selecting from code does not emit activated, so OnComboPrinterActivated does not run and
        // replace the printer the dialog has just set up.
        const int i = ui_->cbPrinters->findText(currentPrinterName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0)
            ui_->cbPrinters->setCurrentIndex(i);
    }
    FillResolutionCombo();
    ReadPrinterGeometry();
    // With an unchanged sheet the default page area is kept. Otherwise it is turned or replaced
    // before UpdateLayout uses the new geometry.
    if (!(params_.paperRect == oldPaper))
        turnDefaultPage(oldPaper, oldOrientation);
    UpdateLayout(true, false);
    RefreshControls();
    if (accepted)
        OnPrintClicked();
}

} // namespace Orvex
