/*
 * Checks how a plane keeps channels under their ids and shares them with other planes. Sharing has
 * two levels: a copied plane holds the same channel objects, and a channel made private still
 * shares its tiles until one is written. Comparing channel pointers shows the first level,
 * comparing tiles or going through poke and peek shows the second. The last test fills planes from
 * a pyramid level, using FakeLevel to count the channel requests.
 */
#include "storage/PixelPlane.h"

#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "storage/TileCursor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// The array reference accepts only four-character literals plus the terminating zero, hence the
// trailing space in "RGB " and "Lab ".
ProfilePtr profileOf(const char (&space)[5])
{
    ProfilePtr p(new CMM::cProfile);
    p->setColorSpace(CMM::sig(space));
    return p;
}

// Writes v into element (x, y) of a channel through a write cursor.
void poke(DataChannel& c, int x, int y, uint8_t v)
{
    // Tiles are 64 elements wide and high, so the shift gives the tile column and row: (129, 69)
    // lies in column 2, row 1. The cursor itself takes channel coordinates. One byte is written,
    // so the channel must be 8-bit.
    TileReadWrite w(&c, c.tileNumber(x >> 6, y >> 6), 0);
    *w.element(x, y) = v;
}

// Reads through a read-only cursor, which works on a const channel. Like poke, it handles 8-bit
// elements.
uint8_t peek(const DataChannel& c, int x, int y)
{
    TileReadOnly r(&c, c.tileNumber(x >> 6, y >> 6));
    return *r.element(x, y);
}

// A pyramid level made of a plane, counting how often it is asked to bring channels up to date.
class FakeLevel : public PlaneLevelSource
{
public:
    explicit FakeLevel(const PixelPlane& p) : plane(p) {}
    ISize size() const override { return plane.size(); }
    int channelCount() const override { return plane.channelCount(); }
    ChannelType channelType(ChannelId id) const override
    {
        // Id 0 asks for the type of the level as a whole. The first channel present answers for
        // all of them, so a level with mixed types would not report 0 as a plane does; the test
        // below uses one type throughout.
        if (id != 0)
            return plane.channelType(id);
        for (int i = 0; i < SlotCount; ++i)
            if (plane.hasChannel(i))
                return plane.channelType(i);
        return 0;
    }
    // Keeps ids 0 to 16 and drops the higher ones.
    unsigned channelMask(unsigned mask) const override { return plane.channelMask(mask & 0x1ffffu); }
    bool hasChannel(ChannelId id) const override { return id < SlotCount && plane.hasChannel(id); }
    const DataChannel* channel(const IRect&, ChannelId id) const override
    {
        // Counted here and in shareChannel(), both const, which is why the counter is mutable. The
        // rectangle is ignored.
        ++refreshes;
        return plane.channel(id);
    }
    DataChannel::ptr_t shareChannel(ChannelId id) const override
    {
        ++refreshes;
        return DataChannel::ptr_t(plane.channel(id));
    }
    DataPalette::ptr_t palette() const override { return pal; }
    ProfilePtr profile() const override { return prof; }

    PixelPlane plane;
    DataPalette::ptr_t pal;
    ProfilePtr prof;
    mutable int refreshes = 0;
};

}  // namespace

TEST(PixelPlaneTest, ConstructionFromFormatAndMask)
{
    const ProfilePtr rgb = profileOf("RGB ");
    // With 64-element tiles, 100 by 70 needs two columns and two rows.
    PixelPlane p(PixelFormat(0x201cu, ChannelU16), ISize(100, 70), rgb);
    EXPECT_EQ(p.size(), ISize(100, 70));
    EXPECT_EQ(p.sizeInTiles(), ISize(2, 2));
    EXPECT_EQ(p.channelCount(), 4);
    EXPECT_EQ(p.channelType(0), ChannelU16);
    EXPECT_EQ(p.channelMask(0x7ffffffe), 0x201cu);
    EXPECT_EQ(p.profile(), rgb);
    for (int id : {2, 3, 4, 13}) {
        ASSERT_NE(p.channel(id), nullptr);
        EXPECT_EQ(p.channel(id)->size(), ISize(100, 70));
        // Starts at 1 so that the 0 checked afterwards must have been written by isUniformAll().
        uint16_t v = 1;
        EXPECT_TRUE(p.channel(id)->isUniformAll(&v));
        EXPECT_EQ(v, 0);
    }
    PixelPlane m(0x1e0u | 0x4000u, ChannelF32, ISize(5, 5));
    EXPECT_EQ(m.pixelFormat(0x7ffffffe), PixelFormat(0x41e0u, ChannelF32));
    // Element type 0 is refused by both constructors, the one taking a mask and the one taking a
    // format.
    EXPECT_THROW(PixelPlane(0x1cu, 0, ISize(4, 4)), std::runtime_error);
    EXPECT_THROW(PixelPlane(PixelFormat(0x2u, 0), ISize(4, 4)), std::runtime_error);
}

// A copy shares channel objects; channelRW on the copy gives it its own object, and a write there
// leaves the first plane's tile untouched.
TEST(PixelPlaneTest, ShareAndMakePrivateById)
{
    PixelPlane a(0x1cu, ChannelU8, ISize(130, 70));
    // Written before the copy is made, so both planes start with the value 7.
    poke(*a.channelRW(2), 10, 10, 7);
    PixelPlane b(a);
    for (int id : {2, 3, 4})
        EXPECT_EQ(a.channel(id), b.channel(id));

    DataChannel* bRed = b.channelRW(2);
    EXPECT_NE(bRed, a.channel(2));
    EXPECT_EQ(b.channel(3), a.channel(3));  // other ids stay shared
    EXPECT_EQ(bRed->tileAt(0), a.channel(2)->tileAt(0));  // the new object still shares tiles
    // One write hits a tile that holds data and the other hits the last tile, and neither may show
    // in the first plane.
    poke(*bRed, 10, 10, 99);
    poke(*bRed, 129, 69, 5);
    EXPECT_EQ(peek(*a.channel(2), 10, 10), 7);
    EXPECT_EQ(peek(*a.channel(2), 129, 69), 0);
    EXPECT_EQ(peek(*b.channel(2), 10, 10), 99);

    DataChannel* alone = a.channel(4);
    PixelPlane solo(0x2u, ChannelU8, ISize(8, 8));
    DataChannel* g = solo.channel(1);
    EXPECT_EQ(solo.channelRW(1), g);  // sole holder: same object
    // An id the plane does not hold gives null instead of creating a channel.
    EXPECT_EQ(a.channelRW(9), nullptr);
    EXPECT_NE(b.channelRW(4), alone);

    // channelForOverwrite: private and zero when shared, the same object otherwise.
    PixelPlane c(a);
    DataChannel* o = c.channelForOverwrite(2);
    EXPECT_NE(o, a.channel(2));
    // The shared channel holds 7 at this place, so 0 shows that no content was carried over.
    EXPECT_EQ(peek(*o, 10, 10), 0);
    EXPECT_EQ(c.channelForOverwrite(2), o);
}

TEST(PixelPlaneTest, SetChannelAndAddChannel)
{
    // An empty plane takes its size and type from the first channel set.
    PixelPlane p;
    DataChannel big(ISize(300, 200), ChannelU16);
    p.setChannel(5, big);
    EXPECT_EQ(p.size(), ISize(300, 200));
    EXPECT_EQ(p.channelType(0), ChannelU16);
    EXPECT_NE(p.channel(5), &big);  // never the caller's object
    EXPECT_EQ(p.channel(5)->tileAt(0), big.tileAt(0));
    p.setChannel(6, DataChannel(ISize(10, 10), ChannelU16));
    EXPECT_EQ(p.size(), ISize(300, 200));  // a second channel does not resize the plane
    EXPECT_EQ(p.channel(6)->size(), ISize(10, 10));
    p.setChannel(7, DataChannel(ISize(300, 200), ChannelU8));
    EXPECT_EQ(p.channelType(0), 0);

    PixelPlane q(0x18u, ChannelU8, ISize(64, 64));
    // Adding a channel that is already there with the same type changes nothing, so the count goes
    // from two to three only once.
    q.addChannel(2, ChannelU8);
    q.addChannel(2, ChannelU8);
    EXPECT_EQ(q.channelCount(), 3);
    EXPECT_EQ(q.channelType(0), ChannelU8);
    poke(*q.channelRW(2), 3, 3, 255);
    q.addChannel(2, ChannelF32);  // converts
    EXPECT_EQ(q.channelCount(), 3);
    EXPECT_EQ(q.channelType(2), ChannelF32);
    EXPECT_EQ(q.channelType(0), 0);
    // Element (3, 3) lies in tile 0. The 8-bit maximum 255 becomes 1.0 in the float channel.
    TileReadOnly r(q.channel(2), 0);
    EXPECT_FLOAT_EQ(*reinterpret_cast<const float*>(r.element(3, 3)), 1.0f);
    EXPECT_EQ(q.commonType(), 0);  // red float, green and blue 8-bit
    // The three channels are 8-bit again after this, yet the two queries differ: channelType(0)
    // keeps its 0, while commonType() answers from the colour channels as they now are.
    q.addChannel(2, ChannelU8);
    EXPECT_EQ(q.channelType(0), 0);  // a mixed field is never raised again here
    EXPECT_EQ(q.commonType(), ChannelU8);

    PixelPlane e;
    e.addChannel(1, ChannelU16);  // into an empty plane: count 1 sets the type
    EXPECT_EQ(e.channelType(0), ChannelU16);
}

TEST(PixelPlaneTest, RemoveChannelRecomputesMixedType)
{
    PixelPlane p(0x1cu, ChannelU8, ISize(16, 16));
    p.addChannel(14, ChannelF32);
    EXPECT_EQ(p.channelType(0), 0);
    EXPECT_EQ(p.commonType(), ChannelU8);  // only the colour ids count
    // Removal works out the type again from the channels left, which addChannel() does not do for
    // a mixed plane.
    p.removeChannel(14);
    EXPECT_EQ(p.channelType(0), ChannelU8);
    p.removeChannel(14);  // absent: nothing
    EXPECT_EQ(p.channelCount(), 3);
    for (int id : {2, 3, 4})
        p.removeChannel(id);
    EXPECT_EQ(p.channelCount(), 0);
    EXPECT_EQ(p.channelType(0), 0);
    EXPECT_EQ(p.commonType(), 0);
}

TEST(PixelPlaneTest, MatchesProfile)
{
    const ProfilePtr rgb = profileOf("RGB "), gray = profileOf("GRAY"), cmyk = profileOf("CMYK"), lab = profileOf("Lab ");
    // A channel outside the colour model, such as 0x10000, does not disturb a match, and an
    // indexed plane goes with an RGB profile. Incomplete colour (0xc) or a lone mask channel
    // (0x4000) fails against RGB, while a null profile matches.
    struct Case { unsigned mask; ProfilePtr profile; bool match; } cases[] = {
        {0x201c, rgb, true}, {0x201c, gray, false}, {0xc, rgb, false}, {0x2, gray, true}, {0x1000, rgb, true},
        {0x1e0, cmyk, true}, {0xe00, lab, true}, {0xe00, rgb, false}, {0x1c | 0x10000, rgb, true},
        {0x1c, ProfilePtr(), true}, {0x4000, rgb, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PixelPlane(c.mask, ChannelU8, ISize(4, 4)).matchesProfile(c.profile), c.match) << std::hex << c.mask;
    EXPECT_TRUE(PixelPlane().matchesProfile(cmyk));
}

TEST(PixelPlaneTest, PixelFormatKeepsSixteenLowestIds)
{
    // The plane itself holds all 20 channels; the limit of 16 applies only to the format made from
    // it.
    PixelPlane p(0x1ffffeu, ChannelU8, ISize(4, 4));  // ids 1-20
    EXPECT_EQ(p.channelCount(), 20);
    const PixelFormat f = p.pixelFormat(0x7ffffffe);
    ASSERT_EQ(f.count(), 16);
    EXPECT_EQ(f.id(0), 1);
    EXPECT_EQ(f.id(15), 16);
    EXPECT_EQ(p.pixelFormat(0x6u), PixelFormat(0x6u, ChannelU8));
}

TEST(PixelPlaneTest, MoveCopyAssignAndSwap)
{
    PixelPlane a(0x1cu, ChannelU8, ISize(20, 10));
    // Raw pointers serve as identities here: they show which channel object ends up in which
    // plane.
    DataChannel* red = a.channel(2);
    PixelPlane moved(std::move(a));
    EXPECT_EQ(moved.channel(2), red);
    EXPECT_EQ(a.channelCount(), 0);
    EXPECT_EQ(a.size(), ISize(0, 0));

    PixelPlane b(0x2u, ChannelU16, ISize(5, 5));
    DataChannel* gray = b.channel(1);
    // Move assignment exchanges the contents, so the source ends up with the gray channel instead
    // of being empty.
    b = std::move(moved);  // exchange
    EXPECT_EQ(b.channel(2), red);
    EXPECT_EQ(moved.channel(1), gray);

    PixelPlane c;
    c = b;
    EXPECT_EQ(c.channel(2), red);
    const PixelPlane& self = c; // assigned to itself through another name
    c = self;
    EXPECT_EQ(c.channel(2), red);
    // The tag belongs to the plane and is not copied along with the channels.
    EXPECT_NE(c.tag(), b.tag());

    c.swapChannels(2, moved, 1);
    EXPECT_EQ(c.channel(2), gray);
    EXPECT_EQ(moved.channel(1), red);
    // Plane b still shares the channels in their former slots, so its id 4 tells what must now be
    // under id 3.
    c.swapChannels(3, c, 4);  // same plane, two slots
    EXPECT_EQ(c.channel(3), b.channel(4));
}

TEST(PixelPlaneTest, ResizeKeepsOrDropsContent)
{
    PixelPlane p(0x6u, ChannelU8, ISize(100, 100));
    poke(*p.channelRW(1), 5, 5, 42);
    DataChannel* before1 = p.channel(1);
    DataChannel* before2 = p.channel(2);
    p.resize(ISize(100, 100), true);
    EXPECT_EQ(p.channel(1), before1);  // same size: shared, nothing visible changes
    EXPECT_EQ(p.channel(2), before2);

    PixelPlane keep(p);
    // The new size is wider but lower, three tile columns and one row. Element (5, 5) lies in both
    // sizes and must survive.
    keep.resize(ISize(150, 40), true);
    EXPECT_EQ(keep.size(), ISize(150, 40));
    EXPECT_EQ(keep.sizeInTiles(), ISize(3, 1));
    EXPECT_EQ(keep.channel(1)->size(), ISize(150, 40));
    EXPECT_EQ(peek(*keep.channel(1), 5, 5), 42);
    EXPECT_EQ(p.channel(1), before1);  // the original plane is untouched
    EXPECT_EQ(p.channel(1)->size(), ISize(100, 100));

    PixelPlane drop(p);
    // Without keeping content the channels remain, but their elements read as zero.
    drop.resize(ISize(30, 30), false);
    EXPECT_EQ(peek(*drop.channel(1), 5, 5), 0);
    EXPECT_EQ(drop.channelCount(), 2);
}

TEST(PixelPlaneTest, BuiltFromPyramidLevel)
{
    FakeLevel level(PixelPlane(0x201cu, ChannelU8, ISize(70, 65)));
    level.pal = DataPalette::ptr_t(new DataPalette);
    level.prof = profileOf("RGB ");
    PixelPlane p(level);
    EXPECT_EQ(p.size(), ISize(70, 65));
    EXPECT_EQ(p.channelCount(), 4);
    EXPECT_EQ(p.channelType(0), ChannelU8);
    EXPECT_EQ(p.palette(), level.pal);
    EXPECT_EQ(p.profile(), level.prof);
    EXPECT_EQ(p.channel(13), level.plane.channel(13));  // a reference on the level's own object
    // The four ids are 2, 3, 4 and 13. The comparison above reads level.plane directly and so does
    // not add to the count.
    EXPECT_EQ(level.refreshes, 4);  // every channel brought up to date first

    struct FakePyramid : PlanePyramidSource
    {
        const PlaneLevelSource* finest = nullptr;
        ProfilePtr prof;
        const PlaneLevelSource* finestLevel() const override { return finest; }
        DataPalette::ptr_t palette() const override { return nullptr; }
        ProfilePtr profile() const override { return prof; }
    } pyramid;
    pyramid.prof = profileOf("GRAY");
    // Without a finest level the plane stays empty and does not take the profile either, although
    // the pyramid has one.
    PixelPlane none(pyramid);
    EXPECT_EQ(none.channelCount(), 0);
    EXPECT_FALSE(none.profile());
    pyramid.finest = &level;
    // The plane already holds a palette from the level; the pyramid's null palette must replace
    // it.
    p.assignFromPyramid(pyramid);
    EXPECT_EQ(p.profile(), pyramid.prof);  // the pyramid's, not the level's
    EXPECT_FALSE(p.palette());
}
