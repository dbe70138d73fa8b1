/*
 * Holds the state common to the layer kinds and gives neutral defaults for the operations that a
 * kind may not support. The position setters limit the placement and raise change flags when it
 * really changes. Content and mask bounds are cached and refreshed on reading while their stale
 * bits are set: GetBounds goes through the virtual CalcBounds, GetMaskBounds through
 * UpdateMaskBounds. Both caches follow updateBoundsRule, which uses the dirty rectangle to scan as
 * little as it can.
 */
#include "document/layers/Layer.h"

#include "algorithms/region/ContentBounds.h"
#include "document/layers/DocPath.h"
#include "document/layers/DocumentFormat.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/Placement.h"
#include "document/layers/ThumbnailKeys.h"
#include "storage/ChannelId.h"

#include <cmath>

namespace Orvex::Document {

using DataStorage::ChannelIds::Alpha;

namespace {

// Touching an edge does not count: erasing pixels there could shrink c, while a change strictly
// inside leaves the pixels that define its four edges alone.
bool strictlyInside(const IRect& d, const IRect& c)
{
    return d.left > c.left && d.right < c.right && d.top > c.top && d.bottom < c.bottom;
}

bool overlaps(const IRect& a, const IRect& b)
{
    return !a.intersected(b).isEmpty();
}

IRect normalized(const IRect& r)
{
    return r.isEmpty() ? IRect() : r;
}

} // namespace

IRect channelContentBounds(const DataStorage::DataChannel& channel, const IRect& rect)
{
    return normalized(DataStorage::contentBounds(channel, rect));
}

Layer::Layer() = default;

// The flags are copied with the cached bounds, so a copy of a layer with stale bounds refreshes
// them itself. The masks are shared through their pointers.
Layer::Layer(const Layer& other)
    : Scriptable(other), id_(other.id_), name_(other.name_), flags_(other.flags_), locks_(other.locks_),
      position_(other.position_), bounds_(other.bounds_), maskPosition_(other.maskPosition_),
      maskBounds_(other.maskBounds_), mask_(other.mask_), vectorMask_(other.vectorMask_), combiner_(other.combiner_),
      channels_(other.channels_), combinerFilter_(other.combinerFilter_), effects_(other.effects_),
      thumbnails_(other.thumbnails_), maskThumbnails_(other.maskThumbnails_)
{
}

Layer::~Layer()
{
    // Reverse order of declaration, as the members would go anyway; spelled out because the
    // thumbnails are the big part and should go first.
    maskThumbnails_.clear();
    thumbnails_.clear();
}

// ---- Virtual operations

bool Layer::IsDisplayed() const
{
    return (flags_ & FlagVisible) && channels_ != 0;
}

XFormUtils::XFormParams Layer::GetXForm() const
{
    XFormUtils::XFormParams x;
    const PixelPlane& plane = GetPixelPlane();
    if (plane.width() > 0 && plane.height() > 0)
        x.SetBox(position_, DPoint(plane.width(), plane.height()));
    return x;
}

void Layer::Translate(const DPoint&, const ISize&, BufferMgr*) {}

void Layer::Transform(const Layer&, const XFormUtils::XFormParams&, const ISize&, BufferMgr*, uint32_t,
                      DataStorage::ProgressData*)
{
}

const Layer::PixelPlane& Layer::GetPixelPlane() const
{
    return EmptyPlane();
}

bool Layer::RenderTransient(PixelPlane&) const
{
    return false;
}

bool Layer::PixelsDeferred(IRect*) const
{
    return false;
}

const Layer::PixelPlane& Layer::PixelsForOneRead(PixelPlane& scratch)
{
    if (!RenderTransient(scratch))
        return GetPixelPlane();
    const bool drawn = scratch.width() > 0 && scratch.height() > 0;
    // Pixels drawn into scratch are not kept by the layer, so the bounds are taken while they
    // exist. The returned reference may be scratch itself, which the caller must keep alive while
    // reading.
    UpdateContentBounds(drawn ? scratch.channel(DataStorage::ChannelIds::Alpha) : nullptr, nullptr);
    return scratch;
}

void Layer::ApplyMask() {}

void Layer::CommitTransform() {}

void Layer::SetCombiner(const LayerCombiner::ptr_t& combiner)
{
    combiner_ = combiner;
}

void Layer::SetChannels(uint32_t channels)
{
    channels_ = channels;
}

void Layer::SetCombinerFilter(const LayerCombinerFilter::ptr_t& filter)
{
    combinerFilter_ = filter;
}

Layer::ptr_t& Layer::FindLayer(uint32_t)
{
    return EmptyHolder();
}

Layer::ptr_t& Layer::FindLayerForEdit(uint32_t)
{
    return EmptyEditHolder();
}

void Layer::Accept(LayerVisitor& visitor)
{
    visitor.VisitLayer(*this);
}

// ---- Placement

IPoint Layer::GetPixelOffset() const
{
    return PlacementPixel(position_);
}

IPoint Layer::GetMaskPixelOffset() const
{
    return PlacementPixel(maskPosition_);
}

void Layer::SetPosition(double x, double y)
{
    // Limiting comes before the comparison, so repeating an out-of-range position raises no flag
    // the second time.
    const DPoint p = BoundedPlacement(DPoint(x, y));
    if (p == position_)
        return;
    position_ = p;
    flags_ |= ContentChangedBits;
}

void Layer::SetPixelOffset(int x, int y)
{
    const DPoint p = BoundedPlacement(DPoint(x, y));
    // Pixels are compared here, not exact positions: a layer already on the requested pixel keeps
    // its fraction.
    if (GetPixelOffset() == PlacementPixel(p))
        return;
    position_ = p;
    flags_ |= ContentChangedBits;
}

void Layer::SetMaskPosition(double x, double y)
{
    const DPoint p = BoundedPlacement(DPoint(x, y));
    if (p == maskPosition_)
        return;
    maskPosition_ = p;
    flags_ |= ContentChangedBits;
}

void Layer::SetMaskOffset(int x, int y)
{
    const DPoint p = BoundedPlacement(DPoint(x, y));
    if (GetMaskPixelOffset() == PlacementPixel(p))
        return;
    maskPosition_ = p;
    flags_ |= MaskChangedBits;
}

// ---- Bounds

const IRect& Layer::GetBounds()
{
    if (flags_ & (FlagBoundsRescan | FlagBoundsUpdate))
        CalcBounds(nullptr);
    return bounds_;
}

// Without settle the stale bits stay as they are, so a value stored while one is set lasts until
// the next GetBounds.
void Layer::SetCachedBounds(const IRect& rect, bool settle)
{
    bounds_ = normalized(rect);
    if (settle)
        flags_ &= ~(FlagBoundsRescan | FlagBoundsUpdate);
}

const IRect& Layer::GetMaskBounds()
{
    if (flags_ & (FlagMaskBoundsRescan | FlagMaskBoundsUpdate))
        UpdateMaskBounds(nullptr);
    return maskBounds_;
}

void Layer::SetCachedMaskBounds(const IRect& rect, bool settle)
{
    maskBounds_ = normalized(rect);
    if (settle)
        flags_ &= ~(FlagMaskBoundsRescan | FlagMaskBoundsUpdate);
}

bool Layer::updateBoundsRule(const DataChannel* channel, const IRect* dirty, IRect& cache, uint32_t rescanBit,
                             uint32_t updateBit, bool keepOnEmptyDisjoint)
{
    if (!channel || channel->width() <= 0 || channel->height() <= 0) {
        if (flags_ & rescanBit)
            return false;
        // With no pixels the rescan bit is left set, so the first call with a real channel scans
        // all of it, even when given a small dirty rectangle.
        flags_ = (flags_ & ~updateBit) | rescanBit;
        cache = IRect();
        return true;
    }
    IRect result;
    if (!dirty || dirty->isEmpty() || (flags_ & rescanBit)) {
        result = channelContentBounds(*channel, channel->rect());
    } else if (cache.isEmpty()) {
        // The cache is known to be current here, so with no earlier content any new pixels must
        // lie in the dirty rectangle.
        result = channelContentBounds(*channel, *dirty);
    } else if (strictlyInside(*dirty, cache)) {
        flags_ &= ~updateBit;
        return true;
    } else if (overlaps(*dirty, cache)) {
        // The bounds may grow or shrink. For a cache of (0, 0, 100, 100) and a dirty (90, 10, 120,
        // 20), the area (0, 0, 120, 100) is scanned.
        result = channelContentBounds(*channel, cache.united(*dirty));
    } else {
        // A change apart from the cached bounds cannot shrink them, so scanning the dirty part is
        // enough.
        const IRect inside = channelContentBounds(*channel, *dirty);
        // For the mask, a set update bit stays set on this return, and the next GetMaskBounds
        // scans the mask in full.
        if (inside.isEmpty() && keepOnEmptyDisjoint)
            return false;
        result = cache.united(inside);
    }
    cache = normalized(result);
    flags_ &= ~(rescanBit | updateBit);
    return true;
}

void Layer::UpdateContentBounds(const DataChannel* channel, const IRect* dirty)
{
    updateBoundsRule(channel, dirty, bounds_, FlagBoundsRescan, FlagBoundsUpdate, false);
}

void Layer::UpdateMaskBounds(const IRect* dirty)
{
    updateBoundsRule(mask_.get(), dirty, maskBounds_, FlagMaskBoundsRescan, FlagMaskBoundsUpdate, true);
}

// ---- Masks, effects

void Layer::SetMask(const DataChannel::ptr_t& mask)
{
    flags_ |= MaskChangedBits;
    // A mask without area is stored as null, so a set mask_ has a width and a height.
    if (mask && (mask->width() <= 0 || mask->height() <= 0))
        mask_ = nullptr;
    else
        mask_ = mask;
}

void Layer::SetVectorMask(const SharedPtr<DocPath>& path)
{
    vectorMask_ = path;
}

int Layer::InsertEffect(const LayerEffect::ptr_t& effect, int index)
{
    const int count = int(effects_.size());
    // An index outside the list appends: with three effects, 1 inserts and returns 1, while -1 or
    // 7 returns 3.
    if (index >= 0 && index < count) {
        effects_.insert(effects_.begin() + index, effect);
        return index;
    }
    effects_.push_back(effect);
    return count;
}

int Layer::GetEffectCount(int kind) const
{
    // Kind 3 stands for the whole list, null entries included; other kinds skip those.
    if (kind == 3)
        return int(effects_.size());
    int n = 0;
    for (const LayerEffect::ptr_t& e : effects_)
        if (e && e->GetEffectKind() == kind)
            ++n;
    return n;
}

XFormUtils::XFormParams Layer::GetMaskXForm(bool useMaskPosition)
{
    XFormUtils::XFormParams x;
    // An all-zero mask gives the default placement, like a missing one. Otherwise the box has the
    // mask's full size, not that of its content.
    if (!mask_ || GetMaskBounds().isEmpty())
        return x;
    const DPoint origin = useMaskPosition ? maskPosition_ : DPoint(0.0, 0.0);
    x.SetBox(origin, DPoint(mask_->width(), mask_->height()));
    return x;
}

void Layer::GetRasterCopy(PixelPlane& plane, IPoint& origin) const
{
    uint32_t caps = 0;
    GetCapabilities(caps);
    // Without the capability both outputs keep the caller's values, so the caller must initialise
    // them.
    if (!(caps & CapRasterCopy))
        return;
    plane = GetPixelPlane();
    origin = GetPixelOffset();
}

// ---- Thumbnails

void Layer::SetThumbnail(const QImage& image, bool forMask, const QString& key)
{
    std::vector<QImage>& list = forMask ? maskThumbnails_ : thumbnails_;
    // Without a mask, the picture is refused and leftover mask pictures are dropped.
    if (forMask && !mask_) {
        list.clear();
        return;
    }
    StoreThumbnail(list, image, key);
}

bool Layer::GetThumbnail(QImage& out, bool forMask, int size)
{
    return ThumbnailOfSize(forMask ? maskThumbnails_ : thumbnails_, out, size);
}

QString Layer::GetThumbnailKey(bool forMask) const
{
    return ThumbnailListKey(forMask ? maskThumbnails_ : thumbnails_);
}

// ---- Shared empty values

const Layer::PixelPlane& Layer::EmptyPlane()
{
    static const PixelPlane plane;
    return plane;
}

Layer::ptr_t& Layer::EmptyHolder()
{
    static ptr_t holder;
    return holder;
}

// Separate from EmptyHolder, so that something assigned through a failed edit lookup does not show
// up in FindLayer's result. One object serves all layers.
Layer::ptr_t& Layer::EmptyEditHolder()
{
    static ptr_t holder;
    return holder;
}

} // namespace Orvex::Document
