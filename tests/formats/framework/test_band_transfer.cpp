// The band transfer of the readers and writers: the 8-bit split and join kernels (SSE2 and
// portable) against the definition, at every length and misalignment, and whole bands written
// and read through the tiles against the storage's own tSetData / tGetData.
#include "formats/framework/BandTransfer.h"
#include "formats/framework/detail/Interleave8.h"
#include "storage/PlaneTransfer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

TEST(BandTransfer, KernelsSplitAndJoinByTheirDefinition)
{
    std::mt19937 rng(4);
    std::vector<uint8_t> src(4 * 200 + 16);
    for (uint8_t& v : src)
        v = uint8_t(rng());
    for (int k = 1; k <= 4; ++k)
        for (bool sse2 : {false, true})
            for (int offset : {0, 1, 7})
                for (int count = 0; count <= 130; count += (count < 40 ? 1 : 13)) {
                    std::vector<uint8_t> planes[4];
                    uint8_t* rows[4] = {};
                    for (int c = 0; c < k; ++c) {
                        planes[c].assign(size_t(count) + 3, 0xEE);
                        rows[c] = planes[c].data() + 1;  // misaligned on purpose
                    }
                    Orvex::Document::FileFormat::Detail::splitRow8(k, sse2)(src.data() + offset, rows, count);
                    for (int c = 0; c < k; ++c) {
                        for (int i = 0; i < count; ++i)
                            ASSERT_EQ(rows[c][i], src[size_t(offset + i * k + c)])
                                << "k " << k << " sse2 " << sse2 << " count " << count << " at " << i;
                        ASSERT_EQ(planes[c][0], 0xEE);
                        ASSERT_EQ(planes[c][size_t(count) + 1], 0xEE);  // nothing past the row
                    }
                    std::vector<uint8_t> joined(size_t(count) * k + 2, 0xEE);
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
        const ISize size(203, 150);
        const PixelFormat f(c.mask, c.type);
        for (const IRect r : {IRect(0, 0, 203, 64), IRect(5, 70, 203, 133), IRect(64, 128, 128, 150), IRect(0, 0, 203, 150)}) {
            std::vector<uint8_t> buf(size_t(r.width()) * r.height() * size_t(f.pixelSize()));
            for (uint8_t& v : buf)
                v = uint8_t(rng());
            PixelPlane ours(c.mask, c.type, size), theirs(c.mask, c.type, size);
            PlaneBandWriter(ours, f).Write(r, buf.data(), r.width() * f.pixelSize());
            tSetData(theirs, r, buf.data(), 0, f);
            std::vector<uint8_t> a(size_t(size.width) * size.height * size_t(f.pixelSize())), b(a.size());
            tGetData(ours, ours.rect(), a.data(), 0, f);
            tGetData(theirs, theirs.rect(), b.data(), 0, f);
            EXPECT_TRUE(a == b) << std::hex << c.mask << " rect " << r.left << "," << r.top;
            // the same rows one at a time, a tile row revisited after another one
            if (r.left == 0 && r.right == size.width) {
                PixelPlane rows(c.mask, c.type, size);
                {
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
