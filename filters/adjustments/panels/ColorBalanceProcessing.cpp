/*
 * Applies the colour balance in place on the destination. Each entry point goes through
 * balanceModel, which first copies the plain channels and brings the source's colours over, then
 * starts a job for the sample type. ColorBalanceJob serves RGB and CMYK with one curve per
 * channel; ColorBalanceLabJob shifts a and b by amounts that also depend on lightness. Both derive
 * their constants from Offsets in the constructor and, for large integer regions, fill lookup
 * tables before the tile walk starts, so that the walk itself only reads shared state.
 */
#include "filters/adjustments/panels/ColorBalanceProcessing.h"

#include "filters/adjustments/color/ColorFunctions.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "filters/adjustments/detail/TileWalk.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

float clamp01(float v)
{
    return v > 1 ? 1.0f : (v >= 0 ? v : 0.0f); // a NaN becomes 0
}

// The offsets as fractions: shadows, midtones, highlights of each axis.
struct Offsets
{
    float s[3], m[3], h[3];

    // The nine shifts lie in threes: 0-2 shadows, 3-5 midtones, 6-8 highlights, so a shift of -50
    // becomes -0.5. Without the cyan-red axis index 0 stays zero, and indices 1 and 2 line up with
    // a and b.
    Offsets(const ColorBalanceParams& p, bool withCyanRed)
    {
        for (size_t i = 0; i < 3; ++i) {
            const bool used = withCyanRed || i > 0;
            s[i] = used ? float(p.shifts[i]) / 100.0f : 0.0f;
            m[i] = used ? float(p.shifts[3 + i]) / 100.0f : 0.0f;
            h[i] = used ? float(p.shifts[6 + i]) / 100.0f : 0.0f;
        }
    }
};

// Whether a table of every sample value pays for itself over region.
template <typename T>
bool worthATable(const RectRegion& region)
{
    // Float samples cannot index a table. For integers, three channels' worth of samples must
    // outnumber the table's entries: with a top value of 255, 86 pixels are enough (258 > 256) and
    // 85 are not (255).
    if constexpr (std::is_floating_point_v<T>)
        return false;
    else
        return double(detail::areaOf(region)) * 3 > double(detail::sampleTop<T>()) + 1;
}

// One run over RGB or the inks of CMYK (N = 4, black left as it is), samples of type T, in place.
template <typename T, size_t N>
class ColorBalanceJob
{
public:
    ColorBalanceJob(PixelPlane& plane, ChannelId first, const ColorBalanceParams& p)
        : walk_(plane, first), preserve_(p.preserveLuminosity), max_(detail::sampleTop<T>())
    {
        const Offsets o(p, true);
        // Here the axes are independent. Only a negative shadow offset raises the black point and
        // only a positive highlight offset lowers the white point: s = -0.5 gives lo = 0.2, h =
        // 0.5 gives hi = 0.8. The midtone offset counts twice in the bump's strength, the other
        // two once.
        if (!preserve_) {
            for (size_t i = 0; i < 3; ++i) {
                lo_[i] = o.s[i] < 0 ? -(o.s[i] * 0.4f) : 0.0f;
                hi_[i] = o.h[i] >= 0 ? 1 - o.h[i] * 0.4f : 1.0f;
                amp_[i] = ((o.m[i] + o.m[i]) + o.s[i]) + o.h[i];
            }
        } else {
            // Measuring from the largest shadow and the smallest highlight offset cancels a shift
            // common to all axes. Shadows of 0.5, 0 and -0.5 give black points 0, 0.2 and 0.4.
            const float smax = std::max({o.s[0], o.s[1], o.s[2]}), hmin = std::min({o.h[0], o.h[1], o.h[2]});
            const float* m = o.m;
            // k is the axis with the largest midtone offset, the first one on a tie, and mn the
            // smaller of the other two. Midtones 0.6, 0.2 and 0 give strengths 0.6, -0.2 and -0.6;
            // three equal midtones give 0 throughout.
            const size_t k = m[0] >= m[1] && m[0] >= m[2] ? 0 : (m[1] >= m[0] && m[1] >= m[2] ? 1 : 2);
            const float mn = std::min(m[(k + 1) % 3], m[(k + 2) % 3]);
            for (size_t i = 0; i < 3; ++i) {
                lo_[i] = -((o.s[i] - smax) * 0.4f);
                amp_[i] = i == k ? m[k] - mn : (m[i] + m[i]) - (mn + m[k]);
                hi_[i] = 1 - (o.h[i] - hmin) * 0.4f;
            }
        }
        // With kept luminosity the points can cross, for example lo = 0.8 and hi = 0.2 at the
        // extreme shifts. Lowering lo to hi turns the curve into a step, and channel() then never
        // divides by the zero span.
        for (size_t i = 0; i < 3; ++i)
            lo_[i] = std::min(lo_[i], hi_[i]);
    }

    void processRegion(const RectRegion& region, ProgressData* progress)
    {
        if (!walk_.valid())
            return;
        // The tables are filled through sample() itself, so both paths give the same results. The
        // counter is a size_t because one of type T would wrap before reaching the table's size.
        if constexpr (!std::is_floating_point_v<T>)
            if (worthATable<T>(region))
                for (size_t c = 0; c < 3; ++c) {
                    table_[c].resize(size_t(max_) + 1);
                    for (size_t v = 0; v < table_[c].size(); ++v)
                        table_[c][v] = sample(c, T(v));
                }
        walk_.processRegion(region, progress, [this](T* const* px, int first, int end) {
            // An empty table marks the per-pixel path, which float samples always take. Both paths
            // touch channels 0 to 2 only, which leaves black, the fourth, unchanged.
            if (table_[0].empty()) {
                for (int index = first; index < end; ++index)
                    processPixel(px, index);
                return;
            }
            for (size_t c = 0; c < 3; ++c) {
                const T* table = table_[c].data();
                T* p = px[c];
                for (int index = first; index < end; ++index)
                    p[index] = table[size_t(p[index])];
            }
        });
    }

private:
    void processPixel(T* const* px, int index) const
    {
        for (size_t c = 0; c < 3; ++c)
            px[c][index] = sample(c, px[c][index]);
    }

    // Channel c of one pixel; inks through their complements.
    T sample(size_t c, T v) const
    {
        // The ink's complement is rounded before it is subtracted from the top value, so a half
        // goes towards less ink: with a top of 255, a complement of 54.5 is stored as 55 and gives
        // 200, whereas rounding 200.5 would give 201.
        const bool inks = N == 4;
        const float x = inks ? (max_ - float(v)) / max_ : float(v) / max_;
        const float y = clamp01(channel(c, x));
        if constexpr (std::is_floating_point_v<T>)
            return inks ? 1 - y : y;
        else
            return inks ? T(max_ - float(detail::storeSample<T>(y * max_))) : detail::storeSample<T>(y * max_);
    }

    float channel(size_t i, float x) const
    {
        // These two tests also ensure a positive span for the division below.
        if (x <= lo_[i])
            return 0;
        if (x >= hi_[i])
            return 1;
        // Stretches lo..hi to 0..1: lo = 0.2, hi = 1 and x = 0.6 give t = 0.5. The bump, scaled by
        // the strength a, is then added to t.
        const float t = (x - lo_[i]) / (hi_[i] - lo_[i]);
        const float a = amp_[i];
        if (preserve_)
            return clamp01((Color::ColorBalanceQuadBump(a, t) * 0.125f) * a + t);
        return clamp01((a * Color::ColorBalanceCosBump(a, t) + (t - x)) + x);
    }

    detail::TileWalk<T, N> walk_;
    bool preserve_;
    float max_;
    float lo_[3], hi_[3], amp_[3];
    // For 8- and 16-bit samples over a large area: every sample value's result, per channel.
    std::vector<T> table_[3];
};

// One run over L, a and b: a and b moved by bumps weighted by lightness, in place.
template <typename T>
class ColorBalanceLabJob
{
public:
    ColorBalanceLabJob(PixelPlane& plane, const ColorBalanceParams& p)
        : walk_(plane, 9), offsets_(p, false), max_(detail::sampleTop<T>())
    {
    }

    void processRegion(const RectRegion& region, ProgressData* progress)
    {
        if (!walk_.valid())
            return;
        // The shift is a product of a lightness weight and a bump of the a or b value, so separate
        // tables per factor suffice and no table over pairs of values is needed.
        if (worthATable<T>(region)) {
            // The weights of every lightness and the quarter bumps of every value, made once.
            const size_t n = size_t(max_) + 1;
            weights_.resize(n);
            for (size_t v = 0; v < n; ++v)
                weights_[v] = weights(float(v) / max_);
            for (size_t k = 0; k < 2; ++k)
                for (size_t band = 0; band < 3; ++band) {
                    bumps_[k][band].resize(n);
                    // k + 1 skips the unused cyan-red offset: table set 0 belongs to a, set 1 to
                    // b.
                    for (size_t v = 0; v < n; ++v)
                        bumps_[k][band][v] = quarterBump(band, k + 1, float(v) / max_);
                }
        }
        walk_.processRegion(region, progress, [this](T* const* px, int first, int end) {
            for (int index = first; index < end; ++index)
                processPixel(px, index);
        });
    }

private:
    // Shadow, midtone and highlight weights of a lightness.
    std::array<float, 3> weights(float L) const
    {
        return {Color::SmoothFall(L, shadowLimit_, edge_), Color::SmoothBand(L, bandStart_, bandEnd_, edge_),
                Color::SmoothRise(L, highlightStart_, edge_)};
    }

    const float* offsetsOf(size_t band) const
    {
        return band == 0 ? offsets_.s : (band == 1 ? offsets_.m : offsets_.h);
    }

    float quarterBump(size_t band, size_t k, float v) const
    {
        return Color::ColorBalanceQuadBump(offsetsOf(band)[k], v) * 0.25f;
    }

    void processPixel(T* const* px, int index) const
    {
        const bool tables = !weights_.empty();
        const float L = float(px[0][index]) / max_;
        // The weights come from the stored lightness, which this routine does not shift, and serve
        // both a and b.
        const std::array<float, 3> w = tables ? weights_[size_t(px[0][index])] : weights(L);
        const float *s = offsets_.s, *m = offsets_.m, *h = offsets_.h;
        for (size_t k = 1; k <= 2; ++k) {
            const float v = float(px[k][index]) / max_;
            float q[3];
            for (size_t band = 0; band < 3; ++band)
                q[band] = tables ? bumps_[k - 1][band][size_t(px[k][index])] : quarterBump(band, k, v);
            // Each band adds offset x bump x weight; a band whose offset is 0 adds nothing.
            const float d = m[k] * (q[1] * w[1]) + s[k] * (q[0] * w[0]) + (q[2] * w[2]) * h[k];
            px[k][index] = stored(clamp01(v + d));
        }
        // Lightness is only clamped, which matters for float samples outside 0 to 1.
        px[0][index] = stored(clamp01(L));
    }

    T stored(float y) const
    {
        if constexpr (std::is_floating_point_v<T>)
            return y;
        else
            return detail::storeSample<T>(y * max_);
    }

    detail::TileWalk<T, 3> walk_;
    Offsets offsets_;
    float max_;
    // Bounds on the 0 to 1 lightness scale. The shadow limit lies above the start of the midtone
    // band and the highlight start below its end, so neighbouring bands overlap.
    float bandStart_ = 0.25f, bandEnd_ = 0.75f, shadowLimit_ = 0.4f, highlightStart_ = 0.6f, edge_ = 0.15f;
    // For 8- and 16-bit samples over a large area, by sample value.
    std::vector<std::array<float, 3>> weights_;
    std::vector<float> bumps_[2][3];
};

// The model's channels balanced in place in the destination, after the plain channels.
template <class Run>
void balanceModel(const PixelPlane& source, PixelPlane& destination, const RectRegion& region, ProgressData* progress,
                  Run&& run)
{
    // A false result ends the call before the colours are touched. Otherwise they are brought over
    // first, because the jobs read their input from the destination.
    if (!detail::copyPlainChannels(source, destination, region, progress))
        return;
    detail::takeColours(source, destination, ChannelMasks::Color, region);
    detail::forSampleType(destination.commonType(), [&](auto sample) { run(sample); });
}

} // namespace

void ApplyColorBalance(const PixelPlane& source, PixelPlane& destination, const ColorBalanceParams& params,
                       const RectRegion& region, ProgressData* progress)
{
    detail::byColourModel(
        source, [&] { ApplyColorBalanceRGB(source, destination, params, region, progress); },
        [&] { ApplyColorBalanceCMYK(source, destination, params, region, progress); },
        [&] { ApplyColorBalanceLab(source, destination, params, region, progress); });
}

void ApplyColorBalanceRGB(const PixelPlane& source, PixelPlane& destination, const ColorBalanceParams& params,
                          const RectRegion& region, ProgressData* progress)
{
    // Only the type of sample is used. It is taken by value so that decltype yields the plain
    // sample type, not a reference.
    balanceModel(source, destination, region, progress, [&](auto sample) {
        ColorBalanceJob<decltype(sample), 3>(destination, 2, params).processRegion(region, progress);
    });
}

void ApplyColorBalanceCMYK(const PixelPlane& source, PixelPlane& destination, const ColorBalanceParams& params,
                           const RectRegion& region, ProgressData* progress)
{
    // The channel count of 4 is also what makes the job work on complements; the walk starts at
    // channel 5.
    balanceModel(source, destination, region, progress, [&](auto sample) {
        ColorBalanceJob<decltype(sample), 4>(destination, 5, params).processRegion(region, progress);
    });
}

void ApplyColorBalanceLab(const PixelPlane& source, PixelPlane& destination, const ColorBalanceParams& params,
                          const RectRegion& region, ProgressData* progress)
{
    balanceModel(source, destination, region, progress, [&](auto sample) {
        ColorBalanceLabJob<decltype(sample)>(destination, params).processRegion(region, progress);
    });
}

} // namespace Orvex::Document
