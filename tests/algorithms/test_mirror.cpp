/*
 * Checks ds::flipCopy against a plain per-pixel model of a mirrored, clipped and type-converting
 * copy. An Image keeps samples as doubles; makeChannel packs one into a DataChannel, flipCopy
 * works on the channels, and readChannel unpacks the result for exact comparison with what
 * expected computes from the same Images. Random cases cover type pairs, flags and rectangles that
 * hang over the edges, while small fixed cases pin down single columns, a double flip and a plain
 * copy. The last test repeats the check on PixelPlane objects, where the channel masks and an
 * earlier copy of the destination matter too.
 */
#include "algorithms/copy/FlipCopy.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace ds = Orvex::DataStorage;
using Orvex::IPoint;
using Orvex::IRect;
using Orvex::ISize;

namespace {

// The storage's conversions, written from their definitions.
double toUnit(double v, ds::ChannelType t)
{
    // The factors are 1/255 and 1/65535 rounded to float, not the nearest doubles; a float sample
    // passes through, which makes its factor 1.
    return t == ds::ChannelU8 ? v * double(0.003921568859368563f) : t == ds::ChannelU16 ? v * double(1.5259021893143654e-05f) : v;
}

// Samples run row by row, so (x, y) is v[y * w + x], and v must hold w * h entries before
// makeChannel packs it.
struct Image
{
    ds::ChannelType type;
    int w, h;
    std::vector<double> v;  // the samples, exact in double
};

double convert(double v, ds::ChannelType from, ds::ChannelType to)
{
    if (from == to)
        return v;
    // 257 is 65535 / 255, so full scale maps to full scale: 255 becomes 65535.
    if (from == ds::ChannelU8 && to == ds::ChannelU16)
        return v * 257;
    // The division is done in double, so floor is what makes it an integer one: 129 gives 0, 130
    // gives 1 and 65535 gives 255.
    if (from == ds::ChannelU16 && to == ds::ChannelU8)
        return std::floor((v + 127) / 257);
    // The product is taken in float because the results are compared for equality; a double
    // product could differ in the last bit.
    if (to == ds::ChannelF32)
        return double(float(v) * float(toUnit(1.0, from)));
    // float into an integer type: int(v * full + 0.5) in float arithmetic
    const float full = to == ds::ChannelU8 ? 255.0f : 65535.0f;
    // The cast truncates, so adding 0.5 rounds samples that are not negative: 0.5 gives 128 for U8
    // and 32768 for U16. Nothing is clamped, so samples must lie in 0..1.
    return double(int(float(v) * full + 0.5f));
}

ds::DataChannel makeChannel(const Image& img)
{
    ds::DataChannel c(ISize(img.w, img.h), img.type);
    // The buffer is tightly packed, with no padding between rows, which is why the row stride
    // passed below is width times element size.
    std::vector<uint8_t> buf(img.v.size() * size_t(c.elementSize()));
    for (size_t i = 0; i < img.v.size(); ++i) {
        switch (img.type) {
        case ds::ChannelU8: buf[i] = uint8_t(img.v[i]); break;
        // memcpy writes the two bytes without asking for an aligned uint16_t inside a byte buffer.
        case ds::ChannelU16: { const uint16_t s = uint16_t(img.v[i]); std::memcpy(&buf[i * 2], &s, 2); break; }
        default: { const float f = float(img.v[i]); std::memcpy(&buf[i * 4], &f, 4); }
        }
    }
    ds::setData(c, c.rect(), buf.data(), unsigned(img.w * c.elementSize()));
    return c;
}

// Reverses makeChannel. A double holds every U8, U16 and float value exactly, so the returned
// samples can be compared with ==.
std::vector<double> readChannel(const ds::DataChannel& c)
{
    const size_t n = size_t(c.width()) * size_t(c.height());
    std::vector<uint8_t> buf(n * size_t(c.elementSize()));
    ds::getData(c, c.rect(), buf.data(), unsigned(c.width() * c.elementSize()));
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
        switch (c.type()) {
        case ds::ChannelU8: out[i] = buf[i]; break;
        case ds::ChannelU16: { uint16_t s; std::memcpy(&s, &buf[i * 2], 2); out[i] = s; break; }
        default: { float f; std::memcpy(&f, &buf[i * 4], 4); out[i] = f; }
        }
    }
    return out;
}

Image randomImage(ds::ChannelType type, int w, int h, std::mt19937& rng)
{
    Image img{type, w, h, std::vector<double>(size_t(w * h))};
    // The largest integer sample; the modulus below is top + 1, so 255 itself can occur. Float
    // samples use their own formula, k / 999 for k from 0 to 999, which includes both 0 and 1.
    const double top = type == ds::ChannelU8 ? 255 : type == ds::ChannelU16 ? 65535 : 1;
    for (auto& v : img.v)
        v = type == ds::ChannelF32 ? double(float((rng() % 1000) / 999.0)) : double(rng() % unsigned(top + 1));
    // A uniform block over whole tiles.
    for (int y = 0; y < std::min(h, 130); ++y)
        for (int x = 0; x < std::min(w, 128); ++x)
            img.v[size_t(y * w + x)] = type == ds::ChannelF32 ? 0.5 : 9;
    return img;
}

// Destination pixel (px + i, py + j) takes source (L + (h ? w - 1 - i : i), T + (v ? h - 1 - j : j))
// where both lie inside their channels; every other destination pixel keeps its value.
std::vector<double> expected(const Image& src, const Image& dst, const IRect& r, const IPoint& p, int flags)
{
    // Starting from the old destination makes every pixel that the loop skips an expected
    // "unchanged".
    std::vector<double> out = dst.v;
    // The mirror axis belongs to the whole rectangle, so w and h are taken before any clipping.
    // Clipping first would shift the mirrored samples whenever r hangs over an edge.
    const int w = r.width(), h = r.height();
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int dx = p.x + i, dy = p.y + j;
            const int sx = r.left + ((flags & 1) ? w - 1 - i : i), sy = r.top + ((flags & 2) ? h - 1 - j : j);
            // Both ends are tested for each pixel, since a mirrored rectangle that is cut on its
            // left loses destination pixels on the right.
            if (dx < 0 || dy < 0 || dx >= dst.w || dy >= dst.h || sx < 0 || sy < 0 || sx >= src.w || sy >= src.h)
                continue;
            out[size_t(dy * dst.w + dx)] = convert(src.v[size_t(sy * src.w + sx)], src.type, dst.type);
        }
    return out;
}

} // namespace

TEST(FlipCopy, MatchesTheCorrespondenceWithClippingAndConversion)
{
    std::mt19937 rng(31);
    // Equal types exercise the copy without conversion; the other four pairs reach each conversion
    // branch of convert except U8 to U16 and, for F32 targets, U16.
    const ds::ChannelType pairs[][2] = {{ds::ChannelU8, ds::ChannelU8},   {ds::ChannelU8, ds::ChannelF32},
                                        {ds::ChannelF32, ds::ChannelU16}, {ds::ChannelU16, ds::ChannelU8},
                                        {ds::ChannelU16, ds::ChannelU16}, {ds::ChannelF32, ds::ChannelU8}};
    for (const auto& pair : pairs) {
        for (int round = 0; round < 24; ++round) {
            const Image src = randomImage(pair[0], 50 + int(rng() % 200), 40 + int(rng() % 200), rng);
            const Image dst = randomImage(pair[1], 50 + int(rng() % 200), 40 + int(rng() % 200), rng);
            // The corner ranges over -60..239 while a source may be only 50 by 40, so r can start
            // before the source or miss it altogether.
            const int l = int(rng() % 300) - 60, t = int(rng() % 300) - 60;
            const IRect r(l, t, l + 1 + int(rng() % 250), t + 1 + int(rng() % 250));
            const IPoint p(int(rng() % 300) - 80, int(rng() % 300) - 80);
            // The 24 rounds go through the flag values 0 to 3 six times for each type pair.
            const int flags = round % 4;
            ds::DataChannel s = makeChannel(src), d = makeChannel(dst);
            ds::flipCopy(d, s, r, p, ds::FlipModes(flags));
            const std::vector<double> want = expected(src, dst, r, p, flags);
            const std::vector<double> got = readChannel(d);
            // The whole destination is compared, not just the target rectangle, so a stray write
            // outside it fails as well.
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], want[i]) << "types " << pair[0] << " -> " << pair[1] << " round " << round
                                           << " flags " << flags << " at (" << i % size_t(dst.w) << ", "
                                           << i / size_t(dst.w) << ")";
        }
    }
}

TEST(FlipCopy, SmallCasesAndRoundTrip)
{
    Image src{ds::ChannelU8, 20, 1, {}};
    // Each sample is 100 plus its column, so a value read back names the source column it came
    // from.
    for (int x = 0; x < 20; ++x)
        src.v.push_back(100 + x);
    ds::DataChannel s = makeChannel(src), d(ISize(30, 1), ds::ChannelU8);
    // Source columns 3, 4 and 5 arrive reversed at 10, 11 and 12.
    ds::flipCopy(d, s, IRect(3, 0, 6, 1), IPoint(10, 0), ds::FlipHorizontal);
    std::vector<double> got = readChannel(d);
    EXPECT_EQ(got[10], 105);
    EXPECT_EQ(got[11], 104);
    EXPECT_EQ(got[12], 103);

    // A source starting at x = -5, mirrored: the destination's last five columns stay.
    ds::DataChannel e(ISize(30, 1), ds::ChannelU8);
    // 7 lies outside the source's 100..119, so an untouched column cannot be mistaken for a copied
    // one.
    const uint8_t mark = 7;
    e.fillRect(e.rect(), &mark);
    // The rectangle is 10 wide, so column i takes source 4 - i: column 0 gets 104, column 4 gets
    // 100, and column 5 would need source -1.
    ds::flipCopy(e, s, IRect(-5, 0, 5, 1), IPoint(0, 0), ds::FlipHorizontal);
    got = readChannel(e);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(got[size_t(i)], 104 - i) << i;
    // Columns 5 to 9 have no source sample; 10 and 11 lie past the rectangle.
    for (int i = 5; i < 12; ++i)
        EXPECT_EQ(got[size_t(i)], 7) << i;

    // Mirrored twice in both directions: the original.
    std::mt19937 rng(4);
    const Image big = randomImage(ds::ChannelU16, 190, 170, rng);
    ds::DataChannel a = makeChannel(big), b(ISize(190, 170), ds::ChannelU16), c(ISize(190, 170), ds::ChannelU16);
    const ds::FlipModes both = ds::FlipModes(ds::FlipHorizontal) | ds::FlipVertical;
    ds::flipCopy(b, a, a.rect(), IPoint(0, 0), both);
    ds::flipCopy(c, b, b.rect(), IPoint(0, 0), both);
    EXPECT_EQ(readChannel(c), big.v);
    // Without this, a flipCopy that ignored its flags would pass the round trip above.
    EXPECT_NE(readChannel(b), big.v);
    // No flags: a plain copy, shared uniform tiles where a whole tile comes from one.
    ds::DataChannel plain(ISize(190, 170), ds::ChannelU16);
    ds::flipCopy(plain, a, a.rect(), IPoint(0, 0), ds::FlipModes());
    EXPECT_EQ(readChannel(plain), big.v);
    // Tile 0 lies in the block of equal samples that randomImage writes, and the copy must keep it
    // uniform.
    EXPECT_TRUE(plain.isTileUniform(0));
}

TEST(FlipCopy, PlaneCopiesTheChannelsBothHold)
{
    const unsigned rgb = ds::channelBit(ds::ChannelIds::Red) | ds::channelBit(ds::ChannelIds::Green) |
                         ds::channelBit(ds::ChannelIds::Blue);
    ds::PixelPlane src(rgb, ds::ChannelU8, ISize(100, 90));
    ds::PixelPlane dst(ds::channelBit(ds::ChannelIds::Red) | ds::channelBit(ds::ChannelIds::Blue), ds::ChannelU8,
                       ISize(120, 100));
    std::mt19937 rng(8);
    for (ds::ChannelId id : {ds::ChannelIds::Red, ds::ChannelIds::Green, ds::ChannelIds::Blue}) {
        std::vector<uint8_t> v(100 * 90);
        for (auto& x : v)
            x = uint8_t(rng());
        ds::setData(*src.channelRW(id), IRect(0, 0, 100, 90), v.data(), 100);
    }
    // Taken before the flip so that the end of the test can tell whether writing to dst reached
    // this copy.
    const ds::PixelPlane before(dst);
    // The mask asks for green too, which dst lacks. The 50 by 40 target ends at (80, 80), inside
    // dst, so nothing is clipped here.
    ds::flipCopy(dst, src, rgb, IRect(10, 5, 60, 45), IPoint(30, 40), ds::FlipVertical);
    for (ds::ChannelId id : {ds::ChannelIds::Red, ds::ChannelIds::Blue}) {
        const ds::DataChannel& s = *src.channel(id);
        const ds::DataChannel& d = *dst.channel(id);
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 50; ++i) {
                uint8_t a, b;
                // Only rows are mirrored: j = 0 reads source row 44, the last one of the
                // rectangle, and j = 39 reads row 5.
                ds::getData(s, IRect(10 + i, 5 + 39 - j, 11 + i, 6 + 39 - j), &a, 1);
                ds::getData(d, IRect(30 + i, 40 + j, 31 + i, 41 + j), &b, 1);
                ASSERT_EQ(a, b) << id << " " << i << ", " << j;
            }
    }
    // A channel requested but not held by the destination is skipped, not added.
    EXPECT_FALSE(dst.hasChannel(ds::ChannelIds::Green));
    // The plane copy taken before still has the old pixels: channels were made private.
    uint8_t old = 1;
    ds::getData(*before.channel(ds::ChannelIds::Red), IRect(30, 40, 31, 41), &old, 1);
    EXPECT_EQ(old, 0);
}
