// The mask outline of masks at the ends: empty, full, a single pixel (in the middle, at a corner,
// as the whole mask), full strips of one pixel by many, values either side of the threshold,
// and 16-bit and float masks. Oracle: the bounding box of the pixels above 127 on the 8-bit
// scale, and one closed chain around each separate piece.
#include "gpu_test_support.h"

#include "gpu/base/RectList.h"
#include "gpu/outline/MaskOutline.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

namespace {

// One row of the test table. makeMask turns the value function into a mask of the given type,
// while the chain count and bounds are expectations written by hand, so changing a value function
// means working those two out again.
struct MaskCase
{
    const char* name;
    int w, h;
    ChannelType type;
    std::function<double(int x, int y)> value;  // on the 0 .. 1 scale
    int chains;
    DRectT bounds;  // of the pixels above the threshold; empty for none
};

// Fills a buffer for each of the three element types from the same function and hands over only
// the one that matches the mask's type.
DataChannel makeMask(const MaskCase& c)
{
    DataChannel mask(ISize(c.w, c.h), c.type);
    const size_t n = size_t(c.w) * size_t(c.h);
    std::vector<uint8_t> u8(n);
    std::vector<uint16_t> u16(n);
    std::vector<float> f32(n);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const double v = c.value(x, y);
            const size_t i = size_t(y) * size_t(c.w) + size_t(x);
            // NaN fails the comparison with 0 and becomes 0, so lround never receives it. A value
            // of 7.5 becomes 1 and -3 becomes 0.
            const double clamped = v > 0 ? std::min(v, 1.0) : 0.0;
            // Rounding rather than truncating keeps 127 / 255.0 at exactly 127, which the
            // threshold case depends on.
            u8[i] = uint8_t(std::lround(clamped * 255));
            u16[i] = uint16_t(std::lround(clamped * 65535));
            // The float mask keeps the raw value, so 1.01, 7.5, -3 and NaN reach the outline
            // unclamped.
            f32[i] = float(v);
        }
    const void* data = c.type == ChannelU8 ? static_cast<const void*>(u8.data())
                       : c.type == ChannelU16 ? static_cast<const void*>(u16.data())
                                              : static_cast<const void*>(f32.data());
    // The rows are packed without padding, so the row step is the width times the element size.
    setData(mask, mask.rect(), data, unsigned(c.w * elementSizeOf(c.type)));
    return mask;
}

}  // namespace

TEST(MaskOutlineEnds, OutlineAndBoundsOfMasksAtTheEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto none = [](int, int) { return 0.0; };
    auto all = [](int, int) { return 1.0; };
    // The inner function copies px and py, because it is called long after this one has returned.
    auto at = [](int px, int py) { return [=](int x, int y) { return x == px && y == py ? 1.0 : 0.0; }; };
    // Expected bounds leave out their right and bottom edges: the single pixel at 7,9 gives 7,9 to
    // 8,10.
    const std::vector<MaskCase> cases = {
        {"empty", 16, 16, ChannelU8, none, 0, DRectT()},
        {"full", 16, 16, ChannelU8, all, 1, DRectT(0, 0, 16, 16)},
        {"full 16-bit", 70, 66, ChannelU16, all, 1, DRectT(0, 0, 70, 66)},
        {"one pixel inside", 16, 16, ChannelU8, at(7, 9), 1, DRectT(7, 9, 8, 10)},
        {"one pixel at the top left", 16, 16, ChannelU8, at(0, 0), 1, DRectT(0, 0, 1, 1)},
        {"one pixel at the bottom right", 16, 16, ChannelU8, at(15, 15), 1, DRectT(15, 15, 16, 16)},
        {"one pixel on a tile corner", 130, 130, ChannelU8, at(64, 63), 1, DRectT(64, 63, 65, 64)},
        {"a 1 x 1 mask", 1, 1, ChannelU8, all, 1, DRectT(0, 0, 1, 1)},
        {"an empty 1 x 1 mask", 1, 1, ChannelU8, none, 0, DRectT()},
        {"a full column of 30000", 1, 30000, ChannelU8, all, 1, DRectT(0, 0, 1, 30000)},
        {"a full row of 30000", 30000, 1, ChannelU8, all, 1, DRectT(0, 0, 30000, 1)},
        {"two pixels far apart in a row", 30000, 1, ChannelU8,
         [](int x, int) { return x == 3 || x == 29990 ? 1.0 : 0.0; }, 2, DRectT(3, 0, 29991, 1)},
        {"127 is outside, 128 inside", 16, 16, ChannelU8,
         [](int x, int) { return x < 8 ? 127 / 255.0 : 128 / 255.0; }, 1, DRectT(8, 0, 16, 16)},
        {"float overshooting 1 a little", 16, 16, ChannelF32,
         [](int x, int y) { return x > 1 && x < 9 && y > 5 ? 1.01 : 0.0; }, 1, DRectT(2, 6, 9, 16)},
        {"float beyond 1 and NaN", 16, 16, ChannelF32,
         [=](int x, int y) { return x < 4 ? nan : x < 12 && y > 2 ? 7.5 : -3.0; }, 1, DRectT(4, 3, 12, 16)},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelPlane plane(makeMask(c), ChannelIds::Mask);
        MaskOutline outline;
        // The rebuild reports whether there is any outline, so a mask with no pixel above the
        // threshold must return false.
        EXPECT_EQ(outline.RebuildFromPlane(plane), c.chains > 0);
        EXPECT_EQ(outline.fullChainCount(), c.chains);
        const DRectT b = outline.Bounds();
        // An empty result is tested with isEmpty, so its coordinates do not matter.
        if (c.bounds.isEmpty())
            EXPECT_TRUE(b.isEmpty()) << b.left << "," << b.top << "," << b.right << "," << b.bottom;
        else
            EXPECT_EQ(b, c.bounds) << b.left << "," << b.top << "," << b.right << "," << b.bottom;
        // Seen at several zooms, each chain's screen bounds hold its bounds mapped.
        for (double zoom : {0.01, 0.3, 1.0, 4.0, 64.0}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom);
            // The outline is rebuilt once per mask and then updated for five views in turn, so
            // nothing from the previous zoom may linger in the buckets.
            outline.UpdateForView(IRect(0, 0, c.w, c.h), DAffineTransform::scaling(zoom, zoom));
            int held = 0;
            IRect screen;
            for (const auto& bucket : outline.buckets()) {
                // Buckets without points are skipped. The others are counted and must come to one
                // for each chain.
                if (!(bucket.state & MaskOutline::sBucket::HoldsPoints))
                    continue;
                ++held;
                // The strip is a flat list of x and y in turn. Testing k + 1 against the size also
                // copes with an empty strip, where size minus one would wrap round.
                for (size_t k = 0; k + 1 < bucket.strip.size(); k += 2) {
                    EXPECT_TRUE(std::isfinite(bucket.strip[k]) && std::isfinite(bucket.strip[k + 1]));
                    EXPECT_GE(bucket.strip[k], bucket.screenBounds.left - 1);
                    EXPECT_LE(bucket.strip[k], bucket.screenBounds.right + 1);
                }
                // The first bucket replaces the empty rectangle instead of being united with it,
                // so the result does not hang on how a union treats an empty one.
                screen = screen.isEmpty() ? bucket.screenBounds : screen.united(bucket.screenBounds);
            }
            EXPECT_EQ(held, c.chains);
            if (!c.bounds.isEmpty()) {
                // Rounding outwards asks for whole pixels. At zoom 0.3 the two far pixels span 0.9
                // to 8997.3, so the screen bounds must reach from 0 to 8998.
                EXPECT_LE(screen.left, int(std::floor(c.bounds.left * zoom)));
                EXPECT_GE(screen.right, int(std::ceil(c.bounds.right * zoom)));
                RectList region;
                // At zoom 64 the row of 30000 runs to 1,920,000, beyond the right edge of this
                // rectangle at 1,048,576, but it starts inside, so a repaint is still expected.
                EXPECT_TRUE(outline.CollectRepaint(region, IRect(-10, -10, 1 << 20, 1 << 20)));
            }
        }
    }
}
