// The paper preview and its placement tool, and what attaching the document does to the layout.
#include "app/PrintFilterCommon.h"
#include "app/print/PrintPlacementTool.h"
#include "app/print/PrintPreview.h"
#include "app_test_support.h"
#include "print_test_support.h"
#include "storage/PixelPlane.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace Orvex;
using namespace OrvexTest;

// 8 x 10 in paper at 100 dpi, half-inch margins, a 2 x 1 in image in the centre.
tPrintParams centredSheet()
{
    tPrintParams p;
    p.dpi = 100;
    p.paperRect = IRect(0, 0, 800, 1000);
    p.pageRect = IRect(50, 50, 750, 950);
    p.defaultPageRect = p.pageRect;
    p.imageSize = {2, 1};
    return p;
}

QImage redDocument()
{
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

TEST(PrintPreview, PaperShowsTheImageWhereItPrints)
{
    // at 50 px per inch: paper 400 x 500, the image at (3, 4.5) in = (150, 225), 100 x 50 px
    const QImage preview = PrintPreview::renderPreview(centredSheet(), redDocument(), 50);
    ASSERT_EQ(preview.size(), QSize(400, 500));
    EXPECT_EQ(preview.pixel(200, 250), qRgb(255, 0, 0));
    EXPECT_EQ(preview.pixel(152, 227), qRgb(255, 0, 0));
    EXPECT_EQ(preview.pixel(147, 250), qRgb(255, 255, 255));
    EXPECT_EQ(preview.pixel(253, 250), qRgb(255, 255, 255));
    EXPECT_EQ(preview.pixel(100, 100), qRgb(255, 255, 255));
    // a background colour fills the printable area only
    tPrintParams p = centredSheet();
    p.bgrColor = QColor(0, 255, 0);
    const QImage green = PrintPreview::renderPreview(p, redDocument(), 50);
    EXPECT_EQ(green.pixel(100, 100), qRgb(0, 255, 0));
    EXPECT_EQ(green.pixel(10, 10), qRgb(255, 255, 255));
    // no sheet, no preview
    p.dpi = 0;
    EXPECT_TRUE(PrintPreview::renderPreview(p, redDocument(), 50).isNull());
}

TEST(PrintPreview, TenThousandSheetsStayWithinTheLargestPreview)
{
    tPrintParams p = centredSheet();
    p.pageRect = p.paperRect;
    p.printMode = tPrintParams::Poster;
    p.posterColumns = 100;
    p.posterRows = 100;
    // 800 x 1000 in of paper: drawn at 4.096 px per inch, not at the screen's 96
    EXPECT_DOUBLE_EQ(PrintPreview::previewResolution(p, 96), 4.096);
    const QImage preview = PrintPreview::renderPreview(p, redDocument(), 96);
    ASSERT_FALSE(preview.isNull());
    EXPECT_LE(std::max(preview.width(), preview.height()), PrintPreview::kMaxPreviewSide);
}

TEST(PrintPlacementTool, DraggingTheBlockMakesThePlacementFree)
{
    DataView::PrintPlacementTool tool;
    tool.SetParams(centredSheet(), 50);
    const PrintRect block = tool.blockRect();
    EXPECT_DOUBLE_EQ(block.x1, 150);
    EXPECT_DOUBLE_EQ(block.y1, 225);
    EXPECT_DOUBLE_EQ(block.x2, 250);
    std::vector<DPoint> moved;
    QObject::connect(&tool, &DataView::PrintPlacementTool::UserMove, [&moved](DPoint o) { moved.push_back(o); });
    tool.pressAt({200, 250});
    ASSERT_TRUE(tool.isDragging());
    tool.dragTo({250, 275});
    ASSERT_EQ(moved.size(), 1u);
    const DPoint offset = moved.back();
    EXPECT_DOUBLE_EQ(offset.x, 4.0);  // (150 + 50) / 50
    EXPECT_DOUBLE_EQ(offset.y, 5.0);  // (225 + 25) / 50
    EXPECT_EQ(tool.params().placement, tPrintParams::Free);
    tool.release();
    EXPECT_FALSE(tool.isDragging());
    // outside the block, in Fit and on a poster nothing moves
    tool.pressAt({20, 20});
    EXPECT_FALSE(tool.isDragging());
    tPrintParams fit = centredSheet();
    fit.placement = tPrintParams::Fit;
    tool.SetParams(fit, 50);
    const PrintRect fitted = tool.blockRect();
    tool.pressAt({(fitted.x1 + fitted.x2) / 2, (fitted.y1 + fitted.y2) / 2});
    EXPECT_FALSE(tool.isDragging());
    tPrintParams poster = centredSheet();
    poster.printMode = tPrintParams::Poster;
    tool.SetParams(poster, 50);
    tool.pressAt({200, 250});
    EXPECT_FALSE(tool.isDragging());
}

TEST(PrintFilterAttach, ALargeDocumentStartsFittedAndAMaskPrintsAsGrey)
{
    testApplication();
    PrintFilterCommon filter(nullptr);
    // 3000 x 1000 px at 72 dpi: 41.7 in, wider than the default 21 in sheet
    filter.AttachViews(solidDocument(3000, 1000, Qt::red), nullptr, nullptr);
    EXPECT_EQ(filter.params().placement, tPrintParams::Fit);
    EXPECT_DOUBLE_EQ(filter.savedScale(), 1.0);
    EXPECT_TRUE(filter.isAttached());
    filter.DetachViews();
    EXPECT_FALSE(filter.isAttached());
    EXPECT_EQ(filter.sourcePyramid().levelCount(), 0);

    // a composite of an alpha channel only
    DataStorage::PixelPlane alpha(1u << 13, DataStorage::ChannelU8, ISize(40, 30));
    const unsigned char v = 200;
    alpha.fillRect(IRect(0, 0, 40, 30), &v, DataStorage::PixelFormat(1u << 13, DataStorage::ChannelU8));
    filter.AttachViews(DataStorage::DataPyramid(alpha), nullptr, nullptr);
    ASSERT_GT(filter.sourcePyramid().levelCount(), 0);
    EXPECT_TRUE(filter.sourcePyramid().hasChannel(1));
    EXPECT_FALSE(filter.sourcePyramid().hasChannel(13));
    const DataStorage::PixelPlane grey(filter.sourcePyramid());
    QImage image;
    ASSERT_TRUE(DataStorage::PixelPlane::makeQImage(image, DataStorage::ProfilePtr(), grey, false));
    EXPECT_NEAR(qGray(image.pixel(5, 5)), 200, 2);
    filter.DetachViews();
}

} // namespace
