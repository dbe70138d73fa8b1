#pragma once
// Independent references of the separable blend modes, written from each mode's blend function
// B(cb, cs) in unit values (double precision), and the source-over composite of the W3C form:
//   ar = as + ab − as·ab; colour = (cs·as·(1 − ab) + cb·ab·(1 − as) + B·as·ab) / ar, at most 1.
// Shared by the kernel tests and the compositing tests of the document.

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

namespace BlendReference {

using RefFn = double (*)(double cb, double cs);

inline double clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}
inline double screenRef(double cb, double cs)
{
    return cb + cs - cb * cs;
}
inline double burnRef(double cb, double cs)
{
    if (cb >= 1.0)
        return 1.0;
    if (cs <= 0.0)
        return 0.0;
    return 1.0 - std::min(1.0, (1.0 - cb) / cs);
}
inline double dodgeRef(double cb, double cs)
{
    if (cb <= 0.0)
        return 0.0;
    if (cs >= 1.0)
        return 1.0;
    return std::min(1.0, cb / (1.0 - cs));
}
inline double hardLightRef(double cb, double cs)
{
    return cs <= 0.5 ? 2.0 * cb * cs : screenRef(cb, 2.0 * cs - 1.0);
}
inline double softLightRef(double cb, double cs)
{
    if (cs <= 0.5)
        return cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb);
    const double d = cb <= 0.25 ? ((16.0 * cb - 12.0) * cb + 4.0) * cb : std::sqrt(cb);
    return cb + (2.0 * cs - 1.0) * (d - cb);
}
inline double darkenRef(double b, double s)
{
    return std::min(b, s);
}
inline double lightenRef(double b, double s)
{
    return std::max(b, s);
}
inline double multiplyRef(double b, double s)
{
    return b * s;
}
inline double linearBurnRef(double b, double s)
{
    return std::max(0.0, b + s - 1.0);
}
inline double plusRef(double b, double s)
{
    return std::min(1.0, b + s);
}
inline double plusAbRef(double b, double s)
{
    return clamp01(b + s - 0.5);
}
inline double overlayRef(double b, double s)
{
    return hardLightRef(s, b);
}
inline double linearLightRef(double b, double s)
{
    return clamp01(b + 2.0 * s - 1.0);
}
// A white layer gives white and a black one black, whatever the backdrop.
inline double vividLightRef(double b, double s)
{
    if (s >= 1.0)
        return 1.0;
    if (s <= 0.0)
        return 0.0;
    return s <= 0.5 ? burnRef(b, 2.0 * s) : dodgeRef(b, 2.0 * s - 1.0);
}
inline double pinLightRef(double b, double s)
{
    return s <= 0.5 ? std::min(b, 2.0 * s) : std::max(b, 2.0 * s - 1.0);
}
// Black stays black under white, white stays white over black.
inline double hardMixRef(double b, double s)
{
    return (s > 1.0 - b || b == 1.0) ? 1.0 : 0.0;
}
inline double differenceRef(double b, double s)
{
    return std::fabs(b - s);
}
inline double exclusionRef(double b, double s)
{
    return b + s - 2.0 * b * s;
}
inline double subtractRef(double b, double s)
{
    return std::max(0.0, b - s);
}
inline double divideRef(double b, double s)
{
    return s <= b ? 1.0 : b / s;
}

// The stored colour of the source-over composite as a fraction, or nullopt where the union alpha
// is zero (the backdrop is kept). With `complement` the colours are ink amounts: complemented
// before the blend and the result complemented back. dx, dy move the blend inputs by a hair.
inline std::optional<double> composite(RefFn f, double cb, double ab, double cs, double as, bool complement,
                                       double dx = 0.0, double dy = 0.0)
{
    const double ar = as + ab - as * ab;
    if (ar == 0.0)
        return std::nullopt;
    if (complement) {
        cb = 1.0 - cb;
        cs = 1.0 - cs;
    }
    const double co = cs * as * (1.0 - ab) + cb * ab * (1.0 - as) + as * ab * f(clamp01(cb + dx), clamp01(cs + dy));
    const double r = std::min(1.0, co / ar);
    return complement ? 1.0 - r : r;
}

// Whether `got` (a fraction) matches the composite with the blend inputs taken as given or moved
// by a hair: blend functions with steps may fall on either side of a step under single-precision
// rounding. `tolerance` is in fractions of the full scale.
inline bool matchesComposite(RefFn f, double got, double cb, double ab, double cs, double as, bool complement,
                             double tolerance)
{
    const double h = 2e-4;
    for (double dx : {0.0, -h, h})
        for (double dy : {0.0, -h, h}) {
            const auto r = composite(f, cb, ab, cs, as, complement, dx, dy);
            if (r && std::fabs(got - *r) <= tolerance)
                return true;
        }
    return false;
}

} // namespace BlendReference
