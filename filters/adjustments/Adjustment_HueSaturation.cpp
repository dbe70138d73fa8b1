/*
 * Shifts hue, saturation and lightness by running one of two pixel kernels on a private copy of
 * the colours. Apply fetches a cache object from the holder, refills it when its record no longer
 * equals the adjustment's, checks that the colour model is complete, runs the kernel and copies
 * the result back. The colour conversions and hueRangeWeight keep no state, but their units
 * differ: degrees and per cent for the former, radians for the latter. Band edges are stored as
 * the hue minus pi, which hueRangeWeight undoes before comparing.
 */
#include "filters/adjustments/Adjustment_HueSaturation.h"

#include "filters/adjustments/HueSaturationProcessing.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;
using namespace hueSaturation;

namespace {

bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

// m1 and m2 are the low and high ends of the channel as per cent times per cent, 0..10000, hence
// the final factor 0.0255 to reach 0..255. One wrap is enough because hslToRgb moves a hue of
// 0..360 by 120 at most.
float hslComponent(float m1, float m2, float h)
{
    if (h < 0)
        h += 360;
    if (h > 360)
        h -= 360;
    float v;
    if (h < 60)
        v = (m2 - m1) * h / 60 + m1;
    else if (h < 180)
        v = m2;
    else if (h < 240)
        v = (4 - h / 60) * (m2 - m1) + m1;
    else
        v = m1;
    return v * 0.0255f;
}

// The hue in degrees of a colour with largest component mx and spread d > 0; a later matching
// component replaces an earlier one.
float hueDegrees(float R, float G, float B, float mx, float d, float tolerance)
{
    // The 180 cancels in the differences below. For R 200, G 100, B 0 the spread is 200, b is 240
    // and g is 210, so the hue is 30 degrees. Where two components share the maximum, both
    // formulas give the same hue after the wrap, so the later one replacing the earlier does no
    // harm.
    const float r = (mx - R) * 60 / d + 180, g = (mx - G) * 60 / d + 180, b = (mx - B) * 60 / d + 180;
    float h = 0;
    if (std::fabs(R - mx) < tolerance)
        h = b - g;
    if (std::fabs(G - mx) < tolerance)
        h = r + 120 - b;
    if (std::fabs(B - mx) < tolerance)
        h = g + 240 - r;
    if (h < 0)
        h += 360;
    if (h > 360)
        h -= 360;
    return h;
}

} // namespace

void Adjustment_HueSaturation::initParams(sParams& p)
{
    p = sParams();
    const double deg = kPi / 180;
    // The master's edges are plain radians, without the shift by -pi that the six ranges get
    // below.
    const float master[4] = {0, 15, 45, 60};
    float* m = &p.ranges[0].pH0;
    for (int j = 0; j < 4; ++j)
        m[j] = float(master[j] * deg);
    for (int r = 1; r <= 6; ++r) {
        float* a = &p.ranges[r].pH0;
        // Edges lie 30 degrees apart and each range starts 60 after the one before. Range 1 gets
        // 315, 345, 15 and 45 degrees, range 2 gets 15, 45, 75 and 105, so the falling side of one
        // is the rising side of the next and their weights add up to 1.
        for (int j = 0; j < 4; ++j)
            a[j] = float((((8 + 2 * r + j) % 12) * 30 + 15) * deg - kPi);
    }
}

bool Adjustment_HueSaturation::sParams::equals(const sParams& a, const sParams& b)
{
    if (a.colorize != b.colorize)
        return false;
    // In colorize mode the ranges do not count, so the cached record may hold older ranges;
    // turning colorize off makes the flags differ and forces a refill.
    if (a.colorize)
        return near(a.hueColorize, b.hueColorize) && near(a.saturationColorize, b.saturationColorize) &&
               near(a.lightnessColorize, b.lightnessColorize);
    for (int r = 0; r < 7; ++r) {
        // Walks the seven floats of sRange from hue to pH3, so the comparison depends on their
        // number and on hue being declared first.
        const float* x = &a.ranges[r].hue;
        const float* y = &b.ranges[r].hue;
        for (int i = 0; i < 7; ++i)
            if (!near(x[i], y[i]))
                return false;
    }
    return true;
}

Adjustment_HueSaturation::Adjustment_HueSaturation()
{
    initParams(params);
}

Adjustment_HueSaturation::Adjustment_HueSaturation(const Adjustment_HueSaturation& other)
    : Adjustment(other), params(other.params)
{
}

Adjustment_HueSaturation* Adjustment_HueSaturation::Clone() const
{
    return new Adjustment_HueSaturation(*this);
}

bool Adjustment_HueSaturation::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_HueSaturation*>(&other);
    return o && sParams::equals(params, o->params);
}

void Adjustment_HueSaturation::rgbToHsv(int R, int G, int B, float& h, float& s, float& v)
{
    const float mx = float(std::max({R, G, B})), mn = float(std::min({R, G, B}));
    v = mx / 2.55f;
    const float d = mx - mn;
    // Greys leave here with hue and saturation 0, which also keeps the spread from being a zero
    // divisor in hueDegrees.
    if (d <= 0) {
        h = s = 0;
        return;
    }
    s = d * 100 / mx;
    h = hueDegrees(float(R), float(G), float(B), mx, d, 0.1f);
}

void Adjustment_HueSaturation::rgbToHsl(float R, float G, float B, float& h, float& s, float& l)
{
    const float mx = std::max({R, G, B}), mn = std::min({R, G, B});
    l = (mx + mn) * 10 / 51;
    const float d = mx - mn;
    if (d <= 0) {
        h = s = 0;
        return;
    }
    // The divisor is the largest spread possible at this lightness. With components in 0..255 and
    // a spread above 0 it cannot be zero: the sum is above 0 and below 510.
    s = l < 50 ? d * 100 / (mx + mn) : d * 100 / (510 - mx - mn);
    h = hueDegrees(R, G, B, mx, d, 1e-4f);
}

void Adjustment_HueSaturation::hsvToRgb(float hue, float sat, float val, float& r, float& g, float& b)
{
    if (sat == 0) {
        r = g = b = val * 2.55f;
        return;
    }
    // Hue 360 becomes sector 0, the same as hue 0. The hue must not be negative, since int()
    // truncates toward zero and would pick the wrong sector.
    float h = hue / 60;
    if (h >= 6)
        h = 0;
    const int i = int(h);
    const float f = h - float(i), s = sat / 100, v = val / 100;
    const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    r *= 255, g *= 255, b *= 255;
}

void Adjustment_HueSaturation::hslToRgb(float hue, float S, float L, float& r, float& g, float& b)
{
    if (S == 0) {
        r = g = b = L * 255 / 100;
        return;
    }
    // Full colour at L 50, S 100 gives m2 = 10000 and m1 = 0, so the channels span 0..255; at L 25
    // m2 is 5000 and the top is 127.5.
    const float m2 = L < 50 ? L * (100 + S) : S * 100 + L * 100 - S * L;
    const float m1 = L * 200 - m2;
    r = hslComponent(m1, m2, hue + 120);
    g = hslComponent(m1, m2, hue);
    b = hslComponent(m1, m2, hue - 120);
}

RefPtr<Adjustment_HueSaturation::sPrecalcParams> Adjustment_HueSaturation::GetPrecalc(PrecalcHolder& holder)
{
    return holder.get<sPrecalcParams>(QStringLiteral("HueSaturation"), true);
}

void Adjustment_HueSaturation::sPrecalcParams::fillMaster()
{
    const sRange& master = params.ranges[0];
    // Each row decays to a pointer, so the writes land in the table itself; entries 0 to 3 are not
    // touched.
    for (float* entry : table) {
        entry[4] = master.hue;
        entry[5] = master.saturation;
        entry[6] = master.lightness;
    }
}

namespace {

// A band edited on the range strip may cross 0 degrees anywhere, and the reds band may be moved
// off the crossing its last two edges are taken a turn up for: each edge is put less than a turn
// above the one before it. Edges that already rise so stay exactly as they are.
void unwind(float (&a)[4])
{
    // Runs upward because each edge is measured from its already corrected neighbour. An edge at
    // 10 degrees after one at 350 differs by -340 and becomes 370; one at 400 after 30 differs by
    // 370 and becomes 40.
    for (int i = 1; i < 4; ++i) {
        const float d = a[i] - a[i - 1];
        if (d < 0 || d >= kTwoPi)
            a[i] -= std::floor(d / kTwoPi) * kTwoPi;
    }
}

} // namespace

float Adjustment_HueSaturation::hueRangeWeight(const sParams& params, int range, float h)
{
    const sRange& r = params.ranges[range];
    const float pi = float(kPi);
    // The last two edges of range 1 get a further turn, so its defaults read 315, 345, 375 and 405
    // degrees.
    float a[4] = {r.pH0 + pi, r.pH1 + pi, r.pH2 + (range == 1 ? 3 * pi : pi), r.pH3 + (range == 1 ? 3 * pi : pi)};
    unwind(a);
    const float a1 = a[0], a2 = a[1], a3 = a[2], a4 = a[3];
    // The second pass tries the hue one turn higher, for bands that run past 360 degrees. Hue 30
    // in the default range 1 misses at first, then as 390 lies between 375 and 405 and weighs 0.5.
    // Equal edges give an empty slope, so neither division meets a zero width.
    for (int pass = 0; pass < 2; ++pass, h += kTwoPi) {
        if (a2 <= h && h <= a3)
            return 1;
        if (a1 <= h && h < a2)
            return (h - a1) / (a2 - a1);
        if (a3 < h && h <= a4)
            return (h - a4) / (a3 - a4);
    }
    return 0;
}

namespace {

template <typename T>
void applyTyped(const Adjustment_HueSaturation::sPrecalcParams& cache, int model, PixelPlane& result,
                const PixelPlane& work, const RectRegion& region, ProgressData* progress)
{
    if (cache.params.colorize)
        ColorizeProcessing<T>(cache.params, model).run(result, work, region, progress);
    else
        HueSaturationProcessing<T>(cache, model).run(result, work, region, progress);
}

} // namespace

void Adjustment_HueSaturation::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                     int, ProgressData* progress, PrecalcHolder& holder) const
{
    const RefPtr<sPrecalcParams> cache = GetPrecalc(holder);
    // A new cache needs no fill while the parameters are the defaults: its table of zeros already
    // matches a master without shifts.
    if (!sParams::equals(cache->params, params))
        cache->Update(params);
    if (!(regions.mask() & 0x1FFEu))
        return;
    // The model's channels all present, nothing else among the colours.
    const unsigned colours = source.channelMask(0x1FFEu);
    const int model = SubsetColorModel(colours);
    // The full channel set of each supported model, four bits for CMYK and three for the others;
    // any other model gives 0 and ends the call. An update naming only some of the colours also
    // changes nothing, as each result depends on all of them.
    const unsigned whole = model == 2 ? 0x1Cu : model == 3 ? 0x1E0u : model == 4 ? 0xE00u : 0u;
    if (!whole || colours != whole || (regions.mask() & whole) != whole)
        return;
    const int type = source.channelType(0);
    if (type != ChannelU8 && type != ChannelU16 && type != ChannelF32)
        return;
    // The kernel reads a work copy of the colours and writes a result plane sharing its tiles;
    // the regions' areas go back into the destination afterwards, also those done before a cancel.
    PixelPlane work(whole, type, source.size());
    work.copyChannelsRect(source, whole, source.rect(), IPoint(0, 0));
    PixelPlane result(work);
    // The kernel runs once over the union of the channels' areas, and the copy at the end confines
    // the result to the regions.
    const RectRegion region = regions.unitedRegion();
    detail::forSampleType(type, [&](auto sample) {
        applyTyped<decltype(sample)>(*cache, model, result, work, region, progress);
    });
    destination.copyChannelRegionsWithOffset(result, regions, 0, 0);
}

} // namespace Orvex::Document
