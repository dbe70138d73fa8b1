#pragma once
// What the tests that hold kernels to formulas in double precision share: samples as the kernels
// read them, the check of a stored value against the formula's value, operand lists and grids,
// and the block layouts that reach the portable and the SIMD loops.

#include "kernel_test_support.h"

#include "foundation/SizeT.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace KernelTest {

// A sample as the kernels read it, in unit values.
template <typename T> double unitOf(T v)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return double(float(v) * k8());
    else if constexpr (std::is_same_v<T, uint16_t>)
        return double(float(v) * k16());
    else
        return double(v);
}

// The exact fraction of a sample (no single-precision normalisation).
template <typename T> double exactFraction(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return double(v) / double(full<T>());
}

// The value of type T nearest to the fraction f (integers: halves up).
template <typename T> double nearestStep(double f)
{
    if constexpr (std::is_same_v<T, float>)
        return f;
    else
        return std::floor(f * full<T>() + 0.5) / full<T>();
}

// Source-over of the layer (cs, as) on the backdrop (cb, ab) with the blended colour b where both
// cover: (cs·as·(1 − ab) + cb·ab·(1 − as) + b·as·ab) / ar, at most 1; -1 where ar = 0.
inline double sourceOverValue(double cb, double ab, double cs, double as, double b)
{
    const double ar = as + ab - as * ab;
    if (ar == 0.0)
        return -1.0;
    const double n = cs * as * (1.0 - ab) + cb * ab * (1.0 - as) + as * ab * b;
    return std::min(1.0, n / ar);
}

// Whether the stored `got` is the formula's value `r` rounded to D, allowing the other neighbour
// only within a hair of a half step.
template <typename D> bool storedAs(D got, double r, bool complement)
{
    if constexpr (std::is_same_v<D, float>) {
        const double want = complement ? 1.0 - r : r;
        return std::fabs(double(got) - want) <= 2e-6;
    } else {
        const double max = full<D>();
        const double e = r * max;
        const double hair = max * 2e-6;
        for (double v : {e, e - hair, e + hair}) {
            const double stored = std::floor(v + 0.5);
            if ((complement ? max - stored : stored) == double(got))
                return true;
        }
        return false;
    }
}

// One element's operands as stored.
template <typename X1, typename X2, typename A2> struct Operands
{
    X1 x1, a1;
    X2 x2;
    A2 a2;
};

// How a run lays out its elements: blocks `width` wide in 64-element rows, starting `misalign`
// elements past an aligned address, by a kernel made with or without SIMD.
struct Layout
{
    const char* name;
    bool simd;
    int width;  // 4096: a whole tile as one row, as the runner passes full-width blocks
    int misalign;

    int rows() const { return width > 64 ? 1 : 64; }
    int elements() const { return width * rows(); }
    Orvex::ISize size() const { return Orvex::ISize(width, rows()); }
    // Where the block's element i lies in its tile.
    int at(int i) const { return (i / width) * 64 + i % width; }
};

inline const Layout layouts[] = {
    {"portable", false, 64, 0},
    {"simd", true, 64, 0},
    {"simd unaligned", true, 64, 1},
    {"simd odd width", true, 37, 0},
    {"simd 48 wide", true, 48, 3},
    {"simd one row", true, 4096, 0},
};

// Every colour pair of the two lists under every alpha pair of the two lists, layer alpha by layer
// alpha (the outermost loop).
template <typename X1, typename X2, typename A2>
std::vector<Operands<X1, X2, A2>> pairs(const std::vector<X1>& colours1, const std::vector<X2>& colours2,
                                        const std::vector<X1>& alphas1, const std::vector<A2>& alphas2)
{
    std::vector<Operands<X1, X2, A2>> v;
    v.reserve(colours1.size() * colours2.size() * alphas1.size() * alphas2.size());
    for (A2 a2 : alphas2)
        for (X1 a1 : alphas1)
            for (X1 c1 : colours1)
                for (X2 c2 : colours2)
                    v.push_back({c1, a1, c2, a2});
    return v;
}

template <typename T> std::vector<T> alphaSteps()
{
    if constexpr (std::is_same_v<T, float>)
        return {0.0f, 0.3f, 1.0f};
    else
        return {0, T(full<T>() / 3), full<T>()};
}

// Colours of a type: the edges, the middle and its neighbours, and `steps` even steps between.
template <typename T> std::vector<T> colourGrid(int steps)
{
    std::vector<T> v;
    if constexpr (std::is_same_v<T, float>) {
        for (float f : {0.0f, 1.0f, 0.5f, 0.25f, 0.75f, 1.0f / 255, 254.0f / 255, 0x1p-24f, 1.0f - 0x1p-24f,
                        std::nextafter(0.5f, 0.0f), std::nextafter(0.5f, 1.0f)})
            v.push_back(f);
        for (int i = 1; i < steps; ++i)
            v.push_back(float(i) / float(steps));
    } else {
        const int max = full<T>();
        for (int e : {0, 1, 2, max / 2, max / 2 + 1, max / 4, (3 * max) / 4, max - 2, max - 1, max})
            v.push_back(T(e));
        for (int i = 1; i < steps; ++i)
            v.push_back(T((int64_t(max) * i + steps / 2) / steps));
    }
    return v;
}

inline std::vector<uint8_t> everyByte()
{
    std::vector<uint8_t> v(256);
    for (int i = 0; i < 256; ++i)
        v[i] = uint8_t(i);
    return v;
}

// f(std::integral_constant<int, x1>, …<x2>, …<a2>) for all 27 combinations of the source types.
template <int... T, class F> void eachKernelType(std::integer_sequence<int, T...>, F&& f)
{
    (f(std::integral_constant<int, T>{}), ...);
}
template <class F> void forEachSourceCombination(F&& f)
{
    using Types = std::integer_sequence<int, ChannelU8, ChannelU16, ChannelF32>;
    eachKernelType(Types{}, [&](auto x1) {
        eachKernelType(Types{}, [&](auto x2) { eachKernelType(Types{}, [&](auto a2) { f(x1, x2, a2); }); });
    });
}

} // namespace KernelTest
