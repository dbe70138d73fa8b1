#pragma once
// CurvesLUT: the lookup table of one tone curve for one sample type, of a length the caller
// picks (0: 256 entries for 8-bit point curves, 4096 for 16-bit and float ones, the curve's own
// length for value curves), read with interpolation when it is not 256 entries of 8-bit samples.
// A table keeps a copy of the curve it was made from. Never inverted for CMYK. Immutable once
// filled; threads may share it for reading. A table set maps channel keys to counted tables,
// channels at the identity sharing the composite's.

#include "filters/adjustments/Adjustment_Curves.h"
#include "foundation/RefCounted.h"
#include "foundation/RefPtr.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>

namespace Orvex::DataStorage {

using CurvesCurve = Document::Adjustment_Curves::sCurve;

struct CurvesLUT_Base : public RefCounted<MultiThreadedLocks>
{
    explicit CurvesLUT_Base(const CurvesCurve& c) : curve(c) {}
    ~CurvesLUT_Base() override = default;
    CurvesCurve curve;
};

using CurvesTableSet = std::map<int, RefPtr<CurvesLUT_Base>>;

template <typename T>
struct CurvesLUT : public CurvesLUT_Base
{
    using CurvesLUT_Base::CurvesLUT_Base;
    // The table refilled from the curve; an identity curve leaves it empty.
    void fill(int size);
    // The table of a point curve of two or more points: a line through two, a spline through more.
    void fillFromPoints(int size);
    T lookup(T x) const { return lookup(table, x); }
    // A sample read through a table; an empty table passes it unchanged.
    static T lookup(const std::vector<T>& table, T x);
    // The set emptied and refilled from the channel map in key order: each channel's own table
    // followed by the composite's (key 0); identity curves share the composite's table or get none.
    static void build(CurvesTableSet& set, const Document::Adjustment_Curves::ChannelMap& channels, int size);

    std::vector<T> table;
};

template <typename T>
inline T CurvesLUT<T>::lookup(const std::vector<T>& table, T x)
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

} // namespace Orvex::DataStorage
