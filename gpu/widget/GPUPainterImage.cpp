// The painter's seven image modes: Begin sets the stages up, the tile operation draws one texture
// quad (with the mode texture's pattern coordinates where the mode samples it), End restores the
// default state.
#include "gpu/context/D3D.h"
#include "gpu/texture/Texture.h"
#include "gpu/widget/GPUWidget.h"

#include <algorithm>
#include <cmath>

namespace Orvex::GPU {

namespace {

// Also the limit below which BeginColourOverlay regards its colour as absent and shows the
// pattern.
constexpr float kMinOpacity = 0.00001f;

uint32_t whiteWithAlpha(float opacity)
{
    // An opacity of 0.5 gives 127.5, which rounds to 128, so the result is 0x80FFFFFF.
    const uint32_t a = uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
    return (a << 24) | 0xFFFFFFu;
}

}  // namespace

// Shared by the seven modes and dependent on the stages their Begin has set. With withPattern the
// pattern is on stage 0 and the tile on stage 1, otherwise the tile is on stage 0. passes selects
// the drawing: 1 is a single draw, 3 the three-tone sequence, and a negative value the contrast
// passes. The corners run round the quad from c[0], with c[2] opposite.
void GPUWidget::drawTile(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH, const Texture* tile,
                         bool withPattern, int passes)
{
    if (!current_ || !current_->device() || !tile)
        return;
    const uint32_t tileStage = withPattern ? 1 : 0;
    current_->BindTexture(tile, tileStage);
    const float e = rasterOffset();
    const float W = float(std::max(1, tile->width())), H = float(std::max(1, tile->height()));
    const float bu = -0.0005f / W, bv = -0.0005f / H;
    // Only the used part of the texture is mapped: 100 used columns of a 256-wide tile end at u =
    // 0.39, less a bias of 1/2000 texel.
    const float tu[4] = {bu, bu + float(usedW) / W, bu + float(usedW) / W, bu};  // C0 C1 C2 C3
    const float tv[4] = {bv, bv, bv + float(usedH) / H, bv + float(usedH) / H};
    float pu[4] = {}, pv[4] = {};
    if (withPattern && modeTexture_) {
        const double Wp = double(std::max(1, modeTexture_->width())), Hp = double(std::max(1, modeTexture_->height()));
        // Takes just c[0] and c[2], so the pattern coordinates assume a quad parallel to the axes.
        // Subtracting origin below ties the pattern's phase to that point and not to the corner of
        // each tile.
        const float xs[4] = {c[0].x, c[2].x, c[2].x, c[0].x};
        const float ys[4] = {c[0].y, c[0].y, c[2].y, c[2].y};
        for (int k = 0; k < 4; ++k) {
            pu[k] = float(std::fmod((double(xs[k]) - origin.x) / Wp, Wp) - 0.0005 / Wp);
            pv[k] = float(std::fmod((double(ys[k]) - origin.y) / Hp, Hp) - 0.0005 / Hp);
        }
    }
    sViewVertex* v = current_->LockVertices(4);
    if (!v)
        return;
    const int order[4] = {0, 1, 3, 2};
    // One index picks both position and texture coordinates, so they stay matched after the
    // reordering for the strip. Depth 0 is the value the clip mask's EQUAL test expects of
    // content, and the diffuse is 0 because no mode reads it.
    for (int k = 0; k < 4; ++k) {
        const int j = order[k];
        sViewVertex& x = v[k];
        x = sViewVertex{c[j].x + e, c[j].y + e, 0.0f, 0u, 0.0f, 0.0f, 0.0f, 0.0f};
        if (withPattern) {
            // Stage 0 reads coordinate set 0 and stage 1 set 1 by default, so the sets have to
            // swap roles together with the textures.
            x.u0 = pu[j];
            x.v0 = pv[j];
            x.u1 = tu[j];
            x.v1 = tv[j];
        } else {
            x.u0 = tu[j];
            x.v0 = tv[j];
        }
    }
    current_->UnlockVertices();
    if (passes < 0) {
        drawContrastPasses(D3DPT_TRIANGLESTRIP, 0, 4);
        return;
    }
    IRenderDevice* d = current_->device();
    // The first pass paints the whole quad dark grey, then the alpha test lets black through where
    // the tile's alpha is 0 and white where it is 255; an alpha of 128 stays grey. The grey pass
    // has to come first or it would cover the other two. The compare function and reference remain
    // changed until EndThreeToneMask.
    if (passes == 3) {
        struct Pass
        {
            uint32_t func, ref, colour;
        };
        const Pass p[3] = {{D3DCMP_ALWAYS, 255, QColor(Qt::darkGray).rgba()},
                           {D3DCMP_EQUAL, 0, QColor(Qt::black).rgba()},
                           {D3DCMP_EQUAL, 255, QColor(Qt::white).rgba()}};
        for (const Pass& pass : p) {
            d->setRenderState(D3DRS_ALPHAFUNC, pass.func);
            d->setRenderState(D3DRS_ALPHAREF, pass.ref);
            d->setRenderState(D3DRS_TEXTUREFACTOR, pass.colour);
            current_->DrawVertices(D3DPT_TRIANGLESTRIP, 0, 4);
        }
        return;
    }
    current_->DrawVertices(D3DPT_TRIANGLESTRIP, 0, 4);
}

// ---------------------------------------------------------------- ImageOverPattern

bool GPUWidget::BeginImageOverPattern(const Texture* pattern)
{
    if (!current_ || !current_->device())
        return false;
    // Only the pointer is kept, so the texture has to stay alive until the matching End clears it.
    modeTexture_ = pattern;
    current_->BindTexture(pattern, 0);
    setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    // Mixes inside the stages: tile * a + pattern * (1 - a), so a tile alpha of 0.25 shows a
    // quarter image and three quarters pattern. The result replaces the target without any
    // blending. The tile itself is bound to stage 1 later, by drawTile.
    setStage(1, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT,
             D3DTA_CURRENT);
    return true;
}

void GPUWidget::DrawImageTileImageOverPattern(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                              const Texture* tile)
{
    drawTile(c, origin, usedW, usedH, tile, true, 1);
}

void GPUWidget::EndImageOverPattern()
{
    if (!current_ || !current_->device())
        return;
    resetStage(1);
    resetStage(0);
    modeTexture_ = nullptr;
}

// ---------------------------------------------------------------- PatternThroughAlpha

bool GPUWidget::BeginPatternThroughAlpha(const Texture* pattern, float opacity)
{
    if (!current_ || !current_->device())
        return false;
    opacity = std::min(opacity, 1.0f);
    // Written as a negation so that a NaN opacity, which passes through std::min unchanged, is
    // refused too.
    if (!(opacity >= kMinOpacity))
        return false;
    IRenderDevice* d = current_->device();
    modeTexture_ = pattern;
    d->setRenderState(D3DRS_ALPHATESTENABLE, 1);
    d->setRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    current_->BindTexture(pattern, 0);
    setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    if (opacity >= 1.0f) {
        // Stage 1 hands on the pattern colour from stage 0 and replaces its alpha with the tile's.
        // In the other branch the two multiply: a tile alpha of 0.5 at opacity 0.5 blends the
        // pattern in at 0.25. Only the factor's alpha is read there, so its white has no effect.
        setStage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    } else {
        d->setRenderState(D3DRS_TEXTUREFACTOR, whiteWithAlpha(opacity));
        setStage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    }
    return true;
}

void GPUWidget::DrawImageTilePatternThroughAlpha(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                                 const Texture* tile)
{
    // A null tile gets past this test and is turned away in drawTile.
    if (tile && tile->sharing() < 0)
        return;
    drawTile(c, origin, usedW, usedH, tile, true, 1);
}

void GPUWidget::EndPatternThroughAlpha()
{
    if (!current_ || !current_->device())
        return;
    resetStage(1);
    resetStage(0);
    // True without a condition, because Begin enables blending even at full opacity, where the
    // tile's alpha still matters.
    endColourBlend(true);
    modeTexture_ = nullptr;
}

// ---------------------------------------------------------------- PlainImage

bool GPUWidget::BeginPlainImage(float opacity, int textureFormat)
{
    if (!current_ || !current_->device())
        return false;
    opacity = std::min(opacity, 1.0f);
    if (!(opacity >= kMinOpacity))
        return false;
    IRenderDevice* d = current_->device();
    d->setRenderState(D3DRS_ALPHATESTENABLE, 1);
    d->setRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (opacity > 0.99999f) {
        setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    } else {
        d->setRenderState(D3DRS_TEXTUREFACTOR, whiteWithAlpha(opacity));
        // A format with alpha multiplies it by the opacity; without one, the opacity alone becomes
        // the alpha.
        if (textureHasAlpha(textureFormat))
            setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
                     D3DTA_TFACTOR);
        else
            setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR,
                     D3DTA_CURRENT);
    }
    return true;
}

void GPUWidget::DrawImageTilePlainImage(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                        const Texture* tile)
{
    if (tile && tile->sharing() < 0)
        return;
    drawTile(c, origin, usedW, usedH, tile, false, 1);
}

void GPUWidget::EndPlainImage()
{
    if (!current_ || !current_->device())
        return;
    resetStage(0);
    endColourBlend(true);
}

// ---------------------------------------------------------------- AlphaAsGrey

bool GPUWidget::BeginAlphaAsGrey()
{
    if (!current_ || !current_->device())
        return false;
    current_->device()->setRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    // Copies the tile's alpha into red, green and blue, so an alpha of 128 appears as the grey
    // 128, 128, 128. The output alpha comes from the factor and is fully opaque; with no blending,
    // the tile overwrites the target.
    setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
             D3DTA_TFACTOR, D3DTA_CURRENT);
    return true;
}

void GPUWidget::DrawImageTileAlphaAsGrey(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                         const Texture* tile)
{
    drawTile(c, origin, usedW, usedH, tile, false, 1);
}

void GPUWidget::EndAlphaAsGrey()
{
    if (current_ && current_->device())
        resetStage(0);
}

// ---------------------------------------------------------------- ThreeToneMask

bool GPUWidget::BeginThreeToneMask()
{
    if (!current_ || !current_->device())
        return false;
    current_->device()->setRenderState(D3DRS_ALPHATESTENABLE, 1);
    // The colour comes from the texture factor, which drawTile changes for each pass, while the
    // alpha comes from the tile so that the alpha test can sort its pixels.
    setStage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    return true;
}

void GPUWidget::DrawImageTileThreeToneMask(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                           const Texture* tile)
{
    drawTile(c, origin, usedW, usedH, tile, false, 3);
}

void GPUWidget::EndThreeToneMask()
{
    if (!current_ || !current_->device())
        return;
    IRenderDevice* d = current_->device();
    // Other operations merely enable the alpha test and count on finding "greater than 0" here.
    // Left at EQUAL 255, the test would drop the translucent pixels of later lines and images.
    d->setRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->setRenderState(D3DRS_ALPHAREF, 0);
    d->setRenderState(D3DRS_ALPHATESTENABLE, 0);
    resetStage(0);
}

// ---------------------------------------------------------------- ColourOverlay

bool GPUWidget::BeginColourOverlay(const Texture* pattern, const QColor& colour, bool direct)
{
    if (!current_ || !current_->device())
        return false;
    IRenderDevice* d = current_->device();
    overlayColour_ = colour;
    if (direct && overlayColour_.alpha() < 128)
        overlayColour_.setAlpha(128);
    d->setRenderState(D3DRS_ALPHATESTENABLE, 1);
    d->setRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const uint32_t imageAlpha = D3DTA_TEXTURE | (direct ? 0u : D3DTA_COMPLEMENT);
    // Remembered for the tile and End calls, since it decides whether the tile belongs on stage 1
    // behind the pattern or on stage 0.
    overlayUsesPattern_ = float(overlayColour_.alphaF()) < kMinOpacity;
    if (overlayUsesPattern_) {
        modeTexture_ = pattern;
        current_->BindTexture(pattern, 0);
        setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
        setStage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTOP_SELECTARG1, imageAlpha, D3DTA_CURRENT);
    } else {
        modeTexture_ = nullptr;
        d->setRenderState(D3DRS_TEXTUREFACTOR, overlayColour_.rgba());
        setStage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_MODULATE, imageAlpha, D3DTA_TFACTOR);
    }
    return true;
}

void GPUWidget::DrawImageTileColourOverlay(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                           const Texture* tile)
{
    drawTile(c, origin, usedW, usedH, tile, overlayUsesPattern_, 1);
}

void GPUWidget::EndColourOverlay()
{
    if (!current_ || !current_->device())
        return;
    // Stage 1 was set up only for the pattern, so the flag has to be read before it is cleared
    // below.
    if (overlayUsesPattern_)
        resetStage(1);
    resetStage(0);
    endColourBlend(true);
    modeTexture_ = nullptr;
    overlayUsesPattern_ = false;
}

// ---------------------------------------------------------------- ContrastMask

bool GPUWidget::BeginContrastMask()
{
    if (!current_ || !current_->device())
        return false;
    IRenderDevice* d = current_->device();
    d->setRenderState(D3DRS_ALPHATESTENABLE, 1);
    // The tile's alpha becomes the ink strength s of drawContrastPasses. The alpha test must
    // discard pixels with alpha 0, because the final pass would write s * (1 - d) = 0 and paint
    // them black.
    setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
             D3DTA_TEXTURE, D3DTA_CURRENT);
    d->setRenderState(D3DRS_ALPHABLENDENABLE, 1);
    return true;
}

void GPUWidget::DrawImageTileContrastMask(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                          const Texture* tile)
{
    if (tile && tile->sharing() < 0)
        return;
    drawTile(c, origin, usedW, usedH, tile, false, -1);
}

void GPUWidget::EndContrastMask()
{
    if (!current_ || !current_->device())
        return;
    IRenderDevice* d = current_->device();
    d->setRenderState(D3DRS_ALPHABLENDENABLE, 0);
    // The contrast passes leave their inverting factors set, so both go back to the defaults here.
    d->setRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->setRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    resetStage(0);
    d->setRenderState(D3DRS_ALPHATESTENABLE, 0);
}

}  // namespace Orvex::GPU
