/*
 * Checks contentBounds, which finds the smallest rectangle around the elements that differ from a
 * background, against a plain scan and on hand-made cases. The random part draws an image in a
 * vector, copies it into a channel and asks both sides about the same four rectangles. Seeds are
 * fixed, so a failing round comes back on the next run.
 */
#include "algorithms/region/ContentBounds.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace ds = Orvex::DataStorage;
using Orvex::IRect;
using Orvex::ISize;

namespace {

template <typename T>
bool differs(T a, T b)
{
    // A NaN differs from everything, itself included, so it counts as content even over a NaN
    // background.
    return !(a == b);
}

// Every element of the clipped rectangle compared with the background.
template <typename T>
IRect bruteForce(const std::vector<T>& img, int w, int h, IRect r, T bg)
{
    if (!r.isEmpty())
        r = IRect(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h));
    // Clipping can empty a rectangle that was not empty before, such as one wholly right of the
    // image.
    if (r.isEmpty())
        return IRect();
    // Starts inside out so that the first hit sets all four sides. With no hit it is returned as
    // it is: (10, 20, 110, 120) gives (110, 120, 10, 20).
    IRect b(r.right, r.bottom, r.left, r.top);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (differs(img[size_t(y * w + x)], bg)) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

template <typename T>
void runRandom(ds::ChannelType type, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int round = 0; round < 80; ++round) {
        const int w = 1 + int(rng() % 300), h = 1 + int(rng() % 260);
        // Every third round uses 7. The values drawn below, 3 and 5, differ from both backgrounds.
        const T bg = round % 3 ? T(0) : T(7);
        std::vector<T> img(size_t(w * h), bg);
        // A few sparse points, a filled block (whole uniform tiles) and nothing at all, by round.
        const int points = round % 5 == 0 ? 0 : int(rng() % 6);
        for (int k = 0; k < points; ++k)
            img[size_t(rng() % unsigned(w * h))] = T(3);
        if (round % 4 == 1) {
            // An unclipped span of 130 always holds a whole aligned 64-element tile, as 63 + 64 =
            // 127 fits in it.
            const int x0 = int(rng() % unsigned(w)), y0 = int(rng() % unsigned(h));
            for (int y = y0; y < std::min(h, y0 + 130); ++y)
                for (int x = x0; x < std::min(w, x0 + 130); ++x)
                    img[size_t(y * w + x)] = T(5);
        }
        ds::DataChannel c(ISize(w, h), type);
        ds::setData(c, c.rect(), img.data(), unsigned(w) * sizeof(T));
        for (int q = 0; q < 4; ++q) {
            IRect r;
            switch (q) {
            case 0: r = c.rect(); break;
            case 1: r = IRect(-10, -10, w + 10, h + 10); break;
            default: {
                // The corner may lie outside the image and either side may be 0, so empty and
                // fully clipped queries occur too.
                const int l = int(rng() % unsigned(w + 20)) - 10, t = int(rng() % unsigned(h + 20)) - 10;
                r = IRect(l, t, l + int(rng() % unsigned(w + 1)), t + int(rng() % unsigned(h + 1)));
            }
            }
            const IRect want = bruteForce(img, w, h, r, bg);
            // Leaving the background out must give the same result as passing zero.
            const IRect got = bg == T(0) && q == 0 ? ds::contentBounds(c, r) : ds::contentBounds(c, r, &bg);
            ASSERT_EQ(got, want) << "type " << type << " round " << round << " rect (" << r.left << ", " << r.top
                                 << ", " << r.right << ", " << r.bottom << ")";
        }
    }
}

} // namespace

TEST(ContentBounds, MatchesBruteForceForEveryType)
{
    runRandom<uint8_t>(ds::ChannelU8, 1);
    runRandom<uint16_t>(ds::ChannelU16, 2);
    runRandom<float>(ds::ChannelF32, 3);
    runRandom<double>(ds::ChannelF64, 4);
}

TEST(ContentBounds, EdgeCases)
{
    ds::DataChannel c(ISize(200, 150), ds::ChannelU8);
    EXPECT_EQ(ds::contentBounds(c, IRect(10, 20, 110, 120)), IRect(110, 120, 10, 20));  // background only
    EXPECT_EQ(ds::contentBounds(c, IRect(5, 5, 5, 50)), IRect());                        // empty
    EXPECT_EQ(ds::contentBounds(c, IRect(300, 0, 400, 50)), IRect());                    // outside
    const uint8_t one = 1;
    {
        // The accessor ends with this block, before the channel is read again.
        ds::DataChannel::TileReadWrite t(&c, 0);
        t.data()[0] = one;
    }
    EXPECT_EQ(ds::contentBounds(c, IRect(-10, -10, 210, 160)), IRect(0, 0, 1, 1));
    c.fillRect(IRect(64, 64, 128, 128), &one);  // a uniform tile: its whole block
    // The query cuts the tile's columns to 70..100 but keeps its rows 64..128; the element at (0,
    // 0) lies outside it.
    EXPECT_EQ(ds::contentBounds(c, IRect(70, 0, 100, 150)), IRect(70, 64, 100, 128));
    ds::DataChannel user(ISize(10, 10), 4);
    EXPECT_EQ(ds::contentBounds(user, user.rect()), IRect());
}

TEST(ContentBounds, NaNIsContent)
{
    ds::DataChannel c(ISize(100, 100), ds::ChannelF32);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    {
        ds::DataChannel::TileReadWrite t(&c, c.tileNumber(1, 1));
        // Tile (1, 1) starts at (64, 64), so the index is 6 * 64 + 16 = 400, counted in floats.
        reinterpret_cast<float*>(t.data())[(70 & 63) * 64 + (80 & 63)] = nan;  // (80, 70)
    }
    EXPECT_EQ(ds::contentBounds(c, c.rect()), IRect(80, 70, 81, 71));
    // No element equals a NaN background, so the zeros count as content as well.
    EXPECT_EQ(ds::contentBounds(c, c.rect(), &nan), IRect(0, 0, 100, 100));
}
