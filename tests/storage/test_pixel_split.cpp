#include "storage/PixelSplit.h"

#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

struct SplitCase
{
    int width, rows;
    std::ptrdiff_t dstPad, srcPad;
    unsigned planes;  // bit k: byte k has a plane
};

// Runs one form into planes prefilled with 0xcd, so bytes it must not touch show.
std::vector<std::vector<uint8_t>> split(const SplitCase& c, const std::vector<uint8_t>& src, bool portable)
{
    const std::ptrdiff_t dstStride = c.width + c.dstPad, srcStride = 4 * c.width + c.srcPad;
    std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(size_t(dstStride * c.rows) + 1, 0xcd));
    uint8_t* dst[4] = {};
    for (int k = 0; k < 4; ++k)
        if (c.planes & (1u << k))
            dst[k] = planes[size_t(k)].data();
    if (portable)
        splitPixels8x4Portable(dst, dstStride, src.data(), srcStride, c.width, c.rows);
    else
        splitPixels8x4(dst, dstStride, src.data(), srcStride, c.width, c.rows);
    return planes;
}

}  // namespace

// Both forms put byte k of pixel x of row r at plane k's (r, x), for every width around the 16-pixel
// groups, and leave row padding and skipped planes alone.
TEST(PixelSplit, BothFormsGiveEachPixelsBytesAndTouchNothingElse)
{
    const SplitCase cases[] = {{0, 3, 0, 0, 15u},  {1, 1, 0, 0, 15u},  {15, 2, 1, 4, 15u}, {16, 3, 0, 0, 15u},
                               {17, 4, 3, 8, 9u},  {33, 5, 2, 0, 6u},  {64, 64, 0, 0, 15u}, {63, 7, 1, 12, 8u},
                               {100, 3, 28, 16, 15u}, {48, 2, 0, 0, 0u}};
    std::mt19937 rng(57);
    for (const SplitCase& c : cases) {
        const std::ptrdiff_t dstStride = c.width + c.dstPad, srcStride = 4 * c.width + c.srcPad;
        std::vector<uint8_t> src(size_t(srcStride * c.rows) + 1);
        for (uint8_t& b : src)
            b = uint8_t(rng());
        const auto fast = split(c, src, false);
        const auto plain = split(c, src, true);
        EXPECT_EQ(fast, plain) << "width " << c.width;
        for (int k = 0; k < 4; ++k)
            for (int r = 0; r < c.rows; ++r)
                for (std::ptrdiff_t x = 0; x < dstStride; ++x) {
                    const bool written = (c.planes & (1u << k)) && x < c.width;
                    const uint8_t want = written ? src[size_t(r * srcStride + 4 * x + k)] : 0xcd;
                    ASSERT_EQ(fast[size_t(k)][size_t(r * dstStride + x)], want)
                        << "width " << c.width << " byte " << k << " at (" << x << ", " << r << ")";
                }
    }
}

// With SSE2 capped off, the dispatching entry takes the portable form.
TEST(PixelSplit, CappedLevelRunsThePortableForm)
{
    setSimdLevelOverride(0);
    const SplitCase c{37, 3, 5, 4, 15u};
    std::vector<uint8_t> src(size_t((4 * c.width + c.srcPad) * c.rows) + 1);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 29 + 3);
    EXPECT_EQ(split(c, src, false), split(c, src, true));
    setSimdLevelOverride(-1);
}
