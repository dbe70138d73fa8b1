#include "algorithms/region/SeedWave.h"
#include "algorithms/region/TilePass.h"
#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"
#include "storage/UniformTileCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <vector>

namespace ds = Orvex::DataStorage;
using Orvex::IPoint;
using Orvex::IRect;
using Orvex::ISize;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUnvisited = 0, kAccepted = 1, kWall = 7;

Bytes readBytes(const ds::DataChannel& c)
{
    Bytes v(size_t(c.width()) * size_t(c.height()));
    ds::getData(c, c.rect(), v.data(), unsigned(c.width()));
    return v;
}

void writeBytes(ds::DataChannel& c, const Bytes& v) { ds::setData(c, c.rect(), v.data(), unsigned(c.width())); }

// Accepts the pixels whose source value equals the seed's; records how it was asked.
class ValueWave : public ds::cSeedWave
{
public:
    ValueWave(ds::DataChannel& out, const ds::DataChannel& src, bool tiles = true)
        : ds::cSeedWave(out), src_(src), cursor_(&src, -1), tiles_(tiles)
    {
    }

    bool accepts(const IPoint& p) override
    {
        const int n = src_.tileNumber(p.x >> 6, p.y >> 6);
        EXPECT_EQ(n, current_) << "pixel (" << p.x << ", " << p.y << ") outside the switched tile";
        EXPECT_GT(seedCalls, 0);
        ++pixelCalls[n];
        return cursor_.data()[((p.y & 63) << 6) | (p.x & 63)] == seedValue_;
    }
    bool isTileUniform(int n) override { return tiles_ && src_.isTileUniform(n); }
    bool acceptsTile(int n) override
    {
        EXPECT_TRUE(src_.isTileUniform(n));
        ++tileCalls[n];
        uint8_t v = 0;
        src_.tileValue(n, &v);
        return v == seedValue_;
    }
    void switchTile(int n) override
    {
        current_ = n;
        cursor_.switchTo(n);
        EXPECT_EQ(currentTileData() != nullptr, true);
    }
    void setSeed(const IPoint& p) override
    {
        ++seedCalls;
        ds::DataChannel::TileReadOnly r(&src_, src_.tileNumber(p.x >> 6, p.y >> 6));
        seedValue_ = r.data()[((p.y & 63) << 6) | (p.x & 63)];
    }

    int seedCalls = 0;
    std::map<int, int> pixelCalls, tileCalls;

private:
    const ds::DataChannel& src_;
    ds::DataChannel::TileReadOnly cursor_;
    bool tiles_;
    int current_ = -1;
    uint8_t seedValue_ = 0;
};

struct Expected
{
    Bytes out;
    IRect result;
};

// Breadth-first search over 4-neighbours: pixels inside the bounds, unvisited in the output,
// with the seed's source value.
Expected bruteForce(const Bytes& src, Bytes out, int w, int h, const IRect& bounds, const IPoint& seed)
{
    Expected e{out, IRect()};
    if (!bounds.contains(seed.x, seed.y))
        return e;
    e.result = IRect(seed.x, seed.y, seed.x + 1, seed.y + 1);
    const uint8_t v = src[size_t(seed.y * w + seed.x)];
    std::deque<IPoint> q;
    auto take = [&](int x, int y) {
        if (!bounds.contains(x, y))
            return;
        uint8_t& o = e.out[size_t(y * w + x)];
        if (o != kUnvisited || src[size_t(y * w + x)] != v)
            return;
        o = kAccepted;
        e.result.unite(IRect(x, y, x + 1, y + 1));
        q.emplace_back(x, y);
    };
    take(seed.x, seed.y);
    while (!q.empty()) {
        const IPoint p = q.front();
        q.pop_front();
        take(p.x, p.y - 1);
        take(p.x - 1, p.y);
        take(p.x + 1, p.y);
        take(p.x, p.y + 1);
    }
    (void)h;
    return e;
}

// Blobs of a few values over whole tiles and parts of tiles, so that uniform and mixed tiles,
// narrow passages and islands all occur.
Bytes blobs(int w, int h, std::mt19937& rng)
{
    Bytes v(size_t(w) * size_t(h), 0);
    std::uniform_int_distribution<int> X(0, w - 1), Y(0, h - 1), V(0, 2), S(1, 50);
    for (int k = 0; k < 40; ++k) {
        const int x0 = X(rng), y0 = Y(rng), sx = S(rng), sy = S(rng);
        const uint8_t val = uint8_t(V(rng));
        for (int y = y0; y < std::min(h, y0 + sy); ++y)
            for (int x = x0; x < std::min(w, x0 + sx); ++x)
                v[size_t(y * w + x)] = val;
    }
    return v;
}

} // namespace

TEST(SeedWave, MatchesBreadthFirstSearch)
{
    std::mt19937 rng(2024);
    for (int round = 0; round < 60; ++round) {
        const int w = 40 + int(rng() % 200), h = 30 + int(rng() % 170);
        const Bytes src = blobs(w, h, rng);
        Bytes out(size_t(w) * size_t(h), kUnvisited);
        if (round % 3 == 0)
            for (int k = 0; k < 3; ++k) {  // wall lines
                const int x = int(rng() % unsigned(w));
                for (int y = 0; y < h; ++y)
                    if (rng() % 8)
                        out[size_t(y * w + x)] = kWall;
            }
        ds::DataChannel s(ISize(w, h), ds::ChannelU8), o(ISize(w, h), ds::ChannelU8);
        writeBytes(s, src);
        writeBytes(o, out);
        IRect bounds;
        if (round % 2) {
            const int l = int(rng() % unsigned(w)), t = int(rng() % unsigned(h));
            bounds = IRect(l, t, l + 1 + int(rng() % unsigned(w)), t + 1 + int(rng() % unsigned(h)));
        }
        const IPoint seed(int(rng() % unsigned(w)), int(rng() % unsigned(h)));
        const IRect used = bounds.isEmpty() ? IRect(0, 0, w, h) : bounds.intersected(IRect(0, 0, w, h));
        const Expected e = bruteForce(src, out, w, h, used, seed);

        ValueWave wave(o, s, round % 5 != 4);
        wave.resultRect = IRect(-1, -1, -1, -1);
        IRect b = bounds;
        wave.run(seed, 0, b);
        ASSERT_EQ(b, used) << "round " << round;
        const Bytes got = readBytes(o);
        for (int i = 0; i < w * h; ++i)
            ASSERT_EQ(got[size_t(i)], e.out[size_t(i)])
                << "round " << round << " at (" << i % w << ", " << i / w << ") seed (" << seed.x << ", " << seed.y
                << ")";
        if (used.contains(seed.x, seed.y)) {
            EXPECT_EQ(wave.resultRect, e.result) << "round " << round;
            EXPECT_EQ(wave.seedCalls, 1);
        } else {
            EXPECT_EQ(wave.resultRect, IRect(-1, -1, -1, -1)) << "untouched when the seed is outside";
            EXPECT_EQ(wave.seedCalls, 0);
        }
    }
}

TEST(SeedWave, RefusedNeighboursAreUnvisitedAgain)
{
    ds::DataChannel s(ISize(100, 80), ds::ChannelU8), o(ISize(100, 80), ds::ChannelU8);
    Bytes src(100 * 80, 5);
    src[size_t(30 * 100 + 20)] = 9;  // the seed alone has its value
    writeBytes(s, src);
    ValueWave wave(o, s);
    IRect b;
    wave.run(IPoint(20, 30), 0, b);
    EXPECT_EQ(b, IRect(0, 0, 100, 80));  // empty bounds: the whole channel
    EXPECT_EQ(wave.resultRect, IRect(20, 30, 21, 31));
    const Bytes got = readBytes(o);
    for (int i = 0; i < 100 * 80; ++i)
        ASSERT_EQ(got[size_t(i)], i == 30 * 100 + 20 ? kAccepted : kUnvisited) << i;
}

// A uniform accepted tile inside the bounds is decided by one call and becomes the shared
// uniform tile; its neighbours are reached through their facing rows.
TEST(SeedWave, UniformTileDecidedAtOnce)
{
    ds::DataChannel s(ISize(256, 192), ds::ChannelU8), o(ISize(256, 192), ds::ChannelU8);
    Bytes src(256 * 192, 3);
    for (int y = 64; y < 128; ++y)
        for (int x = 128; x < 192; ++x)
            if ((x + y) % 7 == 0)
                src[size_t(y * 256 + x)] = 4;  // tile (2, 1) mixed
    writeBytes(s, src);
    ValueWave wave(o, s);
    IRect b;
    wave.run(IPoint(70, 70), 0, b);  // inside tile (1, 1), uniform 3
    const int seedTile = o.tileNumber(1, 1);
    EXPECT_EQ(wave.tileCalls[seedTile], 1);
    EXPECT_EQ(wave.pixelCalls.count(seedTile), 0u);
    const uint8_t acc = kAccepted;
    EXPECT_EQ(o.tileAt(seedTile), ds::UniformTileCache::instance().uniformTile(1, &acc).get());
    EXPECT_GT(wave.pixelCalls[o.tileNumber(2, 1)], 0);
    const Expected e = bruteForce(src, Bytes(256 * 192, 0), 256, 192, IRect(0, 0, 256, 192), IPoint(70, 70));
    EXPECT_EQ(readBytes(o), e.out);
    EXPECT_EQ(wave.resultRect, IRect(0, 0, 256, 192));
}

// A uniform source tile whose output tile holds walls and earlier marks: it cannot be decided as
// a whole without overwriting them, so it goes pixel by pixel and they survive.
TEST(SeedWave, WallsInsideAUniformTileSurvive)
{
    ds::DataChannel s(ISize(192, 64), ds::ChannelU8), o(ISize(192, 64), ds::ChannelU8);
    Bytes out(192 * 64, kUnvisited);
    for (int y = 0; y < 50; ++y)
        out[size_t(y * 192 + 100)] = kWall;        // a wall in tile (1, 0), open at the bottom
    out[size_t(10 * 192 + 70)] = 9;                 // another value: a wall too
    out[size_t(20 * 192 + 80)] = kAccepted;         // an earlier mark
    writeBytes(o, out);
    ValueWave wave(o, s);
    IRect b;
    wave.run(IPoint(5, 5), 0, b);
    const Expected e = bruteForce(Bytes(192 * 64, 0), out, 192, 64, IRect(0, 0, 192, 64), IPoint(5, 5));
    EXPECT_EQ(readBytes(o), e.out);
    EXPECT_EQ(wave.tileCalls.count(o.tileNumber(1, 0)), 0u);
    EXPECT_GT(wave.pixelCalls[o.tileNumber(1, 0)], 0);
}

// Bounds through tiles: uniform tiles that are not wholly inside go pixel by pixel, and nothing
// outside the bounds changes.
TEST(SeedWave, BoundsCutThroughTiles)
{
    ds::DataChannel s(ISize(200, 200), ds::ChannelU8), o(ISize(200, 200), ds::ChannelU8);
    const IRect bounds(10, 20, 150, 140);
    ValueWave wave(o, s);  // source all 0: every tile uniform
    IRect b = bounds;
    wave.run(IPoint(100, 100), 0, b);
    EXPECT_EQ(wave.resultRect, bounds);
    const Bytes got = readBytes(o);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(got[size_t(y * 200 + x)], bounds.contains(x, y) ? kAccepted : kUnvisited) << x << ", " << y;
    EXPECT_EQ(wave.tileCalls.count(o.tileNumber(0, 0)), 0u);
    EXPECT_GT(wave.pixelCalls[o.tileNumber(0, 0)], 0);
    EXPECT_EQ(wave.tileCalls[o.tileNumber(1, 1)], 1);  // (64..128)^2 lies inside
}

// A U whose arms leave a tile and come back into it: the tile is processed again.
TEST(SeedWave, RegionReenteringATile)
{
    const int w = 192, h = 192;
    Bytes src(size_t(w * h), 0);
    auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                src[size_t(y * w + x)] = 1;
    };
    fill(10, 10, 20, 150);   // left arm, tiles (0, 0..2)
    fill(10, 140, 150, 150); // bottom, tiles (0..2, 2)
    fill(140, 10, 150, 150); // right arm
    fill(30, 10, 140, 20);   // top bar back towards the left arm's tile, stopping short of it
    fill(30, 20, 40, 60);    // a hook down inside tile (0, 0)
    src[size_t(5 * w + 5)] = 1;  // unconnected
    ds::DataChannel s(ISize(w, h), ds::ChannelU8), o(ISize(w, h), ds::ChannelU8);
    writeBytes(s, src);
    ValueWave wave(o, s);
    IRect b;
    wave.run(IPoint(12, 12), 0, b);
    const Expected e = bruteForce(src, Bytes(size_t(w * h), 0), w, h, IRect(0, 0, w, h), IPoint(12, 12));
    EXPECT_EQ(readBytes(o), e.out);
    EXPECT_EQ(wave.resultRect, IRect(10, 10, 150, 150));
    EXPECT_EQ(readBytes(o)[size_t(25 * w + 35)], kAccepted);  // the hook, reached on re-entry
}

TEST(SeedWave, PartialEdgeTilesAndLastPixel)
{
    const int w = 130, h = 70;
    ds::DataChannel s(ISize(w, h), ds::ChannelU8), o(ISize(w, h), ds::ChannelU8);
    std::mt19937 rng(3);
    Bytes src(size_t(w * h));
    for (auto& v : src)
        v = rng() % 4 ? 0 : 1;
    writeBytes(s, src);
    ValueWave wave(o, s);
    IRect b;
    wave.run(IPoint(w - 1, h - 1), 0, b);
    const Expected e = bruteForce(src, Bytes(size_t(w * h), 0), w, h, IRect(0, 0, w, h), IPoint(w - 1, h - 1));
    EXPECT_EQ(readBytes(o), e.out);
    EXPECT_EQ(wave.resultRect, e.result);
}

// A step limit stops the pixel wave after that many frontier steps: a diamond around the seed.
TEST(SeedWave, StepLimit)
{
    ds::DataChannel s(ISize(64, 64), ds::ChannelU8), o(ISize(64, 64), ds::ChannelU8);
    ValueWave wave(o, s, false);  // everything accepted, pixel by pixel
    IRect b;
    wave.run(IPoint(30, 30), 5, b);
    const Bytes got = readBytes(o);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(got[size_t(y * 64 + x)], std::abs(x - 30) + std::abs(y - 30) <= 5 ? kAccepted : kUnvisited)
                << x << ", " << y;
    EXPECT_EQ(wave.resultRect, IRect(25, 25, 36, 36));
}

TEST(SeedWave, EmptyBoundsAndSeedOutside)
{
    ds::DataChannel s(ISize(100, 80), ds::ChannelU8), o(ISize(100, 80), ds::ChannelU8);
    ValueWave wave(o, s);
    wave.resultRect = IRect(1, 2, 3, 4);
    IRect b(200, 200, 300, 300);  // misses the channel
    wave.run(IPoint(5, 5), 0, b);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(wave.seedCalls, 0);
    EXPECT_EQ(wave.resultRect, IRect(1, 2, 3, 4));
    IRect c(0, 0, 10, 10);
    wave.run(IPoint(50, 50), 0, c);
    EXPECT_EQ(wave.seedCalls, 0);
    for (uint8_t v : readBytes(o))
        ASSERT_EQ(v, 0);
}

// The tile pass: rows top to bottom, tiles left to right, each clipped, edge flags of the walk;
// with a progress record one step per tile and a stop after the tile that saw the cancel.
TEST(TilePass, OrderEdgesAndCancel)
{
    const IRect r(70, 10, 250, 130);  // tile columns 1..3, rows 0..2
    std::vector<ds::TilePass::Step> steps;
    EXPECT_TRUE(ds::TilePass(r, 5).run([&](const ds::TilePass::Step& s) { steps.push_back(s); }));
    ASSERT_EQ(steps.size(), 9u);
    EXPECT_EQ(steps[0].part, IRect(70, 10, 128, 64));
    EXPECT_EQ(steps[0].edges, ds::TilePass::TopRow | ds::TilePass::LeftColumn);
    EXPECT_EQ(steps[0].number, 1);
    EXPECT_EQ(steps[4].edges, 0);
    EXPECT_EQ(steps[8].part, IRect(192, 128, 250, 130));
    EXPECT_EQ(steps[8].edges, ds::TilePass::BottomRow | ds::TilePass::RightColumn);
    EXPECT_EQ(steps[8].number, 2 * 5 + 3);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_LT(steps[i - 1].number, steps[i].number);

    ds::ProgressData progress;
    int visited = 0;
    EXPECT_FALSE(ds::TilePass(r, 5, &progress).run([&](const ds::TilePass::Step&) {
        if (++visited == 4)
            progress.Cancel();
    }));
    EXPECT_EQ(visited, 4);
    EXPECT_EQ(progress.levelDepth(), 0);  // the sub-stage is closed on the way out

    ds::ProgressData whole;
    EXPECT_TRUE(ds::TilePass(r, 5, &whole).run([](const ds::TilePass::Step&) {}));
    EXPECT_NEAR(whole.value(), 1.0, 1e-9);
    EXPECT_TRUE(ds::TilePass(IRect(5, 5, 5, 9), 5).run([&](const ds::TilePass::Step&) { ADD_FAILURE(); }));
}

// Channels one pixel wide or high, and a single pixel, with seeds in the corners, walls and
// bounds that cut the line: the wave against the breadth-first search.
TEST(SeedWave, ThinChannelsAndCornerSeeds)
{
    struct Shape
    {
        int w, h;
    };
    const Shape shapes[] = {{1, 1}, {1, 64}, {64, 1}, {1, 300}, {300, 1}, {2, 129}};
    std::mt19937 rng(77);
    for (const Shape& s : shapes)
        for (int round = 0; round < 8; ++round) {
            const Bytes src = blobs(s.w, s.h, rng);
            Bytes out(size_t(s.w) * size_t(s.h), kUnvisited);
            if (round % 2)
                for (size_t i = 0; i < out.size(); ++i)
                    if (rng() % 23 == 0)
                        out[i] = kWall;
            const IPoint corners[] = {{0, 0}, {s.w - 1, 0}, {0, s.h - 1}, {s.w - 1, s.h - 1}};
            const IPoint seed = corners[round % 4];
            IRect bounds;
            if (round >= 4)
                bounds = IRect(0, 0, s.w, s.h).intersected(IRect(s.w / 3, s.h / 3, s.w, s.h));
            const IRect used = bounds.isEmpty() ? IRect(0, 0, s.w, s.h) : bounds;
            ds::DataChannel source(ISize(s.w, s.h), ds::ChannelU8), o(ISize(s.w, s.h), ds::ChannelU8);
            writeBytes(source, src);
            writeBytes(o, out);
            const Expected e = bruteForce(src, out, s.w, s.h, used, seed);
            ValueWave wave(o, source);
            wave.resultRect = IRect(-1, -1, -1, -1);
            IRect b = bounds;
            wave.run(seed, 0, b);
            EXPECT_EQ(b, used) << s.w << "x" << s.h << " round " << round;
            EXPECT_EQ(readBytes(o), e.out) << s.w << "x" << s.h << " round " << round;
            EXPECT_EQ(wave.resultRect, used.contains(seed.x, seed.y) ? e.result : IRect(-1, -1, -1, -1))
                << s.w << "x" << s.h << " round " << round;
        }
}
