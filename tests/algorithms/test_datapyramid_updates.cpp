// Pending areas, transactions and the four signals of the data pyramid.

#include "algorithms/pyramid/DataPyramid.h"
#include "cmm/engine/Profile.h"

#include "test_datapyramid_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <climits>

using namespace PyramidTest;

namespace {

// Drives a DataPyramid through its writing calls and checks which area each one leaves pending or
// changed, which signals follow and with which transaction number. Most tests build a pyramid,
// flush away the area its creation left pending, and only then attach a Recorder, so that the
// recorded letters stem from the calls under test. Plain writes gather until flushUpdates
// publishes them, while setPlane, assign, swap, resize and replaceChannel publish by themselves.
// The transaction counter is static and shared by all pyramids, so a test either compares with a
// value read beforehand, sets the counter itself, or ignores the absolute number. Pending areas
// are compared as lists of tiles, with a plane of 300 x 200 in many tests so that the last column
// and row of tiles are partial.
constexpr unsigned RGB = channelBit(ChannelIds::Red) | channelBit(ChannelIds::Green) | channelBit(ChannelIds::Blue);
using Tiles = std::vector<std::pair<int, int>>;

// Every signal in order, with its transaction and the pending area seen during the emission.
struct Recorder
{
    // The pending tiles have to be copied during the emission: once a flush returns,
    // pendingRegion() is empty and the area can no longer be asked for.
    struct Event
    {
        // 'R' stands for Recreated, 'U' for Updated, 'P' for PaletteChanged and 'C' for
        // ProfileChanged.
        char kind;
        int transaction;
        Tiles pending;
    };
    std::vector<Event> events;
    // Each spy counts one signal and keeps its arguments; the order between different signals
    // shows only in events.
    QSignalSpy recreated, updated, palette, profile;

    // The connected lambdas hold this and p and have no context object, so they stay connected for
    // as long as p lives. The recorder therefore has to outlive the last emission of p and must
    // stay at its address; the spies, being QObjects, already rule out copying it.
    explicit Recorder(DataPyramid& p)
        : recreated(&p, &DataPyramid::Recreated),
          updated(&p, &DataPyramid::Updated),
          palette(&p, &DataPyramid::PaletteChanged),
          profile(&p, &DataPyramid::ProfileChanged)
    {
        // Makes one slot for each letter. It runs directly inside the emission, which is why it
        // sees the region before the pyramid clears it.
        auto on = [this, &p](char kind) {
            return [this, &p, kind](int t) { events.push_back({kind, t, tilesOf(p.pendingRegion())}); };
        };
        QObject::connect(&p, &DataPyramid::Recreated, on('R'));
        QObject::connect(&p, &DataPyramid::Updated, on('U'));
        QObject::connect(&p, &DataPyramid::PaletteChanged, on('P'));
        QObject::connect(&p, &DataPyramid::ProfileChanged, on('C'));
    }
    // Joins the letters in order of emission, so "UP" means one Updated followed by one
    // PaletteChanged, and "" means that nothing was published.
    std::string kinds() const
    {
        std::string s;
        for (const Event& e : events)
            s += e.kind;
        return s;
    }
};

// Builds an expected tile list through the same tilesOf that the actual regions go through, so
// both sides of a comparison have the same form.
Tiles tilesOfRects(std::initializer_list<IRect> rects)
{
    RectRegion r;
    for (const IRect& x : rects)
        r.add(x);
    return tilesOf(r);
}

PixelPlane randomPlane(ISize size, unsigned seed)
{
    // The channel id is added to the seed to give each channel a seed of its own, so that mixed-up
    // channels can show in a comparison.
    PixelPlane plane(RGB, ChannelU8, size);
    for (ChannelIdIterator it(RGB); !it.atEnd(); ++it)
        writeChannel(*plane.channel(*it), randomImage<uint8_t>(size.width, size.height, seed + unsigned(*it)));
    return plane;
}

// Reads every channel of the current level: empties its dirty region.
void readAll(DataPyramid& p)
{
    // A mask of ~0u asks for whatever channels the level has, so the helper does not depend on the
    // layout. The returned channel is dropped; it is the reading that counts.
    for (ChannelIdIterator it(p.level(0).channelMask(~0u)); !it.atEnd(); ++it)
        p.channel(*it);
}

}  // namespace

// The four signals are looked up by their normalized signatures, and each index has to be greater
// than the one before, which pins the order of their declaration in the class.
TEST(DataPyramidSignals, MetaObjectOrderAndParameters)
{
    const QMetaObject& mo = DataPyramid::staticMetaObject;
    const char* names[] = {"Recreated(int)", "Updated(int)", "PaletteChanged(int)", "ProfileChanged(int)"};
    int previous = -1;
    for (const char* n : names) {
        const int i = mo.indexOfSignal(n);
        // indexOfSignal returns -1 for an unknown signature. The assertion has to end the test
        // there, before the index is used to fetch the method.
        ASSERT_GE(i, 0) << n;
        EXPECT_GT(i, previous) << n;
        // value(0) gives an empty QByteArray when the signal has no parameter, so that case fails
        // the comparison instead of reading past the list.
        EXPECT_EQ(mo.method(i).parameterNames().value(0), QByteArray("transaction"));
        previous = i;
    }
}

// Writes of one transaction are published once, with the tile-aligned union of what they touched.
TEST(DataPyramidSignals, TransactionIsPublishedOnceWithItsArea)
{
    DataPyramid p(RGB, ChannelU8, ISize(300, 200), nullptr);
    p.flushUpdates();  // the creation's pending area
    Recorder rec(p);
    // Other tests in the same process move the static counter too, so only the distance from this
    // value can be checked.
    const int before = DataPyramid::lastTransaction();

    // Three bytes for each of the 60000 pixels. With packed rows even the rectangle that sticks
    // out below, 100 x 110 pixels, needs only 33000 of these 180000 bytes.
    std::vector<uint8_t> buffer(300 * 200 * 3, 9);
    const PixelFormat rgb(RGB, ChannelU8);
    p.setData(IRect(10, 10, 20, 20), buffer.data(), 0, rgb);
    p.setData(IRect(-30, 150, 70, 260), buffer.data(), 0, rgb);  // partly outside
    const uint8_t pixel[3] = {1, 2, 3};
    p.fillRect(IRect(130, 70, 140, 75), pixel, rgb);
    // Nothing is written through the returned channel: asking for write access to a rectangle is
    // enough to make its tile pending.
    p.current().channelRW(IRect(299, 0, 300, 1), ChannelIds::Green);
    EXPECT_TRUE(rec.events.empty()) << "writes alone publish nothing";
    // Each rectangle is cut to the plane and then widened to tiles of 64. The one at (-30, 150)
    // becomes 0..70 by 150..200 and so covers 0..128 by 128..200; the single pixel at x = 299 lies
    // in the last column, 256..320, which the plane cuts at 300.
    const Tiles want = tilesOfRects({IRect(0, 0, 64, 64), IRect(0, 128, 128, 200), IRect(128, 64, 192, 128),
                                     IRect(256, 0, 300, 64)});
    EXPECT_EQ(tilesOf(p.pendingRegion()), want);

    p.flushUpdates();
    ASSERT_EQ(rec.kinds(), "U");
    ASSERT_EQ(rec.updated.count(), 1);
    EXPECT_EQ(rec.updated.at(0).at(0).toInt(), before + 1);
    EXPECT_EQ(rec.events[0].transaction, before + 1);
    // The slot still saw the complete area; the region is emptied only after the emission, as the
    // next check shows.
    EXPECT_EQ(rec.events[0].pending, want);
    EXPECT_TRUE(p.pendingRegion().isEmpty());

    // Nothing pending: no signal, no transaction.
    p.flushUpdates();
    EXPECT_EQ(rec.updated.count(), 1);
    EXPECT_EQ(DataPyramid::lastTransaction(), before + 1);
}

// The changed region holds the rectangles written to level 0 as they were (the view draws them
// again, not their tiles), inside the pending tiles; a coarser current level's writes reach level 0
// as its pending tiles do.
TEST(DataPyramidSignals, ChangedRegionHoldsTheWrittenRectangles)
{
    // Sums the areas of the rectangles, which is the number of pixels only as long as the
    // rectangles of a region do not overlap.
    auto pixels = [](const RectRegion& r) {
        long long n = 0;
        for (const IRect& x : r)
            n += static_cast<long long>(x.width()) * x.height();
        return n;
    };
    DataPyramid p(RGB, ChannelU8, ISize(300, 200), nullptr);
    p.flushUpdates();
    std::vector<uint8_t> buffer(300 * 200 * 3, 9);
    const PixelFormat rgb(RGB, ChannelU8);
    p.setData(IRect(10, 10, 22, 22), buffer.data(), 0, rgb);
    p.setData(IRect(-30, 150, 70, 260), buffer.data(), 0, rgb);  // partly outside
    p.current().channelRW(IRect(299, 0, 300, 1), ChannelIds::Green);
    const IRect written[] = {IRect(10, 10, 22, 22), IRect(0, 150, 70, 200), IRect(299, 0, 300, 1)};
    RectRegion seen, pending;
    // Both regions are copied in the slot, since the flush leaves them empty. The lambda stays
    // connected and is used again for the coarser level at the end of the test.
    QObject::connect(&p, &DataPyramid::Updated, [&](int) {
        seen = p.changedRegion();
        pending = p.pendingRegion();
    });
    p.flushUpdates();
    // 12 x 12 pixels, then the clipped 70 x 50, then the single pixel: 3645 in all. Whole tiles
    // would give a far larger number.
    EXPECT_EQ(pixels(seen), 144 + 70 * 50 + 1);
    for (const IRect& w : written) {
        // Nothing may remain of a written rectangle once the changed region is taken away from it.
        // Together with the exact area above this proves equality, because the three rectangles
        // are disjoint.
        RectRegion inside(w);
        inside.subtract(seen);
        EXPECT_TRUE(inside.isEmpty()) << w.left << "," << w.top;
    }
    RectRegion outside = seen;
    outside.subtract(pending);
    EXPECT_TRUE(outside.isEmpty());
    EXPECT_TRUE(p.changedRegion().isEmpty());

    // The switch itself leaves an area pending. It is flushed first, so that seen and pending
    // afterwards hold only the effect of the write on level 2.
    p.setCurrentLevel(2, true);
    p.flushUpdates();
    p.current().channelRW(IRect(10, 10, 12, 12), ChannelIds::Red);
    p.flushUpdates();
    EXPECT_EQ(tilesOf(seen), tilesOf(pending));
    // The write lies in the first tile of level 2. One pixel there stands for 4 x 4 pixels of
    // level 0, so the tile 0..64 becomes 0..256 in both directions, cut to the height of 200.
    EXPECT_EQ(tilesOf(seen), tilesOf(IRect(0, 0, 256, 200)));
}

// Whole tiles copied from a plane in which a few samples differ: only those samples count as
// changed, the tiles stay pending, and level 0 holds the plane's samples afterwards.
TEST(DataPyramidUpdates, CopyChangesFromPlaneRecordsOnlyDifferingSamples)
{
    struct Case
    {
        const char* what;
        // An empty rectangle means that the plane is handed over without any edit.
        IRect edit;
        ChannelId id;
    };
    const Case cases[] = {
        {"inside a tile", IRect(70, 80, 82, 92), ChannelIds::Red},
        {"over a tile corner, blue only", IRect(120, 50, 140, 70), ChannelIds::Blue},
        {"cut by the right edge", IRect(290, 150, 300, 152), ChannelIds::Green},
        {"nothing differs", IRect(), ChannelIds::Red},
    };
    const ISize size(300, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelPlane plane(RGB, ChannelU16, size);
        for (ChannelIdIterator it(RGB); !it.atEnd(); ++it)
            writeChannel(*plane.channelRW(*it), randomImage<uint16_t>(size.width, size.height, unsigned(*it)));
        DataPyramid p(RGB, ChannelU16, size, nullptr);
        p.copyFromPlane(plane, RGB, plane.rect(), IPoint(0, 0));
        p.flushUpdates();
        // The edits go into a copy, so that p keeps the samples of plane until
        // copyChangesFromPlane compares the two.
        PixelPlane edited(plane);
        // Used by the case without an edit, which still hands over one tile.
        IRect tiles(64, 64, 128, 128);
        if (!c.edit.isEmpty()) {
            Image<uint16_t> img = readChannel<uint16_t>(*edited.channel(c.id));
            // Flipping a bit makes each sample of the rectangle differ whatever its value was. The
            // bit lies in the upper byte, so a comparison of the lower bytes alone would find
            // nothing.
            for (int y = c.edit.top; y < c.edit.bottom; ++y)
                for (int x = c.edit.left; x < c.edit.right; ++x)
                    img.at(x, y) = uint16_t(img.at(x, y) ^ 0x0100u);
            writeChannel(*edited.channelRW(c.id), img);
            // Rounds outwards to multiples of 64: the edit 120..140 by 50..70 gives 64..192 by
            // 0..128. For the edit at the right edge this gives 256..320, which reaches past the
            // plane.
            tiles = IRect(c.edit.left & ~63, c.edit.top & ~63, (c.edit.right + 63) & ~63, (c.edit.bottom + 63) & ~63);
        }
        RectRegion seen, pending;
        QObject::connect(&p, &DataPyramid::Updated, [&](int) {
            seen = p.changedRegion();
            pending = p.pendingRegion();
        });
        p.copyChangesFromPlane(edited, RGB, tiles);
        p.flushUpdates();
        // The blue and green edits have to be found as well as the red one, and without an edit
        // the region has to be empty.
        EXPECT_EQ(seen.boundingRect(), c.edit);
        // The tiles are cut to the plane first, since pending areas end at its edge. Without an
        // edit the tile is still pending, so Updated is emitted although no sample changed.
        EXPECT_TRUE(pending.boundingRect().contains(tiles.intersected(IRect(0, 0, 300, 200))));
        for (ChannelIdIterator it(RGB); !it.atEnd(); ++it)
            EXPECT_TRUE(readChannel<uint16_t>(*p.level(0).channel(p.level(0).rect(), *it)).v ==
                        readChannel<uint16_t>(*edited.channel(*it)).v)
                << int(*it);
    }
}

// A channel handed over whole for a few tiles (as the pens hand over their stroke map): only the
// samples that differ count as changed; on a coarser current level the tiles do.
TEST(DataPyramidUpdates, ReplaceChannelRecordsOnlyDifferingSamples)
{
    const ISize size(300, 200);
    const unsigned red = channelBit(ChannelIds::Red);
    // The dab crosses the tile border at y = 64, so its samples are spread over two tiles; the
    // handed-over area covers both of them.
    const IRect dab(130, 60, 142, 75), tiles(128, 0, 192, 128);
    for (const int level : {0, 1}) {
        SCOPED_TRACE(level);
        DataPyramid p(red, ChannelU8, size, nullptr);
        const Image<uint8_t> before = randomImage<uint8_t>(size.width, size.height, 5);
        DataChannel channel(size, ChannelU8);
        writeChannel(channel, before);
        // Gives level 0 known content. This call publishes at once and the switch below is
        // flushed, both before the slot is connected, so seen starts out empty.
        ASSERT_TRUE(p.replaceChannel(ChannelIds::Red, channel, RectRegion(IRect(0, 0, 300, 200))));
        if (level)
            p.setCurrentLevel(level, true);
        p.flushUpdates();
        Image<uint8_t> after = before;
        // Adding 1 and casting back to a byte changes each sample, with 255 becoming 0, so the
        // bounding rectangle of the differences is exactly the dab.
        for (int y = dab.top; y < dab.bottom; ++y)
            for (int x = dab.left; x < dab.right; ++x)
                after.at(x, y) = uint8_t(after.at(x, y) + 1);
        DataChannel edited(size, ChannelU8);
        writeChannel(edited, after);
        RectRegion seen;
        QObject::connect(&p, &DataPyramid::Updated, [&](int) { seen = p.changedRegion(); });
        if (level) {
            // The samples of this channel do not matter, because on level 1 no comparison by
            // sample is expected. The rectangle 64..96 by 0..64 lies in the tile 64..128 by 0..64,
            // which is 128..256 by 0..128 on level 0.
            DataChannel coarse(ISize(150, 100), ChannelU8);
            ASSERT_TRUE(p.replaceChannel(ChannelIds::Red, coarse, RectRegion(IRect(64, 0, 96, 64))));
            EXPECT_EQ(seen.boundingRect(), IRect(128, 0, 256, 128));
            continue;
        }
        ASSERT_TRUE(p.replaceChannel(ChannelIds::Red, edited, RectRegion(tiles)));
        // No flush comes before this check: replaceChannel has already emitted Updated when it
        // returns.
        EXPECT_EQ(seen.boundingRect(), dab);
        EXPECT_TRUE(readChannel<uint8_t>(*p.level(0).channel(p.level(0).rect(), ChannelIds::Red)).v == after.v);
    }
}

TEST(DataPyramidSignals, TransactionNumbersWrapAndSkipZero)
{
    DataPyramid p(RGB, ChannelU8, ISize(64, 64), nullptr);
    Recorder rec(p);
    // A flush takes a number only when something is pending, so each round has to touch a pixel
    // first.
    auto emitOne = [&p] {
        p.current().channelRW(IRect(0, 0, 1, 1), ChannelIds::Red);
        p.flushUpdates();
    };
    // The counter is set to the number used last, so the next one is INT_MAX, and the one after
    // that continues at INT_MIN.
    DataPyramid::setLastTransaction(INT_MAX - 1);
    emitOne();
    emitOne();
    // From -2 the next number is -1; the one after would be 0, which is left out, so 1 follows.
    DataPyramid::setLastTransaction(-2);
    emitOne();
    emitOne();
    ASSERT_EQ(rec.events.size(), 4u);
    EXPECT_EQ(rec.events[0].transaction, INT_MAX);
    EXPECT_EQ(rec.events[1].transaction, INT_MIN);
    EXPECT_EQ(rec.events[2].transaction, -1);
    EXPECT_EQ(rec.events[3].transaction, 1);
}

TEST(DataPyramidUpdates, SetPlaneFindsChangedTilesByIdentity)
{
    PixelPlane plane = randomPlane(ISize(300, 200), 1);
    DataPyramid p(plane);
    p.flushUpdates();
    Recorder rec(p);

    // Level 0 was never read, so its whole area is still dirty and is published again.
    p.setPlane(plane);
    ASSERT_EQ(rec.kinds(), "U");
    EXPECT_EQ(rec.events[0].pending, tilesOf(IRect(0, 0, 300, 200)));

    // Reading leaves level 0 with no dirty area. Without this step the next setPlane would publish
    // the whole plane again, as the previous one did.
    readAll(p);
    p.setPlane(plane);
    EXPECT_EQ(rec.kinds(), "U") << "same plane, nothing dirty: no signal";

    // A write into one tile of a copy of the plane: only that tile differs.
    PixelPlane edited(plane);
    const uint8_t v = 200;
    // The pixel (130, 70) lies in the tile 128..192 by 64..128. The whole tile is expected as
    // pending, not just the pixel.
    edited.channelRW(ChannelIds::Blue)->fillRect(IRect(130, 70, 131, 71), &v);
    p.setPlane(edited);
    ASSERT_EQ(rec.kinds(), "UU");
    EXPECT_EQ(rec.events[1].pending, tilesOf(IRect(128, 64, 192, 128)));
    // The pyramid takes over the channel object of the plane itself, without copying its samples.
    EXPECT_EQ(p.level(0).shareChannel(ChannelIds::Blue).get(), edited.channel(ChannelIds::Blue));
    // The coarser levels follow the new content.
    const DataPyramid::Level& l1 = p.level(1);
    EXPECT_EQ(readChannel<uint8_t>(*l1.channel(l1.rect(), ChannelIds::Blue)).v,
              reduce(readChannel<uint8_t>(*edited.channel(ChannelIds::Blue)), true).v);
}

TEST(DataPyramidUpdates, SetPlaneRebuildsForAnotherLayout)
{
    DataPyramid p(RGB, ChannelU8, ISize(300, 200), nullptr);
    Recorder rec(p);
    const PixelPlane bigger = randomPlane(ISize(500, 90), 2);
    p.setPlane(bigger);
    // A plane of another size gives a single Recreated in place of an Updated. It carries the
    // whole new area, and nothing is left for a later flush.
    EXPECT_EQ(rec.kinds(), "R");
    EXPECT_EQ(rec.events[0].pending, tilesOf(IRect(0, 0, 500, 90)));
    EXPECT_EQ(p.level(0).size(), ISize(500, 90));
    EXPECT_EQ(p.levelCount(), DataPyramid::levelCount(ISize(500, 90)));
    EXPECT_TRUE(p.pendingRegion().isEmpty());
    EXPECT_EQ(p.level(0).owner(), &p);

    // Same size and channels, but 16 bits: another channel type alone is enough for a rebuild.
    PixelPlane wide(RGB, ChannelU16, ISize(500, 90));
    p.setPlane(wide);
    EXPECT_EQ(rec.kinds(), "RR");
    EXPECT_EQ(p.level(0).channelType(0), ChannelU16);
}

TEST(DataPyramidUpdates, AnotherProfileReplacesTheUpdate)
{
    PixelPlane plane = randomPlane(ISize(100, 100), 3);
    DataPyramid p(plane);
    p.flushUpdates();
    Recorder rec(p);
    ProfilePtr profile(new CMM::cProfile);
    PixelPlane other(plane);
    other.setProfile(profile);
    // The given rectangle brings no Updated: the new profile is announced alone, and the rectangle
    // does not stay pending either.
    p.updateFromPlane(other, RectRegion(IRect(0, 0, 10, 10)));
    EXPECT_EQ(rec.kinds(), "C");
    EXPECT_EQ(p.profileRef().get(), profile.get());
    EXPECT_TRUE(p.pendingRegion().isEmpty());

    p.setProfile(profile);
    EXPECT_EQ(rec.kinds(), "C") << "same profile: nothing";
    // Taking the profile away is a change like any other and is announced.
    p.setProfile(nullptr);
    EXPECT_EQ(rec.kinds(), "CC");
}

TEST(DataPyramidUpdates, PalettesChangeOnlyWhenTheirColoursDo)
{
    const uint32_t colours[] = {0xff000000u, 0xffff0000u, 0xff00ff00u};
    DataPalette::ptr_t mine(new DataPalette(colours, 3));
    DataPyramid p(mine, ISize(100, 100), nullptr);
    p.flushUpdates();
    Recorder rec(p);

    PixelPlane plane(channelBit(ChannelIds::Indexed), ChannelU8, ISize(100, 100));
    // A second palette object with the same three colours. The comparison goes by colours, so no
    // PaletteChanged follows and p keeps the object it has.
    plane.setPalette(DataPalette::ptr_t(new DataPalette(colours, 3)));
    p.setPlane(plane);
    EXPECT_EQ(rec.palette.count(), 0);
    EXPECT_EQ(p.paletteRef().get(), mine.get()) << "equal colours: keeps its own object";
    EXPECT_EQ(rec.kinds(), "U");

    const uint32_t others[] = {0xff000000u, 0xff0000ffu};
    DataPalette::ptr_t changed(new DataPalette(others, 2));
    plane.setPalette(changed);
    p.setPlane(plane);
    EXPECT_EQ(rec.kinds(), "UP");
    EXPECT_EQ(p.paletteRef().get(), changed.get());

    plane.setPalette(nullptr);
    // The region is empty, yet the palette is still compared. Going from a palette to none counts
    // as a change.
    p.updateFromPlane(plane, RectRegion());
    EXPECT_EQ(rec.kinds(), "UPP");
    EXPECT_EQ(p.paletteRef().get(), nullptr);
}

TEST(DataPyramidUpdates, SwapRecreatesBothWithOneTransaction)
{
    DataPyramid a(RGB, ChannelU8, ISize(300, 200), nullptr);
    DataPyramid b(channelBit(ChannelIds::Gray), ChannelU16, ISize(70, 50), nullptr);
    // Differs from the mode 1 that a has without being set, so the checks below can tell that the
    // mode moves along with the content.
    b.setFilterMode(2);
    Recorder ra(a), rb(b);
    a.swap(b);
    ASSERT_EQ(ra.kinds(), "R");
    ASSERT_EQ(rb.kinds(), "R");
    // The counter advances once for the pair, and each pyramid reports the full area of the
    // content it received.
    EXPECT_EQ(ra.events[0].transaction, rb.events[0].transaction);
    EXPECT_EQ(ra.events[0].pending, tilesOf(IRect(0, 0, 70, 50)));
    EXPECT_EQ(rb.events[0].pending, tilesOf(IRect(0, 0, 300, 200)));
    EXPECT_TRUE(a.pendingRegion().isEmpty());
    EXPECT_TRUE(b.pendingRegion().isEmpty());
    EXPECT_EQ(a.level(0).size(), ISize(70, 50));
    EXPECT_EQ(a.filterMode(), 2);
    EXPECT_EQ(b.filterMode(), 1);
    // Levels point back to their pyramid, so a swap has to set these pointers anew on each level
    // of both sides.
    for (int j = 0; j < a.levelCount(); ++j)
        EXPECT_EQ(a.level(j).owner(), &a);
    for (int j = 0; j < b.levelCount(); ++j)
        EXPECT_EQ(b.level(j).owner(), &b);
    // The swapped levels still derive through their new owner.
    b.level(1).channel(b.level(1).rect(), ChannelIds::Red);
    EXPECT_TRUE(b.level(1).isTileValid(0, 0, ChannelIds::Red));
}

TEST(DataPyramidUpdates, ResizeKeepsTheChannelSet)
{
    DataPyramid p(RGB, ChannelU16, ISize(300, 200), nullptr);
    Recorder rec(p);
    // The size does not change, so nothing happens: not even the area still pending from the
    // creation is published.
    p.resize(ISize(300, 200));
    EXPECT_TRUE(rec.events.empty());
    p.resize(ISize(90, 40));
    EXPECT_EQ(rec.kinds(), "R");
    EXPECT_EQ(p.level(0).size(), ISize(90, 40));
    EXPECT_EQ(p.level(0).channelMask(~0u), RGB);
    EXPECT_EQ(p.level(0).channelType(0), ChannelU16);
    // One side that is not positive makes the whole size fall back to 64 x 64; the valid height of
    // 5 is not kept.
    p.resize(ISize(-1, 5));
    EXPECT_EQ(p.level(0).size(), ISize(64, 64));

    DataPyramid empty;
    Recorder re(empty);
    // A pyramid without levels has no channel set to keep, so it gets a single 8-bit Alpha
    // channel.
    empty.resize(ISize(10, 20));
    EXPECT_EQ(re.kinds(), "R");
    ASSERT_EQ(empty.levelCount(), 1);
    EXPECT_EQ(empty.level(0).channelMask(~0u), channelBit(ChannelIds::Alpha));
    EXPECT_EQ(empty.level(0).channelType(ChannelIds::Alpha), ChannelU8);

    DataPalette::ptr_t palette(new DataPalette);
    DataPyramid indexed(palette, ISize(100, 100), nullptr);
    // Recreating an indexed pyramid has to keep the same palette object, as well as the filter
    // mode 0 that goes with this layout.
    indexed.resize(ISize(300, 300));
    EXPECT_EQ(indexed.paletteRef().get(), palette.get());
    EXPECT_TRUE(indexed.hasChannel(ChannelIds::Indexed));
    EXPECT_EQ(indexed.filterMode(), 0);
}

TEST(DataPyramidUpdates, CurrentLevelSwitchKeepsOrDropsContent)
{
    const Image<uint8_t> img = randomImage<uint8_t>(300, 200, 11);
    auto make = [&img](DataPyramid& p) {
        writeChannel(*p.current().channelRW(p.current().rect(), ChannelIds::Gray), img);
        p.flushUpdates();
    };
    {
        DataPyramid p(channelBit(ChannelIds::Gray), ChannelU8, ISize(300, 200), nullptr);
        make(p);
        Recorder rec(p);
        // With true the content stays: level 0 still gives the exact samples of img although level
        // 2 is now the current one.
        p.setCurrentLevel(2, true);
        EXPECT_TRUE(rec.events.empty()) << "the switch is published by the next flush";
        EXPECT_EQ(tilesOf(p.pendingRegion()), tilesOf(IRect(0, 0, 300, 200)));
        const DataPyramid::Level& l0 = p.level(0);
        EXPECT_EQ(readChannel<uint8_t>(*l0.channel(l0.rect(), ChannelIds::Gray)).v, img.v);
        p.flushUpdates();
        EXPECT_EQ(rec.kinds(), "U");
    }
    {
        DataPyramid p(channelBit(ChannelIds::Gray), ChannelU8, ISize(300, 200), nullptr);
        make(p);
        const DataPyramid::Level& l2 = p.level(2);
        // Read before the switch, because level 2 becomes the only source of the content
        // afterwards.
        const Image<uint8_t> coarse = readChannel<uint8_t>(*l2.channel(l2.rect(), ChannelIds::Gray));
        p.setCurrentLevel(2, false);
        const DataPyramid::Level& l0 = p.level(0);
        // With false level 0 is derived from level 2 in two steps, 75 x 50 to 150 x 100 to 300 x
        // 200, so the detail of img is gone.
        EXPECT_EQ(readChannel<uint8_t>(*l0.channel(l0.rect(), ChannelIds::Gray)).v,
                  enlarge(enlarge(coarse, 150, 100), 300, 200).v);
    }
}

TEST(DataPyramidUpdates, AssignSharesAndPublishesTheDifference)
{
    PixelPlane plane = randomPlane(ISize(300, 200), 4);
    DataPyramid source(plane);
    DataPyramid p(source);
    // Without reading p first, its whole level 0 would still be dirty and the assignment would
    // publish all of it instead of one tile.
    readAll(p);
    p.flushUpdates();
    Recorder rec(p);

    const uint8_t v = 1;
    // Only source is written. The pixel (70, 140) lies in the tile 64..128 by 128..192, the one
    // difference the assignment has to find.
    source.current().channelRW(IRect(70, 140, 71, 141), ChannelIds::Green)->fillRect(IRect(70, 140, 71, 141), &v);
    p.assign(source);
    ASSERT_EQ(rec.kinds(), "U");
    EXPECT_EQ(rec.events[0].pending, tilesOf(IRect(64, 128, 128, 192)));
    for (ChannelIdIterator it(RGB); !it.atEnd(); ++it)
        EXPECT_EQ(p.level(0).shareChannel(*it).get(), source.level(0).shareChannel(*it).get());
    // Writing the shared channel afterwards gives this pyramid a copy of its own.
    const uint8_t w = 2;
    p.current().channelRW(IRect(0, 0, 1, 1), ChannelIds::Green)->fillRect(IRect(0, 0, 1, 1), &w);
    EXPECT_NE(p.level(0).shareChannel(ChannelIds::Green).get(), source.level(0).shareChannel(ChannelIds::Green).get());
    uint8_t s = 0;
    // On a rectangle of one pixel isUniform simply delivers that sample. It has to be the original
    // one, since the write went to p's own copy.
    source.channel(ChannelIds::Green)->isUniform(IRect(0, 0, 1, 1), &s);
    EXPECT_EQ(s, readChannel<uint8_t>(*plane.channel(ChannelIds::Green)).at(0, 0));

    // Another layout: rebuilt from a copy.
    DataPyramid gray(channelBit(ChannelIds::Gray), ChannelU8, ISize(30, 30), nullptr);
    p.assign(gray);
    EXPECT_EQ(rec.kinds(), "UR");
    EXPECT_EQ(p.level(0).size(), ISize(30, 30));
    // With another layout the channel objects are not shared, unlike in the assignment above.
    EXPECT_NE(p.channel(ChannelIds::Gray), gray.channel(ChannelIds::Gray));
}

TEST(DataPyramidUpdates, AssignFromACoarserCurrentLevel)
{
    DataPyramid source(channelBit(ChannelIds::Gray), ChannelU8, ISize(300, 200), nullptr);
    source.setCurrentLevel(1, false);
    const Image<uint8_t> mid = randomImage<uint8_t>(150, 100, 12);
    // The content of source exists at 150 x 100 only, so p has to get its level 0 by enlarging and
    // its level 2 by reducing from there.
    writeChannel(*source.current().channelRW(source.current().rect(), ChannelIds::Gray), mid);
    DataPyramid p(channelBit(ChannelIds::Gray), ChannelU8, ISize(300, 200), nullptr);
    p.flushUpdates();
    Recorder rec(p);
    p.assign(source);
    ASSERT_EQ(rec.kinds(), "U");
    EXPECT_EQ(rec.events[0].pending, tilesOf(IRect(0, 0, 300, 200)));
    const DataPyramid::Level& l0 = p.level(0);
    EXPECT_EQ(readChannel<uint8_t>(*l0.channel(l0.rect(), ChannelIds::Gray)).v, enlarge(mid, 300, 200).v);
    const DataPyramid::Level& l2 = p.level(2);
    EXPECT_EQ(readChannel<uint8_t>(*l2.channel(l2.rect(), ChannelIds::Gray)).v, reduce(mid, true).v);
}

TEST(DataPyramidUpdates, ReplaceChannelAdoptsAndPublishes)
{
    DataPyramid p(RGB, ChannelU8, ISize(200, 100), nullptr);
    p.flushUpdates();
    Recorder rec(p);
    DataChannel c(ISize(200, 100), ChannelU8);
    const uint8_t v = 5;
    c.fillRect(c.rect(), &v);
    // The rectangle only says what to publish. The channel is taken over whole, as tile 2 shows:
    // it lies outside the rectangle and is shared all the same.
    EXPECT_TRUE(p.replaceChannel(ChannelIds::Red, c, RectRegion(IRect(0, 0, 10, 10))));
    ASSERT_EQ(rec.kinds(), "U");
    EXPECT_EQ(rec.events[0].pending, tilesOf(IRect(0, 0, 64, 64)));
    EXPECT_EQ(p.channel(ChannelIds::Red)->tileAt(2), c.tileAt(2));
    // The tiles are shared but the channel object is the pyramid's own, so c may go out of scope.
    EXPECT_NE(p.channel(ChannelIds::Red), &c);
    // Channels that do not fit the level are refused.
    EXPECT_FALSE(p.replaceChannel(ChannelIds::Red, DataChannel(ISize(10, 10), ChannelU8), RectRegion()));
    EXPECT_FALSE(p.replaceChannel(ChannelIds::Green, DataChannel(ISize(200, 100), ChannelU16), RectRegion()));
    // The size and type of c fit, but the pyramid has no Alpha channel, and replaceChannel does
    // not add one.
    EXPECT_FALSE(p.replaceChannel(ChannelIds::Alpha, c, RectRegion()));
    EXPECT_EQ(rec.kinds(), "U");
}
