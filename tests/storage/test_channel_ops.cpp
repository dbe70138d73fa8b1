// The bulk channel operations against a plain row-major model of the channel: fills, copies
// (clipping, tile sharing, type conversion), tile comparison, uniformity queries, buffer
// transfers and resizing.

#include "storage/DataChannel.h"
#include "storage/UniformTileCache.h"

#include "storage/test_channel_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::DataStorage::testing;

namespace {

// The result is compared by address, so v must point to at least es readable bytes holding the
// exact element value, or be null for zero.
const Tile* sharedTile(int es, const void* v) { return UniformTileCache::instance().uniformTile(es, v).get(); }

// The same seed gives the same image, so a failing case can be repeated. Each element is the
// generator's number cut down to the width of T.
template <typename T>
std::vector<T> randomImage(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<T> img(size_t(w) * size_t(h));
    for (auto& v : img)
        v = T(rng());
    return img;
}

// The model of copyRect: clip the source rectangle to the source, move it, clip to the
// destination, copy element by element.
template <typename T>
void modelCopy(std::vector<T>& dst, int dw, int dh, const std::vector<T>& src, int sw, int sh, IRect r, IPoint p)
{
    // The offsets are 64 bits wide because a target near INT_MIN minus a positive left edge does
    // not fit in an int. Clipping to the source limits the loops, and the target is then tested
    // element by element.
    const long long dx = (long long)p.x - r.left, dy = (long long)p.y - r.top;
    for (long long y = std::max(r.top, 0); y < std::min(r.bottom, sh); ++y)
        for (long long x = std::max(r.left, 0); x < std::min(r.right, sw); ++x) {
            const long long tx = x + dx, ty = y + dy;
            if (tx >= 0 && ty >= 0 && tx < dw && ty < dh)
                dst[size_t(ty * dw + tx)] = src[size_t(y * sw + x)];
        }
}

// ---- fills

TEST(ChannelFill, WholeChannelFillSharesOneTile)
{
    DataChannel c(ISize(100, 100), ChannelU8);
    const uint8_t v = 33;
    // Tiles 1 to 3 reach beyond the 100 x 100 channel. Covering their valid parts is enough for
    // the entry to take the shared tile.
    c.fillRect(IRect(0, 0, 100, 100), &v);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(c.tileAt(n), sharedTile(1, &v));
    // A rectangle beyond the channel covers the same tiles.
    DataChannel d(ISize(100, 100), ChannelU8);
    // The rectangle is clipped to the channel first, so the overhang on all four sides makes no
    // difference to the result.
    d.fillRect(IRect(-50, -50, 500, 500), &v);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(d.tileAt(n), sharedTile(1, &v));
}

TEST(ChannelFill, PartialFillWritesAPrivateTile)
{
    DataChannel c(ISize(100, 100), ChannelU8);
    const uint8_t v = 34;
    // The 10 x 10 rectangle lies inside tile 0, so the shared zero tile is copied before the write
    // and the other three entries keep referring to it.
    c.fillRect(IRect(10, 10, 20, 20), &v);
    EXPECT_EQ(c.tileAt(0)->refs(), 1);
    EXPECT_EQ(c.tileAt(0)->state(), Tile::NotUniform);
    std::vector<uint8_t> model(100 * 100, 0);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            model[size_t(y) * 100 + size_t(x)] = v;
    EXPECT_EQ(readAll<uint8_t>(c), model);
    for (int n = 1; n < 4; ++n)
        EXPECT_EQ(c.tileAt(n), sharedTile(1, nullptr));
}

TEST(ChannelFill, EdgeTileIsSharedOnlyWhenItsValidPartIsCovered)
{
    const uint16_t v = 350;
    DataChannel c(ISize(100, 100), ChannelU16);
    // The valid part of tile 3 is x and y from 64 to 99, exactly this rectangle, so no element has
    // to be written.
    c.fillRect(IRect(64, 64, 100, 100), &v);
    EXPECT_EQ(c.tileAt(3), sharedTile(2, &v));
    DataChannel d(ISize(100, 100), ChannelU16);
    // This rectangle stops one column short. Column 99 has to keep its zeros, which forces a
    // private tile that holds both values.
    d.fillRect(IRect(64, 64, 99, 100), &v);
    EXPECT_NE(d.tileAt(3), sharedTile(2, &v));
    EXPECT_EQ(d.tileAt(3)->refs(), 1);
    EXPECT_EQ(readElement<uint16_t>(d, 98, 99), v);
    EXPECT_EQ(readElement<uint16_t>(d, 99, 99), 0);
}

TEST(ChannelFill, RandomFillsMatchTheModel)
{
    for (int type : {ChannelU8, ChannelU16, ChannelF32, ChannelF64, 3}) {
        SCOPED_TRACE(type);
        DataChannel c(ISize(150, 140), type);
        const int es = c.elementSize();
        // The model is kept in bytes, not elements, so that one loop serves all the types,
        // including the three-byte user type that has no C++ counterpart.
        std::vector<uint8_t> model(size_t(150 * 140) * size_t(es), 0);
        std::mt19937 rng(unsigned(10 + type));
        for (int i = 0; i < 40; ++i) {
            // Corners run from -25 to 174 and extents from 0 to 119, so the fills include empty
            // rectangles and ones that overhang or miss the 150 x 140 channel.
            const int l = int(rng() % 200) - 25, t = int(rng() % 200) - 25;
            const IRect r(l, t, l + int(rng() % 120), t + int(rng() % 120));
            // Eight bytes are enough for the largest element tested; smaller types use the first
            // es of them.
            uint8_t value[8];
            for (auto& b : value)
                b = uint8_t(rng() % 4);  // few values, so that tiles repeat
            // Each seventh fill passes null, starting with the first, which must have the same
            // effect as a value of zero bytes. The model follows the same condition.
            c.fillRect(r, (i % 7 == 0) ? nullptr : value);
            for (int y = std::max(r.top, 0); y < std::min(r.bottom, 140); ++y)
                for (int x = std::max(r.left, 0); x < std::min(r.right, 150); ++x)
                    for (int b = 0; b < es; ++b)
                        model[(size_t(y) * 150 + size_t(x)) * size_t(es) + size_t(b)] = (i % 7 == 0) ? 0 : value[b];
        }
        std::vector<uint8_t> got(model.size());
        getData(c, c.rect(), got.data(), unsigned(150 * es));
        EXPECT_EQ(got, model);
    }
}

TEST(ChannelFill, FillRectMaxPerType)
{
    DataChannel u16(ISize(70, 70), ChannelU16);
    u16.fillRectMax(IRect(0, 0, 70, 70));
    EXPECT_EQ(readElement<uint16_t>(u16, 69, 69), 65535);
    DataChannel u8(ISize(70, 70), ChannelU8);
    // A fill of a single element checks that the maximum is also written into part of a tile and
    // leaves (0, 0) alone.
    u8.fillRectMax(IRect(1, 1, 2, 2));
    EXPECT_EQ(readElement<uint8_t>(u8, 1, 1), 255);
    EXPECT_EQ(readElement<uint8_t>(u8, 0, 0), 0);
    DataChannel f(ISize(70, 70), ChannelF32);
    // For the floating-point types the maximum is 1.0, the value that stands for full intensity,
    // and not the largest number the type can hold.
    f.fillRectMax(IRect(0, 0, 10, 10));
    EXPECT_EQ(readElement<float>(f, 5, 5), 1.0f);
    DataChannel d(ISize(70, 70), ChannelF64);
    d.fillRectMax(IRect(0, 0, 10, 10));
    EXPECT_EQ(readElement<double>(d, 5, 5), 1.0);
    DataChannel user(ISize(70, 70), 3);
    // A user type has no known maximum. The call must throw before it writes, which the uniformity
    // check after it confirms.
    try {
        user.fillRectMax(IRect(0, 0, 10, 10));
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "fillRectMax() for user channel type called");
    }
    EXPECT_TRUE(user.isUniformAll(nullptr));
}

TEST(ChannelFill, FillTileAndShareTile)
{
    DataChannel a(ISize(200, 200), ChannelU8);
    const uint8_t v = 90;
    // The grid is 4 x 4, so number 5 is tile (1, 1). It is a whole tile and can refer to the
    // shared one directly.
    a.fillTile(5, &v);
    EXPECT_EQ(a.tileAt(5), sharedTile(1, &v));
    // This makes tile 0 private with a 4 at offset (1, 1), so the sharing below concerns an
    // ordinary tile and not one from the cache.
    writeElement<uint8_t>(a, 1, 1, 4);
    a.shareTile(6, a, 0);  // other row of the same channel
    a.shareTile(1, a, 0);  // same row
    EXPECT_EQ(a.tileAt(6), a.tileAt(0));
    EXPECT_EQ(a.tileAt(1), a.tileAt(0));
    DataChannel b(ISize(200, 200), ChannelU8);
    b.shareTile(15, a, 0);
    EXPECT_EQ(b.tileAt(15), a.tileAt(0));
    // Writing the shared tile through either channel copies it first.
    writeElement<uint8_t>(b, 193, 193, 8);
    EXPECT_EQ(readElement<uint8_t>(a, 1, 1), 4);
    // Tile 6 starts at (128, 64), so (129, 65) is offset (1, 1) of the same block and shows the 4
    // that was written at (1, 1).
    EXPECT_EQ(readElement<uint8_t>(a, 129, 65), 4);
    EXPECT_EQ(readElement<uint8_t>(b, 193, 193), 8);
    EXPECT_EQ(readElement<uint8_t>(b, 193, 192), 0);

    MessageCapture capture;
    // Number 16 is the first outside the 4 x 4 grid, and -1 is a bad source number. Each call logs
    // one message and returns without throwing.
    a.fillTile(16, &v);
    a.shareTile(0, b, -1);
    EXPECT_EQ(capture.messages().size(), 2);
}

// ---- copies

TEST(ChannelCopy, AlignedTileIsSharedAndShiftedCopySplits)
{
    DataChannel src(ISize(256, 256), ChannelU8);
    writeAll(src, randomImage<uint8_t>(256, 256, 3));
    DataChannel dst(ISize(256, 256), ChannelU8);
    // Source and target both start on tile borders, so the whole of tile (1, 1) can be taken over
    // as tile (2, 0) by reference.
    dst.copyRect(src, IRect(64, 64, 128, 128), IPoint(128, 0));
    EXPECT_EQ(dst.tileAt(dst.tileNumber(2, 0)), src.tileAt(src.tileNumber(1, 1)));

    DataChannel whole(ISize(256, 256), ChannelU8);
    whole.copyRect(src, src.rect(), IPoint(0, 0));
    RectRegion diff;
    whole.diffTiles(src, diff);
    EXPECT_TRUE(diff.isEmpty());

    DataChannel shifted(ISize(256, 256), ChannelU8);
    // A shift by one element spreads the source tile over tiles 0, 1, 4 and 5 of a grid four tiles
    // wide. None of them can share it, so each gets a private block.
    shifted.copyRect(src, IRect(0, 0, 64, 64), IPoint(1, 1));
    for (int n : {0, 1, 4, 5})
        EXPECT_EQ(shifted.tileAt(n)->refs(), 1) << n;  // four destination tiles written
    std::vector<uint8_t> model(256 * 256, 0);
    modelCopy(model, 256, 256, readAll<uint8_t>(src), 256, 256, IRect(0, 0, 64, 64), IPoint(1, 1));
    EXPECT_EQ(readAll<uint8_t>(shifted), model);
}

// One copy to try: r is the rectangle in the source, and p is where its upper left corner goes.
// Both refer to the rectangle before clipping, so clipping its left edge does not shift the
// content.
struct CopyCase
{
    IRect r;
    IPoint p;
};

TEST(ChannelCopy, ClippedCopiesMatchTheModel)
{
    // Source and target differ in both directions, the source being wider and the target taller,
    // so either one can be the side that limits a copy.
    const int sw = 203, sh = 150, dw = 170, dh = 197;
    const std::vector<uint16_t> srcImg = randomImage<uint16_t>(sw, sh, 11);
    DataChannel src(ISize(sw, sh), ChannelU16);
    writeAll(src, srcImg);
    src.fillRect(IRect(64, 64, 128, 128), nullptr);  // a uniform tile in the middle
    // The image is read back after the fill, because srcImg no longer matches the channel in the
    // tile that was set to zero.
    const std::vector<uint16_t> srcNow = readAll<uint16_t>(src);

    std::vector<CopyCase> cases = {
        {IRect(0, 0, sw, sh), IPoint(0, 0)},
        {IRect(-30, -30, 100, 100), IPoint(-10, 5)},     // source partly outside
        {IRect(10, 20, 200, 140), IPoint(100, 150)},     // destination partly outside
        {IRect(50, 50, 60, 60), IPoint(-5, -5)},
        {IRect(0, 0, 64, 64), IPoint(64, 128)},          // aligned whole tile
        {IRect(64, 64, 128, 128), IPoint(0, 0)},         // the uniform tile
        {IRect(63, 1, 190, 149), IPoint(1, 63)},
        {IRect(0, 0, 10, 10), IPoint(1000, 1000)},       // misses
        {IRect(0, 0, 10, 10), IPoint(INT_MIN + 5, 0)},   // offset far outside int range
        {IRect(5, 5, 5, 50), IPoint(0, 0)},              // empty
    };
    std::mt19937 rng(5);
    for (int i = 0; i < 30; ++i) {
        const int l = int(rng() % 260) - 30, t = int(rng() % 200) - 30;
        cases.push_back({IRect(l, t, l + int(rng() % 150), t + int(rng() % 150)),
                         IPoint(int(rng() % 240) - 40, int(rng() % 240) - 40)});
    }
    for (const CopyCase& k : cases) {
        SCOPED_TRACE(std::to_string(k.r.left) + "," + std::to_string(k.r.top) + "," + std::to_string(k.r.right) +
                     "," + std::to_string(k.r.bottom) + " -> " + std::to_string(k.p.x) + "," + std::to_string(k.p.y));
        // The target starts with random content and not zeros, so an element written outside the
        // clipped rectangle is found as well as one that was missed.
        const std::vector<uint16_t> dstImg = randomImage<uint16_t>(dw, dh, 99);
        DataChannel dst(ISize(dw, dh), ChannelU16);
        writeAll(dst, dstImg);
        std::vector<uint16_t> model = dstImg;
        modelCopy(model, dw, dh, srcNow, sw, sh, k.r, k.p);
        dst.copyRect(src, k.r, k.p);
        ASSERT_EQ(readAll<uint16_t>(dst), model);
    }
}

// A copy of the whole channel to the origin takes the source's table at once: equal contents,
// and afterwards each side's writes stay its own (several bands, edge tiles, a uniform tile).
TEST(ChannelCopy, WholeCopySharesTheTableAndBothSidesStayApart)
{
    // This makes 5 x 24 = 120 tiles, with a last column 44 elements wide and a last row 28 high.
    const int w = 300, h = 1500;
    const std::vector<uint8_t> srcImg = randomImage<uint8_t>(w, h, 3);
    DataChannel src(ISize(w, h), ChannelU8);
    writeAll(src, srcImg);
    src.fillRect(IRect(64, 640, 128, 704), nullptr);
    const std::vector<uint8_t> srcNow = readAll<uint8_t>(src);
    DataChannel dst(ISize(w, h), ChannelU8);
    // The target starts with other content, so taking over the table also has to let go of tiles
    // that were already there.
    writeAll(dst, randomImage<uint8_t>(w, h, 4));
    dst.copyRect(src, src.rect(), IPoint(0, 0));
    ASSERT_EQ(readAll<uint8_t>(dst), srcNow);
    // A step of 37 samples tiles 0, 37, 74 and 111, which lie in different rows of the grid.
    for (int n = 0; n < dst.tileCount(); n += 37)
        EXPECT_EQ(entryTile(dst, n), entryTile(src, n)) << n;

    const uint8_t seven = 7, nine = 9;
    // Both sides write after the table became common, and the two rectangles overlap in x 100-199.
    // If either side failed to separate its rows first, its value would appear in the other
    // channel.
    dst.fillRect(IRect(10, 10, 290, 1400), &seven);
    src.fillRect(IRect(100, 0, 200, 1500), &nine);
    std::vector<uint8_t> wantDst = srcNow, wantSrc = srcNow;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x >= 10 && x < 290 && y >= 10 && y < 1400)
                wantDst[size_t(y) * w + x] = seven;
            if (x >= 100 && x < 200)
                wantSrc[size_t(y) * w + x] = nine;
        }
    EXPECT_EQ(readAll<uint8_t>(dst), wantDst);
    EXPECT_EQ(readAll<uint8_t>(src), wantSrc);
}

TEST(ChannelCopy, CopyRectsAppliesTheOffsetToEveryMember)
{
    DataChannel src(ISize(128, 128), ChannelU8);
    writeAll(src, randomImage<uint8_t>(128, 128, 21));
    RectRegion g;
    g.add(IRect(0, 0, 10, 10));
    g.add(IRect(70, 70, 90, 80));
    DataChannel dst(ISize(128, 128), ChannelU8);
    // The point is an offset here and not a target corner as in copyRect. The second rectangle
    // goes from (70, 70) to (73, 68), and the first loses its top two rows above the border.
    dst.copyRects(src, g, IPoint(3, -2));
    std::vector<uint8_t> model(128 * 128, 0);
    const std::vector<uint8_t> s = readAll<uint8_t>(src);
    for (const IRect& r : g)
        modelCopy(model, 128, 128, s, 128, 128, r, IPoint(r.left + 3, r.top - 2));
    EXPECT_EQ(readAll<uint8_t>(dst), model);
}

TEST(ChannelCopy, CopyInsideOneTileOfOneChannelReadsTheSourceBeforeWriting)
{
    DataChannel c(ISize(64, 64), ChannelU8);
    std::vector<uint8_t> img = randomImage<uint8_t>(64, 64, 8);
    writeAll(c, img);
    // The target overlaps the source by 37 x 38 elements in the same block. Copying row by row in
    // place would read elements already overwritten, while the model reads from the untouched
    // image.
    c.copyRect(c, IRect(0, 0, 40, 40), IPoint(3, 2));  // overlapping, one piece
    std::vector<uint8_t> model = img;
    modelCopy(model, 64, 64, img, 64, 64, IRect(0, 0, 40, 40), IPoint(3, 2));
    EXPECT_EQ(readAll<uint8_t>(c), model);
}

TEST(ChannelCopy, ConvertsBetweenTypes)
{
    DataChannel src(ISize(130, 70), ChannelU8);
    const uint8_t full = 255;
    src.fillRect(IRect(0, 0, 64, 64), &full);  // uniform source tile
    // These two writes make tile 1 private, so the copy has to convert it element by element,
    // whereas tile 0 is converted once as a single value.
    writeElement<uint8_t>(src, 70, 3, 128);
    writeElement<uint8_t>(src, 71, 3, 255);
    DataChannel dst(ISize(130, 70), ChannelF32);
    dst.copyRect(src, IRect(0, 0, 130, 70), IPoint(0, 0));
    EXPECT_EQ(readElement<float>(dst, 10, 10), 1.0f);
    EXPECT_EQ(readElement<float>(dst, 70, 3), 128 * 0.003921568859368563f);
    EXPECT_NEAR(readElement<float>(dst, 70, 3), 0.50196f, 1e-5);
    EXPECT_EQ(readElement<float>(dst, 71, 3), 1.0f);
    const float one = 1.0f;
    EXPECT_EQ(dst.tileAt(0), sharedTile(4, &one)) << "a converted uniform tile is shared, not written";

    // Unaligned, from a uniform source tile into part of a tile.
    DataChannel part(ISize(130, 70), ChannelU16);
    // The source rectangle lies in the uniform tile, but its target is only part of a tile. The
    // converted value 255 * 257 = 65535 is therefore written to a private tile, and column 29
    // stays zero.
    part.copyRect(src, IRect(5, 5, 20, 20), IPoint(30, 30));
    EXPECT_EQ(readElement<uint16_t>(part, 30, 30), 65535);
    EXPECT_EQ(readElement<uint16_t>(part, 29, 30), 0);
}

TEST(ChannelCopy, UserTypeAgainstAStandardTypeIsRefused)
{
    DataChannel user(ISize(64, 64), 4);
    const uint32_t v = 0x01020304;
    user.fillRect(IRect(0, 0, 64, 64), &v);
    // One differing element makes the user tile non-uniform, so the refusal is tried on a tile
    // with mixed content.
    writeElement<uint32_t>(user, 0, 0, 7);
    DataChannel f(ISize(64, 64), ChannelF32);
    MessageCapture capture;
    // A part of a tile would need its elements converted, and there is no rule for that from a
    // user type. The piece is skipped with a message.
    f.copyRect(user, IRect(0, 0, 10, 10), IPoint(0, 0));
    EXPECT_FALSE(capture.messages().isEmpty());
    EXPECT_EQ(readElement<float>(f, 0, 0), 0.0f) << "the piece keeps its content";
    // Whole tiles of equal element size are shared regardless of the type.
    f.copyRect(user, IRect(0, 0, 64, 64), IPoint(0, 0));
    EXPECT_EQ(f.tileAt(0), user.tileAt(0));
}

// ---- tile comparison and uniformity

TEST(ChannelDiff, FindsTheTilesThatDiffer)
{
    DataChannel a(ISize(150, 100), ChannelU8);
    writeAll(a, randomImage<uint8_t>(150, 100, 4));
    DataChannel b(a);
    RectRegion g;
    a.diffTiles(b, g);
    EXPECT_TRUE(g.isEmpty());
    writeElement<uint8_t>(b, 140, 90, 1);
    a.diffTiles(b, g);
    ASSERT_EQ(g.count(), 1);
    // Element (140, 90) lies in tile (2, 1), which spans x 128-191 and y 64-127. The report covers
    // the whole tile, cut to the 150 x 100 channel.
    EXPECT_EQ(g[0], IRect(128, 64, 150, 100));

    RectRegion h;
    DataChannel other(ISize(150, 99), ChannelU8);
    // Both channels have 3 x 2 tiles, yet their sizes differ by one row. Then no tiles are
    // compared and the whole rectangle of a is reported.
    a.diffTiles(other, h);
    ASSERT_EQ(h.count(), 1);
    EXPECT_EQ(h[0], a.rect());
    // A channel does not differ from itself, and the rectangle from the call before is still
    // there: diffTiles adds to the region and does not clear it.
    a.diffTiles(a, h);
    EXPECT_EQ(h.count(), 1);
}

// Several bands and pages per row: exactly the tiles written in one version are reported, whether
// their band, their page row or only the tile differs.
TEST(ChannelDiff, ReportsExactlyTheWrittenTilesAcrossBands)
{
    const int tw = 40, th = 27; // two pages a row, four bands (the last one short)
    DataChannel a(ISize(64 * tw - 10, 64 * th - 5), ChannelU8);
    writeAll(a, randomImage<uint8_t>(a.width(), a.height(), 9));
    DataChannel b(a);
    std::mt19937 rng(5);
    std::vector<bool> written(size_t(tw * th), false);
    // The 30 picks may hit a tile twice. The flags therefore record which tiles were written and
    // not how often.
    for (int k = 0; k < 30; ++k) {
        const int i = int(rng() % th), j = int(rng() % tw);
        written[size_t(i * tw + j)] = true;
        writeElement<uint8_t>(b, std::min(64 * j + 3, b.width() - 1), std::min(64 * i + 2, b.height() - 1), 77);
    }
    RectRegion g;
    a.diffTiles(b, g);
    for (int i = 0; i < th; ++i)
        for (int j = 0; j < tw; ++j) {
            const IRect tile = IRect(64 * j, 64 * i, 64 * j + 64, 64 * i + 64).intersected(a.rect());
            bool covered = false;
            // The region may join neighbouring tiles into larger rectangles, so a tile counts as
            // reported when one rectangle contains its clipped area.
            for (const IRect& r : g)
                covered = covered || r.intersected(tile) == tile;
            EXPECT_EQ(covered, bool(written[size_t(i * tw + j)])) << i << "," << j;
        }
    // Two channels made apart with one value share that value's tile: nothing differs.
    RectRegion none;
    // Both channels were made separately and hold the shared zero tile everywhere, so the
    // comparison finds equal entries even though the tables have no common origin.
    DataChannel(ISize(3000, 1800), ChannelU8).diffTiles(DataChannel(ISize(3000, 1800), ChannelU8), none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ChannelUniform, IsUniformAcrossSharedAndPrivateTiles)
{
    DataChannel c(ISize(200, 100), ChannelU8);
    const uint8_t five = 5;
    c.fillRect(IRect(0, 0, 200, 100), &five);
    c.fillRect(IRect(64, 0, 128, 64), nullptr);
    // The fill covers only part of tile 1, so the zeros from the line before remain in columns 100
    // to 127.
    c.fillRect(IRect(64, 0, 100, 64), &five);  // tile 1 private: 5 in x < 100, 0 beyond
    uint8_t out = 0;
    // The answer joins tile 0, which is shared, with the first 36 columns of tile 1, which is
    // private. Both hold 5, while one column more reaches the first zero.
    EXPECT_TRUE(c.isUniform(IRect(0, 0, 100, 64), &out));
    EXPECT_EQ(out, 5);
    EXPECT_FALSE(c.isUniform(IRect(0, 0, 101, 64), &out));
    writeElement<uint8_t>(c, 70, 10, 6);
    EXPECT_FALSE(c.isUniform(IRect(0, 0, 100, 64), nullptr));
    // Starting at x = 71 leaves out the 6 at (70, 10), so a part of a private tile can be uniform
    // although the tile is not.
    EXPECT_TRUE(c.isUniform(IRect(71, 0, 100, 64), &out));
    // A private non-uniform tile wholly inside decides at once.
    EXPECT_FALSE(c.isUniformAll(nullptr));
    // Empty after clipping: true, out untouched.
    out = 77;
    EXPECT_TRUE(c.isUniform(IRect(300, 300, 400, 400), &out));
    EXPECT_EQ(out, 77);
}

TEST(ChannelUniform, FloatChannelPartlyInAPrivateTile)
{
    DataChannel c(ISize(100, 100), ChannelF32);
    const float half = 0.5f;
    c.fillRect(IRect(0, 0, 100, 100), &half);
    writeElement<float>(c, 90, 90, 0.25f);  // tile 3 private
    float out = 0;
    // The rectangle touches all four tiles. In tile 3 it covers 64-79, which still holds 0.5 since
    // the odd element is at (90, 90).
    EXPECT_TRUE(c.isUniform(IRect(50, 50, 80, 80), &out));
    EXPECT_EQ(out, 0.5f);
    EXPECT_FALSE(c.isUniform(IRect(50, 50, 91, 91), &out));
}

// Tiles left NotUniform whose asked part may be uniform all the same (partial fills, kept shrinks).
// A whole NotUniform tile may be answered "not uniform" without a scan, but a part whose elements
// differ is never called uniform, and a uniform answer carries the elements' value (a plain scan
// of them is the oracle).
struct UniformPartCase
{
    const char* what;
    int w, h;
    IRect odd;        // set to 3 in a channel otherwise 7 (through a buffer, so tiles go private)
    IRect refill;     // then filled with 7 again (empty: not done)
    ISize shrinkTo;   // then kept-resized to this size (empty: not done)
    IRect asked;
};

class ChannelUniformPart : public ::testing::TestWithParam<UniformPartCase>
{
};

TEST_P(ChannelUniformPart, NeverCallsDifferingElementsUniform)
{
    const UniformPartCase k = GetParam();
    DataChannel c(ISize(k.w, k.h), ChannelU8);
    std::vector<uint8_t> img(size_t(k.w) * size_t(k.h), 7);
    for (int y = k.odd.top; y < k.odd.bottom; ++y)
        for (int x = k.odd.left; x < k.odd.right; ++x)
            img[size_t(y) * size_t(k.w) + size_t(x)] = 3;
    // Transferring a buffer, unlike filling, writes the elements into private tiles, and the odd
    // part leaves its tiles non-uniform before the later steps.
    setData(c, c.rect(), img.data(), unsigned(k.w));
    const uint8_t seven = 7;
    if (!k.refill.isEmpty())
        c.fillRect(k.refill, &seven);
    if (!k.shrinkTo.isEmpty())
        c.resize(k.shrinkTo, true);

    // The image is read after the fill and the resize, so the expected answer rests on what the
    // channel holds now and not on how it was built.
    const std::vector<uint8_t> now = readAll<uint8_t>(c);
    const IRect a = k.asked.intersected(c.rect());
    bool expected = true;
    for (int y = a.top; y < a.bottom; ++y)
        for (int x = a.left; x < a.right; ++x)
            expected = expected && now[size_t(y) * size_t(c.width()) + size_t(x)] == now[size_t(a.top) * size_t(c.width()) + size_t(a.left)];
    uint8_t out = 0;
    // Only a positive answer is checked. A negative one may come from the state of a whole tile
    // without a scan, even where a fill has since made the elements equal.
    if (c.isUniform(k.asked, &out)) {
        EXPECT_TRUE(expected) << k.what;
        EXPECT_EQ(out, now[size_t(a.top) * size_t(c.width()) + size_t(a.left)]) << k.what;
    }
}

// In the case ColumnShrunkToOneElement a 1 x 130 column holds 7 on top and 3 below. After the
// shrink the one 7 remains, and the asked 35 x 29 is clipped to it. The what texts become test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    NotUniformTiles, ChannelUniformPart,
    ::testing::Values(
        UniformPartCase{"InnerTileCompletedByAPartialFill", 128, 128, IRect(5, 0, 6, 1), IRect(5, 0, 6, 1), ISize(), IRect(0, 0, 64, 64)},
        UniformPartCase{"EdgeTileCompletedByAPartialFill", 100, 100, IRect(69, 64, 70, 65), IRect(69, 64, 70, 65), ISize(), IRect(64, 64, 100, 100)},
        UniformPartCase{"WholeChannelCompletedByAPartialFill", 100, 100, IRect(99, 99, 100, 100), IRect(99, 99, 100, 100), ISize(), IRect(0, 0, 100, 100)},
        UniformPartCase{"ColumnShrunkToOneElement", 1, 130, IRect(0, 1, 1, 130), IRect(), ISize(1, 1), IRect(0, 0, 35, 29)},
        UniformPartCase{"RowShrunkPastItsOddPart", 130, 1, IRect(40, 0, 130, 1), IRect(), ISize(40, 1), IRect(0, 0, 40, 1)},
        UniformPartCase{"EdgeTileShrunkPastItsOddPart", 100, 100, IRect(80, 80, 100, 100), IRect(), ISize(80, 80), IRect(0, 0, 80, 80)},
        UniformPartCase{"OddPartStillInsideAfterTheShrink", 100, 100, IRect(70, 70, 71, 71), IRect(), ISize(80, 80), IRect(0, 0, 80, 80)},
        UniformPartCase{"OddInnerTileAskedWhole", 128, 128, IRect(5, 0, 6, 1), IRect(), ISize(), IRect(0, 0, 64, 64)}),
    [](const ::testing::TestParamInfo<UniformPartCase>& i) { return std::string(i.param.what); });

TEST(ChannelUniform, CandidateTilesAreScannedAndShared)
{
    DataChannel c(ISize(128, 64), ChannelU16);
    {
        DataChannel::TileReadWrite w(&c, 1, 0);
        const uint16_t v = 999;
        // A tile of this type has 4096 elements of two bytes, so the block is 8192 bytes long and
        // element i starts at byte 2 * i.
        for (int i = 0; i < 4096; ++i)
            std::memcpy(w.data() + 2 * i, &v, 2);
    }
    EXPECT_EQ(c.tileAt(1)->state(), Tile::Candidate);
    // The query changes the table: it scans the candidate, finds it uniform and puts the shared
    // tile of value 999 into the entry.
    EXPECT_TRUE(c.isTileUniform(1));
    const uint16_t v = 999;
    EXPECT_EQ(c.tileAt(1), sharedTile(2, &v));
    uint16_t out = 0;
    c.tileValue(1, &out);
    EXPECT_EQ(out, 999);
    EXPECT_TRUE(c.isTileUniform(0));
    // Tile 0 refers to the shared zero tile, so the write makes it private first, and its one
    // differing element then makes it non-uniform.
    writeElement<uint16_t>(c, 0, 0, 1);
    EXPECT_FALSE(c.isTileUniform(0));
}

// ---- buffer transfers

TEST(ChannelTransfer, RoundTripsThroughBuffers)
{
    for (int type : {ChannelU8, ChannelU16, ChannelF32, ChannelF64, 5}) {
        SCOPED_TRACE(type);
        DataChannel c(ISize(333, 200), type);
        const int es = c.elementSize();
        // The rectangle starts and ends inside tiles: columns 7-299 touch 5 tiles and rows 3-196
        // touch 4, so inner and partly covered tiles both occur.
        const IRect r(7, 3, 300, 197);  // 5 x 4 tiles and more, odd edges
        // The 13 extra bytes make rows longer than their data and let them start at odd addresses,
        // so neither transfer may assume packed or aligned rows.
        const unsigned stride = unsigned(r.width() * es + 13);
        std::vector<uint8_t> in(size_t(stride) * size_t(r.height()));
        std::mt19937 rng(unsigned(type + 50));
        for (auto& b : in)
            b = uint8_t(rng());
        setData(c, r, in.data(), stride);
        std::vector<uint8_t> out(in.size(), 0);
        getData(c, r, out.data(), stride);
        // Only the r.width() * es data bytes of each row are compared, since the padding is random
        // in the input and stays zero in the output. Comparing bytes also avoids trouble with
        // random patterns that are NaN.
        for (int y = 0; y < r.height(); ++y)
            ASSERT_EQ(std::memcmp(&in[size_t(y) * stride], &out[size_t(y) * stride], size_t(r.width() * es)), 0) << y;
        // Around the rectangle nothing changed.
        EXPECT_TRUE(c.isUniform(IRect(0, 0, 333, 3), nullptr));
        EXPECT_TRUE(c.isUniform(IRect(300, 0, 333, 200), nullptr));
    }
}

TEST(ChannelTransfer, UniformDataBecomesSharedTiles)
{
    DataChannel c(ISize(256, 256), ChannelU8);
    std::vector<uint8_t> buf(256 * 256, 42);
    // No separate query is needed here: right after the transfer the sixteen entries already refer
    // to the shared tile of value 42.
    setData(c, IRect(0, 0, 256, 256), buf.data(), 256);
    const uint8_t v = 42;
    for (int n = 0; n < c.tileCount(); ++n)
        EXPECT_EQ(c.tileAt(n), sharedTile(1, &v)) << n;
    std::vector<uint8_t> back(buf.size(), 0);
    getData(c, c.rect(), back.data(), 256);
    EXPECT_EQ(back, buf);

    uint8_t one = 0;
    getData(c, IRect(100, 100, 101, 101), &one, 1);
    EXPECT_EQ(one, 42);
}

TEST(ChannelTransfer, RectangleOutsideTheChannelIsRefused)
{
    DataChannel c(ISize(100, 100), ChannelU8);
    std::vector<uint8_t> buf(200 * 200, 1);
    MessageCapture capture;
    // A rectangle that leaves the channel is refused as a whole and not clipped. The getData call
    // must leave the buffer as it is, and the setData call must not write the part that would fit.
    getData(c, IRect(-10, 0, 50, 50), buf.data(), 200);
    setData(c, IRect(50, 50, 150, 150), buf.data(), 200);
    EXPECT_EQ(capture.messages().size(), 2);
    EXPECT_EQ(buf[0], 1);
    EXPECT_TRUE(c.isUniformAll(nullptr));
    getData(c, IRect(10, 10, 10, 20), buf.data(), 200);  // empty: nothing, no message
    EXPECT_EQ(capture.messages().size(), 2);
}

// ---- resize

TEST(ChannelResize, KeepsTheCommonTileGrid)
{
    DataChannel c(ISize(100, 100), ChannelU8);
    writeAll(c, randomImage<uint8_t>(100, 100, 17));
    const Tile* t0 = c.tileAt(0);
    const Tile* t1 = c.tileAt(1);
    const uint8_t keptEdge = readElement<uint8_t>(c, 99, 10);
    // The new size is wider but lower, so the grid goes from 2 x 2 to 4 x 1. Tiles 0 and 1 are
    // common to both grids and keep their blocks, tiles 2 and 3 are new and start as zero.
    c.resize(ISize(200, 50), true);
    EXPECT_EQ(c.sizeInTiles(), ISize(4, 1));
    EXPECT_EQ(c.tileAt(0), t0);
    EXPECT_EQ(c.tileAt(1), t1);
    EXPECT_EQ(c.tileAt(2), sharedTile(1, nullptr));
    // Column 99 was the last valid one of tile 1 before the resize and is an inner one now; its
    // value has to survive.
    EXPECT_EQ(readElement<uint8_t>(c, 99, 10), keptEdge);
    EXPECT_EQ(c.rowLockCount(), 1);

    // Without the keep flag the old content is dropped even where the grids overlap, and the
    // number of row locks follows the new height.
    c.resize(ISize(100, 100), false);
    EXPECT_TRUE(c.isUniformAll(nullptr));
    EXPECT_EQ(c.rowLockCount(), 2);
}

} // namespace
