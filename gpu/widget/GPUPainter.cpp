// The painter of GPUWidget: dots, lines (plain, stippled, contrast ink, moving texture), areas,
// pies and the clip mask. Every operation runs on the current context inside the frame's scene,
// writes its vertices in batches of at most 1,024 into the shared vertex buffer and restores the
// render and stage states it changed. Image tiles are in GPUPainterImage.cpp.
#include "gpu/context/D3D.h"
#include "gpu/texture/Texture.h"
#include "gpu/widget/GPUWidget.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvex::GPU {

namespace {

// Operations below this alpha return before touching the device. A colour with 8-bit components is
// skipped only at alpha 0, since the next step, 1/255, is about 0.0039.
constexpr float kMinAlpha = 0.00001f;
// Must stay a multiple of 4: even, so that a full line-list batch never splits a segment, and
// divisible into the four-vertex quads of DrawMaskRects.
constexpr int kBatch = 1024;

// Only the low 16 bits count; anything a caller sets above them is ignored here.
bool isSolid(uint32_t pattern) { return (pattern & 0xFFFFu) == 0xFFFFu; }

float clampedAlpha(const QColor& c) { return std::clamp(float(c.alphaF()), 0.0f, 1.0f); }

bool isPureWhite(const QColor& c) { return c.red() == 255 && c.green() == 255 && c.blue() == 255; }
bool isPureBlack(const QColor& c) { return c.red() == 0 && c.green() == 0 && c.blue() == 0; }

sViewVertex vertex(float x, float y, float z, uint32_t diffuse)
{
    return sViewVertex{x, y, z, diffuse, 0.0f, 0.0f, 0.0f, 0.0f};
}

}  // namespace

// The fallback of half a pixel matches Direct3D 9, where pixel centres lie on whole coordinates: a
// quad from 0 to 10 shifted to -0.5..9.5 covers exactly the pixels 0 to 9.
float GPUWidget::rasterOffset() const { return currentCaps_ ? currentCaps_->rasterOffset() : -0.5f; }

// Without caps the answer is 0, which sends the line operations down their untextured paths.
uint32_t GPUWidget::lineCaps() const { return currentCaps_ ? currentCaps_->DeviceCaps().LineCaps : 0u; }

bool GPUWidget::hasDestColour() const
{
    return currentCaps_ && (currentCaps_->DeviceCaps().DestBlendCaps & D3DPBLENDCAPS_DESTCOLOR);
}

// ALPHAREPLICATE is stripped from the alpha arguments because it only has meaning for colour;
// COMPLEMENT is kept, and BeginColourOverlay relies on that. Callers must have checked current_
// and its device first.
void GPUWidget::setStage(uint32_t stage, uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2,
                         uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2)
{
    IRenderDevice* d = current_->device();
    d->setTextureStageState(stage, D3DTSS_COLOROP, colourOp);
    d->setTextureStageState(stage, D3DTSS_COLORARG1, colourArg1);
    d->setTextureStageState(stage, D3DTSS_COLORARG2, colourArg2);
    d->setTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
    d->setTextureStageState(stage, D3DTSS_ALPHAARG1, alphaArg1 & ~D3DTA_ALPHAREPLICATE);
    d->setTextureStageState(stage, D3DTSS_ALPHAARG2, alphaArg2 & ~D3DTA_ALPHAREPLICATE);
}

// With stage 0 disabled the fixed pipeline outputs the vertex diffuse, which the untextured
// operations draw with. The stage arguments stay as they were, so a later user has to set them
// through setStage again.
void GPUWidget::resetStage(uint32_t stage)
{
    current_->UnbindTexture(stage);
    IRenderDevice* d = current_->device();
    d->setTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->setTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Reports through blended whether any state was changed; the caller hands that value to
// endColourBlend. An opaque colour leaves the device alone. The alpha test is only switched on
// here, so it uses whatever compare function and reference are current, which is why
// EndThreeToneMask puts them back.
void GPUWidget::beginColourBlend(const QColor& colour, bool& blended)
{
    blended = clampedAlpha(colour) < 1.0f;
    if (!blended)
        return;
    IRenderDevice* d = current_->device();
    d->setRenderState(D3DRS_ALPHATESTENABLE, 1);
    d->setRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// Passing true is also right for a caller that set the same four states itself, as several image
// modes do.
void GPUWidget::endColourBlend(bool blended)
{
    if (!blended)
        return;
    IRenderDevice* d = current_->device();
    d->setRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->setRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->setRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    d->setRenderState(D3DRS_ALPHATESTENABLE, 0);
}

void GPUWidget::drawContrastPasses(D3DPRIMITIVETYPE type, uint32_t first, uint32_t n)
{
    IRenderDevice* d = current_->device();
    if (hasDestColour()) {
        // d * (1 + s), saturated, then squared eight times: d to the power 256.
        d->setRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
        d->setRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        current_->DrawVertices(type, first, n);
        d->setRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        d->setRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTCOLOR);
        for (int i = 0; i < 8; ++i)
            current_->DrawVertices(type, first, n);
    }
    // The last pass writes s * (1 - d): white where the background was pushed to 0, black where it
    // was pushed to 1. Without the destination colour cap this is the only pass, a plain
    // inversion, which leaves a mid grey of 0.5 almost unchanged.
    d->setRenderState(D3DRS_SRCBLEND, D3DBLEND_INVDESTCOLOR);
    d->setRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    current_->DrawVertices(type, first, n);
}

// Vertices in batches; strips repeat the joint vertex at the start of each further batch. With a
// stipple width the set-0 u runs along the line, one texel per pixel of length: a list starts each
// segment anew, a strip carries its length on (so the joint keeps its value across batches).
void GPUWidget::drawBatches(const GPUPoint* points, int count, bool strip, D3DPRIMITIVETYPE listType,
                            uint32_t diffuse, int stippleWidth, bool contrast)
{
    if (count <= 0)
        return;
    const D3DPRIMITIVETYPE type = strip ? D3DPT_LINESTRIP : listType;
    const double W = double(stippleWidth > 0 ? stippleWidth : 1);
    std::vector<float> u;
    if (stippleWidth > 0) {
        u.resize(size_t(count));
        double length = 0.0;
        for (int k = 0; k < count; ++k) {
            const double seg = k > 0 ? std::hypot(double(points[k].x - points[k - 1].x),
                                                  double(points[k].y - points[k - 1].y))
                                     : 0.0;
            if (strip) {
                length += seg;
                u[size_t(k)] = float(std::fmod((length + 0.5) / W, W));
            } else {
                // The half texel aims at texel centres. With W = 16, a segment 32 pixels long runs
                // from u = 0.03125 to 2.03125, so the pattern repeats twice.
                u[size_t(k)] = float(k % 2 == 0 ? 0.5 / W : (seg + 0.5) / W);
            }
        }
    }
    int i = 0;
    while (i < count) {
        const bool continuation = strip && i > 0;
        // A strip of 2,000 points is sent as points 0 to 1023 and then 1023 to 1999; without the
        // shared point the segment between the two batches would be missing.
        const int start = continuation ? i - 1 : i;
        int n = std::min(kBatch, count - start);
        // An odd last point has no partner and is dropped. With 3 points the first round draws 2,
        // the second gets n = 0 and leaves the loop, which would otherwise never advance. Point
        // lists keep odd counts.
        if (type == D3DPT_LINELIST)
            n &= ~1;
        if (n <= 0 || (continuation && n < 2))
            break;
        sViewVertex* v = current_->LockVertices(uint32_t(n));
        // Giving up here is enough, since the callers undo their render and stage states after
        // this returns.
        if (!v)
            return;
        for (int k = 0; k < n; ++k) {
            const int idx = start + k;
            v[k] = vertex(points[idx].x, points[idx].y, 0.0f, diffuse);
            // Indexed by the point and not by the position in the batch, so a repeated joint gets
            // the same u both times.
            if (stippleWidth > 0)
                v[k].u0 = u[size_t(idx)];
        }
        current_->UnlockVertices();
        if (contrast)
            drawContrastPasses(type, 0, uint32_t(n));
        else
            current_->DrawVertices(type, 0, uint32_t(n));
        i = start + n;
    }
}

// No stage is set up, so the dots take their colour from the diffuse; QColor::rgba() has the same
// 0xAARRGGBB layout as a Direct3D colour.
void GPUWidget::DrawDots(const GPUPoint* points, int count, const QColor& colour, float)
{
    if (!current_ || !current_->device() || count <= 0 || clampedAlpha(colour) < kMinAlpha)
        return;
    bool blended;
    beginColourBlend(colour, blended);
    drawBatches(points, count, false, D3DPT_POINTLIST, colour.rgba(), 0, false);
    endColourBlend(blended);
}

void GPUWidget::DrawContrastDots(const GPUPoint* points, int count, float)
{
    if (!current_ || !current_->device() || count <= 0)
        return;
    IRenderDevice* d = current_->device();
    // drawContrastPasses only changes the blend factors, so blending is switched on around it, and
    // the factors it leaves behind are reset below.
    d->setRenderState(D3DRS_ALPHABLENDENABLE, 1);
    drawBatches(points, count, false, D3DPT_POINTLIST, 0xFFFFFFFFu, 0, true);
    d->setRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->setRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->setRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
}

void GPUWidget::DrawLines(const GPUPoint* points, int count, bool strip, const QColor& colour, uint32_t pattern,
                          float width)
{
    if (!current_ || !current_->device() || count < 2 || pattern == 0 || clampedAlpha(colour) < kMinAlpha)
        return;
    IRenderDevice* d = current_->device();
    bool blended;
    beginColourBlend(colour, blended);
    // If the device cannot texture lines, a stippled line is drawn unbroken in its plain colour
    // instead of being left out.
    const bool textured = (lineCaps() & D3DLINECAPS_TEXTURE) && (!isSolid(pattern) || width != 1.0f);
    if (!textured) {
        drawBatches(points, count, strip, D3DPT_LINELIST, colour.rgba(), 0, false);
        endColourBlend(blended);
        return;
    }
    const bool opaque = clampedAlpha(colour) >= 1.0f;
    Texture* stipple = current_->StippleTexture(pattern);
    current_->BindTexture(stipple, 0);
    // The alpha test is what cuts the gaps out of an opaque line, as no blending is active then.
    // For a translucent colour beginColourBlend has already enabled it, and endColourBlend will
    // turn it off.
    if (opaque)
        d->setRenderState(D3DRS_ALPHATESTENABLE, 1);
    current_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    uint32_t colourOp = D3DTOP_SELECTARG1, arg1 = D3DTA_TEXTURE, arg2 = D3DTA_CURRENT;
    // White takes the stipple's colour unchanged, black takes its complement, and other colours
    // multiply it by the texture factor. With white stipple texels all three give the requested
    // colour.
    if (isPureWhite(colour)) {
    } else if (isPureBlack(colour)) {
        arg1 = D3DTA_TEXTURE | D3DTA_COMPLEMENT;
    } else {
        d->setRenderState(D3DRS_TEXTUREFACTOR, colour.rgba());
        colourOp = D3DTOP_MODULATE;
        arg2 = D3DTA_TFACTOR;
    }
    uint32_t alphaOp = D3DTOP_SELECTARG1, alphaArg2 = D3DTA_CURRENT;
    // The factor is written again because the white and black branches skip it, yet a translucent
    // white or black still needs its alpha there. The stipple's alpha is multiplied by it, so gaps
    // stay empty.
    if (!opaque) {
        d->setRenderState(D3DRS_TEXTUREFACTOR, colour.rgba());
        alphaOp = D3DTOP_MODULATE;
        alphaArg2 = D3DTA_TFACTOR;
    }
    setStage(0, colourOp, arg1, arg2, alphaOp, D3DTA_TEXTURE, alphaArg2);
    // The width sets the scale of one texel per pixel. It is kept at 1 or more because drawBatches
    // takes 0 to mean no stipple.
    drawBatches(points, count, strip, D3DPT_LINELIST, colour.rgba(), stipple ? std::max(1, stipple->width()) : 256,
                false);
    resetStage(0);
    if (opaque)
        d->setRenderState(D3DRS_ALPHATESTENABLE, 0);
    endColourBlend(blended);
}

void GPUWidget::DrawContrastLines(const GPUPoint* points, int count, bool strip, uint32_t pattern)
{
    if (!current_ || !current_->device() || count < 2 || pattern == 0)
        return;
    IRenderDevice* d = current_->device();
    d->setRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // The contrast blend factors ignore the source alpha, so only the alpha test can keep the
    // passes out of the stipple's gaps. In the untextured case the diffuse alpha of 255 gets
    // through it.
    d->setRenderState(D3DRS_ALPHATESTENABLE, 1);
    const bool textured = !isSolid(pattern) && (lineCaps() & D3DLINECAPS_TEXTURE);
    if (textured) {
        Texture* stipple = current_->StippleTexture(pattern);
        current_->BindTexture(stipple, 0);
        current_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
        drawBatches(points, count, strip, D3DPT_LINELIST, 0xFFFFFFFFu, stipple ? std::max(1, stipple->width()) : 256,
                    true);
        resetStage(0);
    } else {
        drawBatches(points, count, strip, D3DPT_LINELIST, 0xFFFFFFFFu, 0, true);
    }
    d->setRenderState(D3DRS_ALPHATESTENABLE, 0);
    d->setRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->setRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->setRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
}

void GPUWidget::DrawTexturedLines(const GPUPoint* points, int count, bool strip, const Texture* texture,
                                  const QColor& colour)
{
    if (!current_ || !current_->device() || count < 2)
        return;
    // The fallback uses neither the texture nor the colour.
    if (!(lineCaps() & D3DLINECAPS_TEXTURE)) {
        DrawContrastLines(points, count, strip, 0x15555);
        return;
    }
    IRenderDevice* d = current_->device();
    current_->BindTexture(texture, 0);
    // Black is treated like white, showing the texture's own colours, because multiplying by a
    // black factor would erase them.
    if (isPureWhite(colour) || isPureBlack(colour)) {
        setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    } else {
        d->setRenderState(D3DRS_TEXTUREFACTOR, colour.rgba());
        setStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    }
    d->setTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->setTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    D3DMATRIX m;
    // For two-component coordinates the third matrix row is the translation, so this slides the
    // texture along u. An animationTime_ of 12500 leaves 2500 and gives -0.25, a quarter of the
    // texture. One cycle covers a full texture width, so with repeating addressing the return to 0
    // does not show.
    m.m[2][0] = -float(double(animationTime_ % 10000) / 10000.0);
    d->setTransform(D3DTS_TEXTURE0, m);
    // A missing or empty texture counts as one pixel wide and high, which avoids dividing by zero
    // below.
    const float tw = texture && texture->width() > 0 ? float(texture->width()) : 1.0f;
    const float th = texture && texture->height() > 0 ? float(texture->height()) : 1.0f;

    const D3DPRIMITIVETYPE type = strip ? D3DPT_LINESTRIP : D3DPT_LINELIST;
    int i = 0;
    while (i < count) {
        const bool continuation = strip && i > 0;
        const int start = continuation ? i - 1 : i;
        int n = std::min(kBatch, count - start);
        if (!strip)
            n &= ~1;
        if (n < 2)
            break;
        sViewVertex* v = current_->LockVertices(uint32_t(n));
        // Leaves the loop instead of returning, so that the stage and the texture transform are
        // still reset below.
        if (!v)
            break;
        for (int k = 0; k < n; ++k) {
            const GPUPoint& p = points[start + k];
            v[k] = vertex(p.x, p.y, 0.0f, 0u);
            // Coordinates come from the position in the viewport and not from the length along the
            // line: with a texture 64 wide, x = 160 gives u = 2.5. Lines that meet therefore show
            // one continuous texture. The diffuse can be 0 because neither stage setup reads it.
            v[k].u0 = p.x / tw;
            v[k].v0 = p.y / th;
        }
        current_->UnlockVertices();
        current_->DrawVertices(type, 0, uint32_t(n));
        i = start + n;
    }
    resetStage(0);
    d->setTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // Left enabled, the shift would also move the next texture drawn through stage 0.
    d->setTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->setTransform(D3DTS_TEXTURE0, D3DMATRIX());
}

void GPUWidget::DrawArea(const GPUPoint corners[4], const QColor& colour)
{
    if (!current_ || !current_->device() || clampedAlpha(colour) < kMinAlpha)
        return;
    bool blended;
    beginColourBlend(colour, blended);
    const float e = rasterOffset();
    if (sViewVertex* v = current_->LockVertices(4)) {
        // The corners run round the outline, while a triangle strip wants them in zigzag order; 0,
        // 1, 2, 3 would leave part of the quad uncovered.
        const int order[4] = {0, 1, 3, 2};
        for (int k = 0; k < 4; ++k)
            v[k] = vertex(corners[order[k]].x + e, corners[order[k]].y + e, depth_, colour.rgba());
        current_->UnlockVertices();
        current_->DrawVertices(D3DPT_TRIANGLESTRIP, 0, 4);
    }
    endColourBlend(blended);
}

// A fan around centre, where two ring points make one triangle. The ring is not closed here, so a
// full circle needs its first point repeated at the end. Because the centre takes one vertex of
// the batch, at most 1,023 ring points are drawn.
void GPUWidget::DrawPie(const GPUPoint& centre, const GPUPoint* ring, int count, const QColor& colour)
{
    if (!current_ || !current_->device() || count < 2 || clampedAlpha(colour) < kMinAlpha)
        return;
    bool blended;
    beginColourBlend(colour, blended);
    const int n = std::min(count, kBatch - 1);
    if (sViewVertex* v = current_->LockVertices(uint32_t(n + 1))) {
        v[0] = vertex(centre.x, centre.y, depth_, colour.rgba());
        for (int k = 0; k < n; ++k)
            v[k + 1] = vertex(ring[k].x, ring[k].y, depth_, colour.rgba());
        current_->UnlockVertices();
        current_->DrawVertices(D3DPT_TRIANGLEFAN, 0, uint32_t(n + 1));
    }
    endColourBlend(blended);
}

// ---------------------------------------------------------------- clip mask

void GPUWidget::BeginClipMask(bool clear, float clearDepth)
{
    if (!current_ || !current_->device() || current_->format().depthBits == 0 ||
        !current_->presentParameters().EnableAutoDepthStencil)
        return;
    IRenderDevice* d = current_->device();
    d->setRenderState(D3DRS_ZWRITEENABLE, 1);
    if (clear) {
        uint32_t flags = D3DCLEAR_ZBUFFER;
        // Direct3D rejects a clear that names a stencil buffer the surface does not have, so the
        // flag depends on the actual format.
        if (current_->format().stencilBits > 0 && current_->presentParameters().AutoDepthStencilFormat == D3DFMT_D24S8)
            flags |= D3DCLEAR_STENCIL;
        d->clear(0, nullptr, flags, 0, clearDepth, 0);
    }
    d->setRenderState(D3DRS_ZENABLE, 1);
    d->setRenderState(D3DRS_ZFUNC, D3DCMP_NOTEQUAL);
    d->setRenderState(D3DRS_COLORWRITEENABLE, 0);
    // When clear is false this still selects the depth of the shapes, which are then added to the
    // mask already in the buffer.
    if (clearDepth == 0.0f)
        depth_ = 1.0f;
}

// Uses the same conditions as BeginClipMask, so on a surface without depth both do nothing. Lines,
// dots and image tiles have a fixed depth of 0, and resetting depth_ puts areas and pies on that
// same depth, where the EQUAL test compares them with the mask.
void GPUWidget::EndClipMask()
{
    if (!current_ || !current_->device() || current_->format().depthBits == 0 ||
        !current_->presentParameters().EnableAutoDepthStencil)
        return;
    IRenderDevice* d = current_->device();
    d->setRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    d->setRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d->setRenderState(D3DRS_ZWRITEENABLE, 0);
    depth_ = 0.0f;
}

// Only the test is turned off; the buffer keeps the mask, and the compare function stays EQUAL
// until BeginClipMask sets it again.
void GPUWidget::DisableClipMask()
{
    if (!current_ || !current_->device() || current_->format().depthBits == 0 ||
        !current_->presentParameters().EnableAutoDepthStencil)
        return;
    current_->device()->setRenderState(D3DRS_ZENABLE, 0);
}

// Sends up to 256 rectangles per lock, so 600 go out as 256, 256 and 88. Each is its own strip and
// needs its own draw call, as one strip would join neighbours with extra triangles. Right and
// bottom are exclusive edges. The diffuse is 0 since colour writes are off while a mask is built.
void GPUWidget::DrawMaskRects(const std::vector<IRect>& rects)
{
    if (!current_ || !current_->device() || rects.empty())
        return;
    const float e = rasterOffset();
    constexpr size_t kRects = kBatch / 4;
    for (size_t first = 0; first < rects.size(); first += kRects) {
        const size_t n = std::min(kRects, rects.size() - first);
        sViewVertex* v = current_->LockVertices(uint32_t(n * 4));
        if (!v)
            return;
        for (size_t k = 0; k < n; ++k) {
            const IRect& r = rects[first + k];
            const float l = float(r.left) + e, t = float(r.top) + e, rr = float(r.right) + e, b = float(r.bottom) + e;
            v[4 * k + 0] = vertex(l, t, depth_, 0u);
            v[4 * k + 1] = vertex(rr, t, depth_, 0u);
            v[4 * k + 2] = vertex(l, b, depth_, 0u);
            v[4 * k + 3] = vertex(rr, b, depth_, 0u);
        }
        current_->UnlockVertices();
        for (size_t k = 0; k < n; ++k)
            current_->DrawVertices(D3DPT_TRIANGLESTRIP, uint32_t(4 * k), 4);
    }
}

}  // namespace Orvex::GPU
