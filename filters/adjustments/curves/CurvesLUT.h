#pragma once
// CurvesLUT: the lookup table of one tone curve for one sample type, of a length the caller
// picks (0: 256 entries for 8-bit point curves, 4096 for 16-bit and float ones, the curve's own
// length for value curves), read with interpolation when it is not 256 entries of 8-bit samples.
// A table keeps a copy of the curve it was made from. Never inverted for CMYK. Immutable once
// filled; threads may share it for reading.

#include "filters/adjustments/Adjustment_Curves.h"
#include "foundation/RefCounted.h"

#include <vector>

namespace Orvex::DataStorage {

using CurvesCurve = Document::Adjustment_Curves::sCurve;

struct CurvesLUT_Base : public RefCounted<MultiThreadedLocks>
{
    explicit CurvesLUT_Base(const CurvesCurve& c) : curve(c) {}
    ~CurvesLUT_Base() override = default;
    CurvesCurve curve;
};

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

    std::vector<T> table;
};

} // namespace Orvex::DataStorage
