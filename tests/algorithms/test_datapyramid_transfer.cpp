// Pixels into and out of the data pyramid: interleaved buffers, conversions, copies and fills.

#include "algorithms/pyramid/DataPyramid.h"

#include "test_datapyramid_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>

using namespace PyramidTest;

namespace {

// Writes pixels into a DataPyramid through buffers, fills, channel, plane and pyramid copies or a
// colour conversion, and reads them back through getData, the channels or a palette. The expected
// samples are worked out in plain loops from the source data, with rectangles that often stick out
// of the level to test the clipping. Output buffers are mostly prefilled with a marker value, so a
// write outside the level is noticed. Several tests also follow publication: a change either waits
// in pendingRegion() until flushUpdates() or raises Updated at once. These flush first, so that
// earlier changes do not count.
constexpr unsigned RGB = channelBit(ChannelIds::Red) | channelBit(ChannelIds::Green) | channelBit(ChannelIds::Blue);
constexpr unsigned RGBA = RGB | channelBit(ChannelIds::Alpha);
using Tiles = std::vector<std::pair<int, int>>;

// The order of the entries fixes the byte layout: Blue as U8 followed by Alpha as U16 puts alpha
// at byte 1 of a 3-byte pixel.
PixelFormat format(std::initializer_list<PixelFormat::Entry> entries)
{
    PixelFormat f;
    for (const PixelFormat::Entry& e : entries)
        f.add(e.id, e.type);
    f.update();
    return f;
}

// The offset counts bytes and may be unaligned for T, such as a 16-bit sample at byte 1, so the
// value is copied out instead of read through a cast pointer. The caller keeps offset + sizeof(T)
// within the buffer.
template <typename T>
T sampleAt(const std::vector<uint8_t>& buffer, std::ptrdiff_t offset)
{
    T v;
    std::memcpy(&v, buffer.data() + offset, sizeof(T));
    return v;
}

// Converts BGRA bytes into R, G, B bytes (a stand-in for a colour transform).
class BgraToRgb : public ColorProcessing
{
public:
    // The given layout is only reported by outputFormat(); process() writes three bytes per pixel
    // whatever it says. That lets a test announce a layout which setData has to refuse.
    explicit BgraToRgb(PixelFormat out) : out_(out) {}
    PixelFormat inputFormat() const override { return PixelFormat::bgra8(); }
    PixelFormat outputFormat() const override { return out_; }
    void process(const void* input, void* output, int count) const override
    {
        const uint8_t* in = static_cast<const uint8_t*>(input);
        uint8_t* o = static_cast<uint8_t*>(output);
        // Input advances by 4 bytes and output by 3, dropping alpha: 10, 20, 30, 255 becomes 30,
        // 20, 10.
        for (int i = 0; i < count; ++i, in += 4, o += 3) {
            o[0] = in[2];
            o[1] = in[1];
            o[2] = in[0];
        }
    }

private:
    PixelFormat out_;
};

}  // namespace

// Buffer -> pyramid -> buffer, partly outside the level, with padded rows and converted types;
// bytes of pixels outside the level are never touched.
TEST(DataPyramidTransfer, InterleavedRoundTrip)
{
    DataPyramid p(RGBA, ChannelU16, ISize(150, 100), nullptr);
    // 140 x 113 pixels that stick out 7 to the left, 3 above and 10 below the level, while columns
    // 133 to 149 of the level stay unwritten.
    const IRect rect(-7, -3, 133, 110);
    const int w = rect.width(), h = rect.height();
    // Six bytes per pixel: red at 0, an unused byte with id 0 at 1, alpha at 2, blue at 3, green
    // at 4 and gray at 5. The offsets used further down depend on this order.
    const PixelFormat in8 = format({{ChannelIds::Red, ChannelU8},
                                    {0, ChannelU8},
                                    {ChannelIds::Alpha, ChannelU8},
                                    {ChannelIds::Blue, ChannelU8},
                                    {ChannelIds::Green, ChannelU8},
                                    {ChannelIds::Gray, ChannelU8}});  // Gray is absent: skipped
    // 140 * 6 + 5 = 845 bytes, so a transfer that ignored the stride would shift each row by 5
    // bytes more.
    const int stride = w * in8.pixelSize() + 5;
    std::vector<uint8_t> src(size_t(stride) * h);
    std::mt19937 rng(3);
    for (uint8_t& b : src)
        b = uint8_t(rng());
    p.setData(rect, src.data(), stride, in8);

    const IRect inside = rect.intersected(p.current().rect());
    // The marker shows which bytes getData leaves alone.
    std::vector<uint8_t> back(src.size(), 0xa5);
    p.current().getData(rect, back.data(), stride, in8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < in8.count(); ++i) {
                const std::ptrdiff_t o = std::ptrdiff_t(y) * stride + x * in8.pixelSize() + in8.offset(i);
                // A byte comes back only if its pixel lies in the level and its entry names a
                // channel the pyramid has. The unused byte and the gray one must keep the marker
                // even inside.
                const bool in = inside.contains(x + rect.left, y + rect.top) && in8.id(i) != 0 &&
                                in8.id(i) != ChannelIds::Gray;
                ASSERT_EQ(back[size_t(o)], in ? src[size_t(o)] : 0xa5) << x << ", " << y << " entry " << i;
            }

    // The channels hold 16-bit samples: v * 257. Read them back as 16-bit and as float.
    const PixelFormat wide = format({{ChannelIds::Green, ChannelU16}, {ChannelIds::Alpha, ChannelF32}});
    std::vector<uint8_t> out(size_t(inside.width()) * inside.height() * wide.pixelSize());
    p.current().getData(inside, out.data(), 0, wide);
    for (int y = 0; y < inside.height(); ++y)
        for (int x = 0; x < inside.width(); ++x) {
            // The source is addressed from the corner of rect, so pixel (0, 0) of the level is
            // found at column 7, row 3 of the buffer, while the output is packed and starts at the
            // corner of inside.
            const std::ptrdiff_t s = std::ptrdiff_t(y + inside.top - rect.top) * stride +
                                     (x + inside.left - rect.left) * in8.pixelSize();
            const std::ptrdiff_t d = (std::ptrdiff_t(y) * inside.width() + x) * wide.pixelSize();
            // Green is byte 4 of the source pixel and byte 0 of the wide one.
            ASSERT_EQ(sampleAt<uint16_t>(out, d), src[size_t(s + 4)] * 257);
            // Since 65535 = 255 * 257, v * 257 / 65535 equals v / 255: 51 is stored as 13107 and
            // reads as 0.2.
            ASSERT_FLOAT_EQ(sampleAt<float>(out, d + 2), src[size_t(s + 2)] / 255.0f);
        }

    // A coarser level reads the reduction of what was written.
    Image<uint16_t> red(150, 100);
    // Rebuilds the red channel as the level holds it. The shifts by 7 and 3 undo the corner (-7,
    // -3), and red is byte 0 of the pixel, so no further offset is added.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x)
            if (x < inside.right)  // columns right of the written rectangle stay zero
                red.at(x, y) = uint16_t(src[size_t(std::ptrdiff_t(y + 3) * stride + (x + 7) * in8.pixelSize())] * 257);
    const Image<uint16_t> want = reduce(red, true);
    Image<uint16_t> got(75, 50);
    // Nothing has been written to level 1 itself, so this read has to derive its 75 x 50 samples
    // from the 150 x 100 level.
    p.level(1).getData(p.level(1).rect(), got.v.data(), 0, format({{ChannelIds::Red, ChannelU16}}));
    EXPECT_EQ(got.v, want.v);
}

// Small reads of a large level take the per-channel route, large ones the tile-interleaved one
// on the job pool: both give the written samples, converted, with an absent alpha opaque.
TEST(DataPyramidTransfer, SmallAndLargeReadsOfALargeLevel)
{
    const ISize size(1300, 900);  // 21 x 15 tiles
    DataPyramid p(RGB, ChannelU8, size, nullptr);
    const PixelFormat rgb8 = format({{ChannelIds::Red, ChannelU8}, {ChannelIds::Green, ChannelU8},
                                     {ChannelIds::Blue, ChannelU8}});
    std::vector<uint8_t> src(size_t(size.width) * size.height * 3);
    std::mt19937 rng(5);
    for (uint8_t& b : src)
        b = uint8_t(rng());
    p.setData(p.current().rect(), src.data(), 0, rgb8);
    // Four bytes per pixel: alpha at 0, blue as 16 bits at 1, red at 3. The order differs from the
    // written one and green is left out, so a plain copy of the bytes cannot pass.
    const PixelFormat out = format({{ChannelIds::Alpha, ChannelU8}, {ChannelIds::Blue, ChannelU16},
                                    {ChannelIds::Red, ChannelU8}});
    // In turn: 5 x 3 pixels within one tile, a corner that sticks out 10 to the right and 5 below,
    // the whole level, and a large area that starts 10 columns left of it.
    for (const IRect& r : {IRect(70, 130, 75, 133), IRect(1250, 850, 1310, 905), IRect(0, 0, 1300, 900),
                           IRect(-10, 100, 1200, 880)}) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << " " << r.width() << " x " << r.height());
        std::vector<uint8_t> got(size_t(r.width()) * r.height() * out.pixelSize(), 0xa5);
        p.current().getData(r, got.data(), 0, out);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const std::ptrdiff_t d = (std::ptrdiff_t(y - r.top) * r.width() + (x - r.left)) * out.pixelSize();
                // Outside the level even the opaque alpha must not be written.
                if (x < 0 || y < 0 || x >= size.width || y >= size.height) {
                    ASSERT_EQ(got[size_t(d)], 0xa5) << x << ", " << y;
                    continue;
                }
                // The source was written with stride 0, meaning packed rows, at three bytes per
                // pixel: red at s, blue at s + 2.
                const size_t s = (size_t(y) * size.width + size_t(x)) * 3;
                ASSERT_EQ(got[size_t(d)], 255) << x << ", " << y;
                ASSERT_EQ(sampleAt<uint16_t>(got, d + 1), src[s + 2] * 257) << x << ", " << y;
                ASSERT_EQ(got[size_t(d + 3)], src[s]) << x << ", " << y;
            }
    }
}

TEST(DataPyramidTransfer, MissingAlphaReadsOpaque)
{
    DataPyramid p(RGB, ChannelU8, ISize(70, 70), nullptr);
    const uint8_t grey[3] = {10, 20, 30};
    p.fillRect(IRect(0, 0, 70, 70), grey, PixelFormat(RGB, ChannelU8));
    struct Case
    {
        // Opaque is the largest value for the integer types and 1.0 for the floating-point ones.
        // All four are exact as double, so they can be compared with ASSERT_EQ.
        ChannelType type;
        double opaque;
    } cases[] = {{ChannelU8, 255}, {ChannelU16, 65535}, {ChannelF32, 1.0}, {ChannelF64, 1.0}};
    for (const Case& c : cases) {
        const PixelFormat f = format({{ChannelIds::Blue, ChannelU8}, {ChannelIds::Alpha, c.type}});
        // Starts as zeros, so the alpha checked below must have been written by getData.
        std::vector<uint8_t> out(size_t(65) * 3 * f.pixelSize(), 0);
        // 65 x 3 pixels that cross the tile border at x = 64 and end at the level's right edge.
        p.current().getData(IRect(5, 66, 70, 69), out.data(), 0, f);
        for (int i = 0; i < 65 * 3; ++i) {
            const std::ptrdiff_t o = std::ptrdiff_t(i) * f.pixelSize();
            ASSERT_EQ(out[size_t(o)], 30);
            // Alpha follows the single blue byte, so it is read at o + 1 with its own type and
            // widened to double for one common comparison.
            double a = 0;
            switch (c.type) {
            case ChannelU8: a = sampleAt<uint8_t>(out, o + 1); break;
            case ChannelU16: a = sampleAt<uint16_t>(out, o + 1); break;
            case ChannelF32: a = sampleAt<float>(out, o + 1); break;
            default: a = sampleAt<double>(out, o + 1); break;
            }
            ASSERT_EQ(a, c.opaque) << "type " << c.type;
        }
    }
}

TEST(DataPyramidTransfer, FillsConvertAndShareUniformTiles)
{
    DataPyramid p(RGB, ChannelU16, ISize(200, 130), nullptr);
    const uint8_t pixel[3] = {1, 2, 255};
    // Clipped to (0, 0, 150, 70). The 8-bit values are scaled by 257 for the 16-bit channels: 1, 2
    // and 255 become 257, 514 and 65535.
    p.fillRect(IRect(-10, -10, 150, 70), pixel, PixelFormat(RGB, ChannelU8));
    // Has the channel's own 16-bit type, as isUniform stores the common sample through this
    // pointer.
    uint16_t v = 0;
    EXPECT_TRUE(p.channel(ChannelIds::Blue)->isUniform(IRect(0, 0, 150, 70), &v));
    EXPECT_EQ(v, 65535);
    EXPECT_TRUE(p.channel(ChannelIds::Red)->isUniform(IRect(0, 0, 150, 70), &v));
    EXPECT_EQ(v, 257);
    // This corner touches the fill without overlapping it, so it must still hold zero.
    EXPECT_TRUE(p.channel(ChannelIds::Red)->isUniform(IRect(150, 70, 200, 130), &v));
    EXPECT_EQ(v, 0);
    // Tile 0 lies wholly inside the fill and must remain a uniform tile, beyond merely holding
    // equal samples.
    EXPECT_TRUE(p.channel(ChannelIds::Red)->isTileUniform(0));

    RectRegion region;
    region.add(IRect(0, 0, 10, 10));
    // Only (190, 120, 200, 130) of this rectangle lies in the level.
    region.add(IRect(190, 120, 400, 400));
    // A null pixel fills with zero, and since the format names Blue alone, Green keeps its 514
    // below.
    p.fillRegion(region, nullptr, PixelFormat(channelBit(ChannelIds::Blue), ChannelU8));
    EXPECT_TRUE(p.channel(ChannelIds::Blue)->isUniform(IRect(0, 0, 10, 10), &v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(p.channel(ChannelIds::Blue)->isUniform(IRect(190, 120, 200, 130), &v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(p.channel(ChannelIds::Green)->isUniform(IRect(0, 0, 10, 10), &v));
    EXPECT_EQ(v, 514);

    // Empty areas and absent ids do nothing.
    p.flushUpdates();
    // In turn: an area beyond the level, one of zero width, and a channel the pyramid lacks. The
    // flush before them makes the empty pending region meaningful.
    p.fillRect(IRect(300, 300, 310, 310), pixel, PixelFormat(RGB, ChannelU8));
    p.fillRect(IRect(0, 0, 0, 10), pixel, PixelFormat(RGB, ChannelU8));
    p.fillRect(IRect(0, 0, 10, 10), pixel, PixelFormat(channelBit(ChannelIds::Alpha), ChannelU8));
    EXPECT_TRUE(p.pendingRegion().isEmpty());
}

// A same-size channel copied to its own place is adopted whole and published at once; any other
// copy moves only the clipped rectangle and waits for the flush.
TEST(DataPyramidTransfer, ChannelCopies)
{
    DataPyramid p(RGB, ChannelU8, ISize(200, 130), nullptr);
    p.flushUpdates();
    QSignalSpy updated(&p, &DataPyramid::Updated);
    Tiles published;
    // The lambda is called directly during the emission, so it records the pending region as it
    // stands at that moment. Each signal replaces the previous record.
    QObject::connect(&p, &DataPyramid::Updated, [&](int) { published = tilesOf(p.pendingRegion()); });

    DataChannel c(ISize(200, 130), ChannelU8);
    const Image<uint8_t> img = randomImage<uint8_t>(200, 130, 21);
    writeChannel(c, img);
    // Source and target corner agree and the sizes match, so the channel is taken over. The
    // rectangle still decides what is published: 70 to 80 by 10 to 20 lies in the one tile (64, 0,
    // 128, 64), although samples elsewhere change too.
    p.copyFromChannel(c, ChannelIds::Green, IRect(70, 10, 80, 20), IPoint(70, 10));
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(published, tilesOf(IRect(64, 0, 128, 64)));
    EXPECT_EQ(readChannel<uint8_t>(*p.channel(ChannelIds::Green)).v, img.v) << "whole channel adopted";

    // To another point, with a negative corner: only the part inside, shifted.
    p.copyFromChannel(c, ChannelIds::Red, IRect(20, 30, 60, 50), IPoint(-5, 120));
    // The 40 x 20 rectangle lands at (-5, 120) and is cut to columns 0 to 34 and rows 120 to 129.
    // The signal count stays at 1, and the pending tiles are rows 1 and 2 of column 0, as row 128
    // starts a new tile.
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(tilesOf(p.pendingRegion()), tilesOf(IRect(0, 64, 64, 130)));
    const Image<uint8_t> red = readChannel<uint8_t>(*p.channel(ChannelIds::Red));
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 200; ++x) {
            // Moving from (20, 30) to (-5, 120) means source = (x + 25, y - 90): pixel (0, 120)
            // comes from (25, 30).
            const bool in = x < 35 && y >= 120;
            ASSERT_EQ(red.at(x, y), in ? img.at(x + 25, y - 90) : 0) << x << ", " << y;
        }
    p.flushUpdates();
    EXPECT_EQ(updated.count(), 2);

    // Region forms: channel coordinates moved by an offset, and a channel placed in the pyramid.
    RectRegion region;
    // Moved by (3, -100), this rectangle ends up above the level and contributes nothing, while
    // the next one lands at (103, 0, 113, 30).
    region.add(IRect(0, 0, 10, 10));
    region.add(IRect(100, 100, 110, 130));
    p.copyFromChannel(c, ChannelIds::Blue, region, IPoint(3, -100));
    // Here the region is in pyramid coordinates and the point is where the channel's origin lies,
    // so pixel (150, 0) takes sample (10, 0) of the channel.
    p.copyChannelAt(RectRegion(IRect(150, 0, 200, 20)), c, ChannelIds::Red, IPoint(140, 0));
    EXPECT_EQ(updated.count(), 2);
    const Image<uint8_t> blue = readChannel<uint8_t>(*p.channel(ChannelIds::Blue));
    const Image<uint8_t> red2 = readChannel<uint8_t>(*p.channel(ChannelIds::Red));
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inBlue = x >= 103 && x < 113 && y < 30;
            ASSERT_EQ(blue.at(x, y), inBlue ? img.at(x - 3, y + 100) : 0) << x << ", " << y;
            // Red is compared only within the copied region, because the earlier copy left other
            // samples in this channel.
            if (x >= 150 && y < 20) {
                ASSERT_EQ(red2.at(x, y), img.at(x - 140, y)) << x << ", " << y;
            }
        }

    // A region copy at offset zero adopts the channel too.
    p.copyChannelAt(RectRegion(IRect(0, 0, 5, 5)), c, ChannelIds::Red, IPoint(0, 0));
    // The region is only 5 x 5, yet the whole channel is replaced, including the red samples
    // changed by the two copies before.
    EXPECT_EQ(updated.count(), 3);
    EXPECT_EQ(readChannel<uint8_t>(*p.channel(ChannelIds::Red)).v, img.v);
}

TEST(DataPyramidTransfer, PlaneAndPyramidCopies)
{
    PixelPlane plane(RGB, ChannelU8, ISize(200, 130));
    std::vector<Image<uint8_t>> imgs;
    // The images are stored in iteration order, on which the later indices rely: imgs[0] is red,
    // imgs[1] green and imgs[2] blue.
    for (ChannelIdIterator it(RGB); !it.atEnd(); ++it) {
        imgs.push_back(randomImage<uint8_t>(200, 130, 30 + unsigned(*it)));
        writeChannel(*plane.channel(*it), imgs.back());
    }
    DataPyramid p(RGB, ChannelU8, ISize(200, 130), nullptr);
    p.flushUpdates();
    QSignalSpy updated(&p, &DataPyramid::Updated);

    // Part of the plane, two channels of the mask.
    const unsigned rg = channelBit(ChannelIds::Red) | channelBit(ChannelIds::Green);
    // Alpha is in the mask but in neither the plane nor the pyramid, and is passed over. The 80 x
    // 40 source is cut to 50 x 30 at the level's corner.
    p.copyFromPlane(plane, rg | channelBit(ChannelIds::Alpha), IRect(10, 20, 90, 60), IPoint(150, 100));
    EXPECT_EQ(updated.count(), 0);
    const Image<uint8_t> green = readChannel<uint8_t>(*p.channel(ChannelIds::Green));
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 200; ++x) {
            // Pixel (150, 100) comes from (10, 20), hence the shifts of 140 and 80 below.
            const bool in = x >= 150 && y >= 100;
            ASSERT_EQ(green.at(x, y), in ? imgs[1].at(x - 140, y - 80) : 0) << x << ", " << y;
        }
    // Blue was not in the mask and must still be all zero.
    EXPECT_EQ(readChannel<uint8_t>(*p.channel(ChannelIds::Blue)).v, Image<uint8_t>(200, 130).v);

    // The whole plane: its channels are shared and the change published at once.
    p.copyFromPlane(plane, RGB, plane.rect(), IPoint(0, 0));
    EXPECT_EQ(updated.count(), 1);
    // Compares the channels themselves and not their samples: both sides must refer to the same
    // one.
    EXPECT_EQ(p.channel(ChannelIds::Blue), plane.channel(ChannelIds::Blue));

    // Pyramid to pyramid: part, then whole.
    DataPyramid q(RGB, ChannelU8, ISize(200, 130), nullptr);
    q.flushUpdates();
    QSignalSpy qUpdated(&q, &DataPyramid::Updated);
    q.copyFromPyramid(p, channelBit(ChannelIds::Red), IRect(0, 0, 64, 64), IPoint(64, 64));
    EXPECT_EQ(qUpdated.count(), 0);
    EXPECT_EQ(tilesOf(q.pendingRegion()), tilesOf(IRect(64, 64, 128, 128)));
    const Image<uint8_t> qred = readChannel<uint8_t>(*q.channel(ChannelIds::Red));
    // The first and last sample of the copied tile, then the neighbour just before it, pin down
    // the target rectangle.
    EXPECT_EQ(qred.at(64, 64), imgs[0].at(0, 0));
    EXPECT_EQ(qred.at(127, 127), imgs[0].at(63, 63));
    EXPECT_EQ(qred.at(63, 63), 0);
    q.copyFromPyramid(p, RGB, IRect(0, 0, 200, 130), IPoint(0, 0));
    EXPECT_EQ(qUpdated.count(), 1);
    EXPECT_EQ(q.channel(ChannelIds::Green), p.channel(ChannelIds::Green));

    // One level's own copy, made current first.
    DataPyramid r(RGB, ChannelU8, ISize(200, 130), nullptr);
    // Level 1 measures 100 x 65. It has to be current before the copy, because both current() and
    // the later channel() call refer to the current level.
    r.setCurrentLevel(1, false);
    r.current().copyFromPlane(plane, channelBit(ChannelIds::Blue), RectRegion(IRect(0, 0, 100, 65)), IPoint(0, 0));
    Image<uint8_t> want(100, 65);
    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 100; ++x)
            want.at(x, y) = imgs[2].at(x, y);
    EXPECT_EQ(readChannel<uint8_t>(*r.channel(ChannelIds::Blue)).v, want.v);
}

TEST(DataPyramidTransfer, IndexedColours)
{
    uint32_t colours[256];
    // For large i the product runs past 24 bits (255 gives 0x010100fd), but the overflow falls on
    // alpha bits that are already set, so every colour stays opaque.
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xff000000u | uint32_t(i * 0x010203);
    DataPalette::ptr_t palette(new DataPalette(colours, 256));
    DataPyramid p(palette, ISize(130, 70), nullptr);
    const uint8_t seven = 7;
    // Fills exactly the first tile, so the colour lookup below meets a uniform tile next to mixed
    // ones.
    p.fillRect(IRect(0, 0, 64, 64), &seven, PixelFormat(channelBit(ChannelIds::Indexed), ChannelU8));
    const Image<uint8_t> idx = randomImage<uint8_t>(66, 70, 41);
    // Taken between the fill and setData, so columns 0 to 63 hold what the pyramid has there,
    // including the unfilled rows 64 to 69. The loop then adds the random columns.
    Image<uint8_t> all = readChannel<uint8_t>(*p.channel(ChannelIds::Indexed));
    for (int y = 0; y < 70; ++y)
        for (int x = 64; x < 130; ++x)
            all.at(x, y) = idx.at(x - 64, y);
    p.setData(IRect(64, 0, 130, 70), idx.v.data(), 66, PixelFormat(channelBit(ChannelIds::Indexed), ChannelU8));
    // Makes sure setData left the first tile uniform; otherwise the lookup of a uniform tile would
    // go untested.
    ASSERT_TRUE(p.channel(ChannelIds::Indexed)->isTileUniform(0));

    std::vector<uint32_t> out(size_t(140) * 80, 0xdeadbeefu);
    // A null palette selects the pyramid's own. The rectangle reaches 5 pixels past the level on
    // each side, where the marker colour must survive.
    p.current().getIndexedColors(IRect(-5, -5, 135, 75), out.data(), 0, nullptr);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 140; ++x) {
            const int px = x - 5, py = y - 5;
            const bool in = px >= 0 && py >= 0 && px < 130 && py < 70;
            ASSERT_EQ(out[size_t(y) * 140 + size_t(x)], in ? colours[all.at(px, py)] : 0xdeadbeefu) << px << ", " << py;
        }
}

TEST(DataPyramidTransfer, SetDataThroughAConversion)
{
    DataPyramid p(RGB, ChannelU8, ISize(100, 80), nullptr);
    const BgraToRgb convert(PixelFormat(RGB, ChannelU8));
    // 70 x 50 pixels, of which 50 x 40 lie in the level.
    const IRect rect(50, 40, 120, 90);
    std::vector<uint8_t> bgra(size_t(rect.width()) * rect.height() * 4);
    std::mt19937 rng(5);
    for (uint8_t& b : bgra)
        b = uint8_t(rng());
    ASSERT_TRUE(p.setData(rect, bgra.data(), 0, convert));
    const Image<uint8_t> r = readChannel<uint8_t>(*p.channel(ChannelIds::Red));
    const Image<uint8_t> b = readChannel<uint8_t>(*p.channel(ChannelIds::Blue));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool in = x >= 50 && y >= 40;
            // Left of or above the rectangle these differences are negative and wrap in size_t.
            // That does no harm, since bgra is indexed only when in is true.
            const size_t o = (size_t(y - 40) * rect.width() + size_t(x - 50)) * 4;
            ASSERT_EQ(r.at(x, y), in ? bgra[o + 2] : 0) << x << ", " << y;
            ASSERT_EQ(b.at(x, y), in ? bgra[o] : 0) << x << ", " << y;
        }
    // The clipped area runs from (50, 40) to (100, 80) and so touches all four tiles of the level.
    EXPECT_EQ(tilesOf(p.pendingRegion()), tilesOf(IRect(0, 0, 100, 80)));

    // A layout naming a channel the pyramid lacks, or another type, writes nothing.
    p.flushUpdates();
    // Both refused layouts differ from the pyramid in what outputFormat() reports: one adds Gray,
    // the other announces 16-bit samples.
    const BgraToRgb toGray(PixelFormat(channelBit(ChannelIds::Gray) | RGB, ChannelU8));
    EXPECT_FALSE(p.setData(rect, bgra.data(), 0, toGray));
    const BgraToRgb wide(PixelFormat(RGB, ChannelU16));
    EXPECT_FALSE(p.setData(rect, bgra.data(), 0, wide));
    EXPECT_TRUE(p.pendingRegion().isEmpty());
}

// Palettes of any size, and one palette object given new colours (as a view's converted copy of a
// pyramid's palette is): an index within the palette reads its colour, transparent entries
// included, and an index beyond it reads 0, whatever colours the object held before.
TEST(DataPyramidTransfer, IndexedColoursOfPalettesOfAnySize)
{
    uint32_t previous[256], colours[256];
    for (int i = 0; i < 256; ++i) {
        previous[i] = 0xff000000u | uint32_t(i * 0x030507);
        // The product is at most 0xffffff, so it never reaches the alpha byte and every third
        // entry stays transparent but coloured: index 3 is 0x00fcfcfc.
        colours[i] = (i % 3 == 0 ? 0x00000000u : 0xff000000u) | uint32_t((255 - i) * 0x010101);  // some transparent
    }
    DataPyramid p(DataPalette::ptr_t(new DataPalette(previous, 256)), ISize(130, 70), nullptr);
    Image<uint8_t> idx(130, 70);
    // 37 is odd, so multiplying by it modulo 256 gives each index once in any 256 consecutive
    // samples.
    for (size_t i = 0; i < idx.v.size(); ++i)
        idx.v[i] = uint8_t((i * 37) & 255);  // every index, in mixed tiles
    writeChannel(*p.current().channelRW(p.current().rect(), ChannelIds::Indexed), idx);
    // 1 and 2 leave nearly all indices beyond the palette, 255 leaves just the last one, and 256
    // leaves none.
    for (const int count : {1, 2, 255, 256}) {
        SCOPED_TRACE(testing::Message() << count << " colours");
        // Holds 256 other colours first, so an entry left over from them would show up for indices
        // from count on.
        DataPalette palette(previous, 256);
        palette.setColors(colours, count);
        std::vector<uint32_t> out(size_t(130) * 70, 0xdeadbeefu);
        // The palette passed in must win over the pyramid's own, which still holds the previous
        // colours.
        p.current().getIndexedColors(p.current().rect(), out.data(), 0, &palette);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 130; ++x) {
                const int i = idx.at(x, y);
                // Transparent entries within the palette must keep their colour bits: index 0
                // reads 0x00ffffff and not 0.
                ASSERT_EQ(out[size_t(y) * 130 + size_t(x)], i < count ? colours[i] : 0u) << "index " << i;
            }
    }
}
