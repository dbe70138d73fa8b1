/*
 * Manages the planes of a layer whose pixels come from embedded or linked content: the content
 * itself, the source made from it, the rendered result and the plane being shown. ResetToSource
 * and UseRenderedPlane switch the shown plane together with its position and bounds.
 * MarkRenderNeeded sets flags that UpdateThumbnail reads later, when it numbers the filters,
 * brings the planes to the document's format and chooses what to show. Filter masks carry ids
 * derived from the layer's id, so they are renumbered there when the two no longer match.
 */
#include "document/layers/SmartObjectLayer.h"

#include "document/layers/DocumentFormat.h"
#include "document/layers/LayerVisitor.h"
#include "storage/ChannelId.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

// Starts at 0 and is raised before use, so the first id handed out is 1.
std::atomic<int> g_smartFilterIds{0};
// Entries numbered 0 get a process-wide number of their own.
std::atomic<int> g_entryNumbers{0};

// Channels outside the document mask are ignored, so extra ones do not cause a conversion by
// themselves.
bool differsFromDocument(const PixelPlane& p, const DocumentFormat& d)
{
    return p.commonType() != d.GetSampleType() ||
           p.channelMask(DocumentFormat::DocumentChannelMask) != d.GetChannelSet() || p.profile() != d.GetColorInfo();
}

// The plane in the document's channel set, sample type and profile (same size).
PixelPlane::ptr_t inDocumentFormat(const PixelPlane& p, const DocumentFormat& d)
{
    PixelPlane::ptr_t made(new PixelPlane(d.GetChannelSet() & DocumentFormat::DocumentChannelMask,
                                          ChannelType(d.GetSampleType()), p.size(), d.GetColorInfo()));
    made->copyRect(p, p.rect(), IPoint(0, 0));
    // A plane without alpha counts as opaque, so the added channel is filled with its maximum.
    if (made->hasChannel(ChannelIds::Alpha) && !p.hasChannel(ChannelIds::Alpha))
        made->channelRW(ChannelIds::Alpha)->fillRectMax(made->rect());
    return made;
}

} // namespace

sBaseSOFsCache::~sBaseSOFsCache() = default;

SmartObjectLayer::SmartObjectLayer()
{
    setObjectName(QStringLiteral("SmartObjectLayer"));
}

SmartObjectLayer::SmartObjectLayer(const SmartObjectLayer& other) = default;

SmartObjectLayer::~SmartObjectLayer() = default;

SmartObjectLayer* SmartObjectLayer::Clone() const
{
    return new SmartObjectLayer(*this);
}

XFormUtils::XFormParams SmartObjectLayer::GetXForm() const
{
    if (soFlags_ & Rasterising)
        return Layer::GetXForm();
    XFormUtils::XFormParams x;
    // The box has the size of the content, not of the rendered plane. Without content that has an
    // area, a default transform is returned.
    if (content_ && content_->width() > 0 && content_->height() > 0) {
        XFormUtils::CopyPlacementFields(x, *this);
        x.SetBox(DPoint(originX, originY), DPoint(content_->width(), content_->height()));
    }
    return x;
}

void SmartObjectLayer::Accept(LayerVisitor& visitor)
{
    visitor.VisitSmartObjectLayer(*this);
}

// Both flags are needed: the first gets UpdateThumbnail past its early return, the second makes it
// leave the shown plane to the filter run.
void SmartObjectLayer::MarkRenderNeeded()
{
    SetFlags(GetFlags() | FlagThumbnailStale);
    soFlags_ |= RenderNeeded;
}

bool SmartObjectLayer::HasActiveFilters() const
{
    if (soFlags_ & FiltersOff)
        return false;
    for (const sSmartFilter& f : filters_)
        if (!f.disabled)
            return true;
    return false;
}

// The low 24 bits are the layer's id and the bits above them a number from 1, the lowest one free.
// For layer 5 with masks 0x1000005 and 0x3000005 the used numbers are 1 and 3, so the result is
// 0x2000005. The search for a gap relies on the sorted order; duplicates do no harm.
uint32_t SmartObjectLayer::NextFilterMaskId() const
{
    const uint32_t low = GetId() & 0xFFFFFFu;
    std::vector<uint32_t> used;
    for (const SmartObjectLayer::sSmartFilter& f : Filters())
        if (f.mask && (f.mask->GetId() & 0xFFFFFFu) == low)
            used.push_back(f.mask->GetId() >> 24);
    std::sort(used.begin(), used.end());
    uint32_t n = 1;
    for (uint32_t v : used) {
        if (n < v)
            break;
        n = v + 1;
    }
    return (n << 24) | low;
}

int SmartObjectLayer::NextSmartFilterId()
{
    return g_smartFilterIds.fetch_add(1) + 1;
}

// A retired cache is dropped on access, so callers get either a usable cache or an empty slot they
// can fill.
sBaseSOFsCache::ptr_t& SmartObjectLayer::GetCacheSlot()
{
    if (cache_ && cache_->retired)
        cache_ = nullptr;
    return cache_;
}

void SmartObjectLayer::SetSource(const PixelPlane::ptr_t& plane, const DPoint& position, const IRect& bounds)
{
    source_ = plane;
    sourcePosition_ = position;
    sourceBounds_ = bounds;
}

// In plane coordinates. A plane without alpha counts as filled throughout, while a missing or
// fully transparent one gives an empty rectangle.
IRect SmartObjectLayer::alphaBounds(const PixelPlane* plane) const
{
    if (!plane || plane->width() <= 0 || plane->height() <= 0)
        return IRect();
    const DataChannel* a = plane->channel(ChannelIds::Alpha);
    if (!a)
        return plane->rect();
    const IRect b = channelContentBounds(*a, a->rect());
    return b.isEmpty() ? IRect() : b;
}

void SmartObjectLayer::ResetToSource()
{
    // The shown plane is shared with the source, not copied.
    PlaneSlot() = source_;
    MarkChanged();
    SetPosition(sourcePosition_.x, sourcePosition_.y);
    if (soFlags_ & BoundsStale) {
        sourceBounds_ = alphaBounds(source_.get());
        soFlags_ &= ~BoundsStale;
        SetCachedBounds(sourceBounds_, true);
    } else {
        SetCachedBounds(IRect(0, 0, source_ ? source_->width() : 0, source_ ? source_->height() : 0), true);
    }
}

void SmartObjectLayer::UseRenderedPlane()
{
    PlaneSlot() = rendered_;
    SetPosition(originX, originY);
    // Called for its effect: it brings renderedBounds_ up to date before the next line reads it.
    GetRenderedBounds();
    SetCachedBounds(renderedBounds_, true);
}

const IRect& SmartObjectLayer::GetRenderedBounds()
{
    if (soFlags_ & BoundsStale) {
        renderedBounds_ = alphaBounds(rendered_.get());
        soFlags_ &= ~BoundsStale;
    }
    return renderedBounds_;
}

// 0 means no link or an unchanged file, 1 a missing file, 2 a changed one. The same size with a
// different modification time already gives 2.
int SmartObjectLayer::GetLinkState() const
{
    if (linkPath.isEmpty())
        return 0;
    const QFileInfo info(linkPath);
    if (!info.exists())
        return 1;
    return info.size() == linkSize && info.lastModified() == linkTime ? 0 : 2;
}

Layer::PixelPlane* SmartObjectLayer::PixelPlaneForEdit()
{
    // A filter working on the layer as on a raster layer edits what it shows.
    if (soFlags_ & Rasterising)
        return RasterLayer::PixelPlaneForEdit();
    // The shown plane is rendered from the content; the profile goes to the content itself.
    return content_ ? DetachPixelPlane(content_) : nullptr;
}

void SmartObjectLayer::UpdateThumbnail(const DocumentFormat& document, int mode)
{
    Layer::UpdateThumbnail(document, mode);
    const uint32_t id = GetId() & 0xFFFFFFu;
    for (sSmartFilter& f : filters_) {
        if (f.id == 0)
            f.id = g_entryNumbers.fetch_add(1) + 1;
        // After the layer's id changes from 5 to 7, mask 0x1000005 becomes 0x1000007 if that
        // number is free. The mask is detached first because other layers may share it.
        if (f.mask && (f.mask->GetId() & 0xFFFFFFu) != id) {
            Selection::ptr_t::Detach(f.mask)->SetId(NextFilterMaskId());
        }
        if (f.mask)
            Selection::ptr_t::Detach(f.mask)->UpdateThumbnail(document, mode);
    }
    if ((mode & 1) && !(GetFlags() & FlagThumbnailStale))
        return;
    SetFlags(GetFlags() & ~(FlagThumbnailStale | FlagLiveTransform));
    // Remembered now, because the steps below may replace content_; the source must then follow it
    // to the same new plane.
    const bool sourceIsContent = source_.get() == content_.get();
    bool converted = false;
    // A matching profile is attached without touching the pixels, so its absence alone does not
    // force a conversion below.
    if (content_ && !content_->profile() && content_->channelCount() > 0 && document.GetColorInfo() &&
        content_->matchesProfile(document.GetColorInfo()))
        DetachPixelPlane(content_)->setProfile(document.GetColorInfo());
    if (content_ && differsFromDocument(*content_, document)) {
        content_ = inDocumentFormat(*content_, document);
        converted = true;
    }
    if (sourceIsContent) {
        source_ = content_;
    } else if (source_ && (converted || differsFromDocument(*source_, document))) {
        source_ = inDocumentFormat(*source_, document);
    }
    // Until that run the shown plane keeps its old pixels and format.
    if (HasActiveFilters() && (soFlags_ & RenderNeeded))
        return;  // the smart-filter cache runs the filters again and installs their output
    if (!HasActiveFilters() && source_) {
        ResetToSource();
        return;
    }
    // Reached when the filters are active and their output is current, or when there is no source
    // to show.
    const PixelPlane::ptr_t& shown = GetPlane();
    if (shown && (converted || differsFromDocument(*shown, document)))
        FitContent(document, false, true);
}

} // namespace Orvex::Document
