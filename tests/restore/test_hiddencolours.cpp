// The colours of fully transparent pixels covered for a run and put back: each takes the colour
// of the nearest pixel that shows (any opacity), the transparency never changes, and putting back
// gives every sample bit for bit, in each sample type.
#include "restore/shared/HiddenColours.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 12, kH = 6, kShown = 5; // columns 0 .. 4 show, the rest is transparent
constexpr unsigned kRgba = 0x201Cu;

int sampleBytes(ChannelType type) { return type == ChannelU8 ? 1 : type == ChannelU16 ? 2 : 4; }

// Colour c of (x, y) as a fraction: a value of its own per pixel and channel.
double colourAt(int x, int y, int c) { return double((x * 7 + y * 13 + c * 5) % 23 + 1) / 24.0; }

void putFraction(std::uint8_t* p, ChannelType type, double v)
{
    if (type == ChannelU8) {
        *p = std::uint8_t(v * 255 + 0.5);
    } else if (type == ChannelU16) {
        const std::uint16_t s = std::uint16_t(v * 65535 + 0.5);
        std::memcpy(p, &s, 2);
    } else {
        const float f = float(v);
        std::memcpy(p, &f, 4);
    }
}

// Red, green, blue and the transparency of every pixel: columns left of kShown show (the last
// of them at a partial opacity), the others are transparent and hide colours of their own.
PixelPlane scene(ChannelType type)
{
    PixelPlane plane(kRgba, type, ISize(kW, kH));
    const PixelFormat format(kRgba, type);
    const int k = sampleBytes(type);
    std::vector<std::uint8_t> pixels(size_t(kW) * kH * size_t(format.pixelSize()));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::uint8_t* p = &pixels[(size_t(y) * kW + size_t(x)) * size_t(format.pixelSize())];
            for (int c = 0; c < 3; ++c)
                putFraction(p + c * k, type, colourAt(x, y, c));
            putFraction(p + 3 * k, type, x < kShown - 1 ? 1.0 : x == kShown - 1 ? 0.5 : 0.0);
        }
    tSetData(plane, plane.rect(), pixels.data(), 0, format);
    return plane;
}

std::vector<std::uint8_t> bytesOf(const PixelPlane& plane, unsigned mask)
{
    const PixelFormat format(mask, plane.commonType());
    std::vector<std::uint8_t> out(size_t(plane.width()) * size_t(plane.height()) * size_t(format.pixelSize()));
    tGetData(plane, plane.rect(), out.data(), 0, format);
    return out;
}

} // namespace

TEST(HiddenColours, TransparentPixelsTakeTheNearestShownColourAndGetTheirOwnBack)
{
    for (const ChannelType type : {ChannelType(ChannelU8), ChannelType(ChannelU16), ChannelType(ChannelF32)}) {
        SCOPED_TRACE(int(type));
        PixelPlane plane = scene(type);
        const std::vector<std::uint8_t> before = bytesOf(plane, kRgba);
        const std::vector<std::uint8_t> alpha = bytesOf(plane, channelBit(ChannelIds::Alpha));
        HiddenColours hidden;
        hidden.cover(plane, IRect(-3, -3, kW + 3, kH + 3));
        ASSERT_TRUE(hidden.active());
        EXPECT_EQ(hidden.rect(), plane.rect());
        EXPECT_EQ(bytesOf(plane, channelBit(ChannelIds::Alpha)), alpha);
        // Row by row the nearest pixel that shows is the partial one at the end of the row's shown run.
        const std::vector<std::uint8_t> covered = bytesOf(plane, 0x1Cu);
        const int ps = 3 * sampleBytes(type);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int from = x < kShown ? x : kShown - 1;
                const size_t at = (size_t(y) * kW + size_t(x)) * size_t(ps);
                const size_t ps4 = size_t(ps) / 3 * 4;
                ASSERT_EQ(std::memcmp(&covered[at], &before[(size_t(y) * kW + size_t(from)) * ps4], size_t(ps)), 0)
                    << x << ", " << y;
            }

        // A live update puts back only inside its rectangle, into a plane of the same layout.
        PixelPlane shown = plane;
        hidden.putBack(shown, IRect(0, 0, 8, 3));
        const std::vector<std::uint8_t> part = bytesOf(shown, kRgba);
        const size_t ps4 = size_t(ps) / 3 * 4;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = (size_t(y) * kW + size_t(x)) * ps4;
                const bool back = x < 8 && y < 3;
                EXPECT_EQ(std::memcmp(&part[i], &before[i], ps4) == 0, back || x < kShown) << x << ", " << y;
            }

        hidden.putBack(plane);
        EXPECT_EQ(bytesOf(plane, kRgba), before);
        hidden.clear();
        EXPECT_FALSE(hidden.active());
    }
}

// Covering only a part leaves the rest alone; nothing is covered where nothing is hidden, where
// nothing shows, on a plane without transparency or on one of mixed sample types.
TEST(HiddenColours, CoversOnlyWhereSomethingIsHiddenAndSomethingShows)
{
    PixelPlane plane = scene(ChannelU8);
    const std::vector<std::uint8_t> before = bytesOf(plane, kRgba);
    HiddenColours hidden;
    hidden.cover(plane, IRect(3, 1, 9, 4));
    ASSERT_TRUE(hidden.active());
    const std::vector<std::uint8_t> covered = bytesOf(plane, kRgba);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t i = (size_t(y) * kW + size_t(x)) * 4;
            const bool inside = x >= 3 && x < 9 && y >= 1 && y < 4;
            EXPECT_EQ(std::memcmp(&covered[i], &before[i], 4) == 0, !inside || x < kShown) << x << ", " << y;
        }
    hidden.putBack(plane);
    EXPECT_EQ(bytesOf(plane, kRgba), before);

    struct Case
    {
        const char* name;
        unsigned ids;
        IRect rect;
    } cases[] = {
        {"all shown", kRgba, IRect(0, 0, kShown, kH)},
        {"all hidden", kRgba, IRect(kShown, 0, kW, kH)},
        {"outside the plane", kRgba, IRect(kW, 0, kW + 5, kH)},
        {"no transparency", 0x1Cu, IRect(0, 0, kW, kH)},
        {"transparency alone", channelBit(ChannelIds::Alpha), IRect(0, 0, kW, kH)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelPlane p(c.ids, ChannelU8, ISize(kW, kH));
        p.copyChannelsRect(plane, c.ids, plane.rect(), IPoint(0, 0));
        const std::vector<std::uint8_t> was = bytesOf(p, c.ids);
        hidden.cover(p, c.rect);
        EXPECT_FALSE(hidden.active());
        EXPECT_EQ(bytesOf(p, c.ids), was);
    }
    // 16-bit colours beside an 8-bit transparency: a rectangle read and written back in either
    // type would change samples that show.
    PixelPlane mixed = scene(ChannelU16);
    mixed.setChannel(ChannelIds::Alpha, *plane.channel(ChannelIds::Alpha));
    const std::vector<std::uint8_t> was = bytesOf(mixed, 0x1Cu);
    hidden.cover(mixed, mixed.rect());
    EXPECT_FALSE(hidden.active());
    EXPECT_EQ(bytesOf(mixed, 0x1Cu), was);
}

// Memory too short for the copies of a large layer: the run goes on uncovered (the plane as it
// was, the object inactive) rather than the allocation's failure ending the worker thread. The
// shortage is made by capping the address space just above what the process holds.
TEST(HiddenColours, MemoryTooShortLeavesThePlaneAsItWas)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator ends the process instead of throwing";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's allocator ends the process instead of throwing";
#endif
#endif
    constexpr int kSide = 8192; // its copies need some 700 MB
    PixelPlane plane(kRgba, ChannelU8, ISize(kSide, kSide));
    const std::uint8_t opaque = 255;
    plane.channelRW(ChannelIds::Alpha)->fillRect(IRect(0, 0, 64, 64), &opaque);
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    rlimit saved{};
    if (pages <= 0 || getrlimit(RLIMIT_AS, &saved) != 0)
        GTEST_SKIP() << "no address space figures";
    const rlim_t held = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    rlimit capped = saved;
    capped.rlim_cur = held + (rlim_t(64) << 20);
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < capped.rlim_cur)
        GTEST_SKIP() << "the address space is capped already";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    HiddenColours hidden;
    bool threw = false;
    try {
        hidden.cover(plane, plane.rect());
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_FALSE(threw);
    EXPECT_FALSE(hidden.active());
    std::vector<std::uint8_t> corner(64 * 64 * 4);
    tGetData(plane, IRect(0, 0, 64, 64), corner.data(), 0, PixelFormat(kRgba, ChannelU8));
    for (size_t i = 0; i < corner.size(); ++i)
        ASSERT_EQ(corner[i], i % 4 == 3 ? 255 : 0) << i;
}
