/*
 * Keeps a decoration's shapes, style, bounds and flags, and turns changes into repaint requests
 * and update rectangles. Changes by id store values in the shape, and those that affect geometry
 * set dirty bits; EndUpdate then renews the visible flag and the image bounds and asks a connected
 * viewport to repaint. CollectUpdate maps the bounds to the view, prepares dirty shapes and
 * reports rectangles that include the area covered last time, so that old pixels are replaced too.
 * Draw relies on the vertices prepared there. HasVisibleShapes gates collecting, region tests and
 * hit tests alike.
 */
#include "gpu/decoration/Decoration.h"

#include "gpu/base/RectList.h"
#include "gpu/decoration/DecoShapes.h"
#include "gpu/decoration/ShapeImage.h"
#include "gpu/viewport/ClipperItem.h"
#include "gpu/viewport/FastViewport.h"

#include <QtGlobal>

#include <cmath>
#include <cstdlib>

namespace Orvex::GPU {

namespace {

// Whole-pixel box with one spare pixel per side: 10.3 to 20.2 becomes 9 to 22. The conversion
// saturates because a strongly magnified shape can have bounds beyond the int range.
IRect footprintOf(const DRectT& v)
{
    return IRect(saturatedInt(std::floor(v.left)) - 1, saturatedInt(std::floor(v.top)) - 1,
                 saturatedInt(std::ceil(v.right)) + 1, saturatedInt(std::ceil(v.bottom)) + 1);
}

// Clearing the low three bits rounds towards minus infinity, for negative values too: 13 gives 8
// and -3 gives -8.
int floor8(int v) { return v & ~7; }
// Multiples of 8 stay as they are: 16 gives 16, 17 gives 24 and -3 gives 0.
int ceil8(int v) { return (v + 7) & ~7; }

IRect aligned8(const IRect& r) { return IRect(floor8(r.left), floor8(r.top), ceil8(r.right), ceil8(r.bottom)); }

// Adds rect clipped to the view; whether any of it was left.
bool addClipped(RectList& region, const IRect& rect, const IRect& viewRect)
{
    if (rect.isEmpty())
        return false;
    const IRect clipped = rect.intersected(viewRect);
    region.add(clipped);
    return !clipped.isEmpty();
}

// Boxes along the strokes are worth it when they cover under half the bounds on the view (a
// small outline keeps one rectangle).
bool worthPieces(const std::vector<IRect>& pieces, const IRect& onView)
{
    // Summed in double, since width times height of large boxes can exceed an int. Overlapping
    // boxes count twice, which only tips the choice towards the single rectangle. With 1000 x 1000
    // pixels of bounds on the view, boxes totalling 400000 pixels pass and 500000 do not.
    double area = 0;
    for (const IRect& r : pieces)
        area += double(r.width()) * r.height();
    return 2 * area < double(onView.width()) * onView.height();
}

}  // namespace

Decoration::Decoration() = default;

Decoration::~Decoration() = default;

// Both values set the two dirty bits and Initialising, and 0x6a adds Shown; Connected and
// UpdateLock are dropped. The clipper and the last footprint survive, so the next CollectUpdate
// still repaints where the old shapes were. The order to keep is Reset, colours and other style,
// shapes, then Refresh, because a shape copies the style when it is added.
void Decoration::Reset(int mode, float opacity, bool visible, int order)
{
    flags_ = visible ? 0x6a : 0x62;
    style_ = sDecoStyle();
    style_.mode = mode;
    style_.opacity = opacity;
    order_ = order;
    bounds_ = DRectT();
    shapes_.clear();
    transform_ = DAffineTransform();
}

// The flag means "shown, and at least one shape visible", so a hidden decoration never carries it,
// whatever its shapes say.
void Decoration::recomputeVisibleShapes()
{
    flags_ &= ~HasVisibleShapes;
    if (!(flags_ & Shown))
        return;
    for (const auto& s : shapes_)
        if (s->visible) {
            flags_ |= HasVisibleShapes;
            return;
        }
}

void Decoration::recomputeBounds()
{
    DRectT b;
    bool first = true;
    for (const auto& s : shapes_) {
        const DRectT r = s->GetBounds();
        // An invisible shape reports (0, 0, 0, 0). Merging that would stretch the bounds to the
        // image origin: a shape at 100 to 200 would yield 0 to 200.
        if (r.isEmpty())
            continue;
        if (first) {
            b = r;
            first = false;
        } else {
            b.left = std::min(b.left, r.left);
            b.top = std::min(b.top, r.top);
            b.right = std::max(b.right, r.right);
            b.bottom = std::max(b.bottom, r.bottom);
        }
    }
    bounds_ = b;
}

// Maps the stored image bounds as they stand. Changed shapes reach those bounds only through
// recomputeBounds, that is from Refresh or EndUpdate; a new transform needs just this mapping.
void Decoration::recomputeViewBounds()
{
    flags_ &= ~ViewBoundsDirty;
    viewBounds_ = bounds_.isEmpty() ? DRectT() : mapRectBounds(transform_, bounds_);
}

void Decoration::Refresh()
{
    recomputeVisibleShapes();
    recomputeBounds();
    flags_ &= ~Initialising;
}

void Decoration::SetConnected(bool connected)
{
    if (connected)
        flags_ |= Connected;
    else
        flags_ &= ~Connected;
}

// Takes ownership of the shape. No flag changes here, so a first visible shape is neither
// collected nor hit until the visible flag is recomputed.
void Decoration::append(cDecoShape* shape) { shapes_.emplace_back(shape); }

void Decoration::AddDots(const DPoint* points, int count, bool visible, int id)
{
    append(new cShapeDots(this, id, visible, style_, points, count));
}

void Decoration::AddLine(double x0, double y0, double x1, double y1, bool visible, int id)
{
    const DPoint p[2] = {DPoint(x0, y0), DPoint(x1, y1)};
    append(new cShapeLines(this, id, visible, style_, Line, p, 2));
}

void Decoration::AddLines(const DPoint* points, int count, bool visible, int id)
{
    append(new cShapeLines(this, id, visible, style_, Lines, points, count));
}

void Decoration::AddPolyline(const DPoint* points, int count, bool visible, int id)
{
    append(new cShapeLines(this, id, visible, style_, Polyline, points, count));
}

void Decoration::AddArea(double x0, double y0, double x1, double y1, bool filled, bool visible, int id)
{
    append(new cShapeArea(this, id, visible, style_, x0, y0, x1, y1, filled));
}

void Decoration::AddPie(const DPoint& centre, double radius, double aspect, double start, double end, bool filled,
                        bool visible, int id)
{
    append(new cShapePie(this, id, visible, style_, centre, radius, aspect, start, end, filled));
}

void Decoration::AddPath(const IPathSet::ptr_t& paths, bool visible, int id)
{
    append(new cShapePath(this, id, visible, style_, paths));
}

void Decoration::AddImage(const DataStorage::DataPyramid& pyramid, const IRect& source, const DPoint& offset,
                          bool visible, int id)
{
    append(new cShapeImage(this, id, visible, style_, pyramid, source, offset));
}

void Decoration::AddImage(const DataStorage::PixelPlane& plane, const IRect& source, const DPoint& offset,
                          bool visible, int id)
{
    append(new cShapeImage(this, id, visible, style_, plane, source, offset));
}

void Decoration::AddImageRef(DataStorage::DataPyramid* pyramid, const IRect& source, const DPoint& offset,
                             bool visible, int id)
{
    append(new cShapeImage(this, id, visible, style_, pyramid, source, offset, cShapeImage::ByReference));
}

// Type 0 matches any type. Ids may repeat, and the earliest added match wins: if a line and a
// later area both have id -5, type 0 finds the line while type Area finds the area.
cDecoShape* Decoration::FindShape(int type, int id) const
{
    if (id == 0)
        return nullptr;
    for (const auto& s : shapes_)
        if (s->id == id && (type == 0 || s->GetType() == type))
            return s.get();
    return nullptr;
}

cDecoShape* Decoration::findTyped(int type, int id) const { return FindShape(type, id); }

void Decoration::UpdateLine(int id, double x0, double y0, double x1, double y1)
{
    // The cast is valid because findTyped compares GetType first, and the line class reports the
    // type it was built with. A line list or polyline with this id is therefore left alone,
    // although it has the same class.
    if (auto* s = static_cast<cShapeLines*>(findTyped(Line, id))) {
        const DPoint p[2] = {DPoint(x0, y0), DPoint(x1, y1)};
        s->setPoints(p, 2);
        markGeometry();
    }
}

void Decoration::UpdateLines(int id, const DPoint* points, int count)
{
    if (auto* s = static_cast<cShapeLines*>(findTyped(Lines, id))) {
        s->setPoints(points, count);
        markGeometry();
    }
}

void Decoration::UpdatePolyline(int id, const DPoint* points, int count)
{
    if (auto* s = static_cast<cShapeLines*>(findTyped(Polyline, id))) {
        s->setPoints(points, count);
        markGeometry();
    }
}

void Decoration::UpdateArea(int id, double x0, double y0, double x1, double y1, bool filled)
{
    if (auto* s = static_cast<cShapeArea*>(findTyped(Area, id))) {
        s->set(x0, y0, x1, y1, filled);
        markGeometry();
    }
}

void Decoration::UpdatePie(int id, const DPoint& centre, double radius, double aspect, double start, double end,
                           bool filled)
{
    if (auto* s = static_cast<cShapePie*>(findTyped(Pie, id))) {
        s->set(centre, radius, aspect, start, end, filled);
        markGeometry();
    }
}

void Decoration::UpdatePath(int id, const IPathSet::ptr_t& paths)
{
    if (auto* s = static_cast<cShapePath*>(findTyped(Path, id))) {
        s->setPaths(paths);
        markGeometry();
    }
}

void Decoration::UpdateImage(int id, const DataStorage::PixelPlane& plane, const IRect& source, const DPoint& offset)
{
    if (auto* s = static_cast<cShapeImage*>(findTyped(Image, id))) {
        s->reload(plane, source, offset);
        markGeometry();
    }
}

void Decoration::UpdateImage(int id, DataStorage::DataPyramid* pyramid, const IRect& source, const DPoint& offset)
{
    if (auto* s = static_cast<cShapeImage*>(findTyped(Image, id))) {
        s->rebind(pyramid, source, offset);
        markGeometry();
    }
}

// Colour, opacity and stipple leave the geometry alone, so no dirty bit is set and no repaint is
// requested; the new value shows at the next draw, for instance the one EndUpdate asks for.
void Decoration::SetShapeColor(int id, const QColor& color)
{
    if (cDecoShape* s = FindShape(0, id); s && s->style.color != color)
        s->style.color = color;
}

void Decoration::SetShapeOpacity(int id, float opacity)
{
    if (cDecoShape* s = FindShape(0, id); s && s->style.opacity != opacity)
        s->style.opacity = opacity;
}

void Decoration::SetShapeStipple(int id, uint32_t stipple)
{
    if (cDecoShape* s = FindShape(0, id); s && s->style.stipple != stipple)
        s->style.stipple = stipple;
}

void Decoration::SetShapeVisible(int id, bool visible)
{
    if (cDecoShape* s = FindShape(0, id); s && s->visible != visible) {
        s->visible = visible;
        // Visibility alters the union of the bounds, and EndUpdate recomputes that only while
        // ViewBoundsDirty is set.
        markGeometry();
    }
}

// The lock is one bit, not a counter: the first EndUpdate ends it however many BeginUpdate calls
// came before. While it is set, changes of visibility, transform and clipper emit no Repaint.
void Decoration::BeginUpdate() { flags_ |= UpdateLock; }

void Decoration::EndUpdate()
{
    flags_ &= ~(UpdateLock | HasVisibleShapes);
    recomputeVisibleShapes();
    if (flags_ & ViewBoundsDirty)
        recomputeBounds();
    // An empty footprint means the last collect left nothing recorded on the view, and the request
    // is then for a full repaint.
    if (flags_ & Connected)
        emit Repaint(footprint_.isEmpty());
}

void Decoration::SetVisible(bool visible)
{
    const bool shown = flags_ & Shown;
    if (visible == shown)
        return;
    if (visible) {
        flags_ |= Shown;
        recomputeVisibleShapes();
    } else {
        flags_ &= ~(Shown | HasVisibleShapes);
    }
    flags_ |= ViewBoundsDirty;
    // Comparing the masked bits tests "connected and not locked" in one step: flags 0x05 leave
    // 0x05, which differs from 0x01, so nothing is emitted.
    if ((flags_ & (Connected | UpdateLock)) == Connected)
        emit Repaint(true);
}

// The image bounds do not depend on the transform, so marking the view bounds and vertices is
// enough. This happens for a hidden decoration as well, which then appears in the right place when
// shown.
void Decoration::SetTransform(const Orvex::DAffineTransform& transform)
{
    transform_ = transform;
    markGeometry();
    if ((flags_ & HasVisibleShapes) && (flags_ & (Connected | UpdateLock)) == Connected)
        emit Repaint(false);
}

// Only a pointer is kept, so the owner has to pass null here before the clipper goes; otherwise
// ClipperDestroyed ends the process. The old clipper's signals are cut first, so that it can no
// longer trigger repaints.
void Decoration::SetClipper(ClipperItem* clipper)
{
    if (clipper == clipper_)
        return;
    if (clipper_)
        disconnect(clipper_, nullptr, this, nullptr);
    clipper_ = clipper;
    if (clipper_) {
        connect(clipper_, SIGNAL(destroyed(QObject*)), this, SLOT(ClipperDestroyed(QObject*)));
        connect(clipper_, SIGNAL(Invalidate()), this, SLOT(ClipperItemUpdated()));
    }
    if ((flags_ & (Connected | Initialising | UpdateLock)) == Connected)
        emit Repaint(true);
}

void Decoration::ClipperItemUpdated()
{
    if ((flags_ & (Connected | Initialising | UpdateLock)) == Connected)
        emit Repaint(true);
}

void Decoration::ClipperDestroyed(QObject* pObject)
{
    // By the time QObject emits destroyed, the derived part is already gone, so the pointers are
    // only compared and the clipper is not used.
    if (pObject && pObject == static_cast<QObject*>(clipper_)) {
        qFatal("Clipper Item destroyed before disconnect from decoration\n");
        std::abort();
    }
}

DRectT Decoration::ViewBounds()
{
    if (flags_ & ViewBoundsDirty)
        recomputeViewBounds();
    return viewBounds_;
}

// Takes a view point and returns the ids the shapes append, in the order the shapes were added.
// The cheap test against the view bounds comes first; only then is the point mapped back to image
// coordinates for the shapes.
std::vector<int> Decoration::HitTest(const DPoint& point, int mode)
{
    std::vector<int> ids;
    if (!(flags_ & HasVisibleShapes))
        return ids;
    DRectT r = ViewBounds();
    // A clipper with empty bounds does not limit hits. In inside mode only the overlap can be hit;
    // otherwise hits are ruled out when the clip covers the whole bounds, and a partial overlap
    // leaves them unchanged.
    if (clipper_ && !clipper_->bounds().isEmpty()) {
        const DRectT clip = clipper_->ViewBounds();
        if (clipper_->flags() & ClipperItem::InsideMode) {
            r.intersect(clip);
        } else if (r.left >= clip.left && r.right <= clip.right && r.top >= clip.top && r.bottom <= clip.bottom) {
            return ids;
        }
    }
    // Left and top belong to the box, right and bottom do not: a box from 10 to 20 takes 10 but
    // not 20.
    if (r.isEmpty() || !(r.left <= point.x && point.x < r.right && r.top <= point.y && point.y < r.bottom))
        return ids;
    const DPoint image = transform_.inverted().map(point);
    for (const auto& s : shapes_)
        s->HitTest(image, mode, ids);
    return ids;
}

bool Decoration::ResetColorTransforms()
{
    bool any = false;
    // The call stands before the "or" so that each shape is reset even after one has returned
    // true.
    for (const auto& s : shapes_)
        any = s->ResetColorTransform() || any;
    if (any)
        markGeometry();
    return any;
}

// ---------------------------------------------------------------- DrawItemGPU

bool Decoration::CollectUpdate(FastViewport* viewport, RectList& updateRegion, const IRect& viewRect, bool,
                               int& pendingCount)
{
    bool visible = flags_ & HasVisibleShapes;
    if (visible) {
        if (flags_ & ViewBoundsDirty)
            recomputeViewBounds();
        visible = !viewBounds_.isEmpty();
    }
    if (!visible) {
        // A decoration that has just vanished reports its old area once and then forgets it, so
        // later calls return false.
        if (!addFootprint(updateRegion, viewRect))
            return false;
        footprint_ = IRect();
        pieces_.clear();
        return true;
    }
    if (flags_ & ShapesDirty) {
        bool loading = false;
        RectList scratch;
        for (const auto& s : shapes_) {
            // PrepareImage is called before loading is tested, so one image that is still loading
            // does not keep the others from being prepared.
            if (s->GetType() == Image)
                loading = static_cast<cShapeImage*>(s.get())->PrepareImage(viewport, scratch, viewRect) || loading;
            else
                s->Prepare(viewRect);
        }
        // While an image is loading the dirty bit stays set, and the requested repaint leads to
        // another round of preparation.
        if (loading)
            viewport->Repaint(1);
        else
            flags_ &= ~ShapesDirty;
    }
    if (flags_ & ViewBoundsDirty)
        recomputeViewBounds();
    IRect fresh = footprintOf(viewBounds_);
    std::vector<IRect> freshPieces;
    bool stroked = false;
    // Rectangles that merely touch the view do not count as meeting it. The clearOf test also
    // drops an outline that runs entirely around the view, whose bounds do meet it.
    if (viewRect.right > fresh.left && viewRect.left < fresh.right && viewRect.bottom > fresh.top &&
        viewRect.top < fresh.bottom && !clearOf(viewRect)) {
        stroked = strokePieces(viewRect, freshPieces) && worthPieces(freshPieces, fresh.intersected(viewRect));
        if (stroked) {
            fresh = IRect();
            for (IRect& r : freshPieces)
                fresh.unite(r = aligned8(r));
        } else {
            fresh = aligned8(fresh);
        }
        for (const auto& s : shapes_)
            if (s->style.mode == 8)
                ++pendingCount;
    } else {
        fresh = IRect();
    }
    bool result = !fresh.isEmpty();
    // With no boxes before or now, old and new area go in as one united rectangle. The union
    // serves only this call, since the footprint is set to the new area below.
    if (pieces_.empty() && !stroked) {
        footprint_.unite(fresh);
        result = addClipped(updateRegion, footprint_, viewRect) || result;
    } else {
        result = addFootprint(updateRegion, viewRect) || result;
        for (const IRect& r : freshPieces)
            addClipped(updateRegion, r, viewRect);
    }
    footprint_ = fresh;
    if (stroked)
        pieces_ = std::move(freshPieces);
    else
        pieces_.clear();
    return result;
}

bool Decoration::addFootprint(RectList& updateRegion, const IRect& viewRect) const
{
    if (pieces_.empty())
        return addClipped(updateRegion, footprint_, viewRect);
    bool any = false;
    for (const IRect& r : pieces_)
        any = addClipped(updateRegion, r, viewRect) || any;
    return any;
}

bool Decoration::strokePieces(const IRect& viewRect, std::vector<IRect>& pieces) const
{
    bool any = false;
    for (const auto& s : shapes_) {
        if (!s->visible)
            continue;
        // One visible shape without boxes spoils the result for the whole decoration, so the boxes
        // gathered so far are dropped and the caller falls back on the bounds.
        if (!s->StrokePieces(viewRect, pieces)) {
            pieces.clear();
            return false;
        }
        any = true;
    }
    return any;
}

bool Decoration::clearOf(const IRect& viewRect) const
{
    bool any = false;
    for (const auto& s : shapes_) {
        if (!s->visible)
            continue;
        if (!s->ClearOf(viewRect))
            return false;
        any = true;
    }
    // Without a visible shape the answer is false, not true.
    return any;
}

// Tests the whole view bounds, not the boxes along the strokes, so it can be true where nothing is
// drawn, such as inside a large ring.
bool Decoration::IntersectsRegion(RectList& updateRegion)
{
    if (!(flags_ & HasVisibleShapes))
        return false;
    const DRectT v = ViewBounds();
    if (v.isEmpty())
        return false;
    return updateRegion.meets(footprintOf(v));
}

void Decoration::Draw(FastViewport* viewport, RectList& updateRegion)
{
    // Shapes are drawn in the order they were added, so later ones lie over earlier ones.
    for (const auto& s : shapes_)
        s->Draw(viewport, updateRegion);
}

bool Decoration::HasTextures() const
{
    for (const auto& s : shapes_)
        if (s->HasTextures())
            return true;
    return false;
}

void Decoration::ReleaseGPU(FastViewport* viewport)
{
    for (const auto& s : shapes_)
        s->ReleaseGPU(viewport);
    // Marks the shapes so that the next CollectUpdate prepares them again. With the footprint
    // emptied, an EndUpdate before that asks for a full repaint.
    markGeometry();
    footprint_ = IRect();
    pieces_.clear();
}

}  // namespace Orvex::GPU
