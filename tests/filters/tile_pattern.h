#pragma once
// Shared by the pixel routine tests: a 150 x 70 plane of three tile columns and two, samples that
// vary with channel and place, a region of two rectangles, and the colour balance's two bumps in
// double precision; a check of a routine's result over the region.

#include "engine_test_support.h"
#include "foundation/RectRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace TilePattern {

constexpr int kWidth = 150, kHeight = 70;

// A value in [0, 1] of channel id at (x, y).
inline double unit(int id, int x, int y)
{
    const unsigned h = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (unsigned(id) * 83492791u);
    return double(h % 10007u) / 10006.0;
}

inline Orvex::RectRegion twoRects()
{
    Orvex::RectRegion r;
    r.add(Orvex::IRect(3, 2, 140, 60));
    r.add(Orvex::IRect(0, 60, 40, 70));
    return r;
}

inline bool inRegion(int x, int y)
{
    for (const Orvex::IRect& r : twoRects())
        if (r.contains(x, y))
            return true;
    return false;
}

// A colour model's mask (with channel 13), first colour channel and colour channel count.
struct Model
{
    unsigned mask;
    int first, count;
};

constexpr Model kModels[] = {{0x201Cu, 2, 3}, {0x21E0u, 5, 4}, {0x2E00u, 9, 3}};

inline double clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

// The bumps: cosine, peak 1/8 at 0.1 (a >= 0) or 0.6; quadratic, peak 1 at 0.25 or 0.5.
inline double cosBump(double a, double t)
{
    const double peak = a >= 0 ? 0.1 : 0.6;
    const double c = t <= peak ? 1 - t / peak : (t - peak) / (1 - peak);
    return std::cos(c * M_PI / 2) / 8;
}

inline double quadBump(double a, double t)
{
    if (a < 0)
        return 1 - 4 * (t - 0.5) * (t - 0.5);
    const double u = t <= 0.25 ? 1 - 4 * t : (t - 0.25) / 0.75;
    return 1 - u * u;
}

// One channel of RGB (or an ink complement) x in [0, 1] through the colour balance.
inline double balanced(const std::array<int, 9>& p, bool preserve, int i, double x)
{
    double s[3], m[3], h[3];
    for (int c = 0; c < 3; ++c) {
        s[c] = p[size_t(c)] / 100.0;
        m[c] = p[size_t(3 + c)] / 100.0;
        h[c] = p[size_t(6 + c)] / 100.0;
    }
    double lo, hi, a;
    if (!preserve) {
        lo = s[i] < 0 ? -0.4 * s[i] : 0;
        hi = h[i] >= 0 ? 1 - 0.4 * h[i] : 1;
        a = 2 * m[i] + s[i] + h[i];
    } else {
        lo = 0.4 * (*std::max_element(s, s + 3) - s[i]);
        hi = 1 - 0.4 * (h[i] - *std::min_element(h, h + 3));
        const int k = int(std::max_element(m, m + 3) - m); // the first of equal largest
        const double mn = std::min(m[(k + 1) % 3], m[(k + 2) % 3]);
        a = i == k ? m[k] - mn : 2 * m[i] - mn - m[k];
    }
    lo = std::min(lo, hi);
    if (x <= lo)
        return 0;
    if (x >= hi)
        return 1;
    const double t = (x - lo) / (hi - lo);
    return clamp01(preserve ? quadBump(a, t) / 8 * a + t : a * cosBump(a, t) + t);
}

// How many pixels of the region a check saw, and how many were not exact.
struct RegionCheck
{
    int pixels = 0, off = 0;
};

// A routine's destination (zeros before) from a source of value over twoRects(): outside the
// region channels m.first and 13 are still 0; inside, 13 holds value's 9 and every colour channel
// lies within tol of want(the pixel's source samples of the model).
template <class Want>
void checkRegion(const Orvex::DataStorage::PixelPlane& destination, const Model& m, const EngineTest::Value& value,
                 double tol, Want want, RegionCheck& check)
{
    std::vector<std::vector<double>> out;
    for (int c = 0; c < m.count; ++c)
        out.push_back(EngineTest::samplesOf(destination, m.first + c));
    const auto alpha = EngineTest::samplesOf(destination, 13);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y * kWidth + x);
            if (!inRegion(x, y)) {
                ASSERT_EQ(out[0][i], 0) << "outside the region at " << x << "," << y;
                ASSERT_EQ(alpha[i], 0);
                continue;
            }
            ASSERT_EQ(alpha[i], 9) << "channel 13 is copied over the region";
            std::vector<double> in;
            for (int c = 0; c < m.count; ++c)
                in.push_back(value(m.first + c, x, y));
            const std::vector<double> w = want(in);
            ++check.pixels;
            bool exact = true;
            for (int c = 0; c < m.count; ++c) {
                ASSERT_NEAR(out[size_t(c)][i], w[size_t(c)], tol)
                    << "channel " << m.first + c << " at " << x << "," << y << " from " << in[size_t(c)];
                exact = exact && out[size_t(c)][i] == w[size_t(c)];
            }
            check.off += !exact;
        }
}

// A routine apply(source, destination) over one plane, over two planes, and on sets it leaves
// alone (grey, RGB with a further colour channel: nothing written, channel 13 included).
template <class Apply>
void expectOnePlaneAsTwo(Apply apply, const EngineTest::Value& value, int type)
{
    using Orvex::DataStorage::PixelPlane;
    for (const Model& m : kModels) {
        const PixelPlane source = EngineTest::planeOf(m.mask, type, kWidth, kHeight, value);
        PixelPlane two = EngineTest::planeOf(m.mask, type, kWidth, kHeight, value);
        apply(source, two);
        PixelPlane one = EngineTest::planeOf(m.mask, type, kWidth, kHeight, value);
        apply(one, one);
        for (int c = 0; c < m.count; ++c)
            EXPECT_EQ(EngineTest::samplesOf(one, m.first + c), EngineTest::samplesOf(two, m.first + c)) << m.first + c;
        EXPECT_EQ(EngineTest::samplesOf(source, m.first),
                  EngineTest::samplesOf(EngineTest::planeOf(m.mask, type, kWidth, kHeight, value), m.first))
            << "the source is only read";
    }
    for (unsigned mask : {0x2002u, 0x203Cu}) {
        const PixelPlane source = EngineTest::planeOf(mask, type, kWidth, kHeight, value);
        PixelPlane destination =
            EngineTest::planeOf(mask, type, kWidth, kHeight, [](Orvex::DataStorage::ChannelId, int, int) { return 0.0; });
        apply(source, destination);
        for (Orvex::DataStorage::ChannelIdIterator it(mask); !it.atEnd(); ++it)
            for (double v : EngineTest::samplesOf(destination, *it))
                ASSERT_EQ(v, 0) << "channel " << *it;
    }
}

} // namespace TilePattern
