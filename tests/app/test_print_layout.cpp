// The print layout's computations against values worked out by hand.
#include "app/print/PrintLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Orvex;
using namespace Orvex::PrintLayout;

// 254 dpi: one centimetre is 100 device pixels.
tPrintParams sheetCm(int rightMargin, int bottomMargin)
{
    tPrintParams p;
    p.dpi = 254;
    p.paperRect = IRect(0, 0, 2100, 2970);
    p.pageRect = IRect(50, 50, 2100 - rightMargin, 2970 - bottomMargin);
    p.defaultPageRect = p.pageRect;
    return p;
}

// 100 dpi, an 8 x 10 inch sheet printable to its edges.
tPrintParams sheetInches()
{
    tPrintParams p;
    p.dpi = 100;
    p.paperRect = IRect(0, 0, 800, 1000);
    p.pageRect = p.paperRect;
    p.defaultPageRect = p.pageRect;
    return p;
}

TEST(PrintLayout, GlueShrinksTheStepByWhatThePaperMarginDoesNotCover)
{
    struct Case
    {
        int rightMargin;  // device pixels, 100 per cm
        double glueCm;
        double fullCm;
        double stepCm;
    } cases[] = {
        {50, 2.0, 20.0, 18.5},   // 2 cm glue, 0.5 cm margin: 1.5 cm less
        {300, 2.0, 17.5, 17.5},  // a margin wider than the glue takes nothing
        {50, 30.0, 20.0, 20.0},  // glue wider than the printable width: step = full
    };
    for (const Case& c : cases) {
        tPrintParams p = sheetCm(c.rightMargin, 50);
        p.hasGlue = true;
        p.glueSize = c.glueCm / 2.54;
        EXPECT_NEAR(printableStep(p, false).w * 2.54, c.fullCm, 1e-9) << c.rightMargin << " " << c.glueCm;
        EXPECT_NEAR(printableStep(p, true).w * 2.54, c.stepCm, 1e-9) << c.rightMargin << " " << c.glueCm;
        p.hasGlue = false;
        EXPECT_NEAR(printableStep(p, true).w * 2.54, c.fullCm, 1e-9);
    }
}

TEST(PrintLayout, EmptyPrintableAreaGivesNothingToPrint)
{
    tPrintParams p = sheetInches();
    p.pageRect = IRect(300, 100, 300, 900);  // no width
    p.imageSize = {4, 2};
    EXPECT_EQ(printableStep(p, false), PrintSize());
    EXPECT_EQ(printableStep(p, true), PrintSize());
    p.placement = tPrintParams::Fit;
    EXPECT_EQ(effectiveScale(p), 0.0);
    // a poster over no area is one sheet, never a division by zero
    p.printMode = tPrintParams::Poster;
    p.placement = tPrintParams::Center;
    updatePosterGrid(p);
    EXPECT_EQ(p.posterColumns, 1);
    EXPECT_EQ(p.posterRows, 1);
    p.dpi = 0;
    EXPECT_EQ(printableStep(p, false), PrintSize());
}

TEST(PrintLayout, EffectiveScaleIsSinglePrecisionAndFitsTheGrid)
{
    tPrintParams p = sheetInches();
    p.imageSize = {4, 2};
    p.scale = 0.1;
    EXPECT_EQ(effectiveScale(p), 0.100000001490116119384765625);
    p.placement = tPrintParams::Fit;
    EXPECT_EQ(effectiveScale(p), 2.0);  // min(8 / 4, 10 / 2)
    // 2 x 3 copies, 0.5 in apart, 0.25 in frames: (8 - 0.5 - 1) / 8 = 0.8125, (10 - 1 - 1.5) / 6 = 1.25
    p.arrHor = 2;
    p.arrVer = 3;
    p.arrNum = 6;
    p.arrSpace = 0.5;
    p.hasFrame = true;
    p.frameSize = 0.25;
    EXPECT_EQ(effectiveScale(p), 0.8125);
    const PrintSize block = arrangementSize(p, {4 * 0.8125, 2 * 0.8125});
    EXPECT_DOUBLE_EQ(block.w, 8.0);    // (0.5 + 3.25) * 2 + 0.5
    EXPECT_DOUBLE_EQ(block.h, 7.375);  // (0.5 + 1.625) * 3 + 2 * 0.5
    // copy 5: column 1, row 2 of the block
    const DPoint at = copyOrigin(p, {1, 1}, {3.25, 1.625}, 5);
    EXPECT_DOUBLE_EQ(at.x, 1 + 0.25 + 1 * (3.25 + 0.5 + 0.5));
    EXPECT_DOUBLE_EQ(at.y, 1 + 0.25 + 2 * (1.625 + 0.5 + 0.5));
    p.imageSize = {0, 0};
    EXPECT_EQ(effectiveScale(p), 0.0);
}

TEST(PrintLayout, PlacementOriginOfEveryAnchor)
{
    tPrintParams p = sheetInches();
    p.offset = {-3, 5};
    const PrintRect area{1, 1, 9, 11};
    const PrintSize block{2, 4};
    const struct
    {
        int mode;
        double x, y;
    } cases[] = {{tPrintParams::Free, -3, 5},      {tPrintParams::Fit, 4, 4},        {tPrintParams::TopLeft, 1, 1},
                 {tPrintParams::TopCenter, 4, 1},  {tPrintParams::TopRight, 7, 1},   {tPrintParams::MiddleLeft, 1, 4},
                 {tPrintParams::Center, 4, 4},     {tPrintParams::MiddleRight, 7, 4}, {tPrintParams::BottomLeft, 1, 7},
                 {tPrintParams::BottomCenter, 4, 7}, {tPrintParams::BottomRight, 7, 7}, {11, 0, 0}};
    for (const auto& c : cases) {
        p.placement = tPrintParams::moveMode(c.mode);
        const DPoint o = placementOrigin(p, area, block);
        EXPECT_DOUBLE_EQ(o.x, c.x) << c.mode;
        EXPECT_DOUBLE_EQ(o.y, c.y) << c.mode;
    }
    // a poster measures from its whole printable extent; Free ignores both
    p.printMode = tPrintParams::Poster;
    p.posterColumns = 2;
    p.posterRows = 1;
    p.placement = tPrintParams::BottomRight;
    const DPoint o = placementOrigin(p, area, block);
    EXPECT_DOUBLE_EQ(o.x, 1 + 16 - 2);
    EXPECT_DOUBLE_EQ(o.y, 1 + 10 - 4);
    p.placement = tPrintParams::Free;
    EXPECT_DOUBLE_EQ(placementOrigin(p, area, block).x, -3);
}

TEST(PrintLayout, PosterGridOfAnAnchoredImage)
{
    const struct
    {
        double w, h;
        bool frame;
        int cols, rows;
    } cases[] = {
        {7, 9, true, 1, 1},      // exactly the printable size with 0.5 in frames: one sheet
        {7.01, 9, true, 2, 1},   // a little more: a second column
        {16, 10, false, 2, 1},   // two sheets across exactly
        {16.5, 25, false, 3, 3},
    };
    for (const auto& c : cases) {
        tPrintParams p = sheetInches();
        p.printMode = tPrintParams::Poster;
        p.imageSize = {c.w, c.h};
        p.hasFrame = c.frame;
        p.frameSize = 0.5;
        updatePosterGrid(p);
        EXPECT_EQ(p.posterColumns, c.cols) << c.w;
        EXPECT_EQ(p.posterRows, c.rows) << c.h;
        EXPECT_EQ(p.posterPages, c.cols * c.rows);
    }
}

TEST(PrintLayout, PosterFitTriesEveryColumnCountAndKeepsTheSmallerOnATie)
{
    // 16 x 10 in on 8 x 10 in sheets, 5 sheets asked for: 1 x 1 gives 8 in of width, 2 x 2 gives
    // 16 in, 3 x 1 ties at 16 and is not taken
    tPrintParams p = sheetInches();
    p.printMode = tPrintParams::Poster;
    p.placement = tPrintParams::Fit;
    p.imageSize = {16, 10};
    p.posterPages = 5;
    updatePosterGrid(p);
    EXPECT_EQ(p.posterColumns, 2);
    EXPECT_EQ(p.posterRows, 2);
    EXPECT_EQ(p.posterPages, 5);
    // a wide image takes columns and drops the rows it does not need, never below one
    p.imageSize = {8, 1};
    p.posterPages = 3;
    updatePosterGrid(p);
    EXPECT_EQ(p.posterColumns, 3);
    EXPECT_EQ(p.posterRows, 1);
}

TEST(PrintLayout, PosterOfTenThousandSheetsAndAVanishingStep)
{
    // 8 x 10 in sheets with 7.75 in of glue: steps of 0.25 x 2.25 in; 8 + 99 x 0.25 = 32.75 in and
    // 10 + 99 x 2.25 = 232.75 in need 100 x 100 sheets
    tPrintParams p = sheetInches();
    p.printMode = tPrintParams::Poster;
    p.hasGlue = true;
    p.glueSize = 7.75;
    p.imageSize = {32.75, 232.75};
    updatePosterGrid(p);
    EXPECT_EQ(p.posterColumns, 100);
    EXPECT_EQ(p.posterRows, 100);
    EXPECT_EQ(p.posterPages, 10000);
    const PrintSize area = posterArea(p, false);
    EXPECT_DOUBLE_EQ(area.w, 99 * 0.25 + 8);
    EXPECT_DOUBLE_EQ(area.h, 99 * 2.25 + 10);
    const PrintSize paper = posterArea(p, true);
    EXPECT_DOUBLE_EQ(paper.w, 800);
    EXPECT_DOUBLE_EQ(paper.h, 1000);
    // a step of almost nothing stops at the largest grid instead of overflowing
    p.glueSize = 8 - 1e-12;
    p.imageSize = {1e6, 1e6};
    updatePosterGrid(p);
    EXPECT_EQ(p.posterColumns, kMaxPosterSide);
    EXPECT_GE(p.posterPages, kMaxPosterSide);
}

TEST(PrintLayout, PosterSheetGeometryAndImageParts)
{
    // 10 x 10 in paper, 1 in margins: 8 x 8 in sheets; a 12 x 6 in image at the top left
    tPrintParams p;
    p.dpi = 100;
    p.paperRect = IRect(0, 0, 1000, 1000);
    p.pageRect = IRect(100, 100, 900, 900);
    p.defaultPageRect = p.pageRect;
    p.printMode = tPrintParams::Poster;
    p.placement = tPrintParams::TopLeft;
    p.imageSize = {12, 6};
    updatePosterGrid(p);
    ASSERT_EQ(p.posterColumns, 2);
    ASSERT_EQ(p.posterRows, 1);
    const PrintSize full = printableStep(p, false);
    const PrintSize copy{12, 6};
    const DPoint origin = placementOrigin(p, pageArea(p), copy);
    EXPECT_DOUBLE_EQ(origin.x, 1);
    const PosterSheet s0 = posterPageGeometry(p, 0, 0, full, full, copy, origin, true);
    EXPECT_EQ(s0.sheet, (PrintRect{1, 1, 9, 9}));
    EXPECT_EQ(s0.image, (PrintRect{1, 1, 9, 7}));
    const PosterSheet s1 = posterPageGeometry(p, 1, 0, full, full, copy, origin, true);
    EXPECT_EQ(s1.image, (PrintRect{1, 1, 5, 7}));
    EXPECT_EQ(s1.area, (PrintRect{1, 1, 5.5, 7.5}));  // the printable area near the frame
    const PosterSheet w1 = posterPageGeometry(p, 1, 0, full, full, copy, origin, false);
    EXPECT_EQ(w1.image, (PrintRect{11, 1, 15, 7}));  // the second sheet of the whole poster
    EXPECT_EQ(posterImagePart(p, 0, 0, full, full, copy, origin), (PrintRect{0, 0, 8, 6}));
    EXPECT_EQ(posterImagePart(p, 1, 0, full, full, copy, origin), (PrintRect{8, 0, 12, 6}));
}

TEST(PrintLayout, CutMarksOnlyWhereTheGapFits)
{
    std::vector<DPoint> lines;
    cutMarks(lines, {2, 2, 8, 8}, {0, 0, 10, 10}, {1, 1});
    ASSERT_EQ(lines.size(), 16u);
    const DPoint expected[] = {{2, 1}, {2, 0}, {1, 2}, {0, 2},  {8, 1}, {8, 0}, {9, 2}, {10, 2},
                               {2, 9}, {2, 10}, {1, 8}, {0, 8}, {8, 9}, {8, 10}, {9, 8}, {10, 8}};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].x, expected[i].x) << i;
        EXPECT_EQ(lines[i].y, expected[i].y) << i;
    }
    // a frame on the area's left edge: no marks at the left corners
    cutMarks(lines, {0, 2, 8, 8}, {0, 0, 10, 10}, {1, 1});
    EXPECT_EQ(lines.size(), 8u);
    // closer to the right edge than the gap: a mark there would run back over the frame
    cutMarks(lines, {2, 2, 9.5, 8}, {0, 0, 10, 10}, {1, 1});
    EXPECT_EQ(lines.size(), 8u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_LE(lines[i].x, 2.0) << i;
    cutMarks(lines, {0, 0, 10, 10}, {0, 0, 10, 10}, {1, 1});
    EXPECT_TRUE(lines.empty());
}

TEST(PrintLayout, Units)
{
    EXPECT_DOUBLE_EQ(toUnit(1, 0), 2.54);
    EXPECT_DOUBLE_EQ(toUnit(1, 1), 25.4);
    EXPECT_DOUBLE_EQ(toUnit(1, 2), 1);
    for (int unit = 0; unit < 3; ++unit)
        EXPECT_DOUBLE_EQ(fromUnit(toUnit(0.75, unit), unit), 0.75);
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
}

} // namespace
