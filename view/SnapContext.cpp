// Snapping, guides, origin and resolution of the snapping context; the overlays are drawn in
// SnapContextOverlays.cpp and the rulers place themselves through layoutRulers.
#include "view/SnapContext.h"

#include "gpu/viewport/FastViewport.h"
#include "gui/styles/ExtendedPalette.h"
#include "view/ImageWindow.h"
#include "view/MouseInfoPanel.h"
#include "view/MultiViewport.h"
#include "view/CornerWidget.h"
#include "view/Ruler.h"
#include "view/tools/GuideTool.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMessageBox>
#include <QStringList>

#include <cmath>
#include <limits>

namespace Orvex::DataView {

namespace {
constexpr double kEps = 1e-6;
// Starting distance of the snap markers, larger than any real one, so an unset marker never lowers
// a limit or matches the best distance.
constexpr double kFar = std::numeric_limits<double>::max();

QString productTitle()
{
    // The title of the message box: the application's ProductName property, or the application
    // name when that is unset or empty.
    const QVariant v = qApp ? qApp->property("ProductName") : QVariant();
    return v.isValid() && !v.toString().isEmpty() ? v.toString() : QCoreApplication::applicationName();
}
} // namespace

double pixelsPerUnit(double z, int unit, double r, double e)
{
    // z is viewport pixels per image pixel, r is image pixels per inch and e is the image's extent
    // in the viewport. With z = 2 and r = 254 a millimetre is 20 pixels; for percent, an extent of
    // 800 gives 8 pixels. A near-zero extent yields 1 so that the percent scale still has a step.
    switch (unit) {
    case 0: return z;
    case 1: return z * r;
    case 2: return z * r / 25.4;
    case 3: return z * r / 2.54;
    case 4: return z * r / 72.0;
    case 5: return z * r / 6.0;
    case 6: return std::fabs(e) <= kEps ? 1.0 : e * 0.01;
    default: return 1.0;
    }
}

// ---- GuideRec

bool GuideRec::isVertical() const { return std::fabs(std::fabs(double(angle)) - 90.0) <= kEps; }

// Angles are in degrees, and 0, 180 and -180 all describe the same horizontal line.
bool GuideRec::isHorizontal() const
{
    const double a = std::fabs(double(angle));
    return a <= kEps || std::fabs(a - 180.0) <= kEps;
}

QString GuideRec::toString() const { return QString("%1:%2:%3").arg(x).arg(y).arg(double(angle)); }

bool GuideRec::fromString(const QString& text)
{
    // Empty parts are dropped before counting, so doubled colons do not matter, but exactly three
    // parts must remain.
    const QStringList parts = text.split(':', Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const double nx = parts[0].toDouble(&ok);
    if (!ok)
        return false;
    // Each coordinate is stored as soon as it parses. After a false return only angle is sure to
    // be unchanged.
    x = nx;
    const double ny = parts[1].toDouble(&ok);
    if (!ok)
        return false;
    y = ny;
    float a = float(parts[2].toDouble(&ok));
    if (!ok || !std::isfinite(a))
        return false;
    // One remainder first: turning a huge angle 360 at a time never ends once 360 is below its ulp.
    a = float(std::fmod(double(a), 360.0));
    // Brings the angle into -180 to 180 with both ends allowed: 270 becomes -90, while 540 has
    // already been reduced to 180 and stays.
    while (a < -180.f)
        a += 360.f;
    while (a > 180.f)
        a -= 360.f;
    angle = a;
    return true;
}

RulerStyle::RulerStyle()
    : background(Style::extendedColor(49, QColor(Qt::white))), marks(Style::extendedColor(50, QColor(Qt::black))),
      pointerMark(Style::extendedColor(51, QColor(136, 136, 136)))
{
}

bool RulerStyle::operator==(const RulerStyle& o) const
{
    // setRulerStyle skips styles that compare equal, so a new field has to be compared here too or
    // a change to it alone would be ignored.
    return background == o.background && marks == o.marks && pointerMark == o.pointerMark && units == o.units;
}

// ---- Construction

SnapContext::SnapContext(ImageWindow* window) : window_(window)
{
    // The rulers receive this context while it is still being built; their constructor only stores
    // the pointer and does not call into it.
    verticalRuler_ = new Ruler(window, this, 2);
    horizontalRuler_ = new Ruler(window, this, 1);
    corner_ = new CornerWidget(window, this);
    MultiViewport* mv = window ? window->multiViewport() : nullptr;
    for (int i = 0; i < 2; ++i) {
        GPU::FastViewport* v = mv ? mv->viewportAt(i) : nullptr;
        if (!v)
            continue;
        // The line sets are connected empty and hidden. Both viewports get a pixel grid and a
        // grid, each with its own decoration object.
        pixelGridDecoration_[i].Reset(2, 1.0f, true, 0);
        pixelGridDecoration_[i].AddLines(nullptr, 0, true, 1);
        gridDecoration_[i].Reset(2, 1.0f, true, 2);
        gridDecoration_[i].SetOpacity(0.8f);
        gridDecoration_[i].AddLines(nullptr, 0, true, 1);
        gridDecoration_[i].SetOpacity(0.4f);
        gridDecoration_[i].AddLines(nullptr, 0, true, 2);
        pixelGridDecoration_[i].SetVisible(false);
        gridDecoration_[i].SetVisible(false);
        pixelGridDecoration_[i].Refresh();
        gridDecoration_[i].Refresh();
        v->connectDecoration(&pixelGridDecoration_[i]);
        v->connectDecoration(&gridDecoration_[i]);
        if (i == 0) {
            // Guides and the snap marker exist for the first viewport only, which is also the one
            // snapping measures against.
            guideDecoration_.Reset(2, 1.0f, true, 2);
            guideDecoration_.AddLines(nullptr, 0, true, 1);
            guideDecoration_.SetVisible(guidesShown_);
            snapMarker_.Reset(2, 1.0f, true, 3);
            snapMarker_.SetColor(QColor(255, 0, 255));
            snapMarker_.AddLines(nullptr, 0, true, 1);
            snapMarker_.SetVisible(false);
            guideDecoration_.Refresh();
            snapMarker_.Refresh();
            v->connectDecoration(&guideDecoration_);
            v->connectDecoration(&snapMarker_);
        } else {
            secondViewport_ = true;
        }
    }
}

SnapContext::~SnapContext()
{
    // The decorations are members of this object, so every viewport must let go of them before
    // they are destroyed. This needs the window's viewports to be still alive.
    MultiViewport* mv = window_ ? window_->multiViewport() : nullptr;
    GPU::Decoration* all[] = {&gridDecoration_[0], &gridDecoration_[1], &pixelGridDecoration_[0],
                              &pixelGridDecoration_[1], &guideDecoration_, &snapMarker_};
    for (int i = 0; mv && i < 2; ++i)
        if (GPU::FastViewport* v = mv->viewportAt(i))
            for (GPU::Decoration* d : all)
                if (v->IsConnected(d))
                    v->disconnectDecoration(d);
    // The rulers are children of the window; deleting them here also takes them off its child
    // list, so the window does not delete them again.
    delete verticalRuler_;
    delete horizontalRuler_;
    delete corner_;
    delete infoPanel_;
}

GPU::FastViewport* SnapContext::viewportAt(int index) const
{
    MultiViewport* mv = window_ ? window_->multiViewport() : nullptr;
    return mv ? mv->viewportAt(index) : nullptr;
}

// ---- Snapping

bool SnapContext::hasTargets(int kinds, GPU::FastViewport* v) const
{
    if (!snappingOn_)
        return false;
    // The enabled kinds filter only this answer. collectSnaps works with the kinds it is given, so
    // a caller that wants the filter has to ask here first.
    const int k = kinds & enabledKinds_;
    if (!k)
        return false;
    if ((k & SnapKind::Grid) && gridVisible_)
        return true;
    if ((k & SnapKind::Image) && v && !v->imageSize().isEmpty())
        return true;
    if ((k & SnapKind::Guides) && guidesOn_ && !guides_.empty())
        return true;
    if (((k & SnapKind::Rects) && !snapRects_.empty()) || ((k & SnapKind::ExtraPoints) && !extraSnapPoints_.empty()) ||
        ((k & SnapKind::Points) && !snapPoints_.empty()))
        return true;
    // A selection counts only when it has a positive width and height; collectSnaps applies the
    // same test.
    if ((k & SnapKind::Selection) && v) {
        const GPU::DRectT b = v->selectionBounds();
        return b.left < b.right && b.top < b.bottom;
    }
    return false;
}

// Working state of one snapPoints call, shared by all its points. bestX and bestY start as the
// catch distance and shrink with each catch, so later candidates must be at least as near. V marks
// a caught x, H a caught y and S a slanted guide. locked points at the caller's two flags and must
// be set before any try method runs.
struct SnapContext::Search
{
    DPoint p;
    double z = 1.0;
    double bestX = 0, bestY = 0;
    double corrX = 0, corrY = 0;
    bool caughtX = false, caughtY = false;
    bool allowX = true, allowY = true;
    int* locked = nullptr;
    DPoint snapped;
    Marker H, V, S;

    void tryX(double c, double ya, double yb)
    {
        if (!allowX)
            return;
        const double d = std::fabs(c - p.x);
        if (d > bestX)
            return;
        // A tie keeps the first candidate and only stretches its marker over the new span. With
        // p.x = 100, a line at 103 is caught at distance 3; a later line at 97 leaves the snap at
        // 103.
        if (d == bestX && V.set) {
            const double lo = std::min({V.a.y, ya, yb}), hi = std::max({V.b.y, ya, yb});
            V.a.y = lo;
            V.b.y = hi;
            return;
        }
        bestX = d;
        snapped.x = c;
        corrX = c - p.x;
        V.a = DPoint(c, std::min(ya, yb));
        V.b = DPoint(c, std::max(ya, yb));
        // The distance is kept with the marker so that showSnapMarker can tell whether a nearer
        // catch has since replaced it.
        V.dx = d;
        V.set = true;
        caughtX = true;
        locked[0] = 1;
    }
    void tryY(double c, double xa, double xb)
    {
        if (!allowY)
            return;
        const double d = std::fabs(c - p.y);
        if (d > bestY)
            return;
        if (d == bestY && H.set) {
            const double lo = std::min({H.a.x, xa, xb}), hi = std::max({H.b.x, xa, xb});
            H.a.x = lo;
            H.b.x = hi;
            return;
        }
        bestY = d;
        snapped.y = c;
        corrY = c - p.y;
        H.a = DPoint(std::min(xa, xb), c);
        H.b = DPoint(std::max(xa, xb), c);
        H.dy = d;
        H.set = true;
        caughtY = true;
        locked[1] = 1;
    }
    void tryRect(double x1, double y1, double x2, double y2, bool centres)
    {
        tryX(x1, y1, y2);
        tryX(x2, y1, y2);
        if (centres)
            tryX((x1 + x2) / 2, y1, y2);
        tryY(y1, x1, x2);
        tryY(y2, x1, x2);
        if (centres)
            tryY((y1 + y2) / 2, x1, x2);
    }
    void tryPoints(const std::vector<DPoint>& pts, bool centres)
    {
        // Four points in the order of snapRect's corners are taken as a rectangle. The marker then
        // covers whole sides, and centre lines become possible.
        if (pts.size() == 4 && pts[0].y == pts[1].y && pts[2].y == pts[3].y && pts[0].x == pts[3].x &&
            pts[1].x == pts[2].x) {
            tryRect(pts[0].x, pts[0].y, pts[2].x, pts[2].y, centres);
            return;
        }
        for (const DPoint& q : pts) {
            // A lone point gives a span of zero length, which showSnapMarker lengthens so that it
            // can be seen.
            tryX(q.x, q.y, q.y);
            tryY(q.y, q.x, q.x);
        }
    }
};

void SnapContext::collectSnaps(Search& s, const DPoint& p, int kinds)
{
    // The point and its snapped position start afresh, while the best distances and markers carry
    // over from the points before it.
    s.p = p;
    s.snapped = p;
    s.allowX = !(kinds & SnapKind::NoX);
    s.allowY = !(kinds & SnapKind::NoY);
    const bool centres = kinds & SnapKind::CentreLines;
    GPU::FastViewport* v = viewportAt(0);
    const ISize size = v ? v->imageSize() : ISize(0, 0);

    if (kinds & SnapKind::Image)
        s.tryRect(0, 0, size.width, size.height, centres);
    if ((kinds & SnapKind::Grid) && gridVisible_) {
        for (int axis = 0; axis < 2; ++axis) {
            if (axis == 0 ? !s.allowX : !s.allowY)
                continue;
            const double step = gridStep(axis == 1);
            if (!(step > 0))
                continue;
            const double o = axis == 0 ? origin_.x : origin_.y;
            const double q = axis == 0 ? p.x : p.y;
            // trunc rounds towards zero, so left of the origin n has to go one lower to give the
            // line before the point. With origin 10, step 20 and q = 5, n goes from 0 to -1 and
            // the lines tried are -10 and 10.
            double n = std::trunc((q - o) / step);
            if (o > q)
                n -= 1;
            for (double c : {n * step + o, (n + 1) * step + o}) {
                if (axis == 0)
                    s.tryX(c, p.y, p.y);
                else
                    s.tryY(c, p.x, p.x);
            }
        }
    }
    if (kinds & SnapKind::Rects)
        for (const SnapRect& r : snapRects_)
            s.tryRect(r.x1, r.y1, r.x2, r.y2, centres);
    if ((kinds & SnapKind::Selection) && v) {
        const GPU::DRectT b = v->selectionBounds();
        if (b.left < b.right && b.top < b.bottom)
            s.tryRect(b.left, b.top, b.right, b.bottom, centres);
    }
    if (kinds & SnapKind::Points)
        s.tryPoints(snapPoints_, centres);
    if (kinds & SnapKind::ExtraPoints)
        s.tryPoints(extraSnapPoints_, centres);
    if ((kinds & SnapKind::Guides) && guidesOn_) {
        for (const GuideRec& g : guides_) {
            if (g.angle == GuideRec::Excluded)
                continue;
            // A guide whose two ends coincide has no direction, and len2 would be zero in the
            // division below.
            if (std::fabs(g.x1 - g.x2) <= kEps && std::fabs(g.y1 - g.y2) <= kEps)
                continue;
            if (g.isVertical()) {
                s.tryX(g.x1, g.y1, g.y2);
            } else if (g.isHorizontal()) {
                s.tryY(g.y1, g.x1, g.x2);
            } else if (s.allowX || s.allowY) {
                const double ux = g.x2 - g.x1, uy = g.y2 - g.y1;
                const double len2 = ux * ux + uy * uy;
                // t gives the foot of the perpendicular from p; it is not limited to 0..1, so the
                // guide's line counts beyond its ends. For a guide from (0,0) to (100,100) and p =
                // (50,54), t is 0.52, the foot is (52,52) and the distance about 2.83.
                const double t = ((p.x - g.x1) * ux + (p.y - g.y1) * uy) / len2;
                const DPoint f(g.x1 + t * ux, g.y1 + t * uy);
                const double dist = std::hypot(f.x - p.x, f.y - p.y);
                // A slanted guide moves both axes at once, so its full distance must not exceed
                // the smaller of the two remaining limits or any catch so far.
                double limit = std::min(s.bestX, s.bestY);
                if (s.V.set)
                    limit = std::min(limit, s.V.dx);
                if (s.H.set)
                    limit = std::min(limit, s.H.dy);
                if (s.S.set)
                    limit = std::min(limit, std::hypot(s.S.dx, s.S.dy));
                if (dist > limit)
                    continue;
                s.snapped = f;
                s.corrX = f.x - p.x;
                s.corrY = f.y - p.y;
                // The first slanted guide caught decides the locks: an axis is locked when the
                // guide extends along it.
                if (!s.S.set) {
                    if (std::fabs(ux) > kEps)
                        s.locked[0] = 1;
                    if (std::fabs(uy) > kEps)
                        s.locked[1] = 1;
                }
                s.caughtX = s.caughtY = true;
                // On an exact tie with an earlier slanted guide, the earlier marker and best
                // distances stay. Otherwise both limits shrink to this guide's offsets, which
                // outdates the H and V markers caught at other distances.
                if (!(dist == limit && s.S.set)) {
                    s.bestX = std::fabs(f.x - p.x);
                    s.bestY = std::fabs(f.y - p.y);
                    s.S.a = DPoint(g.x1, g.y1);
                    s.S.b = DPoint(g.x2, g.y2);
                    s.S.dx = s.bestX;
                    s.S.dy = s.bestY;
                    s.S.set = true;
                }
            }
        }
    }
    // Stretches the marker to the snapped point, so the line visibly reaches it even when the
    // target's edge ends elsewhere.
    if (s.caughtX && s.V.set) {
        s.V.a.y = std::min(s.V.a.y, s.snapped.y);
        s.V.b.y = std::max(s.V.b.y, s.snapped.y);
    }
    if (s.caughtY && s.H.set) {
        s.H.a.x = std::min(s.H.a.x, s.snapped.x);
        s.H.b.x = std::max(s.H.b.x, s.snapped.x);
    }
}

void SnapContext::showSnapMarker(const Search& s)
{
    if (!snappingOn_)
        return;
    GPU::FastViewport* v = viewportAt(0);
    const double z = v ? v->zoomFactor() : 1.0;
    scratchA_.clear();
    auto add = [&](DPoint a, DPoint b, int orientation) {
        // Dividing by the zoom turns viewport pixels into image units. At zoom 2 a marker shorter
        // than 2.5 units grows by 25 at each end, which is 50 pixels on screen; slanted markers
        // keep their length.
        if (orientation == 0 && b.x - a.x < 5 / z) {
            a.x -= 50 / z;
            b.x += 50 / z;
        } else if (orientation == 1 && b.y - a.y < 5 / z) {
            a.y -= 50 / z;
            b.y += 50 / z;
        }
        scratchA_.push_back(v ? v->imageToViewport(a) : a);
        scratchA_.push_back(v ? v->imageToViewport(b) : b);
    };
    // Only markers at the final best distance are drawn. One caught earlier and then beaten by a
    // nearer target fails this comparison.
    if (s.H.set && std::fabs(s.H.dy - s.bestY) <= kEps)
        add(s.H.a, s.H.b, 0);
    if (s.V.set && std::fabs(s.V.dx - s.bestX) <= kEps)
        add(s.V.a, s.V.b, 1);
    if (s.S.set && std::fabs(s.S.dx - s.bestX) <= kEps && std::fabs(s.S.dy - s.bestY) <= kEps)
        add(s.S.a, s.S.b, 2);
    // The ends are stored in viewport coordinates, so they do not follow a later zoom or scroll by
    // themselves.
    markerSegments_ = scratchA_;
    snapMarker_.BeginUpdate();
    snapMarker_.UpdateLines(1, scratchA_.data(), int(scratchA_.size()));
    snapMarker_.SetVisible(true);
    snapMarker_.EndUpdate();
}

DPoint SnapContext::snapPoint(const DPoint& p, int locked[2], int kinds)
{
    return snapPoints(std::vector<DPoint>{p}, locked, kinds);
}

DPoint SnapContext::snapRect(double x1, double y1, double x2, double y2, int locked[2], int kinds)
{
    // Only the corners are tested as moving points, and the result shifts the rectangle as a whole
    // without resizing it.
    return snapPoints({DPoint(x1, y1), DPoint(x2, y1), DPoint(x2, y2), DPoint(x1, y2)}, locked, kinds);
}

DPoint SnapContext::snapPoints(const std::vector<DPoint>& points, int locked[2], int kinds)
{
    locked[0] = locked[1] = 0;
    GPU::FastViewport* v = viewportAt(0);
    Search s;
    s.z = v ? v->zoomFactor() : 1.0;
    // The catch distance is 5 viewport pixels at any zoom, for example 10 image units at zoom 0.5.
    s.bestX = s.bestY = 5.0 / s.z;
    s.locked = locked;
    s.H.dy = s.V.dx = s.S.dx = s.S.dy = kFar;
    double corrX = 0, corrY = 0;
    for (const DPoint& p : points) {
        // The flags tell whether this point improved on the ones before. If one corner is 3 away
        // from a vertical line and the next only 1 away from another, the second correction
        // replaces the first.
        s.caughtX = s.caughtY = false;
        collectSnaps(s, p, kinds);
        if (s.caughtX)
            corrX = s.corrX;
        if (s.caughtY)
            corrY = s.corrY;
    }
    showSnapMarker(s);
    // The result is an offset to add to the points, not a position. An axis that was not locked
    // gives 0, so adding it is harmless.
    return DPoint(locked[0] ? corrX : 0.0, locked[1] ? corrY : 0.0);
}

void SnapContext::hideSnapMarker() { snapMarker_.SetVisible(false); }

void SnapContext::setSnapPoints(const std::vector<DPoint>& points)
{
    if (&points != &snapPoints_)
        snapPoints_ = points;
}

void SnapContext::setExtraSnapPoints(const std::vector<DPoint>& points)
{
    if (&points != &extraSnapPoints_)
        extraSnapPoints_ = points;
}

void SnapContext::setSnapRects(const std::vector<SnapRect>& rects)
{
    if (&rects != &snapRects_)
        snapRects_ = rects;
}

// ---- Guides

void SnapContext::setGuides(const std::vector<GuideRec>& guides)
{
    // A caller that edited the context's own vector can pass it back: the copy is skipped, but the
    // hover is still cleared and the guides are redrawn.
    if (&guides != &guides_)
        guides_ = guides;
    if (guideTool_)
        guideTool_->clearHover();
    visibleCache_ = GPU::DRectT(0, 0, 0, 0);
    drawGuides(0);
}

void SnapContext::guidesChanged(bool recompute)
{
    // For callers that changed guides in place. Without recompute the guides are only redrawn, and
    // the cached visible area and the tool's hover are kept.
    if (recompute) {
        visibleCache_ = GPU::DRectT(0, 0, 0, 0);
        if (guideTool_)
            guideTool_->clearHover();
    }
    drawGuides(0);
}

void SnapContext::setGuidesVisible(bool on)
{
    if (on == guidesOn_)
        return;
    // This flag also switches snapping to guides, since hasTargets and collectSnaps both read it.
    guidesOn_ = on;
    visibleCache_ = GPU::DRectT(0, 0, 0, 0);
    drawGuides(0);
}

void SnapContext::setGuidesShown(bool on)
{
    if (on == guidesShown_)
        return;
    // Unlike guidesOn_, this flag is not read by the snapping code. It shows or hides the
    // decoration and, through rulerGuideTool, decides whether a ruler press can start a guide
    // drag.
    guidesShown_ = on;
    guideDecoration_.SetVisible(on);
}

void SnapContext::setGuideStyle(const GuideStyle& style)
{
    guideStyle_ = style;
    drawGuides(0);
}

namespace {
SnapContext::MessageBox& messageBox()
{
    // One replacement is shared by all contexts and is created on first use. While it is empty,
    // checkGuidesUnlocked shows a QMessageBox.
    static SnapContext::MessageBox box;
    return box;
}
} // namespace

void SnapContext::setMessageBox(MessageBox box) { messageBox() = std::move(box); }

bool SnapContext::checkGuidesUnlocked(QWidget* parent)
{
    // Call before editing a guide. When the guides are locked the user is told first and false
    // comes back after that, so the caller only has to stop.
    if (!guidesLocked_)
        return true;
    QWidget* owner = parent ? parent : window_;
    const QString text = QCoreApplication::translate("Guidelines", "Guidelines is locked");
    if (messageBox())
        messageBox()(owner, productTitle(), text);
    else
        QMessageBox::critical(owner, productTitle(), text, QMessageBox::Ok);
    return false;
}

GuideTool* SnapContext::rulerGuideTool() const
{
    // Null makes Ruler::mousePressEvent ignore the press.
    return guidesShown_ && guideTool_ && guideTool_->canEditGuides() ? guideTool_ : nullptr;
}

void SnapContext::clipGuide(const GuideRec& g, double x1, double y1, double x2, double y2, DPoint& a, DPoint& b)
{
    // Both ends stay at (0,0) when the line misses the rectangle, so a result with equal ends
    // means there is nothing to draw. The rectangle must have x1 <= x2 and y1 <= y2.
    a = b = DPoint(0, 0);
    if (g.isVertical()) {
        if (x1 <= g.x && g.x <= x2) {
            a = DPoint(g.x, y1);
            b = DPoint(g.x, y2);
        }
        return;
    }
    if (g.isHorizontal()) {
        if (y1 <= g.y && g.y <= y2) {
            a = DPoint(x1, g.y);
            b = DPoint(x2, g.y);
        }
        return;
    }
    double far = 0;
    for (const DPoint& c : {DPoint(x1, y1), DPoint(x2, y1), DPoint(x2, y2), DPoint(x1, y2)})
        far = std::max(far, std::hypot(c.x - g.x, c.y - g.y));
    // The guide is replaced by a segment centred on its point that reaches twice the distance to
    // the farthest corner each way, so it spans the rectangle whenever the line crosses it.
    const double L = 4 * far;
    const double rad = double(g.angle) * M_PI / 180.0;
    const double cx = std::cos(rad), cy = std::sin(rad);
    const double px = g.x - L / 2 * cx, py = g.y - L / 2 * cy;
    const double dx = L * cx, dy = L * cy;
    double t0 = 0, t1 = 1;
    // Liang-Barsky clipping: each side narrows the range t0..t1 of the segment that lies inside.
    // For the rectangle (0,0)-(100,100) and a 45 degree guide through (50,50), px is -50 and dx is
    // 200; t runs from 0.25 to 0.75, which gives the ends (0,0) and (100,100).
    const double pk[4] = {-dx, dx, -dy, dy};
    const double qk[4] = {px - x1, x2 - px, py - y1, y2 - py};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side: it is either wholly outside, or the side sets no
        // limit.
        if (pk[i] == 0) {
            if (qk[i] < 0)
                return;
            continue;
        }
        const double r = qk[i] / pk[i];
        if (pk[i] < 0) {
            if (r > t1)
                return;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return;
            t1 = std::min(t1, r);
        }
    }
    a = DPoint(px + t0 * dx, py + t0 * dy);
    b = DPoint(px + t1 * dx, py + t1 * dy);
}

// ---- Origin, resolution, rulers

void SnapContext::invalidateRulers()
{
    if (corner_)
        corner_->update();
    for (Ruler* r : {verticalRuler_, horizontalRuler_})
        if (r)
            r->invalidateMarks();
}

void SnapContext::setOrigin(const IPoint& o)
{
    if (o == origin_)
        return;
    origin_ = o;
    // Ruler labels and grid lines are both measured from the origin, so both have to be renewed,
    // the grid in each viewport.
    invalidateRulers();
    drawGrid(0);
    drawGrid(1);
}

void SnapContext::setResolution(double x, double y)
{
    if (x == resolution_.x && y == resolution_.y)
        return;
    resolution_ = DPoint(x, y);
    invalidateRulers();
}

void SnapContext::setRulerStyle(const RulerStyle& style)
{
    if (style == rulerStyle_)
        return;
    // Reaches both rulers and the corner, which is how a unit chosen on one ruler also changes the
    // other.
    rulerStyle_ = style;
    invalidateRulers();
}

void SnapContext::setRulersVisible(bool on)
{
    if (on == rulersVisible_)
        return;
    rulersVisible_ = on;
    // The rulers take room from the image area, so the layout is run again at once instead of
    // waiting for the next layout event.
    if (window_ && window_->layout()) {
        window_->layout()->invalidate();
        window_->layout()->activate();
        window_->layout()->setGeometry(window_->rect());
    }
}

int SnapContext::rulerThickness() const { return horizontalRuler_ ? horizontalRuler_->thickness() : 0; }

// l and t come in as the left and top of the free area and go out moved past the rulers; with
// hidden rulers they stay as they are.
void SnapContext::layoutRulers(int& l, int& t, int r, int b)
{
    QWidget* widgets[] = {verticalRuler_, horizontalRuler_, corner_};
    if (!rulersVisible_) {
        for (QWidget* w : widgets)
            w->hide();
        return;
    }
    const int c = rulerThickness();
    // A QRect built from two points includes both of them. With l = t = 0 and c = 13 the corner
    // covers pixels 0 to 11, and each ruler starts at pixel 12 along its length and is 13 thick.
    corner_->setGeometry(QRect(QPoint(l, t), QPoint(l - 2 + c, t - 2 + c)));
    horizontalRuler_->setGeometry(QRect(QPoint(l - 1 + c, t), QPoint(r - 2, t - 1 + c)));
    // The top is moved before the vertical ruler is placed, because that ruler begins below the
    // horizontal one. The left is moved last, since the vertical ruler still needs the old value.
    t += c;
    verticalRuler_->setGeometry(QRect(QPoint(l, t - 1), QPoint(l - 1 + c, b - 2)));
    l += c;
    for (QWidget* w : widgets)
        w->show();
    invalidateRulers();
    // The rulers were invalidated just above, so only the overlays are redrawn here.
    refresh(false, true, true, true);
}

void SnapContext::setPointerPosition(const QPoint& globalPos)
{
    for (Ruler* r : {verticalRuler_, horizontalRuler_})
        if (r)
            r->setPointerPosition(globalPos);
}

void SnapContext::retranslate()
{
    for (Ruler* r : {verticalRuler_, horizontalRuler_})
        if (r)
            r->retranslate();
}

void SnapContext::refresh(bool rulers, bool grid, bool pixelGrid, bool guides)
{
    if (rulers)
        invalidateRulers();
    if (grid) {
        drawGrid(0);
        drawGrid(1);
    }
    if (pixelGrid) {
        drawPixelGrid(0);
        drawPixelGrid(1);
    }
    // Guides are drawn for the first viewport only, while both grids are drawn for each of the
    // two.
    if (guides)
        drawGuides(0);
}

MouseInfoPanel* SnapContext::infoPanel(bool create)
{
    // The panel is built on the first request with create set, and the destructor deletes it.
    // Otherwise the result can be null and callers have to check it.
    if (!infoPanel_ && create && window_)
        infoPanel_ = new MouseInfoPanel(window_, this);
    return infoPanel_;
}

} // namespace Orvex::DataView
