#pragma once
// Independent models of the kernel families, written from their formulas: the element each path
// writes (by the rounding of that path) and the classification of a block from the uniform values
// of its source tiles. Shared by the family tests and the runner tests.

#include "kernel_test_support.h"

#include <optional>

namespace KernelTest {

inline float clamp01(float v)
{
    return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
}

// A classification: the runner's result and the mode it leaves for the next process call.
struct Classified
{
    int result = 0;
    int mode = 0;
};

template <typename T> bool isFullValue(T v)
{
    return v == full<T>();
}

// ---- alpha blend ----

inline float unite(float x, float y)
{
    return (x + y) - x * y;
}

// Source 2 scaled by op in its own type, the opacity rounded to that type by r.
template <typename T> T scaledByOpacity(T v, float op, Rounding r)
{
    if constexpr (std::is_same_v<T, float>)
        return op * v;
    else
        return mul<T>(conv<T>(op, r), v);
}

template <int T1, int T2, int T3>
S<T1> alphaModel(int m, float op, S<T2> a, S<T3> b, S<T3> b0, Rounding r)
{
    using D = S<T1>;
    const float x = conv<float>(a, r);
    switch (m) {
    case 1:
        if (r == Rounding::NearestEven)  // the SSE2 form scales every element, like mode 0
            return conv<D>(unite(x, conv<float>(b, r) * op), r);
        if constexpr (T3 == ChannelF32)
            return conv<D>(unite(x, b0 * op), r);
        else
            return conv<D>(unite(x, conv<float>(scaledByOpacity(b0, op, Rounding::HalfUp), r)), r);
    case 2:
        return conv<D>(unite(x, conv<float>(b, r)), r);
    case 3:
        return conv<D>(scaledByOpacity(b0, op, Rounding::HalfUp), Rounding::HalfUp);
    case 4:
        return conv<D>(scaledByOpacity(b, op, r), r);
    default:
        return conv<D>(unite(x, conv<float>(b, r) * op), r);
    }
}

template <int T2, int T3> Classified alphaClassify(float op, std::optional<S<T2>> u1, std::optional<S<T3>> u2)
{
    if (op == 0.0f)
        return {1, 0};
    if (u1) {
        if (isFullValue(*u1))
            return {1, 0};
        if (*u1 == 0) {
            if (u2)
                return scaledByOpacity(*u2, op, Rounding::HalfUp) == *u2 ? Classified{2, 0} : Classified{-1, 3};
            return {0, 4};
        }
    }
    if (!u2)
        return {0, op == 1.0f ? 2 : 0};
    if (*u2 == 0)
        return {1, 0};
    if (isFullValue(*u2) && op == 1.0f)
        return {2, 0};
    return {u1 ? -1 : 0, 1};
}

// ---- multiply, inverted multiply, three-factor multiply ----

template <int T1, int T2, int T3> S<T1> mulModel(S<T2> a, S<T3> b, Rounding r)
{
    using W = Work<S<T2>, S<T3>>;
    return conv<S<T1>>(mul<W>(conv<W>(a, r), conv<W>(b, r)), r);
}

// The scalar loop complements source 2 in its own type first; the SSE2 form converts it to the
// working type first and complements there.
template <int T1, int T2, int T3> S<T1> invertMulModel(S<T2> a, S<T3> b, Rounding r)
{
    using W = Work<S<T2>, S<T3>>;
    const W c = r == Rounding::HalfUp ? conv<W>(inv(b), r) : inv(conv<W>(b, r));
    return conv<S<T1>>(mul<W>(conv<W>(a, r), c), r);
}

template <typename W> W product3(W a, W b, W c)
{
    if constexpr (std::is_same_v<W, uint8_t>)
        return W((uint64_t(a) * b * c + 32258) / 65025);
    else if constexpr (std::is_same_v<W, uint16_t>)
        return mul<W>(mul<W>(a, b), c);
    else
        return (a * b) * c;
}

template <int T1, int T2, int T3, int T4> S<T1> mul3Model(S<T2> a, S<T3> b, S<T4> c, Rounding r)
{
    using W = Work<S<T2>, S<T3>, S<T4>>;
    return conv<S<T1>>(product3<W>(conv<W>(a, r), conv<W>(b, r), conv<W>(c, r)), r);
}

template <typename A, typename B> int mulClassify(std::optional<A> u1, std::optional<B> u2)
{
    if (u1 && *u1 == 0)
        return 1;
    if (u2 && *u2 == 0)
        return 2;
    return (u1 && u2) ? -1 : 0;
}

template <typename A, typename B> int invertMulClassify(std::optional<A> u1, std::optional<B> u2)
{
    if (u1 && *u1 == 0)
        return 1;
    if (u2 && *u2 == 0)
        return 1;
    if (u2 && isFullValue(*u2))
        return -1;
    return (u1 && u2) ? -1 : 0;
}

template <typename A, typename B, typename C>
int mul3Classify(std::optional<A> u1, std::optional<B> u2, std::optional<C> u3)
{
    if (u1 && *u1 == 0)
        return 1;
    if (u2 && *u2 == 0)
        return 2;
    if (u3 && *u3 == 0)
        return 3;
    return (u1 && u2 && u3) ? -1 : 0;
}

// ---- masked interpolation ----

// The element path m writes; o is the opacity quantised to W, m0 the block's first mask value.
template <int T1, int T2, int T3, int T4>
S<T1> ipolModel(int mode, Work<S<T2>, S<T3>, S<T4>> o, S<T2> a, S<T3> b, S<T4> m, S<T4> m0, Rounding r)
{
    using D = S<T1>;
    using W = Work<S<T2>, S<T3>, S<T4>>;
    using V = Work<S<T2>, S<T3>>;
    switch (mode) {
    case 1:
        return conv<D>(lerp<V>(conv<V>(a, r), conv<V>(b, r), conv<V>(m, r)), r);
    case 2: {
        // The weight is formed once by the kernel object, on both paths.
        const W k = mul<W>(o, conv<W>(m0, Rounding::HalfUp));
        return conv<D>(lerp<V>(conv<V>(a, r), conv<V>(b, r), conv<V>(k, r)), r);
    }
    default:
        return conv<D>(lerp<W>(conv<W>(a, r), conv<W>(b, r), mul<W>(o, conv<W>(m, r))), r);
    }
}

template <typename W, typename M> Classified ipolClassify(W o, bool u1, bool u2, std::optional<M> um)
{
    if (o == 0)
        return {1, 0};
    if (um) {
        if (*um == 0)
            return {1, 0};
        if (isFullValue(*um) && isFullValue(o))
            return {2, 0};
        return {(u1 && u2) ? -1 : 0, 2};
    }
    return {0, isFullValue(o) ? 1 : 0};
}

} // namespace KernelTest
