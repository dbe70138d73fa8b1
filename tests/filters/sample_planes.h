#pragma once
// Planes for comparing two apply paths byte for byte: random samples per seed with one uniform
// tile per channel (the kernels' one-value path), a channel's bytes over the plane, the
// comparison of an adjustment's apply with another path over the same planes, and a cancel
// between the rectangles of an RGB apply.

#include "cancel_progress.h"
#include "engine_test_support.h"

#include "document/layers/Adjustment.h"
#include "document/layers/PrecalcHolder.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace EngineTest {

inline std::vector<unsigned char> planeBytes(const Orvex::DataStorage::PixelPlane& plane, Orvex::DataStorage::ChannelId id)
{
    const Orvex::DataStorage::DataChannel* c = plane.channel(id);
    const int w = plane.size().width, h = plane.size().height;
    std::vector<unsigned char> b(size_t(w) * size_t(h) * size_t(c->elementSize()));
    getData(*c, Orvex::IRect(0, 0, w, h), b.data(), unsigned(w * c->elementSize()));
    return b;
}

// Random samples, the same per seed; tile (1, 0) of every channel uniform.
inline Orvex::DataStorage::PixelPlane randomPlane(unsigned mask, int type, unsigned seed, int w, int h)
{
    using namespace Orvex::DataStorage;
    PixelPlane p = planeOf(mask, type, w, h, [&](ChannelId id, int x, int y) {
        uint64_t z = (uint64_t(seed) << 40) + (uint64_t(id) << 32) + uint64_t(y * w + x) + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const double u = double(z >> 11) / double(1ull << 53);
        return type == ChannelF32 ? u : std::floor(u * (topOf(type) + 1) - 1e-9);
    });
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it) {
        const double s = std::fmod(0.17 * *it + 0.05 * seed, 1.0);
        const uint8_t b = uint8_t(s * 255);
        const uint16_t v = uint16_t(s * 65535);
        const float f = float(s);
        const void* value = type == ChannelU8 ? static_cast<const void*>(&b)
                            : type == ChannelU16 ? static_cast<const void*>(&v)
                                                 : static_cast<const void*>(&f);
        p.channelRW(*it)->fillRect(Orvex::IRect(64, 0, 128, 64), value);
    }
    return p;
}

// The adjustment's Apply and other(destination, source) over planes of mask and type (w x h),
// in place or from a source plane into another: every channel of mask the same bytes.
template <class Other>
void expectApplyMatches(const Orvex::Document::Adjustment& adjustment, unsigned mask, int type, bool inPlace,
                        const Orvex::DataStorage::ChannelRegions& regions, int w, int h, Other other)
{
    using namespace Orvex::DataStorage;
    const PixelPlane source = randomPlane(mask, type, 1, w, h);
    PixelPlane applied = randomPlane(mask, type, inPlace ? 1 : 2, w, h);
    PixelPlane expected = randomPlane(mask, type, inPlace ? 1 : 2, w, h);
    Orvex::Document::PrecalcHolder holder;
    adjustment.Apply(applied, inPlace ? applied : source, regions, 0, nullptr, holder);
    other(expected, inPlace ? expected : source);
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it) {
        const auto got = planeBytes(applied, *it), want = planeBytes(expected, *it);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size()), 0) << "channel " << *it;
    }
}

// An 8-bit RGB apply in place over three tile rectangles (w, h at least 128), to the end and
// cancelled after two tile steps: the cancel leaves the third rectangle of red and the later
// channels as they were, and every progress level is closed. The adjustment changes every tile.
inline void expectCancelInTheSecondRectangle(const Orvex::Document::Adjustment& adjustment, int w, int h)
{
    using namespace Orvex::DataStorage;
    Orvex::DataStorage::ChannelRegions regions;
    const Orvex::IRect rects[] = {Orvex::IRect(0, 0, 64, 64), Orvex::IRect(64, 0, 128, 64),
                                  Orvex::IRect(0, 64, 64, 128)};
    for (const Orvex::IRect& r : rects)
        regions.add(0x1Cu, r);
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "to the end");
        const PixelPlane before = randomPlane(0x1Cu, ChannelU8, 4, w, h);
        PixelPlane p = randomPlane(0x1Cu, ChannelU8, 4, w, h);
        CancelAfter progress(cancelled ? 2 : 1 << 20);
        Orvex::Document::PrecalcHolder holder;
        adjustment.Apply(p, p, regions, 0, &progress, holder);
        EXPECT_EQ(progress.levelDepth(), 0);
        for (ChannelId id : {ChannelId(2), ChannelId(3), ChannelId(4)})
            for (size_t i = 0; i < 3; ++i) {
                const bool done = !cancelled || (id == 2 && i < 2);
                std::vector<uint8_t> a(64 * 64), b(64 * 64);
                getData(*p.channel(id), rects[i], a.data(), 64);
                getData(*before.channel(id), rects[i], b.data(), 64);
                EXPECT_EQ(a != b, done) << "channel " << id << " rectangle " << i;
            }
    }
}

} // namespace EngineTest
