// Putting a colour onto a plane through a coverage channel: Normal against the "over" formula
// written here, the opaque backdrop of planes without transparency, the flag that keeps the
// transparency, Pass Through, and Dissolve leaving the caller's coverage alone.

#include "document/compositing/BlendModes.h"
#include "document/compositing/CoverageCombine.h"
#include "storage/ChannelId.h"
#include "storage/TileReader.h"

#include "document_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// Runs CmbFn_Alpha on small 8-bit planes and compares the resulting samples with values computed
// here. Each test builds a uniform red stroke, a coverage ramp that supplies the stroke's shape,
// and a destination of known red, then reads the destination back as plain bytes. The scratch
// cache passed to each call is also evidence: its keys show which temporary planes the call made.
// The size is not square, so a swapped width and height would show.
constexpr int kW = 150, kH = 70;
// kRgba is kRgb plus the bit 0x2000, which the tests below use to tell whether a plane has an
// Alpha channel to fill and check.
constexpr uint32_t kRgb = 0x1C, kRgba = 0x201C;

// Hands over the address of a single byte, so it suits 8-bit channels only, and the plane must
// already have the channel, as c is not checked.
void fill(PixelPlane& p, int id, uint8_t v)
{
    DataChannel* c = p.channelRW(id);
    c->fillRect(c->rect(), &v);
}

// Coverage rising along x: round(255 x / (width - 1)).
DataChannel ramp()
{
    DataChannel c(ISize(kW, kH), ChannelU8);
    std::vector<uint8_t> row(size_t(kW) * kH);
    // Coverage runs from 0 at x = 0 to 255 at x = 149; x = 74 gives 126.6, stored as 127. Every
    // row is the same.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            row[size_t(y) * kW + size_t(x)] = uint8_t(std::lround(255.0 * x / (kW - 1)));
    setData(c, c.rect(), row.data(), unsigned(kW));
    return c;
}

// The plane has no Alpha, so where the stroke shows is decided by the coverage alone.
PixelPlane colour(uint8_t red)
{
    PixelPlane p(kRgb, ChannelU8, ISize(kW, kH));
    fill(p, ChannelIds::Red, red);
    fill(p, ChannelIds::Green, 0);
    fill(p, ChannelIds::Blue, 0);
    return p;
}

TEST(CoverageCombine, NormalFollowsTheOverFormula)
{
    const DataChannel coverage = ramp();
    const std::vector<uint8_t> c = channelBytes(coverage);
    const PixelPlane stroke = colour(200);
    struct Case
    {
        uint32_t channels;
        uint8_t backdropAlpha;
        bool flag;
    };
    // In order: a fully transparent backdrop, an opaque one, a plane without transparency, and a
    // transparent backdrop whose alpha must be kept.
    for (const Case& k : {Case{kRgba, 0, true}, Case{kRgba, 255, true}, Case{kRgb, 255, true}, Case{kRgba, 0, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << k.channels << " alpha " << int(k.backdropAlpha) << " flag "
                                        << k.flag);
        PixelPlane dest(k.channels, ChannelU8, ISize(kW, kH));
        fill(dest, ChannelIds::Red, 50);
        if (k.channels & 0x2000)
            fill(dest, ChannelIds::Alpha, k.backdropAlpha);
        ScratchPlaneCache cache;
        CmbFn_Alpha(dest, RectRegion(dest.rect()), kRgba, stroke, coverage, nullptr, nullptr, ModeNormal, k.flag, 1.0f,
                    cache, 0);
        const std::vector<uint8_t> red = channelBytes(*dest.channel(ChannelIds::Red));
        // A plane without Alpha counts as opaque, so it shares its expected values with the
        // backdrop of alpha 255.
        const bool opaque = !(k.channels & 0x2000) || k.backdropAlpha == 255;
        int worst = 0;
        for (size_t i = 0; i < red.size(); ++i) {
            // Straight colours: over an opaque backdrop a blend by coverage; over nothing the
            // stroke's colour wherever it covers.
            const double a = c[i] / 255.0;
            // At coverage 127 over the opaque backdrop this is 50 + 150 * 127 / 255 = 124.7. One
            // level of difference is allowed for rounding.
            const double want = opaque ? 50 + (200 - 50) * a : 200;
            if (!opaque && (!k.flag || c[i] == 0))
                continue;  // no transparency to hold the colour: any colour is right
            worst = std::max(worst, int(std::lround(std::fabs(red[i] - want))));
        }
        EXPECT_LE(worst, 1) << std::hex << k.channels << " " << int(k.backdropAlpha) << " " << k.flag;
        if (k.channels & 0x2000) {
            const std::vector<uint8_t> alpha = channelBytes(*dest.channel(ChannelIds::Alpha));
            int wrong = 0;
            for (size_t i = 0; i < alpha.size(); ++i) {
                // With the flag off the alpha stays at its old value. With it on, an opaque
                // backdrop stays at 255, and over alpha 0 the result is the coverage itself.
                const int want = !k.flag ? k.backdropAlpha : opaque ? 255 : c[i];
                wrong += std::abs(alpha[i] - want) > 1;
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(CoverageCombine, PassThroughAndUnusableTypesChangeNothing)
{
    const DataChannel coverage = ramp();
    const PixelPlane stroke = colour(200);
    PixelPlane dest(kRgba, ChannelU8, ISize(kW, kH));
    fill(dest, ChannelIds::Red, 50);
    const std::vector<uint8_t> before = channelBytes(*dest.channel(ChannelIds::Red));
    ScratchPlaneCache cache;
    // The coverage reaches 255 at the right edge, so any blending at all would change the red
    // there.
    CmbFn_Alpha(dest, RectRegion(dest.rect()), kRgba, stroke, coverage, nullptr, nullptr, ModePassThrough, true, 1.0f,
                cache, 0);
    EXPECT_EQ(channelBytes(*dest.channel(ChannelIds::Red)), before);

    PixelPlane user(kRgb, ChannelType(7), ISize(kW, kH));  // a user sample type, no transparency
    CmbFn_Alpha(user, RectRegion(user.rect()), kRgb, stroke, coverage, nullptr, nullptr, ModeNormal, true, 1.0f, cache,
                0);
    // The plane starts uniform, and writing through the ramp would leave different values along x.
    // Uniform therefore means untouched, without having to read samples of this type.
    EXPECT_TRUE(user.channel(ChannelIds::Red)->isUniformAll(nullptr));
    // The cache is the one already used for the Pass Through call, so a count of zero covers both
    // calls.
    EXPECT_EQ(cache.count("CmbFn_Alpha_8bit"), 0u) << "no scratch backdrop was made for it";
}

TEST(CoverageCombine, DissolveKeepsTheCallersCoverage)
{
    const DataChannel coverage = ramp();
    const std::vector<uint8_t> c = channelBytes(coverage);
    const PixelPlane stroke = colour(200);
    PixelPlane dest(kRgb, ChannelU8, ISize(kW, kH));
    fill(dest, ChannelIds::Red, 50);
    ScratchPlaneCache cache;
    CmbFn_Alpha(dest, RectRegion(dest.rect()), kRgb, stroke, coverage, nullptr, nullptr, ModeDissolve, true, 1.0f, cache,
                7);
    // Dissolve has to turn the coverage into an all-or-nothing pattern. That pattern belongs in a
    // scratch plane, which the next check finds in the cache, because the caller may use its
    // coverage again.
    EXPECT_EQ(channelBytes(coverage), c);
    ASSERT_EQ(cache.count("CmbFn_dissAlpha_8bit"), 1u);
    // Every pixel is the backdrop or the stroke, and the stroke's share follows the coverage.
    const std::vector<uint8_t> red = channelBytes(*dest.channel(ChannelIds::Red));
    int neither = 0, strokeLeft = 0, strokeRight = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t v = red[size_t(y) * kW + size_t(x)];
            // A mixing blend would give values in between, such as 125 at half coverage; Dissolve
            // has to pick one side for each pixel.
            neither += v != 50 && v != 200;
            (x < kW / 2 ? strokeLeft : strokeRight) += v == 200;
        }
    EXPECT_EQ(neither, 0);
    // Both halves hold 75 * 70 = 5250 pixels, with coverage up to 127 on the left and from 128 on
    // the right. Only the order of the counts is checked, as the exact pattern is not fixed here.
    EXPECT_LT(strokeLeft, strokeRight);
    EXPECT_GT(strokeRight, 0);
}

} // namespace
