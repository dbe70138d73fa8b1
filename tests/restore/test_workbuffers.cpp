#include "foundation/ProgressData.h"
#include "restore/shared/ValueBoundsScanner.h"
#include "restore/shared/WorkBuffers.h"
#include "restore/shared/WorkPlaneTransfer.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// Sample value of a test pattern at (x, y), in the channel's type, as raw bytes.
template <typename T>
std::vector<T> channelValues(int w, int h, unsigned seed, T maxValue)
{
    // A fixed seed repeats the same sequence from run to run, so a failure can be reproduced.
    std::mt19937 rng(seed);
    std::vector<T> v(std::size_t(w) * h);
    for (auto& e : v) {
        // The integer branch draws an int and narrows it, because the standard integer
        // distribution is not defined for byte-sized types. With maxValue at the type's maximum
        // the cast loses nothing.
        if constexpr (std::is_floating_point<T>::value)
            e = T(std::uniform_real_distribution<double>(0.0, double(maxValue))(rng));
        else
            e = T(std::uniform_int_distribution<int>(0, int(maxValue))(rng));
    }
    return v;
}

template <typename T>
void putChannel(PixelPlane& plane, ChannelId id, const std::vector<T>& values)
{
    // The samples go in as raw memory with a row step in bytes, so T must be the channel's own
    // sample type and the vector must hold width times height values. A 150-pixel row of 16-bit
    // samples steps 300 bytes.
    setData(*plane.channelRW(id), plane.rect(), values.data(), unsigned(plane.width() * sizeof(T)));
}

template <typename T>
std::vector<T> takeChannel(const PixelPlane& plane, ChannelId id)
{
    // T must match the channel's type here too: the vector is sized in samples of T, but filled as
    // untyped memory.
    std::vector<T> v(std::size_t(plane.width()) * plane.height());
    getData(*plane.channel(id), plane.rect(), v.data(), unsigned(plane.width() * sizeof(T)));
    return v;
}

// The reference for reading grey as a byte. 16-bit samples divide by 257 and truncate, so 33152
// gives 128 and 65535 gives 255. Floats round to nearest instead: 0.5 becomes floor(127.5 + 0.5) =
// 128. The float samples made here stay within 0..1, so the 0xff mask leaves their result
// unchanged.
std::uint8_t expectedGreyByte(double v, ChannelType type)
{
    switch (type) {
    case ChannelU8:
        return std::uint8_t(v);
    case ChannelU16:
        return std::uint8_t(unsigned(v) / 257u);
    default:
        return std::uint8_t(long(std::floor(v * 255.0 + 0.5)) & 0xff);
    }
}

// One sample type to run the grey tests with. The stream operator makes the test framework print
// the name rather than the struct's raw bytes.
struct GreyCase
{
    ChannelType type;
    const char* name;
    friend std::ostream& operator<<(std::ostream& os, const GreyCase& c) { return os << c.name; }
};

class GreyTransfer : public ::testing::TestWithParam<GreyCase>
{
};

// The plane's grey samples at every pixel as doubles, whatever the type.
std::vector<double> greySamples(const PixelPlane& plane, ChannelType type)
{
    // A double holds 8-bit, 16-bit and float samples exactly, so the tests can compare these
    // values with plain equality.
    std::vector<double> out;
    if (type == ChannelU8)
        for (auto v : takeChannel<std::uint8_t>(plane, 1)) out.push_back(v);
    else if (type == ChannelU16)
        for (auto v : takeChannel<std::uint16_t>(plane, 1)) out.push_back(v);
    else
        for (auto v : takeChannel<float>(plane, 1)) out.push_back(v);
    return out;
}

PixelPlane randomGreyPlane(ChannelType type, int w, int h)
{
    // The plane's single channel is number 1, the same id that greySamples reads back.
    PixelPlane plane(channelBit(1), type, ISize(w, h));
    if (type == ChannelU8)
        putChannel(plane, 1, channelValues<std::uint8_t>(w, h, 3, 255));
    else if (type == ChannelU16)
        putChannel(plane, 1, channelValues<std::uint16_t>(w, h, 3, 65535));
    else
        putChannel(plane, 1, channelValues<float>(w, h, 3, 1.0f));
    return plane;
}

} // namespace

// Checks clipping on three sides at once: pixels inside the plane give three equal grey bytes, and
// buffer pixels outside it keep what the caller put there.
TEST_P(GreyTransfer, ReadClipsToThePlaneAndKeepsOutsideBufferPixels)
{
    const ChannelType type = GetParam().type;
    const int w = 150, h = 97;
    const PixelPlane plane = randomGreyPlane(type, w, h);
    const std::vector<double> samples = greySamples(plane, type);
    // Reaches past the left, top and bottom edges.
    const IRect rect(-7, -3, 80, 110);
    // The fill byte marks untouched pixels. Zero would be a poor choice, since it could not tell a
    // skipped pixel from one cleared to black.
    std::vector<std::uint8_t> buffer(std::size_t(rect.width()) * rect.height() * 3, 0xAB);
    readGreyAsRgb8(plane, rect, buffer.data());
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            // The buffer is indexed from the rectangle's corner, not the plane's. With a width of
            // 87, plane pixel (0, 0) is buffer pixel 3 * 87 + 7 = 268.
            const std::uint8_t* p = &buffer[(std::size_t(y - rect.top) * rect.width() + (x - rect.left)) * 3];
            const bool inside = x >= 0 && y >= 0 && x < w && y < h;
            const std::uint8_t want = inside ? expectedGreyByte(samples[std::size_t(y) * w + x], type) : 0xAB;
            ASSERT_EQ(p[0], want) << GetParam().name << " at " << x << "," << y;
            ASSERT_EQ(p[1], want);
            ASSERT_EQ(p[2], want);
        }
}

// The buffer covers more than the rectangle to write, so this tells the two apart: bufferRect says
// where the bytes lie, rect says which pixels may change.
TEST_P(GreyTransfer, WriteStoresTheFirstByteOnlyInsideTheRectangle)
{
    const ChannelType type = GetParam().type;
    const int w = 130, h = 70;
    PixelPlane plane = randomGreyPlane(type, w, h);
    const std::vector<double> before = greySamples(plane, type);
    const IRect bufferRect(-5, -5, 100, 80);
    std::vector<std::uint8_t> buffer(std::size_t(bufferRect.width()) * bufferRect.height() * 3);
    std::mt19937 rng(9);
    // The three bytes of a pixel are drawn separately, so storing the second byte, or a mean of
    // the three, would show up as a mismatch.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = std::uint8_t(rng());
    // Starts two rows above the plane, so the write has to clip to the plane as well as to the
    // rectangle.
    const IRect rect(10, -2, 90, 65);
    writeGreyFromRgb8(plane, bufferRect, buffer.data(), rect);
    const std::vector<double> after = greySamples(plane, type);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double got = after[std::size_t(y) * w + x];
            if (!rect.contains(x, y)) {
                ASSERT_EQ(got, before[std::size_t(y) * w + x]) << "outside changed at " << x << "," << y;
                continue;
            }
            // The offset counts from bufferRect. Its width is 105, so plane pixel (10, 0) is
            // buffer pixel 5 * 105 + 15 = 540.
            const std::uint8_t b =
                buffer[(std::size_t(y - bufferRect.top) * bufferRect.width() + (x - bufferRect.left)) * 3];
            // Widening multiplies by 257, so 200 becomes 51400 and 255 reaches 65535. The float
            // quotient is computed in float and then widened, as the comparison is exact and a
            // double quotient would differ in its last digits.
            const double want = type == ChannelU8 ? b : type == ChannelU16 ? b * 257.0 : double(float(b) / 255.0f);
            ASSERT_EQ(got, want) << GetParam().name << " at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Types, GreyTransfer,
                         ::testing::Values(GreyCase{ChannelU8, "u8"}, GreyCase{ChannelU16, "u16"},
                                           GreyCase{ChannelF32, "f32"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GreyTransferValues, FullScaleAndHalfRoundTrip)
{
    PixelPlane p16(channelBit(1), ChannelU16, ISize(3, 1));
    // The last sample, 33152, is the largest that still reads as 128, since 257 * 129 = 33153.
    // Rounding to nearest would give 129.
    putChannel(p16, 1, std::vector<std::uint16_t>{65535, 0, 257 * 128 + 256});
    std::uint8_t buf[9] = {};
    readGreyAsRgb8(p16, p16.rect(), buf);
    EXPECT_EQ(buf[0], 255);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(buf[6], 128); // 33152 / 257 = 128.99, truncated
    writeGreyFromRgb8(p16, p16.rect(), buf, p16.rect());
    EXPECT_EQ(takeChannel<std::uint16_t>(p16, 1)[0], 65535);

    PixelPlane pf(channelBit(1), ChannelF32, ISize(2, 1));
    putChannel(pf, 1, std::vector<float>{0.5f, 1.0f});
    readGreyAsRgb8(pf, pf.rect(), buf);
    EXPECT_EQ(buf[0], 128);
    EXPECT_EQ(buf[3], 255);
}

// A 64-bit float plane is left alone by both directions: reading keeps the buffer's bytes, writing
// keeps the plane's zeros, and a work transfer refuses to open on it.
TEST(GreyTransferValues, OtherSampleTypesAreNotTouched)
{
    PixelPlane plane(channelBit(1), ChannelF64, ISize(10, 10));
    std::vector<std::uint8_t> buffer(300, 0x5A);
    readGreyAsRgb8(plane, plane.rect(), buffer.data());
    for (auto b : buffer)
        ASSERT_EQ(b, 0x5A);
    std::vector<std::uint8_t> ones(300, 1);
    writeGreyFromRgb8(plane, plane.rect(), ones.data(), plane.rect());
    // Starting from -1 proves that the zeros checked below were really fetched from the plane. The
    // row step is 10 samples of 8 bytes.
    std::vector<double> v(100, -1.0);
    getData(*plane.channel(1), plane.rect(), v.data(), 80);
    for (double d : v)
        ASSERT_EQ(d, 0.0);
    WorkPlaneTransfer transfer;
    EXPECT_FALSE(transfer.open(plane));
}

TEST(ValueBounds, MatchesABruteForceScanOfRandomMarks)
{
    const int w = 300, h = 170;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        DataChannel strokes(ISize(w, h), ChannelU8);
        std::vector<std::uint8_t> v(std::size_t(w) * h, 0);
        std::mt19937 rng(seed);
        const int marks = int(seed * 3);
        // One mark in three gets the value 2, which the scan must ignore. Marks may land on the
        // same pixel and overwrite each other; this does no harm, because the expected box is read
        // from the finished array.
        for (int i = 0; i < marks; ++i)
            v[std::size_t(rng() % h) * w + rng() % w] = std::uint8_t(i % 3 == 0 ? 2 : 4);
        setData(strokes, strokes.rect(), v.data(), unsigned(w));
        // The edges are multiples of 64, so whole tiles are scanned and a pixel-by-pixel count is
        // a fair reference. Marks left of x = 64 or below y = 128 must not count.
        const IRect scanRect(64, 0, 256, 128);
        IRect want;
        for (int y = scanRect.top; y < scanRect.bottom; ++y)
            for (int x = scanRect.left; x < scanRect.right; ++x)
                if (v[std::size_t(y) * w + x] == 4)
                    want.unite(IRect(x, y, x + 1, y + 1));
        EXPECT_EQ(valueBounds(strokes, 4, scanRect), want) << "seed " << seed;
    }
}

TEST(ValueBounds, AUniformTileCountsWholeAndNoValueGivesAnEmptyResult)
{
    DataChannel strokes(ISize(200, 100), ChannelU8);
    EXPECT_EQ(valueBounds(strokes, 4, strokes.rect()), IRect(0, 0, 0, 0));
    const std::uint8_t four = 4;
    // Tile (2, 1) is the channel's edge tile: its square inside the channel is (128, 64, 192, 100).
    strokes.fillRect(IRect(128, 64, 192, 100), &four);
    // The scan covers only a corner of that tile, yet the whole square joins the result.
    EXPECT_EQ(valueBounds(strokes, 4, IRect(130, 70, 140, 80)), IRect(128, 64, 192, 100));
}

// A 256 x 128 channel has 4 x 2 tiles of side 64, hence eight steps for a full scan.
TEST(ValueBounds, StepsOncePerTileAndStopsAfterTheTileWhenCancelled)
{
    DataChannel strokes(ISize(256, 128), ChannelU8);
    std::vector<std::uint8_t> v(256 * 128, 0);
    v[10 * 256 + 10] = 4;  // tile (0, 0)
    v[100 * 256 + 200] = 4; // tile (3, 1)
    setData(strokes, strokes.rect(), v.data(), 256);

    ProgressData progress;
    progress.SetStepCount(100);
    ValueBoundsScanner all(strokes, strokes.rect(), 4, &progress);
    all.scan(strokes.rect());
    // Right and bottom are exclusive: the marks at (10, 10) and (200, 100) give a box ending at
    // (201, 101).
    EXPECT_EQ(all.result(), IRect(10, 10, 201, 101));
    EXPECT_EQ(progress.doneCount(), 8);

    ProgressData cancelled;
    cancelled.SetStepCount(100);
    // Cancelled before the scan begins, yet the first tile is still scanned and counted. The
    // result therefore holds the mark in tile (0, 0) but not the one in tile (3, 1).
    cancelled.Cancel();
    ValueBoundsScanner first(strokes, strokes.rect(), 4, &cancelled);
    first.scan(strokes.rect());
    EXPECT_EQ(first.result(), IRect(10, 10, 11, 11));
    EXPECT_EQ(cancelled.doneCount(), 1);
}

TEST(RectHelpers, AlignOutwardAndClamp)
{
    // The negative case needs rounding towards minus infinity: -65 goes down to -128 and -1 to
    // -64. Plain integer division truncates towards zero and would give -64 and 0. Edges already
    // on a multiple of 64 stay put.
    struct Case
    {
        IRect in, out;
    } cases[] = {
        {IRect(0, 0, 1, 1), IRect(0, 0, 64, 64)},
        {IRect(63, 64, 65, 128), IRect(0, 64, 128, 128)},
        {IRect(-1, -65, 0, -64), IRect(-64, -128, 0, -64)},
        {IRect(100, 200, 300, 257), IRect(64, 192, 320, 320)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alignOutward64(c.in), c.out);
    EXPECT_EQ(clampTo(5, 0, 3), 3);
    EXPECT_EQ(clampTo(-5, 0, 3), 0);
    EXPECT_EQ(clampTo(2, 5, 1), 1); // hi wins when the range is inverted
    EXPECT_EQ(rectFromCornerSize(IPoint(3, 4), ISize(5, 6)), IRect(3, 4, 8, 10));
    EXPECT_EQ(pointBack(IPoint(3, 4), 2), IPoint(1, 2));
    EXPECT_EQ(pointSum(IPoint(3, 4), IPoint(-1, 1)), IPoint(2, 5));
}

namespace {

struct DepthCase
{
    ChannelType type;
    const char* name;
    friend std::ostream& operator<<(std::ostream& os, const DepthCase& c) { return os << c.name; }
};

class MaskedWrite : public ::testing::TestWithParam<DepthCase>
{
};

} // namespace

// Writing back through 8 bits must leave every pixel that was not rebuilt exactly as it was, in
// every channel, at every depth.
TEST_P(MaskedWrite, OnlyMaskedPixelsChangeBitForBit)
{
    const ChannelType type = GetParam().type;
    const int w = 140, h = 90;
    const unsigned ids = 0x1cu | channelBit(ChannelIds::Alpha);
    PixelPlane plane(ids, type, ISize(w, h));
    // Pixel size, offsets and channel ids all come from the plane's own format, so the checks
    // below do not depend on the order in which channels are stored.
    const PixelFormat native = plane.pixelFormat(ids);
    const int ps = native.pixelSize();
    std::vector<std::uint8_t> original(std::size_t(w) * h * ps);
    std::mt19937 rng(17);
    for (auto& b : original)
        b = std::uint8_t(rng());
    // Random bytes could form a NaN or a huge value, so each 4-byte element is replaced. The
    // 16-bit case keeps its random bytes on purpose: most are no multiple of 257, so a trip
    // through 8 bits would show, as 1000 would come back as 771.
    if (type == ChannelF32) // keep floats finite and in 0..1
        for (std::size_t i = 0; i < original.size(); i += 4) {
            const float f = float(rng() % 10000) / 9999.0f;
            std::memcpy(&original[i], &f, 4);
        }
    tSetData(plane, plane.rect(), original.data(), 0, native);

    WorkPlaneTransfer transfer;
    ASSERT_TRUE(transfer.open(plane));
    EXPECT_EQ(transfer.kind(), WorkPlaneTransfer::Kind::Rgb);
    const IRect area(-10, 5, 120, 95); // reaches outside the plane
    std::vector<std::uint8_t> rgb(std::size_t(area.width()) * area.height() * 3), mask(rgb.size() / 3);
    transfer.read(plane, area, rgb.data());
    // The bytes just read are replaced for masked and unmasked pixels alike, so a write that
    // ignored the mask would be noticed.
    for (auto& b : rgb)
        b = std::uint8_t(rng());
    for (auto& m : mask)
        m = (rng() % 5 == 0) ? 1 : 0;
    // Smaller than the area, so some masked pixels fall outside it. A masked pixel at (110, 50)
    // lies in the area but must stay as it was.
    const IRect commit(0, 10, 100, 80);
    transfer.writeMasked(plane, area, rgb.data(), mask.data(), commit);

    std::vector<std::uint8_t> after(original.size());
    tGetData(plane, plane.rect(), after.data(), 0, native);
    const PixelFormat rgbFormat = rgb8WorkFormat();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t p = (std::size_t(y) * w + x) * ps;
            const bool inArea = area.contains(x, y);
            // The index is meaningful just inside the area; elsewhere it is a harmless 0, since
            // the test of inArea below stops before the mask is read.
            const std::size_t a = inArea ? std::size_t(y - area.top) * area.width() + (x - area.left) : 0;
            const bool rebuilt = inArea && commit.contains(x, y) && mask[a];
            if (!rebuilt) {
                ASSERT_EQ(std::memcmp(&after[p], &original[p], ps), 0) << "pixel " << x << "," << y << " changed";
                continue;
            }
            for (int e = 0; e < native.count(); ++e) {
                const std::uint8_t* got = &after[p + native.offset(e)];
                // The work buffer carries three colour bytes and no alpha, so even a rebuilt pixel
                // must keep its alpha bit for bit.
                if (native.id(e) == ChannelIds::Alpha) {
                    ASSERT_EQ(std::memcmp(got, &original[p + native.offset(e)], elementSizeOf(type)), 0);
                    continue;
                }
                // The work format is asked for the channel's place in the triple, so the test
                // holds for any byte order of the buffer.
                const std::uint8_t b = rgb[a * 3 + rgbFormat.slot(native.id(e))];
                if (type == ChannelU8)
                    ASSERT_EQ(*got, b);
                else if (type == ChannelU16) {
                    std::uint16_t v;
                    std::memcpy(&v, got, 2);
                    ASSERT_EQ(v, b * 257);
                } else {
                    float v;
                    std::memcpy(&v, got, 4);
                    ASSERT_NEAR(v, b / 255.0f, 1e-6f);
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Depths, MaskedWrite,
                         ::testing::Values(DepthCase{ChannelU8, "u8"}, DepthCase{ChannelU16, "u16"},
                                           DepthCase{ChannelF32, "f32"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// CMYK to RGB and back by a plain formula, standing in for the colour manager.
class CmykToRgb : public ColorProcessing
{
public:
    PixelFormat inputFormat() const override { return PixelFormat(0x1e0u, ChannelU8); }
    PixelFormat outputFormat() const override { return rgb8WorkFormat(); }
    void process(const void* in, void* out, int count) const override
    {
        // Takes four bytes in and gives three out per pixel. The fourth ink is added to each of
        // the others and the sum capped at 255: 60 with 80 gives 255 - 140 = 115.
        const std::uint8_t* s = static_cast<const std::uint8_t*>(in);
        std::uint8_t* d = static_cast<std::uint8_t*>(out);
        for (int i = 0; i < count; ++i, s += 4, d += 3)
            for (int c = 0; c < 3; ++c)
                d[c] = std::uint8_t(255 - std::min(255, s[c] + s[3]));
    }
};

// Not an inverse of CmykToRgb, because the fourth ink always comes back as 0. Inks 30 and 40
// become 185, which returns as 70 and 0. An unmasked pixel sent through the pair would thus
// usually change, which the test below can detect.
class RgbToCmyk : public ColorProcessing
{
public:
    PixelFormat inputFormat() const override { return rgb8WorkFormat(); }
    PixelFormat outputFormat() const override { return PixelFormat(0x1e0u, ChannelU8); }
    void process(const void* in, void* out, int count) const override
    {
        const std::uint8_t* s = static_cast<const std::uint8_t*>(in);
        std::uint8_t* d = static_cast<std::uint8_t*>(out);
        for (int i = 0; i < count; ++i, s += 3, d += 4) {
            for (int c = 0; c < 3; ++c)
                d[c] = std::uint8_t(255 - s[c]);
            d[3] = 0;
        }
    }
};

// Picks the transform by direction, ignores the profiles and returns null for any other pair of
// formats.
ColorProcessing::ptr_t cmykFactory(const PixelFormat& src, const ProfilePtr&, const PixelFormat& dst, const ProfilePtr&)
{
    if (src.channelMask() == 0x1e0u && dst == rgb8WorkFormat())
        return ColorProcessing::ptr_t(new CmykToRgb);
    if (src == rgb8WorkFormat() && dst.channelMask() == 0x1e0u)
        return ColorProcessing::ptr_t(new RgbToCmyk);
    return nullptr;
}

} // namespace

TEST(WorkPlaneTransferModels, CmykGoesThroughTheTransformPairOrIsRefused)
{
    PixelPlane plane(0x1e0u, ChannelU8, ISize(40, 30));
    std::vector<std::uint8_t> cmyk(40 * 30 * 4);
    std::mt19937 rng(5);
    for (auto& b : cmyk)
        b = std::uint8_t(rng() % 100);
    const PixelFormat native = plane.pixelFormat(0x1e0u);
    tSetData(plane, plane.rect(), cmyk.data(), 0, native);

    // Must run before the factory is installed, as it checks that opening a CMYK plane fails
    // without one.
    WorkPlaneTransfer none;
    EXPECT_FALSE(none.open(plane)) << "no colour manager: nothing to work with";

    setColorProcessingFactory(cmykFactory);
    WorkPlaneTransfer transfer;
    const bool opened = transfer.open(plane);
    ASSERT_TRUE(opened);
    EXPECT_EQ(transfer.kind(), WorkPlaneTransfer::Kind::Transformed);
    std::vector<std::uint8_t> rgb(40 * 30 * 3);
    transfer.read(plane, plane.rect(), rgb.data());
    for (int i = 0; i < 40 * 30; ++i)
        ASSERT_EQ(rgb[i * 3 + 1], 255 - std::min(255, cmyk[i * 4 + 1] + cmyk[i * 4 + 3]));
    std::vector<std::uint8_t> mask(40 * 30, 0);
    mask[5] = 1;
    // Gives the one masked pixel a known first byte: 255 - 200 = 55 is expected in its first ink,
    // and 0 in its fourth.
    rgb[5 * 3] = 200;
    transfer.writeMasked(plane, plane.rect(), rgb.data(), mask.data(), plane.rect());
    setColorProcessingFactory(nullptr);

    std::vector<std::uint8_t> after(cmyk.size());
    tGetData(plane, plane.rect(), after.data(), 0, native);
    for (int i = 0; i < 40 * 30; ++i) {
        if (i == 5) {
            EXPECT_EQ(after[i * 4], 55);
            EXPECT_EQ(after[i * 4 + 3], 0);
            continue;
        }
        ASSERT_EQ(std::memcmp(&after[i * 4], &cmyk[i * 4], 4), 0) << "pixel " << i;
    }
}

namespace {

// Shared between the recording factory and the test, so the test must clear it before opening a
// transfer.
std::vector<ColorProcessingOptions> g_asked;

ColorProcessing::ptr_t recordingFactory(const PixelFormat& src, const ProfilePtr& srcProfile, const PixelFormat& dst,
                                        const ProfilePtr& dstProfile, const ColorProcessingOptions& options)
{
    // Recorded before the formats are looked at, so a request that ends in null would be counted
    // too.
    g_asked.push_back(options);
    return cmykFactory(src, srcProfile, dst, dstProfile);
}

} // namespace

// The engines' conversions are exact transforms, not sampled device links: the options reach the
// colour manager with both transforms.
TEST(WorkPlaneTransferModels, BothTransformsAskForTheEnginesOptions)
{
    PixelPlane plane(0x1e0u, ChannelU8, ISize(8, 8));
    g_asked.clear();
    setColorProcessingOptionsFactory(recordingFactory);
    WorkPlaneTransfer transfer;
    const bool opened = transfer.open(plane);
    // Reset ahead of the assertions, which leave the test at once on failure; the recording
    // factory would otherwise stay installed for later tests.
    setColorProcessingOptionsFactory(nullptr);
    ASSERT_TRUE(opened);
    // One request for each direction, both made by open itself, as nothing has been read or
    // written yet.
    ASSERT_EQ(g_asked.size(), 2u);
    for (const ColorProcessingOptions& o : g_asked) {
        EXPECT_EQ(o.intent, -1);
        EXPECT_EQ(o.flags, 128);
        EXPECT_EQ(o.proofIntent, -1);
        EXPECT_FALSE(o.proofProfile);
    }
}
