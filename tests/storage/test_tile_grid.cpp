// The tile count of a side of 64 x 64 tiles, alone and as channels, planes and pyramid levels
// report it: every one must agree with ceil(side / 64) up to the largest int side.

#include "storage/ChannelId.h"
#include "storage/ChannelType.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/PixelPlaneSource.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// Exact in double for every int side.
int ceilTiles(int side)
{
    return int(std::ceil(double(side) / 64.0));
}

const int kSides[] = {0, 1, 63, 64, 65, 127, 128, 129, INT_MAX - 64, INT_MAX - 63, INT_MAX - 1, INT_MAX};

// A level of a given size and no channels: only its size is asked.
class SizedLevel : public PlaneLevelSource
{
public:
    explicit SizedLevel(const ISize& s) : size_(s) {}
    ISize size() const override { return size_; }
    int channelCount() const override { return 0; }
    ChannelType channelType(ChannelId) const override { return 0; }
    unsigned channelMask(unsigned) const override { return 0; }
    bool hasChannel(ChannelId) const override { return false; }
    const DataChannel* channel(const IRect&, ChannelId) const override { return nullptr; }
    DataChannel::ptr_t shareChannel(ChannelId) const override { return DataChannel::ptr_t(); }
    DataPalette::ptr_t palette() const override { return DataPalette::ptr_t(); }
    ProfilePtr profile() const override { return ProfilePtr(); }

private:
    ISize size_;
};

static_assert(tilesAlong(0) == 0 && tilesAlong(1) == 1 && tilesAlong(64) == 1 && tilesAlong(65) == 2,
              "usable in constant expressions");
static_assert(tilesAlong(INT_MAX) == 1 << 25, "a side at the int limit does not overflow");

} // namespace

TEST(TileGrid, TilesAlongASideAreItsCeilingOverSixtyFour)
{
    for (const int side : kSides) {
        SCOPED_TRACE(side);
        EXPECT_EQ(tilesAlong(side), ceilTiles(side));
        EXPECT_EQ(tileGridOf(ISize(side, 1)), ISize(ceilTiles(side), 1));
        EXPECT_EQ(tileGridOf(ISize(65, side)), ISize(2, ceilTiles(side)));
    }
}

// A plane without channels and a pyramid level take any size, however large.
TEST(TileGrid, PlanesAndLevelsOfEverySizeCountTheirTiles)
{
    for (const int w : kSides)
        for (const int h : {0, 1, 64, 65, INT_MAX}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            const ISize expected(ceilTiles(w), ceilTiles(h));
            EXPECT_EQ(PixelPlane(0u, ChannelU8, ISize(w, h), ProfilePtr()).sizeInTiles(), expected);
            EXPECT_EQ(PixelPlane(PixelFormat(), ISize(w, h), ProfilePtr()).sizeInTiles(), expected);
            EXPECT_EQ(SizedLevel(ISize(w, h)).sizeInTiles(), expected);
        }
}

// Channels hold their tiles; they are made only as large as a table of tiles allows, and one that
// is refused is refused as too large, not by a count gone negative.
TEST(TileGrid, ChannelsCountTheirTilesAndRefuseTooManyAsTooLarge)
{
    for (const int side : {0, 1, 63, 64, 65, 4096, 4097}) {
        SCOPED_TRACE(side);
        const DataChannel c(ISize(side, 2), ChannelU8);
        EXPECT_EQ(c.sizeInTiles(), ISize(ceilTiles(side), 1));
        EXPECT_EQ(PixelPlane(c, ChannelIds::Alpha).sizeInTiles(), c.sizeInTiles());
    }
    EXPECT_THROW(DataChannel(ISize(INT_MAX, 1), ChannelU8), std::length_error);
    EXPECT_THROW(DataChannel(ISize(DataChannel::MaxSide, 64 * 3), ChannelU8), std::length_error);
}
