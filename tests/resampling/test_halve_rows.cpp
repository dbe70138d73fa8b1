// The SSE2 row kernels of the integer 2:1 reductions give exactly their portable twins' values.

#include "algorithms/resampling/detail/HalveRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::DataStorage::Detail;

namespace {

// Runs both kernels over the same random rows for output lengths 0 to 64 and compares the whole
// output buffers, not just the first n values. Both outputs are prefilled with 0x5a and hold one
// element more than the longest row, so a kernel that writes past n where its twin does not fails
// here too.
template <typename T>
void compareRows(HalveRow<T> simd, HalveRow<T> scalar, const char* what)
{
    std::mt19937 rng(17);
    // Output k reads inputs 2k and 2k + 1. The largest index used, in the failure message at
    // offset 1 and k = 64, is 1 + 128 + 1 = 130, the last of these 131 elements.
    std::vector<T> s0(2 * 64 + 3), s1(2 * 64 + 3);
    for (int n = 0; n <= 64; ++n) {
        for (int offset : {0, 1}) {  // unaligned rows too
            for (int round = 0; round < 8; ++round) {
                for (size_t i = 0; i < s0.size(); ++i) {
                    // Extremes often: full-scale sums are where 16-bit lanes would overflow.
                    const bool extreme = rng() % 4 == 0;
                    s0[i] = extreme ? T(~T(0)) : T(rng());
                    s1[i] = extreme ? T(rng() % 2 ? ~T(0) : 0) : T(rng());
                }
                std::vector<T> a(64 + 1, T(0x5a)), b(64 + 1, T(0x5a));
                simd(a.data(), s0.data() + offset, s1.data() + offset, n);
                scalar(b.data(), s0.data() + offset, s1.data() + offset, n);
                for (int k = 0; k <= 64; ++k)
                    ASSERT_EQ(a[size_t(k)], b[size_t(k)])
                        << what << " n " << n << " offset " << offset << " first difference at " << k << ": inputs "
                        << +s0[size_t(offset + 2 * k)] << " " << +s0[size_t(offset + 2 * k + 1)] << " "
                        << +s1[size_t(offset + 2 * k)] << " " << +s1[size_t(offset + 2 * k + 1)];
            }
        }
    }
}

}  // namespace

TEST(HalveRows, Sse2EqualsScalar)
{
    // The explicit sample type fixes the kernels' signature, which selects the matching version of
    // each kernel name.
    compareRows<uint8_t>(halveBoxRowSSE2, halveBoxRowScalar, "box u8");
    compareRows<uint16_t>(halveBoxRowSSE2, halveBoxRowScalar, "box u16");
    compareRows<uint8_t>(halvePickRowSSE2, halvePickRowScalar, "pick u8");
    compareRows<uint16_t>(halvePickRowSSE2, halvePickRowScalar, "pick u16");
}

TEST(HalveRows, ScalarRules)
{
    const uint8_t t8[] = {0, 1, 255, 255}, b8[] = {1, 1, 255, 254};
    uint8_t d8[2];
    halveBoxRowScalar(d8, t8, b8, 2);
    EXPECT_EQ(d8[0], 1);  // (0 + 1 + 1 + 1 + 2) >> 2
    // (255 + 255 + 255 + 254 + 2) >> 2 = 1021 >> 2 = 255.
    EXPECT_EQ(d8[1], 255);
    const uint16_t t16[] = {65535, 65535}, b16[] = {65535, 65535};
    uint16_t d16[1];
    halveBoxRowScalar(d16, t16, b16, 1);
    // The sum 4 * 65535 + 2 = 262142 needs more than 16 bits before the shift brings it back to
    // 65535.
    EXPECT_EQ(d16[0], 65535);
    const uint8_t p0[] = {10, 20}, p1[] = {30, 40};
    halvePickRowScalar(d8, p0, p1, 1);
    EXPECT_EQ(d8[0], 20);
}
