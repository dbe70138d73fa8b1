#include "filters/adjustments/Adjustment_Curves.h"

#include "filters/adjustments/detail/ComposedTables.h"
#include "foundation/NaturalSpline.h"

#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

template <typename T>
T entryOf(float v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return T(int64_t(v * detail::sampleTop<T>() + 0.5f));
}

} // namespace

bool Adjustment_Curves::sCurve::isIdentity() const
{
    if (!splineMode)
        return values.empty();
    if (points.size() < 2)
        return true;
    return points.size() == 2 && std::fabs(points[0].x) <= 1e-6f && std::fabs(points[0].y) <= 1e-6f &&
           near(points[1].x, 1) && near(points[1].y, 1);
}

bool Adjustment_Curves::sCurve::equals(const sCurve& o) const
{
    if (splineMode != o.splineMode || points.size() != o.points.size() || values.size() != o.values.size())
        return false;
    for (size_t i = 0; i < points.size(); ++i)
        if (!near(points[i].x, o.points[i].x) || !near(points[i].y, o.points[i].y))
            return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (!near(values[i], o.values[i]))
            return false;
    return true;
}

std::vector<float> Adjustment_Curves::spline(const std::vector<sCurve::sPoint>& p, int count)
{
    const size_t n = p.size();
    std::vector<float> out(size_t(std::max(count, 0)), 0.0f);
    if (n < 3 || out.empty())
        return out;
    const std::vector<SplineKnot> k = naturalSplineKnots(p);
    const float D = float(count - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        const SplineKnot& r = k[i + 1];
        const int from = std::max(0, int(k[i].x * D)), to = std::min(count, int(r.x * D));
        for (int e = from; e < to; ++e) {
            const float s = r.at(float(e) / D);
            out[size_t(e)] = s > 1 ? 1.0f : (s >= 0 ? s : 0.0f);
        }
    }
    return out;
}

template <typename T>
std::vector<T> Adjustment_Curves::table(const sCurve& curve, int s)
{
    std::vector<T> t;
    if (curve.isIdentity())
        return t;
    if (!curve.splineMode) {
        const std::vector<float>& v = curve.values;
        const size_t n = v.size();
        if (s <= 0) {
            for (float f : v)
                t.push_back(entryOf<T>(f));
            return t;
        }
        t.resize(size_t(s));
        for (int k = 0; k < s; ++k) {
            const float pos = s > 1 ? float(k) / float(s - 1) * float(n - 1) : 0.0f;
            const size_t i = std::min(n - 1, size_t(pos));
            const float f = pos - float(i);
            t[size_t(k)] = entryOf<T>(i == 0 || i == n - 1 ? v[i] : (1 - f) * v[i] + f * v[i + 1]);
        }
        return t;
    }
    const int top = std::is_same_v<T, uint8_t> ? 256 : 16384, fallback = std::is_same_v<T, uint8_t> ? 256 : 4096;
    const int N = s >= 1 && s <= top ? s : fallback;
    const float D = float(N - 1);
    const auto& p = curve.points;
    const auto& first = p.front();
    const auto& last = p.back();
    const int k0 = std::min(N, std::max(0, int(D * first.x))), kl = std::min(N, std::max(0, int(D * last.x)));
    t.assign(size_t(N), entryOf<T>(first.y));
    for (int k = kl; k < N; ++k)
        t[size_t(k)] = entryOf<T>(last.y);
    if (p.size() == 2) {
        for (int k = k0; k < kl; ++k)
            t[size_t(k)] = entryOf<T>(first.y + float(k - k0) * (last.y - first.y) / float(kl - k0));
    } else {
        const std::vector<float> sampled = spline(p, N);
        for (int k = k0; k < kl; ++k)
            t[size_t(k)] = entryOf<T>(sampled[size_t(k)]);
    }
    return t;
}

template <typename T>
T Adjustment_Curves::lookup(const std::vector<T>& table, T x)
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

bool Adjustment_Curves::IsValidForColorModel(int model) const
{
    return detail::channelMapFits(channels, model);
}

bool Adjustment_Curves::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_Curves*>(&other);
    return o && detail::channelMapsEqual(channels, o->channels);
}

template <typename T>
void Adjustment_Curves::applyTyped(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                   ProgressData* progress, sPrecalcParams& cache) const
{
    const unsigned colours = source.channelMask(0x1FFEu);
    const auto lookupOne = [](const std::vector<T>& t, T v) { return lookup<T>(t, v); };
    const auto& tables = cache.tables<T>(channels, colours, [&] {
        return detail::composedTables<T>(
            channels, colours, [](const sCurve& c) { return table<T>(c); }, lookupOne);
    });
    detail::applyTables<T>(destination, source, regions, tables, lookupOne, progress);
}

void Adjustment_Curves::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                              ProgressData* progress, PrecalcHolder& holder) const
{
    const RefPtr<sPrecalcParams> cache = holder.get<sPrecalcParams>(QStringLiteral("Curves"), true);
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        applyTyped<decltype(sample)>(destination, source, regions, progress, *cache);
    });
}

template std::vector<uint8_t> Adjustment_Curves::table<uint8_t>(const sCurve&, int);
template std::vector<uint16_t> Adjustment_Curves::table<uint16_t>(const sCurve&, int);
template std::vector<float> Adjustment_Curves::table<float>(const sCurve&, int);
template uint8_t Adjustment_Curves::lookup<uint8_t>(const std::vector<uint8_t>&, uint8_t);
template uint16_t Adjustment_Curves::lookup<uint16_t>(const std::vector<uint16_t>&, uint16_t);
template float Adjustment_Curves::lookup<float>(const std::vector<float>&, float);

} // namespace Orvex::Document
