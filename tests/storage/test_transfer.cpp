/*
 * Moves pixels between interleaved byte buffers and planes of 64 x 64 tiled channels, in both
 * directions, and checks every sample and every byte that must stay untouched. A hash of channel
 * id and position supplies the samples, so an expected value is recomputed wherever it is needed
 * and no reference image is stored. Channels are painted first, read through the plane transfer or
 * the row interleaver, written back into empty channels and compared element by element. Further
 * tests cover tiles and channels shared with a cache or a plane copy, which a write must not alter
 * for the other holder. Scratch buffers and channel regions are tested on their own at single
 * calls.
 */
#include "storage/ChannelRegions.h"
#include "storage/InterleaveRow.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "storage/ScratchBuffer.h"

#include "test_channel_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// The sample that the pattern puts at (x, y) of channel id, in 0 .. 1 before scaling.
uint32_t patternBits(int id, int x, int y)
{
    // Unsigned arithmetic keeps wrapping products defined, and a negative coordinate converts
    // modulo 2^32. The shifts below fold high bits into the low ones, which matters because
    // pattern8 keeps only the low byte.
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(id) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// 8-bit samples are exact in every type the tests convert through.
uint8_t pattern8(int id, int x, int y) { return uint8_t(patternBits(id, x, y)); }

// Every type is derived from the same 8-bit value, so conversions between types can be compared
// for equality without a tolerance. For v = 255 the 16-bit sample is 255 * 257 = 65535; for v = 10
// it is 2570. The double version multiplies in float and then widens, so it holds exactly the
// float value.
template <typename T>
T patternAs(int id, int x, int y)
{
    const uint8_t v = pattern8(id, x, y);
    if constexpr (std::is_same_v<T, uint8_t>)
        return v;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return uint16_t(v * 257);
    else
        return T(v * 0.003921568859368563f);  // what 8-bit to float gives
}

// Writes the pattern into every element of the channel through write cursors.
template <typename T>
void paint(DataChannel& c, int id)
{
    // A cursor covers one tile, so a new one is made per tile and dropped before the next.
    // Coordinates passed to element() are those of the channel, not of the tile.
    for (int n = 0; n < c.tileCount(); ++n) {
        TileReadWrite w(&c, n, 0);
        const IRect r = c.tileRect(n);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                *reinterpret_cast<T*>(w.element(x, y)) = patternAs<T>(id, x, y);
    }
}

// T must match the stored type, because paint writes through a cast pointer: a float written into
// an 8-bit channel would cover four elements. Any type not listed is painted as double.
void paintChannel(DataChannel& c, int id)
{
    switch (c.type()) {
    case ChannelU8: paint<uint8_t>(c, id); break;
    case ChannelU16: paint<uint16_t>(c, id); break;
    case ChannelF32: paint<float>(c, id); break;
    default: paint<double>(c, id); break;
    }
}

using Orvex::DataStorage::testing::readElement;

// The pattern value of an entry type as bytes.
void patternBytes(uint8_t* out, ChannelType type, int id, int x, int y)
{
    // Writes only as many bytes as the type has and leaves the rest of out alone, so callers
    // compare just the element size. The buffer must have room for 8 bytes.
    switch (type) {
    case ChannelU8: { auto v = patternAs<uint8_t>(id, x, y); std::memcpy(out, &v, 1); break; }
    case ChannelU16: { auto v = patternAs<uint16_t>(id, x, y); std::memcpy(out, &v, 2); break; }
    case ChannelF32: { auto v = patternAs<float>(id, x, y); std::memcpy(out, &v, 4); break; }
    default: { double v = patternAs<double>(id, x, y); std::memcpy(out, &v, 8); break; }  // float and double channels hold it
    }
}

// One layout, channel type and rectangle for the round trip. Each buffer entry is an {id, type}
// pair; id 0 reserves bytes in the pixel that no channel fills.
struct TransferCase
{
    const char* name;
    std::vector<PixelFormat::Entry> buffer;  // buffer layout, -1 terminated
    ChannelType channelType;
    // May reach past the plane on any side, negative coordinates included; the buffer still has
    // room for the whole rectangle.
    IRect rect;
    // With 0 the test passes a stride of 0 and expects tightly packed rows; otherwise it passes
    // the full row length in bytes.
    int extraStride;  // bytes of padding per row
};

// Not a multiple of 64 either way: 3 x 3 tiles, of which the last column uses 22 elements across
// and the last row 3 down.
const ISize kPlaneSize(150, 131);

}  // namespace

class PlaneTransferRoundTrip : public ::testing::TestWithParam<TransferCase>
{
};

// Reading gives what the pattern says for every pixel inside the plane, leaves the bytes of pixels
// outside it alone, and writing the buffer back into a fresh plane reproduces the channels exactly.
TEST_P(PlaneTransferRoundTrip, ExactForOddRectanglesCrossingTiles)
{
    const TransferCase& c = GetParam();
    // Only entries with a real id get a channel. Ids 2, 3 and 4 set bits 2 to 4, so the mask is
    // 0x1c, with or without a skipped fourth byte.
    const PixelFormat f(c.buffer.data());
    unsigned mask = 0;
    for (int i = 0; i < f.count(); ++i)
        if (f.id(i) != 0)
            mask |= channelBit(f.id(i));
    PixelPlane plane(mask, c.channelType, kPlaneSize);
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it)
        paintChannel(*plane.channelRW(*it), *it);

    // For the padded bgr8 case this is 3 * 67 + 5 = 206 bytes. The buffer starts as 0xcd so that a
    // byte the read should not touch can be told from one it wrote.
    const int stride = f.pixelSize() * c.rect.width() + c.extraStride;
    std::vector<uint8_t> buf(size_t(stride) * c.rect.height(), 0xcd);
    tGetData(plane, c.rect, buf.data(), c.extraStride ? stride : 0, f);

    // Eight bytes hold the largest element, a double.
    uint8_t want[8];
    for (int y = c.rect.top; y < c.rect.bottom; ++y)
        for (int x = c.rect.left; x < c.rect.right; ++x) {
            const uint8_t* px = &buf[size_t(y - c.rect.top) * stride + size_t(x - c.rect.left) * f.pixelSize()];
            const bool inside = plane.rect().contains(x, y);
            for (int i = 0; i < f.count(); ++i) {
                const int sz = elementSizeOf(f.type(i));
                if (inside && f.id(i) != 0) {
                    patternBytes(want, f.type(i), f.id(i), x, y);
                } else {
                    // Skipped entries and pixels outside the plane must still show the fill byte.
                    // The final element size limits the comparison, so filling all 8 bytes is
                    // harmless.
                    std::memset(want, 0xcd, 8);
                }
                ASSERT_EQ(std::memcmp(px + f.offset(i), want, size_t(sz)), 0)
                    << c.name << " pixel (" << x << ", " << y << ") entry " << i;
            }
        }
    for (int y = c.rect.top; y < c.rect.bottom; ++y)  // row padding stays untouched
        for (int k = f.pixelSize() * c.rect.width(); k < stride; ++k)
            ASSERT_EQ(buf[size_t(y - c.rect.top) * stride + size_t(k)], 0xcd);

    // The second plane starts empty and takes the buffer just read, in a single chunk. Although
    // some cases go through 8-bit samples, nothing is lost: the pattern has 256 levels, and 16-bit
    // v * 257 comes back as v and is expanded to the same number.
    PixelPlane back(mask, c.channelType, kPlaneSize);
    DataStorage::Detail::tSetDataChunked(back, c.rect, buf.data(), c.extraStride ? stride : 0, f, 1);
    // Only this part was both read and written. Everything else in the new plane must still be
    // zero, which also catches a write that strays beside the rectangle.
    const IRect inside = c.rect.intersected(plane.rect());
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it) {
        const DataChannel& a = *plane.channel(*it);
        const DataChannel& b = *back.channel(*it);
        const int es = a.elementSize();
        for (int y = 0; y < kPlaneSize.height; y += 1)
            for (int x = 0; x < kPlaneSize.width; ++x) {
                // A shift by 6 divides by 64 to find the tile: element (149, 130) lies in tile (2,
                // 2).
                TileReadOnly ra(&a, a.tileNumber(x >> 6, y >> 6)), rb(&b, b.tileNumber(x >> 6, y >> 6));
                if (inside.contains(x, y))
                    ASSERT_EQ(std::memcmp(ra.element(x, y), rb.element(x, y), size_t(es)), 0)
                        << c.name << " id " << *it << " at (" << x << ", " << y << ")";
                else
                    ASSERT_TRUE(std::all_of(rb.element(x, y), rb.element(x, y) + es, [](uint8_t v) { return v == 0; }));
            }
    }
}

// The rectangles start and end off the tile borders, cross several tiles, or leave the plane. For
// IRect(140, 120, 170, 140) only 10 x 11 of the 30 x 20 pixels exist, and in the case that starts
// at (-5, -3) the first 5 columns and 3 rows are outside.
INSTANTIATE_TEST_SUITE_P(
    Formats, PlaneTransferRoundTrip,
    ::testing::Values(
        TransferCase{"rgba8", {{2, -1}, {3, -1}, {4, -1}, {13, -1}, {-1, 0}}, -1, IRect(13, 7, 163, 84), 0},
        TransferCase{"rgb8 with a skipped fourth byte", {{2, -1}, {3, -1}, {4, -1}, {0, -1}, {-1, 0}}, -1,
                     IRect(1, 2, 149, 130), 4},
        TransferCase{"bgr8 padded", {{4, -1}, {3, -1}, {2, -1}, {-1, 0}}, -1, IRect(63, 63, 130, 129), 5},
        TransferCase{"rgb16", {{2, -2}, {3, -2}, {4, -2}, {-1, 0}}, -2, IRect(1, 60, 129, 70), 0},
        TransferCase{"8-bit buffer of 16-bit channels", {{1, -1}, {14, -1}, {-1, 0}}, -2, IRect(5, 5, 140, 131), 0},
        TransferCase{"float cmyk", {{5, -3}, {6, -3}, {7, -3}, {8, -3}, {-1, 0}}, -3, IRect(64, 0, 65, 131), 0},
        TransferCase{"8-bit buffer of float channels", {{2, -1}, {3, -1}, {4, -1}, {-1, 0}}, -3, IRect(30, 40, 97, 99), 3},
        TransferCase{"mixed with skipped bytes", {{9, -3}, {0, -2}, {10, -1}, {11, -4}, {-1, 0}}, -3, IRect(0, 0, 150, 131), 0},
        TransferCase{"double", {{1, -4}, {-1, 0}}, -4, IRect(100, 100, 150, 131), 0},
        TransferCase{"partly outside", {{2, -1}, {3, -1}, {-1, 0}}, -1, IRect(-5, -3, 40, 30), 0},
        TransferCase{"outside bottom right", {{1, -2}, {-1, 0}}, -2, IRect(140, 120, 170, 140), 2},
        TransferCase{"one pixel", {{13, -1}, {-1, 0}}, -1, IRect(64, 64, 65, 65), 0}),
    [](const ::testing::TestParamInfo<TransferCase>& i) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so spaces
        // and hyphens are replaced; names must stay distinct afterwards. The cast is needed
        // because isalnum is undefined for negative char values.
        std::string s = i.param.name;
        for (char& ch : s)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST(PlaneTransferTest, AbsentAlphaReadsFullAndUniformTilesReadTheirValue)
{
    // Mask 0x1c holds ids 2, 3 and 4, so alpha (13) has no channel here, and only red is filled
    // below.
    PixelPlane plane(0x1cu, ChannelU16, ISize(100, 70));
    const uint16_t red = 1000;
    plane.channelRW(2)->fillRect(IRect(0, 0, 100, 70), &red);
    ASSERT_TRUE(plane.channel(2)->isTileUniform(0));
    std::vector<uint8_t> buf(size_t(100) * 70 * 4, 7);
    tGetData(plane, plane.rect(), buf.data(), 0, PixelFormat::bgra8());
    for (size_t i = 0; i < buf.size(); i += 4) {
        // Rounded to nearest: (1000 + 127) / 257 = 4, where plain division would give 3. Red is
        // the third byte of a BGRA pixel; blue was never painted and reads 0.
        ASSERT_EQ(buf[i + 2], uint8_t((1000 + 127) / 257));
        ASSERT_EQ(buf[i + 0], 0);
        ASSERT_EQ(buf[i + 3], 255);
    }

    // Bit 13 alone asks for the missing alpha as float, where full is 1.0 instead of 255. The -1
    // fill shows that the values were really written.
    const PixelFormat fa(0x2000u, ChannelF32);
    std::vector<float> alpha(10, -1.f);
    tGetData(plane, IRect(0, 0, 10, 1), alpha.data(), 0, fa);
    for (float a : alpha)
        EXPECT_EQ(a, 1.0f);
    // Other absent ids leave their bytes alone.
    std::vector<uint8_t> gray(10, 9);
    tGetData(plane, IRect(0, 0, 10, 1), gray.data(), 0, PixelFormat(0x2u, ChannelU8));
    for (uint8_t g : gray)
        EXPECT_EQ(g, 9);
}

TEST(PlaneTransferTest, WritingConvertsAndSharesUniformTiles)
{
    // Two whole tiles side by side. Index 64 * 128 - 1 below is pixel (127, 63), the last of the
    // second tile, so one sample decides whether that tile counts as uniform.
    PixelPlane plane(0x2u, ChannelU16, ISize(128, 64));
    std::vector<uint8_t> buf(size_t(128) * 64, 255);
    buf[64 * 128 - 1] = 0;  // the second tile is not uniform
    tSetData(plane, plane.rect(), buf.data(), 0, PixelFormat(0x2u, ChannelU8));
    EXPECT_EQ(readElement<uint16_t>(*plane.channel(1), 3, 3), 65535);
    EXPECT_EQ(readElement<uint16_t>(*plane.channel(1), 127, 63), 0);
    EXPECT_TRUE(plane.channel(1)->isTileUniform(0));
    EXPECT_GE(plane.channel(1)->tileAt(0)->refs(), 2);  // the cache's shared tile
    EXPECT_FALSE(plane.channel(1)->isTileUniform(1));

    // Writing skips absent ids; a shared plane is not written through.
    PixelPlane copy(plane);
    // The second byte belongs to id 2, which the plane lacks, so 20 is dropped and no channel is
    // created for it. The 10 becomes 2570 in the copy while the source keeps 65535.
    const uint8_t px[2] = {10, 20};
    tSetData(copy, IRect(0, 0, 1, 1), px, 0, PixelFormat(std::vector<int>{1, 2}, ChannelU8));
    EXPECT_EQ(readElement<uint16_t>(*copy.channel(1), 0, 0), 10 * 257);
    EXPECT_EQ(readElement<uint16_t>(*plane.channel(1), 0, 0), 65535);
    EXPECT_FALSE(copy.hasChannel(2));
}

TEST(PlaneTransferTest, PoolChunksGiveTheSameBytesAsOneThread)
{
    PixelPlane plane(0x201cu, ChannelU8, ISize(700, 333));
    for (int id : {2, 3, 4, 13})
        paintChannel(*plane.channelRW(id), id);
    // The rectangle is 694 x 325 pixels and starts inside a tile, so neither its rows nor its
    // columns line up with tile borders. The one-chunk result serves as the reference.
    const IRect r(3, 5, 697, 330);
    std::vector<uint8_t> a(size_t(r.width()) * r.height() * 4), b(a.size());
    DataStorage::Detail::tGetDataChunked(plane, r, a.data(), 0, PixelFormat::bgra8(), 1);
    tGetData(plane, r, b.data(), 0, PixelFormat::bgra8());
    EXPECT_EQ(a, b);
}

TEST(InterleaveRowTest, BgraOverFourTilesAndBack)
{
    // Each channel is exactly one tile, so its 4096 elements form one run in row order.
    DataChannel ch[4] = {DataChannel(ISize(64, 64), ChannelU8), DataChannel(ISize(64, 64), ChannelU8),
                         DataChannel(ISize(64, 64), ChannelU8), DataChannel(ISize(64, 64), ChannelU8)};
    // Byte order of a BGRA pixel. Entry i of the format, cursor i and pattern id i must agree, or
    // the colours would be swapped in the comparison.
    const int ids[4] = {4, 3, 2, 13};
    for (int i = 0; i < 4; ++i)
        paintChannel(ch[i], ids[i]);
    const int idList[] = {4, 3, 2, 13, -1};
    const PixelFormat f(idList, ChannelU8);
    TileReadOnly rd[4];
    for (int i = 0; i < 4; ++i)
        rd[i] = TileReadOnly(&ch[i], 0);
    std::vector<uint8_t> buf(4 * 4096);
    interleaveRow(buf.data(), rd, f, 0, 4096);
    // Run index to position: k = 100 gives x = 100 & 63 = 36 and y = 100 >> 6 = 1.
    for (int k = 0; k < 4096; ++k)
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(buf[size_t(k) * 4 + i], pattern8(ids[i], k & 63, k >> 6));

    DataChannel out[4] = {DataChannel(ISize(64, 64), ChannelU8), DataChannel(ISize(64, 64), ChannelU8),
                          DataChannel(ISize(64, 64), ChannelU8), DataChannel(ISize(64, 64), ChannelU8)};
    {
        // The cursors live in a block of their own, so they are gone before the channels are read
        // back.
        TileReadWrite wr[4];
        for (int i = 0; i < 4; ++i)
            wr[i] = TileReadWrite(&out[i], 0, 0);
        deinterleaveRow(wr, buf.data(), f, 0, 0);  // a count of 0 moves nothing
        EXPECT_EQ(wr[0].data()[0], 0);
        // The later part goes first, then the first 100 pixels, together 4096. The buffer pointer
        // must already stand at the run's first pixel, since the start index 100 applies only to
        // the tiles.
        deinterleaveRow(wr, buf.data() + 4 * 100, f, 100, 3996);
        deinterleaveRow(wr, buf.data(), f, 0, 100);
    }
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4096; ++k)
            ASSERT_EQ(readElement<uint8_t>(out[i], k & 63, k >> 6), pattern8(ids[i], k & 63, k >> 6));
}

TEST(InterleaveRowTest, MixedTypesAndSkippedEntries)
{
    DataChannel a(ISize(64, 64), ChannelF32), b(ISize(64, 64), ChannelF32);
    paintChannel(a, 1);
    paintChannel(b, 2);
    TileReadOnly rd[2] = {TileReadOnly(&a, 0), TileReadOnly(&b, 0)};
    // Entries of different types are not handled by the row function: it leaves the buffer as it
    // was, which the 0xee fill proves. A pixel here is 4 + 1 = 5 bytes.
    const PixelFormat::Entry mixed[] = {{1, ChannelF32}, {2, ChannelU8}, {-1, 0}};
    std::vector<uint8_t> buf(64 * 5, 0xee);
    interleaveRow(buf.data(), rd, PixelFormat(mixed), 0, 64);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t v) { return v == 0xee; }));

    // Cursors are counted over the entries with a real id, not over all entries: the third entry,
    // id 2, uses rd[1]. The gap is as wide as its type, so a pixel is three floats.
    const PixelFormat::Entry skip[] = {{1, ChannelF32}, {0, ChannelF32}, {2, ChannelF32}, {-1, 0}};
    std::vector<float> px(3 * 10, -7.f);
    // Start 64 * 3 + 5 is element (5, 3), and ten pixels reach x = 14 in the same row.
    interleaveRow(reinterpret_cast<uint8_t*>(px.data()), rd, PixelFormat(skip), 64 * 3 + 5, 10);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(px[size_t(k) * 3], patternAs<float>(1, 5 + k, 3));
        EXPECT_EQ(px[size_t(k) * 3 + 1], -7.f);
        EXPECT_EQ(px[size_t(k) * 3 + 2], patternAs<float>(2, 5 + k, 3));
    }
    DataChannel c(ISize(64, 64), ChannelF32), d(ISize(64, 64), ChannelF32);
    {
        TileReadWrite wr[2] = {TileReadWrite(&c, 0, 0), TileReadWrite(&d, 0, 0)};
        deinterleaveRow(wr, reinterpret_cast<uint8_t*>(px.data()), PixelFormat(skip), 64 * 3 + 5, 10);
    }
    // The last element of the run was written; in the other channel, the element just before the
    // run is still zero.
    EXPECT_EQ(readElement<float>(d, 14, 3), patternAs<float>(2, 14, 3));
    EXPECT_EQ(readElement<float>(c, 4, 3), 0.f);
}

TEST(ScratchBufferTest, GrowsPerThreadAndKeepsContents)
{
    // A request for 10 bytes already gets room for 64 KiB, so the pointer stays valid until a
    // larger request. After the 100000-byte call below, a must no longer be used.
    uint8_t* a = threadScratchBuffer(10);
    EXPECT_EQ(threadScratchBuffer(65536), a);  // never reallocates up to 64 KiB
    uint8_t* b = threadScratchBuffer2(16);
    b[0] = 42;
    uint8_t* big = threadScratchBuffer(100000);
    EXPECT_EQ(threadScratchBuffer(50000), big);
    EXPECT_EQ(threadScratchBuffer2(16), b);  // growing the first leaves the second alone
    EXPECT_EQ(b[0], 42);
    std::memset(big, 0xff, 100000);
    // Clearing works on the existing buffer, because 1000 bytes fit in it, so big still points at
    // the same memory.
    threadScratchBuffer(1000, true);
    EXPECT_EQ(big[999], 0);
    EXPECT_EQ(big[1000], 0xff);  // exactly the requested bytes are cleared

    uint8_t* other = nullptr;
    // Another thread has its own buffer. Only the address is compared after the join; the memory
    // is not touched, since it belonged to a thread that has ended.
    std::thread t([&] { other = threadScratchBuffer(10); });
    t.join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, big);
}

TEST(ChannelRegionsTest, AddSetClear)
{
    ChannelRegions r;
    // Left equals right, so the rectangle is empty: add reports no change and sets no bit. The
    // same holds for an empty mask two lines on.
    EXPECT_FALSE(r.add(0x2004, IRect(5, 5, 5, 9)));
    EXPECT_EQ(r.mask(), 0u);
    EXPECT_FALSE(r.add(0, IRect(0, 0, 4, 4)));
    EXPECT_TRUE(r.add(0x2004, IRect(0, 0, 10, 10)));
    EXPECT_EQ(r.mask(), 0x2004u);
    EXPECT_EQ(r.colorRegion().rects(), std::vector<IRect>{IRect(0, 0, 10, 10)});
    EXPECT_EQ(&r.region(13), &r.extraRegion(13));
    EXPECT_EQ(r.region(13).count(), 1);
    EXPECT_TRUE(r.region(14).isEmpty());
    EXPECT_TRUE(r.region(20).isEmpty());
    // All colour ids share one region object, while alpha and the other extra ids have their own.
    // This is why adding for id 2 shows up under id 12.
    EXPECT_EQ(&r.region(2), &r.region(12));
    EXPECT_FALSE(r.add(0x4, IRect(2, 2, 4, 4)));  // already covered

    // The mask is replaced, not extended: 0x2004 becomes 0x2000. A stored region can therefore
    // outlive its bit, so the mask must be consulted before a region is used.
    r.set(0x2000, IRect(20, 20, 30, 30));
    EXPECT_EQ(r.mask(), 0x2000u);
    EXPECT_EQ(r.region(13).rects(), std::vector<IRect>{IRect(20, 20, 30, 30)});
    EXPECT_EQ(r.colorRegion().count(), 1);  // groups outside the mask keep their members

    r.add(0x1c, IRect(0, 0, 1, 1));
    // Setting an empty rectangle on one colour id empties the whole colour group: no colour bit
    // remains though only id 2 is named, and bit 13 stays.
    r.set(0x4, IRect());
    EXPECT_EQ(r.mask(), 0x2000u);
    EXPECT_TRUE(r.colorRegion().isEmpty());
    EXPECT_EQ(r.colorRegion().boundingRect(), IRect());
    r.clear();
    EXPECT_EQ(r.mask(), 0u);
    EXPECT_TRUE(r.region(13).isEmpty());
}

// Every chunk makes the shared channels private at once: the copy gets one object per id, and the
// plane it was copied from keeps its samples.
TEST(PlaneTransferTest, ParallelWritesIntoASharedPlane)
{
    // 4 x 7 tiles, tall enough to give several chunks work on the same three shared channels.
    PixelPlane original(0x1cu, ChannelU8, ISize(200, 400));
    for (int id : {2, 3, 4})
        paintChannel(*original.channelRW(id), id);
    PixelPlane copy(original);
    std::vector<uint8_t> buf(size_t(200) * 400 * 3, 17);
    tSetData(copy, copy.rect(), buf.data(), 0, PixelFormat(0x1cu, ChannelU8));
    for (int id : {2, 3, 4}) {
        EXPECT_NE(copy.channel(id), original.channel(id));
        uint8_t v = 0;
        EXPECT_TRUE(copy.channel(id)->isUniformAll(&v));
        EXPECT_EQ(v, 17);
        EXPECT_EQ(readElement<uint8_t>(*original.channel(id), 199, 399), pattern8(id, 199, 399));
    }
}

// BGRA bytes written into 8 and 16-bit planes (split in one pass, whole tiles of one byte value
// shared at once): every sample inside the rectangle is its byte (or byte * 257), every other one
// keeps the pattern, whatever the tiles held before (the pattern, the value written, another
// value); inner tiles whose bytes came out uniform hold the shared tile of the value.
TEST(PlaneTransferTest, BgraWritesGiveEachByteWhateverTheTilesHeld)
{
    // The whole plane with its edge tiles, a rectangle that cuts through tiles, and one that lies
    // exactly on tile borders and covers 2 x 2 of them.
    const IRect rects[] = {IRect(0, 0, 200, 150), IRect(5, 7, 190, 141), IRect(64, 0, 192, 128)};
    const int ids[4] = {ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red, ChannelIds::Alpha};
    // Tile (tx, ty) of the buffer: 0 every byte fixed, 1 alpha varies, 2 all bytes vary.
    const auto kind = [](int x, int y) { return (x / 64 + y / 64) % 3; };
    // Fixed bytes depend on the channel and the tile, so a value put into the wrong one is
    // noticed: red in tile (2, 1) is 40 * 2 + 2 * 3 + 1 = 87. Varying bytes use ids from 100 up,
    // so they differ from the pattern already painted.
    const auto byteAt = [&](int k, int x, int y) -> uint8_t {
        const int tk = kind(x, y);
        if (tk == 0 || (tk == 1 && k != 3))
            return uint8_t(k == 3 ? 255 : 40 * k + (x / 64) * 3 + y / 64);
        return pattern8(100 + k, x, y);
    };
    for (ChannelType type : {ChannelU8, ChannelU16}) {
        for (const IRect& r : rects) {
            PixelPlane plane(0x201cu, type, ISize(200, 150));
            for (int id : ids)
                paintChannel(*plane.channelRW(id), id);
            // Two bytes serve both types: the 8-bit fill reads only the first, the 16-bit fill
            // reads 65535 or, on a little-endian machine, 9.
            const uint8_t full[2] = {255, 255}, other[2] = {9, 0};
            plane.channelRW(ChannelIds::Alpha)->fillRect(IRect(0, 0, 128, 64), full);  // the value written
            // Tile (0, 1) goes from uniform 9 to uniform 1, and tile (1, 1) from uniform 9 to
            // varying bytes.
            plane.channelRW(ChannelIds::Blue)->fillRect(IRect(0, 64, 128, 128), other);
            // Shares its channels with the plane until the write, which must give the plane its
            // own; otherwise the old values compared below would change too.
            const PixelPlane before(plane);
            const std::ptrdiff_t stride = 4 * r.width() + 12;
            std::vector<uint8_t> buf(size_t(stride) * size_t(r.height()), 0xee);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    for (int k = 0; k < 4; ++k)
                        buf[size_t((y - r.top) * stride + 4 * (x - r.left) + k)] = byteAt(k, x, y);
            tSetData(plane, r, buf.data(), int(stride), PixelFormat::bgra8());
            for (int k = 0; k < 4; ++k) {
                const DataChannel& c = *plane.channel(ids[k]);
                const DataChannel& old = *before.channel(ids[k]);
                for (int y = 0; y < 150; ++y)
                    for (int x = 0; x < 200; ++x) {
                        const bool in = r.contains(x, y);
                        const unsigned got = type == ChannelU8 ? readElement<uint8_t>(c, x, y) : readElement<uint16_t>(c, x, y);
                        const unsigned was = type == ChannelU8 ? readElement<uint8_t>(old, x, y) : readElement<uint16_t>(old, x, y);
                        const unsigned want = in ? byteAt(k, x, y) * (type == ChannelU8 ? 1u : 257u) : was;
                        ASSERT_EQ(got, want) << "type " << type << " rect " << r.left << "," << r.top << " byte " << k
                                             << " at (" << x << ", " << y << ")";
                    }
                for (int n = 0; n < c.tileCount(); ++n) {
                    const IRect t = c.tileRect(n);
                    // Only tiles wholly inside the rectangle and not at the edge can be replaced
                    // by a shared one. Kind 1 counts for the three colours but not for alpha,
                    // whose bytes vary there.
                    if (!c.isEdgeTile(n) && r.intersected(t) == t && (kind(t.left, t.top) == 0 || (kind(t.left, t.top) == 1 && k != 3))) {
                        EXPECT_TRUE(c.isTileUniform(n)) << "tile " << n << " byte " << k;
                        EXPECT_GE(c.tileAt(n)->refs(), 2) << "tile " << n << " byte " << k;  // the cache's shared tile
                    }
                }
            }
        }
    }
}

// Entries with id 0 are skipped: alpha alone taken from BGRA pixels leaves the colours as they were.
TEST(PlaneTransferTest, AlphaAloneFromBgraLeavesTheColours)
{
    for (ChannelType type : {ChannelU8, ChannelU16}) {
        PixelPlane plane(0x201cu, type, ISize(130, 70));
        for (int id : {2, 3, 4, 13})
            paintChannel(*plane.channelRW(id), id);
        const PixelPlane before(plane);
        const IRect r(1, 2, 129, 69);
        std::vector<uint8_t> buf(size_t(r.width()) * size_t(r.height()) * 4);
        // Every seventh pixel gets alpha 17 and the others 255, so tiles come out mixed. All
        // colour bytes are 3, a value that would show if the colours were written.
        for (size_t i = 0; i < buf.size(); ++i)
            buf[i] = uint8_t(i % 4 == 3 ? (i / 4) % 7 == 0 ? 17 : 255 : 3);
        // Dropping the colours keeps their bytes in the layout as skipped entries, so a pixel is
        // still four bytes and alpha still its fourth.
        tSetData(plane, r, buf.data(), 0, PixelFormat::bgra8().without(ChannelMasks::Color));
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 130; ++x)
                for (int id : {2, 3, 4, 13}) {
                    const auto read = [&](const PixelPlane& p) {
                        return type == ChannelU8 ? unsigned(readElement<uint8_t>(*p.channel(id), x, y))
                                                 : unsigned(readElement<uint16_t>(*p.channel(id), x, y));
                    };
                    unsigned want = read(before);
                    // Alpha of pixel (x, y) is byte 3 of pixel (y - 2) * 128 + (x - 1) in the
                    // buffer; in a 16-bit plane 17 becomes 17 * 257 = 4369. Everything else must
                    // equal the copy taken before the write.
                    if (id == ChannelIds::Alpha && r.contains(x, y))
                        want = buf[size_t(((y - r.top) * r.width() + (x - r.left)) * 4 + 3)] * (type == ChannelU8 ? 1u : 257u);
                    ASSERT_EQ(read(plane), want) << "id " << id << " at (" << x << ", " << y << ")";
                }
    }
}
