/*
 * Holds a raster layer's pixels in a plane that clones share until one of them writes. Copying a
 * layer copies the plane pointer, so ApplyMask passes the slot through DetachPixelPlane before it
 * changes pixels in place. SetPlane and GetPlaneForEdit mark the layer changed, and the content
 * bounds are taken from the plane's transparency channel.
 */
#include "document/layers/RasterLayer.h"

#include "document/layers/LayerVisitor.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"

namespace Orvex::Document {

using namespace DataStorage;

DataStorage::PixelPlane* DetachPixelPlane(PixelPlane::ptr_t& slot)
{
    // A count of 1 is the slot's own reference, so that plane is handed back without a copy.
    if (slot && slot->refCount() >= 2)
        slot = PixelPlane::ptr_t(new PixelPlane(*slot));
    return slot.get();
}

RasterLayer::RasterLayer()
{
    setObjectName(QStringLiteral("RasterLayer"));
}

RasterLayer::RasterLayer(const RasterLayer& other) : Layer(other), plane_(other.plane_) {}

RasterLayer::~RasterLayer() = default;

RasterLayer* RasterLayer::Clone() const
{
    return new RasterLayer(*this);
}

int RasterLayer::CalcBounds(const IRect* dirty)
{
    if (plane_ && plane_->width() > 0 && plane_->height() > 0)
        UpdateContentBounds(plane_->channel(ChannelIds::Alpha), dirty);
    else
        UpdateContentBounds(nullptr, nullptr);
    return 0;
}

const PixelPlane& RasterLayer::GetPixelPlane() const
{
    return plane_ ? *plane_ : EmptyPlane();
}

void RasterLayer::ApplyMask()
{
    const DataChannel::ptr_t mask = GetMask();
    if (!mask || !plane_ || !plane_->hasChannel(ChannelIds::Alpha))
        return;
    PixelPlane* plane = DetachPixelPlane(plane_);
    DataChannel* alpha = plane->channelRW(ChannelIds::Alpha);
    const BaseDataProcessing::ptr_t kernel = createMulProcessing(alpha->type(), alpha->type(), mask->type());
    if (kernel) {
        // The difference is the mask's origin in plane pixels: a mask at (30, 10) over a layer at
        // (10, 10) gives (20, 0).
        const IPoint m = GetMaskPixelOffset(), l = GetPixelOffset();
        ProcessingTarget target;
        target.channel = alpha;
        target.area = RectRegion(IRect(0, 0, plane->width(), plane->height()));
        runProcessing3(*kernel, target, ProcessingSource{alpha, IPoint(0, 0)},
                       ProcessingSource{mask.get(), IPoint(m.x - l.x, m.y - l.y)});
    }
    MarkChanged();
}

void RasterLayer::Accept(LayerVisitor& visitor)
{
    visitor.VisitRasterLayer(*this);
}

void RasterLayer::SetPlane(const PixelPlane::ptr_t& plane)
{
    MarkChanged();
    if (plane && (plane->width() <= 0 || plane->height() <= 0))
        plane_ = nullptr;
    else
        plane_ = plane;
}

PixelPlane::ptr_t& RasterLayer::GetPlaneForEdit()
{
    // Marked before the slot is handed out, since a later write through the reference cannot be
    // seen here.
    MarkChanged();
    return plane_;
}

} // namespace Orvex::Document
