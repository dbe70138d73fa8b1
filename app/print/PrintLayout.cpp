/*
 * Works out the geometry of a print in inches: how large a copy is, where it goes on the page and
 * how a poster is divided into sheets. The functions keep no state and take their results from the
 * parameters passed in; updatePosterGrid alone writes to them. effectiveScale gives the copy size,
 * arrangementSize the block around it and placementOrigin its corner, from which copyOrigin or the
 * poster functions derive single positions. Poster code must use the same full and step sizes
 * throughout, or image, frame and marks drift apart between sheets.
 */
#include "app/print/PrintLayout.h"

#include <algorithm>
#include <cmath>

namespace Orvex {

bool tPrintParams::whiteBackground() const
{
    // Alpha counts too, so a transparent white is treated as a coloured background.
    return bgrColor.toQColor() == QColor(255, 255, 255, 255);
}

namespace PrintLayout {

namespace {

PrintSize paperSize(const tPrintParams& p)
{
    if (p.dpi <= 0)
        return {};
    return {double(p.paperRect.width()) / p.dpi, double(p.paperRect.height()) / p.dpi};
}

// cols and rows of the block: the page grid in page mode, one copy on a poster
void blockGrid(const tPrintParams& p, int& cols, int& rows)
{
    // At least 1 either way, so the grid can be used as a divisor.
    cols = p.isPoster() ? 1 : std::max(1, p.arrHor);
    rows = p.isPoster() ? 1 : std::max(1, p.arrVer);
}

// Start of a span of the given size centred between c and b. From 0.25 to 8.25 a size of 4 starts
// at 2.25; a span larger than the room starts before c.
double centred(double c, double b, double size)
{
    return (b - c) * 0.5 + c - size * 0.5;
}

// Sheets needed along one axis when the last one counts in full and the others by step. For 20
// inches with full 8 and step 7.5: ceil(12 / 7.5) + 1 = 3, which covers 2 * 7.5 + 8 = 23.
int sheetsFor(double need, double full, double step)
{
    if (full >= need)
        return 1;
    // Written as a negation so that NaN is caught as well as zero and negative steps.
    if (!(step > 0.0))
        return 1;
    const double n = std::ceil((need - full) / step) + 1.0;
    // The limit is applied while the count is still a double, as converting a huge or infinite
    // value to int is undefined.
    if (!(n < kMaxPosterSide))
        return kMaxPosterSide;
    return std::max(1, int(n));
}

} // namespace

// Printable size of a sheet in inches, or with glue the distance between neighbouring sheets. An
// empty size tells callers that nothing can be printed.
PrintSize printableStep(const tPrintParams& p, bool withGlue)
{
    if (p.dpi <= 0)
        return {};
    const double w = double(p.pageRect.width()) / p.dpi;
    const double h = double(p.pageRect.height()) / p.dpi;
    if (w <= 0.0 || h <= 0.0)
        return {};
    if (!withGlue || !p.hasGlue)
        return {w, h};
    // The unprintable margin at the right already serves as part of the glue strip, so just the
    // remainder is taken from the printable width. A width of 8 with glue 0.5 and margin 0.25
    // gives 7.75; a margin as wide as the strip costs nothing.
    const double gw = w - std::max(0.0, p.glueSize - double(p.paperRect.right - p.pageRect.right) / p.dpi);
    const double gh = h - std::max(0.0, p.glueSize - double(p.paperRect.bottom - p.pageRect.bottom) / p.dpi);
    // A glue strip that would use up the sheet in either direction is ignored in both, which keeps
    // the step positive.
    if (gw > 0.0 && gh > 0.0)
        return {gw, gh};
    return {w, h};
}

PrintSize posterArea(const tPrintParams& p, bool wholePaper)
{
    if (wholePaper && p.isPoster()) {
        const PrintSize paper = paperSize(p);
        return {p.posterColumns * paper.w, p.posterRows * paper.h};
    }
    const PrintSize full = printableStep(p, false);
    if (p.hasGlue) {
        const PrintSize step = printableStep(p, true);
        // The last column and row have no neighbour to be glued to and count in full: three
        // columns with step 7.75 and full 8 make 23.5 inches.
        return {(p.posterColumns - 1) * step.w + full.w, (p.posterRows - 1) * step.h + full.h};
    }
    return {p.posterColumns * full.w, p.posterRows * full.h};
}

double effectiveScale(const tPrintParams& p)
{
    // The fixed scale is rounded to float precision, the same as the fitted one below.
    if (p.placement != tPrintParams::Fit)
        return double(float(p.scale));
    int cols = 1;
    int rows = 1;
    blockGrid(p, cols, rows);
    const double f = p.frameWidth();
    const PrintSize area = p.isPoster() ? posterArea(p, false) : printableStep(p, false);
    // Gaps and frames keep their size whatever the scale, so they are taken off before dividing.
    // Two columns with a gap of 0.5 on 8 inches leave 7.5, which for an image 3 inches wide gives
    // 7.5 / 6 = 1.25.
    const double sW = (area.w - (cols - 1) * p.arrSpace - cols * 2 * f) / (cols * p.imageSize.w);
    const double sH = (area.h - (rows - 1) * p.arrSpace - rows * 2 * f) / (rows * p.imageSize.h);
    // The tighter axis decides, so the block fits in both directions with its proportions kept.
    const float s = float(std::min(sW, sH));
    // an image of no size or an empty area give no finite scale: nothing to print
    if (!(s > 0.0f) || !std::isfinite(s))
        return 0.0;
    return double(s);
}

// Counterpart of the fit above: a frame on both sides of each copy, gaps just between copies. Two
// copies of 3.75 with a gap of 0.5 and no frame give back the 8 inches.
PrintSize arrangementSize(const tPrintParams& p, const PrintSize& copy)
{
    int cols = 1;
    int rows = 1;
    blockGrid(p, cols, rows);
    const double f = p.frameWidth();
    return {(2 * f + copy.w) * cols + (cols - 1) * p.arrSpace, (2 * f + copy.h) * rows + (rows - 1) * p.arrSpace};
}

PrintRect pageArea(const tPrintParams& p)
{
    if (p.dpi <= 0)
        return {};
    const double d = p.dpi;
    return {p.pageRect.left / d, p.pageRect.top / d, p.pageRect.right / d, p.pageRect.bottom / d};
}

// Returns the top left corner of the block, frame included. A block larger than the area is not
// held back, so right, bottom and centred placements can start before the area's corner.
DPoint placementOrigin(const tPrintParams& p, const PrintRect& area, const PrintSize& block)
{
    const double cx = area.x1;
    const double cy = area.y1;
    double bx = area.x2;
    double by = area.y2;
    // A poster is placed on the joined area of its sheets, which begins at the first sheet's
    // printable corner.
    if (p.isPoster()) {
        const PrintSize poster = posterArea(p, false);
        bx = cx + poster.w;
        by = cy + poster.h;
    }
    const double w = block.w;
    const double h = block.h;
    switch (p.placement) {
    // The offset is taken as it is, without adding the corner of the printable area.
    case tPrintParams::Free: return p.offset;
    case tPrintParams::TopLeft: return {cx, cy};
    case tPrintParams::TopCenter: return {centred(cx, bx, w), cy};
    case tPrintParams::TopRight: return {bx - w, cy};
    case tPrintParams::MiddleLeft: return {cx, centred(cy, by, h)};
    case tPrintParams::Fit:
    case tPrintParams::Center: return {centred(cx, bx, w), centred(cy, by, h)};
    case tPrintParams::MiddleRight: return {bx - w, centred(cy, by, h)};
    case tPrintParams::BottomLeft: return {cx, by - h};
    case tPrintParams::BottomCenter: return {centred(cx, bx, w), by - h};
    case tPrintParams::BottomRight: return {bx - w, by - h};
    }
    return {0.0, 0.0};
}

// Copies fill the grid row by row: with three columns, copy 4 stands in column 1 of row 1. The
// result is the corner of the image itself, hence the added frame width.
DPoint copyOrigin(const tPrintParams& p, const DPoint& blockOrigin, const PrintSize& copy, int i)
{
    const int cols = std::max(1, p.arrHor);
    const double f = p.frameWidth();
    return {blockOrigin.x + f + (i % cols) * (copy.w + 2 * f + p.arrSpace),
            blockOrigin.y + f + (i / cols) * (copy.h + 2 * f + p.arrSpace)};
}

// Writes the number of columns and rows. With Fit, posterPages is the most sheets allowed and
// stays as it is; otherwise the scale is fixed and posterPages is computed from the grid.
void updatePosterGrid(tPrintParams& p)
{
    const double fr = p.hasFrame ? 2 * p.frameSize : 0.0;
    const double W = p.imageSize.w * p.scale;
    const double H = p.imageSize.h * p.scale;
    const PrintSize full = printableStep(p, false);
    const PrintSize step = printableStep(p, true);
    if (full.w <= 0.0 || full.h <= 0.0 || !(W > 0.0) || !(H > 0.0)) {
        // nothing can be laid out: one sheet
        p.posterColumns = 1;
        p.posterRows = 1;
        if (p.placement != tPrintParams::Fit)
            p.posterPages = 1;
        return;
    }
    // Tries each column count with as many rows as the limit allows and keeps the widest print.
    // Four sheets of 8 x 10 without glue or frame, for a 16 x 8 image, print 8, 16, 20 and 20
    // inches wide, so three columns by one row win.
    if (p.placement == tPrintParams::Fit) {
        const int n = std::max(1, p.posterPages);
        p.posterColumns = 1;
        p.posterRows = 1;
        double best = 0.0;
        for (int c = 1; c <= n; ++c) {
            int r = n / c;
            const double k = std::min(((c - 1) * step.w + full.w - fr) / W, ((r - 1) * step.h + full.h - fr) / H);
            // The current scale cancels out of W * k, so it does not influence the choice. Being
            // strict, the comparison leaves ties to the smaller number of columns.
            if (W * k > best) {
                p.posterColumns = c;
                // Drops rows that the limiting width leaves unused, as long as the remaining
                // height still allows more than k.
                while (r > 1 && ((r - 2) * step.h + full.h - fr) / H > k)
                    --r;
                p.posterRows = r;
                best = W * k;
            }
        }
        return;
    }
    p.posterColumns = sheetsFor(W + fr, full.w, step.w);
    p.posterRows = sheetsFor(H + fr, full.h, step.h);
    // Multiplied as long long and limited to the largest int, so the product cannot overflow.
    p.posterPages = int(std::min<long long>(int(0x7fffffff), (long long)p.posterColumns * p.posterRows));
}

// An empty a comes back unchanged. Rectangles that lie apart give crossed edges, so callers have
// to test the result with isEmpty.
PrintRect intersectRect(const PrintRect& a, const PrintRect& b)
{
    if (a.isEmpty())
        return a;
    return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

// An empty rectangle adds nothing; otherwise its coordinates would stretch the union.
PrintRect uniteRect(const PrintRect& a, const PrintRect& b)
{
    if (b.isEmpty())
        return a;
    if (a.isEmpty())
        return b;
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

PosterSheet posterPageGeometry(const tPrintParams& p, int column, int row, const PrintSize& full,
                               const PrintSize& step, const PrintSize& copy, const DPoint& blockOrigin,
                               bool zeroOrigin)
{
    const double d = p.dpi > 0 ? p.dpi : 1;
    const PrintSize paper = paperSize(p);
    // With zeroOrigin the sheet has its own coordinates, as printing needs; without it the sheets
    // are set out side by side at paper size.
    const DPoint a = zeroOrigin ? DPoint(0.0, 0.0) : DPoint(column * paper.w, row * paper.h);
    // Sheets before the last stop at the step and leave the glue strip blank, because the next
    // sheet covers it.
    const double pw = column == p.posterColumns - 1 ? full.w : step.w;
    const double ph = row == p.posterRows - 1 ? full.h : step.h;
    const double f = p.frameWidth();
    PosterSheet g;
    g.sheet.x1 = p.pageRect.left / d + a.x;
    g.sheet.y1 = p.pageRect.top / d + a.y;
    g.sheet.x2 = g.sheet.x1 + pw;
    g.sheet.y2 = g.sheet.y1 + ph;
    // Moves the whole copy back by the sheets already passed, then cuts it to this sheet. With
    // origin 0.25, step 7.75 and no frame, the copy starts at -7.5 on column 1.
    g.image.x1 = a.x + blockOrigin.x - (column * step.w - f);
    g.image.y1 = a.y + blockOrigin.y - (row * step.h - f);
    g.image.x2 = g.image.x1 + copy.w;
    g.image.y2 = g.image.y1 + copy.h;
    g.image = intersectRect(g.image, g.sheet);
    g.frame.x1 = a.x + blockOrigin.x - column * step.w;
    g.frame.y1 = a.y + blockOrigin.y - row * step.h;
    g.frame.x2 = g.frame.x1 + 2 * f + copy.w;
    g.frame.y2 = g.frame.y1 + 2 * f + copy.h;
    g.frame = intersectRect(g.frame, g.sheet);
    g.area = {p.defaultPageRect.left / d + a.x, p.defaultPageRect.top / d + a.y, p.defaultPageRect.right / d + a.x,
              p.defaultPageRect.bottom / d + a.y};
    // intersectRect hands an empty first rectangle straight back, so an area without width is
    // widened by the smallest possible amount to have the limit below applied.
    if (!(g.area.x1 < g.area.x2))
        g.area.x2 = std::nextafter(g.area.x1, g.area.x1 + 1.0);
    if (!(g.area.y1 < g.area.y2))
        g.area.y2 = std::nextafter(g.area.y1, g.area.y1 + 1.0);
    // Cut marks and label get at most half an inch around the frame, however large the page is.
    const PrintRect around{g.frame.x1 - 0.5, g.frame.y1 - 0.5, g.frame.x2 + 0.5, g.frame.y2 + 0.5};
    g.area = intersectRect(g.area, around);
    return g;
}

// The same cut as the image rectangle in posterPageGeometry, but measured from the copy's own
// corner so it can be turned into source pixels. With u = 0, step 7.75 and full 8, a last column 1
// covers 7.75 to 15.75, which a copy 12 inches wide limits to 7.75 to 12.
PrintRect posterImagePart(const tPrintParams& p, int column, int row, const PrintSize& full, const PrintSize& step,
                          const PrintSize& copy, const DPoint& blockOrigin)
{
    const double d = p.dpi > 0 ? p.dpi : 1;
    const double f = p.frameWidth();
    const double u = (blockOrigin.x + f) - p.pageRect.left / d;
    const double v = (blockOrigin.y + f) - p.pageRect.top / d;
    const double pw = column == p.posterColumns - 1 ? full.w : step.w;
    const double ph = row == p.posterRows - 1 ? full.h : step.h;
    const PrintRect part{column * step.w - u, row * step.h - v, column * step.w - u + pw, row * step.h - v + ph};
    return intersectRect(part, {0.0, 0.0, copy.w, copy.h});
}

// Stores point pairs, two lines for a corner, running outwards in extension of the frame's edges.
// A corner is marked if both sides meeting there have room. With the frame corner at (100, 100),
// gap 12 and the area from 0, the lines go from (100, 88) to (100, 0) and from (88, 100) to (0,
// 100).
void cutMarks(std::vector<DPoint>& lines, const PrintRect& F, const PrintRect& G, const DPoint& gap)
{
    lines.clear();
    // a side gets marks only when the gap fits between the frame and the area's edge, so that no
    // mark runs back over the frame
    const bool left = F.x1 - G.x1 >= gap.x;
    const bool top = F.y1 - G.y1 >= gap.y;
    const bool right = G.x2 - F.x2 >= gap.x;
    const bool bottom = G.y2 - F.y2 >= gap.y;
    auto line = [&lines](double ax, double ay, double bx, double by) {
        lines.emplace_back(ax, ay);
        lines.emplace_back(bx, by);
    };
    if (top && left) {
        line(F.x1, F.y1 - gap.y, F.x1, G.y1);
        line(F.x1 - gap.x, F.y1, G.x1, F.y1);
    }
    if (top && right) {
        line(F.x2, F.y1 - gap.y, F.x2, G.y1);
        line(F.x2 + gap.x, F.y1, G.x2, F.y1);
    }
    if (bottom && left) {
        line(F.x1, F.y2 + gap.y, F.x1, G.y2);
        line(F.x1 - gap.x, F.y2, G.x1, F.y2);
    }
    if (bottom && right) {
        line(F.x2, F.y2 + gap.y, F.x2, G.y2);
        line(F.x2 + gap.x, F.y2, G.x2, F.y2);
    }
}

// Unit 0 is centimetres and 1 millimetres; other values leave inches as they are. fromUnit must
// keep the same cases to remain its inverse.
double toUnit(double inches, int unit)
{
    switch (unit) {
    case 0: return inches * 2.54;
    case 1: return inches * 25.4;
    default: return inches;
    }
}

double fromUnit(double value, int unit)
{
    switch (unit) {
    case 0: return value / 2.54;
    case 1: return value / 25.4;
    default: return value;
    }
}

int roundHalfAway(double v)
{
    // Halves go away from zero, 2.5 to 3 and -2.5 to -3, unlike the truncation used for device
    // coordinates.
    return int(std::lround(v));
}

} // namespace PrintLayout
} // namespace Orvex
