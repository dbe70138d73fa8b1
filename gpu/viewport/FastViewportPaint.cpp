// The frame of a FastViewport: the test pass gathers what changed into the update region and the
// two draw lists; the paint pass clears the background, frames a small image, draws the image
// items clipped to the image and then the decorations, each through the partial-draw mask unless
// it brings its own clipper.
#include "gpu/context/D3D.h"
#include "gpu/texture/TexturePatterns.h"
#include "gpu/viewport/DrawItems.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"

#include <algorithm>
#include <cmath>

namespace Orvex::GPU {

// ---------------------------------------------------------------- partial-draw mask

FastViewport::sPartialDrawMask::sPartialDrawMask() { flags_ = InsideMode | SharesMask; }

FastViewport::sPartialDrawMask::~sPartialDrawMask() = default;

void FastViewport::sPartialDrawMask::setRegion(RectList& region)
{
    region_ = region;
    const IRect b = region.boundingRect();
    bounds_ = viewBounds_ = DRectT(b.left, b.top, b.right, b.bottom);
}

void FastViewport::sPartialDrawMask::DrawClip(FastViewport* viewport, const RectList&)
{
    if (viewport && viewport->widget())
        viewport->widget()->DrawMaskRects(region_.rects());
}

D3DMATRIX FastViewport::orthoProjection(double width, double height, double zNear, double zFar)
{
    D3DMATRIX m;
    m.m[0][0] = float(2.0 / width);
    m.m[1][1] = float(-2.0 / height);
    m.m[2][2] = float(1.0 / (zFar - zNear));
    m.m[3][0] = -1.0f;
    m.m[3][1] = 1.0f;
    m.m[3][2] = float(-zNear / (zFar - zNear));
    return m;
}

namespace {

// Whether the region covers its bounds: its rectangles, leaving out those inside another one,
// do not overlap and their areas add up to the bounds' (the nodes of a dab over the whole view,
// with a decoration's box inside them). Long lists are not looked at.
bool holdsItsBounds(RectList& region)
{
    const std::vector<IRect>& rects = region.rects();
    if (rects.size() > 64)
        return false;
    const IRect& b = region.boundingRect();
    double area = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        bool inside = false;
        for (size_t j = 0; j < rects.size() && !inside; ++j)
            inside = j != i && rects[j].contains(rects[i]) && (!rects[i].contains(rects[j]) || j < i);
        if (inside)
            continue;
        for (size_t j = 0; j < i; ++j)
            if (rectsMeet(rects[i], rects[j]) && !rects[i].contains(rects[j]))
                return false;
        area += double(rects[i].width()) * rects[i].height();
    }
    return area == double(b.width()) * b.height();
}

}  // namespace

// ---------------------------------------------------------------- test pass

void FastViewport::collectItem(std::vector<sDrawRecord>& list, DrawItemGPU* item, RectList& region,
                               const IRect& viewRect)
{
    RectList local;
    if (!item->CollectUpdate(this, local, viewRect, animationTick_, pendingRepaints_))
        return;
    sDrawRecord record{item, nullptr, IRect()};
    ClipperItem* clipper = item->GetClipper();
    if (clipper && !clipper->bounds().isEmpty()) {
        IRect F;
        clipper->Footprint(F, viewRect);
        const IRect B = local.boundingRect();
        if (clipper->flags() & ClipperItem::InsideMode) {
            if (F.isEmpty() || !rectsMeet(F, B))
                return;
            record.clipper = clipper;
            record.clipRect = F;
        } else if (!F.isEmpty() && !F.intersected(B).isEmpty() && rectsMeet(F, B)) {
            record.clipper = clipper;
            record.clipRect = F.intersected(B);
        }
    }
    if (!local.isEmpty()) {
        if (region.isEmpty()) {
            region = local;
        } else {
            for (const IRect& r : local.rects())
                region.add(r);
        }
    }
    list.push_back(record);
}

void FastViewport::OnTestPaintGPU(bool forceRepaint, int* paints, int* present)
{
    if (forceRepaint)
        fullRepaint_ = true;
    updateRegion_.clear();
    paintBackground_ = clearWhole_ = drawImage_ = imageSmaller_ = false;
    itemDraws_.clear();
    decorationDraws_.clear();
    if (!isShown() || area_.right <= area_.left || area_.bottom <= area_.top)
        return;
    pendingRepaints_ = 0;
    if (!selection_.valid) {
        makeStripes(selection_.texture, selection_.size, selection_.color1, selection_.color2);
        selection_.valid = true;
    }
    for (sPattern* p : {&overlay_, &checker_})
        if (!p->valid) {
            makeChecker(p->texture, p->size, p->color1, p->color2);
            p->valid = true;
        }
    localRect_ = IRect(0, 0, area_.right - area_.left, area_.bottom - area_.top);
    const ISize base = imageSize();
    const bool haveBase = baseItem() && base.width >= 1 && base.height >= 1;
    if (haveBase) {
        const DRectT v = imageRectToViewport(DRectT(0, 0, base.width, base.height));
        visibleImage_ = IRect(roundHalfAway(v.left), roundHalfAway(v.top), roundHalfAway(v.right),
                              roundHalfAway(v.bottom));
        // An image thinner than a pixel at this scale (a 1 x 50,000 strip at Fit) still shows
        // as one pixel across, as the navigator shows it.
        if (visibleImage_.right <= visibleImage_.left && v.right > v.left)
            visibleImage_.right = visibleImage_.left + 1;
        if (visibleImage_.bottom <= visibleImage_.top && v.bottom > v.top)
            visibleImage_.bottom = visibleImage_.top + 1;
        visibleImage_.intersect(localRect_);
    } else {
        visibleImage_ = localRect_;
    }
    if (!localRect_.isEmpty()) {
        paintBackground_ = true;
        if (!visibleImage_.isEmpty() && haveBase) {
            drawImage_ = true;
            imageSmaller_ = visibleImage_.width() < localRect_.width() || visibleImage_.height() < localRect_.height();
            if (objectName() != QLatin1String("NavigatorViewport")) {
                if (!imageSmaller_)
                    paintBackground_ = fullRepaint_;
                else if (double(localRect_.width()) * localRect_.height() <
                         9.0 * double(visibleImage_.width()) * visibleImage_.height())
                    clearWhole_ = fullRepaint_;
            }
            if (paintBackground_ && !imageSmaller_ && !clearWhole_)
                clearWhole_ = true;
        } else {
            clearWhole_ = true;
        }
        if (fullRepaint_ || (paintBackground_ && clearWhole_))
            updateRegion_.add(localRect_);
        if (drawImage_)
            for (DrawItemWO* item : items_)
                collectItem(itemDraws_, item, updateRegion_, visibleImage_);
        for (Decoration* d : decorations_)
            collectItem(decorationDraws_, d, updateRegion_, localRect_);
        if (!updateRegion_.isEmpty() && itemDraws_.empty() && decorationDraws_.empty() && !fullRepaint_)
            updateRegion_.clear();
    }
    fullRepaint_ = false;
    if (!updateRegion_.isEmpty())
        *paints += 1;
    else
        finishPass();
    *present += 1;
}

// ---------------------------------------------------------------- paint pass

void FastViewport::drawList(std::vector<sDrawRecord>& list, RectList& region, ClipperItem*& current)
{
    for (sDrawRecord& r : list) {
        if (!r.item->IntersectsRegion(region))
            continue;
        if (r.clipper != current) {
            if (r.clipper) {
                const bool share = current && (r.clipper->flags() & ClipperItem::SharesMask) &&
                                   (current->flags() & ClipperItem::SharesMask);
                widget_->BeginClipMask(!share, (r.clipper->flags() & ClipperItem::InsideMode) ? 1.0f : 0.0f);
                RectList clipRects;
                clipRects.add(r.clipRect);
                r.clipper->DrawClip(this, clipRects);
                widget_->EndClipMask();
            } else {
                widget_->DisableClipMask();
            }
            current = r.clipper;
        }
        r.item->Draw(this, region);
    }
}

void FastViewport::OnPaintGPU()
{
    if (updateRegion_.isEmpty() || !widget_)
        return;
    D3D* ctx = widget_->currentContext();
    if (!ctx || !ctx->device())
        return;
    IRenderDevice* device = ctx->device();
    const IRect r = localRect_.translated(area_.left, area_.top);
    const IRect s = visibleImage_.translated(area_.left, area_.top);
    // A widget made smaller draws its frame before the viewport learns its new rectangle: the
    // device refuses a viewport past its target and the frame came out at the wrong scale. The
    // part inside the target is drawn one to one instead; so is a viewport reaching past the
    // target's left or top edge, which the device refused and the frame drew through the last
    // viewport set.
    const IRect rv = r.intersected(IRect(0, 0, widget_->width(), widget_->height()));
    if (rv.isEmpty())
        return;
    ctx->SetViewport(
        D3DVIEWPORT9{uint32_t(rv.left), uint32_t(rv.top), uint32_t(rv.width()), uint32_t(rv.height()), 0.0f, 1.0f},
        orthoProjection(rv.width(), rv.height()));
    // The cut-off part moves the drawing by whole pixels (exact in floats, unlike a shifted
    // projection, so texel ties fall as in a viewport inside the target).
    const float cutX = float(rv.left - r.left), cutY = float(rv.top - r.top);
    const D3DMATRIX cut = D3DMATRIX::translation(-cutX, -cutY);
    if (cutX != 0 || cutY != 0)
        device->setTransform(D3DTS_VIEW, cut);
    // The widget shows only what the pass drew: the background (around a smaller image it holds
    // the image's frame) and the update region.
    if (paintBackground_) {
        const uint32_t c = backgroundColor_.rgba();
        if (clearWhole_) {
            const bool whole = area_.left == 0 && area_.top == 0 && area_.right == widget_->width() &&
                               area_.bottom == widget_->height();
            if (whole) {
                device->clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0);
            } else {
                const D3DRECT rect{r.left, r.top, r.right, r.bottom};
                device->clear(1, &rect, D3DCLEAR_TARGET, c, 1.0f, 0);
            }
            widget_->AddChangedRect(rv);
        } else {
            IRect pieces[4];
            const int n = r.subtract(s, pieces);
            for (int i = 0; i < n; ++i) {
                const D3DRECT rect{pieces[i].left, pieces[i].top, pieces[i].right, pieces[i].bottom};
                device->clear(1, &rect, D3DCLEAR_TARGET, c, 1.0f, 0);
                widget_->AddChangedRect(pieces[i]);
            }
        }
    }
    for (const IRect& u : updateRegion_.rects())
        widget_->AddChangedRect(u.translated(area_.left, area_.top).intersected(rv));
    device->setTransform(D3DTS_WORLD, D3DMATRIX());
    widget_->SetAnimationTime(animationPeriods_ * 32);

    const bool scissor = ctx->caps() && (ctx->caps()->DeviceCaps().RasterCaps & D3DPRASTERCAPS_SCISSORTEST);
    // A partial frame over an image filling the view is also scissored to the region's bounds:
    // the mask already keeps the pixels outside, and the scissor spares testing them (a
    // view-wide image node at 6400 %). A region holding its own bounds (one changed node, a dab
    // over the whole view) needs no mask at all. Around a smaller image the background and the
    // image's frame are drawn again whole.
    const bool toRegion = scissor && !paintBackground_;
    const bool maskless = toRegion && holdsItsBounds(updateRegion_);
    sPartialDrawMask imageMask, decorationMask;
    if (!(paintBackground_ && clearWhole_) && !maskless) {
        imageMask.setRegion(updateRegion_);
        decorationMask.setRegion(updateRegion_);
        for (sDrawRecord& rec : itemDraws_)
            if (!rec.clipper)
                rec.clipper = &imageMask;
        for (sDrawRecord& rec : decorationDraws_)
            if (!rec.clipper)
                rec.clipper = &decorationMask;
    }
    ClipperItem* current = nullptr;
    const IRect regionBox =
        toRegion ? updateRegion_.boundingRect().translated(area_.left, area_.top).intersected(rv) : rv;
    // An item with a clipper of its own is not held to the region (a crop's shade around its box).
    for (const std::vector<sDrawRecord>* list : {&itemDraws_, &decorationDraws_})
        for (const sDrawRecord& rec : *list)
            if (rec.clipper && rec.clipper != &imageMask && rec.clipper != &decorationMask)
                widget_->AddChangedRect(regionBox);
    if (toRegion) {
        device->setScissorRect(regionBox);
        device->setRenderState(D3DRS_SCISSORTESTENABLE, 1);
    }
    if (drawImage_) {
        if (imageSmaller_) {
            const float x0 = float(visibleImage_.left), y0 = float(visibleImage_.top);
            const float x1 = float(visibleImage_.right), y1 = float(visibleImage_.bottom);
            const GPUPoint frame[5] = {{x0 - 1, y0 - 1}, {x1, y0 - 1}, {x1, y1}, {x0 - 1, y1}, {x0 - 1, y0 - 1}};
            widget_->DrawLines(frame, 5, true, Qt::black, 0x1ffff, 1.0f);
            if (scissor) {
                const IRect clip = s.intersected(regionBox);
                device->setScissorRect(clip.isEmpty() ? IRect(s.left, s.top, s.left, s.top) : clip);
                device->setRenderState(D3DRS_SCISSORTESTENABLE, 1);
            } else {
                ctx->PushViewport();
                const IRect sv = s.intersected(rv);
                ctx->SetViewport(D3DVIEWPORT9{uint32_t(sv.left), uint32_t(sv.top), uint32_t(sv.width()),
                                              uint32_t(sv.height()), 0.0f, 1.0f},
                                 orthoProjection(sv.width(), sv.height()));
                device->setTransform(D3DTS_VIEW, D3DMATRIX::translation(-x0 - float(sv.left - s.left),
                                                                        -y0 - float(sv.top - s.top)));
            }
        }
        drawList(itemDraws_, updateRegion_, current);
        if (imageSmaller_) {
            if (scissor) {
                device->setScissorRect(regionBox);
                device->setRenderState(D3DRS_SCISSORTESTENABLE, toRegion ? 1 : 0);
            } else {
                ctx->PopViewport();
                device->setTransform(D3DTS_VIEW, cut);
            }
        }
    }
    drawList(decorationDraws_, updateRegion_, current);
    if (current)
        widget_->DisableClipMask();
    if (toRegion) {
        device->setScissorRect(rv);
        device->setRenderState(D3DRS_SCISSORTESTENABLE, 0);
    }
    if (cutX != 0 || cutY != 0)
        device->setTransform(D3DTS_VIEW, D3DMATRIX());
    finishPass();
    updateRegion_.clear();
    itemDraws_.clear();
    decorationDraws_.clear();
}

}  // namespace Orvex::GPU
