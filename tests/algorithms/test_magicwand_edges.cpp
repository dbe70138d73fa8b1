#include "algorithms/region/MagicWand.h"
#include "region_test_support.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The magic wand at the edges of its input: planes one pixel wide or high, seeds in corners,
// tolerances 0 and 255, float samples that are not numbers or infinite, alpha in the channel
// mask and a mask that already holds a selection. The oracle is a flood fill written here from
// the rule: a pixel matches when in every channel |sample - seed| <= tolerance (equal samples
// always match, and a NaN matches nothing, not even itself).

namespace ds = Orvex::DataStorage;
namespace ids = ds::ChannelIds;
using Orvex::IPoint;
using Orvex::IRect;
using Orvex::ISize;
using RegionTest::Bytes;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using RegionTest::readMask;

// Samples on the 0..1 scale, stored in the plane's type; channel k of pixel i is data[k][i].
struct Samples
{
    int w, h;
    std::vector<ds::ChannelId> ids;
    std::vector<std::vector<double>> data;
};

double stored(double v, ds::ChannelType type)
{
    if (type == ds::ChannelU8)
        return std::floor(v * 255 + 0.5);
    if (type == ds::ChannelU16)
        return std::floor(v * 65535 + 0.5);
    return double(float(v));
}

ds::PixelPlane makePlane(const Samples& s, ds::ChannelType type)
{
    unsigned mask = 0;
    for (ds::ChannelId id : s.ids)
        mask |= ds::channelBit(id);
    ds::PixelPlane p(mask, type, ISize(s.w, s.h));
    for (size_t k = 0; k < s.ids.size(); ++k) {
        ds::DataChannel& c = *p.channelRW(s.ids[k]);
        const size_t n = size_t(s.w) * size_t(s.h);
        std::vector<uint8_t> u8(n);
        std::vector<uint16_t> u16(n);
        std::vector<float> f(n);
        for (size_t i = 0; i < n; ++i) {
            const double v = stored(s.data[k][i], type);
            u8[i] = uint8_t(type == ds::ChannelU8 ? v : 0);
            u16[i] = uint16_t(type == ds::ChannelU16 ? v : 0);
            f[i] = float(v);
        }
        const void* src = type == ds::ChannelU8 ? static_cast<const void*>(u8.data())
                          : type == ds::ChannelU16 ? static_cast<const void*>(u16.data())
                                                   : static_cast<const void*>(f.data());
        ds::setData(c, c.rect(), src, unsigned(s.w * c.elementSize()));
    }
    return p;
}

// The allowed difference in the stored scale of the type.
double allowed(int tolerance, ds::ChannelType type)
{
    if (type == ds::ChannelU8)
        return tolerance & 255;
    if (type == ds::ChannelU16)
        return uint16_t(uint32_t(tolerance) * 257u);
    return double(float(tolerance) / 255.0f);
}

bool within(double seed, double v, double tol, ds::ChannelType type)
{
    if (seed == v)
        return true;
    const double d = type == ds::ChannelF32 ? double(std::fabs(float(seed) - float(v))) : std::fabs(seed - v);
    return d <= tol;  // false for NaN
}

Bytes oracle(const Samples& s, ds::ChannelType type, const std::vector<size_t>& channels, const IPoint& seed,
             int tolerance, bool contiguous, IRect& result)
{
    const int w = s.w, h = s.h;
    Bytes m(size_t(w) * size_t(h), 0);
    // The seed pixel, ending on the last int for a seed there.
    const auto end = [](int v) { return int(std::min<long long>(v + 1LL, std::numeric_limits<int>::max())); };
    result = IRect(seed.x, seed.y, end(seed.x), end(seed.y));
    if (seed.x < 0 || seed.y < 0 || seed.x >= w || seed.y >= h)
        return m;
    const double tol = allowed(tolerance, type);
    auto matches = [&](int x, int y) {
        for (size_t k : channels)
            if (!within(stored(s.data[k][size_t(seed.y * w + seed.x)], type),
                        stored(s.data[k][size_t(y * w + x)], type), tol, type))
                return false;
        return true;
    };
    if (!contiguous) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (matches(x, y)) {
                    m[size_t(y * w + x)] = 255;
                    result.unite(IRect(x, y, x + 1, y + 1));
                }
        return m;
    }
    RegionTest::floodFill(m, w, IRect(0, 0, w, h), seed, result, matches);
    return m;
}

// Blocks of a few levels with speckles, so that regions, walls and uniform tiles all occur;
// with specials, float planes also get NaN, +inf and -inf pixels and a uniform NaN tile.
Samples pattern(int w, int h, std::vector<ds::ChannelId> channelIds, unsigned seed, bool specials)
{
    std::mt19937 rng(seed);
    Samples s{w, h, channelIds, {}};
    const size_t n = size_t(w) * size_t(h);
    for (size_t k = 0; k < channelIds.size(); ++k) {
        std::vector<double> c(n, 0.4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double level = 0.2 * double(((x / 23) + (y / 17) * 3 + int(k)) % 4);
                c[size_t(y * w + x)] = rng() % 11 ? level : level + 0.01 * double(rng() % 12);
            }
        if (specials) {
            for (size_t i = 0; i < n; ++i) {
                const unsigned r = rng() % 40;
                if (r == 0)
                    c[i] = double(kNaN);
                else if (r == 1)
                    c[i] = double(kInf);
                else if (r == 2)
                    c[i] = -double(kInf);
            }
            if (w >= 128 && h >= 64)
                for (int y = 0; y < 64; ++y)
                    for (int x = 64; x < 128; ++x)
                        c[size_t(y * w + x)] = double(kNaN);
        }
        s.data.push_back(c);
    }
    return s;
}

std::string describe(ds::ChannelType type, int w, int h, const IPoint& seed, int tol, bool contiguous)
{
    return "type " + std::to_string(type) + " " + std::to_string(w) + "x" + std::to_string(h) + " seed (" +
           std::to_string(seed.x) + ", " + std::to_string(seed.y) + ") tolerance " + std::to_string(tol) +
           (contiguous ? " contiguous" : " global");
}

void expectLikeOracle(const Samples& s, ds::ChannelType type, unsigned channelMask, const std::vector<size_t>& tested,
                      const IPoint& seed, int tol, bool contiguous)
{
    const std::string what = describe(type, s.w, s.h, seed, tol, contiguous);
    const ds::PixelPlane plane = makePlane(s, type);
    IRect want;
    const Bytes expected = oracle(s, type, tested, seed, tol, contiguous, want);
    ds::DataChannel mask(plane.size(), ds::ChannelU8);
    const uint8_t old = 77;  // an earlier selection: cleared first
    mask.fillRect(mask.rect(), &old);
    IRect bounds;
    const IRect got = ds::magicWandSelect(mask, plane, channelMask, seed, tol, contiguous, false, 0, bounds);
    EXPECT_EQ(bounds, IRect(0, 0, s.w, s.h)) << what;
    EXPECT_EQ(got, want) << what;
    const Bytes m = readMask(mask);
    int wrong = 0;
    for (size_t i = 0; i < m.size() && wrong < 5; ++i)
        if (m[i] != expected[i]) {
            ++wrong;
            ADD_FAILURE() << what << ": at (" << int(i) % s.w << ", " << int(i) / s.w << ") " << int(m[i]) << " not "
                          << int(expected[i]);
        }
}

} // namespace

// Thin and tiny planes with seeds in every corner, at tolerances 0, small and 255.
TEST(MagicWandEdges, ThinPlanesAndCornerSeeds)
{
    struct Shape
    {
        int w, h;
    };
    const std::vector<Shape> shapes = {{1, 1}, {1, 70}, {70, 1}, {1, 200}, {200, 1}, {64, 1}, {130, 67}};
    const std::vector<ds::ChannelType> types = {ds::ChannelU8, ds::ChannelU16, ds::ChannelF32};
    unsigned round = 0;
    for (const Shape& sh : shapes) {
        const Samples s = pattern(sh.w, sh.h, {ids::Red, ids::Green, ids::Blue}, 5 + round, false);
        const std::vector<IPoint> seeds = {{0, 0}, {sh.w - 1, 0}, {0, sh.h - 1}, {sh.w - 1, sh.h - 1}};
        for (ds::ChannelType type : types)
            for (const IPoint& seed : seeds)
                for (int tol : {0, 3, 255})
                    for (bool contiguous : {true, false})
                        expectLikeOracle(s, type, 0x1c, {0, 1, 2}, seed, tol, contiguous);
        ++round;
    }
}

// Float samples that are not finite: a NaN differs from everything, infinities match only
// themselves within any finite tolerance; tiles uniform in NaN take the uniform-tile path.
TEST(MagicWandEdges, FloatSpecialValues)
{
    const Samples s = pattern(150, 90, {ids::Gray}, 17, true);
    std::vector<IPoint> seeds = {{0, 0}, {149, 89}, {70, 10}};  // (70, 10) lies in the NaN tile
    for (int i = 0; i < 150 * 90; ++i) {
        const double v = s.data[0][size_t(i)];
        if (v == double(kInf) || v == -double(kInf)) {
            seeds.emplace_back(i % 150, i / 150);
            break;
        }
    }
    for (const IPoint& seed : seeds)
        for (int tol : {0, 40, 255})
            for (bool contiguous : {true, false})
                expectLikeOracle(s, ds::ChannelF32, ds::channelBit(ids::Gray), {0}, seed, tol, contiguous);
}

// Alpha is tested when the channel mask names it, and left out by the colour-only entry.
TEST(MagicWandEdges, AlphaInTheChannelMask)
{
    Samples s = pattern(100, 80, {ids::Gray, ids::Alpha}, 23, false);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            s.data[1][size_t(y * 100 + x)] = x < 50 ? 1.0 : 0.0;
    const unsigned withAlpha = ds::channelBit(ids::Gray) | ds::channelBit(ids::Alpha);
    for (ds::ChannelType type : {ds::ChannelU8, ds::ChannelU16, ds::ChannelF32})
        for (bool contiguous : {true, false}) {
            expectLikeOracle(s, type, withAlpha, {0, 1}, IPoint(10, 10), 255, contiguous);
            expectLikeOracle(s, type, ds::channelBit(ids::Gray), {0}, IPoint(10, 10), 255, contiguous);

            const ds::PixelPlane plane = makePlane(s, type);
            ds::DataChannel mask;
            IRect b;
            EXPECT_EQ(ds::magicWandSelectColor(mask, plane, IPoint(10, 10), 255, contiguous, false, 0, b),
                      IRect(0, 0, 100, 80));
        }
}

// Seeds off the plane select nothing and leave only zeros, whatever the mask held.
TEST(MagicWandEdges, SeedsOutsideThePlane)
{
    const Samples s = pattern(70, 1, {ids::Gray}, 3, false);
    for (ds::ChannelType type : {ds::ChannelU8, ds::ChannelU16, ds::ChannelF32})
        for (const IPoint& seed : {IPoint(-1, 0), IPoint(70, 0), IPoint(0, 1), IPoint(0, -1), IPoint(1 << 30, 0),
                                   IPoint(INT_MAX, 0), IPoint(0, INT_MAX), IPoint(INT_MIN, INT_MAX)})
            for (bool contiguous : {true, false})
                expectLikeOracle(s, type, ds::channelBit(ids::Gray), {0}, seed, 255, contiguous);
}

// The soft edge grades a ring pixel by its worst channel; a NaN or infinite sample there is as
// unlike the seed as can be (raw 251), never as like it. Raw values: 1 + int(250 d), graded
// 255 - floor((raw - lo) * 255 / (hi - lo)).
TEST(MagicWandEdges, SoftEdgeRingOfSpecialFloats)
{
    struct Case
    {
        const char* what;
        float left, up;  // the ring pixels left of and above the seed; the rest of the ring is 0.2
        uint8_t wantLeft, wantUp, wantRest;
    };
    // Right of the seed 0.1 (raw 26, the most alike: 255); the rest 0.2 (raw 51).
    const Case cases[] = {
        {"NaN and infinity", kNaN, kInf, 0, 0, 227},  // lo 26, hi 251
        {"NaN and -infinity", kNaN, -kInf, 0, 0, 227},
        {"finite only", 0.3f, 0.2f, 0, 128, 128},  // lo 26, hi 76: 51 -> 255 - 127
    };
    for (const Case& c : cases) {
        Samples s{10, 10, {ids::Gray}, {std::vector<double>(100, 0.2)}};
        s.data[0][size_t(5 * 10 + 5)] = 0.0;
        s.data[0][size_t(5 * 10 + 6)] = 0.1;
        s.data[0][size_t(5 * 10 + 4)] = double(c.left);
        s.data[0][size_t(4 * 10 + 5)] = double(c.up);
        const ds::PixelPlane plane = makePlane(s, ds::ChannelF32);
        ds::DataChannel mask;
        IRect b;
        EXPECT_EQ(ds::magicWandSelectColor(mask, plane, IPoint(5, 5), 0, true, true, 0, b), IRect(4, 4, 7, 7)) << c.what;
        const Bytes m = readMask(mask);
        EXPECT_EQ(m[size_t(5 * 10 + 5)], 255) << c.what;
        EXPECT_EQ(m[size_t(5 * 10 + 6)], 255) << c.what;
        EXPECT_EQ(m[size_t(5 * 10 + 4)], c.wantLeft) << c.what;
        EXPECT_EQ(m[size_t(4 * 10 + 5)], c.wantUp) << c.what;
        EXPECT_EQ(m[size_t(6 * 10 + 6)], c.wantRest) << c.what;
    }
}
