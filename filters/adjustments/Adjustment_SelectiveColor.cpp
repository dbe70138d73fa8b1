#include "filters/adjustments/Adjustment_SelectiveColor.h"

#include "filters/adjustments/detail/ChannelMap.h"
#include "filters/adjustments/detail/Transparency.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

using Params = Adjustment_SelectiveColor::sParams;

// Integer sample types truncate toward zero; float samples are left as they are.
struct Units
{
    float F;
    bool integer;

    float cut(float v) const { return integer ? std::trunc(v) : v; }
    // An integer sample has no NaN: one that settings bring in becomes 0.
    float clamp(float v) const { return v < 0 || (integer && v != v) ? 0.0f : (v > F ? F : v); }
};

// Distances of the nine ranges (0 is fully inside), divided by full scale and clamped to 0..1.
std::array<float, 9> rangeWeights(float R, float G, float B, const Units& u)
{
    const float F = u.F, mx = std::max({R, G, B}), mn = std::min({R, G, B});
    const float d[9] = {std::max(G, B) + (F - R), B + (F - std::min(R, G)), std::max(R, B) + (F - G),
                        R + (F - std::min(G, B)), std::max(R, G) + (F - B), G + (F - std::min(R, B)),
                        2 * (F - mn),            (F - mx) + (F - mn),       2 * mx};
    std::array<float, 9> w;
    for (int i = 0; i < 9; ++i) {
        const float x = d[i] / F;
        w[size_t(i)] = x < 0 ? 0.0f : (x > 1 ? 1.0f : x);
    }
    return w;
}

// The new value of one channel v under a range of weight w, with the channel's shift s and the
// black shift k.
float shifted(float v, float w, float s, float sK, bool relative, const Units& u)
{
    const float F = u.F;
    const float k = u.cut((1 - w) * F);
    const float lo = u.clamp(u.cut(w * v));
    const float e = v / F;
    // hi from the exact w x v: a truncated lo would be magnified by (1 - e) / e in dark pixels
    // (five 8-bit steps at v = 26).
    const float hi = u.clamp(u.cut(e > 0 ? (v - w * v) * (1 - e) / e + v : float((1.0 - double(w)) * double(F))));
    if (relative) {
        const float t = std::min(k, u.cut(hi - v));
        const float a = u.cut(v - t * s);
        const float m = std::min(k, hi - a);
        const float lo2 = u.clamp(std::max(a - m, lo));
        const float b = u.cut(a - m * sK);
        return b > hi ? hi : std::max(b, lo2);
    }
    const float a = u.cut(v - k * s);
    const float m = u.cut((s + 1) * k);
    const float b = u.cut(a - m * sK);
    return b > hi ? hi : std::max(b, lo);
}

bool acts(const float* shifts, float w)
{
    return (shifts[0] != 0 || shifts[1] != 0 || shifts[2] != 0 || shifts[3] != 0) && w >= 0 && w < 1;
}

// Every range's deltas added to the current values cur; base gives the values a range starts
// from (the input for RGB, the running result for CMYK).
void applyRanges(const Params& p, const std::array<float, 9>& w, int channels, float* cur, bool fromInput,
                 const Units& u)
{
    float base[4] = {cur[0], cur[1], cur[2], channels > 3 ? cur[3] : 0.0f};
    for (int r = 0; r < 9; ++r) {
        const float* s = p.ranges.data() + 4 * r;
        if (!acts(s, w[size_t(r)]))
            continue;
        const float* from = fromInput ? base : cur;
        float next[4];
        for (int c = 0; c < channels; ++c)
            next[c] = cur[c] + (shifted(from[c], w[size_t(r)], s[c], s[3], p.relative, u) - from[c]);
        std::copy(next, next + channels, cur);
    }
}

} // namespace

bool Adjustment_SelectiveColor::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_SelectiveColor*>(&other);
    return o && o->params == params;
}

void Adjustment_SelectiveColor::RequestFormat(uint32_t& channels, int&, ProfilePtr& profile) const
{
    // Transparency is kept in the working copy: the engine leaves it alone.
    if ((channels & 0x1FFEu) == 0xE00u) {
        channels = 0x1Cu | (channels & (1u << 13));
        profile = ProfilePtr();
    }
}

void Adjustment_SelectiveColor::mapRgb(float px[3], float F) const
{
    const Units u{F, F > 1};
    const auto w = rangeWeights(px[0], px[1], px[2], u);
    applyRanges(params, w, 3, px, true, u);
    for (int c = 0; c < 3; ++c)
        px[c] = u.cut(u.clamp(px[c]));
}

void Adjustment_SelectiveColor::mapCmyk(float px[4], float F) const
{
    const Units u{F, F > 1};
    const float nK = px[3] / F;
    float rgb[3];
    for (int c = 0; c < 3; ++c)
        rgb[c] = u.cut((1 - ((px[c] / F) * (1 - nK) + nK)) * F);
    const auto w = rangeWeights(rgb[0], rgb[1], rgb[2], u);
    float cur[4] = {F - px[0], F - px[1], F - px[2], F - px[3]};
    applyRanges(params, w, 4, cur, false, u);
    for (int c = 0; c < 4; ++c)
        px[c] = F - u.cut(u.clamp(cur[c]));
}

void Adjustment_SelectiveColor::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                      int, ProgressData* progress, PrecalcHolder&) const
{
    const unsigned colours = source.channelMask(0x1FFEu);
    if (colours != 0x1Cu && colours != 0x1E0u)
        return;
    detail::copyTransparency(destination, source, regions);
    const RectRegion& region = regions.colorRegion();
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        const float F = detail::sampleTop<T>();
        if (colours == 0x1Cu) {
            detail::processRows<T, 3>(destination, source, region, {ChannelId(2), ChannelId(3), ChannelId(4)},
                                      progress, [&](std::array<T*, 3>& p, int count) {
                                          for (int i = 0; i < count; ++i) {
                                              float px[3] = {float(p[0][i]), float(p[1][i]), float(p[2][i])};
                                              mapRgb(px, F);
                                              for (int c = 0; c < 3; ++c)
                                                  p[size_t(c)][i] = T(px[c]);
                                          }
                                      });
            return;
        }
        detail::processRows<T, 4>(destination, source, region,
                                  {ChannelId(5), ChannelId(6), ChannelId(7), ChannelId(8)}, progress,
                                  [&](std::array<T*, 4>& p, int count) {
                                      for (int i = 0; i < count; ++i) {
                                          float px[4] = {float(p[0][i]), float(p[1][i]), float(p[2][i]),
                                                         float(p[3][i])};
                                          mapCmyk(px, F);
                                          for (int c = 0; c < 4; ++c)
                                              p[size_t(c)][i] = T(px[c]);
                                      }
                                  });
    });
}

} // namespace Orvex::Document
