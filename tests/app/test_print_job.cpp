// The print job end to end: the filter's worker lays the document out, the GUI thread draws on a
// PDF printer at 300 dpi, and pdftoppm renders the PDF back; the image must stand where the layout
// computed by hand puts it, within one device pixel, on the right number of sheets.
#include "app/print/PrintFilterCore.h"
#include "app/print/PrintJob.h"
#include "app/print/PrintLayout.h"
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
