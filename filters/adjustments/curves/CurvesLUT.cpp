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
        return T(int64_t(v * Document::detail::sampleTop<T>() + 0.5f));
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
    const int N = s >= 1 && s <= top ? s : fallback;
    const float D = float(N - 1);
    const auto& first = p.front();
    const auto& last = p.back();
    const int k0 = std::min(N, std::max(0, int(D * first.x))), kl = std::min(N, std::max(0, int(D * last.x)));
    table.assign(size_t(N), entryOf<T>(first.y));
    for (int k = kl; k < N; ++k)
        table[size_t(k)] = entryOf<T>(last.y);
    if (p.size() == 2) {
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
T CurvesLUT<T>::lookup(const std::vector<T>& table, T x)
{
    const uint64_t n = table.size();
    if (n == 0)
        return x;
    if constexpr (std::is_same_v<T, uint8_t>) {
        if (n == 256)
            return table[x];
        const uint64_t p = (n - 1) * x * 256 / 255, i = p / 256, f = p % 256;
        return f == 0 ? table[i] : T(((256 - f) * table[i] + f * table[i + 1]) / 256);
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        const uint64_t a = std::max<uint64_t>(1, 65536 / n);
        const uint64_t p = (n - 1) * x * a / 65535, i = p / a, r = p % a;
        return r == 0 ? table[i] : T(((a - r) * table[i] + r * table[i + 1]) / a);
    } else {
        const float t = float(n - 1) * x;
        if (!(t > 0.0f)) // below 0 and NaN: the first entry
            return table[0];
        if (t >= float(n - 1))
            return table[n - 1];
        const size_t i = size_t(t);
        const float w = t - float(i);
        return (1 - w) * table[i] + w * table[i + 1];
    }
}

template struct CurvesLUT<uint8_t>;
template struct CurvesLUT<uint16_t>;
template struct CurvesLUT<float>;

} // namespace Orvex::DataStorage
