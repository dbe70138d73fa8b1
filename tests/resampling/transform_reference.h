#pragma once

// A point-wise reference of the matrix resamplers (nearest, bilinear, bicubic with block
// averages) for one channel, in double precision, written from their sampling rules.

#include "resampling_support.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ResamplingTest {

enum class Family { Nearest, Bilinear, Bicubic };

inline const char* nameOf(Family f)
{
    return f == Family::Nearest ? "nearest" : f == Family::Bilinear ? "bilinear" : "bicubic";
}

inline double roundHalfAway(double v)
{
    return v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
}

// Bilinear value of a clamped grid at a position in sample coordinates (sample i sits at i).
inline double bilinearAt(const Grid& g, double fx, double fy)
{
    const int i = int(std::floor(fx)), j = int(std::floor(fy));
    const double tx = fx - i, ty = fy - j;
    return (1 - tx) * (1 - ty) * g.at(i, j) + tx * (1 - ty) * g.at(i + 1, j) + (1 - tx) * ty * g.at(i, j + 1) +
           tx * ty * g.at(i + 1, j + 1);
}

// Inside part of a footprint of extent e centred at p within [0, limit); the right-hand test wins.
inline double insidePart(double p, double e, double limit)
{
    double o = 0;
    if (p + e / 2 > limit)
        o = (p + e / 2 - limit) / e;
    else if (p - e / 2 < 0)
        o = (e / 2 - p) / e;
    return std::min(1.0, std::max(0.0, 1 - o));
}

struct Expectation
{
    double value = 0;
    bool exact = false;   // no interpolation error expected
    bool unsure = false;  // on a threshold of the rule: not compared
};

// The reference of one destination pixel. Blocks of bx x by are averaged when the affine part
// shrinks by 2 or more; the average of a block is read at the centre of its first pixel.
struct Reference
{
    Family family;
    DAffineTransform t;
    int srcW, srcH;
    int bx = 1, by = 1;
    double footX = 1, footY = 1;
    // Elements of a few binary digits map pixel centres without rounding errors.
    bool dyadic = true;
    Grid plain, reduced;

    template <typename T>
    Reference(Family f, const DAffineTransform& transform, const std::vector<T>& src, int w, int h)
        : family(f), t(transform), srcW(w), srcH(h)
    {
        if (std::fabs(t.m[2]) <= 1e-6 && std::fabs(t.m[5]) <= 1e-6) {
            // Footprint of one destination pixel: the inverse's unit vectors, measured back.
            const double det = t.m[0] * t.m[4] - t.m[1] * t.m[3];
            const double ix = std::hypot(t.m[4], t.m[1]) / std::fabs(det);
            const double iy = std::hypot(t.m[3], t.m[0]) / std::fabs(det);
            footX = 1 / ix;
            footY = 1 / iy;
            if (f != Family::Nearest) {
                bx = std::max(1, int(footX));
                by = std::max(1, int(footY));
            }
        }
        for (double m : t.m)
            dyadic = dyadic && std::ldexp(m, 10) == std::floor(std::ldexp(m, 10));
        plain = gridOf(src, w, h);
        reduced = blockAverage(src, w, h, bx, by);
    }

    template <typename T>
    Expectation at(int x, int y, double fill) const
    {
        const DPoint s = mapPoint(t, x + 0.5, y + 0.5);
        Expectation e;
        if (family == Family::Nearest) {
            const double u = s.x - 0.5, v = s.y - 0.5;
            // Exact ties are compared; positions a rounding error away from one are not.
            auto nearTie = [this](double c) {
                const double d = std::fabs(c - std::floor(c) - 0.5);
                return d < 1e-6 && (d > 0 || !dyadic);
            };
            e.unsure = nearTie(u) || nearTie(v);
            const double i = roundHalfAway(u), j = roundHalfAway(v);
            e.exact = true;
            e.value = (i >= 0 && j >= 0 && i < srcW && j < srcH) ? plain.at(int(i), int(j)) : fill;
            return e;
        }
        const bool reduce = bx > 1 || by > 1;
        const double fx = reduce ? (s.x - 0.5) / bx : s.x - 0.5, fy = reduce ? (s.y - 0.5) / by : s.y - 0.5;
        double v = family == Family::Bilinear ? bilinearAt(reduced, fx, fy) : reduced.bicubic(fx, fy);
        double ex = footX, ey = footY;
        if (std::fabs(t.m[2]) > 1e-6 || std::fabs(t.m[5]) > 1e-6) {
            const DPoint r = mapPoint(t, x + 1.5, y + 0.5), d = mapPoint(t, x + 0.5, y + 1.5);
            ex = std::min(1.0, std::hypot(r.x - s.x, r.y - s.y));
            ey = std::min(1.0, std::hypot(d.x - s.x, d.y - s.y));
        }
        // Only pixels whose taps reach past the source's samples get a coverage below 1.
        const int lo = family == Family::Bilinear ? 0 : 1, hi = family == Family::Bilinear ? 1 : 2;
        const int i = int(std::floor(fx)), j = int(std::floor(fy));
        const bool border = i < lo || i >= reduced.w - hi || j < lo || j >= reduced.h - hi;
        const double c = border ? insidePart(s.x, ex, srcW) * insidePart(s.y, ey, srcH) : 1.0;
        const bool far = i < -1 || i > reduced.w || j < -1 || j > reduced.h;
        if (s.x < -bx || s.y < -by || s.x > srcW + bx || s.y > srcH + by || far || c <= 0) {
            e.value = fill;
            e.exact = true;
        } else {
            v = fill * (1 - c) + c * v;
            e.value = clampSample<T>(v);
        }
        // A coverage on the edge of vanishing is computed in single precision by the resampler.
        e.unsure = c > 0 && c < 1e-4;
        e.exact = e.exact || (s.x == std::floor(s.x) + 0.5 && s.y == std::floor(s.y) + 0.5 && c == 1 && !reduce);
        return e;
    }
};

struct TransformCase
{
    const char* name;
    DAffineTransform t;
};

inline std::vector<TransformCase> transformCases()
{
    DAffineTransform persp = DAffineTransform::translation(3, 2);
    persp.m[2] = 4e-4;
    persp.m[5] = -2e-4;
    return {
        {"identity", DAffineTransform()},
        {"shift (7, -5)", DAffineTransform::translation(7, -5)},
        {"half-pixel shift", DAffineTransform::translation(-0.5, 0.25)},
        {"mirror", DAffineTransform(-1, 0, 0, 0, 1, 0, 120, 0, 1)},
        {"enlarge 2.3", DAffineTransform::scaling(1 / 2.3, 1 / 2.3)},
        {"reduce 1.9", DAffineTransform::scaling(1.9, 1.3)},
        {"reduce 2", DAffineTransform::scaling(2, 2)},
        {"reduce 3.2 x 1", DAffineTransform::scaling(3.2, 1.0)},
        {"rotate 30", rotation(30, 1.0, DPoint(70, 65), DPoint(60, 50))},
        {"rotate 15, reduce 2.6", rotation(15, 2.6, DPoint(30, 25), DPoint(60, 50))},
        {"shear", DAffineTransform(1, 0.2, 0, 0.3, 1, 0, -5, 0, 1)},
        {"perspective", persp},
    };
}

} // namespace ResamplingTest
