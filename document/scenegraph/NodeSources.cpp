// The document-space pyramids of a node: the layer mask (channel 14), the rasterised vector mask
// (channel 17) and the layer's own pixels, brought up to date over the node's pending areas and
// reported as changed areas.

#include "document/layers/DocPath.h"
#include "document/scenegraph/RenderNode.h"
#include "document/compositing/ChannelRegionSets.h"
#include "storage/ChannelId.h"
#include "storage/StoredBounds.h"

#include <cmath>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

constexpr uint32_t kAlpha = 0x2000u;

bool onTileGrid(const IPoint& p)
{
    return p.x % TileSide == 0 && p.y % TileSide == 0;
}

IPoint floorPoint(double x, double y)
{
    return IPoint(int(std::floor(x)), int(std::floor(y)));
}

// One mask pyramid (layer mask or vector mask) over the pending area of its channel.
struct MaskSource
{
    ChannelId id;
    const DataChannel* channel;  // null when the layer has none
    IRect content;               // content rectangle in mask coordinates
    IPoint position;             // rounded down
};

void updateMaskPyramid(cBaseNodeSG& node, PlanePyramid& pyramid, IRect& rect, const MaskSource& src,
                       ChannelRegions& changed)
{
    const uint32_t bit = channelBit(src.id);
    ChannelRegions& pending = node.pending;
    if (!src.channel) {
        pending.clearChannel(src.id);
        if (pyramid.levelCount() > 0) {
            changed.add(kAlpha, node.Level0Rect());
            pyramid.clear();
            rect = IRect();
        }
        return;
    }
    const PixelFormat F(bit, src.channel->type());
    const ISize size0 = node.levels.size();
    // A pyramid that only loses its profile keeps its rectangle.
    if (RefreshPyramid(pyramid, F, size0, ProfilePtr(), cBaseNodeSG::MinimumSide) == 1)
        rect = IRect();

    const IRect old = rect;
    const IRect R = src.content.translated(src.position.x, src.position.y);
    if (!R.isEmpty())
        rect = R.intersected(pyramid.level(0).plane().rect());
    if (rect.isEmpty())
        rect = IRect(0, 0, 1, 1);

    RectRegion q = pending.extraRegion(src.id);
    if (!old.isEmpty()) {
        RectRegion V(old);
        V.subtract(R);
        if (!V.isEmpty()) {
            q.unite(V);
            pyramid.level(0).plane().fillRegion(V, nullptr, F);
            pending.subtractFromChannel(src.id, V);
        }
    }
    if (!q.isEmpty())
        changed.addRegion(kAlpha, q);
    if (pending.mask() & bit) {
        pending.extraRegion(src.id).intersect(rect);
        if (pending.extraRegion(src.id).isEmpty())
            pending.clearChannel(src.id);
    }
    if (!R.isEmpty() && !pending.extraRegion(src.id).isEmpty()) {
        RectRegion area = pending.extraRegion(src.id);
        if (onTileGrid(src.position))
            area.alignToGrid(TileSide, false);
        pyramid.level(0).plane().copyFromChannel(area, *src.channel, src.id, src.position);
    }
    pending.clearChannel(src.id);
    pyramid.update(q, bit, true);
}

} // namespace

void cBaseNodeSG::UpdateMasks(ChannelRegions& changed)
{
    Layer* l = layer();
    if (pending.mask() & channelBit(ChannelIds::Mask)) {
        MaskSource s{ChannelIds::Mask, nullptr, IRect(), IPoint()};
        if (l && l->GetMask()) {
            s.channel = l->GetMask().get();
            s.content = l->GetMaskBounds();
            s.position = l->GetMaskPixelOffset();
        }
        updateMaskPyramid(*this, maskPyramid, maskRect, s, changed);
    }
    if (pending.mask() & channelBit(ChannelIds::VMask)) {
        MaskSource s{ChannelIds::VMask, nullptr, IRect(), IPoint()};
        DocPath* path = l ? l->GetVectorMask().get() : nullptr;
        if (path && path->GetData()) {
            s.channel = &path->GetData()->raster;
            s.content = path->GetBounds();
            s.position = floorPoint(path->GetData()->originX, path->GetData()->originY);
            if (s.channel->width() <= 0 || s.channel->height() <= 0)
                s.channel = nullptr;
        }
        updateMaskPyramid(*this, vectorMaskPyramid, vectorMaskRect, s, changed);
    }
}

void cBaseNodeSG::UpdateSource(const PixelPlane& pixels, ChannelRegions& changed)
{
    if (pending.mask() == 0)
        return;
    if (pixels.width() <= 0 || pixels.height() <= 0) {
        if (sourcePyramid.levelCount() > 0) {
            changed.add(sourcePyramid.level(0).plane().channelMask(ChannelMasks::RegionIds), sourceRect);
            sourcePyramid.clear();
        }
        pending.clear();
        sourceRect = IRect();
        return;
    }
    PixelFormat F = levels.pixelFormat(ChannelMasks::RegionIds);
    F.remove(ChannelIds::Extra);
    if (RefreshPyramid(sourcePyramid, F, levels.size(), levels.profile(), MinimumSide) == 1)
        sourceRect = IRect();
    PixelPlane& level0 = sourcePyramid.level(0).plane();

    Layer* l = layer();
    const IPoint offset = l ? l->GetPixelOffset() : IPoint();
    const IRect old = sourceRect;
    // The plane's clear stretches count too: over a clear backdrop the composite takes the
    // layer's colour there (what a host gets back under its transparent pixels), and over
    // anything else a clear pixel leaves the backdrop as it is. Only the shared zero tiles are
    // left out (colour 0 at transparency 0 adds nothing; a plane drawn in the document is mostly
    // made of them); the stored tiles hold every pixel that is not clear, so the content bounds
    // are not scanned. Effects are drawn from the layer's shape within its bounds, as before.
    IRect bounds = pixels.rect();
    if (pixels.hasChannel(ChannelIds::Alpha) && l)
        bounds = l->GetEffects().empty() ? storedBounds(pixels, F.channelMask() | kAlpha) : l->GetBounds();
    bounds = bounds.translated(offset.x, offset.y);
    sourceRect = bounds.isEmpty() ? bounds : bounds.intersected(level0.rect());

    ChannelRegions B = pending;
    if (!old.isEmpty()) {
        RectRegion V(old);
        V.subtract(sourceRect);
        if (!V.isEmpty()) {
            B.addRegion(kAlpha, V);
            if (level0.hasChannel(ChannelIds::Alpha))
                level0.fillRegion(V, nullptr, PixelFormat(kAlpha, level0.channelType(ChannelIds::Alpha)));
            pending.subtractFromChannel(ChannelIds::Alpha, V);
        }
    }
    if (pending.mask()) {
        if (onTileGrid(offset)) {
            if (!pending.colorRegion().isEmpty())
                pending.colorRegion().alignToGrid(TileSide, false);
            for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
                if (!pending.extraRegion(id).isEmpty())
                    pending.extraRegion(id).alignToGrid(TileSide, false);
        }
        const ColorProcessing::ptr_t X = planeColorProcessing(pixels, level0);
        if (X) {
            for (const IRect& r : pending.colorRegion()) {
                const IRect src = r.translated(-offset.x, -offset.y).intersected(pixels.rect());
                if (!src.isEmpty())
                    level0.copyConvertedRect(pixels, *X, src, IPoint(src.left + offset.x, src.top + offset.y));
            }
            const unsigned rest = pending.mask() & ChannelMasks::Unconverted;
            if (rest)
                level0.copyFromPlaneRegion(pending.regionOf(rest), pixels, rest, offset);
        } else {
            level0.copyChannelRegions(pending, pixels, offset);
        }
    }
    pending.clear();
    sourcePyramid.update(B, true);
    if (!B.extraRegion(ChannelIds::Alpha).isEmpty())
        B.addRegion(level0.channelMask(ChannelMasks::Color), B.extraRegion(ChannelIds::Alpha));
    changed.merge(B);
}

} // namespace Orvex::Document::Detail
