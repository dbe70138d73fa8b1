// Levels, level choice, lazy derivation and invalidation of the data pyramid, against independent
// brute-force reductions and enlargements.

#include "algorithms/pyramid/DataPyramid.h"

#include "test_datapyramid_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

using namespace PyramidTest;

namespace {

// Builds pyramids from sizes, palettes and planes, works on them through their levels and compares
// the samples with the reduce and enlarge chains of the support header. The sample checks follow
// one order: fill the current level, compute the expected image level by level, then read a
// derived level through channel, because that read is what triggers the derivation. Beside the
// pixels, the tests follow the bookkeeping, that is, which tiles are valid, dirty or pending after
// a read, a write or a copy. Each test builds its own pyramids and the random images use fixed
// seeds, so no state passes between tests and a failure repeats.
constexpr unsigned RGB = channelBit(ChannelIds::Red) | channelBit(ChannelIds::Green) | channelBit(ChannelIds::Blue);

// Checks both directions: a listed tile must be valid and an unlisted one must not be. An empty
// list therefore asserts that nothing has been derived for this channel, and a tile derived
// without need fails just like a missing one.
void expectValidTiles(const DataPyramid::Level& level, ChannelId id, const std::vector<std::pair<int, int>>& valid)
{
    for (int ty = 0; ty < level.tileCount().height; ++ty)
        for (int tx = 0; tx < level.tileCount().width; ++tx) {
            const bool expected = std::find(valid.begin(), valid.end(), std::make_pair(tx, ty)) != valid.end();
            EXPECT_EQ(level.isTileValid(tx, ty, id), expected)
                << "level " << level.index() << " tile (" << tx << ", " << ty << ") id " << id;
        }
}

// Compares only inside area, because samples outside it may not be derived yet or may stem from
// older content. The sizes are asserted first since at() indexes without a bounds check. A failure
// leaves this helper but not the calling test. The comparison uses ==, under which a NaN never
// matches and -0.0 equals 0.0, so images with such values need the bitwise check of
// checkSpecialFloats.
template <typename T>
void expectSame(const Image<T>& got, const Image<T>& want, const IRect& area, const char* what)
{
    ASSERT_EQ(got.w, want.w) << what;
    ASSERT_EQ(got.h, want.h) << what;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (!(got.at(x, y) == want.at(x, y))) {
                // The conversion to double makes 8-bit samples print as numbers instead of
                // characters.
                FAIL() << what << ": first difference at (" << x << ", " << y << "): got " << double(got.at(x, y))
                       << ", want " << double(want.at(x, y));
            }
}

}  // namespace

TEST(DataPyramidGeometry, LevelsHalveDownToOneTile)
{
    // Sizes with a zero or negative side are expected to become a single 64 x 64 level. Halving
    // rounds up: 257 x 3 goes to 129 x 2, 65 x 1 and 33 x 1, which makes four levels.
    const ISize sizes[] = {{64, 64}, {1, 1},      {65, 1},   {65, 10},  {4000, 3000}, {0, 0},   {-5, 10},
                           {10, 0},  {129, 129},  {8192, 100}, {1, 5000}, {63, 65},    {128, 64}, {257, 3}};
    for (const ISize& s : sizes) {
        DataPyramid p(RGB, ChannelU8, s, nullptr);
        const std::vector<ISize> want = expectedLevelSizes(s);
        ASSERT_EQ(p.levelCount(), int(want.size())) << s.width << " x " << s.height;
        // The static count gives 0 for an empty size, while a pyramid built with that size still
        // has its one default level, so the two agree only for positive sizes.
        if (s.width > 0 && s.height > 0) {
            EXPECT_EQ(DataPyramid::levelCount(s), int(want.size()));
        }
        for (int j = 0; j < p.levelCount(); ++j) {
            const DataPyramid::Level& l = p.level(j);
            EXPECT_EQ(l.size(), want[size_t(j)]) << "level " << j;
            EXPECT_EQ(l.index(), j);
            EXPECT_EQ(l.owner(), &p);
            // Rounds up so that a partly filled tile counts: a width of 65 gives (65 + 63) / 64 =
            // 2 tiles.
            const ISize tiles((want[size_t(j)].width + 63) / 64, (want[size_t(j)].height + 63) / 64);
            EXPECT_EQ(l.tileCount(), tiles);
            // Level 0 is the current level of a new pyramid. It holds the master data and is not
            // derived, so it keeps no validity words; the other levels keep one word per tile.
            EXPECT_EQ(l.validWords().size(), j == 0 ? 0u : size_t(tiles.width) * size_t(tiles.height));
            // Nothing has been read yet, so each level starts out dirty over its whole area.
            EXPECT_EQ(tilesOf(l.dirtyRegion()), tilesOf(l.rect()));
            // A request for all bits is cut down to the channels the level really has.
            EXPECT_EQ(l.channelMask(~0u), RGB);
            for (ChannelIdIterator it(RGB); !it.atEnd(); ++it)
                EXPECT_EQ(l.shareChannel(*it)->size(), want[size_t(j)]);
        }
        EXPECT_EQ(tilesOf(p.pendingRegion()), tilesOf(p.level(0).rect()));
    }
    // The widths are 4000, 2000, 1000, 500, 250, 125 and 63, and the seventh is the first to fit
    // one tile.
    EXPECT_EQ(DataPyramid::levelCount(ISize(4000, 3000)), 7);
    EXPECT_EQ(DataPyramid::levelCount(ISize(0, 0)), 0);
    // 0x7fffffc0 is 2^31 - 64, the largest width to which 63 can be added without overflowing an
    // int when rounding up to tiles. After 25 halvings it is 64, which gives 26 levels.
    EXPECT_EQ(DataPyramid::levelCount(ISize(0x7fffffc0, 1)), 26);
}

TEST(DataPyramidGeometry, LevelForScale)
{
    // Widths of 256, 128 and 64 give three levels, so level 2 is the limit for small scales.
    DataPyramid three(RGB, ChannelU8, ISize(256, 256), nullptr);
    ASSERT_EQ(three.levelCount(), 3);
    struct Case
    {
        double scale;
        int level;
        // The scale still to be applied to the chosen level, which is scale times 2 to the power
        // of level. For 0.3, level 1 leaves 0.6. For 0.75, level 1 would need an enlargement by
        // 1.5, so level 0 stays. For 0.1, a further level would leave 0.8, but the pyramid ends at
        // level 2 and 0.4 remains. The cases 1e-7 away from 0.5 require a small tolerance:
        // slightly above 0.5 still selects level 1, with a residual just over 1.
        double residual;
    } cases[] = {{1.0, 0, 1.0},  {0.5, 1, 1.0},  {0.3, 1, 0.6},   {0.75, 0, 0.75},      {2.0, 0, 2.0},
                 {0.1, 2, 0.4},  {0.25, 2, 1.0}, {0.2, 2, 0.8},   {1.0 - 1e-7, 0, 1.0 - 1e-7},
                 {0.5 + 1e-7, 1, (0.5 + 1e-7) / 0.5}, {0.5 - 1e-7, 1, (0.5 - 1e-7) / 0.5}, {0.4999, 1, 0.9998}};
    for (const Case& c : cases) {
        // levelForScale overwrites its argument with the residual, so it gets a copy and the
        // messages can still print the requested scale.
        double x = c.scale;
        EXPECT_EQ(three.levelForScale(x), c.level) << c.scale;
        EXPECT_NEAR(x, c.residual, 1e-12) << c.scale;
    }
    // Without levels the answer is level 0 and the scale must come back unchanged.
    DataPyramid empty;
    double x = 0.3;
    EXPECT_EQ(empty.levelForScale(x), 0);
    EXPECT_EQ(x, 0.3);
}

TEST(DataPyramidAccess, ChannelQueries)
{
    DataPyramid p(RGB | channelBit(ChannelIds::Alpha), ChannelU16, ISize(100, 70), nullptr);
    // A new pyramid starts dirty, which makes the empty region at the end of this test an effect
    // of the reads in between.
    EXPECT_FALSE(p.level(0).dirtyRegion().isEmpty());
    p.level(0).channel(IRect(0, 0, 100, 70), ChannelIds::Gray);  // absent: reads nothing
    EXPECT_TRUE(p.hasChannel(ChannelIds::Red));
    EXPECT_FALSE(p.hasChannel(ChannelIds::Gray));
    // Ids that name no supported channel get a plain false here, whereas creating a pyramid with
    // id 17 is fatal.
    EXPECT_FALSE(p.hasChannel(17));
    EXPECT_FALSE(p.hasChannel(-1));
    EXPECT_EQ(p.channel(ChannelIds::Gray), nullptr);
    ASSERT_NE(p.channel(ChannelIds::Alpha), nullptr);
    const DataPyramid::Level& l = p.level(1);
    EXPECT_EQ(l.channelCount(), 4);
    EXPECT_EQ(l.channelType(0), ChannelU16);
    EXPECT_EQ(l.channelType(ChannelIds::Blue), ChannelU16);
    // Type 0 stands for an absent channel. It cannot be confused with a real one, since creation
    // refuses type 0.
    EXPECT_EQ(l.channelType(ChannelIds::Gray), 0);
    EXPECT_EQ(l.channelType(40), 0);
    EXPECT_EQ(l.channelMask(channelBit(ChannelIds::Red) | channelBit(ChannelIds::Gray)), channelBit(ChannelIds::Red));
    // The format lists just the channels present, even when all bits are requested, with Red first
    // and Alpha last.
    const PixelFormat f = p.pixelFormat(~0u);
    ASSERT_EQ(f.count(), 4);
    EXPECT_EQ(f.id(0), ChannelIds::Red);
    EXPECT_EQ(f.id(3), ChannelIds::Alpha);
    EXPECT_EQ(f.type(3), ChannelU16);
    EXPECT_EQ(DataPyramid().pixelFormat(~0u).count(), 0);
    EXPECT_FALSE(DataPyramid().hasChannel(ChannelIds::Red));
    EXPECT_EQ(DataPyramid().channel(ChannelIds::Red), nullptr);
    // Reading the current level through the pyramid cleared its dirty region.
    EXPECT_TRUE(p.level(0).dirtyRegion().isEmpty());
}

// A read derives exactly the tiles it touches (and what they need), once, and a write makes them
// stale again on every channel.
TEST(DataPyramidLazy, ReadsDeriveOnlyWhatTheyTouch)
{
    PixelPlane plane(RGB, ChannelU8, ISize(300, 200));
    const Image<uint8_t> red = randomImage<uint8_t>(300, 200, 1);
    writeChannel(*plane.channel(ChannelIds::Red), red);
    writeChannel(*plane.channel(ChannelIds::Green), randomImage<uint8_t>(300, 200, 2));
    DataPyramid p(plane);
    ASSERT_EQ(p.levelCount(), 4);  // 300 x 200, 150 x 100, 75 x 50, 38 x 25
    // Level 0 shares the plane's own channel objects.
    EXPECT_EQ(p.level(0).shareChannel(ChannelIds::Red).get(), plane.channel(ChannelIds::Red));
    const DataPyramid::Level& l1 = p.level(1);
    const DataPyramid::Level& l2 = p.level(2);
    expectValidTiles(l1, ChannelIds::Red, {});
    expectValidTiles(l2, ChannelIds::Red, {});

    // One pixel is requested, but the tile is the unit of derivation. Pixel (70, 10) lies in tile
    // (1, 0) of level 2, which covers x 64 to 75 and y 0 to 50. Its source on level 1 is x 128 to
    // 150 and y 0 to 100, hence tiles (2, 0) and (2, 1) there.
    const DataChannel* c2 = l2.channel(IRect(70, 10, 71, 11), ChannelIds::Red);
    ASSERT_NE(c2, nullptr);
    expectValidTiles(l2, ChannelIds::Red, {{1, 0}});
    expectValidTiles(l1, ChannelIds::Red, {{2, 0}, {2, 1}});
    // Validity is kept per channel, so deriving Red leaves Green underived.
    expectValidTiles(l1, ChannelIds::Green, {});
    const Image<uint8_t> want2 = reduce(reduce(red, true), true);
    expectSame(readChannel<uint8_t>(*c2), want2, IRect(64, 0, 75, 50), "level 2 tile (1, 0)");

    // New level-0 content behind the pyramid's back: what is valid stays, what is read later
    // comes from the new content.
    const Image<uint8_t> red2 = randomImage<uint8_t>(300, 200, 3);
    // This write goes to the shared channel object and not through channelRW, so the pyramid
    // learns nothing of it and clears no valid tile.
    writeChannel(*plane.channel(ChannelIds::Red), red2);
    l2.channel(IRect(64, 0, 75, 50), ChannelIds::Red);
    expectSame(readChannel<uint8_t>(*c2), want2, IRect(64, 0, 75, 50), "valid tile read again");
    l2.channel(IRect(0, 0, 10, 10), ChannelIds::Red);
    expectValidTiles(l2, ChannelIds::Red, {{0, 0}, {1, 0}});
    // Tile (0, 0) of level 2 draws on x 0 to 128 and y 0 to 100 of level 1, which adds four tiles
    // to the two derived before.
    expectValidTiles(l1, ChannelIds::Red, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}});
    // The area stops at x 64 because tile (1, 0) still holds samples reduced from the old content.
    expectSame(readChannel<uint8_t>(*c2), reduce(reduce(red2, true), true), IRect(0, 0, 64, 50), "tile read later");
    // Makes Green valid in these tiles beforehand, so that the staleness checked below is caused
    // by the write. Blue has not been read and was not valid anyway.
    l2.channel(IRect(0, 0, 10, 10), ChannelIds::Green);

    // One written pixel makes the tiles above it stale for every channel, and only those.
    p.current().channelRW(IRect(10, 10, 11, 11), ChannelIds::Blue);
    for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue}) {
        EXPECT_FALSE(l2.isTileValid(0, 0, id));
        EXPECT_FALSE(l1.isTileValid(0, 0, id));
    }
    EXPECT_TRUE(l2.isTileValid(1, 0, ChannelIds::Red));
    EXPECT_TRUE(l1.isTileValid(1, 0, ChannelIds::Red));
    EXPECT_TRUE(l1.isTileValid(0, 1, ChannelIds::Red));
    EXPECT_EQ(tilesOf(l1.dirtyRegion()), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(tilesOf(l2.dirtyRegion()), (std::vector<std::pair<int, int>>{{0, 0}}));
}

// Every level of every sample type against the brute-force chain of reductions.
template <typename T>
void checkDerivedLevels(ISize size, bool point, double range)
{
    SCOPED_TRACE(testing::Message() << "type " << typeOf<T>() << " size " << size.width << " x " << size.height
                                    << (point ? " point" : " box"));
    // Two channels let one pyramid be read in both level orders, as deriving one channel does not
    // make the other valid. They are filled from different seeds, so mixed-up channels show as
    // wrong samples.
    const unsigned ids = channelBit(ChannelIds::Gray) | channelBit(ChannelIds::Alpha);
    DataPyramid p(ids, typeOf<T>(), size, nullptr);
    // Only the point rule is set. The box runs rely on box being the initial mode of a pyramid
    // without a palette.
    if (point)
        p.setFilterMode(0);
    const Image<T> gray = randomImage<T>(size.width, size.height, 7, range);
    const Image<T> alpha = randomImage<T>(size.width, size.height, 8, range);
    writeChannel(*p.current().channelRW(p.current().rect(), ChannelIds::Gray), gray);
    writeChannel(*p.current().channelRW(p.current().rect(), ChannelIds::Alpha), alpha);
    std::vector<Image<T>> wantGray{gray}, wantAlpha{alpha};
    // Each expected level is reduced from the expected level before it and not from the master,
    // because rounding at each step would make a direct reduction differ. A 64 x 64 image has one
    // level, so the loops do nothing for it.
    for (int j = 1; j < p.levelCount(); ++j) {
        wantGray.push_back(reduce(wantGray.back(), !point));
        wantAlpha.push_back(reduce(wantAlpha.back(), !point));
    }
    // Gray coarsest first (one read pulls the whole chain), Alpha finest first.
    for (int j = p.levelCount() - 1; j >= 1; --j) {
        const DataPyramid::Level& l = p.level(j);
        expectSame(readChannel<T>(*l.channel(l.rect(), ChannelIds::Gray)), wantGray[size_t(j)], l.rect(), "gray");
    }
    // Each read here finds the next finer level already valid and derives a single step, unlike
    // the coarsest-first pass above.
    for (int j = 1; j < p.levelCount(); ++j) {
        const DataPyramid::Level& l = p.level(j);
        expectSame(readChannel<T>(*l.channel(l.rect(), ChannelIds::Alpha)), wantAlpha[size_t(j)], l.rect(), "alpha");
    }
}

TEST(DataPyramidLazy, DerivedLevelsEqualBruteForceReductions)
{
    // The last derives whole levels on the job pool (many stale tiles in one read).
    const ISize sizes[] = {{257, 131}, {1, 300}, {65, 1}, {130, 129}, {200, 1000}, {64, 64}, {1500, 1100}};
    for (const ISize& s : sizes) {
        // Samples below 1.0 truncate to 0, so the point hash would come from its constant alone:
        // 0x29e2c0 >> 16 is 41, and 41 & 3 is 1, the top right sample each time. Values up to
        // 4.0e6 also vary bits 16 and 17, which make the choice. Integer images ignore the range.
        for (bool point : {false, true}) {
            checkDerivedLevels<uint8_t>(s, point, 1.0);
            checkDerivedLevels<uint16_t>(s, point, 1.0);
            // Large floats make the point rule's hash pick any of the four.
            checkDerivedLevels<float>(s, point, point ? 4.0e6 : 1.0);
            checkDerivedLevels<double>(s, point, point ? 4.0e6 : 1.0);
        }
    }
}

// Float levels holding NaN, infinities, signed zeros and values beyond the point rule's integer
// range follow the rules sample for sample; a NaN stays a NaN (its sign is the adder's choice).
template <typename T>
void checkSpecialFloats(ISize size, bool point)
{
    SCOPED_TRACE(testing::Message() << "type " << typeOf<T>() << " size " << size.width << " x " << size.height
                                    << (point ? " point" : " box"));
    // 1e30 does not fit 64 bits and adds 0 to the hash, as do NaN and the infinities. 3.0e9
    // exceeds a signed 32-bit integer but fits 64 bits. -70000.5 truncates to -70000, whose low 32
    // bits are 0xFFFEEE90, so it adds 2 to the two choosing bits.
    const T specials[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                          -std::numeric_limits<T>::infinity(), T(-0.0), T(1e30), T(-1e30), T(-70000.5), T(3.0e9)};
    // The range exceeds 2^18 = 262144, so the ordinary samples also vary both bits that the point
    // hash uses.
    Image<T> img = randomImage<T>(size.width, size.height, 31, 3.0e5);
    std::mt19937 rng(32);
    for (T& v : img.v)
        if (rng() % 3 == 0)
            v = specials[rng() % std::size(specials)];
    DataPyramid p(channelBit(ChannelIds::Gray), typeOf<T>(), size, nullptr);
    p.setFilterMode(point ? 0 : 1);
    writeChannel(*p.current().channelRW(p.current().rect(), ChannelIds::Gray), img);
    Image<T> want = img;
    for (int j = 1; j < p.levelCount(); ++j) {
        want = reduce(want, !point);
        const DataPyramid::Level& l = p.level(j);
        const Image<T> got = readChannel<T>(*l.channel(l.rect(), ChannelIds::Gray));
        for (size_t i = 0; i < got.v.size(); ++i) {
            // memcmp tells -0.0 from 0.0, which == would not. A NaN is compared by kind only,
            // since infinities of opposite sign in one box also produce one and its bits are not
            // fixed by the rules.
            const bool same = std::isnan(want.v[i]) ? std::isnan(got.v[i])
                                                    : std::memcmp(&got.v[i], &want.v[i], sizeof(T)) == 0;
            ASSERT_TRUE(same) << "level " << j << " sample " << i << ": got " << got.v[i] << ", want " << want.v[i];
        }
    }
}

TEST(DataPyramidLazy, SpecialFloatsFollowTheRules)
{
    // 1 x 1 and 3 x 3 fit one tile and have no derived level. On 65 x 65 the last column and row
    // reduce in pairs and the corner sample (64, 64) is copied alone.
    const ISize sizes[] = {{1, 1}, {3, 3}, {1, 300}, {300, 1}, {65, 65}, {129, 127}, {257, 255}};
    for (const ISize& s : sizes)
        for (bool point : {false, true}) {
            checkSpecialFloats<float>(s, point);
            checkSpecialFloats<double>(s, point);
        }
}

TEST(DataPyramidLazy, IndexedPyramidsAlwaysPick)
{
    // Samples are palette indices, and averaging them is meaningless: the mean of indices 2 and 4
    // is 3, which may name an unrelated colour.
    DataPalette::ptr_t palette(new DataPalette);
    DataPyramid p(palette, ISize(200, 130), nullptr);
    EXPECT_EQ(p.filterMode(), 0);
    // Asks for box reduction, yet the level read below must still hold picked indices.
    p.setFilterMode(1);
    const Image<uint8_t> idx = randomImage<uint8_t>(200, 130, 4);
    writeChannel(*p.current().channelRW(p.current().rect(), ChannelIds::Indexed), idx);
    const DataPyramid::Level& l2 = p.level(2);
    expectSame(readChannel<uint8_t>(*l2.channel(l2.rect(), ChannelIds::Indexed)), reduce(reduce(idx, false), false),
               l2.rect(), "indexed level 2");
}

// With a coarser current level the finer levels are nearest enlargements, each level from the
// next coarser one.
TEST(DataPyramidLazy, FinerLevelsEnlargeFromTheCurrentLevel)
{
    for (const ISize size : {ISize(300, 200), ISize(259, 129), ISize(130, 65), ISize(2100, 1300)}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        DataPyramid p(channelBit(ChannelIds::Gray), ChannelU16, size, nullptr);
        // Level 2 becomes the current level, so it has to exist; 130 x 65 just reaches it with 65
        // x 33 and 33 x 17.
        ASSERT_GE(p.levelCount(), 3);
        // With false the content is not carried along, so level 2 is written whole before anything
        // is read.
        p.setCurrentLevel(2, false);
        ASSERT_EQ(p.currentLevel(), 2);
        // The current level holds the master data and needs no validity words, whichever level it
        // is.
        EXPECT_TRUE(p.level(2).validWords().empty());
        const ISize s2 = p.level(2).size();
        const Image<uint16_t> top = randomImage<uint16_t>(s2.width, s2.height, 5);
        writeChannel(*p.current().channelRW(p.current().rect(), ChannelIds::Gray), top);

        const DataPyramid::Level& l0 = p.level(0);
        const DataPyramid::Level& l1 = p.level(1);
        // A small read on level 0 first derives the level 1 tile it needs, so one tile becomes
        // valid on each level.
        l0.channel(IRect(0, 0, 5, 5), ChannelIds::Gray);
        expectValidTiles(l0, ChannelIds::Gray, {{0, 0}});
        expectValidTiles(l1, ChannelIds::Gray, {{0, 0}});
        const Image<uint16_t> want1 = enlarge(top, l1.size().width, l1.size().height);
        // Each step halves the coordinate and drops the remainder: for width 300, column 299 comes
        // from column 149 of level 1, which comes from column 74, the last one of level 2.
        const Image<uint16_t> want0 = enlarge(want1, size.width, size.height);
        expectSame(readChannel<uint16_t>(*l0.channel(l0.rect(), ChannelIds::Gray)), want0, l0.rect(), "level 0");
        expectSame(readChannel<uint16_t>(*l1.channel(l1.rect(), ChannelIds::Gray)), want1, l1.rect(), "level 1");
    }

    // A middle current level: reduced above, enlarged below.
    DataPyramid p(channelBit(ChannelIds::Gray), ChannelU8, ISize(300, 200), nullptr);
    // Level 1 is 150 x 100, the size of the master image below.
    p.setCurrentLevel(1, false);
    const Image<uint8_t> mid = randomImage<uint8_t>(150, 100, 6);
    writeChannel(*p.current().channelRW(p.current().rect(), ChannelIds::Gray), mid);
    const DataPyramid::Level& l2 = p.level(2);
    const DataPyramid::Level& l0 = p.level(0);
    expectSame(readChannel<uint8_t>(*l2.channel(l2.rect(), ChannelIds::Gray)), reduce(mid, true), l2.rect(), "up");
    expectSame(readChannel<uint8_t>(*l0.channel(l0.rect(), ChannelIds::Gray)), enlarge(mid, 300, 200), l0.rect(),
               "down");
    // A write on the current level reaches both directions.
    p.current().channelRW(IRect(0, 0, 1, 1), ChannelIds::Gray);
    EXPECT_FALSE(l2.isTileValid(0, 0, ChannelIds::Gray));
    EXPECT_FALSE(l0.isTileValid(0, 0, ChannelIds::Gray));
    // Staleness spreads by whole tiles. Tile (0, 0) of level 1 enlarges to 128 x 128 samples, so
    // level 0 tiles (0, 0) to (1, 1) become stale, although the requested pixel maps to just four
    // samples.
    EXPECT_FALSE(l0.isTileValid(1, 1, ChannelIds::Gray));
    // Tile (2, 0) starts at x 128 and comes from x 64 on level 1, in a tile that the write did not
    // touch.
    EXPECT_TRUE(l0.isTileValid(2, 0, ChannelIds::Gray));
}

TEST(DataPyramidCopy, CopiesOwnTheirChannelsAndShareTiles)
{
    DataPyramid a(channelBit(ChannelIds::Gray), ChannelU8, ISize(200, 100), nullptr);
    const Image<uint8_t> img = randomImage<uint8_t>(200, 100, 9);
    writeChannel(*a.current().channelRW(a.current().rect(), ChannelIds::Gray), img);
    // Empties the pending region of the source, so that the full pending region of the copy cannot
    // simply be inherited.
    a.flushUpdates();
    // Derives level 1 before the copy, so there is a valid tile whose state the copy can take
    // over.
    a.level(1).channel(a.level(1).rect(), ChannelIds::Gray);

    DataPyramid b(a);
    ASSERT_EQ(b.levelCount(), a.levelCount());
    // A level refers back to its pyramid, and the levels of a copy must refer to the copy, or they
    // would work on the source.
    EXPECT_EQ(b.level(1).owner(), &b);
    EXPECT_EQ(tilesOf(b.pendingRegion()), tilesOf(IRect(0, 0, 200, 100)));
    EXPECT_TRUE(a.pendingRegion().isEmpty());
    // An empty area requests no samples and serves here just to get at the channel object.
    const DataChannel* ca = a.level(0).channel(IRect(), ChannelIds::Gray);
    const DataChannel* cb = b.level(0).channel(IRect(), ChannelIds::Gray);
    EXPECT_NE(ca, cb);
    EXPECT_EQ(ca->tileAt(0), cb->tileAt(0));  // shared tiles, no pixels copied
    EXPECT_TRUE(b.level(1).isTileValid(0, 0, ChannelIds::Gray));

    const uint8_t seven = 7;
    // The tiles are still shared at this point, so the write has to give the copy its own tiles
    // before filling them, or the source would change too.
    b.current().channelRW(IRect(0, 0, 200, 100), ChannelIds::Gray)->fillRect(IRect(0, 0, 200, 100), &seven);
    expectSame(readChannel<uint8_t>(*a.channel(ChannelIds::Gray)), img, IRect(0, 0, 200, 100), "source untouched");
    const DataPyramid::Level& b1 = b.level(1);
    // Level 1 of the copy was valid with samples of the source, so this fails if the write leaves
    // a tile valid. Four sevens reduce to (28 + 2) / 4 = 7.
    expectSame(readChannel<uint8_t>(*b1.channel(b1.rect(), ChannelIds::Gray)), Image<uint8_t>(100, 50, 7), b1.rect(),
               "copy derived from its own data");
}

TEST(DataPyramidPlane, EmptyPlaneGivesOneDefaultLevel)
{
    PixelPlane empty(RGB, ChannelU8, ISize(0, 0));
    DataPyramid p(empty);
    ASSERT_EQ(p.levelCount(), 1);
    // The fallback is the same as for a size with a zero or negative side.
    EXPECT_EQ(p.level(0).size(), ISize(64, 64));
    // The plane's empty channels do not fit the level and are not adopted.
    EXPECT_EQ(p.channel(ChannelIds::Red)->size(), ISize(64, 64));
}

using DataPyramidDeathTest = testing::Test;

TEST_F(DataPyramidDeathTest, BrokenCreationPreconditionsAreFatal)
{
    // The threadsafe style runs the test binary again for each death check instead of only
    // forking. A fork carries over the calling thread alone, which matters once other threads,
    // such as those of a job pool, are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The entry with id -1 ends the list.
    const PixelFormat::Entry id17[] = {{17, ChannelU8}, {-1, 0}};
    EXPECT_DEATH(DataPyramid(PixelFormat(id17), ISize(10, 10), nullptr), "Unsupported ChannelId: 17");
    EXPECT_DEATH(DataPyramid(channelBit(ChannelIds::Indexed), ChannelU8, ISize(10, 10), nullptr),
                 "For indexed mode, palette must be defined");
    EXPECT_DEATH(DataPyramid(channelBit(ChannelIds::Gray), 4, ISize(10, 10), nullptr), "Unsupported ChannelType: 4");
    EXPECT_DEATH(DataPyramid(channelBit(ChannelIds::Gray), 0, ISize(10, 10), nullptr), "Unsupported ChannelType: 0");
    // Both types are supported on their own; it is the mixture that must be refused, since one
    // pyramid holds one sample type.
    const PixelFormat::Entry mixed[] = {{ChannelIds::Red, ChannelU8}, {ChannelIds::Green, ChannelU16}, {-1, 0}};
    EXPECT_DEATH(DataPyramid(PixelFormat(mixed), ISize(10, 10), nullptr), "Expected ChannelType: -1");

    PixelPlane rgbWithPalette(RGB, ChannelU8, ISize(10, 10));
    rgbWithPalette.setPalette(DataPalette::ptr_t(new DataPalette));
    // The braces are needed: with parentheses, the statement would declare a new default pyramid
    // named rgbWithPalette, and nothing would die.
    EXPECT_DEATH(DataPyramid{rgbWithPalette}, "Unsupported ChannelId: 2 with palette");
    // The channel id suits a palette here, so the sample type is what gets refused.
    PixelPlane wideIndexed(channelBit(ChannelIds::Indexed), ChannelU16, ISize(10, 10));
    wideIndexed.setPalette(DataPalette::ptr_t(new DataPalette));
    EXPECT_DEATH(DataPyramid{wideIndexed}, "Palette supported only 8bit channel type");
}
