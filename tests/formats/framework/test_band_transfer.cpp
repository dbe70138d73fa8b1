// The band transfer of the readers and writers: the 8-bit split and join kernels (SSE2 and
// portable) against the definition, at every length and misalignment, and whole bands written
// and read through the tiles against the storage's own tSetData / tGetData.
#include "formats/framework/BandTransfer.h"
#include "formats/framework/detail/Interleave8.h"
#include "storage/PlaneTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

TEST(BandTransfer, KernelsSplitAndJoinByTheirDefinition)
{
    // The fixed seed makes every run use the same bytes, so a failure can be repeated.
    std::mt19937 rng(4);
    std::vector<uint8_t> src(4 * 200 + 16);
    for (uint8_t& v : src)
        v = uint8_t(rng());
    // Counts run 0 to 40 one by one, then 53, 66 and so on up to 118, so that vector loops, their
    // scalar remainders and the empty row are all met. Source offsets 1 and 7 make the input
    // misaligned.
    for (int k = 1; k <= 4; ++k)
        for (bool sse2 : {false, true})
            for (int offset : {0, 1, 7})
                for (int count = 0; count <= 130; count += (count < 40 ? 1 : 13)) {
                    std::vector<uint8_t> planes[4];
                    uint8_t* rows[4] = {};
                    for (int c = 0; c < k; ++c) {
                        // Each plane gets three bytes more than the row: the row starts at index
                        // 1, which leaves a guard byte before it and one directly after it.
                        planes[c].assign(size_t(count) + 3, 0xEE);
                        rows[c] = planes[c].data() + 1;  // misaligned on purpose
                    }
                    // splitRow8 picks a kernel for k channels, which is then called. By
                    // definition, byte c of pixel i goes to rows[c][i]: with k = 3 and offset 1,
                    // pixel 2 of channel 1 comes from src[1 + 6 + 1] = src[8].
                    Orvex::Document::FileFormat::Detail::splitRow8(k, sse2)(src.data() + offset, rows, count);
                    for (int c = 0; c < k; ++c) {
                        for (int i = 0; i < count; ++i)
                            ASSERT_EQ(rows[c][i], src[size_t(offset + i * k + c)])
                                << "k " << k << " sse2 " << sse2 << " count " << count << " at " << i;
                        ASSERT_EQ(planes[c][0], 0xEE);
                        ASSERT_EQ(planes[c][size_t(count) + 1], 0xEE);  // nothing past the row
                    }
                    // Joining is checked as the inverse: the planes just split must give back the
                    // source run. The output also starts at a misaligned address, with a guard
                    // byte at its end.
                    std::vector<uint8_t> joined(size_t(count) * k + 2, 0xEE);
                    // Entries from k on are null here, so a kernel must not touch more than k
                    // rows.
                    const uint8_t* in[4] = {rows[0], rows[1], rows[2], rows[3]};
                    Orvex::Document::FileFormat::Detail::joinRow8(k, sse2)(joined.data() + 1, in, count);
                    for (int i = 0; i < count * k; ++i)
                        ASSERT_EQ(joined[size_t(i) + 1], src[size_t(offset + i)]) << "join k " << k << " at " << i;
                    ASSERT_EQ(joined.back(), 0xEE);
                }
}

TEST(BandTransfer, BandsEqualTheStorageTransfers)
{
    struct Case
    {
        unsigned mask;
        ChannelType type;
    };
    std::mt19937 rng(9);
    for (const Case c : {Case{0x2, ChannelU8}, Case{0x2002, ChannelU8}, Case{0x1C, ChannelU8}, Case{0x201C, ChannelU8},
                         Case{0x1E0, ChannelU8}, Case{0x201C, ChannelU16}}) {
        // 203 x 150 is no multiple of the 64-pixel tile side in either direction, so the last tile
        // column and the last tile row are only partly covered.
        const ISize size(203, 150);
        const PixelFormat f(c.mask, c.type);
        // The rectangles are one exact tile row, one that starts inside a tile and crosses a tile
        // row border at y = 128, a single tile column in the cut-off bottom row, and the whole
        // plane.
        for (const IRect r : {IRect(0, 0, 203, 64), IRect(5, 70, 203, 133), IRect(64, 128, 128, 150), IRect(0, 0, 203, 150)}) {
            std::vector<uint8_t> buf(size_t(r.width()) * r.height() * size_t(f.pixelSize()));
            for (uint8_t& v : buf)
                v = uint8_t(rng());
            PixelPlane ours(c.mask, c.type, size), theirs(c.mask, c.type, size);
            // The stride is in bytes, here a tightly packed row of the rectangle.
            PlaneBandWriter(ours, f).Write(r, buf.data(), r.width() * f.pixelSize());
            tSetData(theirs, r, buf.data(), 0, f);
            std::vector<uint8_t> a(size_t(size.width) * size.height * size_t(f.pixelSize())), b(a.size());
            // The whole planes are compared, not just r, so a write that strays outside the
            // rectangle shows up too.
            tGetData(ours, ours.rect(), a.data(), 0, f);
            tGetData(theirs, theirs.rect(), b.data(), 0, f);
            EXPECT_TRUE(a == b) << std::hex << c.mask << " rect " << r.left << "," << r.top;
            // the same rows one at a time, a tile row revisited after another one
            if (r.left == 0 && r.right == size.width) {
                PixelPlane rows(c.mask, c.type, size);
                {
                    // Even rows go first, then odd ones, so the writer leaves a tile row and comes
                    // back to it later; rows written on the first visit must survive. WriteRow
                    // takes no left edge, which is why only full-width rectangles come here. The
                    // scope ends the writer before the plane is read.
                    PlaneBandWriter w(rows, f);
                    for (int y = r.top; y < r.bottom; y += 2)
                        w.WriteRow(y, buf.data() + size_t(y - r.top) * size_t(r.width() * f.pixelSize()));
                    for (int y = r.top + 1; y < r.bottom; y += 2)
                        w.WriteRow(y, buf.data() + size_t(y - r.top) * size_t(r.width() * f.pixelSize()));
                }
                std::vector<uint8_t> d(a.size());
                tGetData(rows, rows.rect(), d.data(), 0, f);
                EXPECT_TRUE(d == b) << "rows " << std::hex << c.mask;
            }
            std::vector<uint8_t> back(buf.size(), 0);
            PlaneBandReader(ours, f).Read(r, back.data(), r.width() * f.pixelSize());
            EXPECT_TRUE(back == buf) << std::hex << c.mask;
        }
    }
}

TEST(BandTransfer, StreamingSplitsEqualTheDefinition)
{
    std::mt19937 rng(11);
    std::vector<uint8_t> src(4 * 64 + 16);
    for (uint8_t& v : src)
        v = uint8_t(rng());
    struct Case
    {
        int k;
        Orvex::Document::FileFormat::Detail::SplitRow8 split;
    };
    for (const Case c : {Case{3, &Orvex::Document::FileFormat::Detail::splitRow8x3SSE2Stream}, Case{4, &Orvex::Document::FileFormat::Detail::splitRow8x4SSE2Stream}})
        for (int count : {16, 48, 64}) {
            // Streaming SSE2 stores need 16-byte aligned targets. Each row is 80 bytes, a multiple
            // of 16, so aligning the array aligns all four rows, and the longest count of 64 still
            // leaves room for a guard byte.
            alignas(16) uint8_t planes[4][80];
            std::memset(planes, 0xEE, sizeof planes);
            uint8_t* rows[4] = {planes[0], planes[1], planes[2], planes[3]};
            // The source may be misaligned, so it starts at byte 1; the counts are whole multiples
            // of 16.
            c.split(src.data() + 1, rows, count);
            // Streaming stores are weakly ordered; the fence completes them before the planes are
            // used.
            Orvex::Document::FileFormat::Detail::streamFence();
            for (int ch = 0; ch < c.k; ++ch) {
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(planes[ch][i], src[size_t(1 + i * c.k + ch)]) << "k " << c.k << " count " << count;
                EXPECT_EQ(planes[ch][count], 0xEE) << "k " << c.k << " wrote past " << count;
            }
        }
}

namespace {

// Every byte of the tiles, padding included, as the prior tiles and the rows written give them.
struct TileModel
{
    int across;
    std::vector<std::vector<uint8_t>> canvas;  // per channel, whole tiles of the tile rows 0 and last

    // Rows are whole tiles wide, padding included. A plane 203 wide has 4 tiles across, so a
    // canvas row takes 256 bytes and (3, 2) lies at 2 * 256 + 3 = 515.
    uint8_t& at(int c, int x, int y) { return canvas[size_t(c)][size_t(y) * size_t(across * TileSide) + size_t(x)]; }
};

}  // namespace

// Rows written into uniform tiles that are not copied first: the rows left out, the padding
// right of the plane and below it must still hold the tile's value, and a tile that was not
// uniform keeps its content. Large planes take the cache-bypassing split.
TEST(BandTransfer, RowsIntoUniformTilesKeepWhatTheyDoNotWrite)
{
    struct Case
    {
        unsigned mask;
        ISize size;
    };
    std::mt19937 rng(21);
    for (const Case c : {Case{0x1C, ISize(203, 150)}, Case{0x2, ISize(203, 150)}, Case{0x1C, ISize(6000, 3800)},
                         Case{0x1E0, ISize(4100, 4100)}}) {
        {
            // freed tiles full of other bytes, so that fresh ones do not start out right by chance
            PixelPlane dirty(0x1E0, ChannelU8, ISize(512, 512));
            std::vector<uint8_t> noise(512 * 512 * 4, 0xA5);
            tSetData(dirty, dirty.rect(), noise.data(), 0, PixelFormat(0x1E0, ChannelU8));
        }
        const PixelFormat f(c.mask, ChannelU8);
        const int k = f.count(), W = c.size.width, H = c.size.height;
        PixelPlane plane(c.mask, ChannelU8, c.size);
        const uint8_t seven = 7;
        // Only the first channel is filled, so its tiles hold 7 while the others stay at 0. The
        // model below starts from the same values.
        plane.channelRW(f.id(0))->fillRect(plane.rect(), &seven);
        // tile (1, 0) not uniform beforehand
        std::vector<uint8_t> block(64 * 64 * size_t(k));
        for (uint8_t& v : block)
            v = uint8_t(rng());
        tSetData(plane, IRect(64, 0, 128, 64), block.data(), 0, f);

        // across rounds up to count the partial column, while lastRow is an index: a height of 150
        // gives 149 / 64 = 2.
        const int across = (W + TileMask) / TileSide, lastRow = (H - 1) / TileSide;
        TileModel model{across, {}};
        for (int ch = 0; ch < k; ++ch)
            model.canvas.emplace_back(size_t(across) * TileSide * 2 * TileSide, ch == 0 ? 7 : 0);
        // The model keeps only the first and last tile rows, so rows below the first are folded
        // into its second half: y = 130 becomes 64 + 2 = 66.
        const auto modelRow = [&](int y) { return y < TileSide ? y : TileSide + (y & TileMask); };
        for (int y = 0; y < 64; ++y)
            for (int x = 64; x < 128; ++x)
                for (int ch = 0; ch < k; ++ch)
                    model.at(ch, x, y) = block[(size_t(y) * 64 + size_t(x - 64)) * size_t(k) + size_t(ch)];

        std::vector<uint8_t> row(size_t(W) * size_t(k));
        {
            PlaneBandWriter writer(plane, f);
            for (int y = 0; y < H; ++y) {
                // Rows 10 and 11 are skipped inside the first tile row, and the tile rows between
                // the first and last entirely. At height 150 the last row gets 128 to 149, leaving
                // 150 to 191 as padding that must keep its value.
                const bool written = (y < TileSide && y != 10 && y != 11) || y >= lastRow * TileSide;
                if (!written)
                    continue;
                for (uint8_t& v : row)
                    v = uint8_t(rng());
                writer.WriteRow(y, row.data());
                for (int x = 0; x < W; ++x)
                    for (int ch = 0; ch < k; ++ch)
                        model.at(ch, x, modelRow(y)) = row[size_t(x) * size_t(k) + size_t(ch)];
            }
        }
        for (int ch = 0; ch < k; ++ch) {
            const DataChannel* channel = plane.channel(f.id(ch));
            for (int ty : {0, lastRow})
                for (int tx = 0; tx < across; ++tx) {
                    // Tiles are read directly because a transfer limited to the plane's rectangle
                    // would not show the padding.
                    const TileReadOnly tile(channel, channel->tileNumber(tx, ty));
                    ASSERT_NE(tile.data(), nullptr);
                    for (int y = 0; y < TileSide; ++y)
                        for (int x = 0; x < TileSide; ++x)
                            ASSERT_EQ(tile.data()[y * TileSide + x],
                                      model.at(ch, tx * TileSide + x, modelRow(ty * TileSide + y)))
                                << std::hex << c.mask << std::dec << " " << W << "x" << H << " channel " << ch
                                << " tile " << tx << "," << ty << " at " << x << "," << y;
                }
        }
    }
}
