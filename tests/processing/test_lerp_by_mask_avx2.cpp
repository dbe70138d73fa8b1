// The 8-bit interpolation by mask in its three forms (scalar loop, SSE2, AVX2) against the formula
// ⌊(a·(255 − m) + b·m + 127) / 255⌋ computed in plain integers: every operand triple, then every
// width 0…70 at misaligned starts through the block loop, with masks whose 0 and 255 runs send
// groups down the copy paths.

#include "processing/LerpByMaskAvx2.h"
#include "processing/detail/LerpRows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int U8 = ChannelU8;

uint8_t expected(unsigned a, unsigned b, unsigned m)
{
    return uint8_t((a * (255 - m) + b * m + 127) / 255);
}

// One form over a row of n elements (n a multiple of 16 for the SIMD forms).
using Form = void (*)(int n, uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m);

void scalarRow(int n, uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m)
{
    const ISize size(n, 1);
    LerpRows::byMask<U8, U8, U8, U8>(false, &size, d, a, b, m);
}
void sse2Row(int n, uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m)
{
    const ISize size(n, 1);
    sse2KernelThunk<&lerpByMaskSSE2<U8, U8, U8, U8>>(&size, d, a, b, m);
}
void avx2Row(int n, uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m)
{
    const ISize size(n, 1);
    lerpByMaskU8Avx2(&size, d, a, b, m);
}

// Masks of random values broken by runs of 0 and 255 longer than a group, at odd offsets.
std::vector<uint8_t> runMask(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n;) {
        const size_t run = 1 + rng() % 80;
        const unsigned kind = rng() % 4;
        for (size_t j = 0; j < run && i < n; ++j, ++i)
            v[i] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng());
    }
    return v;
}

std::vector<uint8_t> randomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& x : v)
        x = uint8_t(rng());
    return v;
}

} // namespace

TEST(LerpByMaskU8, EveryOperandTripleInEveryForm)
{
    struct Case
    {
        const char* name;
        Form form;
        bool available;
    };
    const Case cases[] = {{"scalar", scalarRow, true},
                          {"sse2", sse2Row, kernelSimdAvailable()},
                          {"avx2", avx2Row, kernelSimdAvailable() && cpuHasAVX2()}};
    // For one a: b and m over all 65536 pairs (b the low byte), as 16 tile-wide rows.
    std::vector<uint8_t> a(65536), b(65536), m(65536), d(65536);
    for (unsigned i = 0; i < 65536; ++i) {
        b[i] = uint8_t(i);
        m[i] = uint8_t(i >> 8);
    }
    for (const Case& c : cases) {
        if (!c.available)
            continue;
        int wrong = 0;
        for (unsigned av = 0; av < 256 && wrong < 5; ++av) {
            std::fill(a.begin(), a.end(), uint8_t(av));
            for (size_t r = 0; r < 65536; r += 4096)
                c.form(4096, d.data() + r, a.data() + r, b.data() + r, m.data() + r);
            for (unsigned i = 0; i < 65536 && wrong < 5; ++i)
                if (d[i] != expected(av, b[i], m[i])) {
                    ADD_FAILURE() << c.name << " a " << av << " b " << (i & 255) << " m " << (i >> 8) << ": "
                                  << int(d[i]);
                    ++wrong;
                }
        }
    }
}

// Through the block loop as the kernel objects call it: SIMD where chosen, the scalar loop over
// the last columns; starts 0…3 bytes past an aligned address, one row up to 70 wide and three
// rows 64 apart up to 64 wide; the destination apart from or the same as a.
TEST(LerpByMaskU8, BlockLoopEveryWidthAndStart)
{
    constexpr size_t n = 4 * 64 + 80;
    const std::vector<uint8_t> a0 = randomBytes(n, 1), b = randomBytes(n, 2), m = runMask(n, 3);
    for (bool inPlace : {false, true})
        for (int height : {1, 3})
            for (int width = 0; width <= (height == 1 ? 70 : 64); ++width)
                for (int start = 0; start < 4; ++start) {
                    std::vector<uint8_t> a = a0, d(n, 0x5A);
                    uint8_t* dst = inPlace ? a.data() + start : d.data() + start;
                    const ISize size(width, height);
                    LerpRows::byMask<U8, U8, U8, U8>(kernelSimdAvailable(), &size, dst, a.data() + start,
                                                      b.data() + start, m.data() + start);
                    const std::vector<uint8_t>& out = inPlace ? a : d;
                    std::vector<bool> inside(n, false);
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x) {
                            const size_t i = size_t(start + y * 64 + x);
                            inside[i] = true;
                            ASSERT_EQ(int(out[i]), int(expected(a0[i], b[i], m[i])))
                                << "width " << width << " height " << height << " start " << start << " at " << x
                                << "," << y << (inPlace ? " in place" : "");
                        }
                    if (inPlace)
                        continue;
                    for (size_t i = 0; i < n; ++i) {  // nothing outside the block
                        if (!inside[i]) {
                            ASSERT_EQ(int(d[i]), 0x5A) << "width " << width << " start " << start << " at " << i;
                        }
                    }
                }
}

// Masks of all 0 and all 255 copy a and b exactly, the formula's own values there.
TEST(LerpByMaskU8, UniformMasksCopyTheSources)
{
    if (!kernelSimdAvailable() || !cpuHasAVX2())
        GTEST_SKIP() << "no AVX2";
    const std::vector<uint8_t> a = randomBytes(4096, 4), b = randomBytes(4096, 5);
    for (unsigned mv : {0u, 255u}) {
        const std::vector<uint8_t> m(4096, uint8_t(mv));
        std::vector<uint8_t> d(4096);
        avx2Row(4096, d.data(), a.data(), b.data(), m.data());
        EXPECT_EQ(d, mv == 0 ? a : b) << mv;
        for (unsigned v = 0; v < 256; ++v)
            EXPECT_EQ(expected(v, 255 - v, mv), mv == 0 ? v : 255 - v);
    }
}
