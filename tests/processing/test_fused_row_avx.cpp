// The eight-lane AVX form of the fused 8-bit rows against their SSE2 twin, through linear dodge
// (plus), the mode that has it: the same bytes for every pair of colours and every pair of alphas
// (the other two operands on a grid), for random rows with empty lanes and groups, at every flag
// and a range of opacities, NaN included.

#include "processing/SeparableModes.h"
#include "processing/detail/SeparableFrame.h"
#include "foundation/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;
using namespace Orvex::DataStorage::SeparableFrame;

namespace {

constexpr int kRow = 4096;

struct Operands
{
    std::vector<uint8_t> x1, a1, x2, a2;
    void resize(size_t n)
    {
        for (auto* v : {&x1, &a1, &x2, &a2})
            v->assign(n, 0);
    }
};

// Both forms of one instance over the operands, row by row; the first differing element, or -1.
long firstDifference(FusedRowU8 fast, FusedRowU8 plain, float opacity, const Operands& o)
{
    const size_t n = o.x1.size();
    std::vector<uint8_t> got(n, 1), want(n, 2);
    for (size_t i = 0; i < n; i += kRow) {
        fast(kRow, opacity, &got[i], &o.x1[i], &o.a1[i], &o.x2[i], &o.a2[i]);
        plain(kRow, opacity, &want[i], &o.x1[i], &o.a1[i], &o.x2[i], &o.a2[i]);
    }
    for (size_t i = 0; i < n; ++i)
        if (got[i] != want[i])
            return long(i);
    return -1;
}

// Every pair (p, q) of bytes in 65536 elements, the other two operands fixed.
Operands everyPair(bool colours, uint8_t otherA, uint8_t otherB)
{
    Operands o;
    o.resize(65536);
    for (int i = 0; i < 65536; ++i) {
        const uint8_t p = uint8_t(i >> 8), q = uint8_t(i);
        (colours ? o.x1 : o.a1)[size_t(i)] = p;
        (colours ? o.x2 : o.a2)[size_t(i)] = q;
        (colours ? o.a1 : o.x1)[size_t(i)] = otherA;
        (colours ? o.a2 : o.x2)[size_t(i)] = otherB;
    }
    return o;
}

// Random operands with empty lanes (an alpha 0) and whole groups of 16 with both alphas 0.
Operands randomRows(unsigned seed)
{
    std::mt19937 rng(seed);
    Operands o;
    o.resize(size_t(64) * kRow);
    for (size_t i = 0; i < o.x1.size(); ++i) {
        o.x1[i] = uint8_t(rng()), o.x2[i] = uint8_t(rng());
        o.a1[i] = uint8_t(rng()), o.a2[i] = uint8_t(rng());
        const unsigned pick = rng() % 16;
        if (pick == 0)
            o.a1[i] = 0;
        else if (pick == 1)
            o.a2[i] = 0;
        if ((i / 16) % 7 == 3)
            o.a1[i] = o.a2[i] = 0;
    }
    return o;
}

class FusedRowAvx : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Orvex::cpuHasAVX())
            GTEST_SKIP() << "no AVX";
    }
    const ModeRows& rows = modeRows<internalFuncPlus, Simd::PlusFn>;
    const float opacities[9] = {1.0f, 0.8f, 0.5f, 1.0f / 3.0f, 0.0f, 1e-21f, 1.5f,
                                std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};

    void expectSame(const Operands& o, const char* what)
    {
        for (int scaled = 0; scaled < 2; ++scaled)
            for (int complement = 0; complement < 2; ++complement) {
                const FusedRowU8 fast = rows.fusedU8Avx[scaled][complement];
                const FusedRowU8 plain = rows.fusedU8[scaled][complement];
                ASSERT_NE(fast, nullptr);
                ASSERT_NE(plain, nullptr);
                for (float opacity : opacities) {
                    const long at = firstDifference(fast, plain, opacity, o);
                    ASSERT_EQ(at, -1) << what << ", scaled " << scaled << ", complement " << complement
                                      << ", opacity " << opacity << ": x1 " << int(o.x1[size_t(at)]) << " a1 "
                                      << int(o.a1[size_t(at)]) << " x2 " << int(o.x2[size_t(at)]) << " a2 "
                                      << int(o.a2[size_t(at)]);
                }
            }
    }
};

}  // namespace

// The other two operands on a grid of 18 values each: 0, 1, 15, 30, ... 240, 255.
constexpr int kGrid[18] = {0, 1, 15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 165, 180, 195, 210, 240, 255};

TEST_F(FusedRowAvx, EveryColourPairGivesTheSse2Bytes)
{
    for (int ab : kGrid)
        for (int as : kGrid)
            expectSame(everyPair(true, uint8_t(ab), uint8_t(as)), "colour pairs");
}

TEST_F(FusedRowAvx, EveryAlphaPairGivesTheSse2Bytes)
{
    for (int cb : kGrid)
        for (int cs : kGrid)
            expectSame(everyPair(false, uint8_t(cb), uint8_t(cs)), "alpha pairs");
}

TEST_F(FusedRowAvx, RandomRowsWithEmptyLanesGiveTheSse2Bytes)
{
    expectSame(randomRows(57), "random rows");
}
