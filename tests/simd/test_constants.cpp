/*
 * Checks the shared table of 16-byte SIMD constants against values spelled out here. An
 * expectation picks an entry by index and a lane type; allLanes cuts the entry into lanes of that
 * type, and lane copies one out for a byte comparison. The lane type matters as much as the
 * number, since it decides how the 16 bytes are split. Nothing here writes to the table, so the
 * checks need no order.
 */
#include "simd/SimdConstants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace Orvex::DataStorage;

namespace {

template <typename T> T lane(const SimdVector& v, int i)
{
    T out;
    // memcpy reads the bytes as any lane type without breaking the aliasing rules. i must stay
    // below 16 / sizeof(T), or the copy runs past the vector.
    std::memcpy(&out, reinterpret_cast<const unsigned char*>(v.words) + i * sizeof(T), sizeof(T));
    return out;
}

template <typename T> ::testing::AssertionResult allLanes(const SimdVector& v, T expected)
{
    for (int i = 0; i < int(16 / sizeof(T)); ++i) {
        const T got = lane<T>(v, i);
        // Compares bytes, not values, so 0.0 and -0.0 would differ and a wrong last bit of a float
        // shows. The unary plus in the message turns a uint8_t into an int, which prints as a
        // number and not as a character.
        if (std::memcmp(&got, &expected, sizeof(T)) != 0)
            return ::testing::AssertionFailure() << "lane " << i << " is " << +got << ", want " << +expected;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(SimdConstants, TableHoldsTheLaneValues)
{
    static_assert(alignof(SimdVector) == 16 && sizeof(SimdVector) == 16);
    static_assert(sizeof(kSimdConstantTable) / sizeof(kSimdConstantTable[0]) == 41);
    const SimdVector* t = kSimdConstantTable;  // t[n - 1] is entry n
    EXPECT_TRUE(allLanes<uint16_t>(t[0], 255));
    EXPECT_TRUE(allLanes<uint8_t>(t[1], 1));
    EXPECT_TRUE(allLanes<uint16_t>(t[2], 32768));
    EXPECT_TRUE(allLanes<uint16_t>(t[3], 32897));
    EXPECT_TRUE(allLanes<uint16_t>(t[4], 65281));
    // Entry numbers count from 1, so 6 means t[5]. Two uint64_t lanes cover all 128 bits.
    for (int n : {6, 7, 26, 40})
        EXPECT_TRUE(allLanes<uint64_t>(t[n - 1], ~uint64_t(0))) << n;
    for (int n : {39, 41})
        EXPECT_TRUE(allLanes<uint64_t>(t[n - 1], 0)) << n;
    EXPECT_TRUE(allLanes<uint16_t>(t[7], 255));
    EXPECT_TRUE(allLanes<uint16_t>(t[8], 127));
    EXPECT_TRUE(allLanes<uint32_t>(t[9], 255));
    EXPECT_TRUE(allLanes<uint32_t>(t[10], 65280));
    EXPECT_TRUE(allLanes<uint32_t>(t[11], 65535));
    EXPECT_TRUE(allLanes<uint32_t>(t[12], 0x7FFFFFFF));
    EXPECT_TRUE(allLanes<uint32_t>(t[13], 0x80000000u));
    EXPECT_TRUE(allLanes<uint32_t>(t[14], 2147516417u));
    EXPECT_TRUE(allLanes<uint32_t>(t[15], 65535u * 65535u));
    EXPECT_TRUE(allLanes<uint32_t>(t[16], 0xFFFF0000u));
    EXPECT_TRUE(allLanes<uint32_t>(t[17], 65535));
    EXPECT_TRUE(allLanes<uint32_t>(t[18], 32767));
    EXPECT_TRUE(allLanes<uint64_t>(t[19], 65535));
    EXPECT_TRUE(allLanes<double>(t[20], 4503599627370496.0));
    EXPECT_TRUE(allLanes<uint64_t>(t[21], 0xFFFFFFFFu));
    EXPECT_TRUE(allLanes<uint64_t>(t[22], 65535));
    EXPECT_TRUE(allLanes<uint64_t>(t[23], 32767));
    EXPECT_TRUE(allLanes<uint8_t>(t[24], 0x80));
    EXPECT_TRUE(allLanes<double>(t[26], 1048576.0));
    EXPECT_TRUE(allLanes<double>(t[27], 4503599627370496.0));
    EXPECT_TRUE(allLanes<double>(t[28], 65535.0));
    EXPECT_TRUE(allLanes<float>(t[29], 1.0f));
    EXPECT_TRUE(allLanes<float>(t[30], float(1.0 / 255.0)));
    EXPECT_TRUE(allLanes<float>(t[31], 0.5f));
    EXPECT_TRUE(allLanes<float>(t[32], float(1.0 / 65535.0)));
    EXPECT_TRUE(allLanes<float>(t[33], 255.0f));
    EXPECT_TRUE(allLanes<float>(t[34], 2.0f));
    EXPECT_TRUE(allLanes<float>(t[35], 65536.0f));
    EXPECT_TRUE(allLanes<float>(t[36], 256.5f));
    EXPECT_TRUE(allLanes<float>(t[37], 65535.0f));
    // The reciprocals are the nearest floats, with the bit patterns the kernels rely on.
    EXPECT_TRUE(allLanes<uint32_t>(t[30], 0x3B808081u));
    EXPECT_TRUE(allLanes<uint32_t>(t[32], 0x37800080u));
}
