// The paper preview and its placement tool, and what attaching the document does to the layout.
#include "app/PrintFilterCommon.h"
#include "app/print/PrintAnimation.h"
#include "gpu/viewport/FastViewport.h"
#include "app/print/PrintPlacementTool.h"
#include "app/print/PrintLayout.h"
#include "app/print/PrintPreview.h"
#include "app_test_support.h"
#include "print_test_support.h"
#include "storage/PixelPlane.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace Orvex;
using namespace OrvexTest;

QImage redDocument()
{
    testApplication();  // fonts and images need the application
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

TEST(PrintPreview, PosterSheetsShowTheirCutMarks)
{
    // 10 x 10 in paper, 1 in margins, 12 x 6 in with 0.25 in frames centred on two sheets: the
    // first sheet's frame starts at (2.75, 1.75) in, 0.5 in inside the area on the left and top
    tPrintParams p;
    p.dpi = 100;
    p.paperRect = IRect(0, 0, 1000, 1000);
    p.pageRect = IRect(100, 100, 900, 900);
    p.defaultPageRect = p.pageRect;
    p.printMode = tPrintParams::Poster;
    p.imageSize = {12, 6};
    p.hasFrame = true;
    p.frameSize = 0.25;
    p.isCutLines = true;
    PrintLayout::updatePosterGrid(p);
    ASSERT_EQ(p.posterColumns, 2);
    ASSERT_EQ(p.posterRows, 1);
    const QImage with = PrintPreview::renderPreview(p, redDocument(), 10);
    p.isPageNum = true;
    EXPECT_FALSE(PrintPreview::renderPreview(p, redDocument(), 60).isNull());
    p.isPageNum = false;
    p.isCutLines = false;
    const QImage without = PrintPreview::renderPreview(p, redDocument(), 10);
    ASSERT_EQ(with.size(), QSize(200, 100));
    // the top-left mark runs up from 0.03 in above the frame's corner at x = 27.5 px to the area
    const int darkest = std::min(qGray(with.pixel(27, 14)), qGray(with.pixel(28, 14)));
    EXPECT_LT(darkest, 200);
    EXPECT_EQ(without.pixel(27, 14), qRgb(255, 255, 255));
    EXPECT_EQ(without.pixel(28, 14), qRgb(255, 255, 255));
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
    // another placement keeps the rest of the layout (the dragged offset too) and places the
    // block as that placement does from scratch
    tool.SetMoveMode(tPrintParams::Fit);
    EXPECT_EQ(tool.params().placement, tPrintParams::Fit);
    EXPECT_DOUBLE_EQ(tool.params().offset.x, offset.x);
    const PrintRect byMode = tool.blockRect();
    tPrintParams fit = centredSheet();
    fit.placement = tPrintParams::Fit;
    tool.SetParams(fit, 50);
    const PrintRect fitted = tool.blockRect();
    EXPECT_DOUBLE_EQ(byMode.x1, fitted.x1);
    EXPECT_DOUBLE_EQ(byMode.y2, fitted.y2);
    tool.pressAt({(fitted.x1 + fitted.x2) / 2, (fitted.y1 + fitted.y2) / 2});
    EXPECT_FALSE(tool.isDragging());
    tPrintParams poster = centredSheet();
    poster.printMode = tPrintParams::Poster;
    tool.SetParams(poster, 50);
    tool.pressAt({200, 250});
    EXPECT_FALSE(tool.isDragging());
}

TEST(PrintPlacementTool, CornersScaleTheBlockAndEdgesMoveTheMargins)
{
    DataView::PrintPlacementTool tool;
    tool.SetParams(centredSheet(), 50);  // block (150, 225) - (250, 275)
    std::vector<double> scales;
    std::vector<DPoint> moves;
    std::vector<IRect> pages;
    QObject::connect(&tool, &DataView::PrintPlacementTool::ScaleChanged, [&](double s) { scales.push_back(s); });
    QObject::connect(&tool, &DataView::PrintPlacementTool::UserMove, [&](DPoint o) { moves.push_back(o); });
    QObject::connect(&tool, &DataView::PrintPlacementTool::PageChanged, [&](IRect r) { pages.push_back(r); });
    EXPECT_EQ(tool.HitTest({250, 275}), 2 | 0x20 | 0x80);
    EXPECT_EQ(tool.HitTest({150, 225}), 2 | 0x10 | 0x40);
    EXPECT_EQ(tool.HitTest({200, 250}), 1);
    EXPECT_EQ(tool.HitTest({250, 250}), 2 | 0x20);
    EXPECT_EQ(tool.HitTest({200, 225}), 2 | 0x40);
    EXPECT_EQ(tool.HitTest({25, 300}), 3 | 0x10);
    EXPECT_EQ(tool.HitTest({100, 100}), 0);
    const struct
    {
        DPoint press, to;
        double scale;
        DPoint offset;
    } drags[] = {
        {{250, 275}, {300, 300}, 1.5, {3, 4.5}},  // bottom-right out: 150 px wide, the top left stays
        {{150, 225}, {200, 250}, 0.5, {4, 5}},    // top-left in: 50 px wide about the bottom right
        {{250, 275}, {100, 100}, 0.2, {3, 4.5}},  // never below 10 px: 20 x 10 px
        {{250, 250}, {300, 250}, 1.5, {3, 4.25}}, // the right edge: 150 x 75 about the middle line
        {{200, 225}, {200, 200}, 1.5, {2.5, 4}},  // the top edge: 75 px high about the centre
    };
    for (const auto& d : drags) {
        tool.SetParams(centredSheet(), 50);
        scales.clear();
        moves.clear();
        tool.pressAt(d.press);
        tool.dragTo(d.to);
        tool.release();
        ASSERT_EQ(scales.size(), 1u);
        EXPECT_DOUBLE_EQ(scales[0], d.scale);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_DOUBLE_EQ(moves[0].x, d.offset.x);
        EXPECT_DOUBLE_EQ(moves[0].y, d.offset.y);
    }
    // the printable area's left edge, 0.5 in to the right; then far beyond the paper
    tool.SetParams(centredSheet(), 50);
    tool.pressAt({25, 300});
    tool.dragTo({50, 300});
    tool.dragTo({-100, 300});
    tool.release();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], IRect(100, 50, 750, 950));
    EXPECT_EQ(pages[1], IRect(0, 50, 750, 950));
    EXPECT_TRUE(scales.empty() || scales.size() == 1u);
    // Fit: the block stays, the margins still move
    tPrintParams fit = centredSheet();
    fit.placement = tPrintParams::Fit;
    tool.SetParams(fit, 50);
    const PrintRect b = tool.blockRect();
    EXPECT_EQ(tool.HitTest({(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2}), 0);
    EXPECT_EQ(tool.HitTest({25, 300}) & 0xF, 3);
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
    // the paper shows that grey where it prints, as the job prints it
    filter.UpdatePaper();
    ASSERT_GT(filter.paperPyramid().levelCount(), 0);
    QImage paper;
    ASSERT_TRUE(DataStorage::PixelPlane::makeQImage(paper, DataStorage::ProfilePtr(),
                                                    DataStorage::PixelPlane(filter.paperPyramid()), true));
    // centred on the printable area, fitted to it since the first document
    const tPrintParams& p = filter.params();
    const double k = filter.previewResolution() / p.dpi;
    const QPoint centre(int((p.pageRect.left + p.pageRect.right) * 0.5 * k),
                        int((p.pageRect.top + p.pageRect.bottom) * 0.5 * k));
    ASSERT_TRUE(paper.rect().contains(centre));
    EXPECT_NEAR(qGray(paper.pixel(centre)), 200, 3);
    filter.DetachViews();
}

} // namespace

namespace {

TEST(PrintAnimation, TwiceThroughTheFramesThenItStops)
{
    testApplication();
    GPU::FastViewport viewport;
    PrintAnimation animation;
    animation.attach(&viewport);
    animation.start();
    EXPECT_TRUE(animation.isRunning());
    EXPECT_EQ(animation.shownFrame(), 1);
    for (int tick = 1; tick < PrintAnimation::kTicks; ++tick) {
        animation.nextFrame(true);
        ASSERT_EQ(animation.shownFrame(), tick % 22 + 1) << tick;
    }
    // a redraw (a resize or zoom of the view) does not advance
    animation.nextFrame(false);
    EXPECT_EQ(animation.shownFrame(), 22);
    animation.nextFrame(true);  // the 44th tick
    EXPECT_FALSE(animation.isRunning());
    EXPECT_EQ(animation.shownFrame(), 0);
    // a new start begins at the first frame again
    animation.start();
    animation.nextFrame(true);
    animation.start();
    EXPECT_EQ(animation.ticks(), 0);
    EXPECT_EQ(animation.shownFrame(), 1);
    animation.detach();
    EXPECT_FALSE(animation.isRunning());
}

} // namespace

namespace {

// Lengths beyond any sheet, as hand-edited settings give them, draw a preview of the paper
// (with what falls on it) and a poster grid of bounded size; nothing overflows.
TEST(PrintPreview, LengthsBeyondAnySheet)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        int mode, placement;
        double scale, frame, space;
        DPoint offset;
        const char* what;
    } cases[] = {
        {tPrintParams::Page, tPrintParams::Center, 1e9, 0, 0, {}, "scale 1e9"},
        {tPrintParams::Page, tPrintParams::Center, nan, 0, 0, {}, "scale NaN"},
        {tPrintParams::Page, tPrintParams::Fit, 1.0, 1e12, 0, {}, "fitted, frame 1e12 in"},
        {tPrintParams::Page, tPrintParams::Center, 1.0, 0.1, 1e300, {}, "spacing 1e300 in"},
        {tPrintParams::Page, tPrintParams::Free, 1.0, 0.1, 0, {1e300, -1e300}, "offset 1e300 in"},
        {tPrintParams::Poster, tPrintParams::TopLeft, 1e9, 0.1, 0, {}, "poster of scale 1e9"},
        {tPrintParams::Poster, tPrintParams::Center, 1.0, 1e12, 0, {}, "poster, frame 1e12 in"},
        {tPrintParams::Poster, tPrintParams::Free, 1.0, 0.1, 0, {-1e300, 1e300}, "poster, offset 1e300 in"},
    };
    for (const auto& c : cases) {
        tPrintParams p = centredSheet();
        p.printMode = c.mode;
        p.placement = tPrintParams::moveMode(c.placement);
        p.scale = c.scale;
        p.hasFrame = true;
        p.frameSize = c.frame;
        p.arrNum = 2;
        p.arrHor = 2;
        p.arrSpace = c.space;
        p.offset = c.offset;
        p.isCutLines = true;
        p.isPageNum = true;
        PrintLayout::updatePosterGrid(p);
        EXPECT_LE(p.posterColumns, PrintLayout::kMaxPosterSide) << c.what;
        EXPECT_LE(p.posterRows, PrintLayout::kMaxPosterSide) << c.what;
        const QImage preview = PrintPreview::renderPreview(p, redDocument(), 20);
        if (c.mode == tPrintParams::Page) {
            EXPECT_EQ(preview.size(), QSize(160, 200)) << c.what;
        }
    }
}

} // namespace
