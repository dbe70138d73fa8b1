#include "filters/adjustments/Adjustment_PhotoFilter.h"

#include "filters/adjustments/color/ColorFunctions.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "filters/adjustments/detail/Transparency.h"

#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

float clampTo(float v, float top)
{
    return v < 0 ? 0.0f : (v > top ? top : v);
}

struct Filter
{
    std::array<float, 3> f; // the factors of X, Y and Z
    float d;
    bool preserve;

    explicit Filter(const Adjustment_PhotoFilter::sParams& p)
    {
        const float rgb[3] = {float(p.color.red()), float(p.color.green()), float(p.color.blue())};
        f = Color::photoFilterXyz(rgb, p.isFilter, p.filterType);
        d = float(p.density) / 100.0f;
        preserve = p.preserveLuminosity;
    }

    // RGB of full scale F through the filter; the luma of (r, g, b) kept when keepLuma.
    void rgb(float px[3], float F, bool keepLuma) const
    {
        const float r = px[0], g = px[1], b = px[2];
        float X, Y, Z;
        Color::srgbToXyz(r, g, b, F, X, Y, Z);
        const float k = 1 - d;
        float R, G, B;
        Color::xyzToSrgb((d * f[0] + k) * X, (d * f[1] + k) * Y, (d * f[2] + k) * Z, F, R, G, B);
        R = clampTo(R, F);
        G = clampTo(G, F);
        B = clampTo(B, F);
        if (keepLuma) {
            float y, cb, cr;
            Color::rgbToYcc(R, G, B, y, cb, cr);
            y = 0.299f * r + 0.587f * g + 0.114f * b;
            Color::clampChromaToGamut(y, cb, cr, F);
            Color::yccToRgb(y, cb, cr, R, G, B);
        }
        px[0] = clampTo(R, F);
        px[1] = clampTo(G, F);
        px[2] = clampTo(B, F);
    }
};

template <typename T>
T fromFloat(float v, float F)
{
    // Clamped, then truncated toward zero.
    const float c = clampTo(v, F);
    return std::is_same_v<T, float> ? T(c) : T(std::trunc(c));
}

template <typename T, size_t N, class Fn>
void filterRows(PixelPlane& destination, const PixelPlane& source, const RectRegion& region, ChannelId first,
                ProgressData* progress, Fn fn)
{
    std::array<ChannelId, N> ids;
    for (size_t i = 0; i < N; ++i)
        ids[i] = ChannelId(first + int(i));
    const float F = detail::sampleTop<T>();
    detail::processRows<T, N>(destination, source, region, ids, progress, [&](std::array<T*, N>& s, int count) {
        for (int i = 0; i < count; ++i) {
            float px[N];
            for (size_t c = 0; c < N; ++c)
                px[c] = float(s[c][i]);
            fn(px, F);
            for (size_t c = 0; c < N; ++c)
                s[c][i] = fromFloat<T>(px[c], F);
        }
    });
}

void filterLab(const Filter& f, float px[3], float F)
{
    const float L = px[0] / F * 100, a = px[1] / F * 240 - 120, b = px[2] / F * 240 - 120;
    float X, Y, Z;
    Color::labToXyz(L, a, b, X, Y, Z);
    const float k = 1 - f.d;
    float L2, a2, b2;
    Color::xyzToLab((f.d * f.f[0] + k) * X, (f.d * f.f[1] + k) * Y, (f.d * f.f[2] + k) * Z, L2, a2, b2);
    if (f.preserve)
        L2 = L;
    px[0] = L2 / 100 * F;
    px[1] = (a2 + 120) / 240 * F;
    px[2] = (b2 + 120) / 240 * F;
}

void filterInks(const Filter& f, float px[4], float F)
{
    float rgb[3] = {F - px[0], F - px[1], F - px[2]};
    f.rgb(rgb, F, true);
    for (int c = 0; c < 3; ++c)
        px[c] = clampTo(F - rgb[c], F);
    px[3] = clampTo(px[3], F);
}

} // namespace

bool Adjustment_PhotoFilter::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_PhotoFilter*>(&other);
    return o && o->params == params;
}

void Adjustment_PhotoFilter::RequestFormat(uint32_t& channels, int&, ProfilePtr& profile) const
{
    // CMYK without kept luminosity is filtered through the working RGB.
    if ((channels & 0x1FFEu) == 0x1E0u && !params.preserveLuminosity)
        detail::rgbWorkingFormat(channels, profile);
}

void Adjustment_PhotoFilter::mapRgb(float px[3], float F) const
{
    const Filter f(params);
    f.rgb(px, F, f.preserve);
}

void Adjustment_PhotoFilter::mapLab(float px[3], float F) const
{
    filterLab(Filter(params), px, F);
}

void Adjustment_PhotoFilter::mapInks(float px[4], float F) const
{
    filterInks(Filter(params), px, F);
}

void Adjustment_PhotoFilter::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                   int, ProgressData* progress, PrecalcHolder&) const
{
    const unsigned colours = detail::rgbCmykOrLab(source);
    if (!colours)
        return;
    detail::copyTransparency(destination, source, regions);
    const RectRegion& region = regions.colorRegion();
    const Filter f(params);
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        if (colours == 0x1Cu)
            filterRows<T, 3>(destination, source, region, 2, progress,
                             [&f](float* px, float F) { f.rgb(px, F, f.preserve); });
        else if (colours == 0xE00u)
            filterRows<T, 3>(destination, source, region, 9, progress,
                             [&f](float* px, float F) { filterLab(f, px, F); });
        else
            filterRows<T, 4>(destination, source, region, 5, progress,
                             [&f](float* px, float F) { filterInks(f, px, F); });
    });
}

} // namespace Orvex::Document
