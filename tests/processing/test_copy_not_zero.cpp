// Copy-not-zero kernels: the condition rule (−0.0 unset, NaN set), conversions, classification
// and all 27 combinations against the model.

#include "kernel_test_support.h"

#include "processing/DataProcessing_copy_not_zero.h"
#include "processing/ProcessingFactories.h"

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// The model's own reading of a condition. The float test is written as a negated equality so that
// −0.0 compares equal to 0 and is unset, while NaN compares unequal to everything and is set.
template <typename T> bool isSet(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return !(v == 0.0f);
    else
        return v != 0;
}

// Runs the kernel on a single element whose destination already holds `before`, so a result equal
// to `before` shows that an unset condition left the element alone.
template <int T1, int T2, int T3> S<T1> copyOne(S<T2> v, S<T3> cond, S<T1> before)
{
    DataProcessing_copy_not_zero<T1, T2, T3> k;
    S<T1> d = before;
    const ISize one(1, 1);
    k.process(&d, &v, &cond, &one, 0);
    return d;
}

} // namespace

TEST(CopyNotZeroKernel, ConditionAndConversion)
{
    // The 16-bit step between 0 and 1 falls between 129 and 130, as (v + 127) / 257 gives it: 256
    // / 257 is 0 and 257 / 257 is 1. The float 0.5 below is 127.5 in 8 bits and goes up to 128.
    EXPECT_EQ((copyOne<ChannelU8, ChannelU16, ChannelU8>(129, 1, 77)), 0);
    EXPECT_EQ((copyOne<ChannelU8, ChannelU16, ChannelU8>(130, 1, 77)), 1);
    EXPECT_EQ((copyOne<ChannelU8, ChannelF32, ChannelU8>(0.5f, 255, 77)), 128);
    EXPECT_EQ((copyOne<ChannelU8, ChannelU8, ChannelF32>(9, -0.0f, 77)), 77);
    EXPECT_EQ((copyOne<ChannelU8, ChannelU8, ChannelF32>(9, 1e-30f, 77)), 9);
    EXPECT_EQ((copyOne<ChannelU8, ChannelU8, ChannelF32>(9, std::nanf(""), 77)), 9);
    EXPECT_EQ((copyOne<ChannelU8, ChannelU8, ChannelU16>(9, 0, 77)), 77);
    EXPECT_EQ((copyOne<ChannelU16, ChannelU8, ChannelU16>(255, 1, 77)), 65535);
    // Equal types copy bit for bit, NaN payloads and −0.0 included.
    uint32_t bits = 0x7FC12345u;
    float payload;
    std::memcpy(&payload, &bits, 4);
    const float copied = copyOne<ChannelF32, ChannelF32, ChannelU8>(payload, 1, 0.0f);
    // The bytes are compared because a NaN is unequal to itself; the sign bit is tested next
    // because −0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(std::memcmp(&copied, &payload, 4), 0);
    EXPECT_TRUE(std::signbit(copyOne<ChannelF32, ChannelF32, ChannelU8>(-0.0f, 1, 1.0f)));
}

TEST(CopyNotZeroKernel, ClassifyLooksAtTheConditionOnly)
{
    DataProcessing_copy_not_zero<ChannelU8, ChannelU8, ChannelF32> k;
    const uint8_t v = 5;
    const float zero = 0.0f, negZero = -0.0f, one = 1.0f, nan = std::nanf("");
    // The codes follow the condition pointer: −2 for a zero of either sign, 1 for a set value, 0
    // for null. A null source changes nothing.
    EXPECT_EQ(k.classify(&v, &zero), -2);
    EXPECT_EQ(k.classify(nullptr, &negZero), -2);
    EXPECT_EQ(k.classify(nullptr, &one), 1);
    EXPECT_EQ(k.classify(&v, &nan), 1);
    EXPECT_EQ(k.classify(&v, nullptr), 0);
    EXPECT_FALSE(k.classifiesEveryTile());
    EXPECT_EQ(k.argumentType(2), ChannelF32);
    EXPECT_EQ(k.argumentType(3), 0);
}

TEST(CopyNotZeroKernel, AllCombinationsMatchTheModel)
{
    std::mt19937 rng(17);
    forEachIndex<27>([&](auto idx) {
        constexpr int T1 = comboCode(idx.value, 0, 3), T2 = comboCode(idx.value, 1, 3), T3 = comboCode(idx.value, 2, 3);
        using D = S<T1>;
        using A = S<T2>;
        using C = S<T3>;
        forRandomBlocks<A, C>(rng, [&](const Block& blk, TileBuffer<A>& a, TileBuffer<C>& c) {
            DataProcessing_copy_not_zero<T1, T2, T3> k;
            return checkBlock<D>(
                blk, kernelName<T1, T2, T3>("copy_not_zero"),
                [&](D* d, const A* x, const C* y, const ISize* size) { k.process(d, x, y, size, 0); },
                [&](int i, const A* x, const C* y) {
                    // An unset element must still hold the sentinel, so a stray write fails as
                    // surely as a wrong conversion.
                    return isSet(y[i]) ? conv<D>(x[i], Rounding::HalfUp) : sentinel<D>();
                },
                a, c);
        });
    });
}

TEST(CopyNotZeroKernel, FactoryCoversEveryCombination)
{
    for (int i = 0; i < 27; ++i) {
        auto k = createCopyNotZeroProcessing(comboCode(i, 0, 3), comboCode(i, 1, 3), comboCode(i, 2, 3));
        ASSERT_TRUE(k);
        EXPECT_EQ(k->opacity, 0.0f);
        EXPECT_EQ(k->argumentType(1), comboCode(i, 1, 3));
    }
    EXPECT_FALSE(createCopyNotZeroProcessing(ChannelU8, ChannelF64, ChannelU8));
}
