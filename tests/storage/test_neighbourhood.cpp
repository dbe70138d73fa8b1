// The diagonal accessors of a tile neighbourhood: every existing diagonal neighbour of every
// pixel of grids with partial last tiles, for 8-bit and float channels, across tile corners.

#include "storage/DataChannel.h"
#include "storage/TileNeighbourhood.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// Eight-bit codes wrap at 256, but the four diagonal neighbours of a pixel still differ from it by
// 20 or 6 either way, so a read from the wrong diagonal shows. Float codes are unique while x
// stays below 1000.
template <typename T>
T codeOf(int x, int y)
{
    return sizeof(T) == 1 ? T((x * 7 + y * 13) & 255) : T(x + y * 1000);
}

template <typename T>
void checkDiagonals(int w, int h)
{
    std::vector<T> grid(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grid[size_t(y) * w + x] = codeOf<T>(x, y);
    DataChannel c(ISize(w, h), sizeof(T) == 1 ? ChannelU8 : ChannelF32);
    setData(c, IRect(0, 0, w, h), grid.data(), unsigned(w * sizeof(T)));
    TileNeighbourhood n(c);
    for (int ty = 0; ty * 64 < h; ++ty)
        for (int tx = 0; tx * 64 < w; ++tx) {
            n.switchTo(tx, ty);
            for (int y = ty * 64; y < std::min(h, ty * 64 + 64); ++y)
                for (int x = tx * 64; x < std::min(w, tx * 64 + 64); ++x) {
                    // Index within the 64 x 64 tile, rows first: pixel (70, 130) lies at column 6,
                    // row 2, so i is 134.
                    const int i = (y & 63) * 64 + (x & 63);
                    // Edge bits follow the full 64-pixel tile, not the channel's border: (63, 64)
                    // gets top and right, while x = 149 in a 150-wide channel gets no right bit.
                    // The bounds tests below keep such border pixels from asking for a neighbour
                    // that does not exist.
                    const int p = ((y & 63) == 0 ? TileEdgeTop : 0) | ((y & 63) == 63 ? TileEdgeBottom : 0)
                                  | ((x & 63) == 0 ? TileEdgeLeft : 0) | ((x & 63) == 63 ? TileEdgeRight : 0);
                    SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                    const bool up = y > 0, down = y + 1 < h, left = x > 0, right = x + 1 < w;
                    if (up && left) {
                        ASSERT_EQ(*n.upLeft<T>(i, p), codeOf<T>(x - 1, y - 1));
                    }
                    if (up && right) {
                        ASSERT_EQ(*n.upRight<T>(i, p), codeOf<T>(x + 1, y - 1));
                    }
                    if (down && left) {
                        ASSERT_EQ(*n.downLeft<T>(i, p), codeOf<T>(x - 1, y + 1));
                    }
                    if (down && right) {
                        ASSERT_EQ(*n.downRight<T>(i, p), codeOf<T>(x + 1, y + 1));
                    }
                }
        }
}

TEST(TileNeighbourhoodDiagonals, EveryDiagonalNeighbourOfEveryPixel)
{
    // 3 x 3 tiles, the last column 22 pixels wide and the last row 3 high.
    checkDiagonals<uint8_t>(150, 131);
    checkDiagonals<float>(150, 131);
    // Full tiles across, and a second tile row only one pixel high.
    checkDiagonals<float>(128, 65);
}

TEST(TileNeighbourhoodDiagonals, DiagonalTilesOutsideTheGridAreNull)
{
    // 2 x 2 tiles, so tiles (0, 0) and (1, 1) are each other's only diagonal neighbour.
    DataChannel c(ISize(100, 100), ChannelU8);
    TileNeighbourhood n(c);
    n.switchTo(0, 0);
    EXPECT_EQ(n.diagonal(-1, -1), nullptr);
    EXPECT_EQ(n.diagonal(1, -1), nullptr);
    EXPECT_NE(n.diagonal(1, 1), nullptr);
    n.switchTo(1, 1);
    EXPECT_NE(n.diagonal(-1, -1), nullptr);
    EXPECT_EQ(n.diagonal(1, 1), nullptr);
}

} // namespace
