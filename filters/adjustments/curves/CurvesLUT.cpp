/*
 * Turns tone curves into lookup tables and chains them with the composite's. build walks the
 * channel map and calls fill for each curve that is not the identity; fill resamples stored values
 * or hands point curves to fillFromPoints. Integer entries are scaled to the sample range as they
 * are stored, float ones stay as the curve gives them.
 */
#include "filters/adjustments/curves/CurvesLUT.h"

#include "filters/adjustments/detail/SampleRows.h"
#include "foundation/CubicSpline.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace Orvex::DataStorage {

namespace {

template <typename T>
T entryOf(float v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return Document::detail::storeSample<T>(v * Document::detail::sampleTop<T>()); // damaged values clamp, not wrap
}

} // namespace

template <typename T>
void CurvesLUT<T>::fill(int s)
{
    table.clear();
    if (curve.isIdentity())
        return;
    if (curve.splineMode) {
        fillFromPoints(s);
        return;
    }
    const std::vector<float>& v = curve.values;
    const size_t n = v.size();
    if (s <= 0) {
        for (float f : v)
            table.push_back(entryOf<T>(f));
        return;
    }
    table.resize(size_t(s));
    for (int k = 0; k < s; ++k) {
        // Spreads s entries over n values, ends on ends: with s = 5 and n = 3, k = 3 gives pos
        // 1.5, the mean of v[1] and v[2]. A single entry reads v[0], avoiding a division by zero.
        const float pos = s > 1 ? float(k) / float(s - 1) * float(n - 1) : 0.0f;
        const size_t i = std::min(n - 1, size_t(pos));
        const float f = pos - float(i);
        table[size_t(k)] = entryOf<T>(i == 0 || i == n - 1 ? v[i] : (1 - f) * v[i] + f * v[i + 1]);
    }
}

template <typename T>
void CurvesLUT<T>::fillFromPoints(int s)
{
    const auto& p = curve.points;
    table.clear();
    if (p.size() < 2)
        return;
    const int top = std::is_same_v<T, uint8_t> ? 256 : 16384, fallback = std::is_same_v<T, uint8_t> ? 256 : 4096;
    // A size outside 1..top is replaced by the fallback, not clamped to the nearest limit.
    const int N = s >= 1 && s <= top ? s : fallback;
    const float D = float(N - 1);
    const auto& first = p.front();
    const auto& last = p.back();
    const int k0 = cCubicSpline::entryOf(first.x, D, N), kl = cCubicSpline::entryOf(last.x, D, N);
    // Entries before the first point stay at its y, those from the last point on take the last y;
    // the code below fills only k0..kl-1.
    table.assign(size_t(N), entryOf<T>(first.y));
    for (int k = kl; k < N; ++k)
        table[size_t(k)] = entryOf<T>(last.y);
    if (p.size() == 2) {
        // When both points land on one entry the loop never runs, so kl - k0 is not zero here.
        for (int k = k0; k < kl; ++k)
            table[size_t(k)] = entryOf<T>(first.y + float(k - k0) * (last.y - first.y) / float(kl - k0));
        return;
    }
    cCubicSpline spline;
    spline.build(p);
    std::vector<float> sampled(size_t(N), 0.0f);
    spline.sample(sampled);
    for (int k = k0; k < kl; ++k)
        table[size_t(k)] = entryOf<T>(sampled[size_t(k)]);
}

template <typename T>
void CurvesLUT<T>::build(CurvesTableSet& set, const Document::Adjustment_Curves::ChannelMap& channels, int size)
{
    set.clear();
    RefPtr<CurvesLUT<T>> composite;
    for (const auto& [key, curve] : channels) {
        if (curve.isIdentity()) {
            if (composite)
                set[key] = composite;
            continue;
        }
        RefPtr<CurvesLUT<T>> t(new CurvesLUT<T>(curve));
        t->fill(size);
        // Key 0 sorts before the positive channel keys, so the composite is complete before they
        // are chained through it.
        if (key == 0)
            composite = t;
        else if (composite)
            for (T& e : t->table)
                e = composite->lookup(e);
        set[key] = t;
    }
}

template struct CurvesLUT<uint8_t>;
template struct CurvesLUT<uint16_t>;
template struct CurvesLUT<float>;

} // namespace Orvex::DataStorage
