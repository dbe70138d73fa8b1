/*
 * Draws the satin by copying the layer's transparency into two scratch channels, moved in opposite
 * directions, and blurring each. The contour then shapes both copies, their difference becomes the
 * output's alpha, and the colour channels get one flat colour. Loading, saving and comparing share
 * one record, while region, source rectangle and drawing share renderParams. The scratch plane
 * comes from the buffer manager by name, so nothing in it may be expected to last between renders.
 */
#include "filters/effects/Effect_Satin.h"

#include "algorithms/blur/GaussianBlur.h"
#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/EffectRecord.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

constexpr int kSatinReachLimit = 30000;

// Rounds in double, with halves going away from zero: 25 at a factor of 0.5 is 12.5 and gives 13.
// A product that is not finite becomes 0, and the limits keep the conversion to int defined.
int scaledUnclamped(int v, float f)
{
    const double s = std::round(double(v) * double(f));
    return int(std::max(-2147483647.0, std::min(2147483647.0, std::isfinite(s) ? s : 0.0)));
}

bool cancelled(const std::atomic<int>& c)
{
    return c.load(std::memory_order_relaxed) != 0;
}

// over w: a = |a - b| (or 1 - |a - b|), band by band.
void difference(DataChannel& a, const DataChannel& b, const IRect& w, bool invert)
{
    std::vector<float> x, y;
    for (int top = w.top; top < w.bottom; top += TileSide) {
        const IRect band(w.left, top, w.right, std::min(w.bottom, top + TileSide));
        float ua = 0, ub = 0;
        // Deep inside or far outside the shape both copies are flat, so one fill replaces the work
        // per pixel. With 0.8 and 0.1 the result is 0.7, or 0.3 when inverted.
        if (a.isUniform(band, &ua) && b.isUniform(band, &ub)) {
            const float v = invert ? 1.0f - std::fabs(ua - ub) : std::fabs(ua - ub);
            a.fillRect(band, &v);
            continue;
        }
        const size_t n = size_t(band.width()) * size_t(band.height());
        x.resize(n);
        // The strides of four bytes per sample rely on both channels holding floats, as the
        // scratch plane does.
        y.resize(n);
        getData(a, band, x.data(), unsigned(band.width() * 4));
        getData(b, band, y.data(), unsigned(band.width() * 4));
        for (size_t i = 0; i < n; ++i)
            x[i] = invert ? 1.0f - std::fabs(x[i] - y[i]) : std::fabs(x[i] - y[i]);
        setData(a, band, x.data(), unsigned(band.width() * 4));
    }
}

} // namespace

SatinParams::SatinParams() : combiner(effectCombiner(ModeNormal, 0.6f)), colour(QColor(Qt::black)) {}

namespace {
const auto kRecord = effectRecord<SatinParams>("Satin", "OverlayColor",
                                               numberField("Distance", &SatinParams::distance),
                                               numberField("Angle", &SatinParams::angle),
                                               numberField("Size", &SatinParams::size),
                                               flagField("Invert", &SatinParams::invert));
} // namespace

bool SatinParams::operator==(const SatinParams& o) const
{
    return kRecord.same(*this, o);
}

void SatinParams::scale(float factor)
{
    distance = scaledUnclamped(distance, factor);
    size = scaledUnclamped(size, factor);
}

void Satin::SaveSettings(SettingsGroupRW& group) const
{
    kRecord.save(group, IsDisabled(), params);
}

void Satin::LoadSettings(const SettingsGroupRO& group)
{
    SetDisabled(kRecord.load(group, params));
}

SatinParams Satin::renderParams(float scale) const
{
    EffectParams p(params);
    if (scale != 1.0f)
        p.scale(scale);
    // The satin takes its sizes unclamped (files bring blurs up to 300); the bound only keeps the
    // reach arithmetic in range, as the scratch plane is the layer's size whatever the blur.
    p.distance = std::min(std::max(p.distance, 0), kSatinReachLimit);
    p.size = std::min(std::max(p.size, 0), kSatinReachLimit);
    return p;
}

// The margin is added after the move, since the blur spreads the moved copies. With an offset of
// (18, 18) and a margin of 5, a span of 0..100 becomes -23..123.
IRect Satin::reach(const IRect& rect, const EffectParams& p) const
{
    const IPoint d = effectOffset(p.angle, p.distance);
    const int m = effectMargin(p.size);
    const IRect o = rect.united(rect.translated(d.x, d.y)).united(rect.translated(-d.x, -d.y));
    return IRect(o.left - m, o.top - m, o.right + m, o.bottom + m);
}

void Satin::AddAffectedRegion(const IRect& bounds, uint32_t channels, ChannelRegions& regions) const
{
    // Takes the bounds of what has changed in any channel so far, because a change of the shape
    // moves the satin's colour elsewhere. With no change or no colour channel asked for, the
    // regions stay as they are.
    const IRect r = regions.unitedRegion().boundingRect();
    if (r.isEmpty() || !(channels & ChannelMasks::Color))
        return;
    regions.addRegion(channels & ChannelMasks::Color, RectRegion(reach(r, renderParams(1.0f)).intersected(bounds)));
}

IRect Satin::GetSourceRect(const IRect& rect, float scale) const
{
    // An empty rectangle is returned as it is, since growing it by the margin would make it ask
    // for pixels. Because reach goes both ways along the angle, it serves for reading as well as
    // for writing.
    return rect.isEmpty() ? rect : reach(rect, renderParams(scale));
}

void Satin::Apply(const ChannelRegions& changes, const DataChannel& layerAlpha, float scale, PixelPlane& output,
                  IRect& area, const std::atomic<int>& cancel, BufferMgr& buffers) const
{
    if (area.isEmpty() || !effectRenders(layerAlpha.type()))
        return;
    DataChannel* outAlpha = output.channelRW(ChannelIds::Alpha);
    const IRect R = changes.unitedRegion().boundingRect();
    if (!outAlpha || R.isEmpty())
        return;
    const EffectParams p = renderParams(scale);
    const IPoint d = effectOffset(p.angle, p.distance);
    const int M = effectMargin(p.size);
    const IRect O = R.united(R.translated(d.x, d.y)).united(R.translated(-d.x, -d.y));
    const IRect layer = output.rect().intersected(layerAlpha.rect());
    // W is what gets written: everything the changed pixels can influence, within the area and the
    // layer.
    const IRect W = IRect(O.left - M, O.top - M, O.right + M, O.bottom + M).intersected(area).intersected(layer);
    if (W.isEmpty())
        return;
    // C is one margin wider than W before clipping, because the blur at the rim of W reads pixels
    // that far outside it.
    const IRect C = IRect(O.left - 2 * M, O.top - 2 * M, O.right + 2 * M, O.bottom + 2 * M).intersected(layer);
    // Ahead and behind copies of the shape: a(p) = alpha(p - d), b(p) = alpha(p + d).
    PixelPlane& scratch = buffers.GetTypedPlane(QStringLiteral("tmp_pp"), ChannelF32, layer.size(),
                                                      channelBit(10) | channelBit(11), true);
    DataChannel& a = *scratch.channelRW(10);
    DataChannel& b = *scratch.channelRW(11);
    // The plane may hold another effect's pixels, and the copies below write no further than C, so
    // both channels are cleared whole.
    a.fillRect(a.rect(), nullptr);
    b.fillRect(b.rect(), nullptr);
    a.copyRect(layerAlpha, C.translated(-d.x, -d.y), C.topLeft());
    b.copyRect(layerAlpha, C.translated(d.x, d.y), C.topLeft());
    // Only a float layer can carry NaN or values beyond 0..1, which the blur would spread to the
    // neighbours.
    if (layerAlpha.type() == ChannelF32) {
        sanitizeMask(RectRegion(C), a);
        sanitizeMask(RectRegion(C), b);
    }
    if (cancelled(cancel))
        return;
    // The default size of 25 gives a sigma of 10.
    const float sigma = float(p.size) / 2.5f;
    gaussianBlur(a, a, sigma, sigma, W, layer, nullptr, true);
    gaussianBlur(b, b, sigma, sigma, W, layer, nullptr, true);
    if (cancelled(cancel))
        return;
    // The contour shapes each copy before the subtraction; applied to the difference instead, it
    // would give another picture.
    const ContourMapping contour{p.contour, false, 100, 1001};
    if (!applyContour(contour, RectRegion(W), a, &cancel) || !applyContour(contour, RectRegion(W), b, &cancel))
        return;
    difference(a, b, W, p.invert);
    if (cancelled(cancel))
        return;
    // Up to here the output is untouched. A cancel after this fill leaves new colour under the old
    // alpha.
    fillEffectColour(output, p.colour, ChannelMasks::Color, RectRegion(W));
    if (cancelled(cancel))
        return;
    outAlpha->copyRect(a, W, W.topLeft());
}

} // namespace Orvex::Document
