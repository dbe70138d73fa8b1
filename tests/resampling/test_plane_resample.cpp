// Plane rectangle resampling, plain and weighted by alpha, against a brute-force nearest mapping.

#include "algorithms/resampling/PlaneResample.h"

#include "../algorithms/test_datapyramid_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PyramidTest;

namespace {

// One bit per channel. Planes are built from such masks and ChannelIdIterator walks them, so a
// loop over RGB visits the colours and leaves alpha out.
constexpr unsigned RGB = channelBit(ChannelIds::Red) | channelBit(ChannelIds::Green) | channelBit(ChannelIds::Blue);
constexpr unsigned RGBA = RGB | channelBit(ChannelIds::Alpha);

// Source index of destination index d: the centre mapping in single precision, halves away from 0.
int nearest(int d, int dstLeft, int dstLen, int srcLeft, int srcLen)
{
    // With 60 destination columns from 130 source columns starting at 10, the first column gives
    // 0.5 * 130 / 60 - 0.5 = 0.583, which rounds to 1 and so to source column 11. When enlarging,
    // v can be negative but stays above -0.5, so it rounds to 0 and never leaves the source on the
    // left. The arithmetic stays in float because double could put a value near a half on the
    // other side and choose the neighbouring sample.
    const float v = (float(d - dstLeft) + 0.5f) * (float(srcLen) / float(dstLen)) - 0.5f;
    return srcLeft + int(v >= 0.f ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f));
}

template <typename T>
T fullScale()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 255;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 65535;
    else
        return T(1);
}

// Gives every channel of the mask the same value, alpha included, so a plane that was left alone
// can be recognised later with a single uniformlyEquals call.
template <typename T>
PixelPlane filledPlane(unsigned mask, ISize size, T value)
{
    PixelPlane p(mask, typeOf<T>(), size);
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it)
        p.channel(*it)->fillRect(p.rect(), &value);
    return p;
}

// Each channel must be uniform over r and its common value must be the expected one; the first
// channel that fails ends the check.
template <typename T>
bool uniformlyEquals(const PixelPlane& p, const IRect& r, T value)
{
    for (ChannelIdIterator it(p.channelMask(ChannelMasks::AllIds)); !it.atEnd(); ++it) {
        T v{};
        if (!p.channel(*it)->isUniform(r, &v) || !(v == value))
            return false;
    }
    return true;
}

}  // namespace

TEST(PlaneResample, RefusalsAndEmptyAreasWriteNothing)
{
    // Source and destination hold different values, 9 and 77, so even one copied sample would
    // break the uniformity checks below.
    PixelPlane src = filledPlane<uint8_t>(RGBA, ISize(100, 80), 9);
    PixelPlane dst = filledPlane<uint8_t>(RGBA, ISize(60, 50), 77);
    const IRect all(0, 0, 60, 50);
    // Nothing to do counts as success: an empty source rectangle, an empty destination rectangle,
    // a source rectangle right of the 100-pixel-wide plane and a destination rectangle left of
    // column 0 all return true.
    EXPECT_TRUE(resamplePlaneRect(dst, all, src, IRect(10, 10, 10, 40), true));
    EXPECT_TRUE(resamplePlaneRect(dst, IRect(5, 5, 5, 5), src, src.rect(), true));
    EXPECT_TRUE(resamplePlaneRect(dst, all, src, IRect(200, 0, 300, 80), false));
    EXPECT_TRUE(resamplePlaneRect(dst, IRect(-20, 0, -1, 10), src, src.rect(), false));
    EXPECT_TRUE(uniformlyEquals<uint8_t>(dst, all, 77));

    // Source and destination are one plane here and the rectangles share the square from 40 to 50
    // on both axes, so writing would change samples still to be read. The call has to refuse; a
    // later test covers separate rectangles in one plane.
    EXPECT_FALSE(resamplePlaneRect(src, IRect(0, 0, 50, 50), src, IRect(40, 40, 90, 80), false));
    // The source's colour channels have no counterpart in this destination, although both planes
    // have alpha.
    PixelPlane gray = filledPlane<uint8_t>(channelBit(ChannelIds::Gray) | channelBit(ChannelIds::Alpha),
                                           ISize(60, 50), 77);
    EXPECT_FALSE(resamplePlaneRect(gray, all, src, src.rect(), true));
    // Same channels and size as dst, but 16-bit samples: no conversion between types takes place,
    // the call refuses.
    PixelPlane wide = filledPlane<uint16_t>(RGBA, ISize(60, 50), 77);
    EXPECT_FALSE(resamplePlaneRect(wide, all, src, src.rect(), false));
    // Both planes have exactly one channel of the same type, so only the channel id can cause this
    // refusal.
    PixelPlane alphaOnly = filledPlane<uint8_t>(channelBit(ChannelIds::Alpha), ISize(60, 50), 77);
    PixelPlane maskOnly = filledPlane<uint8_t>(channelBit(ChannelIds::Mask), ISize(60, 50), 77);
    EXPECT_FALSE(resamplePlaneRect(maskOnly, all, alphaOnly, alphaOnly.rect(), false));
    EXPECT_TRUE(uniformlyEquals<uint8_t>(gray, all, 77));
    EXPECT_TRUE(uniformlyEquals<uint16_t>(wide, all, 77));
    EXPECT_TRUE(uniformlyEquals<uint8_t>(maskOnly, all, 77));
    // The refused call within src must have left it alone as well.
    EXPECT_TRUE(uniformlyEquals<uint8_t>(src, src.rect(), 9));
}

// Every channel, alpha included, takes the nearest source sample; outside the rectangle nothing
// changes. Shrinking and enlarging, rectangles clipped by the planes.
TEST(PlaneResample, PlainPathIsNearestSampling)
{
    // The first two cases shrink on both axes and the third enlarges, 17 x 11 source pixels to 67
    // x 38. The last is cut by both planes: the destination becomes columns 0 to 50 and rows 20 to
    // 40, the source columns 130 to 150 and rows 70 to 90.
    struct Case
    {
        IRect dst, src;
    } cases[] = {{IRect(5, 3, 65, 38), IRect(10, 5, 140, 85)},
                 {IRect(0, 0, 70, 40), IRect(0, 0, 150, 90)},
                 {IRect(2, 1, 69, 39), IRect(100, 50, 117, 61)},
                 {IRect(-10, 20, 50, 60), IRect(130, 70, 170, 100)}};  // both clipped
    const ISize srcSize(150, 90), dstSize(70, 40);
    PixelPlane src(RGBA, ChannelU8, srcSize);
    std::vector<Image<uint8_t>> imgs;
    for (ChannelIdIterator it(RGBA); !it.atEnd(); ++it) {
        // Each channel gets its own seed, so samples taken from the wrong channel would show. The
        // images are stored in iteration order, which is how k finds them again below.
        imgs.push_back(randomImage<uint8_t>(srcSize.width, srcSize.height, 50 + unsigned(*it)));
        writeChannel(*src.channel(*it), imgs.back());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dst " << c.dst.left << "," << c.dst.top << " src " << c.src.left << ","
                                        << c.src.top);
        PixelPlane dst = filledPlane<uint8_t>(RGBA, dstSize, 77);
        ASSERT_TRUE(resamplePlaneRect(dst, c.dst, src, c.src, false));
        // The mapping is built from the clipped rectangles, not the requested ones. In the last
        // case the horizontal ratio is therefore 20 / 50, not 40 / 60.
        const IRect D = c.dst.intersected(dst.rect()), S = c.src.intersected(src.rect());
        int k = 0;
        for (ChannelIdIterator it(RGBA); !it.atEnd(); ++it, ++k) {
            const Image<uint8_t> got = readChannel<uint8_t>(*dst.channel(*it));
            for (int y = 0; y < dstSize.height; ++y)
                for (int x = 0; x < dstSize.width; ++x) {
                    // Pixels outside the clipped destination must still hold the fill value from
                    // filledPlane.
                    uint8_t want = 77;
                    if (D.contains(x, y))
                        want = imgs[size_t(k)].at(nearest(x, D.left, D.width(), S.left, S.width()),
                                                  nearest(y, D.top, D.height(), S.top, S.height()));
                    ASSERT_EQ(got.at(x, y), want) << "id " << *it << " at " << x << ", " << y;
                }
        }
    }
}

TEST(PlaneResample, UniformAlphaSkipsTheWeighting)
{
    PixelPlane src(RGBA, ChannelU8, ISize(130, 90));
    const uint8_t opaque = 255;
    // With alpha at 255 everywhere, a weighted call has to give exactly the plain nearest samples.
    src.channel(ChannelIds::Alpha)->fillRect(src.rect(), &opaque);
    const Image<uint8_t> red = randomImage<uint8_t>(130, 90, 61);
    writeChannel(*src.channel(ChannelIds::Red), red);
    PixelPlane dst = filledPlane<uint8_t>(RGBA, ISize(80, 70), 77);
    // D is 64 columns wide and S 128, so every column falls on a tie: column 3 maps to 0.5 * 2 -
    // 0.5 = 0.5, which rounds away from zero to source column 1. A different tie rule would shift
    // the whole image by one column.
    const IRect D(3, 4, 67, 68), S(0, 0, 128, 90);
    ASSERT_TRUE(resamplePlaneRect(dst, D, src, S, true));
    uint8_t a = 0;
    EXPECT_TRUE(dst.channel(ChannelIds::Alpha)->isUniform(D, &a));
    EXPECT_EQ(a, 255);
    // The columns right of D keep the old alpha.
    EXPECT_TRUE(dst.channel(ChannelIds::Alpha)->isUniform(IRect(67, 0, 80, 70), &a));
    EXPECT_EQ(a, 77);
    const Image<uint8_t> got = readChannel<uint8_t>(*dst.channel(ChannelIds::Red));
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 80; ++x) {
            const uint8_t want = D.contains(x, y) ? red.at(nearest(x, D.left, D.width(), S.left, S.width()),
                                                           nearest(y, D.top, D.height(), S.top, S.height()))
                                                  : 77;
            ASSERT_EQ(got.at(x, y), want) << x << ", " << y;
        }
}

// Colours under transparent source pixels never reach the destination: where the sampled alpha is
// 0 the destination keeps its colour, elsewhere it is the sampled colour, and alpha is sampled.
template <typename T>
void checkWeighted(unsigned seed)
{
    SCOPED_TRACE(testing::Message() << "type " << typeOf<T>());
    const ISize srcSize(200, 140), dstSize(90, 100);
    PixelPlane src(RGBA, typeOf<T>(), srcSize);
    Image<T> alpha = randomImage<T>(srcSize.width, srcSize.height, seed);
    // The zeroed block gives a wide area without any visible source pixel, and the diagonal
    // pattern mixes transparent and visible pixels closely everywhere else.
    for (int y = 0; y < srcSize.height; ++y)
        for (int x = 0; x < srcSize.width; ++x)
            if ((x < 128 && y < 64) || (x + y) % 3 == 0)  // a transparent tile and scattered holes
                alpha.at(x, y) = T(0);
    writeChannel(*src.channel(ChannelIds::Alpha), alpha);
    std::vector<Image<T>> colours;
    for (ChannelIdIterator it(RGB); !it.atEnd(); ++it) {
        colours.push_back(randomImage<T>(srcSize.width, srcSize.height, seed + unsigned(*it)));
        writeChannel(*src.channel(*it), colours.back());
    }
    const T old = std::is_integral_v<T> ? T(77) : T(0.3);
    PixelPlane dst = filledPlane<T>(RGBA, dstSize, old);
    // Both rectangles lie inside their planes, so no clipping is involved and D and S go into
    // nearest() unchanged. D leaves a margin on all four sides, where the old values are checked.
    const IRect D(4, 2, 86, 97), S(3, 1, 199, 137);
    ASSERT_TRUE(resamplePlaneRect(dst, D, src, S, true));

    const Image<T> gotAlpha = readChannel<T>(*dst.channel(ChannelIds::Alpha));
    int k = 0, transparent = 0;
    for (ChannelIdIterator it(RGB); !it.atEnd(); ++it, ++k) {
        const Image<T> got = readChannel<T>(*dst.channel(*it));
        for (int y = 0; y < dstSize.height; ++y)
            for (int x = 0; x < dstSize.width; ++x) {
                if (!D.contains(x, y)) {
                    ASSERT_EQ(got.at(x, y), old);
                    ASSERT_EQ(gotAlpha.at(x, y), old);
                    continue;
                }
                const int sx = nearest(x, D.left, D.width(), S.left, S.width());
                const int sy = nearest(y, D.top, D.height(), S.top, S.height());
                ASSERT_EQ(gotAlpha.at(x, y), alpha.at(sx, sy)) << x << ", " << y;
                // Decided by the alpha value and not by the pattern above, because the random
                // alpha image may hold zeros of its own.
                const bool clear = alpha.at(sx, sy) == T(0);
                transparent += clear;
                const T want = clear ? old : colours[size_t(k)].at(sx, sy);
                // Integer colours must match exactly and float colours within 1e-6. Alpha is
                // compared exactly for every type, since it is only sampled.
                if constexpr (std::is_integral_v<T>)
                    ASSERT_EQ(got.at(x, y), want) << "id " << *it << " at " << x << ", " << y;
                else
                    ASSERT_NEAR(double(got.at(x, y)), double(want), 1e-6) << "id " << *it << " at " << x << ", " << y;
            }
    }
    // Guards against a test that passes without meeting transparency. A transparent pixel is
    // counted once for each of the three colour channels, so the bound needs at least 334 such
    // pixels.
    EXPECT_GT(transparent, 1000);
}

TEST(PlaneResample, AlphaWeightedPathKeepsTransparentColoursOut)
{
    checkWeighted<uint8_t>(70);
    checkWeighted<uint16_t>(71);
    checkWeighted<float>(72);
}

TEST(PlaneResample, WithinOnePlaneWhenTheRectanglesAreApart)
{
    PixelPlane p(RGBA, ChannelU8, ISize(200, 100));
    const Image<uint8_t> red = randomImage<uint8_t>(200, 100, 81);
    writeChannel(*p.channel(ChannelIds::Red), red);
    // Alpha is uniform but not opaque, so the colours must come through unchanged at half
    // transparency too.
    const uint8_t half = 128;
    p.channel(ChannelIds::Alpha)->fillRect(p.rect(), &half);
    // S ends at column 100, where D begins: rectangles that touch without sharing a pixel are
    // accepted within one plane.
    const IRect S(0, 0, 100, 100), D(100, 0, 150, 50);
    ASSERT_TRUE(resamplePlaneRect(p, D, p, S, true));
    const Image<uint8_t> got = readChannel<uint8_t>(*p.channel(ChannelIds::Red));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // The expected values come from the image kept before the call, so this also proves
            // that the source half and the rest of the plane were not altered.
            const uint8_t want = D.contains(x, y) ? red.at(nearest(x, D.left, D.width(), S.left, S.width()),
                                                           nearest(y, D.top, D.height(), S.top, S.height()))
                                                  : red.at(x, y);
            ASSERT_EQ(got.at(x, y), want) << x << ", " << y;
        }
}

TEST(PlaneResample, CancelReturnsFalse)
{
    PixelPlane src(RGBA, ChannelU8, ISize(300, 200));
    // Random alpha keeps the weighted pass from being the uniform case tested above.
    writeChannel(*src.channel(ChannelIds::Alpha), randomImage<uint8_t>(300, 200, 90));
    PixelPlane dst(RGBA, ChannelU8, ISize(100, 100));
    for (bool weighted : {false, true}) {
        // Cancelled before the call, so both the plain and the weighted path must notice it
        // themselves. Each pass gets a fresh object.
        ProgressData progress;
        progress.Cancel();
        EXPECT_FALSE(resamplePlaneRect(dst, dst.rect(), src, src.rect(), weighted, &progress)) << weighted;
        EXPECT_EQ(progress.levelDepth(), 0) << "sub-stages closed on the way out";
    }
    ProgressData progress;
    // The same weighted call succeeds with a progress object that was not cancelled, which ties
    // the failures above to the cancellation alone. The stage depth must return to 0 on this way
    // out as well.
    EXPECT_TRUE(resamplePlaneRect(dst, dst.rect(), src, src.rect(), true, &progress));
    EXPECT_EQ(progress.levelDepth(), 0);
}
