/*
 * Turns a shared record of paths, shape transform, fill and stroke into pixels and keeps the
 * layer's position in step with it. Moves and transforms edit the record through DetachShapesData,
 * which renders a deferred plane and then copies a record that others hold. Rendering takes two
 * steps under the record's lock: planRender works out the geometry, then renderLocked clears,
 * leaves or paints the target plane. A deferred render is just a flag and a document size until a
 * reader of the pixels calls EnsureRendered. The layer position lies one stroke outset above and
 * to the left of the record's origin.
 */
#include "document/layers/ShapesLayer.h"

#include "document/layers/LayerTransforms.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/Placement.h"
#include "foundation/JobsPool.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

// Tolerance for scale, shear, perspective and centre comparisons, so rounding noise does not push
// a plain placement onto the general path.
constexpr double kEps = 9.999999974752427e-7;

bool isEmptyBox(const DRect& r)
{
    // Written as negated comparisons so that a NaN edge also counts as empty.
    return !(r.left < r.right) || !(r.top < r.bottom);
}

// The bounding box of the four corners of r mapped through m.
DRect mapBox(const DAffineTransform& m, const DRect& r)
{
    const DPoint c[4] = {m.map(DPoint(r.left, r.top)), m.map(DPoint(r.right, r.top)), m.map(DPoint(r.left, r.bottom)),
                         m.map(DPoint(r.right, r.bottom))};
    DRect out(c[0].x, c[0].y, c[0].x, c[0].y);
    // The minimum and maximum over all four corners are needed because a rotation or mirroring can
    // make any corner the leftmost or topmost.
    for (const DPoint& q : c) {
        out.left = std::min(out.left, q.x), out.top = std::min(out.top, q.y);
        out.right = std::max(out.right, q.x), out.bottom = std::max(out.bottom, q.y);
    }
    return out;
}

// F is a record, a transform or a decomposition, which share these field names. The angle is
// passed apart because callers add to it or narrow it to float.
template <class F>
void copyShapeFields(ShapesLayer::sDataHolder& d, float angle, const F& f)
{
    d.angle = angle;
    d.scaleX = f.scaleX, d.scaleY = f.scaleY;
    d.shearX = f.shearX, d.shearY = f.shearY;
    d.perspectiveX = f.perspectiveX, d.perspectiveY = f.perspectiveY;
}

XFormUtils::XFormParams placementOf(const ShapesLayer::sDataHolder& d, const DPoint& origin, const DPoint& size)
{
    XFormUtils::XFormParams p;
    p.Reset();
    p.angle = d.angle;
    p.scaleX = d.scaleX, p.scaleY = d.scaleY;
    p.shearX = d.shearX, p.shearY = d.shearY;
    p.perspectiveX = d.perspectiveX, p.perspectiveY = d.perspectiveY;
    p.SetBox(origin, size);
    return p;
}

// Renders of records whose paths other records reach: a path set fills its caches lazily.
std::mutex& sharedPathsLock()
{
    // One lock for the whole process, not one per path set, so renders of unrelated shared sets
    // also wait for each other.
    static std::mutex lock;
    return lock;
}

// A copy takes the rendered pixels, so a deferred render is done once for both records.
const PixelPlane& renderedPlane(const ShapesLayer::sDataHolder& d)
{
    d.EnsureRendered();
    return d.plane;
}

} // namespace

// ---- the record ------------------------------------------------------------------------------

ShapesLayer::sDataHolder::sDataHolder() : paths(new VPaths()) {}

// The lock, the pending flag and the pending size are not copied. The new record starts with
// nothing pending, which holds because renderedPlane has finished any deferred render of o first.
ShapesLayer::sDataHolder::sDataHolder(const sDataHolder& o)
    : RefCounted<MultiThreadedLocks>(), Tagged(), paths(o.paths), angle(o.angle), scaleX(o.scaleX), scaleY(o.scaleY),
      shearX(o.shearX), shearY(o.shearY), perspectiveX(o.perspectiveX), perspectiveY(o.perspectiveY), fill(o.fill),
      stroke(o.stroke), originX(o.originX), originY(o.originY), plane(renderedPlane(o)), sharedPaths(o.sharedPaths)
{
}

ShapesLayer::sDataHolder::~sDataHolder() = default;

// The origin plays no part here. The angle is not reduced by full turns, so a rotation of 2 pi
// takes the general path.
bool ShapesLayer::sDataHolder::IsIdentity() const
{
    return std::fabs(double(angle)) <= 1e-6 && std::fabs(scaleX - 1.0) <= kEps && std::fabs(scaleY - 1.0) <= kEps
           && std::fabs(shearX) <= kEps && std::fabs(shearY) <= kEps && !HasPerspective();
}

bool ShapesLayer::sDataHolder::HasPerspective() const
{
    return std::fabs(perspectiveX) > kEps || std::fabs(perspectiveY) > kEps;
}

XFormUtils::XFormParams ShapesLayer::sDataHolder::GetXForm(bool plainUnion) const
{
    const DRect box = paths ? paths->GetBounds(plainUnion) : DRect(0, 0, 0, 0);
    if (isEmptyBox(box)) {
        // The combined shape can be empty while its parts are not, for instance when one is
        // subtracted away. The plain union then supplies the box, and the recursion ends there
        // because plainUnion is now true.
        if (!plainUnion)
            return GetXForm(true);
        XFormUtils::XFormParams p;
        p.Reset();
        p.originX = originX, p.originY = originY;
        return p;
    }
    return placementOf(*this, DPoint(originX, originY), DPoint(box.width(), box.height()));
}

// The box is copied before the paths move, since both the mapped origin and the fallback need the
// old coordinates. With a box starting at (10, 20), an outset of 1.5 and a transform without size
// or origin, the paths shift by (-10, -20), the origin becomes (10, 20) and the layer goes to
// (8.5, 18.5).
void ShapesLayer::sDataHolder::UpdatePlacement(Layer& layer, const XFormUtils::XFormParams& transform)
{
    const DRect box = paths ? paths->GetBounds(false) : DRect(0, 0, 0, 0);
    if (isEmptyBox(box))
        return;
    const double a = StrokeOutset();
    if (box.left != 0.0 || box.top != 0.0) {
        // Detached first, because other records may hold the same path set and must not see it
        // move.
        VPaths::Detach(paths)->Translate(DPoint(-box.left, -box.top));
    }
    if (transform.sizeX > 0 && transform.sizeY > 0) {
        const DRect m = mapBox(transform.matrix, box);
        if (m.left != originX || m.top != originY)
            originX = m.left, originY = m.top;
    } else if (transform.originX == 0.0 && transform.originY == 0.0) {
        originX = box.left, originY = box.top;
    }
    const DPoint& pos = layer.GetPosition();
    if (pos.x != originX - a || pos.y != originY - a)
        layer.SetPosition(originX - a, originY - a);
}

void ShapesLayer::sDataHolder::Render(const ISize& documentSize, BufferMgr* buffers, std::vector<IRect>* changedOut)
{
    const std::lock_guard<std::mutex> guard(renderLock_);
    renderLocked(plane, documentSize, buffers, changedOut);
    // Also cancels an earlier deferral, so a later reader does not render again with the old
    // document size.
    pending_.store(false, std::memory_order_release);
}

void ShapesLayer::sDataHolder::DeferRender(const ISize& documentSize)
{
    const std::lock_guard<std::mutex> guard(renderLock_);
    // The size is stored before the flag is raised, so whoever finds the flag set under the lock
    // also finds the matching size.
    pendingSize_ = documentSize;
    pending_.store(true, std::memory_order_release);
}

// The check without the lock keeps reads of a finished plane cheap. The second check is needed
// because another thread may have rendered while this one waited; relaxed order is enough there,
// as the mutex already orders the accesses.
void ShapesLayer::sDataHolder::EnsureRendered() const
{
    if (!RenderPending())
        return;
    const std::lock_guard<std::mutex> guard(renderLock_);
    if (!pending_.load(std::memory_order_relaxed))
        return;
    // The caller may be a pool worker, and others may wait on this lock: no loops handed out.
    JobsPool::InlineScope inlineLoops;
    BufferMgr buffers;
    // Records are made on the heap and never const; the plane is a cache of the vector data.
    auto* self = const_cast<sDataHolder*>(this);
    renderLocked(self->plane, pendingSize_, &buffers, nullptr);
    // Cleared after the render and with release order, so a thread that sees false without locking
    // also sees the complete plane.
    self->pending_.store(false, std::memory_order_release);
}

bool ShapesLayer::sDataHolder::RenderCopy(PixelPlane& out) const
{
    if (!RenderPending())
        return false;
    const std::lock_guard<std::mutex> guard(renderLock_);
    // Another thread may have finished the render during the wait. False then tells the caller to
    // read the stored plane. On success the flag stays set, so the next call renders anew.
    if (!pending_.load(std::memory_order_relaxed))
        return false;
    JobsPool::InlineScope inlineLoops;
    BufferMgr buffers;
    out = plane;  // the empty plane of the document's format the render starts from
    renderLocked(out, pendingSize_, &buffers, nullptr);
    return true;
}

// Worked example without transform: origin (10.25, 5.5), box 20 by 10, outset 1.5. The plane
// starts at (8, 4), the shape at f = (2.25, 1.5) inside it, and the painted box spans 2 to 23 and
// 1 to 12. With ai 1 and reach 2 the width is max(23, 25) = 25 and the height max(13, 14) = 14.
int ShapesLayer::sDataHolder::planRender(VectorRenderJob& job) const
{
    const DRect box = paths ? paths->GetBounds(false) : DRect(0, 0, 0, 0);
    if (isEmptyBox(box) || (!fill.IsOn() && stroke.mode == 0))
        return PlanClear;
    const double a = StrokeOutset();
    // Tested before the casts to int below, because converting a double outside the int range is
    // undefined.
    if (!PlaceableBox(originX - a, originY - a, originX + box.width() + a, originY + box.height() + a))
        return PlanClear;  // placed beyond any pixel
    const int ai = int(a);
    // floor rather than a plain cast, which would round negative positions towards zero and leave
    // f negative.
    const int ox = int(std::floor(originX - a)), oy = int(std::floor(originY - a));
    const DPoint f(originX - ox, originY - oy);
    const XFormUtils::XFormParams P = placementOf(*this, f, DPoint(box.width(), box.height()));
    IRect painted;
    if (IsIdentity()) {
        painted = IRect(int(std::floor(f.x)), int(std::floor(f.y)), int(std::ceil(f.x + box.width())),
                        int(std::ceil(f.y + box.height())));
    } else {
        const DRect m = P.MapRect(DRect(0, 0, box.width(), box.height()));
        painted = IRect(std::max(0, int(std::floor(m.left))), std::max(0, int(std::floor(m.top))),
                        int(std::ceil(m.right)), int(std::ceil(m.bottom)));
    }
    // The stroke reaches a past the painted box; with a half-pixel outset and the box's left
    // edge rounded down past ai, the box plus ai on each side would cut its far side off.
    const int reach = int(std::ceil(a));
    job.width = std::max(painted.right - painted.left + 2 * ai, painted.right + reach);
    job.height = std::max(painted.bottom - painted.top + 2 * ai, painted.bottom + reach);
    // Unlike PlanClear, this leaves the target plane as it was.
    if (job.width < 1 || job.height < 1)
        return PlanNothing;
    // Paths normally start at (0, 0); a set that does not is placed by its box all the same.
    job.matrix = Then(DAffineTransform::translation(-box.left, -box.top), P.matrix);
    job.perspective = HasPerspective();
    job.planeOrigin = IPoint(ox, oy);
    return PlanPaint;
}

// Plans from the record's present fields without painting. When the plan would clear or do
// nothing, the answer is the stored plane's size.
ISize ShapesLayer::sDataHolder::DeferredPlaneSize() const
{
    VectorRenderJob job;
    return planRender(job) == PlanPaint ? VectorPlaneSize(plane.size(), job.width, job.height) : plane.size();
}

// The caller holds renderLock_. The shared path lock is taken second, and before planRender,
// because asking the paths for their bounds may already fill their caches.
void ShapesLayer::sDataHolder::renderLocked(PixelPlane& target, const ISize& documentSize, BufferMgr* buffers,
                                            std::vector<IRect>* changedOut) const
{
    std::unique_lock<std::mutex> shared;
    if (sharedPaths)
        shared = std::unique_lock<std::mutex>(sharedPathsLock());
    VectorRenderJob job;
    const int plan = planRender(job);
    if (plan == PlanClear)
        ClearVectorContent(target, changedOut);
    if (plan != PlanPaint)
        return;
    // paths cannot be null here: without paths the box is empty and the plan is PlanClear.
    job.path = PrivatePath(paths->GetCache().path);
    job.fill = fill;
    job.stroke = stroke;
    job.documentSize = documentSize;
    RenderVectorContent(target, job, buffers, changedOut);
}

// Call this before changing a record's fields, as clones hold the same one. The result is owned by
// the slot, and is null when the slot is empty.
ShapesLayer::sDataHolder* DetachShapesData(ShapesLayer::DataPtr& slot)
{
    // A change may keep the pixels as they are (a move), so they are made first.
    if (slot)
        slot->EnsureRendered();
    if (slot && slot->refCount() >= 2)
        slot = ShapesLayer::DataPtr(new ShapesLayer::sDataHolder(*slot));
    return slot.get();
}

// ---- the layer -------------------------------------------------------------------------------

ShapesLayer::ShapesLayer()
{
    setObjectName(QStringLiteral("ShapesLayer"));
}

ShapesLayer::ShapesLayer(const ShapesLayer& other) : Layer(other), data_(other.data_) {}

ShapesLayer::~ShapesLayer() = default;

ShapesLayer* ShapesLayer::Clone() const
{
    return new ShapesLayer(*this);
}

XFormUtils::XFormParams ShapesLayer::GetXForm() const
{
    return data_ ? data_->GetXForm(false) : Layer::GetXForm();
}

void ShapesLayer::Translate(const DPoint& d, const ISize& documentSize, BufferMgr* buffers)
{
    // Position and origin move by the same d, which keeps the stroke outset between them. The
    // position moves even when there is no record.
    SetPosition(GetPosition().x + d.x, GetPosition().y + d.y);
    MarkChanged();
    sDataHolder* data = DetachShapesData(data_);
    if (!data)
        return;
    data->originX += d.x;
    data->originY += d.y;
    // This fill depends on where the shape lies in the document, so its pixels change with a move.
    // Other fills keep their pixels and just travel with the position.
    if (data->fill.mode == 2 && data->fill.alignWithLayer == 0)
        data->Render(documentSize, buffers, nullptr);
}

void ShapesLayer::Transform(const Layer& sourceLayer, const XFormUtils::XFormParams& t, const ISize& documentSize,
                            BufferMgr* buffers, uint32_t, DataStorage::ProgressData*)
{
    if (!(t.sizeX > 0) || !(t.sizeY > 0))
        return;
    const auto* source = qobject_cast<const ShapesLayer*>(&sourceLayer);
    if (!source || !source->data_)
        return;
    // Taken before this layer's record may be replaced (the source can be this layer).
    const DataPtr from = source->data_;
    const XFormUtils::XFormParams S = from->GetXForm(false);
    const DPoint c(S.sizeX / 2, S.sizeY / 2);
    MarkChanged();
    if (!data_)
        data_ = from;
    // from holds a reference, so if data_ is the same record its count is at least 2 and a copy is
    // made. The source's record therefore stays unchanged for the reads below.
    sDataHolder& d = *DetachShapesData(data_);
    const bool direct = buffers && OptionValue(&buffers->Options(), QStringLiteral("DirectXForm")) != 0;
    const auto decompose = [&](const DAffineTransform& m) {
        XFormUtils::DecomposedXForm dx;
        // Moving the origin to the centre of the shape first makes the decomposition describe the
        // change around that centre instead of the box's corner.
        XFormUtils::DecomposeXForm(dx, Then(DAffineTransform::translation(c.x, c.y), m));
        copyShapeFields(d, float(dx.angle), dx);
    };
    DAffineTransform M;
    if (direct) {
        const bool flat = std::fabs(t.perspectiveX) <= kEps && std::fabs(t.perspectiveY) <= kEps;
        if (flat || (t.centreX == c.x && t.centreY == c.y))
            copyShapeFields(d, t.angle, t);
        else
            decompose(t.matrix);
        M = t.matrix;
    } else {
        // Shape box to document, then into the box of t, then through t. A corner that S puts at
        // (30, 40) with t's origin at (10, 20) enters t.matrix as (20, 20).
        M = Then(Then(S.matrix, DAffineTransform::translation(-t.originX, -t.originY)), t.matrix);
        const bool rotation = std::fabs(t.scaleX - 1) <= kEps && std::fabs(t.scaleY - 1) <= kEps
                              && std::fabs(t.shearX) <= kEps && std::fabs(t.shearY) <= kEps
                              && std::fabs(t.perspectiveX) <= kEps && std::fabs(t.perspectiveY) <= kEps;
        // A pure rotation adds its angle and keeps the source's other fields, so 0.25 turned by
        // 0.5 gives 0.75 without the rounding of a decomposition. A plain move passes this test
        // too.
        if (rotation)
            copyShapeFields(d, from->angle + t.angle, *from);
        else
            decompose(M);
    }
    // The origin is the top left of the bounding box of the mapped shape, not the image of its own
    // top left corner.
    const DRect m = mapBox(M, DRect(0, 0, S.sizeX, S.sizeY));
    if (m.left != d.originX || m.top != d.originY)
        d.originX = m.left, d.originY = m.top;
    const double a = d.StrokeOutset();
    if (GetPosition().x != d.originX - a || GetPosition().y != d.originY - a)
        SetPosition(d.originX - a, d.originY - a);
    d.Render(documentSize, buffers, nullptr);
    MarkChanged();
}

int ShapesLayer::CalcBounds(const IRect* dirty)
{
    if (data_)
        data_->EnsureRendered();
    CalcRenderedBounds(*this, data_ ? &data_->plane : nullptr, dirty);
    return 0;
}

const Layer::PixelPlane& ShapesLayer::GetPixelPlane() const
{
    if (!data_)
        return EmptyPlane();
    data_->EnsureRendered();
    return data_->plane;
}

// Does not trigger a deferred render, so the plane may still be the one the render will start
// from.
const Layer::PixelPlane& ShapesLayer::StoredPixelPlane() const
{
    return data_ ? data_->plane : EmptyPlane();
}

bool ShapesLayer::RenderTransient(PixelPlane& out) const
{
    return data_ && data_->RenderCopy(out);
}

// reach is written only when the result is true; it is the planned plane at the layer's pixel
// offset.
bool ShapesLayer::PixelsDeferred(IRect* reach) const
{
    if (!data_ || !data_->RenderPending())
        return false;
    if (reach) {
        const ISize size = data_->DeferredPlaneSize();
        const IPoint at = GetPixelOffset();
        *reach = IRect(at.x, at.y, at.x + size.width, at.y + size.height);
    }
    return true;
}

void ShapesLayer::UpdateThumbnail(const DocumentFormat& document, int mode)
{
    Layer::UpdateThumbnail(document, mode);
    if (mode & 1)
        return;
    // Converted from the pixels rendered in the old format, as an eager render would be.
    if (data_ && data_->RenderPending() && !PlaneFitsDocument(data_->plane, document))
        data_->EnsureRendered();
    FitRenderedPlane(data_, document, [](DataPtr& slot) { return DetachShapesData(slot); });
}

void ShapesLayer::Accept(LayerVisitor& visitor)
{
    visitor.VisitShapesLayer(*this);
}

void ShapesLayer::SetDataHolder(const DataPtr& data)
{
    data_ = data;
    MarkChanged();
}

// Marks the layer but does not detach: the slot may still share its record with clones, so pass it
// to DetachShapesData before changing fields.
ShapesLayer::DataPtr& ShapesLayer::GetDataForEdit()
{
    MarkChanged();
    return data_;
}

} // namespace Orvex::Document
