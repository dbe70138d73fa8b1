#include "document/layers/LayerTransforms.h"

#include "document/layers/Placement.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/Selection.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/detail/PlaneTransform.h"
#include "foundation/DRect.h"
#include "foundation/ProjectiveFit.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

constexpr double kEps = DAffineTransform::kTolerance;

double roundHalfAway(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

double snapToInteger(double v)
{
    const double r = roundHalfAway(v);
    return std::fabs(v - r) <= kEps ? r : v;
}

DRect mapCorners(const DAffineTransform& m, const DRect& r)
{
    const DPoint p[4] = {m.map(DPoint(r.left, r.top)), m.map(DPoint(r.right, r.top)), m.map(DPoint(r.right, r.bottom)),
                         m.map(DPoint(r.left, r.bottom))};
    DRect out(p[0].x, p[0].y, p[0].x, p[0].y);
    for (const DPoint& q : p) {
        out.left = std::min(out.left, q.x);
        out.top = std::min(out.top, q.y);
        out.right = std::max(out.right, q.x);
        out.bottom = std::max(out.bottom, q.y);
    }
    return out;
}

int clampedInt(double v)
{
    constexpr double limit = double(1 << 30);
    return int(std::max(-limit, std::min(limit, v)));
}

IRect wholeOf(const ISize& size)
{
    return IRect(0, 0, size.width, size.height);
}

bool positiveBox(const XFormUtils::XFormParams& t)
{
    return t.sizeX > 0.0 && t.sizeY > 0.0;
}

// M = placement of the source, then the translation by -(T's origin), then T.
DAffineTransform placementThrough(const XFormUtils::XFormParams& p, const XFormUtils::XFormParams& t)
{
    return Then(Then(p.matrix, DAffineTransform::translation(-t.originX, -t.originY)), t.matrix);
}

// The target-pixel-to-source matrix of a BoundsResult for a placement M (snapped first).
DAffineTransform targetToSource(DAffineTransform m, const BoundsResult& r)
{
    SnapTranslation(m);
    return Then(DAffineTransform::translation(r.rect.left - r.offset.x, r.rect.top - r.offset.y), m.inverted());
}

IRect destinationRect(const BoundsResult& r)
{
    return IRect(r.offset.x, r.offset.y, r.offset.x + r.rect.width(), r.offset.y + r.rect.height());
}

// What a reused target keeps outside the resampled rectangle is cleared by whole tiles.
void clearOutside(DataChannel& channel, const IRect& d)
{
    RectRegion outside(channel.rect());
    outside.subtractRect(d);
    outside.alignToGrid(TileSide, false);
    for (const IRect& r : outside)
        channel.fillRect(r.intersected(channel.rect()), nullptr);
}

bool usable(ChannelType t)
{
    return t == ChannelU8 || t == ChannelU16 || t == ChannelF32;
}

// The mask or selection form of the resampling: returns false when cancelled.
bool transformMaskChannel(const DataChannel& source, DataChannel::ptr_t& targetSlot, DataChannel::ptr_t& made,
                          const BoundsResult& r, const DAffineTransform& m, uint32_t options, ProgressData* progress)
{
    DataChannel* target = nullptr;
    const bool reuse = targetSlot && targetSlot->size() == r.size && targetSlot->refCount() == 1 &&
                       targetSlot.get() != &source && targetSlot->type() == source.type();
    if (reuse) {
        target = DetachDataChannel(targetSlot);
        clearOutside(*target, destinationRect(r));
    } else {
        made = DataChannel::ptr_t(new DataChannel(r.size, source.type()));
        target = made.get();
    }
    if (!usable(source.type()))
        return true;
    Detail::TransformChannel(source, *target, destinationRect(r), targetToSource(m, r),
                             Detail::ResamplingMode(options), progress);
    return !(progress && progress->IsCanceled());
}

} // namespace

DAffineTransform Then(const DAffineTransform& a, const DAffineTransform& b)
{
    DAffineTransform r = b;
    r.multiply(a);
    return r;
}

namespace {

// The mapped box snapped, widened and placed on the tile grid (TransformedBounds from step 2 on).
BoundsResult placeOnGrid(const DRect& mapped)
{
    double x0 = snapToInteger(mapped.left), y0 = snapToInteger(mapped.top);
    double x1 = snapToInteger(mapped.right), y1 = snapToInteger(mapped.bottom);
    const double inf = std::numeric_limits<double>::infinity();
    if (x0 == x1)
        x1 = std::nextafter(x1, inf);
    if (y0 == y1)
        y1 = std::nextafter(y1, inf);
    BoundsResult r;
    r.rect = IRect(clampedInt(std::floor(x0)), clampedInt(std::floor(y0)), clampedInt(std::ceil(x1)),
                   clampedInt(std::ceil(y1)));
    r.size = ISize(r.rect.width(), r.rect.height());
    // The snapped corner, as the rectangle: a turned box whose corner lands a rounding error
    // below a whole pixel must not be shown a pixel off its samples.
    r.position = DPoint(x0, y0);
    const int X = clampedInt(std::floor(r.position.x)), Y = clampedInt(std::floor(r.position.y));
    if ((X & TileMask) || (Y & TileMask)) {
        r.size = ISize(r.size.width + (X & TileMask), r.size.height + (Y & TileMask));
        r.offset = IPoint(X & TileMask, Y & TileMask);
        r.position = DPoint(r.position.x - X + (X & ~TileMask), r.position.y - Y + (Y & ~TileMask));
    }
    return r;
}

// Whether the rectangle's corners lie on both sides of (or on) the line that m sends to infinity.
bool crossesVanishingLine(const DRect& r, const DAffineTransform& m)
{
    const DPoint c[4] = {DPoint(r.left, r.top), DPoint(r.right, r.top), DPoint(r.right, r.bottom),
                         DPoint(r.left, r.bottom)};
    int ahead = 0, behind = 0;
    for (const DPoint& p : c) {
        const double w = p.x * m.m[2] + p.y * m.m[5] + m.m[8];
        ahead += w > 0;
        behind += w < 0;
    }
    return ahead != 4 && behind != 4;
}

// The image bounds of the box: its corners' bounds, or, when m's vanishing line crosses the box
// and clip is not empty, the bounds of the image inside clip (the corners alone when it misses clip).
DRect imageBounds(const DRect& box, const DAffineTransform& m, const IRect& clip)
{
    if (clip.isEmpty() || !crossesVanishingLine(box, m))
        return mapCorners(m, box);
    DRect inside;
    ProjectedAABB(m, m.inverted(), box, DRect(clip.left, clip.top, clip.right, clip.bottom), inside);
    if (!(inside.left < inside.right && inside.top < inside.bottom))
        return mapCorners(m, box);
    return inside;
}

// Above this many pixels (or four documents' worth, when more) a placed plane is not made whole.
constexpr double kHeldPixels = double(1 << 30);

// Only the part inside clip is kept of an image that no plane could hold: a giant scale, a
// vanishing line on the box's edge, a damaged file's placement. Outside clip nothing shows, and
// resampling it all would exhaust memory or overflow the plane's int size.
DRect heldPart(const DRect& image, const IRect& clip)
{
    const double area = double(clip.width()) * double(clip.height());
    const double budget = std::max(kHeldPixels, 4.0 * area);
    const double w = image.right - image.left, h = image.bottom - image.top;
    if (clip.isEmpty() || (PlaceableBox(image.left, image.top, image.right, image.bottom) && w * h <= budget))
        return image;
    // fmax and fmin take the clip's edge over a not-a-number.
    const double l = std::fmin(std::fmax(image.left, clip.left), clip.right);
    const double t = std::fmin(std::fmax(image.top, clip.top), clip.bottom);
    return DRect(l, t, std::fmax(l, std::fmin(image.right, clip.right)), std::fmax(t, std::fmin(image.bottom, clip.bottom)));
}

DRect mappedWithin(const DRect& box, const DAffineTransform& m, const IRect& clip)
{
    return heldPart(imageBounds(box, m, clip), clip);
}

bool finiteMatrix(const DAffineTransform& m)
{
    for (double v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// A damaged placement, or a scale of 0 that leaves no inverse, places nothing: it is no
// transform, as a box without area is.
bool invertible(const DAffineTransform& m)
{
    return finiteMatrix(m) && finiteMatrix(m.inverted());
}

} // namespace

BoundsResult TransformedBounds(const IRect& b, const DAffineTransform& m)
{
    return placeOnGrid(mapCorners(m, DRect(b.left, b.top, b.right, b.bottom)));
}

BoundsResult TransformedBoundsWithin(const IRect& b, const DAffineTransform& m, const IRect& clip)
{
    return placeOnGrid(mappedWithin(DRect(b.left, b.top, b.right, b.bottom), m, clip));
}

void SnapTranslation(DAffineTransform& m)
{
    // A move within the tolerance of a whole pixel is that pixel, as the bounds take it; only a
    // real fraction is dropped (it stays with the position).
    if (m.m[0] == 1 && m.m[1] == 0 && m.m[2] == 0 && m.m[3] == 0 && m.m[4] == 1 && m.m[5] == 0 && m.m[8] == 1) {
        m.m[6] = std::floor(snapToInteger(m.m[6]));
        m.m[7] = std::floor(snapToInteger(m.m[7]));
    }
}

IRect SourceRegionBounds(const IRect& d, const IRect& sourceBounds, const DAffineTransform& toSource,
                         const DAffineTransform& toDest)
{
    const DPoint p[4] = {toSource.map(DPoint(d.left, d.top)), toSource.map(DPoint(d.right, d.top)),
                         toSource.map(DPoint(d.right, d.bottom)), toSource.map(DPoint(d.left, d.bottom))};
    const bool affine = std::fabs(toSource.m[2]) <= kEps && std::fabs(toSource.m[5]) <= kEps &&
                        std::fabs(toSource.m[8] - 1.0) <= kEps;
    DRect box;
    if (affine || isConvexQuad(p)) {
        const double inf = std::numeric_limits<double>::infinity();
        box = DRect(std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
                    std::max(p[0].y, p[2].y));
        if (box.right == box.left)
            box.right = std::nextafter(box.right, inf);
        if (box.bottom == box.top)
            box.bottom = std::nextafter(box.bottom, inf);
        for (const DPoint& q : {p[1], p[3]}) {
            box.left = std::min(box.left, q.x);
            box.top = std::min(box.top, q.y);
            box.right = std::max(box.right, q.x);
            box.bottom = std::max(box.bottom, q.y);
        }
    } else {
        // The destination carried back into the source without passing through infinity, clipped
        // to the source bounds.
        ProjectedAABB(toSource, toDest, DRect(d.left, d.top, d.right, d.bottom),
                      DRect(sourceBounds.left, sourceBounds.top, sourceBounds.right, sourceBounds.bottom), box);
    }
    return IRect(clampedInt(std::floor(box.left)), clampedInt(std::floor(box.top)), clampedInt(std::ceil(box.right)),
                 clampedInt(std::ceil(box.bottom)));
}

DataChannel* DetachDataChannel(DataChannel::ptr_t& slot)
{
    if (slot && slot->refCount() >= 2)
        slot = DataChannel::ptr_t(new DataChannel(*slot));
    return slot.get();
}

// ---- Raster layers

void RasterLayer::Translate(const DPoint& d, const ISize&, BufferMgr*)
{
    SetPosition(GetPosition().x + d.x, GetPosition().y + d.y);
    SetFlags(GetFlags() | FlagThumbnailStale);
}

void RasterLayer::Transform(const Layer& source, const XFormUtils::XFormParams& t, const ISize& documentSize,
                            BufferMgr*, uint32_t options, ProgressData* progress)
{
    const DAffineTransform m = placementThrough(source.GetXForm(), t);
    if (!positiveBox(t) || !invertible(m))
        return;
    SetFlags(GetFlags() | FlagThumbnailStale);
    const IRect b = const_cast<Layer&>(source).GetBounds();
    const PixelPlane& s = source.GetPixelPlane();
    const BoundsResult r = TransformedBoundsWithin(b, m, wholeOf(documentSize));
    if (r.size.width < 1 || r.size.height < 1) {
        SetPosition(r.position.x, r.position.y);
        return;
    }
    // The source plane object (not the slot: the source may be this layer's own earlier copy).
    PixelPlane::ptr_t made;
    PixelPlane* target = nullptr;
    PixelPlane::ptr_t& slot = PlaneSlot();
    if (slot && slot->size() == r.size && slot->refCount() == 1 && slot.get() != &s) {
        target = DetachPixelPlane(slot);
        if (DataChannel* alpha = target->channelRW(ChannelIds::Alpha))
            clearOutside(*alpha, destinationRect(r));
    } else {
        made = PixelPlane::ptr_t(new PixelPlane(s.pixelFormat(ChannelMasks::AllIds), r.size, s.profile()));
        for (ChannelIdIterator it(s.channelMask(ChannelMasks::AllIds)); !it.atEnd(); ++it)
            if (!made->hasChannel(*it))
                made->addChannel(*it, s.channelType(*it));
        target = made.get();
    }
    if (usable(s.commonType()))
        Detail::TransformPlane(s, *target, destinationRect(r), targetToSource(m, r), Detail::ResamplingMode(options),
                               progress);
    MarkChanged();
    if (progress && progress->IsCanceled())
        return;
    if (made)
        SetPlane(made);
    SetPosition(r.position.x, r.position.y);
}

// ---- Layer masks

void Layer::TranslateMask(const DPoint& d)
{
    maskPosition_ = BoundedPlacement(DPoint(maskPosition_.x + d.x, maskPosition_.y + d.y));
    flags_ |= FlagMaskToValidate;
}

void Layer::TransformMask(const Layer& source, const XFormUtils::XFormParams& t, uint32_t options,
                          ProgressData* progress, const ISize& documentSize)
{
    Layer& from = const_cast<Layer&>(source);
    const DAffineTransform m = placementThrough(from.GetMaskXForm(true), t);
    if (!positiveBox(t) || !invertible(m))
        return;
    flags_ |= FlagMaskToValidate;
    const DataChannel::ptr_t mask = source.GetMask();
    if (!mask)
        return;
    const IRect b = from.GetMaskBounds();
    const BoundsResult r = TransformedBoundsWithin(b, m, wholeOf(documentSize));
    if (r.size.width < 1 || r.size.height < 1) {
        SetMaskPosition(r.position.x, r.position.y);
        return;
    }
    DataChannel::ptr_t made;
    const bool done = transformMaskChannel(*mask, mask_, made, r, m, options, progress);
    MarkMaskChanged();
    if (!done)
        return;
    if (made)
        SetMask(made);
    SetMaskPosition(r.position.x, r.position.y);
}

// ---- Selections

void Selection::Translate(const DPoint& d)
{
    position_ = BoundedPlacement(DPoint(position_.x + d.x, position_.y + d.y));
    flags_ |= FlagChanged;
}

void Selection::Transform(const Selection& source, const XFormUtils::XFormParams& t, const NamedOptions*,
                          uint32_t options, ProgressData* progress, const ISize& documentSize)
{
    const DAffineTransform m = placementThrough(source.GetXForm(), t);
    if (!positiveBox(t) || !invertible(m))
        return;
    flags_ |= FlagChanged;
    Selection& from = const_cast<Selection&>(source);
    const DataChannel::ptr_t mask = source.GetMask();
    if (!mask)
        return;
    const IRect b = from.GetBounds();
    const BoundsResult r = TransformedBoundsWithin(b, m, wholeOf(documentSize));
    if (r.size.width < 1 || r.size.height < 1) {
        SetPosition(r.position.x, r.position.y);
        return;
    }
    DataChannel::ptr_t made;
    const bool done = transformMaskChannel(*mask, mask_, made, r, m, options, progress);
    MarkChanged();
    if (!done)
        return;
    if (made)
        SetMask(made);
    SetPosition(r.position.x, r.position.y);
}

// ---- Smart objects

void SmartObjectLayer::Translate(const DPoint& d, const ISize&, BufferMgr*)
{
    if (d.x == 0.0 && d.y == 0.0)
        return;
    sourcePosition_ = DPoint(sourcePosition_.x + d.x, sourcePosition_.y + d.y);
    originX += d.x;
    originY += d.y;
    SetPosition(GetPosition().x + d.x, GetPosition().y + d.y);
    if (!filters_.empty())
        soFlags_ |= RenderNeeded;
    for (sSmartFilter& f : filters_)
        if (f.mask)
            Selection::ptr_t::Detach(f.mask)->Translate(d);
    SetFlags(GetFlags() | FlagThumbnailStale);
}

void SmartObjectLayer::Transform(const Layer& sourceLayer, const XFormUtils::XFormParams& t, const ISize& documentSize,
                                 BufferMgr* buffers, uint32_t options, ProgressData* progress)
{
    if (!positiveBox(t))
        return;
    const auto* source = qobject_cast<const SmartObjectLayer*>(&sourceLayer);
    if (!source)
        return;
    const bool direct = buffers && OptionValue(&buffers->Options(), QStringLiteral("DirectXForm")) != 0;
    const XFormUtils::XFormParams p = source->GetXForm();
    const DAffineTransform m = placementThrough(p, t);
    if (!invertible(direct ? t.matrix : m))
        return;
    // The masks of the entries move with the content: relative to the old placement when direct.
    XFormUtils::XFormParams tm = t;
    if (direct) {
        tm = XFormUtils::XFormParams::Relative(p, t);
        tm.SetBox(DPoint(0, 0), DPoint(documentSize.width, documentSize.height));
        tm.centreX += t.centreX - p.centreX;
        tm.centreY += t.centreY - p.centreY;
        tm.pivotX += t.pivotX - p.pivotX;
        tm.pivotY += t.pivotY - p.pivotY;
        tm.Update();
    }
    for (size_t i = 0; i < filters_.size() && i < source->filters_.size(); ++i) {
        const Selection::ptr_t& from = source->filters_[i].mask;
        if (!from || !from->GetMask() || !filters_[i].mask)
            continue;
        Selection::ptr_t::Detach(filters_[i].mask)->Transform(*from, tm, buffers ? &buffers->Options() : nullptr,
                                                            options, progress, documentSize);
        if (progress && progress->IsCanceled())
            return;
        soFlags_ |= RenderNeeded;
    }
    SetFlags(GetFlags() | FlagThumbnailStale);
    // Any record with the six fields after the angle (placement, smart object, decomposition).
    auto take = [this](float a, const auto& f) {
        angle = a;
        scaleX = f.scaleX;
        scaleY = f.scaleY;
        shearX = f.shearX;
        shearY = f.shearY;
        perspectiveX = f.perspectiveX;
        perspectiveY = f.perspectiveY;
    };
    if (direct) {
        take(t.angle, t);
    } else if (std::fabs(t.scaleX - 1) <= kEps && std::fabs(t.scaleY - 1) <= kEps && std::fabs(t.shearX) <= kEps &&
               std::fabs(t.shearY) <= kEps && std::fabs(t.perspectiveX) <= kEps && std::fabs(t.perspectiveY) <= kEps) {
        take(source->angle + t.angle, *source);
    } else {
        XFormUtils::DecomposedXForm dx;
        XFormUtils::DecomposeXForm(dx, Then(DAffineTransform::translation(p.sizeX / 2, p.sizeY / 2), m));
        take(float(dx.angle), dx);
    }
    DAffineTransform q = direct ? t.matrix : m;
    // Corners within the tolerance of a whole pixel are on it, as for the other layers: a half
    // turn's rounding error must not add a clear row or column.
    const DRect mapped = mappedWithin(DRect(0, 0, p.sizeX, p.sizeY), q, wholeOf(documentSize));
    const DRect box(snapToInteger(mapped.left), snapToInteger(mapped.top), snapToInteger(mapped.right),
                    snapToInteger(mapped.bottom));
    originX = box.left;
    originY = box.top;
    source_ = content_;
    sourceBounds_ = IRect(clampedInt(std::floor(box.left)), clampedInt(std::floor(box.top)),
                          clampedInt(std::ceil(box.right)), clampedInt(std::ceil(box.bottom)));
    if (content_ && sourceBounds_.width() > 0 && sourceBounds_.height() > 0) {
        sourcePosition_ = DPoint(sourceBounds_.left, sourceBounds_.top);
        const PixelPlane& e = *content_;
        PixelPlane::ptr_t made(new PixelPlane(e.pixelFormat(ChannelMasks::AllIds),
                                              ISize(sourceBounds_.width(), sourceBounds_.height()), e.profile()));
        for (ChannelIdIterator it(e.channelMask(ChannelMasks::AllIds)); !it.atEnd(); ++it)
            if (!made->hasChannel(*it))
                made->addChannel(*it, e.channelType(*it));
        SnapTranslation(q);
        if (usable(e.commonType()))
            Detail::TransformPlane(e, *made, made->rect(),
                                   Then(DAffineTransform::translation(sourcePosition_.x, sourcePosition_.y), q.inverted()),
                                   Detail::ResamplingMode(options), progress);
        source_ = made;
        soFlags_ |= BoundsStale;
        if (progress && progress->IsCanceled())
            return;
    }
    if (HasEnabledSmartFilter())
        soFlags_ |= RenderNeeded;
    ResetToSource();
}

} // namespace Orvex::Document
