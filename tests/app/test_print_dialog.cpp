// The print panel offscreen: its controls, driven with QTest, change the layout as the user
// expects, and Print writes the sheet.
#include "app/print/PrintFilterCore.h"
#include "app/print/PrintFilterForm.h"
#include "app/print/PrintLayout.h"
#include "app/OrvexApplication.h"
#include "app_test_support.h"
#include "foundation/SettingsMap.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"
#include "print_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace Orvex;
using namespace OrvexTest;

// A value typed by the user (the wrapper's own setValue reports nothing).
template <class Box, class T>
void userSets(Box* box, T value)
{
    box->spinBox()->setValue(value);
}

class PanelFilter : public PrintFilterCore
{
public:
    using PrintFilterCore::PrintFilterCore;
    ~PanelFilter() override { stopWorker(); }
    int warnings = 0;
    void pageChanged(const IRect& r) { OnPageChanged(r); }

protected:
    void warnNoPrinter() override { ++warnings; }
};

class PrintDialog : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testApplication(); }

    // A 4 x 6 in portrait document on an 8 x 10 in sheet with 0.5 in margins.
    void SetUp() override
    {
        // each test starts from the defaults: a filter saves its layout when it goes
        testApplication().settingsGroup(QString()).remove(QStringLiteral("Printer"));
        pdf = dir.filePath(QStringLiteral("panel.pdf"));
        build();
    }
    // The filter and its panel, which loads the application's print settings.
    void build()
    {
        filter.reset();
        panel.reset();
        filter = std::make_unique<PanelFilter>(nullptr);
        filter->setPrinter(pdfPrinter(pdf, 8, 10, 0.5));
        filter->SetDocument(solidDocument(400, 600, Qt::darkGreen));
        filter->setDocumentDpi(100, 100);
        filter->takeDocumentGeometry();
        panel.reset(filter->CreatePanel(true, true));
        ui = filter->form();
        filter->RefreshControls();
        panel->show();
    }
    void TearDown() override
    {
        filter.reset();
        panel.reset();
    }
    // A filter on the same sheet that loaded what this one's settings keep.
    std::unique_ptr<PanelFilter> reloaded()
    {
        SettingsMap store;
        SettingsGroupRW group(&store, QStringLiteral("Printer"));
        filter->SaveSettings(group);
        auto again = std::make_unique<PanelFilter>(nullptr);
        again->setPrinter(pdfPrinter(pdf, 8, 10, 0.5));
        again->LoadSettings(group);
        return again;
    }

    QTemporaryDir dir;
    QString pdf;
    std::unique_ptr<PanelFilter> filter;
    std::unique_ptr<QWidget> panel;
    Ui::PrintFilterCore* ui = nullptr;
};

TEST_F(PrintDialog, PanelIsBuiltOnceWithItsTextsAndRanges)
{
    EXPECT_EQ(filter->CreatePanel(true, true), panel.get());
    EXPECT_EQ(filter->warnings, 0);
    EXPECT_EQ(ui->btnPrint->text(), QStringLiteral("Print"));
    EXPECT_EQ(ui->btnPrintDlg->text(), QStringLiteral("Print..."));
    EXPECT_EQ(ui->btnCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(ui->checkFit->text(), QStringLiteral("Fit to Page"));
    EXPECT_EQ(ui->tabPrintMode->tabText(1), QStringLiteral("Poster"));
    const struct
    {
        GUI::OrvexSpinBox* box;
        int min, max;
    } ranges[] = {{ui->spinCopies, 1, 400}, {ui->spinHor, 1, 20}, {ui->spinVert, 1, 20},
                  {ui->spinPageCopies, 1, 50}, {ui->spinBoxPosterPages, 1, 100}};
    for (const auto& r : ranges) {
        EXPECT_EQ(r.box->minimum(), r.min) << r.box->objectName().toStdString();
        EXPECT_EQ(r.box->maximum(), r.max) << r.box->objectName().toStdString();
    }
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ui->btnMove[i]->property("mode").toInt(), i + 2);
    ASSERT_EQ(ui->comboSizeUnits->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ui->comboSizeUnits->itemData(i).toInt(), i);
    // the form shows the poster tab first; refreshed, the tab of the print mode
    EXPECT_EQ(ui->tabPrintMode->currentIndex(), 0);
    EXPECT_TRUE(ui->paramsWidget->isEnabled());
    EXPECT_TRUE(ui->btnPrint->isEnabled());
    // Cancel is the filter's CloseClicked
    QSignalSpy closed(filter.get(), &PrintFilterCore::CloseClicked);
    QTest::mouseClick(ui->btnCancel, Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
}

TEST(PrintDialogAlone, WithoutAPrinterTheParametersAreDisabled)
{
    testApplication();
    PanelFilter filter(nullptr);
    std::unique_ptr<QWidget> panel(filter.CreatePanel(false, false));
    Ui::PrintFilterCore* ui = filter.form();
    EXPECT_TRUE(ui->btnCancel->isHidden());
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        EXPECT_EQ(filter.warnings, 1);
        EXPECT_EQ(filter.printer(), nullptr);
        EXPECT_FALSE(ui->paramsWidget->isEnabled());
        EXPECT_FALSE(ui->btnPrint->isEnabled());
    } else {
        EXPECT_EQ(filter.warnings, 0);
        EXPECT_TRUE(ui->paramsWidget->isEnabled());
    }
    // without a document Print does nothing
    QTest::mouseClick(ui->btnPrintDlg, Qt::LeftButton);
    EXPECT_FALSE(filter.isPrinting());
}

TEST_F(PrintDialog, PlacementButtonsAndFitToPage)
{
    QTest::mouseClick(ui->btnMove[0], Qt::LeftButton);
    EXPECT_EQ(filter->params().placement, tPrintParams::TopLeft);
    EXPECT_TRUE(ui->btnMove[0]->isChecked());
    QTest::mouseClick(ui->btnMove[8], Qt::LeftButton);
    EXPECT_EQ(filter->params().placement, tPrintParams::BottomRight);
    EXPECT_EQ(filter->lastAnchor(), tPrintParams::BottomRight);
    ui->checkFit->click();
    EXPECT_EQ(filter->params().placement, tPrintParams::Fit);
    EXPECT_TRUE(ui->checkAllocate->isChecked());
    EXPECT_FALSE(ui->spinBoxScale->isEnabled());
    EXPECT_TRUE(ui->spinBoxPosterPages->isEnabled());
    // 4 x 6 in fitted into 7 x 9 in: 150 %
    EXPECT_NEAR(ui->spinBoxScale->value(), 150.0, 0.05);
    ui->checkFit->click();
    EXPECT_EQ(filter->params().placement, tPrintParams::BottomRight) << "back to the last anchor";
    EXPECT_TRUE(ui->spinBoxScale->isEnabled());
    EXPECT_NEAR(ui->spinBoxScale->value(), 100.0, 0.05) << "the user's scale again";
}

// The placement buttons are pictures alone: in every style each shows its own arrow from the
// style's icons, and none carries a text of its own (a glyph that fonts may lack).
TEST_F(PrintDialog, PlacementButtonsShowTheStylesArrowsInEveryStyle)
{
    const QString before = QApplication::style()->objectName();
    for (const QString& style : Style::styleNames()) {
        QApplication::setStyle(Style::createStyle(style));
        QList<QImage> drawn;
        for (QToolButton* button : ui->btnMove) {
            const std::string name = style.toStdString() + " " + button->objectName().toStdString();
            EXPECT_TRUE(button->text().isEmpty()) << name;
            const QImage picture = button->icon().pixmap(QSize(24, 24)).toImage();
            int opaque = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    opaque += qAlpha(picture.pixel(x, y)) > 128;
            EXPECT_GT(opaque, 12) << name << " shows no arrow";
            EXPECT_FALSE(drawn.contains(picture)) << name << " repeats another button's picture";
            drawn << picture;
        }
    }
    QApplication::setStyle(Style::createStyle(before));
}

TEST_F(PrintDialog, ScaleWidthAndHeightFollowEachOther)
{
    userSets(ui->spinBoxScale, 50);
    EXPECT_DOUBLE_EQ(filter->params().scale, 0.5);
    EXPECT_NEAR(ui->spinBoxWidth->value(), 4 * 0.5 * 2.54, 0.006);
    EXPECT_NEAR(ui->spinBoxHeight->value(), 6 * 0.5 * 2.54, 0.006);
    userSets(ui->spinBoxWidth, 2.54 * 2);  // 2 in wide: half of 4 in
    EXPECT_NEAR(filter->params().scale, 0.5, 1e-9);
    userSets(ui->spinBoxHeight, 2.54 * 12);  // 12 in high: twice 6 in
    EXPECT_NEAR(filter->params().scale, 2.0, 1e-9);
    EXPECT_NEAR(ui->spinBoxScale->value(), 200.0, 0.05);
    userSets(ui->spinBoxScale, 0);  // ignored
    EXPECT_NEAR(filter->params().scale, 2.0, 1e-9);
}

TEST_F(PrintDialog, CopiesGrowTheGridInTheShapeOfTheImage)
{
    // ratio (4 / 6) / (2100 / 2700) = 0.857; round(sqrt(5 / 0.857)) = 2 columns, 3 rows
    userSets(ui->spinCopies, 5);
    EXPECT_EQ(filter->params().arrHor, 2);
    EXPECT_EQ(filter->params().arrVer, 3);
    EXPECT_EQ(filter->params().arrNum, 5);
    EXPECT_EQ(ui->spinHor->value(), 2);
    EXPECT_EQ(ui->spinVert->value(), 3);
    userSets(ui->spinCopies, 3);  // fewer copies keep the grid
    EXPECT_EQ(filter->params().arrHor, 2);
    EXPECT_EQ(filter->params().arrVer, 3);
    EXPECT_EQ(filter->params().arrNum, 3);
    userSets(ui->spinHor, 4);
    EXPECT_EQ(filter->params().arrNum, 12);
    EXPECT_EQ(ui->spinCopies->value(), 12);
}

// The most copies a sheet takes stay within the grid that the boxes can show and that the
// settings keep: round(sqrt(400 / 0.857)) = 22 columns would be more than the 20 there are,
// and a strip 40 times as wide as high would want 3 columns of 134 rows.
TEST_F(PrintDialog, ManyCopiesKeepAGridTheBoxesHold)
{
    const struct
    {
        int width, height, n;
    } cases[] = {{400, 600, 400}, {400, 600, 399}, {400, 600, 381}, {400, 600, 250}, {2000, 50, 400}, {2000, 50, 61}};
    for (const auto& c : cases) {
        filter->SetDocument(solidDocument(c.width, c.height, Qt::darkGreen));
        filter->takeDocumentGeometry();
        const int n = c.n;
        userSets(ui->spinCopies, 1);
        userSets(ui->spinHor, 1);
        userSets(ui->spinVert, 1);
        userSets(ui->spinCopies, n);
        const tPrintParams& p = filter->params();
        EXPECT_EQ(p.arrNum, n);
        EXPECT_LE(p.arrHor, ui->spinHor->maximum()) << n;
        EXPECT_LE(p.arrVer, ui->spinVert->maximum()) << n;
        EXPECT_GE(p.arrHor * p.arrVer, n) << n;
        EXPECT_EQ(ui->spinHor->value(), p.arrHor) << n;
        EXPECT_EQ(ui->spinVert->value(), p.arrVer) << n;
        // and the same grid after the settings went round
        const std::unique_ptr<PanelFilter> again = reloaded();
        EXPECT_EQ(again->params().arrHor, p.arrHor) << n;
        EXPECT_EQ(again->params().arrVer, p.arrVer) << n;
        EXPECT_EQ(again->params().arrNum, n) << n;
    }
}

TEST_F(PrintDialog, SwitchingTheUnitRescalesLengthsAndRanges)
{
    // printable 7 x 9 whole inches: width up to 70 in, frame up to 0.95 x 7 in
    EXPECT_EQ(ui->spinBoxWidth->maximum(), std::ceil(70 * 2.54));
    EXPECT_EQ(ui->spinFrame->maximum(), std::ceil(0.95 * 7 * 2.54));
    EXPECT_NEAR(ui->spinFrame->value(), 0.5, 1e-9);
    QMetaObject::invokeMethod(ui->comboSizeUnits, "activated", Q_ARG(int, 1));
    EXPECT_EQ(filter->unitType(), 1);
    EXPECT_NEAR(ui->spinFrame->value(), 5.0, 1e-9);
    EXPECT_EQ(ui->spinFrame->decimals(), 1);
    EXPECT_EQ(ui->spinBoxWidth->maximum(), std::ceil(70 * 25.4));
    EXPECT_TRUE(ui->spinFrame->suffix().endsWith(QStringLiteral("mm")));
    EXPECT_NEAR(filter->params().frameSize, 0.5 / 2.54, 1e-9);
    QMetaObject::invokeMethod(ui->comboSizeUnits, "activated", Q_ARG(int, 2));
    EXPECT_NEAR(ui->spinBoxWidth->value(), 4.0, 0.006);
}

TEST_F(PrintDialog, OrientationTurnsTheSheetAndBack)
{
    const IRect portrait = filter->params().defaultPageRect;
    ASSERT_EQ(portrait, IRect(150, 150, 2250, 2850));
    QTest::mouseClick(ui->radioAlbum, Qt::LeftButton);
    EXPECT_EQ(filter->params().orientation, 1);
    EXPECT_EQ(filter->params().paperRect, IRect(0, 0, 3000, 2400));
    EXPECT_EQ(filter->params().defaultPageRect, IRect(150, 150, 2850, 2250));
    EXPECT_TRUE(ui->labelOrient->isChecked());
    QTest::mouseClick(ui->radioAlbum, Qt::LeftButton);  // the current orientation again: nothing
    EXPECT_EQ(filter->params().defaultPageRect, IRect(150, 150, 2850, 2250));
    QTest::mouseClick(ui->radioPortrait, Qt::LeftButton);
    EXPECT_EQ(filter->params().orientation, 0);
    EXPECT_EQ(filter->params().defaultPageRect, portrait);
    EXPECT_EQ(filter->params().pageRect, portrait);
}

TEST_F(PrintDialog, PosterTabStartsAFreeImageFitted)
{
    filter->SetMode(tPrintParams::Free);
    ui->tabPrintMode->setCurrentIndex(1);
    EXPECT_EQ(filter->params().printMode, tPrintParams::Poster);
    EXPECT_EQ(filter->params().placement, tPrintParams::Fit);
    EXPECT_TRUE(ui->checkFit->isChecked());
    userSets(ui->spinBoxPosterPages, 4);
    EXPECT_EQ(filter->params().posterPages, 4);
    EXPECT_EQ(filter->params().posterColumns * filter->params().posterRows <= 4, true);
    ui->tabPrintMode->setCurrentIndex(0);
    EXPECT_EQ(filter->params().placement, tPrintParams::Fit) << "an anchored placement stays";
}

// A frame takes room on the poster: the sheets are counted again when it is switched on or off,
// as they are when its width changes.
TEST_F(PrintDialog, AFrameCountsThePosterSheetsAgain)
{
    ui->tabPrintMode->setCurrentIndex(1);
    filter->SetMode(tPrintParams::TopLeft);
    userSets(ui->spinBoxScale, 175.0);  // 7 x 10.5 in: the printable width exactly, two sheets down
    ASSERT_EQ(filter->params().posterColumns, 1);
    ASSERT_EQ(filter->params().posterRows, 2);
    const double fr = 2 * filter->params().frameSize;
    const struct
    {
        bool frame;
        int columns;
    } cases[] = {{true, int(std::ceil(fr / 7.0)) + 1}, {false, 1}};
    for (const auto& c : cases) {
        ui->checkFrame->click();
        ASSERT_EQ(filter->params().hasFrame, c.frame);
        EXPECT_EQ(filter->params().posterColumns, c.columns) << c.frame;
        EXPECT_EQ(filter->params().posterPages, c.columns * filter->params().posterRows) << c.frame;
    }
}

TEST_F(PrintDialog, PageNumbersReserveAnEighthOfAnInch)
{
    // 300 / 8 = 37 device pixels inside the printer's own printable area
    ui->checkPageNumbers->click();
    EXPECT_TRUE(filter->params().isPageNum);
    const IRect reserved = filter->params().pageRect;
    EXPECT_LE(std::abs(reserved.left - 187), 1);
    EXPECT_LE(std::abs(reserved.top - 187), 1);
    EXPECT_LE(std::abs(reserved.right - 2213), 1);
    EXPECT_LE(std::abs(reserved.bottom - 2813), 1);
    // unchecking does not give the margin back; cut lines find it already there
    ui->checkPageNumbers->click();
    EXPECT_FALSE(filter->params().isPageNum);
    EXPECT_EQ(filter->params().pageRect, reserved);
    ui->checkCutLines->click();
    EXPECT_EQ(filter->params().pageRect, reserved);
    // "Reset margins" brings back the printable area of when the document came
    QTest::mouseClick(ui->btnMargins, Qt::LeftButton);
    EXPECT_EQ(filter->params().pageRect, IRect(150, 150, 2250, 2850));
}

// Settings written by hand with more copies than the stored grid holds: the panel builds with
// no more copies than the grid takes, and the sheet prints the grid the boxes show, the block of
// cols x rows copies of 1 x 1.5 in (scale 0.25) in the middle of the 7 x 9 in printable area.
TEST_F(PrintDialog, StoredCopiesBeyondTheGridAreWhatTheGridHolds)
{
    const struct
    {
        int stored, cols, rows, shown;
    } cases[] = {{30, 2, 2, 4}, {400, 1, 1, 1}, {7, 3, 2, 6}, {5, 3, 2, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " copies on " << c.cols << " x " << c.rows);
        filter.reset(); // it saves its settings when it goes: the hand-written ones come after
        {
            SettingsGroupRW g = testApplication().settingsGroup(QStringLiteral("Printer"));
            g.setValue(QStringLiteral("ArrNum"), c.stored);
            g.setValue(QStringLiteral("ArrHor"), c.cols);
            g.setValue(QStringLiteral("ArrVer"), c.rows);
            g.setValue(QStringLiteral("Scale"), 0.25);
            g.setValue(QStringLiteral("MoveMode"), int(tPrintParams::Center));
        }
        build();
        EXPECT_EQ(ui->spinCopies->value(), c.shown);
        EXPECT_EQ(ui->spinHor->value(), c.cols);
        EXPECT_EQ(ui->spinVert->value(), c.rows);
        EXPECT_EQ(filter->params().arrNum, c.shown);

        QSignalSpy done(filter.get(), &PrintFilterCore::EndPrinting);
        QTest::mouseClick(ui->btnPrint, Qt::LeftButton);
        ASSERT_TRUE(done.wait(30000));
        const QRect ink = inkBounds(renderPdfPage(pdf, 1));
        // at 300 dpi: the block's left at 0.5 + (7 - cols) / 2 in, its top at 0.5 + (9 - 1.5 rows) / 2 in
        const int left = int(300 * (0.5 + (7.0 - c.cols) / 2)), top = int(300 * (0.5 + (9.0 - 1.5 * c.rows) / 2));
        const int right = left + 300 * c.cols - 1, bottom = top + 450 * c.rows - 1;
        EXPECT_LE(std::abs(ink.left() - left), 1) << ink.left();
        EXPECT_LE(std::abs(ink.top() - top), 1) << ink.top();
        EXPECT_LE(std::abs(ink.right() - right), 1) << ink.right();
        EXPECT_LE(std::abs(ink.bottom() - bottom), 1) << ink.bottom();
    }
}

TEST_F(PrintDialog, PrintWritesTheSheetAndSettingsComeBack)
{
    QSignalSpy done(filter.get(), &PrintFilterCore::EndPrinting);
    userSets(ui->spinBoxScale, 50);
    QTest::mouseClick(ui->btnMove[0], Qt::LeftButton);
    QTest::mouseClick(ui->btnPrint, Qt::LeftButton);
    ASSERT_TRUE(done.wait(30000));
    ASSERT_EQ(pdfPageCount(pdf), 1);
    // 2 x 3 in at the top left of the printable area
    const QRect ink = inkBounds(renderPdfPage(pdf, 1));
    EXPECT_LE(std::abs(ink.left() - 150), 1);
    EXPECT_LE(std::abs(ink.right() - 749), 1);
    EXPECT_LE(std::abs(ink.bottom() - 1049), 1);

    userSets(ui->spinCopies, 5);
    ui->checkFrame->click();
    const std::unique_ptr<PanelFilter> again = reloaded();
    EXPECT_DOUBLE_EQ(again->params().scale, 0.5);
    EXPECT_EQ(again->params().placement, tPrintParams::TopLeft);
    EXPECT_EQ(again->params().arrNum, 5);
    EXPECT_EQ(again->params().arrHor, 2);
    EXPECT_TRUE(again->params().hasFrame);
    EXPECT_EQ(again->params().pageRect, filter->params().pageRect);
}

} // namespace

namespace {

TEST(PrintSettings, HostileValuesFallBackToSoundOnes)
{
    testApplication();
    QTemporaryDir dir;
    SettingsMap store;
    SettingsGroupRW g(&store, QStringLiteral("Printer"));
    g.setValue(QStringLiteral("Scale"), std::numeric_limits<double>::quiet_NaN());
    g.setValue(QStringLiteral("FrameSize"), -3.0);
    g.setValue(QStringLiteral("ArrSpace"), std::numeric_limits<double>::infinity());
    g.setValue(QStringLiteral("ArrNum"), 1000000);
    g.setValue(QStringLiteral("ArrHor"), -5);
    g.setValue(QStringLiteral("ArrVer"), 1000);
    g.setValue(QStringLiteral("MoveMode"), 99);
    g.setValue(QStringLiteral("PrintMode"), 7);
    g.setValue(QStringLiteral("UnitType"), 12);
    g.setValue(QStringLiteral("DPI"), 0);
    for (const char* key : {"PPR_x1", "PPR_y1", "PPR_x2", "PPR_y2", "PGR_x1", "PGR_y1", "PGR_x2", "PGR_y2"})
        g.setValue(QLatin1String(key), 5);
    PanelFilter filter(nullptr);
    filter.setPrinter(pdfPrinter(dir.filePath(QStringLiteral("x.pdf")), 8, 10, 0.5));
    filter.LoadSettings(g);
    const tPrintParams& p = filter.params();
    EXPECT_EQ(p.scale, 1.0);
    EXPECT_EQ(p.frameSize, 0.0);
    EXPECT_EQ(p.arrSpace, 0.0);
    EXPECT_EQ(p.arrNum, 20); // what the 1 x 20 grid holds
    EXPECT_EQ(p.arrHor, 1);
    EXPECT_EQ(p.arrVer, 20);
    EXPECT_EQ(p.placement, tPrintParams::Center);
    EXPECT_EQ(p.printMode, tPrintParams::Page);
    EXPECT_EQ(filter.unitType(), 2);
    // empty rectangles and a resolution of 0 are the printer's own
    EXPECT_EQ(p.dpi, 300);
    EXPECT_EQ(p.paperRect, IRect(0, 0, 2400, 3000));
    EXPECT_EQ(p.pageRect, IRect(150, 150, 2250, 2850));
}

TEST(PrintSettings, IntsStoredAsDoublesThatAreNoIntsReadAsDefaults)
{
    testApplication();
    QTemporaryDir dir;
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        QVariant value;
        int arrNum, arrHor, arrVer, copies, unitType;
        const char* what;
    } cases[] = {
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 6, 3, 2, 2, 1, "NaN"},
        {QVariant(inf), 6, 3, 2, 2, 1, "inf"},
        {QVariant(-inf), 6, 3, 2, 2, 1, "-inf"},
        {QVariant(1e300), 400, 20, 20, 50, 2, "1e300"},
        {QVariant(-1e300), 1, 1, 1, 1, 0, "-1e300"},
        {QVariant(QStringLiteral("nan")), 1, 1, 1, 1, 0, "text nan"},
    };
    for (const auto& c : cases) {
        SettingsMap store;
        SettingsGroupRW g(&store, QStringLiteral("Printer"));
        g.setValue(QStringLiteral("ArrNum"), 6);
        g.setValue(QStringLiteral("ArrHor"), 3);
        g.setValue(QStringLiteral("ArrVer"), 2);
        g.setValue(QStringLiteral("CopyCount"), 2);
        g.setValue(QStringLiteral("UnitType"), 1);
        PanelFilter filter(nullptr);
        filter.setPrinter(pdfPrinter(dir.filePath(QStringLiteral("x.pdf")), 8, 10, 0.5));
        filter.LoadSettings(g); // what a value that is no number leaves
        for (const char* key : {"ArrNum", "ArrHor", "ArrVer", "CopyCount", "UnitType"})
            g.setValue(QLatin1String(key), c.value);
        filter.LoadSettings(g);
        EXPECT_EQ(filter.params().arrNum, c.arrNum) << c.what;
        EXPECT_EQ(filter.params().arrHor, c.arrHor) << c.what;
        EXPECT_EQ(filter.params().arrVer, c.arrVer) << c.what;
        EXPECT_EQ(filter.copyCount(), c.copies) << c.what;
        EXPECT_EQ(filter.unitType(), c.unitType) << c.what;
    }
}

} // namespace

namespace {

// Two named printers (PDF printers behind the names), "Photo" the default.
class ListedFilter : public PanelFilter
{
public:
    using PanelFilter::PanelFilter;
    QStringList names{QStringLiteral("Office"), QStringLiteral("Photo")};
    QString file;

protected:
    QStringList printerNames() const override { return names; }
    QString defaultPrinterName() const override { return QStringLiteral("Photo"); }
    std::unique_ptr<QPrinter> makePrinter(const QString& name) const override
    {
        if (name == QLatin1String("Office"))
            return pdfPrinter(file, 8.5, 11, 0.25);
        if (name == QLatin1String("Photo"))
            return pdfPrinter(file, 4, 6, 0.5);
        return nullptr;
    }
};

// The settings that the "Office" printer leaves with the user's margins on its sheet, turned
// when asked.
void storeOfficeSettings(SettingsGroupRW& group, const QString& file, const IRect& page, bool landscape)
{
    ListedFilter filter(nullptr);
    filter.file = file;
    std::unique_ptr<QWidget> panel(filter.CreatePanel(true, true));
    QMetaObject::invokeMethod(filter.form()->cbPrinters, "activated", Q_ARG(int, 0));
    if (landscape)
        QTest::mouseClick(filter.form()->radioAlbum, Qt::LeftButton);
    filter.pageChanged(page);
    ASSERT_EQ(filter.params().pageRect, page) << landscape;
    filter.SaveSettings(group);
}

TEST(PrintPrinters, TheListChoosesThePrinterAndTheSettingsRememberIt)
{
    testApplication();
    testApplication().settingsGroup(QString()).remove(QStringLiteral("Printer"));
    QTemporaryDir dir;
    SettingsMap store;
    SettingsGroupRW group(&store, QStringLiteral("Printer"));
    {
        ListedFilter filter(nullptr);
        filter.file = dir.filePath(QStringLiteral("p.pdf"));
        std::unique_ptr<QWidget> panel(filter.CreatePanel(true, true));
        Ui::PrintFilterCore* ui = filter.form();
        ASSERT_EQ(ui->cbPrinters->count(), 2);
        EXPECT_EQ(ui->cbPrinters->currentText(), QStringLiteral("Photo")) << "the default printer first";
        EXPECT_EQ(filter.params().paperRect, IRect(0, 0, 1200, 1800));
        EXPECT_EQ(filter.warnings, 0);
        // the other printer from the list: its sheet and printable area
        QMetaObject::invokeMethod(ui->cbPrinters, "activated", Q_ARG(int, 0));
        EXPECT_EQ(filter.params().paperRect, IRect(0, 0, 2550, 3300));
        EXPECT_EQ(filter.params().pageRect, IRect(75, 75, 2475, 3225));
        EXPECT_EQ(filter.params().defaultPageRect, filter.params().pageRect);
        // margins of the user's, then stored
        filter.pageChanged(IRect(300, 300, 2250, 3000));
        filter.SaveSettings(group);
        EXPECT_EQ(store.value(QStringLiteral("Printer/LastPrinterName")).toString(), QStringLiteral("Office"));
    }
    {
        // the stored printer opens again with the stored margins
        ListedFilter filter(nullptr);
        filter.file = dir.filePath(QStringLiteral("p.pdf"));
        filter.LoadSettings(group);
        EXPECT_EQ(filter.params().paperRect, IRect(0, 0, 2550, 3300));
        const QRect page = filter.printer()->pageLayout().paintRectPixels(300);
        EXPECT_LE(std::abs(page.left() - 300), 1);
        EXPECT_LE(std::abs(page.right() + 1 - 2250), 1);
    }
    {
        // settings of a printer that is gone: the default printer takes the stored sheet (letter)
        // but keeps its own half-inch margins
        ListedFilter filter(nullptr);
        filter.file = dir.filePath(QStringLiteral("p.pdf"));
        filter.names = QStringList{QStringLiteral("Photo")};
        filter.LoadSettings(group);
        const QRect page = filter.printer()->pageLayout().paintRectPixels(300);
        EXPECT_EQ(page, QRect(150, 150, 2550 - 300, 3300 - 300));
    }
}

} // namespace

namespace {

// Margins that differ on every side come back on the stored printer side by side, in either
// orientation: the stored rectangles are those of the sheet as it was turned.
TEST(PrintPrinters, UnevenMarginsComeBackOnTheirOwnSides)
{
    testApplication();
    QTemporaryDir dir;
    const struct
    {
        bool landscape;
        IRect page; // device pixels at 300 dpi on the letter sheet as turned
    } cases[] = {
        {false, IRect(300, 150, 2400, 3000)}, // left 1, top 0.5, right 0.5, bottom 1 in
        {false, IRect(75, 600, 2250, 3225)},
        {true, IRect(300, 150, 3000, 2400)},
        {true, IRect(600, 75, 3225, 2250)},
    };
    for (const auto& c : cases) {
        SettingsMap store;
        SettingsGroupRW group(&store, QStringLiteral("Printer"));
        storeOfficeSettings(group, dir.filePath(QStringLiteral("m.pdf")), c.page, c.landscape);
        ListedFilter filter(nullptr);
        filter.file = dir.filePath(QStringLiteral("m.pdf"));
        filter.LoadSettings(group);
        ASSERT_EQ(filter.printer()->pageLayout().orientation(),
                  c.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // the printer's own reading of its printable area, against the stored one
        const QRect page = filter.printer()->pageLayout().paintRectPixels(300);
        EXPECT_LE(std::abs(page.left() - c.page.left), 1) << c.landscape;
        EXPECT_LE(std::abs(page.top() - c.page.top), 1) << c.landscape;
        EXPECT_LE(std::abs(page.right() + 1 - c.page.right), 1) << c.landscape;
        EXPECT_LE(std::abs(page.bottom() + 1 - c.page.bottom), 1) << c.landscape;
    }
}

} // namespace

namespace {

// The unit box names the unit that the lengths are shown in, also for a unit kept from the
// last session and after the texts are made anew.
TEST(PrintSettings, TheUnitBoxShowsTheStoredUnit)
{
    testApplication();
    QTemporaryDir dir;
    const struct
    {
        int unit;
        const char* suffix;
    } cases[] = {{0, "cm"}, {1, "mm"}, {2, "in"}};
    for (const auto& c : cases) {
        SettingsGroupRW root = testApplication().settingsGroup(QString());
        root.remove(QStringLiteral("Printer"));
        SettingsGroupRW(root, QStringLiteral("Printer")).setValue(QStringLiteral("UnitType"), c.unit);
        PanelFilter filter(nullptr);
        filter.setPrinter(pdfPrinter(dir.filePath(QStringLiteral("u.pdf")), 8, 10, 0.5));
        std::unique_ptr<QWidget> panel(filter.CreatePanel(true, true));
        Ui::PrintFilterCore* ui = filter.form();
        ASSERT_EQ(filter.unitType(), c.unit);
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(ui->comboSizeUnits->currentData().toInt(), c.unit) << c.suffix << " pass " << pass;
            EXPECT_TRUE(ui->spinFrame->suffix().endsWith(QLatin1String(c.suffix))) << c.suffix;
            filter.Retranslate();
        }
        root.remove(QStringLiteral("Printer"));
    }
}

} // namespace

namespace {

// The page-setup dialog, answered by the test: it turns the sheet or takes another paper.
class SetupFilter : public PanelFilter
{
public:
    using PanelFilter::PanelFilter;
    std::function<void(QPrinter&)> answer;

protected:
    bool runPageSetup() override
    {
        if (!answer)
            return false;
        answer(*printer());
        return true;
    }
};

// A sheet turned or changed in the page-setup dialog takes the printer's printable area with it:
// "Reset margins" and the poster's sheets use the new sheet's area, not the old one's.
TEST(PrintPageSetup, TheSheetFromTheDialogBringsItsOwnPrintableArea)
{
    testApplication();
    QTemporaryDir dir;
    const struct
    {
        std::function<void(QPrinter&)> answer;
        IRect paper, page;  // of the sheet after the dialog, 300 dpi
        const char* what;
    } cases[] = {
        {[](QPrinter& p) { p.setPageOrientation(QPageLayout::Landscape); }, IRect(0, 0, 3000, 2400),
         IRect(150, 150, 2850, 2250), "turned"},
        {[](QPrinter& p) {
             p.setPageSize(QPageSize(QSizeF(5, 7), QPageSize::Inch, QString(), QPageSize::ExactMatch));
             p.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Point);
         },
         IRect(0, 0, 1500, 2100), IRect(75, 75, 1425, 2025), "smaller paper"},
        {nullptr, IRect(0, 0, 2400, 3000), IRect(150, 150, 2250, 2850), "cancelled"},
    };
    for (const auto& c : cases) {
        // each case from the defaults: a filter saves its layout when it goes
        testApplication().settingsGroup(QString()).remove(QStringLiteral("Printer"));
        SetupFilter filter(nullptr);
        filter.setPrinter(pdfPrinter(dir.filePath(QStringLiteral("s.pdf")), 8, 10, 0.5));
        filter.SetDocument(solidDocument(400, 600, Qt::darkGreen));
        filter.setDocumentDpi(100, 100);
        filter.takeDocumentGeometry();
        std::unique_ptr<QWidget> panel(filter.CreatePanel(true, true));
        Ui::PrintFilterCore* ui = filter.form();
        filter.answer = c.answer;
        QTest::mouseClick(ui->btnSetup, Qt::LeftButton);
        EXPECT_EQ(filter.params().paperRect, c.paper) << c.what;
        EXPECT_EQ(filter.params().defaultPageRect, c.page) << c.what;
        EXPECT_EQ(ui->radioAlbum->isChecked(), c.paper.width() > c.paper.height()) << c.what;
        // the user's margins, then back to the printer's own
        filter.pageChanged(IRect(c.page.left + 60, c.page.top + 90, c.page.right - 30, c.page.bottom - 120));
        QTest::mouseClick(ui->btnMargins, Qt::LeftButton);
        const IRect& got = filter.params().pageRect;
        EXPECT_LE(std::abs(got.left - c.page.left) + std::abs(got.top - c.page.top) +
                      std::abs(got.right - c.page.right) + std::abs(got.bottom - c.page.bottom),
                  2)
            << c.what;
    }
}

} // namespace

namespace {

// Settings written for a printer that is gone: the layout takes the printable area that the
// printer now has, so that the image prints where the layout puts it.
class StoredPrinter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        testApplication().settingsGroup(QString()).remove(QStringLiteral("Printer"));
    }
    QTemporaryDir dir;
    SettingsMap store;
    SettingsGroupRW group{&store, QStringLiteral("Printer")};
};

TEST_F(StoredPrinter, AnotherPrintersSettingsPrintOnTheNewPrintersArea)
{
    storeOfficeSettings(group, dir.filePath(QStringLiteral("a.pdf")), IRect(600, 450, 2250, 3000), false);
    ListedFilter filter(nullptr);
    filter.file = dir.filePath(QStringLiteral("b.pdf"));
    filter.names = QStringList{QStringLiteral("Photo")};
    filter.LoadSettings(group);
    const QPageLayout layout = filter.printer()->pageLayout();
    const QRect paper = layout.fullRectPixels(300);
    const QRect page = layout.paintRectPixels(300).translated(paper.topLeft());
    ASSERT_EQ(filter.params().dpi, filter.printer()->resolution());
    EXPECT_EQ(filter.params().paperRect, IRect(paper.left(), paper.top(), paper.right() + 1, paper.bottom() + 1));
    EXPECT_EQ(filter.params().pageRect, IRect(page.left(), page.top(), page.right() + 1, page.bottom() + 1));
    // a 1 x 1 in image centred: in the middle of the printer's own printable area
    filter.SetDocument(solidDocument(100, 100, Qt::black));
    filter.setDocumentDpi(100, 100);
    filter.takeDocumentGeometry();
    QSignalSpy done(&filter, &PrintFilterCore::EndPrinting);
    filter.startPrint();
    ASSERT_TRUE(done.wait(30000));
    const QRect ink = inkBounds(renderPdfPage(filter.file, 1));
    EXPECT_LE(std::abs(ink.center().x() - page.center().x()), 2);
    EXPECT_LE(std::abs(ink.center().y() - page.center().y()), 2);
}

} // namespace

namespace {

// "Print copies" is offered for a PDF file: the file then holds that many copies of the sheet.
TEST_F(PrintDialog, PrintCopiesToAFileGiveThatManySheets)
{
    ASSERT_TRUE(ui->spinPageCopies->isEnabled());
    userSets(ui->spinPageCopies, 3);
    QSignalSpy done(filter.get(), &PrintFilterCore::EndPrinting);
    QTest::mouseClick(ui->btnPrint, Qt::LeftButton);
    ASSERT_TRUE(done.wait(30000));
    ASSERT_EQ(pdfPageCount(pdf), 3);
    const QRect first = inkBounds(renderPdfPage(pdf, 1));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(inkBounds(renderPdfPage(pdf, 3)), first);
}

} // namespace

namespace {

// A stored count of printed copies above what the box takes (50) prints as many sheets as the
// box shows.
TEST_F(PrintDialog, StoredPrintCopiesAreWhatTheBoxShows)
{
    for (const auto& [stored, shown] : {std::pair{60, 50}, std::pair{2, 2}}) {
        SCOPED_TRACE(testing::Message() << stored << " copies stored");
        filter.reset(); // it saves its settings when it goes: the hand-written ones come after
        testApplication().settingsGroup(QStringLiteral("Printer")).setValue(QStringLiteral("CopyCount"), stored);
        build();
        EXPECT_EQ(ui->spinPageCopies->value(), shown);
        EXPECT_EQ(filter->copyCount(), shown);
        QSignalSpy done(filter.get(), &PrintFilterCore::EndPrinting);
        QTest::mouseClick(ui->btnPrint, Qt::LeftButton);
        ASSERT_TRUE(done.wait(60000));
        EXPECT_EQ(pdfPageCount(pdf), shown);
    }
}

// Uneven margins go round with the sheet: turned there and back, each is on its own side again,
// and while turned the top margin is the left one and the left margin the bottom one.
TEST_F(PrintDialog, UnevenMarginsTurnWithTheSheet)
{
    const IRect page(300, 150, 2250, 2700); // left 300, top 150, right 150, bottom 300
    filter->pageChanged(page);
    ASSERT_EQ(filter->params().pageRect, page);
    QTest::mouseClick(ui->radioAlbum, Qt::LeftButton);
    const IRect& turned = filter->params().pageRect;
    ASSERT_EQ(filter->params().paperRect, IRect(0, 0, 3000, 2400));
    EXPECT_EQ(turned.left, 150);
    EXPECT_EQ(turned.top, 150);
    EXPECT_EQ(3000 - turned.right, 300);
    EXPECT_EQ(2400 - turned.bottom, 300);
    QTest::mouseClick(ui->radioPortrait, Qt::LeftButton);
    EXPECT_EQ(filter->params().pageRect, page);
}

} // namespace

namespace {

// A scale beyond what the boxes offer (a picture many times wider than the sheet, at its own
// size) is shown as it is, not as the boxes' maximum, so the dialog says what prints; the
// typed range stays as it was.
TEST_F(PrintDialog, AScaleAboveTheRangeIsShownAsItPrints)
{
    // 170 x 0.4 in on a 7 in wide printable area: the scale box offers 100 x 10 x 7 / 170 = 42%
    filter->SetDocument(solidDocument(17000, 40, Qt::darkGreen));
    filter->takeDocumentGeometry();
    filter->RefreshControls();
    const struct
    {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"shown", [] {}},
        {"anchored", [this] { QTest::mouseClick(ui->btnMove[0], Qt::LeftButton); }},
        {"in mm", [this] { QMetaObject::invokeMethod(ui->comboSizeUnits, "activated", Q_ARG(int, 1)); }},
    };
    for (const auto& s : steps) {
        s.step();
        const double scale = filter->params().scale;
        ASSERT_DOUBLE_EQ(scale, 1.0) << s.what;
        EXPECT_NEAR(ui->spinBoxScale->value(), 100 * scale, 0.05) << s.what;
        EXPECT_NEAR(ui->spinBoxWidth->value(), PrintLayout::toUnit(170 * scale, filter->unitType()), 0.05) << s.what;
    }
    // what the user types is still held to the range
    filter->SetDocument(solidDocument(400, 600, Qt::darkGreen));
    filter->takeDocumentGeometry();
    filter->RefreshControls();
    userSets(ui->spinBoxScale, 5000);
    EXPECT_NEAR(filter->params().scale * 100, ui->spinBoxScale->maximum(), 1e-9);
}

// A range update on its own (not followed by showing the scale) keeps holding a scale above the
// typed range: the boxes go on showing what prints, in every unit, and take nothing above it.
TEST_F(PrintDialog, RangeUpdatesKeepAScaleAboveTheRange)
{
    // 170 x 0.4 in on a 7 in wide printable area: the typed range ends at 42%
    filter->SetDocument(solidDocument(17000, 40, Qt::darkGreen));
    filter->takeDocumentGeometry();
    filter->RefreshControls();
    ASSERT_DOUBLE_EQ(filter->params().scale, 1.0);
    const struct
    {
        const char* what;
        std::function<void()> update;
    } updates[] = {
        {"range update", [this] { filter->UpdateUnitRanges(filter->unitType()); }},
        {"to mm", [this] { QMetaObject::invokeMethod(ui->comboSizeUnits, "activated", Q_ARG(int, 1)); }},
        {"range update in mm", [this] { filter->UpdateUnitRanges(filter->unitType()); }},
        {"to in", [this] { QMetaObject::invokeMethod(ui->comboSizeUnits, "activated", Q_ARG(int, 2)); }},
    };
    for (const auto& u : updates) {
        SCOPED_TRACE(u.what);
        u.update();
        EXPECT_DOUBLE_EQ(filter->params().scale, 1.0);
        EXPECT_NEAR(ui->spinBoxScale->value(), 100.0, 0.05);
        EXPECT_NEAR(ui->spinBoxWidth->value(), PrintLayout::toUnit(170, filter->unitType()), 0.05);
        EXPECT_NEAR(ui->spinBoxHeight->value(), PrintLayout::toUnit(0.4, filter->unitType()), 0.05);
    }
    // the boxes take nothing beyond what prints
    userSets(ui->spinBoxWidth, 5000.0);
    EXPECT_LE(filter->params().scale, 1.0 + 1e-9);
    userSets(ui->spinBoxScale, 5000.0);
    EXPECT_LE(filter->params().scale, 1.0 + 1e-9);
    EXPECT_DOUBLE_EQ(ui->spinBoxScale->maximum(), 100.0);
}

} // namespace

namespace {

// A stored resolution the sheet cannot be laid out at is not taken: the sheet's rectangles are
// its size at the resolution in use.
TEST(PrintPrinters, StoredResolutionsGiveTheSheetItsSize)
{
    testApplication();
    QTemporaryDir dir;
    for (const int dpi : {300, 1200, 100000000, INT_MAX}) {
        testApplication().settingsGroup(QString()).remove(QStringLiteral("Printer"));
        SettingsMap store;
        SettingsGroupRW group(&store, QStringLiteral("Printer"));
        storeOfficeSettings(group, dir.filePath(QStringLiteral("r.pdf")), IRect(300, 150, 2400, 3000), false);
        group.setValue(QStringLiteral("DPI"), dpi);
        ListedFilter filter(nullptr);
        filter.file = dir.filePath(QStringLiteral("r.pdf"));
        filter.LoadSettings(group);
        const tPrintParams& p = filter.params();
        ASSERT_GT(p.dpi, 0) << dpi;
        EXPECT_NEAR(p.paperRect.width(), 8.5 * p.dpi, 1.0) << dpi;
        EXPECT_NEAR(p.paperRect.height(), 11.0 * p.dpi, 1.0) << dpi;
        EXPECT_FALSE(p.pageRect.isEmpty()) << dpi;
    }
}

} // namespace
