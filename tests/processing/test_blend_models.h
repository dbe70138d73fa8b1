#pragma once
// Independent model of the normal blend (the generic blend kernel and its SSE2 forms), written
// from the formulas: the element each path writes for each computation case, and the
// classification of a block from the uniform values of its source tiles.

#include "kernel_models.h"

namespace BlendTest {

using namespace KernelTest;

// Case numbers of the blend kernel's mode field.
enum Case { OverOpacity = 0, OverConst = 1, Over = 2, Lerp = 3, LerpConst = 4, LerpOpacity = 5 };

// Scalar loops add one half and truncate and leave the source-over quotient as it is; the SSE2
// forms round to nearest (halves to even) and cap the quotient at 1.
enum class Path { Scalar, Sse2 };

inline Rounding roundingOf(Path p)
{
    return p == Path::Scalar ? Rounding::HalfUp : Rounding::NearestEven;
}

// A sample as a fraction of its full scale: × the float nearest 1/255 or 1/65535.
template <typename T> float frac(T v)
{
    return conv<float>(v, Rounding::HalfUp);
}

// Source-over of x2 (alpha s) over x1 (alpha a1) into D, each float operation on its own line so
// that the order of rounding is the one the formula states.
template <typename D, typename C1, typename C2> D overElement(C1 x1, C1 a1, C2 x2, float s, Path p)
{
    const float b = frac(a1);
    const float sum = s + b;
    const float prod = s * b;
    const float u = sum - prod;
    if (u == 0.0f)
        return conv<D>(x1, roundingOf(p));
    const float under = frac(x1) * b;
    const float left = 1.0f - s;
    const float t = under * left;
    const float layer = frac(x2) * s;
    const float n = t + layer;
    float r;
    if (p == Path::Sse2)
        r = n < u ? n / u : 1.0f;
    else
        r = n / u;
    if constexpr (std::is_same_v<D, float>)
        return p == Path::Scalar ? r + 0.0f : r;
    else
        return conv<D>(r, roundingOf(p));
}

// The layer alpha of a block with the uniform mask m0: the opacity, clamped, rounded half up to
// the mask's type and multiplied there; a float mask takes the float product.
template <typename M> float constLayerAlpha(float op, M m0)
{
    const float c = clamp01(op);
    if constexpr (std::is_same_v<M, float>)
        return c * m0;
    else
        return frac(mul<M>(conv<M>(c, Rounding::HalfUp), m0));
}

// The opacity type: 16-bit if any of x1, x2, a2 is, else float if all three are, else 8-bit.
template <int X1, int X2, int A2> using OpacityOf = Work<S<X1>, S<X2>, S<A2>>;

template <int X1, int X2, int A2> OpacityOf<X1, X2, A2> workOpacityOf(float op)
{
    return conv<OpacityOf<X1, X2, A2>>(clamp01(op), Rounding::HalfUp);
}

// The element of case `mode` (values outside 0…5 compute OverOpacity); m0 is the block's first
// mask value, which the constant cases use.
template <int D, int X1, int X2, int A2>
S<D> blendElement(int mode, float op, S<X1> x1, S<X1> a1, S<X2> x2, S<A2> a2, S<A2> m0, Path p)
{
    using Dst = S<D>;
    const auto o = workOpacityOf<X1, X2, A2>(op);
    switch (mode) {
    case OverConst:
        return overElement<Dst>(x1, a1, x2, constLayerAlpha(op, m0), p);
    case Over:
        return overElement<Dst>(x1, a1, x2, frac(a2), p);
    case Lerp:
        return ipolModel<D, X1, X2, A2>(1, o, x1, x2, a2, m0, roundingOf(p));
    case LerpConst:
        return ipolModel<D, X1, X2, A2>(2, o, x1, x2, a2, m0, roundingOf(p));
    case LerpOpacity:
        return ipolModel<D, X1, X2, A2>(0, o, x1, x2, a2, m0, roundingOf(p));
    default:
        return overElement<Dst>(x1, a1, x2, frac(a2) * op, p);
    }
}

// The classification of a block: {runner result, case left for process}.
template <int X1, int X2, int A2>
Classified blendClassify(float op, bool x1u, std::optional<S<X1>> a1u, bool x2u, std::optional<S<A2>> a2u)
{
    const auto o = workOpacityOf<X1, X2, A2>(op);
    const bool fullO = isFullValue(o);
    if (o == 0)
        return {1, 0};
    if (a1u) {
        if (*a1u == 0)
            return {3, 0};
        if (isFullValue(*a1u)) {
            if (a2u) {
                if (*a2u == 0)
                    return {1, 0};
                if (isFullValue(*a2u) && fullO)
                    return {3, 0};
                return {(x1u && x2u) ? -1 : 0, LerpConst};
            }
            return {0, fullO ? Lerp : LerpOpacity};
        }
    }
    if (a2u) {
        if (*a2u == 0)
            return {1, 0};
        if (isFullValue(*a2u) && fullO)
            return {3, 0};
        return {(x1u && a1u && x2u) ? -1 : 0, OverConst};
    }
    return {0, fullO ? Over : OverOpacity};
}

} // namespace BlendTest
