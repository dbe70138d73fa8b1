// The print job end to end: the filter's worker lays the document out, the GUI thread draws on a
// PDF printer at 300 dpi, and pdftoppm renders the PDF back; the image must stand where the layout
// computed by hand puts it, within one device pixel, on the right number of sheets.
#include "app/print/PrintFilterCore.h"
#include "app/print/PrintJob.h"
#include "app/print/PrintLayout.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "app_test_support.h"
#include "print_test_support.h"
#include "storage/PixelPlane.h"

#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Orvex;
using namespace OrvexTest;

class TestPrintFilter : public PrintFilterCore
{
public:
    using PrintFilterCore::PrintFilterCore;
    ~TestPrintFilter() override { stopWorker(); }
    std::vector<int>* outlived = nullptr;  // the reports, also those of the filter's last moments
    int sheetsStarted = 0;
    int cancelAtImage = -1;  // cancel while drawing this image command (1-based)
    int images = 0;
    std::vector<int> reports;
    std::vector<PrintRect> imageViewports;  // the device rectangle of every image command
    void pageChanged(const IRect& r) { OnPageChanged(r); }

protected:
    void SignalFromWorkThread(int tag, const void* userData) override
    {
        reports.push_back(tag);
        if (outlived)
            outlived->push_back(tag);
        if (tag == kPrintCommand && *static_cast<const int*>(userData) == kNewSheet)
            ++sheetsStarted;
        if (tag == kPrintCommand && *static_cast<const int*>(userData) == kDrawImage) {
            imageViewports.push_back(drawRecord().viewport);
            if (++images == cancelAtImage)
                progress().Cancel();
        }
        PrintFilterCore::SignalFromWorkThread(tag, userData);
    }
};

class PrintJobTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testApplication(); }

    // An 8 x 10 in sheet with 0.5 in margins at 300 dpi: printable (150, 150) - (2250, 2850).
    void makeFilter(const DataStorage::DataPyramid& doc, double docDpi)
    {
        pdf = dir.filePath(QStringLiteral("out.pdf"));
        filter = std::make_unique<TestPrintFilter>(nullptr);
        filter->setPrinter(pdfPrinter(pdf, 8, 10, 0.5));
        filter->SetDocument(doc);
        filter->setDocumentDpi(docDpi, docDpi);
        filter->takeDocumentGeometry();
    }
    // Prints and waits for the end report; true for a job that ended well.
    bool print()
    {
        QSignalSpy done(filter.get(), &PrintFilterCore::EndPrinting);
        filter->reports.clear();
        filter->startPrint();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !filter->reports.empty() &&
                       (filter->reports.back() == kPrintDone || filter->reports.back() == kPrintFailed);
            },
            60000));
        return filter->reports.back() == kPrintDone && done.count() == 1;
    }

    QTemporaryDir dir;
    QString pdf;
    std::unique_ptr<TestPrintFilter> filter;
};

TEST_F(PrintJobTest, PrinterGeometryIsReadInDevicePixels)
{
    makeFilter(solidDocument(300, 150, Qt::red), 100);
    const tPrintParams& p = filter->params();
    EXPECT_EQ(p.dpi, 300);
    EXPECT_EQ(p.paperRect, IRect(0, 0, 2400, 3000));
    EXPECT_EQ(p.pageRect, IRect(150, 150, 2250, 2850));
    EXPECT_EQ(p.defaultPageRect, p.pageRect);
    EXPECT_DOUBLE_EQ(p.imageSize.w, 3.0);
    EXPECT_DOUBLE_EQ(p.imageSize.h, 1.5);
}

TEST_F(PrintJobTest, ImageStandsAtTheLayoutsPlace)
{
    const struct
    {
        int placement;
        double scale;
        QRect expected;  // on the paper, device pixels
    } cases[] = {
        // 3 x 1.5 in centred in (0.5, 0.5) - (7.5, 9.5): corner (2.5, 4.25) in
        {tPrintParams::Center, 1.0, QRect(750, 1275, 900, 450)},
        {tPrintParams::TopLeft, 1.0, QRect(150, 150, 900, 450)},
        {tPrintParams::BottomRight, 0.5, QRect(2250 - 450, 2850 - 225, 450, 225)},
        // fitted: 7 in wide, 3.5 in high, centred down: top (9 - 3.5) / 2 + 0.5 = 3.25 in
        {tPrintParams::Fit, 1.0, QRect(150, 975, 2100, 1050)},
    };
    for (const auto& c : cases) {
        makeFilter(solidDocument(300, 150, Qt::red), 100);
        filter->params().placement = tPrintParams::moveMode(c.placement);
        filter->params().scale = c.scale;
        ASSERT_TRUE(print()) << c.placement;
        ASSERT_EQ(pdfPageCount(pdf), 1);
        const QImage page = renderPdfPage(pdf, 1);
        ASSERT_EQ(page.size(), QSize(2400, 3000));
        const QRect ink = inkBounds(page);
        EXPECT_LE(std::abs(ink.left() - c.expected.left()), 1) << c.placement;
        EXPECT_LE(std::abs(ink.top() - c.expected.top()), 1) << c.placement;
        EXPECT_LE(std::abs(ink.right() - c.expected.right()), 1) << c.placement;
        EXPECT_LE(std::abs(ink.bottom() - c.expected.bottom()), 1) << c.placement;
        const QRgb mid = page.pixel(c.expected.center());
        EXPECT_GT(qRed(mid), 200);
        EXPECT_LT(qGreen(mid), 60);
        filter.reset();
    }
}

TEST_F(PrintJobTest, CopiesOnOneSheetInRowsWithFrames)
{
    // 1 x 0.5 in copies, five of them three to a row, 0.25 in apart, 0.1 in black frames, at the
    // top left: image of copy i at x = 0.5 + 0.1 + (i mod 3) x 1.45, y = 0.6 + (i div 3) x 0.95
    makeFilter(solidDocument(100, 50, QColor(0, 0, 255)), 100);
    tPrintParams& p = filter->params();
    p.placement = tPrintParams::TopLeft;
    p.arrNum = 5;
    p.arrHor = 3;
    p.arrVer = 2;
    p.arrSpace = 0.25;
    p.hasFrame = true;
    p.frameSize = 0.1;
    ASSERT_TRUE(print());
    const QImage page = renderPdfPage(pdf, 1);
    ASSERT_FALSE(page.isNull());
    for (int i = 0; i < 6; ++i) {
        const int x = int((0.6 + (i % 3) * 1.45) * 300);
        const int y = int((0.6 + (i / 3) * 0.95) * 300);
        const QRgb centre = page.pixel(x + 150, y + 75);
        const QRgb frame = page.pixel(x - 15, y + 75);
        if (i < 5) {
            EXPECT_GT(qBlue(centre), 200) << i;
            EXPECT_LT(qRed(centre), 60) << i;
            EXPECT_LT(qGray(frame), 60) << i;  // black frame left of the image
        } else {
            EXPECT_EQ(centre, qRgb(255, 255, 255)) << "the sixth place stays empty";
        }
    }
    // the gap between copies is white
    EXPECT_EQ(page.pixel(int((0.6 + 1.0 + 0.1 + 0.125) * 300), 300), qRgb(255, 255, 255));
    // one tile drawn at each copy, into the copy's device rectangle on the printable area
    ASSERT_EQ(filter->imageViewports.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const PrintRect& v = filter->imageViewports[size_t(i)];
        const double x = (0.6 + (i % 3) * 1.45) * 300, y = (0.6 + (i / 3) * 0.95) * 300;
        EXPECT_EQ(v.x1, int(x) - 150) << i;
        EXPECT_EQ(v.y1, int(y) - 150) << i;
        EXPECT_EQ(v.x2, int(x + 300) - 150) << i;
        EXPECT_EQ(v.y2, int(y + 150) - 150) << i;
    }
}

TEST_F(PrintJobTest, PosterSheetsCountAndCarryTheirShare)
{
    // 12 x 6 in at the top left of 7 x 9 in sheets: two sheets across, the second with the last 5 in
    makeFilter(solidDocument(1200, 600, Qt::red), 100);
    tPrintParams& p = filter->params();
    p.printMode = tPrintParams::Poster;
    p.placement = tPrintParams::TopLeft;
    p.isPageNum = true;
    filter->UpdateLayout(false, false);
    ASSERT_EQ(p.posterColumns, 2);
    ASSERT_EQ(p.posterRows, 1);
    ASSERT_TRUE(print());
    ASSERT_EQ(pdfPageCount(pdf), 2);
    const QImage first = renderPdfPage(pdf, 1);
    const QImage second = renderPdfPage(pdf, 2);
    // poster parts stay one device pixel inside the printable area
    // sheet 1: the first 7 in of the image over the whole printable width; sheet 2: the last 5 in
    const QRect a = inkBounds(first.copy(0, 0, 2400, 1950));
    EXPECT_LE(std::abs(a.left() - 150), 1);
    EXPECT_LE(std::abs(a.top() - 150), 1);
    EXPECT_LE(std::abs(a.right() - 2249), 1);
    EXPECT_LE(std::abs(a.bottom() - (150 + 1800 - 1)), 1);
    const QRect b = inkBounds(second.copy(0, 0, 2400, 1950));
    EXPECT_LE(std::abs(b.left() - 150), 1);
    EXPECT_LE(std::abs(b.right() - (150 + 1500 - 1)), 1);
    // the sheet number stands below the image
    EXPECT_FALSE(inkBounds(first.copy(0, 1960, 2400, 200)).isEmpty());
}

TEST_F(PrintJobTest, CancelBetweenSheetsPrintsWhatWasDrawn)
{
    makeFilter(solidDocument(2000, 600, Qt::red), 100);
    tPrintParams& p = filter->params();
    p.printMode = tPrintParams::Poster;
    p.placement = tPrintParams::TopLeft;
    filter->UpdateLayout(false, false);
    ASSERT_EQ(p.posterColumns, 3);
    filter->cancelAtImage = 1;
    EXPECT_FALSE(print());
    EXPECT_EQ(filter->reports.back(), kPrintFailed);
    EXPECT_EQ(filter->sheetsStarted, 0);
    EXPECT_EQ(pdfPageCount(pdf), 1) << "no blank sheet after the cancel";
    EXPECT_FALSE(inkBounds(renderPdfPage(pdf, 1)).isEmpty());
    // a new print after the cancel runs whole
    filter->cancelAtImage = -1;
    filter->sheetsStarted = 0;
    EXPECT_TRUE(print());
    EXPECT_EQ(pdfPageCount(pdf), 3);
}

// A filter that goes while its job runs ends the job first: the job's last report reaches the
// whole filter, and the sheets drawn so far are a complete file.
TEST_F(PrintJobTest, AFilterDestroyedMidJobEndsTheJobWhileItIsWhole)
{
    makeFilter(solidDocument(2000, 600, Qt::red), 100);
    tPrintParams& p = filter->params();
    p.printMode = tPrintParams::Poster;
    p.placement = tPrintParams::TopLeft;
    filter->UpdateLayout(false, false);
    std::vector<int> seen;
    filter->outlived = &seen;
    filter->startPrint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return filter->images > 0; }, 60000));
    filter.reset();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back() == kPrintFailed || seen.back() == kPrintDone) << seen.back();
    EXPECT_GE(pdfPageCount(pdf), 1);
}

// A file that cannot be written prints nothing, and the job says so, whether its one sheet is a
// page or a poster's only sheet.
TEST_F(PrintJobTest, AnUnwritableFileIsNoSuccess)
{
    for (const int mode : {tPrintParams::Page, tPrintParams::Poster}) {
        makeFilter(solidDocument(200, 100, Qt::red), 100);
        filter->setPrinter(pdfPrinter(dir.filePath(QStringLiteral("missing/folder/out.pdf")), 8, 10, 0.5));
        filter->takeDocumentGeometry();
        filter->params().printMode = mode;
        filter->UpdateLayout(false, false);
        ASSERT_EQ(filter->params().posterPages, 1) << mode;
        EXPECT_FALSE(print()) << mode;
        EXPECT_EQ(filter->reports.back(), kPrintFailed) << mode;
        filter.reset();
    }
}

TEST_F(PrintJobTest, OnePixelImages)
{
    // one pixel at 100 dpi is 3 device pixels at 300 dpi, centred: corner int(3.995 x 300) = 1198
    makeFilter(solidDocument(1, 1, Qt::black), 100);
    ASSERT_TRUE(print());
    const QRect ink = inkBounds(renderPdfPage(pdf, 1));
    EXPECT_LE(std::abs(ink.left() - 1198), 1);
    EXPECT_LE(std::abs(ink.top() - 1498), 1);
    EXPECT_LE(ink.width(), 4);
    EXPECT_GE(ink.width(), 2);
    // at 600 dpi the pixel is smaller than a device pixel: the job fails and says so
    makeFilter(solidDocument(1, 1, Qt::black), 600);
    EXPECT_FALSE(print());
    EXPECT_EQ(filter->reports.back(), kPrintFailed);
}

TEST_F(PrintJobTest, MarginsBeyondThePaperAreRefused)
{
    makeFilter(solidDocument(300, 150, Qt::red), 100);
    const IRect before = filter->params().pageRect;
    filter->pageChanged(IRect(-300, -300, 2700, 3300));
    const IRect after = filter->params().pageRect;
    EXPECT_EQ(after, before);
    // margins inside the paper are taken, as far as the printer rounds them
    filter->pageChanged(IRect(300, 300, 2100, 2700));
    EXPECT_LE(std::abs(filter->params().pageRect.left - 300), 1);
    EXPECT_LE(std::abs(filter->params().pageRect.right - 2100), 1);
}

// The page loop alone, its commands counted: layouts that cannot print fail without drawing.
struct CountingSink
{
    std::vector<int> commands;
    int count(int c) const { return int(std::count(commands.begin(), commands.end(), c)); }
};

TEST(PrintJobLoop, ZeroPrintableAreaAndTenThousandSheets)
{
    OrvexTest::testApplication();
    DataStorage::DataPyramid doc = solidDocument(131, 931, Qt::red);
    PrintDrawRecord record;
    QImage tile;
    PrintJob::Input in;
    in.source = &doc;
    in.documentDpi = DPoint(4, 4);
    in.params.dpi = 100;
    in.params.paperRect = IRect(0, 0, 800, 1000);
    in.params.pageRect = IRect(400, 0, 400, 1000);
    in.params.defaultPageRect = in.params.pageRect;
    in.params.imageSize = {131 / 4.0, 931 / 4.0};
    for (int mode : {tPrintParams::Page, tPrintParams::Poster}) {
        in.params.printMode = mode;
        CountingSink sink;
        DataStorage::ProgressData progress;
        PrintJob job(in, record, tile, [&sink](int c) { sink.commands.push_back(c); });
        EXPECT_FALSE(job.run(progress)) << mode;
        EXPECT_EQ(sink.count(kDrawImage), 0) << mode;
    }
    // 100 x 100 sheets (see the layout test): 9,999 new sheets, one image part on each
    in.params.pageRect = in.params.paperRect;
    in.params.defaultPageRect = in.params.pageRect;
    in.params.printMode = tPrintParams::Poster;
    in.params.placement = tPrintParams::TopLeft;
    in.params.hasGlue = true;
    in.params.glueSize = 7.75;
    PrintLayout::updatePosterGrid(in.params);
    ASSERT_EQ(in.params.posterPages, 10000);
    CountingSink sink;
    DataStorage::ProgressData progress;
    PrintJob job(in, record, tile, [&sink](int c) { sink.commands.push_back(c); });
    EXPECT_TRUE(job.run(progress));
    EXPECT_EQ(sink.count(kNewSheet), 9999);
    EXPECT_EQ(sink.count(kDrawImage), 10000);
    // cancelled after the 100th sheet: no further sheet is begun
    CountingSink cut;
    DataStorage::ProgressData progress2;
    PrintJob cancelled(in, record, tile, [&](int c) {
        cut.commands.push_back(c);
        if (c == kNewSheet && cut.count(kNewSheet) == 99)
            progress2.Cancel();
    });
    EXPECT_FALSE(cancelled.run(progress2));
    EXPECT_EQ(cut.count(kNewSheet), 99);
}

} // namespace

namespace {

using namespace DataStorage;

// A 200 x 100 document of one colour in the given channels and sample type; `samples` holds
// the value of every channel in that type.
template <class T>
DataStorage::DataPyramid typedDocument(unsigned mask, ChannelType type, std::initializer_list<T> samples)
{
    PixelPlane plane(mask, type, ISize(200, 100));
    const std::vector<T> pixel(samples);
    plane.fillRect(IRect(0, 0, 200, 100), pixel.data(), PixelFormat(mask, type));
    return DataStorage::DataPyramid(plane);
}

// Pictures deeper than 8 bits, and in other colour models, print where 8-bit RGB would, in the
// colour that their samples say.
TEST_F(PrintJobTest, DeepAndOtherModelPicturesPrintInPlace)
{
    const unsigned rgb = (1u << 2) | (1u << 3) | (1u << 4);
    const unsigned gray = 1u << 1;
    const unsigned cmyk = (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8);
    const struct
    {
        DataStorage::DataPyramid doc;
        QColor expected;
        const char* what;
    } cases[] = {
        {typedDocument<quint16>(rgb, ChannelU16, {0x2020, 0x8080, 0xe0e0}), QColor(0x20, 0x80, 0xe0), "RGB 16-bit"},
        {typedDocument<quint16>(gray, ChannelU16, {0x6060}), QColor(0x60, 0x60, 0x60), "grey 16-bit"},
        {typedDocument<float>(rgb, ChannelF32, {0.0f, 1.0f, 0.0f}), QColor(0, 255, 0), "RGB float"},
        {typedDocument<uchar>(gray, ChannelU8, {0x40}), QColor(0x40, 0x40, 0x40), "grey 8-bit"},
        // no ink on a CMYK sheet but black: the darkest the output profile has, whatever its tint
        {typedDocument<uchar>(cmyk, ChannelU8, {0, 0, 0, 255}), QColor(), "CMYK black"},
    };
    for (const auto& c : cases) {
        makeFilter(c.doc, 100);
        ASSERT_TRUE(print()) << c.what;
        const QImage page = renderPdfPage(pdf, 1);
        ASSERT_FALSE(page.isNull()) << c.what;
        // 2 x 1 in centred in the printable area of the 8 x 10 in sheet
        const QRect ink = inkBounds(page);
        EXPECT_LE(std::abs(ink.left() - 900), 1) << c.what;
        EXPECT_LE(std::abs(ink.top() - 1350), 1) << c.what;
        EXPECT_LE(std::abs(ink.width() - 600), 2) << c.what;
        EXPECT_LE(std::abs(ink.height() - 300), 2) << c.what;
        const QColor got = page.pixelColor(ink.center());
        if (!c.expected.isValid()) {
            EXPECT_LT(qGray(got.rgb()), 80) << c.what << " " << qGray(got.rgb());
            continue;
        }
        EXPECT_LE(std::abs(got.red() - c.expected.red()), 6) << c.what << " red " << got.red();
        EXPECT_LE(std::abs(got.green() - c.expected.green()), 6) << c.what << " green " << got.green();
        EXPECT_LE(std::abs(got.blue() - c.expected.blue()), 6) << c.what << " blue " << got.blue();
    }
}

} // namespace

namespace {

using namespace DataStorage;

// Quarters red, green (top right), blue (bottom left) and yellow: a turned or mirrored print
// shows the wrong colour in some quarter.
DataStorage::DataPyramid quarterDocument(int width, int height)
{
    const unsigned rgb = (1u << 2) | (1u << 3) | (1u << 4);
    PixelPlane plane(rgb, ChannelU8, ISize(width, height));
    const int hw = width / 2, hh = height / 2;
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    const IRect quarters[4] = {IRect(0, 0, hw, hh), IRect(hw, 0, width, hh), IRect(0, hh, hw, height),
                               IRect(hw, hh, width, height)};
    for (int i = 0; i < 4; ++i) {
        const unsigned char pixel[3] = {uchar(colours[i].red()), uchar(colours[i].green()), uchar(colours[i].blue())};
        plane.fillRect(quarters[i], pixel, PixelFormat(rgb, ChannelU8));
    }
    return DataStorage::DataPyramid(plane);
}

// The quarters of the printed rectangle (device pixels of the rendered page) in their colours.
void expectQuarters(const QImage& page, const QRect& at, const char* what)
{
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        const QPoint p(at.left() + at.width() * (1 + 2 * (i % 2)) / 4, at.top() + at.height() * (1 + 2 * (i / 2)) / 4);
        const QColor got = page.pixelColor(p);
        EXPECT_LE(std::abs(got.red() - colours[i].red()), 40) << what << " quarter " << i << " red " << got.red();
        EXPECT_LE(std::abs(got.green() - colours[i].green()), 40)
            << what << " quarter " << i << " green " << got.green();
        EXPECT_LE(std::abs(got.blue() - colours[i].blue()), 40) << what << " quarter " << i << " blue " << got.blue();
    }
}

// The printed picture fills the expected rectangle (within 2 device pixels at its corner, 3 in
// its size), its quarters in their places.
void expectPlacedUpright(const QImage& page, const QRect& expected, const char* what)
{
    const QRect ink = inkBounds(page);
    EXPECT_LE(std::abs(ink.left() - expected.left()), 2) << what;
    EXPECT_LE(std::abs(ink.top() - expected.top()), 2) << what;
    EXPECT_LE(std::abs(ink.width() - expected.width()), 3) << what;
    EXPECT_LE(std::abs(ink.height() - expected.height()), 3) << what;
    expectQuarters(page, expected, what);
}

// The document prints upright and unmirrored, from whichever pyramid level the device size
// asks for, on portrait and landscape sheets.
TEST_F(PrintJobTest, PrintsUprightFromEveryLevel)
{
    const struct
    {
        int width, height;
        double docDpi, scale;
        bool landscape;
        int placement;
    } cases[] = {
        {600, 300, 200, 1.0, false, tPrintParams::Center},
        {2400, 1200, 800, 0.25, false, tPrintParams::Center},   // a reduced level
        {4096, 2048, 4096, 1.0, false, tPrintParams::TopLeft},  // 1 x 0.5 in from a small level
        {600, 300, 200, 1.0, true, tPrintParams::BottomRight},
        {2400, 1200, 800, 0.5, true, tPrintParams::TopCenter},
    };
    for (const auto& c : cases) {
        makeFilter(quarterDocument(c.width, c.height), c.docDpi);
        if (c.landscape) {
            filter->printer()->setPageOrientation(QPageLayout::Landscape);
            filter->ReadPrinterGeometry();
            filter->takeDocumentGeometry();
        }
        tPrintParams& p = filter->params();
        p.placement = tPrintParams::moveMode(c.placement);
        p.scale = c.scale;
        const std::string what = std::to_string(c.width) + (c.landscape ? " landscape" : " portrait");
        ASSERT_TRUE(print()) << what;
        const QImage page = renderPdfPage(pdf, 1);
        ASSERT_EQ(page.size(), c.landscape ? QSize(3000, 2400) : QSize(2400, 3000)) << what;
        // placement by hand: 0.5 in margins around the sheet
        const double w = c.width / c.docDpi * double(float(c.scale)) * 300;
        const double h = c.height / c.docDpi * double(float(c.scale)) * 300;
        const double areaW = page.width() - 300, areaH = page.height() - 300;
        double x = 150, y = 150;
        if (c.placement == tPrintParams::Center) {
            x = 150 + (areaW - w) / 2;
            y = 150 + (areaH - h) / 2;
        } else if (c.placement == tPrintParams::BottomRight) {
            x = 150 + areaW - w;
            y = 150 + areaH - h;
        } else if (c.placement == tPrintParams::TopCenter) {
            x = 150 + (areaW - w) / 2;
        }
        const QRect expected(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
        expectPlacedUpright(page, expected, what.c_str());
        filter.reset();
    }
}

} // namespace

namespace {

int colourDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QColor quarterColour(double x, double y, double w, double h)
{
    const bool right = x >= w / 2, lower = y >= h / 2;
    return lower ? (right ? QColor(Qt::yellow) : QColor(Qt::blue)) : (right ? QColor(Qt::green) : QColor(Qt::red));
}

// Glued poster sheets: sheet (c, r) shows the image from (c, r) x step on, where step is the
// printable size less the glue the paper margin does not cover; a sheet that another follows
// leaves its glue strip blank, so that put together they give the image once.
TEST_F(PrintJobTest, GluedPosterSheetsJoinIntoTheImage)
{
    const struct
    {
        bool glue;
        double step;  // inches from one sheet to the next, both ways (equal margins)
    } cases[] = {
        {false, 7.0 - 0.0},
        // 2 cm of glue less the 0.5 in paper margin
        {true, 7.0 - (2 / 2.54 - 0.5)},
    };
    for (const auto& c : cases) {
        // 12 x 14 in at the top left of 7 x 9 in printable areas
        makeFilter(quarterDocument(1200, 1400), 100);
        tPrintParams& p = filter->params();
        p.printMode = tPrintParams::Poster;
        p.placement = tPrintParams::TopLeft;
        p.hasGlue = c.glue;
        filter->UpdateLayout(false, false);
        ASSERT_EQ(p.posterColumns, 2) << c.glue;
        ASSERT_EQ(p.posterRows, 2) << c.glue;
        ASSERT_TRUE(print()) << c.glue;
        ASSERT_EQ(pdfPageCount(pdf), 4) << c.glue;
        const double stepW = c.step, stepH = c.step + 2.0;  // printable 7 x 9 in
        for (int sheet = 0; sheet < 4; ++sheet) {
            const int col = sheet % 2, row = sheet / 2;
            const QImage page = renderPdfPage(pdf, sheet + 1);
            ASSERT_FALSE(page.isNull());
            for (double dy = 0.25; dy < 9.0; dy += 0.5) {
                for (double dx = 0.25; dx < 7.0; dx += 0.5) {
                    const double X = col * stepW + dx, Y = row * stepH + dy;  // image inches
                    const QPoint at(int(150 + dx * 300), int(150 + dy * 300));
                    const QColor got = page.pixelColor(at);
                    const bool glueStrip = (col == 0 && dx >= stepW) || (row == 0 && dy >= stepH);
                    if (X >= 12 || Y >= 14 || glueStrip) {
                        EXPECT_EQ(got, QColor(Qt::white)) << c.glue << " sheet " << sheet << " at " << dx << "," << dy;
                        continue;
                    }
                    if (std::abs(X - 6) < 0.02 || std::abs(Y - 7) < 0.02)
                        continue;
                    const QColor want = quarterColour(X, Y, 12, 14);
                    EXPECT_LE(colourDistance(got, want), 60)
                        << c.glue << " sheet " << sheet << " at " << dx << "," << dy;
                }
            }
        }
        filter.reset();
    }
}

} // namespace

namespace {

// sRGB value of a neutral of CIE lightness l (0..100), by the CIE and sRGB formulas.
int srgbOfLightness(double l)
{
    const double fy = (l + 16) / 116;
    const double y = l > 8 ? fy * fy * fy : l / 903.3;
    const double v = y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055;
    return int(std::lround(v * 255));
}

// Lab and CMYK pictures print converted into the RGB sheet, with their own profile or with
// none: Lab neutrals at the lightness the formula gives, a positive a (red-green axis) reddish,
// a positive b (yellow-blue axis) yellowish; cyan ink bluish, yellow ink yellowish.
TEST_F(PrintJobTest, LabAndCmykPicturesPrintConverted)
{
    DataStorage::cManagerCMM_Profile* manager = DataStorage::cManagerCMM_Profile::instance();
    ASSERT_TRUE(manager);
    const unsigned lab = (1u << 9) | (1u << 10) | (1u << 11);
    const unsigned cmyk = (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8);
    struct
    {
        DataStorage::DataPyramid doc;
        double lightness;  // of a neutral; -1 for a colour
        int redMinusBlue;  // sign expected of red - blue
        const char* what;
    } cases[] = {
        {typedDocument<uchar>(lab, ChannelU8, {128, 128, 128}), 100 * 128 / 255.0, 0, "Lab 8-bit grey"},
        {typedDocument<uchar>(lab, ChannelU8, {191, 128, 128}), 100 * 191 / 255.0, 0, "Lab 8-bit light grey"},
        {typedDocument<quint16>(lab, ChannelU16, {0x8000, 0x8000, 0x8000}), 100 * 0x8000 / 65535.0, 0,
         "Lab 16-bit grey"},
        {typedDocument<uchar>(lab, ChannelU8, {128, 188, 128}), -1, 1, "Lab 8-bit +a"},
        {typedDocument<uchar>(lab, ChannelU8, {128, 68, 128}), -1, -1, "Lab 8-bit -a"},
        {typedDocument<uchar>(lab, ChannelU8, {128, 128, 198}), -1, 1, "Lab 8-bit +b"},
        {typedDocument<uchar>(cmyk, ChannelU8, {255, 0, 0, 0}), -1, -1, "CMYK 8-bit cyan"},
        {typedDocument<quint16>(cmyk, ChannelU16, {0, 0, 0xffff, 0}), -1, 1, "CMYK 16-bit yellow"},
    };
    for (auto& c : cases) {
        for (const bool withProfile : {false, true}) {
            const char* profiled = withProfile ? " with its profile" : "";
            if (withProfile) {
                const unsigned colours = c.doc.pixelFormat(DataStorage::ChannelMasks::Color).channelMask();
                const int model = DataStorage::FormatColorModel(colours);
                const ProfilePtr own = manager->profile(manager->workingProfile(model));
                ASSERT_TRUE(own) << c.what;
                c.doc.setProfile(own);
            }
            makeFilter(c.doc, 100);
            ASSERT_TRUE(print()) << c.what << profiled;
            const QImage page = renderPdfPage(pdf, 1);
            ASSERT_FALSE(page.isNull()) << c.what << profiled;
            const QRect ink = inkBounds(page);
            EXPECT_LE(std::abs(ink.left() - 900), 1) << c.what << profiled;
            EXPECT_LE(std::abs(ink.width() - 600), 2) << c.what << profiled;
            const QColor got = page.pixelColor(ink.center());
            if (c.lightness >= 0) {
                const int want = srgbOfLightness(c.lightness);
                for (int v : {got.red(), got.green(), got.blue()})
                    EXPECT_LE(std::abs(v - want), 8) << c.what << profiled << " " << v << " want " << want;
                continue;
            }
            const int d = got.red() - got.blue();
            EXPECT_GT(d * c.redMinusBlue, 20) << c.what << profiled << " " << got.name().toStdString();
        }
    }
}

} // namespace

namespace {

class CopiesFilter : public TestPrintFilter
{
public:
    using TestPrintFilter::TestPrintFilter;
    void setCopies(int n) { OnSpinPageCopiesChanged(n); }
};

// A PDF holds what is drawn: each of the printer's copies is the whole job again, its sheets in
// their order, and every sheet shows the layout's picture.
TEST(PrintJobCopies, EveryCopyIsTheWholeJob)
{
    testApplication();
    const struct
    {
        int copies;
        bool poster;
        int pages;
        QColor background;
    } cases[] = {{1, false, 1, Qt::white}, {3, false, 3, Qt::white}, {2, false, 2, QColor(0, 255, 0)},
                 {2, true, 4, Qt::white}, {3, true, 6, Qt::white}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("copies.pdf"));
        CopiesFilter filter(nullptr);
        filter.setPrinter(pdfPrinter(pdf, 8, 10, 0.5));
        // 12 x 6 in: two poster sheets across at the top left, 7 in and 5 in of it
        filter.SetDocument(quarterDocument(1200, 600));
        filter.setDocumentDpi(100, 100);
        filter.takeDocumentGeometry();
        tPrintParams& p = filter.params();
        p.placement = tPrintParams::TopLeft;
        p.scale = c.poster ? 1.0 : 0.5;
        if (c.poster)
            p.printMode = tPrintParams::Poster;
        p.bgrColor = DataStorage::ColorExchange(c.background);
        filter.UpdateLayout(false, false);
        filter.setCopies(c.copies);
        QSignalSpy done(&filter, &PrintFilterCore::EndPrinting);
        filter.startPrint();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 60000)) << c.copies;
        ASSERT_EQ(pdfPageCount(pdf), c.pages) << c.copies << " " << c.poster;
        for (int page = 1; page <= c.pages; ++page) {
            const QImage image = renderPdfPage(pdf, page);
            const QRect ink = inkBounds(image);
            // poster: the odd sheets end with the red and blue left halves' 6 in and 1 in of green
            const int wide = c.poster ? (page % 2 == 1 ? 2100 : 1500) : c.background == Qt::white ? 1800 : 2100;
            EXPECT_LE(std::abs(ink.left() - 150), 1) << c.copies << " page " << page;
            EXPECT_LE(std::abs(ink.width() - wide), 2) << c.copies << " page " << page;
            const QColor want = c.poster && page % 2 == 0 ? QColor(Qt::green) : QColor(Qt::red);
            EXPECT_LE(colourDistance(image.pixelColor(300, 300), want), 60) << c.copies << " page " << page;
            if (c.poster)
                continue;
            // every copy's sheet starts as the first: its background covers the printable area
            for (const QPoint at : {QPoint(200, 2800), QPoint(2200, 2800), QPoint(2200, 200)})
                EXPECT_LE(colourDistance(image.pixelColor(at), c.background), 30)
                    << c.copies << " page " << page << " at " << at.x() << ", " << at.y();
        }
    }
}

} // namespace

namespace {

// Poster sheets print on the printer's own area, but the image goes where the user's margins
// put it: on every sheet its share starts at the left and top edges of the user's printable
// area, on portrait and landscape sheets alike.
TEST_F(PrintJobTest, PosterSheetsFollowTheUsersMargins)
{
    const struct
    {
        bool landscape;
        int left, top;  // the user's margins in device pixels at 300 dpi; right and bottom 0.5 in
        int columns;
        int lastWide;  // device width of the image on the last sheet
    } cases[] = {
        {false, 150, 150, 2, (10 - 7) * 300},  // the printer's own 0.5 in: 7 in a sheet
        {false, 300, 300, 2, 1050},            // 1 in left: 6.5 in a sheet
        {false, 600, 450, 2, 1350},            // 2 in left: 5.5 in a sheet
        {true, 150, 150, 2, (10 - 9) * 300},   // 10 in wide paper: 9 in a sheet
        {true, 450, 300, 2, 600},              // 1.5 in left: 8 in a sheet
    };
    for (const auto& c : cases) {
        makeFilter(quarterDocument(1000, 400), 100);  // 10 x 4 in
        if (c.landscape) {
            filter->printer()->setPageOrientation(QPageLayout::Landscape);
            filter->ReadPrinterGeometry();
            filter->takeDocumentGeometry();
        }
        tPrintParams& p = filter->params();
        const IRect user(c.left, c.top, p.paperRect.right - 150, p.paperRect.bottom - 150);
        filter->pageChanged(user);
        const std::string what = std::to_string(c.left) + (c.landscape ? " landscape" : " portrait");
        ASSERT_EQ(p.pageRect, user) << what;
        p.printMode = tPrintParams::Poster;
        p.placement = tPrintParams::TopLeft;
        filter->UpdateLayout(false, false);
        ASSERT_EQ(p.posterColumns, c.columns) << what;
        ASSERT_TRUE(print()) << what;
        ASSERT_EQ(pdfPageCount(pdf), c.columns) << what;
        for (int sheet = 1; sheet <= c.columns; ++sheet) {
            const QImage page = renderPdfPage(pdf, sheet);
            ASSERT_EQ(page.width(), p.paperRect.width()) << what;
            const QRect ink = inkBounds(page);
            const int wide = sheet == c.columns ? c.lastWide : user.width();
            // the first and last device column of a sheet's part stay one pixel inside the area
            EXPECT_LE(std::abs(ink.left() - c.left), 2) << what << " sheet " << sheet;
            EXPECT_LE(std::abs(ink.top() - c.top), 2) << what << " sheet " << sheet;
            EXPECT_LE(std::abs(ink.width() - wide), 3) << what << " sheet " << sheet;
            EXPECT_LE(std::abs(ink.height() - 1200), 3) << what << " sheet " << sheet;
        }
        filter.reset();
    }
}

} // namespace

namespace {

// Lengths far beyond any sheet (hand-edited settings) leave the page loop with nothing or
// little to draw, never with device coordinates past the integer range.
TEST(PrintJobLoop, LengthsBeyondAnySheet)
{
    OrvexTest::testApplication();
    DataStorage::DataPyramid doc = solidDocument(300, 150, Qt::red);
    const struct
    {
        int mode;
        int placement;
        double scale, frame, space;
        DPoint offset;
        const char* what;
    } cases[] = {
        {tPrintParams::Page, tPrintParams::Center, 1e9, 0, 0, {}, "scale 1e9"},
        {tPrintParams::Page, tPrintParams::TopLeft, 1e7, 0, 0, {}, "scale 1e7"},
        {tPrintParams::Page, tPrintParams::Center, 1.0, 1e12, 0, {}, "frame 1e12 in"},
        {tPrintParams::Page, tPrintParams::Center, 1.0, 0.1, 1e300, {}, "spacing 1e300 in"},
        {tPrintParams::Page, tPrintParams::Free, 1.0, 0, 0, {1e300, -1e300}, "offset 1e300 in"},
        {tPrintParams::Page, tPrintParams::Free, 1.0, 0.1, 0, {-1e10, 1e10}, "offset 1e10 in, framed"},
        {tPrintParams::Poster, tPrintParams::TopLeft, 1e9, 0.1, 0, {}, "poster sheet of scale 1e9"},
        {tPrintParams::Poster, tPrintParams::Center, 1.0, 1e12, 0, {}, "poster, frame 1e12 in"},
        {tPrintParams::Poster, tPrintParams::Free, 1.0, 0.1, 0, {1e300, 1e300}, "poster, offset 1e300 in"},
    };
    for (const auto& c : cases) {
        PrintDrawRecord record;
        QImage tile;
        PrintJob::Input in;
        in.source = &doc;
        in.documentDpi = DPoint(100, 100);
        in.params = centredSheet();
        in.params.imageSize = {3, 1.5};
        in.params.printMode = c.mode;
        in.params.placement = tPrintParams::moveMode(c.placement);
        in.params.isCutLines = true;
        in.params.isPageNum = true;
        in.params.scale = c.scale;
        in.params.hasFrame = c.frame > 0;
        in.params.frameSize = c.frame;
        in.params.arrNum = c.space > 0 ? 2 : 1;
        in.params.arrHor = 2;
        in.params.arrSpace = c.space;
        in.params.offset = c.offset;
        CountingSink sink;
        std::vector<IRect> fills;
        DataStorage::ProgressData progress;
        PrintJob job(in, record, tile, [&](int command) {
            sink.commands.push_back(command);
            if (command == kFillRects)
                fills.insert(fills.end(), record.fillRects.begin(), record.fillRects.end());
        });
        job.run(progress);
        // what is filled lies on the printable area, whose size the identity mapping has
        for (const IRect& r : fills) {
            EXPECT_GE(r.left, 0) << c.what;
            EXPECT_GE(r.top, 0) << c.what;
            EXPECT_LE(r.right, in.params.pageRect.width()) << c.what;
            EXPECT_LE(r.bottom, in.params.pageRect.height()) << c.what;
        }
    }
}

} // namespace

namespace {

// The printer's resolution only sets the device grid: at a coarse or a fine one the image stands
// where the layout's inches put it, upright, to within a device pixel.
TEST_F(PrintJobTest, ImageStandsInPlaceAtEveryResolution)
{
    for (const int dpi : {37, 72, 600, 1200, 4800}) {
        makeFilter(quarterDocument(600, 300), 200);  // 3 x 1.5 in
        filter->printer()->setResolution(dpi);
        filter->ReadPrinterGeometry();
        filter->takeDocumentGeometry();
        const tPrintParams& p = filter->params();
        ASSERT_EQ(p.dpi, dpi);
        ASSERT_TRUE(print()) << dpi;
        const QImage page = renderPdfPage(pdf, 1);
        ASSERT_EQ(page.size(), QSize(2400, 3000)) << dpi;
        // centred on the printable area the printer reports, truncated to its device grid
        const double x = (p.pageRect.left + p.pageRect.right) / 2.0 / dpi - 1.5;
        const double y = (p.pageRect.top + p.pageRect.bottom) / 2.0 / dpi - 0.75;
        const double k = 300.0 / dpi;
        const QRect expected(static_cast<int>(int(x * dpi) * k), static_cast<int>(int(y * dpi) * k),
                             static_cast<int>(int(3.0 * dpi) * k), static_cast<int>(int(1.5 * dpi) * k));
        const int slack = 2 + static_cast<int>(k);
        const QRect ink = inkBounds(page);
        EXPECT_LE(std::abs(ink.left() - expected.left()), slack) << dpi;
        EXPECT_LE(std::abs(ink.top() - expected.top()), slack) << dpi;
        EXPECT_LE(std::abs(ink.width() - expected.width()), slack) << dpi;
        EXPECT_LE(std::abs(ink.height() - expected.height()), slack) << dpi;
        expectQuarters(page, expected, std::to_string(dpi).c_str());
        filter.reset();
    }
}

} // namespace

namespace {

// Pictures wider than one tile print without a seam: the device columns on both sides of the
// tile border (3072 pixels of the level that is read) carry the picture's colour.
TEST_F(PrintJobTest, TileBordersLeaveNoSeam)
{
    const struct
    {
        bool poster;
        double docDpi;
        double seamIn;  // inches from the image's left edge to the tile border
        QColor colour;  // of the picture at the sampled row on both sides of the border
    } cases[] = {
        // 7 x 3.5 in read from level 1 (3500 pixels wide)
        {false, 1000, 3072 / 500.0, Qt::yellow},
        // 14 x 7 in over two sheets; the first sheet reads level 0 in two tiles
        {true, 500, 3072 / 500.0, Qt::blue},
    };
    for (const auto& c : cases) {
        makeFilter(quarterDocument(7000, 3500), c.docDpi);
        tPrintParams& p = filter->params();
        p.placement = tPrintParams::TopLeft;
        if (c.poster) {
            p.printMode = tPrintParams::Poster;
            filter->UpdateLayout(false, false);
            ASSERT_EQ(p.posterColumns, 2);
        }
        ASSERT_TRUE(print()) << c.poster;
        const QImage page = renderPdfPage(pdf, 1);
        ASSERT_FALSE(page.isNull());
        const double heightIn = 3500 / c.docDpi;
        const int row = static_cast<int>((0.5 + heightIn * 0.75) * 300);
        const int seam = static_cast<int>((0.5 + c.seamIn) * 300);
        for (int x = seam - 6; x <= seam + 6; ++x)
            EXPECT_LE(colourDistance(page.pixelColor(x, row), c.colour), 60) << c.poster << " column " << x;
        filter.reset();
    }
}

} // namespace

namespace {

// Cut marks on a poster sheet: from 0.04 in beyond each corner of the frame out to the margin
// area, which reaches 0.5 in beyond the frame; nothing in the gap.
TEST_F(PrintJobTest, CutMarksStandAtTheFramesCorners)
{
    // 2 x 1 in with 0.25 in frames centred on one 7 x 9 in sheet: frame (2.75, 4.25) - (5.25, 5.75) in
    makeFilter(quarterDocument(200, 100), 100);
    tPrintParams& p = filter->params();
    p.printMode = tPrintParams::Poster;
    p.placement = tPrintParams::Center;
    p.hasFrame = true;
    p.frameSize = 0.25;
    p.isCutLines = true;
    filter->UpdateLayout(false, false);
    ASSERT_EQ(p.posterPages, 1);
    ASSERT_TRUE(print());
    const QImage page = renderPdfPage(pdf, 1);
    ASSERT_FALSE(page.isNull());
    auto darkAcross = [&](int x, int y, bool vertical) {
        int darkest = 255;
        for (int d = -1; d <= 1; ++d)
            darkest = std::min(darkest, qGray(page.pixel(vertical ? x + d : x, vertical ? y : y + d)));
        return darkest;
    };
    const int fx1 = 825, fy1 = 1275, fx2 = 1575, fy2 = 1725;  // frame corners, device pixels
    const int reach = 150, gap = 12;
    const struct
    {
        int x, y;
        bool vertical;
    } marks[] = {
        {fx1, fy1 - gap - reach / 2, true},  {fx1 - gap - reach / 2, fy1, false},
        {fx2, fy1 - gap - reach / 2, true},  {fx2 + gap + reach / 2, fy1, false},
        {fx1, fy2 + gap + reach / 2, true},  {fx1 - gap - reach / 2, fy2, false},
        {fx2, fy2 + gap + reach / 2, true},  {fx2 + gap + reach / 2, fy2, false},
    };
    for (const auto& m : marks) {
        EXPECT_LT(darkAcross(m.x, m.y, m.vertical), 160) << m.x << "," << m.y;
        // the gap next to the corner and the paper beyond the margin area stay white
        const int gx = m.vertical ? m.x : (m.x < fx1 ? fx1 - gap / 2 : fx2 + gap / 2);
        const int gy = m.vertical ? (m.y < fy1 ? fy1 - gap / 2 : fy2 + gap / 2) : m.y;
        EXPECT_GT(darkAcross(gx, gy, m.vertical), 230) << "gap at " << gx << "," << gy;
        const int bx = m.vertical ? m.x : (m.x < fx1 ? fx1 - reach - 10 : fx2 + reach + 10);
        const int by = m.vertical ? (m.y < fy1 ? fy1 - reach - 10 : fy2 + reach + 10) : m.y;
        EXPECT_GT(darkAcross(bx, by, m.vertical), 230) << "beyond at " << bx << "," << by;
    }
}

} // namespace

namespace {

// A background colour fills the printable area of a page-mode sheet under the copies, and shows
// through where the picture is transparent; the paper's margins stay white.
TEST_F(PrintJobTest, BackgroundFillsThePrintableAreaUnderThePicture)
{
    const unsigned rgba = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 13);
    PixelPlane plane(rgba, ChannelU8, ISize(300, 150));
    const unsigned char opaque[4] = {255, 0, 0, 255}, clear[4] = {0, 0, 255, 0};
    plane.fillRect(IRect(0, 0, 150, 150), opaque, PixelFormat(rgba, ChannelU8));
    plane.fillRect(IRect(150, 0, 300, 150), clear, PixelFormat(rgba, ChannelU8));
    const struct
    {
        QColor background;
    } cases[] = {{Qt::white}, {QColor(0, 255, 0)}, {QColor(0, 0, 0)}};
    for (const auto& c : cases) {
        makeFilter(DataStorage::DataPyramid(plane), 100);  // 3 x 1.5 in centred: (2.5, 4.25) in
        filter->params().bgrColor = DataStorage::ColorExchange(c.background);
        ASSERT_TRUE(print()) << c.background.name().toStdString();
        const QImage page = renderPdfPage(pdf, 1);
        ASSERT_FALSE(page.isNull());
        const std::string what = c.background.name().toStdString();
        EXPECT_LE(colourDistance(page.pixelColor(75, 75), Qt::white), 10) << what << " margin";
        EXPECT_LE(colourDistance(page.pixelColor(2325, 2925), Qt::white), 10) << what << " margin";
        EXPECT_LE(colourDistance(page.pixelColor(200, 200), c.background), 30) << what << " area";
        EXPECT_LE(colourDistance(page.pixelColor(2200, 2800), c.background), 30) << what << " area";
        EXPECT_LE(colourDistance(page.pixelColor(750 + 225, 1275 + 225), Qt::red), 30) << what << " picture";
        EXPECT_LE(colourDistance(page.pixelColor(750 + 675, 1275 + 225), c.background), 30) << what << " clear";
        filter.reset();
    }
}

} // namespace

namespace {

// Grey pictures with their own profile and a transparent part print their grey, whatever the
// sheet's pixel layout for them; the transparent part leaves the paper white.
TEST_F(PrintJobTest, GreyWithTransparencyPrintsItsGrey)
{
    DataStorage::cManagerCMM_Profile* manager = DataStorage::cManagerCMM_Profile::instance();
    ASSERT_TRUE(manager);
    const unsigned greyAlpha = (1u << 1) | (1u << 13);
    PixelPlane plane(greyAlpha, ChannelU8, ISize(200, 100));
    const unsigned char solid[2] = {0x60, 255}, clear[2] = {0, 0};
    plane.fillRect(IRect(0, 0, 100, 100), solid, PixelFormat(greyAlpha, ChannelU8));
    plane.fillRect(IRect(100, 0, 200, 100), clear, PixelFormat(greyAlpha, ChannelU8));
    for (const bool withProfile : {false, true}) {
        DataStorage::DataPyramid doc(plane);
        if (withProfile)
            doc.setProfile(manager->profile(manager->workingProfile(1)));
        makeFilter(doc, 100);  // 2 x 1 in centred: (3, 4.5) in
        ASSERT_TRUE(print()) << withProfile;
        const QImage page = renderPdfPage(pdf, 1);
        ASSERT_FALSE(page.isNull());
        const QColor grey = page.pixelColor(900 + 150, 1350 + 150);
        EXPECT_LE(colourDistance(grey, QColor(0x60, 0x60, 0x60)), 24)
            << withProfile << " " << grey.name().toStdString();
        EXPECT_LE(colourDistance(page.pixelColor(900 + 450, 1350 + 150), Qt::white), 10) << withProfile;
        filter.reset();
    }
}

} // namespace

namespace {

// A 200 x 100 picture of palette entry 1 of three.
DataStorage::DataPyramid indexedDocument()
{
    const uint32_t colours[3] = {0xff000000u, 0xff20a040u, 0xffffffffu};
    PixelPlane plane(1u << 12, ChannelU8, ISize(200, 100));
    plane.setPalette(DataPalette::ptr_t(new DataPalette(colours, 3)));
    const uchar entry = 1;
    plane.fillRect(IRect(0, 0, 200, 100), &entry, PixelFormat(1u << 12, ChannelU8));
    return DataStorage::DataPyramid(plane);
}

// Into the RGB output profile that the dialog names by default, pictures of every model with
// their own profile reach the sheet in their colour: the tile image the job draws is checked.
TEST(PrintJobLoop, EveryModelIntoTheRgbOutputProfile)
{
    OrvexTest::testApplication();
    DataStorage::cManagerCMM_Profile* manager = DataStorage::cManagerCMM_Profile::instance();
    ASSERT_TRUE(manager);
    const unsigned grey = 1u << 1, alpha = 1u << 13;
    const unsigned lab = (1u << 9) | (1u << 10) | (1u << 11);
    const unsigned cmyk = (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8);
    struct
    {
        DataStorage::DataPyramid doc;
        QColor expected;  // invalid: cyan ink, checked by its hue
        const char* what;
    } cases[] = {
        {typedDocument<uchar>(grey, ChannelU8, {0x60}), QColor(0x60, 0x60, 0x60), "grey"},
        {typedDocument<uchar>(grey | alpha, ChannelU8, {0x60, 0xff}), QColor(0x60, 0x60, 0x60), "grey, alpha"},
        {typedDocument<uchar>(lab, ChannelU8, {128, 128, 128}), QColor(119, 119, 119), "Lab grey"},
        {typedDocument<uchar>(cmyk, ChannelU8, {255, 0, 0, 0}), QColor(), "CMYK cyan"},
        {indexedDocument(), QColor(0x20, 0xa0, 0x40), "indexed"},
    };
    for (auto& c : cases) {
        const unsigned colours = c.doc.pixelFormat(DataStorage::ChannelMasks::Color).channelMask();
        c.doc.setProfile(manager->profile(manager->workingProfile(DataStorage::FormatColorModel(colours))));
        PrintDrawRecord record;
        QImage tile;
        PrintJob::Input in;
        in.source = &c.doc;
        in.documentDpi = DPoint(100, 100);
        in.params = centredSheet();
        in.outputProfile = manager->profile(manager->workingProfile(2));
        QColor got;
        DataStorage::ProgressData progress;
        PrintJob job(in, record, tile, [&](int command) {
            if (command == kDrawImage)
                got = tile.pixelColor(10, 10);
        });
        ASSERT_TRUE(job.run(progress)) << c.what;
        ASSERT_TRUE(got.isValid()) << c.what;
        if (c.expected.isValid())
            EXPECT_LE(colourDistance(got, c.expected), 24) << c.what << " " << got.name().toStdString();
        else
            EXPECT_LT(got.red() - got.blue(), -20) << c.what << " " << got.name().toStdString();
    }
}

} // namespace

namespace {

// A document of unequal resolutions across and down (a fax's 200 x 100 dpi) prints its poster
// sheets at its own size in both directions: every sheet shows its full share of the rows.
TEST_F(PrintJobTest, PosterOfUnequalResolutionsShowsEveryRow)
{
    const struct
    {
        double dpiX, dpiY;
    } cases[] = {{100, 100}, {100, 50}, {50, 100}};
    for (const auto& c : cases) {
        // 8 x 14 in whatever the resolutions: 2 x 2 sheets of 7 x 9 in at the top left
        makeFilter(quarterDocument(int(8 * c.dpiX), int(14 * c.dpiY)), 100);
        filter->setDocumentDpi(c.dpiX, c.dpiY);
        filter->takeDocumentGeometry();
        tPrintParams& p = filter->params();
        p.printMode = tPrintParams::Poster;
        p.placement = tPrintParams::TopLeft;
        filter->UpdateLayout(false, false);
        const std::string what = std::to_string(int(c.dpiX)) + " x " + std::to_string(int(c.dpiY));
        ASSERT_EQ(p.posterColumns, 2) << what;
        ASSERT_EQ(p.posterRows, 2) << what;
        ASSERT_TRUE(print()) << what;
        for (int sheet = 0; sheet < 4; ++sheet) {
            const int col = sheet % 2, row = sheet / 2;
            const QImage page = renderPdfPage(pdf, sheet + 1);
            ASSERT_FALSE(page.isNull());
            const QRect ink = inkBounds(page);
            EXPECT_LE(std::abs(ink.width() - (col == 0 ? 2100 : 300)), 3) << what << " sheet " << sheet;
            EXPECT_LE(std::abs(ink.height() - (row == 0 ? 2700 : 1500)), 3) << what << " sheet " << sheet;
            for (double dy = 0.25; dy < (row == 0 ? 9.0 : 5.0); dy += 0.5) {
                const double X = col * 7 + 0.5, Y = row * 9 + dy;
                if (std::abs(Y - 7) < 0.02)
                    continue;
                const QColor got = page.pixelColor(int(150 + 0.5 * 300), int(150 + dy * 300));
                EXPECT_LE(colourDistance(got, quarterColour(X, Y, 8, 14)), 60)
                    << what << " sheet " << sheet << " at " << dy << " " << got.name().toStdString();
            }
        }
        filter.reset();
    }
}

} // namespace

namespace {

// A page-mode copy of unequal resolutions across and down prints whole at its size, upright.
TEST_F(PrintJobTest, CopyOfUnequalResolutionsPrintsWhole)
{
    const struct
    {
        double dpiX, dpiY;
        int placement;
    } cases[] = {
        {100, 100, tPrintParams::Center}, {50, 100, tPrintParams::Center}, {100, 50, tPrintParams::Center},
        {50, 100, tPrintParams::BottomRight}, {200, 25, tPrintParams::TopLeft},
    };
    for (const auto& c : cases) {
        // 4 x 7 in whatever the resolutions
        makeFilter(quarterDocument(int(4 * c.dpiX), int(7 * c.dpiY)), 100);
        filter->setDocumentDpi(c.dpiX, c.dpiY);
        filter->takeDocumentGeometry();
        filter->params().placement = tPrintParams::moveMode(c.placement);
        const std::string what = std::to_string(int(c.dpiX)) + " x " + std::to_string(int(c.dpiY)) + " at " +
                                 std::to_string(c.placement);
        ASSERT_TRUE(print()) << what;
        const QImage page = renderPdfPage(pdf, 1);
        ASSERT_FALSE(page.isNull());
        QPoint at(150, 150);
        if (c.placement == tPrintParams::Center)
            at = QPoint(150 + (2100 - 1200) / 2, 150 + (2700 - 2100) / 2);
        else if (c.placement == tPrintParams::BottomRight)
            at = QPoint(2250 - 1200, 2850 - 2100);
        const QRect expected(at, QSize(1200, 2100));
        expectPlacedUpright(page, expected, what.c_str());
        filter.reset();
    }
}

} // namespace

namespace {

// A free placement puts the picture's block at its offset on the paper, whatever the area; a
// part outside the printable area is cut off at its edge.
TEST_F(PrintJobTest, FreePlacementStandsAtItsOffset)
{
    const struct
    {
        bool poster;
        DPoint offset;
        double frame;
        QRect expected;  // device pixels on the paper: the visible part
    } cases[] = {
        {false, {1.0, 2.0}, 0, QRect(300, 600, 900, 450)},
        {false, {6.0, 0.25}, 0, QRect(1800, 150, 450, 375)},  // past the right and top edges
        // a frame of 0.1 in: the block's corner is the frame's, the frame is cut at the area too
        {false, {0.9, 1.9}, 0.1, QRect(270, 570, 960, 510)},
        {false, {5.9, 0.15}, 0.1, QRect(1770, 150, 480, 405)},
        {true, {1.0, 2.0}, 0, QRect(300, 600, 900, 450)},
    };
    for (const auto& c : cases) {
        makeFilter(quarterDocument(300, 150), 100);  // 3 x 1.5 in
        tPrintParams& p = filter->params();
        p.placement = tPrintParams::Free;
        p.offset = c.offset;
        p.hasFrame = c.frame > 0;
        p.frameSize = c.frame;
        if (c.poster) {
            p.printMode = tPrintParams::Poster;
            filter->UpdateLayout(false, false);
        }
        const std::string what = std::to_string(c.offset.x) + (c.poster ? " poster" : " page");
        ASSERT_TRUE(print()) << what;
        const QImage page = renderPdfPage(pdf, 1);
        ASSERT_FALSE(page.isNull());
        const QRect ink = inkBounds(page);
        EXPECT_LE(std::abs(ink.left() - c.expected.left()), 2) << what;
        EXPECT_LE(std::abs(ink.top() - c.expected.top()), 2) << what;
        EXPECT_LE(std::abs(ink.width() - c.expected.width()), 3) << what;
        EXPECT_LE(std::abs(ink.height() - c.expected.height()), 3) << what;
        // the top-left quarter is red where it shows
        const int inside = 20 + int(c.frame * 300);
        const QColor corner = page.pixelColor(c.expected.left() + inside, c.expected.top() + inside);
        EXPECT_LE(colourDistance(corner, Qt::red), 60) << what;
        filter.reset();
    }
}

} // namespace
