/*
 * Checks that PixelPlane copies, fills and buffer transfers put the right sample at the right
 * place, clip to both planes and leave other samples alone. Sources are painted with a pattern
 * that depends on channel id and position, so a wrong offset or a swapped channel shows up as a
 * wrong value. Expected values are worked out per destination sample by undoing the copy's offset,
 * and compared over the whole plane. Samples a copy must not reach are expected to be 0, the state
 * of a new plane. Conversions go through two small processors, reached either by the installed
 * factory or by passing them directly to a buffer transfer.
 */
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include "test_plane_pattern.h"

#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

using namespace PlanePattern;

PixelPlane paintedPlane(unsigned mask, ISize size)
{
    PixelPlane p(mask, ChannelU8, size);
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it)
        paint(*p.channelRW(*it), *it);
    return p;
}

// Reads one sample through its own tile cursor. Tiles are 64 by 64, so the shifts pick the tile,
// while element takes the plane's full coordinates: (70, 5) is in tile column 1, row 0. The id
// must exist in the plane, since the channel pointer is dereferenced unchecked.
uint8_t at(const PixelPlane& p, int id, int x, int y)
{
    const DataChannel& c = *p.channel(id);
    TileReadOnly r(&c, c.tileNumber(x >> 6, y >> 6));
    return *r.element(x, y);
}

// Every sample of the plane's id equals want(x, y).
template <typename Want>
void expectChannel(const PixelPlane& p, int id, Want want, const char* what)
{
    // ASSERT_EQ leaves only this helper, so the first mismatch ends the check of this channel and
    // the calling test carries on. The int casts make failures print numbers, not characters.
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            ASSERT_EQ(int(at(p, id, x, y)), int(want(x, y))) << what << ": id " << id << " at (" << x << ", " << y << ")";
}

// The array reference accepts only literals of four characters plus the terminator, so "RGB "
// needs its trailing space to compile.
ProfilePtr profileOf(const char (&space)[5])
{
    ProfilePtr p(new CMM::cProfile);
    p->setColorSpace(CMM::sig(space));
    return p;
}

// Weights 1, 2, 1 with the 2 added to round to nearest: (200, 100, 50) gives 452 / 4 = 113. The
// largest sum, 1022, still gives 255, so the cast loses nothing.
uint8_t grayOf(uint8_t r, uint8_t g, uint8_t b) { return uint8_t((r + 2 * g + b + 2) / 4); }

// RGB to grey with an independent formula; counts its calls.
class RgbToGray : public ColorProcessing
{
public:
    // Bit n of a mask stands for channel id n: 0x1c is ids 2, 3 and 4, and 0x2 is id 1.
    PixelFormat inputFormat() const override { return PixelFormat(0x1cu, ChannelU8); }
    PixelFormat outputFormat() const override { return PixelFormat(0x2u, ChannelU8); }
    void process(const void* in, void* out, int count) const override
    {
        const uint8_t* s = static_cast<const uint8_t*>(in);
        uint8_t* d = static_cast<uint8_t*>(out);
        // Input is interleaved, three bytes a pixel in ascending id order, hence the step of 3
        // against one output byte.
        for (int i = 0; i < count; ++i, s += 3)
            d[i] = grayOf(s[0], s[1], s[2]);
        pixels += count;
    }
    // Mutable because process is const; it grows by the pixel count of each call, not by one.
    mutable long long pixels = 0;
};

// Grey to a false-colour RGB, for buffer writes.
class GrayToRgb : public ColorProcessing
{
public:
    PixelFormat inputFormat() const override { return PixelFormat(0x2u, ChannelU8); }
    PixelFormat outputFormat() const override { return PixelFormat(0x1cu, ChannelU8); }
    void process(const void* in, void* out, int count) const override
    {
        const uint8_t* s = static_cast<const uint8_t*>(in);
        uint8_t* d = static_cast<uint8_t*>(out);
        for (int i = 0; i < count; ++i, d += 3) {
            // The three outputs follow different formulas so that a mixed-up channel is noticed:
            // grey 113 becomes 113, 142, 56.
            d[0] = s[i];
            d[1] = uint8_t(255 - s[i]);
            d[2] = uint8_t(s[i] / 2);
        }
    }
};

// Offers a processor for the model pair 2 to 1 alone and null for every other pair. The profiles
// play no part in the choice.
ColorProcessing::ptr_t testFactory(const PixelFormat& src, const ProfilePtr&, const PixelFormat& dst, const ProfilePtr&)
{
    if (FormatColorModel(src.channelMask()) == 2 && FormatColorModel(dst.channelMask()) == 1)
        return ColorProcessing::ptr_t(new RgbToGray);
    return nullptr;
}

// Ties the global factory to a scope, so it is reset even when a failed ASSERT returns early. The
// destructor sets null and does not bring back an earlier factory.
struct FactoryScope
{
    FactoryScope() { setColorProcessingFactory(testFactory); }
    ~FactoryScope() { setColorProcessingFactory(nullptr); }
};

}  // namespace

TEST(PlaneCopyTest, PlainCopyBetweenRgbPlanesClipsBothSides)
{
    const PixelPlane src = paintedPlane(0x201cu, ISize(150, 100));
    PixelPlane dst(0x201cu, ChannelU8, ISize(120, 90));
    // Source partly outside, destination point so that the copy also leaves the destination.
    dst.copyRect(src, IRect(-10, 20, 90, 120), IPoint(40, -5));
    // Offset from source to destination, (50, -25): the rectangle's corner (-10, 20) lands on (40,
    // -5). Destination (50, 0) therefore reads source (0, 25), and source rows 20 to 24 fall above
    // the destination.
    const int dx = 40 + 10, dy = -5 - 20;
    for (int id : {2, 3, 4, 13})
        expectChannel(dst, id, [&](int x, int y) {
            const int sx = x - dx, sy = y - dy;
            return (sx >= 0 && sx < 90 && sy >= 20 && sy < 100) ? pattern(id, sx, sy) : 0;
        }, "plain copy");

    PixelPlane noAlpha(0x1cu, ChannelU8, ISize(150, 100));
    noAlpha.copyRect(src, src.rect(), IPoint(0, 0));
    EXPECT_FALSE(noAlpha.hasChannel(13));  // copies never create channels
    expectChannel(noAlpha, 3, [](int x, int y) { return pattern(3, x, y); }, "without alpha");
}

TEST(PlaneCopyTest, WholePlaneAtOriginSharesChannelObjects)
{
    const PixelPlane src = paintedPlane(0x201cu, ISize(70, 70));
    PixelPlane dst(0x201cu, ChannelU8, ISize(70, 70));
    dst.copyRect(src, src.rect(), IPoint(0, 0));
    // Pointer equality: with equal sizes and channel sets, the destination ends up holding the
    // source's channel objects themselves.
    for (int id : {2, 3, 4, 13})
        EXPECT_EQ(dst.channel(id), src.channel(id));

    PixelPlane other(0x1cu | 0x4000u, ChannelU8, ISize(70, 70));  // another channel set: copies instead
    other.copyRect(src, src.rect(), IPoint(0, 0));
    EXPECT_NE(other.channel(2), src.channel(2));
    EXPECT_EQ(other.channel(2)->tileAt(0), src.channel(2)->tileAt(0));  // whole tiles still shared
}

TEST(PlaneCopyTest, ConvertedCopyConvertsColourAndCopiesAlphaPlainly)
{
    FactoryScope factory;
    PixelPlane src = paintedPlane(0x201cu, ISize(140, 75));
    const uint8_t rgb[3] = {200, 100, 50};
    const PixelFormat f(0x1cu, ChannelU8);
    src.fillRect(IRect(64, 0, 128, 64), rgb, f);  // one uniform tile in each colour channel
    src.setProfile(profileOf("RGB "));
    PixelPlane dst(0x2002u, ChannelU8, ISize(130, 80), profileOf("GRAY"));
    // The odd offsets keep destination tiles from lining up with source tiles. Source (1, 2) lands
    // on (0, 3), so a destination sample (x, y) reads (x + 1, y - 1).
    dst.copyRect(src, IRect(1, 2, 140, 75), IPoint(0, 3));
    expectChannel(dst, 1, [&](int x, int y) -> uint8_t {
        const int sx = x + 1, sy = y - 1;
        if (sx >= 140 || sy < 2 || sy >= 75)
            return 0;
        // Reads the source plane instead of the pattern, because fillRect has overwritten part of
        // the colour channels. Alpha was not in the fill's format, so its check below can still
        // use the pattern.
        return grayOf(at(src, 2, sx, sy), at(src, 3, sx, sy), at(src, 4, sx, sy));
    }, "converted");
    expectChannel(dst, 13, [&](int x, int y) -> uint8_t {
        const int sx = x + 1, sy = y - 1;
        return (sx < 140 && sy >= 2 && sy < 75) ? pattern(13, sx, sy) : 0;
    }, "alpha");

    // Whole destination tiles fed by a uniform source block become shared uniform tiles.
    PixelPlane aligned(0x2u, ChannelU8, ISize(140, 75), profileOf("GRAY"));
    aligned.copyRect(src, src.rect(), IPoint(0, 0));
    uint8_t v = 0;
    // At 140 wide there are three tiles a row, so tile 1 covers x 64 to 127, y 0 to 63, exactly
    // the block filled above.
    ASSERT_TRUE(aligned.channel(1)->isTileUniform(1));
    aligned.channel(1)->tileValue(1, &v);
    EXPECT_EQ(v, grayOf(200, 100, 50));
    // This channel's entry accounts for one reference; a second shows that the tile is shared.
    EXPECT_GE(aligned.channel(1)->tileAt(1)->refs(), 2);
}

TEST(PlaneCopyTest, ChannelRegionsAndRegionCopies)
{
    const PixelPlane src = paintedPlane(0x201cu, ISize(100, 100));
    PixelPlane dst(0x201cu, ChannelU8, ISize(100, 100));
    ChannelRegions regions;
    regions.add(0x8u, IRect(10, 10, 30, 20));  // green only, over the shared colour region
    regions.add(0x2000u, IRect(50, 50, 60, 60));
    // Regions are in destination coordinates here and the point is added to the source position:
    // destination (10, 10) reads source (5, 10).
    dst.copyChannelRegions(regions, src, IPoint(5, 0));
    const RectRegion& colour = regions.colorRegion();
    expectChannel(dst, 3, [&](int x, int y) {
        return colour.boundingRect().contains(x, y) ? pattern(3, x - 5, y) : 0;
    }, "green over the colour region");
    expectChannel(dst, 2, [](int, int) { return 0; }, "red untouched");
    expectChannel(dst, 13, [&](int x, int y) {
        return IRect(50, 50, 60, 60).contains(x, y) ? pattern(13, x - 5, y) : 0;
    }, "alpha region");

    PixelPlane d2(0x201cu, ChannelU8, ISize(100, 100));
    // Here the regions lie on the source and are shifted: x 10 to 30 becomes -10 to 10, cut at 0,
    // and y 10 to 20 becomes 13 to 23. Destination (0, 13) reads source (20, 10).
    d2.copyChannelRegionsWithOffset(src, regions, -20, 3);  // source coordinates
    expectChannel(d2, 3, [](int x, int y) {
        return IRect(-10, 13, 10, 23).contains(x, y) ? pattern(3, x + 20, y - 3) : 0;
    }, "source regions");
    expectChannel(d2, 2, [](int, int) { return 0; }, "red outside the mask");
    // Clipped to both planes: a region reaching past the smaller source's edge.
    const PixelPlane small = paintedPlane(0x201cu, ISize(40, 40));
    ChannelRegions past;
    past.add(0x201cu, IRect(30, 30, 70, 70));
    PixelPlane d6(0x201cu, ChannelU8, ISize(100, 100));
    // The small source ends at 40, so only 30 to 39 of the region exists there, landing at x 80 to
    // 89.
    d6.copyChannelRegionsWithOffset(small, past, 50, 0);
    expectChannel(d6, 13, [](int x, int y) {
        return IRect(80, 30, 90, 40).contains(x, y) ? pattern(13, x - 50, y) : 0;
    }, "clipped to the source and the destination");

    RectRegion region;
    region.add(IRect(0, 0, 10, 10));
    region.add(IRect(90, 90, 100, 100));
    PixelPlane d3(0x201cu, ChannelU8, ISize(100, 100));
    // The region is in source coordinates: its first rectangle moves to -5 to 5 and is clipped to
    // 0 to 5, its second moves to 85 to 95.
    d3.copyChannelsRegion(src, 0x10u, region, IPoint(-5, -5));
    expectChannel(d3, 4, [](int x, int y) {
        return (IRect(0, 0, 5, 5).contains(x, y) || IRect(85, 85, 95, 95).contains(x, y)) ? pattern(4, x + 5, y + 5) : 0;
    }, "channels region");
    PixelPlane d4(0x201cu, ChannelU8, ISize(100, 100));
    // Destination x 0 to 2 would need source x -3 to -1, so those columns stay 0 although the
    // region covers them.
    d4.copyFromPlaneRegion(region, src, 0x2004u, IPoint(3, 0));  // destination coordinates
    expectChannel(d4, 2, [&](int x, int y) {
        return (IRect(3, 0, 10, 10).contains(x, y) || IRect(90, 90, 100, 100).contains(x, y)) ? pattern(2, x - 3, y) : 0;
    }, "from plane region");
    expectChannel(d4, 3, [](int, int) { return 0; }, "outside the mask");

    PixelPlane d5(0x201cu, ChannelU8, ISize(100, 100));
    d5.copyRegion(src, region, IPoint(0, 0));
    expectChannel(d5, 13, [&](int x, int y) {
        return (IRect(0, 0, 10, 10).contains(x, y) || IRect(90, 90, 100, 100).contains(x, y)) ? pattern(13, x, y) : 0;
    }, "copyRegion");
}

TEST(PlaneCopyTest, SingleChannelCopiesAndFills)
{
    const PixelPlane src = paintedPlane(0x2u, ISize(80, 80));
    PixelPlane dst(0x6u, ChannelU8, ISize(80, 80));
    RectRegion region(IRect(10, 10, 70, 70));
    // Source and destination ids may differ. The region is in destination coordinates, so (10, 10)
    // reads source (14, 10).
    dst.copyFromChannel(region, *src.channel(1), 2, IPoint(-4, 0));
    expectChannel(dst, 2, [](int x, int y) {
        return IRect(10, 10, 70, 70).contains(x, y) ? pattern(1, x + 4, y) : 0;
    }, "from channel");
    dst.copyFromChannel(region, *src.channel(1), 5, IPoint(0, 0));  // absent id: nothing
    EXPECT_FALSE(dst.hasChannel(5));

    DataChannel single(ISize(80, 80), ChannelU8);
    copyChannelFromPlane(single, region, src, 1, IPoint(0, 2));
    TileReadOnly r(&single, 0);
    EXPECT_EQ(*r.element(20, 20), pattern(1, 20, 18));

    // Fills: pixel values converted to each channel's type; null zeroes; absent ids skipped.
    PixelPlane p(0x2006u, ChannelU8, ISize(70, 70));
    // Gives id 13 16-bit samples, so the fill has to scale its 8-bit 255 up to 65535.
    p.addChannel(13, ChannelU16);
    // Entries follow the byte order of px and end at id -1. Id 9 has no channel in the plane, so
    // its value 44 is skipped.
    const PixelFormat::Entry layout[] = {{1, ChannelU8}, {2, ChannelU8}, {13, ChannelU8}, {9, ChannelU8}, {-1, 0}};
    const uint8_t px[4] = {11, 22, 255, 44};
    p.fillRect(IRect(-5, -5, 70, 70), px, PixelFormat(layout));
    expectChannel(p, 2, [](int, int) { return 22; }, "fill");
    uint16_t a = 0;
    EXPECT_TRUE(p.channel(13)->isUniformAll(&a));
    EXPECT_EQ(a, 65535);
    EXPECT_FALSE(p.hasChannel(9));
    p.fillRegion(RectRegion(IRect(60, 60, 90, 90)), nullptr, PixelFormat(0x2u, ChannelU8));
    expectChannel(p, 1, [](int x, int y) { return (x >= 60 && y >= 60) ? 0 : 11; }, "null fill");
    ChannelRegions regions;
    regions.add(0x2u, IRect(0, 0, 5, 5));
    // The region was added under id 1 but the fill names id 2. Both are colour channels sharing
    // one region, so id 2 is filled with px[3], 44, in that corner.
    p.fillChannelRegions(regions, px + 3, PixelFormat(0x4u, ChannelU8));  // only the group's region counts
    expectChannel(p, 2, [](int x, int y) { return (x < 5 && y < 5) ? 44 : 22; }, "channel regions fill");
}

TEST(PlaneCopyTest, BufferTransfersThroughProcessing)
{
    const PixelPlane src = paintedPlane(0x1cu, ISize(100, 70));
    RgbToGray toGray;
    const IRect r(-3, 5, 90, 70);
    // The marker value shows which bytes the read leaves alone: columns -3 to -1 lie outside the
    // plane and must keep it.
    std::vector<uint8_t> buf(size_t(r.width()) * r.height(), 0xab);
    src.getDataRect(r, buf.data(), 0, toGray);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            // A stride of 0 was passed and rows are packed at the rectangle's width, 93, so sample
            // (0, 6) is at 93 + 3 = 96.
            const uint8_t v = buf[size_t(y - r.top) * r.width() + size_t(x - r.left)];
            if (x < 0)
                ASSERT_EQ(v, 0xab);
            else
                ASSERT_EQ(v, grayOf(pattern(2, x, y), pattern(3, x, y), pattern(4, x, y))) << x << "," << y;
        }

    PixelPlane back(0x1cu, ChannelU8, ISize(100, 70));
    // The marker bytes at negative x are in the buffer too, but fall outside the plane and are not
    // written.
    back.setDataRect(r, buf.data(), 0, GrayToRgb());
    expectChannel(back, 3, [&](int x, int y) -> uint8_t {
        if (!r.contains(x, y) || x < 0)
            return 0;
        return uint8_t(255 - grayOf(pattern(2, x, y), pattern(3, x, y), pattern(4, x, y)));
    }, "setDataRect");

    // A uniform tile is converted once and filled.
    PixelPlane flat(0x1cu, ChannelU8, ISize(64, 64));
    const uint8_t rgb[3] = {9, 90, 200};
    flat.fillRect(flat.rect(), rgb, PixelFormat(0x1cu, ChannelU8));
    std::vector<uint8_t> g(64 * 64);
    flat.getDataRect(flat.rect(), g.data(), 64, toGray);
    // The last of the 64 by 64 samples, expected to be 391 / 4 = 97, shows that the fill reached
    // the end of the tile.
    EXPECT_EQ(g[4095], grayOf(9, 90, 200));
}
