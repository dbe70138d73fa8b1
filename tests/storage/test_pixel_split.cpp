#include "storage/PixelSplit.h"

#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

// Runs one form into planes prefilled with 0xcd, so bytes it must not touch show; wide planes take
// 16-bit samples (two bytes each, at any alignment: each plane starts one byte in).
std::vector<std::vector<uint8_t>> split(const SplitCase& c, const std::vector<uint8_t>& src, bool portable,
                                        bool wide = false)
{
    const std::ptrdiff_t sample = wide ? 2 : 1;
    const std::ptrdiff_t dstStride = sample * (c.width + c.dstPad), srcStride = 4 * c.width + c.srcPad;
    std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(size_t(dstStride * c.rows) + 2, 0xcd));
    uint8_t* dst[4] = {};
    for (int k = 0; k < 4; ++k)
        if (c.planes & (1u << k))
            dst[k] = planes[size_t(k)].data() + (wide ? 1 : 0);
    if (wide && portable)
        splitPixels8x4To16Portable(dst, dstStride, src.data(), srcStride, c.width, c.rows);
    else if (wide)
        splitPixels8x4To16(dst, dstStride, src.data(), srcStride, c.width, c.rows);
    else if (portable)
        splitPixels8x4Portable(dst, dstStride, src.data(), srcStride, c.width, c.rows);
    else
        splitPixels8x4(dst, dstStride, src.data(), srcStride, c.width, c.rows);
    return planes;
}

const SplitCase kCases[] = {{0, 3, 0, 0, 15u},  {1, 1, 0, 0, 15u},  {15, 2, 1, 4, 15u}, {16, 3, 0, 0, 15u},
                            {17, 4, 3, 8, 9u},  {33, 5, 2, 0, 6u},  {64, 64, 0, 0, 15u}, {63, 7, 1, 12, 8u},
                            {100, 3, 28, 16, 15u}, {48, 2, 0, 0, 0u}};

}  // namespace

// Both forms put byte k of pixel x of row r at plane k's (r, x), for every width around the 16-pixel
// groups, and leave row padding and skipped planes alone.
TEST(PixelSplit, BothFormsGiveEachPixelsBytesAndTouchNothingElse)
{
    std::mt19937 rng(57);
    for (const SplitCase& c : kCases) {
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

// The 16-bit forms write byte * 257 (the 8 to 16-bit sample) of byte k at plane k's (r, x), in the
// machine's byte order, and leave padding, the byte before each plane and skipped planes alone.
TEST(PixelSplit, WideFormsGiveEachByteAsA16BitSample)
{
    std::mt19937 rng(5757);
    for (const SplitCase& c : kCases) {
        const std::ptrdiff_t srcStride = 4 * c.width + c.srcPad, dstStride = 2 * (c.width + c.dstPad);
        std::vector<uint8_t> src(size_t(srcStride * c.rows) + 1);
        for (uint8_t& b : src)
            b = uint8_t(rng());
        const auto fast = split(c, src, false, true);
        EXPECT_EQ(fast, split(c, src, true, true)) << "width " << c.width;
        for (int k = 0; k < 4; ++k) {
            const std::vector<uint8_t>& plane = fast[size_t(k)];
            EXPECT_EQ(plane[0], 0xcd);
            for (int r = 0; r < c.rows; ++r)
                for (std::ptrdiff_t x = 0; x < c.width + c.dstPad; ++x) {
                    uint16_t got;
                    std::memcpy(&got, plane.data() + 1 + r * dstStride + 2 * x, 2);
                    const bool written = (c.planes & (1u << k)) && x < c.width;
                    const uint16_t want = written ? uint16_t(src[size_t(r * srcStride + 4 * x + k)] * 257) : 0xcdcd;
                    ASSERT_EQ(got, want) << "width " << c.width << " byte " << k << " at (" << x << ", " << r << ")";
                }
        }
    }
}

// Bit k says that byte k is the same in every pixel of the block: a block of one pixel value with a
// few bytes changed at one pixel anywhere (the first and last columns and rows, the 4-pixel groups'
// tails), padding between rows never read as pixels, both forms alike.
TEST(PixelSplit, UniformBytesNameTheBytesEqualInEveryPixel)
{
    struct Case
    {
        int width, rows;
        std::ptrdiff_t srcPad;
        int x, y;        // the changed pixel (-1: none)
        uint32_t flip;   // bytes xored into it, byte k at bits 8k
        unsigned want;
    };
    const Case cases[] = {
        {64, 64, 0, -1, 0, 0, 15u},          {64, 64, 0, 63, 63, 0xff000000u, 7u}, {64, 64, 0, 0, 0, 0x1u, 14u},
        {7, 3, 12, 6, 2, 0x00ff00ffu, 10u},  {5, 9, 4, 4, 8, 0x01010101u, 0u},     {1, 1, 0, -1, 0, 0, 15u},
        {0, 4, 0, -1, 0, 0, 0u},             {33, 2, 8, 32, 0, 0x00008000u, 13u},  {4, 2, 0, 3, 1, 0x00ff0000u, 11u},
    };
    for (const Case& c : cases) {
        const std::ptrdiff_t stride = 4 * c.width + c.srcPad;
        std::vector<uint8_t> src(size_t(stride * c.rows) + 4);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = i % 4 == 0 ? 0x12 : i % 4 == 1 ? 0x34 : i % 4 == 2 ? 0x56 : 0x78;
        for (int r = 0; r < c.rows; ++r)  // padding differs in every byte
            for (std::ptrdiff_t b = 4 * c.width; b < stride; ++b)
                src[size_t(r * stride + b)] = 0xee;
        if (c.x >= 0)
            for (int k = 0; k < 4; ++k)
                src[size_t(c.y * stride + 4 * c.x + k)] ^= uint8_t(c.flip >> (8 * k));
        EXPECT_EQ(uniformBytes8x4(src.data(), stride, c.width, c.rows), c.want) << c.width << " x " << c.rows;
        EXPECT_EQ(uniformBytes8x4Portable(src.data(), stride, c.width, c.rows), c.want) << c.width << " x " << c.rows;
    }
}
