/*
 * Weighs each pixel's red, green and blue into one grey and, when a tint is set, rebuilds a colour
 * from that grey. Apply picks the sample type from the destination, runs detail::copyTransparency,
 * then hands the united region to applyRows, which feeds blackAndWhiteRows three channel rows at a
 * time. RequestFormat asks for the RGB layout those rows depend on.
 */
#include "filters/adjustments/Adjustment_BlackAndWhite.h"

#include "filters/adjustments/detail/SampleRows.h"
#include "filters/adjustments/detail/Transparency.h"
#include "storage/ChannelRegions.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

bool Adjustment_BlackAndWhite::sParams::equals(const sParams& a, const sParams& b)
{
    // Exact comparison, so a NaN weight makes a record unequal even to itself. Coloration counts
    // too, although it does not affect the pixels.
    for (int i = 0; i < 6; ++i)
        if (!(a.weights[i] == b.weights[i]))
            return false;
    return a.hue == b.hue && a.saturation == b.saturation && a.coloration == b.coloration;
}

Adjustment_BlackAndWhite::Adjustment_BlackAndWhite(const Adjustment_BlackAndWhite& other)
    : Adjustment(other), params(other.params)
{
}

Adjustment_BlackAndWhite* Adjustment_BlackAndWhite::Clone() const
{
    return new Adjustment_BlackAndWhite(*this);
}

bool Adjustment_BlackAndWhite::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_BlackAndWhite*>(&other);
    return o && sParams::equals(params, o->params);
}

void Adjustment_BlackAndWhite::RequestFormat(uint32_t& channels, int&, ProfilePtr& profile) const
{
    detail::rgbWorkingFormat(channels, profile);
}

namespace {

// One channel of HSL to RGB: p is the low level, q the high one, t the hue in turns. A single wrap
// each way is enough for t from -1 to 2, which covers a hue of 0..1 shifted by a third.
float tintChannel(float p, float q, float t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 0.16666667f)
        return p + (q - p) * 6 * t;
    if (t < 0.5f)
        return q;
    if (t < 0.6666667f)
        return p + (q - p) * (4 - 6 * t);
    return p;
}

template <typename T>
void blackAndWhiteRows(const Adjustment_BlackAndWhite::sParams& p, std::array<T*, 3>& s, int count)
{
    const float* w = p.weights;
    // Hue order: red, yellow, green, cyan, blue, magenta, red again.
    const float W[7] = {w[0], w[5], w[1], w[3], w[2], w[4], w[0]};
    // The magnitude is tested, so a negative saturation also takes the tint path.
    const bool tint = std::fabs(p.saturation) > 1e-6f;
    const float top = detail::sampleTop<T>();
    for (int i = 0; i < count; ++i) {
        const float R = float(s[0][i]), G = float(s[1][i]), B = float(s[2][i]);
        const float mx = std::max({R, G, B}), mn = std::min({R, G, B}), d = mx - mn;
        float h = 0;
        if (d != 0) {
            if (R == mx)
                h = (G - B) / d;
            else if (G == mx)
                h = 2 + (B - R) / d;
            else
                h = 4 + (R - G) / d;
            // Red is the maximum with more blue than green: 200, 50, 100 gives -0.33, which
            // becomes 5.67, between magenta and red.
            if (h < 0)
                h += 6;
            // A tiny negative hue plus 6 can round to exactly 6, which is red again.
            if (h >= 6)
                h -= 6;
        }
        if (!(h >= 0)) // a NaN or an infinity among the samples: no hue to weigh by
            h = 0;
        // k stays at 5 or below because W[k + 1] is read and W ends at index 6.
        const int k = std::min(5, int(h));
        const float f = h - float(k);
        // Example: 200, 100, 50 has d = 150 and h = 0.33; with red 0.4 and yellow 0.6, a = 110, b
        // = 140 and grey = 120.
        const float a = d * W[k] + mn, b = d * W[k + 1] + mn;
        const float grey = (b - a) * f + a;
        if (!tint) {
            const T v = detail::storeSample<T>(grey);
            s[0][i] = s[1][i] = s[2][i] = v;
            continue;
        }
        const float L = grey / top, S = p.saturation, H = p.hue;
        // Example: L = 0.5 and S = 0.5 give q = 0.75 and pp = 0.25, so hue 0 yields about 0.75,
        // 0.25, 0.25.
        const float q = L < 0.5f ? L * (1 + S) : L + S - L * S;
        const float pp = 2 * L - q;
        const float rgb[3] = {tintChannel(pp, q, H + 0.33333334f), tintChannel(pp, q, H),
                              tintChannel(pp, q, H - 0.33333334f)};
        for (int c = 0; c < 3; ++c)
            s[c][i] = detail::storeSample<T>(rgb[c] * top);
    }
}

template <typename T>
void applyRows(const Adjustment_BlackAndWhite::sParams& p, PixelPlane& destination, const PixelPlane& source,
               const RectRegion& region, ProgressData* progress)
{
    // Grey needs all three samples of a pixel, so the three channels are passed together,
    // whichever colour bit let Apply continue.
    detail::processRows<T, 3>(destination, source, region, {ChannelId(2), ChannelId(3), ChannelId(4)}, progress,
                              [&](std::array<T*, 3>& s, int count) { blackAndWhiteRows<T>(p, s, count); });
}

} // namespace

void Adjustment_BlackAndWhite::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                     int, ProgressData* progress, PrecalcHolder&) const
{
    const int type = destination.channelType(0);
    if (type != ChannelU8 && type != ChannelU16 && type != ChannelF32)
        return;
    detail::copyTransparency(destination, source, regions);
    if (!(regions.mask() & 0x1FFEu))
        return;
    const RectRegion region = regions.unitedRegion();
    if (type == ChannelU8)
        applyRows<uint8_t>(params, destination, source, region, progress);
    else if (type == ChannelU16)
        applyRows<uint16_t>(params, destination, source, region, progress);
    else
        applyRows<float>(params, destination, source, region, progress);
}

} // namespace Orvex::Document
