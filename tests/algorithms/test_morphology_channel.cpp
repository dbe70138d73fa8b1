#include "algorithms/morphology/CircleFilter.h"
#include "algorithms/morphology/DiscFilter.h"
#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"

#include "morphology_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace ds = Orvex::DataStorage;
using Orvex::IRect;
using Orvex::ISize;
using Orvex::RectRegion;

namespace {

using namespace MorphologyTest;

template <typename T>
constexpr int channelType()
{
    return std::is_same_v<T, std::uint8_t>    ? ds::ChannelU8
           : std::is_same_v<T, std::uint16_t> ? ds::ChannelU16
                                                : ds::ChannelF32;
}

template <typename T>
std::vector<T> randomSamples(std::mt19937& rng, int n, bool mask)
{
    std::vector<T> v(static_cast<std::size_t>(n));
    const T hi = std::is_floating_point_v<T> ? T(1) : std::numeric_limits<T>::max();
    if (mask) {
        std::uniform_int_distribution<int> d(0, 999);
        const int density = std::uniform_int_distribution<int>(1, 40)(rng);
        for (auto& x : v)
            x = d(rng) < density ? hi : T(0);
    } else if constexpr (std::is_floating_point_v<T>) {
        std::uniform_real_distribution<float> d(0.f, 1.f);
        for (auto& x : v)
            x = d(rng);
    } else {
        std::uniform_int_distribution<int> d(0, int(hi));
        for (auto& x : v)
            x = T(d(rng));
    }
    return v;
}

// Disc maximum or minimum at (x, y), the channel's edge samples standing in beyond its edges.
template <typename T, bool Max>
T bruteForceAt(const std::vector<T>& in, int w, int h, int x, int y, const std::vector<Offset>& window)
{
    T best = in[std::size_t(y) * w + x];
    for (const Offset& o : window) {
        const int xx = std::clamp(x + o.first, 0, w - 1), yy = std::clamp(y + o.second, 0, h - 1);
        const T v = in[std::size_t(yy) * w + xx];
        best = Max ? std::max(best, v) : std::min(best, v);
    }
    return best;
}

template <typename T, bool Max>
void filter(int radius, const ds::DataChannel& src, ds::DataChannel& dst, RectRegion& area, ds::ProgressData* p = nullptr)
{
    if (Max)
        ds::maxFilterCircle(radius, src, dst, area, p);
    else
        ds::minFilterCircle(radius, src, dst, area, p);
}

// Inside one megatile the bounding rectangle of the area is filtered and written, in place or
// into another channel; nothing else changes.
template <typename T, bool Max>
void checkChannelAgainstBruteForce(const char* typeName)
{
    std::mt19937 rng(1234);
    const int type = channelType<T>();
    for (int radius = 0; radius <= 30; ++radius) {
        const std::vector<Offset> window = discWindow(radius);
        const int w = std::uniform_int_distribution<int>(1, 150)(rng);
        const int h = std::uniform_int_distribution<int>(1, 140)(rng);
        const std::vector<T> in = randomSamples<T>(rng, w * h, radius % 2 == 0);
        ds::DataChannel source(ISize(w, h), type);
        writeAll(source, in);

        // Two rectangles, one of them possibly reaching out of the channel.
        RectRegion area;
        for (int i = 0; i < 2; ++i) {
            std::uniform_int_distribution<int> px(-20, w + 10), py(-20, h + 10);
            const int x0 = px(rng), y0 = py(rng);
            area.add(IRect(x0, y0, x0 + std::uniform_int_distribution<int>(1, w)(rng),
                           y0 + std::uniform_int_distribution<int>(1, h)(rng)));
        }
        // One megatile: the bounds of the area's part inside the channel are written.
        RectRegion inside = area;
        inside.intersect(source.rect());
        const IRect written = inside.boundingRect();

        ds::DataChannel separate(ISize(w, h), type);
        const T sentinel = T(7);
        separate.fillRect(separate.rect(), &sentinel);
        ds::DataChannel inPlace(source);
        RectRegion areaCopy = area;
        filter<T, Max>(radius, source, separate, area, nullptr);
        filter<T, Max>(radius, inPlace, inPlace, areaCopy, nullptr);
        const std::vector<T> got = readAll<T>(separate), gotInPlace = readAll<T>(inPlace);
        EXPECT_EQ(readAll<T>(source), in) << "the source changed";

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                bool inArea = false;
                for (const IRect& r : area)
                    inArea |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                const bool inBounds = x >= written.left && x < written.right && y >= written.top && y < written.bottom;
                T want, wantInPlace;
                if (radius == 0) {
                    // A plain copy of the area's own rectangles.
                    want = inArea ? in[i] : sentinel;
                    wantInPlace = in[i];
                } else if (inBounds) {
                    want = wantInPlace = bruteForceAt<T, Max>(in, w, h, x, y, window);
                } else {
                    want = sentinel;
                    wantInPlace = in[i];
                }
                if (got[i] != want || gotInPlace[i] != wantInPlace) {
                    ADD_FAILURE() << typeName << (Max ? " max" : " min") << " radius " << radius << " " << w << "x"
                                  << h << " at (" << x << "," << y << "): got " << double(got[i]) << " / in place "
                                  << double(gotInPlace[i]) << ", want " << double(want) << " / "
                                  << double(wantInPlace);
                    return;
                }
            }
    }
}

TEST(MorphologyCircleFilter, EqualsBruteForceDiscMinMaxOnChannels)
{
    checkChannelAgainstBruteForce<std::uint8_t, true>("u8");
    checkChannelAgainstBruteForce<std::uint8_t, false>("u8");
    checkChannelAgainstBruteForce<std::uint16_t, true>("u16");
    checkChannelAgainstBruteForce<std::uint16_t, false>("u16");
    checkChannelAgainstBruteForce<float, true>("float");
    checkChannelAgainstBruteForce<float, false>("float");
}

// Megatile seams do not show: an area 1600 wide is done as two columns of 800 and gives the
// same samples as the disc filter of the whole channel (radii whose window reaches no further
// than the radius).
TEST(MorphologyCircleFilter, MegatileSeamsDoNotShow)
{
    std::mt19937 rng(5);
    const int w = 1600, h = 96;
    const std::vector<std::uint8_t> in = randomSamples<std::uint8_t>(rng, w * h, true);
    ds::DataChannel source(ISize(w, h), ds::ChannelU8);
    writeAll(source, in);
    for (int radius : {2, 9, 25}) {
        const std::vector<Offset> window = discWindow(radius);
        ds::DataChannel dst(ISize(w, h), ds::ChannelU8);
        RectRegion area(source.rect());
        ds::maxFilterCircle(radius, source, dst, area, nullptr);
        const std::vector<std::uint8_t> got = readAll<std::uint8_t>(dst);
        for (int y = 0; y < h; ++y)
            for (int x = 760; x < 840; ++x)
                ASSERT_EQ(got[std::size_t(y) * w + x], (bruteForceAt<std::uint8_t, true>(in, w, h, x, y, window)))
                    << "radius " << radius << " at " << x << "," << y;
        // The rest against the buffer filter of the whole channel.
        std::vector<std::uint8_t> whole = in;
        ds::DiscFilter<std::uint8_t, ds::fmax<std::uint8_t>>(radius).apply({w, h}, whole.data(), nullptr);
        ASSERT_EQ(got, whole) << "radius " << radius;
    }
}

// What is written per megatile is the bounding rectangle of the area's part in it: an L-shaped
// area 1535 wide is one megatile, 1536 wide two, and then the corner between the L's arms is left.
TEST(MorphologyCircleFilter, MegatilesWriteTheBoundsOfTheirPart)
{
    for (int width : {1535, 1536}) {
        ds::DataChannel source(ISize(1600, 80), ds::ChannelU8), dst(ISize(1600, 80), ds::ChannelU8);
        const std::uint8_t one = 1, nine = 9;
        source.fillRect(source.rect(), &one);
        const std::uint8_t bright = 200;
        source.fillRect(IRect(1000, 40, 1001, 41), &bright);  // not uniform, so filtered
        dst.fillRect(dst.rect(), &nine);
        RectRegion area;
        area.add(IRect(0, 0, width, 10));
        area.add(IRect(0, 10, 10, 70));
        ds::maxFilterCircle(2, source, dst, area, nullptr);
        std::uint8_t corner = 0, arm = 0;
        ds::getData(dst, IRect(1000, 50, 1001, 51), &corner, 1);
        ds::getData(dst, IRect(5, 60, 6, 61), &arm, 1);
        EXPECT_EQ(arm, 1) << width;
        EXPECT_EQ(corner, width == 1535 ? 1 : 9) << width;
    }
}

// Flat context is not filtered: the piece is copied with whole aligned tiles shared.
TEST(MorphologyCircleFilter, UniformContextIsCopiedAndShared)
{
    ds::DataChannel source(ISize(300, 200), ds::ChannelU16), dst(ISize(300, 200), ds::ChannelU16);
    const std::uint16_t v = 4242, other = 1;
    source.fillRect(source.rect(), &v);
    dst.fillRect(dst.rect(), &other);
    RectRegion area(IRect(64, 64, 192, 192));
    ds::minFilterCircle(20, source, dst, area, nullptr);
    const std::vector<std::uint16_t> got = readAll<std::uint16_t>(dst);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(got[std::size_t(y) * 300 + x], (x >= 64 && x < 192 && y >= 64 && y < 192) ? v : other);
    for (int ty = 1; ty < 3; ++ty)
        for (int tx = 1; tx < 3; ++tx) {
            const int n = source.tileNumber(tx, ty);
            EXPECT_TRUE(dst.tileAt(n) == source.tileAt(n)) << "tile " << tx << "," << ty;
        }
}

// Unsupported types, mismatched destinations and empty areas write nothing; a radius of 0 or
// less still copies the area whatever the type.
TEST(MorphologyCircleFilter, NothingToDo)
{
    const double a = 0.25, b = 0.75;
    ds::DataChannel source(ISize(90, 70), ds::ChannelF64), dst(ISize(90, 70), ds::ChannelF64);
    source.fillRect(source.rect(), &a);
    const double spot = 1.0;
    source.fillRect(IRect(10, 10, 11, 11), &spot);
    dst.fillRect(dst.rect(), &b);
    RectRegion area(IRect(0, 0, 50, 50));
    ds::maxFilterCircle(3, source, dst, area, nullptr);
    EXPECT_TRUE(dst.isUniformAll(nullptr));
    ds::maxFilterCircle(-5, source, dst, area, nullptr);
    double got = 0;
    ds::getData(dst, IRect(10, 10, 11, 11), &got, sizeof got);
    EXPECT_EQ(got, 1.0);
    ds::getData(dst, IRect(60, 60, 61, 61), &got, sizeof got);
    EXPECT_EQ(got, b);

    ds::DataChannel u8(ISize(90, 70), ds::ChannelU8), smaller(ISize(80, 70), ds::ChannelU8);
    ds::DataChannel wider(ISize(90, 70), ds::ChannelU16);
    const std::uint8_t x = 3, y = 5;
    const std::uint16_t y16 = 5;
    u8.fillRect(IRect(20, 20, 21, 21), &x);
    smaller.fillRect(smaller.rect(), &y);
    wider.fillRect(wider.rect(), &y16);
    RectRegion all(u8.rect());
    ds::maxFilterCircle(4, u8, smaller, all, nullptr);
    ds::maxFilterCircle(4, u8, wider, all, nullptr);
    EXPECT_TRUE(smaller.isUniformAll(nullptr));
    EXPECT_TRUE(wider.isUniformAll(nullptr));

    ds::DataChannel target(ISize(90, 70), ds::ChannelU8);
    target.fillRect(target.rect(), &y);
    RectRegion empty, outside(IRect(100, 100, 200, 200));
    ds::ProgressData progress;
    ds::maxFilterCircle(4, u8, target, empty, &progress);
    ds::maxFilterCircle(4, u8, target, outside, &progress);
    EXPECT_TRUE(target.isUniformAll(nullptr));
    EXPECT_EQ(progress.value(), 0.0);

    // In place with radius 0: unchanged.
    RectRegion some(IRect(0, 0, 40, 40));
    ds::minFilterCircle(0, u8, u8, some, nullptr);
    std::uint8_t s = 0;
    ds::getData(u8, IRect(20, 20, 21, 21), &s, 1);
    EXPECT_EQ(s, x);
}

// Progress reaches 1 over a whole run. A cancel inside the second megatile leaves the first
// written and the second as it was.
TEST(MorphologyCircleFilter, ProgressAndCancelBetweenMegatiles)
{
    std::mt19937 rng(6);
    const int w = 1600, h = 100;
    const std::vector<std::uint8_t> in = randomSamples<std::uint8_t>(rng, w * h, false);
    ds::DataChannel source(ISize(w, h), ds::ChannelU8);
    writeAll(source, in);
    {
        ds::DataChannel dst(ISize(w, h), ds::ChannelU8);
        RectRegion area(source.rect());
        ds::ProgressData progress;
        ds::maxFilterCircle(1, source, dst, area, &progress);
        EXPECT_NEAR(progress.value(), 1.0, 1e-9);
        EXPECT_EQ(progress.levelDepth(), 0);
    }
    {
        ds::DataChannel dst(ISize(w, h), ds::ChannelU8);
        const std::uint8_t zero = 0;
        dst.fillRect(dst.rect(), &zero);
        RectRegion area(source.rect());
        // Radius 1: octagon L0 = 1, padding 1; the first megatile reads 801 x 100 samples, so its
        // four passes walk ph + pw + 2 (pw + ph - 1) lines of the 803 x 102 padded buffer.
        const int pw = 803, ph = 102;
        CancellingProgress progress;
        progress.cancelAt = ph + pw + 2 * (pw + ph - 1) + 10;
        ds::maxFilterCircle(1, source, dst, area, &progress);
        EXPECT_TRUE(progress.IsCanceled());
        const std::vector<std::uint8_t> got = readAll<std::uint8_t>(dst);
        std::vector<std::uint8_t> whole = in;
        ds::DiscFilter<std::uint8_t, ds::fmax<std::uint8_t>>(1).apply({w, h}, whole.data(), nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(got[std::size_t(y) * w + x], x < 800 ? whole[std::size_t(y) * w + x] : 0) << x << "," << y;
        EXPECT_EQ(progress.levelDepth(), 0);
    }
}

} // namespace
