// The line overlays of the snapping context: grid, pixel grid and guides, computed in viewport
// pixels and handed to their decorations in one update each.
#include "view/SnapContext.h"

#include "gpu/viewport/FastViewport.h"
#include "view/ImageWindow.h"
#include "view/MultiViewport.h"

#include <cmath>

namespace Orvex::DataView {

namespace {
// Largest difference, in viewport pixels, at which the two ends of a guide still count as one
// point.
constexpr double kEps = 1e-6;

// Overlay lines are placed relative to the whole image but stretched only across its visible part,
// so both rectangles are needed.
struct ViewFrame
{
    double z;
    IRect image;        // the image rectangle in viewport pixels
    GPU::DRectT shown;  // the visible part of the image in viewport pixels
};

ViewFrame frameOf(const GPU::FastViewport& v)
{
    ViewFrame f;
    f.z = v.zoomFactor();
    const ISize s = v.imageSize();
    f.image = v.imageRectToViewportI(IRect(0, 0, s.width, s.height));
    f.shown = v.imageRectToViewportPlain(v.visibleImageRect(nullptr, true));
    return f;
}
} // namespace

// Switching off also goes through drawGrid, because that is what empties the segment lists and
// hides the decoration.
void SnapContext::setGridVisible(bool on)
{
    if (on == gridVisible_)
        return;
    gridVisible_ = on;
    drawGrid(0);
    drawGrid(1);
}

// There is no equality check: each call redraws both indices, and drawGrid keeps the decoration
// hidden while the grid is off.
void SnapContext::setGrid(const GridSettings& grid)
{
    grid_ = grid;
    drawGrid(0);
    drawGrid(1);
}

void SnapContext::setPixelGridVisible(bool on)
{
    if (on == pixelGridVisible_)
        return;
    pixelGridVisible_ = on;
    drawPixelGrid(0);
    drawPixelGrid(1);
}

void SnapContext::setPixelGrid(const PixelGridSettings& settings)
{
    pixelGrid_ = settings;
    drawPixelGrid(0);
    drawPixelGrid(1);
}

// Works at zoom 1, so the result does not change with the view. With 1 pixel per unit, spacing 100
// and 4 subdivisions, the step is 25. A subdivision count below 1 is treated as 1.
double SnapContext::gridStep(bool vertical) const
{
    GPU::FastViewport* v = viewportAt(0);
    const ISize s = v ? v->imageSize() : ISize(0, 0);
    const double unit = pixelsPerUnit(1.0, grid_.units, vertical ? resolution_.y : resolution_.x,
                                      vertical ? s.height : s.width);
    return unit * grid_.spacing / std::max(1, grid_.subdivisions);
}

void SnapContext::drawGrid(int index)
{
    GPU::FastViewport* v = viewportAt(index);
    // Returning before the lists are cleared leaves the last segments and the decoration of a
    // viewport that is not shown as they were.
    if (!v || !v->isShown())
        return;
    std::vector<DPoint>& major = gridSegments_[index & 1][0];
    std::vector<DPoint>& minor = gridSegments_[index & 1][1];
    major.clear();
    minor.clear();
    const ViewFrame f = frameOf(*v);
    const bool computed = gridVisible_ && !f.image.isEmpty();
    if (computed) {
        for (int axis = 0; axis < 2; ++axis) {
            const bool horizontalLines = axis == 0;
            const double lo = horizontalLines ? f.image.top : f.image.left;
            const double hi = horizontalLines ? f.image.bottom : f.image.right;
            const double shownHi = horizontalLines ? f.shown.bottom : f.shown.right;
            const double t = pixelsPerUnit(f.z, grid_.units, horizontalLines ? resolution_.y : resolution_.x, hi - lo);
            double w = t * grid_.spacing;
            // A zero, negative or NaN pitch skips the axis; the loop below advances by w and would
            // never end with zero.
            if (!(w > 0))
                continue;
            const double a = (horizontalLines ? origin_.y : origin_.x) * f.z;
            // Starts at a grid position before the viewport's zero edge or before the image, so no
            // visible line is missed and few hidden ones are stepped through. The final -1 moves
            // lines one pixel back: with lo 0, origin 0 and w 100, D starts at -101 and the first
            // line drawn is at 99. With lo -250 it starts at -151, then -51, 49.
            double D = lo + a - (std::min(std::trunc((lo + a) / w), std::trunc(a / w)) + 1) * w - 1;
            int n = 1;
            const int sub = std::max(1, grid_.subdivisions);
            if (w >= 5) {
                if (w / sub > 5) {
                    n = sub;
                } else {
                    // When full subdivision would be too dense, takes the largest proper divisor
                    // that keeps minor lines more than 5 pixels apart. With w 16 and 4
                    // subdivisions, 16 / 4 is too tight, so n becomes 2 with a gap of 8. If no
                    // divisor fits, n stays 1 and there are no minor lines.
                    for (int k = sub / 2; k >= 2; --k)
                        if (sub % k == 0 && w / k > 5) {
                            n = k;
                            break;
                        }
                }
            } else {
                // Doubles a pitch that is too dense until it reaches 5 pixels, for example 2 to 4
                // to 8; n is still 1 here, so such a grid has major lines only.
                while (w < 5)
                    w *= 2;
            }
            auto add = [&](std::vector<DPoint>& list, double c) {
                if (horizontalLines) {
                    list.emplace_back(f.shown.left, c);
                    list.emplace_back(f.shown.right, c);
                } else {
                    list.emplace_back(c, f.shown.top);
                    list.emplace_back(c, f.shown.bottom);
                }
            };
            const double end = std::min(shownHi, hi);
            while (D < end) {
                // D may still lie before the image, yet its minor lines can fall inside, so only
                // the major line is skipped.
                if (D > lo)
                    add(major, D);
                for (int i = 1; i < n; ++i) {
                    const double m = D + i * w / n;
                    if (m > lo && m < hi)
                        add(minor, m);
                }
                D += w;
            }
        }
    }
    GPU::Decoration& d = gridDecoration_[index & 1];
    d.BeginUpdate();
    d.SetVisible(computed);
    d.SetShapeColor(1, grid_.color);
    d.SetShapeStipple(1, grid_.majorStipple);
    // Shape 1 carries the major lines and shape 2 the minor ones. The count passed is the number
    // of points, two per line.
    d.UpdateLines(1, major.data(), int(major.size()));
    d.SetShapeColor(2, grid_.color);
    d.SetShapeStipple(2, grid_.minorStipple);
    d.UpdateLines(2, minor.data(), int(minor.size()));
    d.EndUpdate();
}

// Works in blocks of 128 image pixels: only the block ends are converted to viewport pixels and
// rounded, and the lines between are interpolated, so rounding errors cannot build up across the
// image.
void SnapContext::drawPixelGrid(int index)
{
    GPU::FastViewport* v = viewportAt(index);
    if (!v || !v->isShown())
        return;
    std::vector<DPoint>& lines = pixelGridSegments_[index & 1];
    lines.clear();
    const ViewFrame f = frameOf(*v);
    const bool computed = pixelGridVisible_ && f.z >= pixelGrid_.minimumZoom && !f.image.isEmpty();
    if (computed) {
        const GPU::DRectT vis = v->visibleImageRect(nullptr, true);
        const IRect r = GPU::outwardRect(vis);
        const ISize size = v->imageSize();
        const int vw = v->viewportWidth(), vh = v->viewportHeight();
        for (int axis = 0; axis < 2; ++axis) {
            const bool rows = axis == 0;
            const int from = (rows ? r.top : r.left) / 128;
            // Rounds up so that a partly visible block is included: rows 130 to 300 give blocks 1
            // and 2. An empty range on a block boundary still gets one block.
            int to = ((rows ? r.bottom : r.right) + 127) / 128;
            if (to == from)
                ++to;
            const int extent = rows ? size.height : size.width;
            const int limit = rows ? vh : vw;
            for (int b = from; b < to; ++b) {
                const int first = b * 128;
                // The last block is cut at the image edge; for an extent of 300, block 2 holds 44
                // pixels.
                const int count = std::min(128, extent - first);
                if (count <= 0)
                    break;
                const DPoint p0 = v->imageToViewport(rows ? DPoint(0, first) : DPoint(first, 0));
                const DPoint p1 = v->imageToViewport(rows ? DPoint(0, first + count) : DPoint(first + count, 0));
                const int s = GPU::roundHalfAway(rows ? p0.y : p0.x);
                int e = GPU::roundHalfAway(rows ? p1.y : p1.x);
                if (e == s)
                    ++e;
                for (int j = 0; j < count; ++j) {
                    // Each line marks the leading edge of a pixel. If a full block spans 832
                    // viewport pixels, the steps are 6.5 wide and the lines fall at offsets 0, 7,
                    // 13 and so on.
                    const int c = s + GPU::roundHalfAway(double(j) * (e - s) / count);
                    // Blocks reach beyond the visible area, so lines outside the viewport are
                    // dropped here.
                    if (c < 0 || c > limit - 1)
                        continue;
                    if (rows) {
                        lines.emplace_back(f.shown.left, c);
                        lines.emplace_back(f.shown.right, c);
                    } else {
                        lines.emplace_back(c, f.shown.top);
                        lines.emplace_back(c, f.shown.bottom);
                    }
                }
            }
        }
    }
    GPU::Decoration& d = pixelGridDecoration_[index & 1];
    d.BeginUpdate();
    d.SetVisible(computed);
    // Fades the grid in with zoom: at the minimum zoom it has half the configured opacity, at
    // twice that zoom the full value. With the defaults, that is 0.125 at zoom 6 and 0.25 from
    // zoom 12.
    const double opacity = std::min(1.0, std::max(0.5, f.z * 0.5 / pixelGrid_.minimumZoom)) * pixelGrid_.opacity;
    d.SetShapeOpacity(1, float(opacity));
    d.SetShapeColor(1, pixelGrid_.color);
    d.SetShapeStipple(1, pixelGrid_.stipple);
    d.UpdateLines(1, lines.data(), int(lines.size()));
    d.EndUpdate();
    // One value serves both indices, so it reflects whichever was drawn last.
    pixelGridOpacity_ = opacity;
}

// Guides are drawn for index 0 only. Turning them off hides them by handing over an empty list, as
// visibility is not set here.
void SnapContext::drawGuides(int index)
{
    GPU::FastViewport* v = viewportAt(index);
    if (index != 0 || !v || !v->isShown())
        return;
    guideSegments_.clear();
    const GPU::DRectT r = v->viewportRectToImage(GPU::DRectT(0, 0, v->viewportWidth(), v->viewportHeight()));
    if (guidesOn_) {
        // Clipped ends are stored in the guides and reused while the visible rectangle stays the
        // same. A guide changed in place therefore keeps its old ends until visibleCache_ differs
        // from the current rectangle.
        if (r != visibleCache_) {
            visibleCache_ = r;
            for (GuideRec& g : guides_) {
                if (g.angle == GuideRec::Excluded)
                    continue;
                DPoint a, b;
                clipGuide(g, r.left, r.top, r.right, r.bottom, a, b);
                g.x1 = a.x;
                g.y1 = a.y;
                g.x2 = b.x;
                g.y2 = b.y;
            }
        }
        for (const GuideRec& g : guides_) {
            if (g.angle == GuideRec::Excluded)
                continue;
            const DPoint a = v->imageToViewport(DPoint(g.x1, g.y1));
            const DPoint b = v->imageToViewport(DPoint(g.x2, g.y2));
            // A guide that misses the rectangle has both ends at zero, which map to the same
            // point, so it is left out here.
            if (std::fabs(a.x - b.x) > kEps || std::fabs(a.y - b.y) > kEps) {
                guideSegments_.push_back(a);
                guideSegments_.push_back(b);
            }
        }
    }
    guideDecoration_.BeginUpdate();
    guideDecoration_.SetShapeColor(1, guideStyle_.color);
    guideDecoration_.SetShapeStipple(1, guideStyle_.stipple);
    guideDecoration_.UpdateLines(1, guideSegments_.data(), int(guideSegments_.size()));
    guideDecoration_.EndUpdate();
}

} // namespace Orvex::DataView
