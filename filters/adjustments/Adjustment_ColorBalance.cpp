#include "filters/adjustments/Adjustment_ColorBalance.h"

#include "filters/adjustments/color/ColorFunctions.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "filters/adjustments/detail/Transparency.h"

#include <algorithm>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

float clamp01(float v)
{
    return v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
}

// The limits and amplitudes of one run over RGB or ink complements.
struct Balance
{
    float lo[3], hi[3], amp[3];
    bool preserve;

    explicit Balance(const Adjustment_ColorBalance::sParams& p)
    {
        float s[3], m[3], h[3];
        for (int i = 0; i < 3; ++i) {
            s[i] = float(p.shifts[size_t(i)]) / 100.0f;
            m[i] = float(p.shifts[size_t(3 + i)]) / 100.0f;
            h[i] = float(p.shifts[size_t(6 + i)]) / 100.0f;
        }
        preserve = p.preserveLuminosity;
        if (!preserve) {
            for (int i = 0; i < 3; ++i) {
                lo[i] = s[i] < 0 ? -(s[i] * 0.4f) : 0.0f;
                hi[i] = h[i] >= 0 ? 1 - h[i] * 0.4f : 1.0f;
                amp[i] = ((m[i] + m[i]) + s[i]) + h[i];
            }
        } else {
            const float smax = std::max({s[0], s[1], s[2]}), hmin = std::min({h[0], h[1], h[2]});
            const int k = m[0] >= m[1] && m[0] >= m[2] ? 0 : (m[1] >= m[0] && m[1] >= m[2] ? 1 : 2);
            const float mn = std::min(m[(k + 1) % 3], m[(k + 2) % 3]);
            for (int i = 0; i < 3; ++i) {
                lo[i] = -((s[i] - smax) * 0.4f);
                hi[i] = 1 - (h[i] - hmin) * 0.4f;
                amp[i] = i == k ? m[k] - mn : (m[i] + m[i]) - (mn + m[k]);
            }
        }
        for (int i = 0; i < 3; ++i)
            lo[i] = std::min(lo[i], hi[i]);
    }

    float channel(int i, float x) const
    {
        if (x <= lo[i])
            return 0;
        if (x >= hi[i])
            return 1;
        const float t = (x - lo[i]) / (hi[i] - lo[i]);
        const float a = amp[i];
        if (preserve)
            return clamp01((Color::ColorBalanceQuadBump(a, t) * 0.125f) * a + t);
        return clamp01((a * Color::ColorBalanceCosBump(a, t) + (t - x)) + x);
    }
};

// Lab: a and b moved by bumps weighted by lightness (the cyan-red axis has no part).
struct LabBalance
{
    float s[3], m[3], h[3];

    explicit LabBalance(const Adjustment_ColorBalance::sParams& p)
    {
        for (int i = 0; i < 3; ++i) {
            s[i] = i ? float(p.shifts[size_t(i)]) / 100.0f : 0.0f;
            m[i] = i ? float(p.shifts[size_t(3 + i)]) / 100.0f : 0.0f;
            h[i] = i ? float(p.shifts[size_t(6 + i)]) / 100.0f : 0.0f;
        }
    }

    void pixel(float px[3]) const
    {
        const float L = px[0];
        const float ws = Color::SmoothFall(L, 0.4f, 0.15f), wm = Color::SmoothBand(L, 0.25f, 0.75f, 0.15f),
                    wh = Color::SmoothRise(L, 0.6f, 0.15f);
        for (int k = 1; k <= 2; ++k) {
            const float v = px[k];
            const float d = m[k] * ((Color::ColorBalanceQuadBump(m[k], v) * 0.25f) * wm) +
                            s[k] * ((Color::ColorBalanceQuadBump(s[k], v) * 0.25f) * ws) +
                            ((Color::ColorBalanceQuadBump(h[k], v) * 0.25f) * wh) * h[k];
            px[k] = clamp01(v + d);
        }
        px[0] = clamp01(L);
    }
};

template <typename T>
T storedSample(float y)
{
    return detail::storeSample<T>(std::is_same_v<T, float> ? y : y * detail::sampleTop<T>());
}

template <typename T>
void balanceRows(PixelPlane& destination, const PixelPlane& source, const RectRegion& region, unsigned colours,
                 const Adjustment_ColorBalance::sParams& p, ProgressData* progress)
{
    const float top = detail::sampleTop<T>();
    if (colours == 0xE00u) {
        const LabBalance lab(p);
        detail::processRows<T, 3>(destination, source, region, {ChannelId(9), ChannelId(10), ChannelId(11)},
                                  progress, [&](std::array<T*, 3>& s, int count) {
                                      for (int i = 0; i < count; ++i) {
                                          float px[3] = {float(s[0][i]) / top, float(s[1][i]) / top,
                                                         float(s[2][i]) / top};
                                          lab.pixel(px);
                                          for (int c = 0; c < 3; ++c)
                                              s[size_t(c)][i] = storedSample<T>(px[c]);
                                      }
                                  });
        return;
    }
    const Balance b(p);
    const bool inks = colours == 0x1E0u;
    const ChannelId first(inks ? 5 : 2);
    detail::processRows<T, 3>(destination, source, region, {first, ChannelId(first + 1), ChannelId(first + 2)},
                              progress, [&](std::array<T*, 3>& s, int count) {
                                  for (int i = 0; i < count; ++i)
                                      for (int c = 0; c < 3; ++c) {
                                          const float x = inks ? (top - float(s[size_t(c)][i])) / top
                                                               : float(s[size_t(c)][i]) / top;
                                          const T y = storedSample<T>(b.channel(c, x));
                                          s[size_t(c)][i] = inks ? T(top - float(y)) : y;
                                      }
                              });
}

} // namespace

bool Adjustment_ColorBalance::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_ColorBalance*>(&other);
    return o && o->params == params;
}

void Adjustment_ColorBalance::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                    int, ProgressData* progress, PrecalcHolder&) const
{
    const unsigned colours = detail::rgbCmykOrLab(source);
    if (!colours)
        return;
    detail::copyTransparency(destination, source, regions);
    const RectRegion& region = regions.colorRegion();
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        balanceRows<decltype(sample)>(destination, source, region, colours, params, progress);
    });
    // The black ink is carried over unchanged.
    if (colours == 0x1E0u && &destination != &source && destination.channel(8))
        for (const IRect& r : region)
            destination.channelRW(8)->copyRect(*source.channel(8), r, r.topLeft());
}

} // namespace Orvex::Document
