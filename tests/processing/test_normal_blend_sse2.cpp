// The SSE2 source-over kernels of the normal blend, called directly: the constant-alpha members
// (blendConstSSE2), the mask-times-opacity members (blendMaskSSE2) and the full-opacity members
// (blendOverSSE2). Every member against the model on random blocks (floats outside 0…1, NaN and
// infinities included), aligned and unaligned, and values worked out by hand.

#include "test_blend_models.h"

#include "processing/NormalBlendSSE2.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace BlendTest;

namespace {

// Non-finite operands for the worked values further down. A NaN compares unequal to itself, so a
// NaN result has to be checked with std::isnan, while a NaN operand with a finite result can still
// use EXPECT_EQ.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The skip happens in SetUp, so no test body, and therefore no kernel, runs where simdLevel() is
// below 1.
class NormalBlendSse2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (simdLevel() < 1)
            GTEST_SKIP() << "no SSE2";
    }
};

// The three kernel shapes behind one call: k is the layer alpha (Const), the opacity (Mask) or
// unused (Over).
enum class Kind { Const, Mask, Over };

// The order D, X1, X2, A2 matches the kernels' template arguments, and a1 shares the type of x1.
// The constant kernel has no mask type, so A2 is dropped there and a2 is passed on only as a
// pointer.
template <Kind K, int D, int X1, int X2, int A2>
void callKernel(const ISize* size, float k, S<D>* d, const S<X1>* x1, const S<X1>* a1, const S<X2>* x2,
                const S<A2>* a2)
{
    if constexpr (K == Kind::Const)
        blendConstSSE2<D, X1, X2>(size, 16, k, d, x1, a1, x2, a2);
    else if constexpr (K == Kind::Over)
        blendOverSSE2<D, X1, X2, A2>(size, 16, d, x1, a1, x2, a2);
    else
        blendMaskSSE2<D, X1, X2, A2>(size, 16, k, d, x1, a1, x2, a2);
}

// The layer alpha handed to the model, mirroring what callKernel hands to the kernel. Nothing is
// clamped: a mask fraction of 0.5 at opacity 1.5 gives 0.75, and a negative opacity gives a
// negative alpha.
template <Kind K, typename C1, typename C2, typename M> float layerAlphaOf(float k, M a2)
{
    return K == Kind::Const ? k : (K == Kind::Over ? frac(a2) : frac(a2) * k);
}

// One group of 16 lanes, lane i taking the i-th entry of each list (the last entry repeats).
template <Kind K, int D, int X1, int X2, int A2>
std::vector<S<D>> group(float k, std::vector<S<X1>> x1, std::vector<S<X1>> a1, std::vector<S<X2>> x2,
                        std::vector<S<A2>> a2, int misalign = 0)
{
    // misalign shifts only the destination and the colour underneath; the other three operands
    // keep the default placement of the buffer.
    TileBuffer<S<D>> d(misalign);
    TileBuffer<S<X1>> u(misalign), b;
    TileBuffer<S<X2>> v;
    TileBuffer<S<A2>> m;
    // Lists must not be empty: size() - 1 would wrap and the index would run past the end. With
    // {10, 20, 30}, lanes 0 to 2 take their own entry and lanes 3 to 15 take 30.
    auto pick = [](const auto& list, int i) { return list[std::min<size_t>(size_t(i), list.size() - 1)]; };
    // The destination starts as the sentinel, so a lane the kernel leaves unwritten does not pass
    // for a result of the blend.
    for (int i = 0; i < 16; ++i)
        u[i] = pick(x1, i), b[i] = pick(a1, i), v[i] = pick(x2, i), m[i] = pick(a2, i), d[i] = sentinel<S<D>>();
    const ISize size(16, 1);
    callKernel<K, D, X1, X2, A2>(&size, k, d.tile, u.tile, b.tile, v.tile, m.tile);
    return std::vector<S<D>>(d.tile, d.tile + 16);
}

// All 16 lanes get the same operands, so when both alphas are zero the whole group has zero union
// alpha; mixed groups need group() itself. The calls below stand in an extra pair of parentheses
// because the commas between template arguments would otherwise split the macro's arguments.
template <Kind K, int D, int X1, int X2, int A2>
S<D> lane(float k, S<X1> x1, S<X1> a1, S<X2> x2, S<A2> a2)
{
    return group<K, D, X1, X2, A2>(k, {x1}, {a1}, {x2}, {a2})[0];
}

// ---- every member on random blocks ----

template <Kind K, int D, int X1, int X2, int A2> void checkMember(std::mt19937& rng)
{
    using Dst = S<D>;
    // One set of operands serves every parameter and block of a range; the kernels write only to
    // the destination that checkBlock supplies.
    TileBuffer<S<X1>> x1, a1;
    TileBuffer<S<X2>> x2;
    TileBuffer<S<A2>> a2;
    for (Range range : {Range::Nominal, Range::Wide}) {
        fillAllRandom(rng, range, x1, a1, x2, a2);
        // Whole groups of zero union alpha and groups with a few such lanes.
        for (int i = 0; i < 64; ++i)
            a1[i] = S<X1>(0), a2[i] = S<A2>(0);
        // Lanes 64, 69 … 124 put three or four zero lanes in each of the next four groups, next to
        // lanes that blend. For the constant kind the mask does not count, so these lanes have
        // zero union alpha only at k = 0, the first parameter.
        for (int i = 64; i < 128; i += 5)
            a1[i] = S<X1>(0), a2[i] = S<A2>(0);
        // Outside 0…1 only in the wide range: a negative layer alpha can make the union negative.
        // Tiny ones: an opacity that may round a mask byte's alpha to 0 and one that cannot.
        const float params[] = {K == Kind::Const ? 0.0f : 0.3f, 0.5f, 0.77f, range == Range::Wide ? 1.5f : 1.0f,
                                range == Range::Wide ? -0.4f : 0.25f, 1e-20f, 1e-42f};
        for (float k : params) {
            // The full-opacity kernel ignores k, so further values would only repeat the same
            // comparison.
            if (K == Kind::Over && k != params[0])
                break;  // no parameter
            for (const Block& b : testBlocks()) {
                if (b.w % 16 != 0)
                    continue;  // the callers never pass such widths
                const std::string what = kernelName<D, X1, X2, A2>(K == Kind::Const  ? "const"
                                                                   : K == Kind::Mask ? "mask"
                                                                                     : "over") +
                                         " k " + std::to_string(k) +
                                         (range == Range::Wide ? " wide" : "");
                // The first lambda runs the kernel over the block, the second gives the model's
                // value for element i from the same operands. Both receive the same k, so a
                // difference comes from the arithmetic and not from the set-up.
                const bool ok = checkBlock<Dst>(
                    b, what,
                    [&](Dst* d, const S<X1>* u, const S<X1>* al, const S<X2>* v, const S<A2>* m, const ISize* sz) {
                        callKernel<K, D, X1, X2, A2>(sz, k, d, u, al, v, m);
                    },
                    [&](int i, const S<X1>* u, const S<X1>* al, const S<X2>* v, const S<A2>* m) {
                        return overElement<Dst>(u[i], al[i], v[i], layerAlphaOf<K, S<X1>, S<X2>>(k, m[i]),
                                                Path::Sse2);
                    },
                    x1, a1, x2, a2);
                // One failing block ends this member, which keeps a broken kernel from reporting
                // every parameter and block. If that happens in the nominal range, the wide fill
                // is skipped too, and the members after it draw different data from the shared
                // generator.
                if (!ok)
                    return;
            }
        }
    }
}

TEST_F(NormalBlendSse2, ConstantAlphaMembersMatchTheModel)
{
    // The seed is fixed and the generator is passed by reference, so each member continues the
    // sequence where the previous one stopped instead of repeating its tiles.
    std::mt19937 rng(1);
    // Three channel types in three places (destination, underneath, layer) make 3 · 3 · 3 = 27
    // members.
    forEachIndex<27>([&](auto index) {
        // The index arrives as a type, which is what lets its value be used as a template
        // argument.
        constexpr int i = decltype(index)::value;
        // The mask type does not enter; vary it to show the tile is never read as such.
        checkMember<Kind::Const, comboCode(i, 0, 3), comboCode(i, 1, 3), comboCode(i, 2, 3), comboCode(i, 2, 3)>(rng);
    });
}

TEST_F(NormalBlendSse2, PerPixelMaskMembersMatchTheModel)
{
    std::mt19937 rng(2);
    // The mask type is now a fourth free choice, so there are 3 · 3 · 3 · 3 = 81 members.
    forEachIndex<81>([&](auto index) {
        constexpr int i = decltype(index)::value;
        checkMember<Kind::Mask, comboCode(i, 0, 4), comboCode(i, 1, 4), comboCode(i, 2, 4), comboCode(i, 3, 4)>(rng);
    });
}

TEST_F(NormalBlendSse2, FullOpacityMembersMatchTheModel)
{
    std::mt19937 rng(3);
    forEachIndex<81>([&](auto index) {
        constexpr int i = decltype(index)::value;
        checkMember<Kind::Over, comboCode(i, 0, 4), comboCode(i, 1, 4), comboCode(i, 2, 4), comboCode(i, 3, 4)>(rng);
    });
}

// ---- constant layer alpha ----

TEST_F(NormalBlendSse2, ConstantAlphaZeroOrNothingUnderneathKeepsOneColour)
{
    // The alpha underneath is 1 and not 0, so the union alpha is nonzero and the colour is kept by
    // the blend itself, not by the rule for zero lanes.
    for (int q = 0; q < 16; ++q)  // alpha 0 keeps the colour underneath
        EXPECT_EQ((lane<Kind::Const, ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0.0f, uint8_t(q), 1, 200, 0)), q);
    // q starts at 1 because at 0 both alphas would be zero, and then the colour underneath stays
    // instead of the layer's.
    for (int q = 1; q < 256; ++q)
        for (int c = 0; c < 256; c += 17)  // nothing underneath: the layer colour
            ASSERT_EQ(
                (lane<Kind::Const, ChannelU8, ChannelU8, ChannelU8, ChannelU8>(float(q) * k8(), 90, 0, uint8_t(c), 0)),
                c)
                << q;
}

TEST_F(NormalBlendSse2, ConstantAlphaWorkedValues)
{
    // The layer's weight is 255 / (255 + 255 − 128) = 255/382, so the value is 192 − 191 · 255/382
    // = 64.5 exactly. The half goes to the even neighbour, 64.
    EXPECT_EQ((lane<Kind::Const, ChannelU8, ChannelU8, ChannelU8, ChannelU8>(128 * k8(), 192, 128, 1, 0)),
              64);  // y = 64.5
    // The real value is about 41878.498. Floats of this size are 1/256 apart and the nearest is
    // 41878.5, so rounding that half upwards would give 41879.
    EXPECT_EQ((lane<Kind::Const, ChannelU16, ChannelU8, ChannelU8, ChannelU8>(61 * k8(), 133, 225, 247, 0)),
              41878);  // y = 41878.5
    EXPECT_EQ((lane<Kind::Const, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(246 * k8(), 255, 156, 255, 0)),
              1.0f);  // n ≥ u
    // Half of 0.5 plus half of 2.0 is 1.25, which a blended lane holds at one even for a float
    // destination.
    EXPECT_EQ((lane<Kind::Const, ChannelF32, ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.5f, 1.0f, 2.0f, 0.0f)),
              1.0f);  // capped
    // Rule Z, the colour underneath where both alphas are zero.
    EXPECT_EQ((lane<Kind::Const, ChannelU8, ChannelU16, ChannelU8, ChannelU8>(0.0f, 129, 0, 9, 0)), 0);
    // The byte changes from 0 to 1 between 129 and 130, although 129 / 257 is already about 0.502.
    // A plain rounded division by 257 would therefore fail the case before this one.
    EXPECT_EQ((lane<Kind::Const, ChannelU8, ChannelU16, ChannelU8, ChannelU8>(0.0f, 130, 0, 9, 0)), 1);
    EXPECT_EQ((lane<Kind::Const, ChannelU8, ChannelU16, ChannelU8, ChannelU8>(0.0f, 65535, 0, 9, 0)), 255);
    EXPECT_EQ((lane<Kind::Const, ChannelU16, ChannelU8, ChannelU8, ChannelU8>(0.0f, 200, 0, 9, 0)), 51400);
    // Kept floats are scaled by 255, rounded with halves to even, and wrapped instead of clamped:
    // 1.5 gives 382.5, then 382, less 256 is 126; −0.1 gives −25.5, then −26, plus 256 is 230.
    const std::pair<float, int> toByte[] = {{0.5f / 255, 0}, {2.5f / 255, 2}, {1.5f, 126}, {-0.1f, 230}, {kNaN, 0}};
    for (auto [v, want] : toByte)
        EXPECT_EQ((lane<Kind::Const, ChannelU8, ChannelF32, ChannelU8, ChannelU8>(0.0f, v, 0.0f, 9, 0)), want) << v;
}

TEST_F(NormalBlendSse2, ZeroAlphaGroupsIgnoreTheLayerColour)
{
    // Every lane with zero union alpha: the colour underneath, NaN layer colours unread.
    const auto all =
        group<Kind::Const, ChannelU8, ChannelU8, ChannelF32, ChannelU8>(0.0f, {10, 20, 30}, {0}, {kNaN}, {7});
    // The mask of 7 is nonzero, yet the lanes still count as zero because the constant alpha of 0
    // alone decides.
    EXPECT_EQ(all[0], 10);
    EXPECT_EQ(all[1], 20);
    EXPECT_EQ(all[15], 30);
    // Some lanes zero: those keep the colour underneath, the others blend (a NaN gives 255).
    const auto some = group<Kind::Mask, ChannelU8, ChannelU8, ChannelF32, ChannelU8>(0.5f, {10, 20}, {0, 255},
                                                                                     {kNaN, kNaN}, {0, 255});
    // Lane 0 is the only one with both alphas zero. It shares its group with 15 blending lanes,
    // and the NaN in its layer colour must not reach the result.
    EXPECT_EQ(some[0], 10);
    EXPECT_EQ(some[1], 255);
    EXPECT_EQ(some[15], 255);
}

TEST_F(NormalBlendSse2, ConstantAlphaNeverReadsTheMask)
{
    TileBuffer<uint8_t> d, x1, a1, x2;
    std::mt19937 rng(5);
    fillAllRandom(rng, Range::Nominal, x1, a1, x2);
    // A full tile in one run, so a mask read at any point of the loop would touch the bad address.
    const ISize size(4096, 1);
    // An address with nothing behind it: only its alignment may be looked at.
    const void* noMask = reinterpret_cast<const void*>(uintptr_t(16));
    blendConstSSE2<ChannelU8, ChannelU8, ChannelU8>(&size, 16, 0.4f, d.tile, x1.tile, a1.tile, x2.tile, noMask);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(d[i], (overElement<uint8_t>(x1[i], a1[i], x2[i], 0.4f, Path::Sse2))) << i;
}

// ---- per-pixel mask, 8-bit destination ----

TEST_F(NormalBlendSse2, MaskWorkedValuesEightBit)
{
    for (float op : {0.1f, 0.5f, 0.9f}) {
        // With nothing underneath, the union alpha equals the layer alpha and the layer's weight
        // is 1, however small mask times opacity is. The next two lines repeat this for the other
        // mask types.
        EXPECT_EQ((lane<Kind::Mask, ChannelU8, ChannelU8, ChannelU8, ChannelU8>(op, 77, 0, 201, 3)),
                  201);  // nothing underneath
        EXPECT_EQ((lane<Kind::Mask, ChannelU8, ChannelU8, ChannelU8, ChannelU16>(op, 77, 0, 201, 300)), 201);
        EXPECT_EQ((lane<Kind::Mask, ChannelU8, ChannelU8, ChannelU8, ChannelF32>(op, 77, 0, 201, 0.01f)), 201);
        EXPECT_EQ((lane<Kind::Mask, ChannelU8, ChannelU8, ChannelU8, ChannelU8>(op, 77, 40, 201, 0)), 77);  // no mask
    }
    // Opaque ground at half alpha makes exact halves: 0.5 becomes 0, and 4.5 becomes 4 whichever
    // of the two colours is the larger.
    EXPECT_EQ((lane<Kind::Mask, ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0.5f, 0, 255, 1, 255)), 0);  // y = 0.5
    EXPECT_EQ((lane<Kind::Mask, ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0.5f, 4, 255, 5, 255)), 4);
    EXPECT_EQ((lane<Kind::Mask, ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0.5f, 5, 255, 4, 255)), 4);
    // Zero lanes wrap, but only after saturation to 16 bits. 2.0 is 510, less 256 is 254. 300.0 is
    // 76500, whose own low byte is 212; the expected 255 is the low byte of 32767. NaN and the
    // infinities end with a zero low byte.
    const std::pair<float, int> keep[] = {{0.5f, 128}, {1.0f, 255}, {2.0f, 254}, {1.5f, 126}, {-1.0f, 1},
                                          {300.0f, 255}, {kNaN, 0}, {kInf, 0}, {-kInf, 0}};
    for (auto [v, want] : keep)
        EXPECT_EQ((lane<Kind::Mask, ChannelU8, ChannelF32, ChannelU8, ChannelU8>(0.5f, v, 0.0f, 9, 0)), want) << v;
    // In a blended lane 2.0 is held at full scale, whereas the same 2.0 kept in a zero lane above
    // wraps to 254.
    EXPECT_EQ((lane<Kind::Mask, ChannelU8, ChannelU8, ChannelF32, ChannelU8>(0.9f, 3, 0, 2.0f, 255)), 255);  // n ≥ u
}

// ---- per-pixel mask, 16-bit and float destinations ----

TEST_F(NormalBlendSse2, MaskWorkedValuesSixteenBit)
{
    // The weight is 0.5 / (0.5 + 0.5 · 128/255) = 255/383, so the colour is 200 − 150 · 255/383 ≈
    // 100.1305, and times 257 that is about 25733.55.
    EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelU8, ChannelU8, ChannelU8>(0.5f, 200, 128, 50, 255)), 25734);
    EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelU8, ChannelU8, ChannelU8>(1.0f, 200, 128, 50, 64)), 35968);
    EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelU16, ChannelU16, ChannelU16>(0.25f, 40000, 30000, 1000, 65535)),
              23567);
    EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelF32, ChannelF32, ChannelF32>(1.0f, 0.8f, 0.5f, 0.2f, 0.5f)), 26214);
    for (int a1 : {0, 1, 128, 255}) {  // opacity 0 or no mask: the colour underneath widened
        // At a1 = 0 the union alpha is zero and the lane is kept; at the other three values it
        // goes through the blend with weight 0. Both ways must give the same 16-bit value.
        EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelU8, ChannelU8, ChannelU8>(0.0f, 201, uint8_t(a1), 9, 200)),
                  201 * 257);
        EXPECT_EQ(
            (lane<Kind::Mask, ChannelU16, ChannelU16, ChannelU8, ChannelF32>(0.6f, 40001, uint16_t(a1 * 257), 9, 0.0f)),
            40001);
        // A full mask at opacity 1: the layer colour widened.
        EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelU8, ChannelU8, ChannelU8>(1.0f, 201, uint8_t(a1), 19, 255)),
                  19 * 257);
        EXPECT_EQ(
            (lane<Kind::Mask, ChannelU16, ChannelU8, ChannelU16, ChannelU16>(1.0f, 201, uint8_t(a1), 4321, 65535)),
            4321);
    }
    EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelU8, ChannelU8, ChannelU8>(0.7f, 10, 0, 99, 0)), 2570);
    EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelF32, ChannelU8, ChannelU8>(0.7f, 0.25f, 0.0f, 99, 0)), 16384);
    // Full colours on both sides must stay full at any of these alphas; a result one step short
    // would show as 65534.
    for (uint8_t a1 : {0, 1, 77, 255})
        for (uint8_t a2 : {1, 128, 255})
            EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelU8, ChannelU8, ChannelU8>(0.3f, 255, a1, 255, a2)), 65535);
    // Kept floats wrap modulo 65536 here: 1.5 · 65535 = 98302.5, rounded to 98302, less 65536 is
    // 32766. Likewise −0.5 becomes −32768, which reads as 32768 unsigned.
    const std::pair<float, int> keep[] = {{0.5f, 32768}, {2.5f / 65535, 2}, {1.5f, 32766}, {-0.5f, 32768},
                                          {2.0f, 65534}, {kNaN, 0}, {kInf, 0}};
    for (auto [v, want] : keep)
        EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelF32, ChannelU8, ChannelU8>(0.5f, v, 0.0f, 9, 0)), want) << v;
    // A NaN in a blended lane, whether from the opacity or from the layer colour, gives full
    // scale. Only a zero lane is immune, as the last case shows: 0.25 · 65535 = 16383.75 becomes
    // 16384.
    EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelF32, ChannelF32, ChannelF32>(kNaN, 0.2f, 0.3f, 0.4f, 0.5f)),
              65535);  // NaN union alpha
    EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.2f, 0.3f, kNaN, 0.5f)), 65535);
    EXPECT_EQ((lane<Kind::Mask, ChannelU16, ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.25f, 0.0f, kNaN, 0.0f)),
              16384);  // zero lane
}

TEST_F(NormalBlendSse2, MaskWorkedValuesFloat)
{
    // The operands of the first 16-bit case, now without the final rounding: 100.1305 / 255 ≈
    // 0.39267. EXPECT_EQ compares floats exactly, so the literals in this test pin the last bit
    // and a reordered expression in the kernel can break them.
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(0.5f, 200, 128, 50, 255)), 0.392668873f);
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(1.0f, 200, 128, 50, 64)), 0.548834980f);
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU16, ChannelU16, ChannelU16>(0.25f, 40000, 30000, 1000, 65535)),
              0.359613448f);
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelF32, ChannelF32, ChannelF32>(1.0f, 0.8f, 0.5f, 0.2f, 0.5f)),
              0.400000006f);
    // One float step above 0.501960814, the direct conversion of 128 expected further down: the
    // blend's own arithmetic leaves its trace in the last bit.
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(1.0f, 0, 255, 255, 128)), 0.501960874f);
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(1.0f, 255, 1, 255, 4)), 1.0f);
    // Full colours need not give exactly one; here the result is the float just below it.
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(1.0f, 255, 1, 255, 254)), 0.99999994f);
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(0.4f, 128, 0, 9, 0)), 0.501960814f);
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(0.4f, 255, 0, 9, 0)), 1.0f);
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU16, ChannelU8, ChannelU8>(0.4f, 32768, 0, 9, 0)), 0.500007629f);
    // A kept colour is not capped, so its NaN survives, while a NaN in a blended lane comes out as
    // 1.0 at the end of this test.
    EXPECT_TRUE(std::isnan((lane<Kind::Mask, ChannelF32, ChannelF32, ChannelU8, ChannelU8>(0.4f, kNaN, 0.0f, 9, 0))));
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(2.0f, 0, 0, 200, 255)),
              0.784313798f);  // unclamped opacity
    // The union alpha is 2 + 1 − 2 · 1 = 1 and the colour is 1 · (1 − 2) + 0 · 2 = −1. Float
    // results are capped above but have no floor at zero.
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(2.0f, 255, 255, 0, 255)), -1.0f);
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(0.0f, 100, 200, 9, 255)), 0.392156899f);
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelF32, ChannelF32, ChannelF32>(kNaN, 0.2f, 0.3f, 0.4f, 0.5f)), 1.0f);
    EXPECT_EQ((lane<Kind::Mask, ChannelF32, ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.2f, kNaN, 0.4f, 0.5f)), 1.0f);
}

// ---- full opacity ----

TEST_F(NormalBlendSse2, FullOpacityWorkedValues)
{
    // Zero-alpha groups: the colour underneath in 8 bits.
    const auto z16 =
        group<Kind::Over, ChannelU8, ChannelU16, ChannelU8, ChannelU8>(0, {129, 130, 32896, 65535}, {0}, {5}, {0});
    // The leading 0 in these calls is the parameter the full-opacity kernel ignores, not an
    // opacity of zero.
    EXPECT_EQ(std::vector<uint8_t>(z16.begin(), z16.begin() + 4), (std::vector<uint8_t>{0, 1, 128, 255}));
    const auto zf =
        group<Kind::Over, ChannelU8, ChannelF32, ChannelU8, ChannelU8>(0, {0.5f, 1.0f, -0.01f}, {0.0f}, {5}, {0});
    // −0.01 · 255 = −2.55 rounds to −3 and wraps to 253.
    EXPECT_EQ(std::vector<uint8_t>(zf.begin(), zf.begin() + 3), (std::vector<uint8_t>{128, 255, 253}));
    for (int x1 = 0; x1 < 256; x1 += 15)
        for (int a1 = 0; a1 < 256; a1 += 51) {
            EXPECT_EQ(
                (lane<Kind::Over, ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0, uint8_t(x1), uint8_t(a1), 77, 255)),
                77);
            // Without a layer the union alpha is a1 itself, so a1 = 0 would make a zero lane, the
            // case of the groups above.
            if (a1 > 0) {
                EXPECT_EQ(
                    (lane<Kind::Over, ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0, uint8_t(x1), uint8_t(a1), 77, 0)),
                    x1);
            }
        }
    // The weight is 26010/38556, and 127 − 63 · 26010/38556 = 84.5 exactly, which goes to the even
    // 84.
    EXPECT_EQ((lane<Kind::Over, ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0, 127, 82, 64, 102)), 84);
    // The real value is about 46918.497, just under the half, so a small error upwards would give
    // 46919.
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelU8, ChannelU8, ChannelU8>(0, 106, 72, 229, 81)), 46918);
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelF32, ChannelU8, ChannelU8>(0, 1.5f, 0.0f, 9, 0)), 32766);
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelF32, ChannelU8, ChannelU8>(0, -0.5f, 0.0f, 9, 0)), 32768);
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelF32, ChannelU8, ChannelU8>(0, 0.5f, 0.0f, 9, 0)), 32768);
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelF32, ChannelU8, ChannelU8>(0, kNaN, 0.0f, 9, 0)), 0);
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelF32, ChannelU8, ChannelF32>(0, 0.25f, -0.0f, 9, -0.0f)),
              16384);  // −0 is zero
    EXPECT_EQ((lane<Kind::Over, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(0, 255, 1, 255, 4)), 1.0f);
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelU8, ChannelF32, ChannelF32>(0, 100, 50, kNaN, 0.5f)), 65535);
    // The blend comes to about 2.57 and is held at full scale, not wrapped.
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelU8, ChannelF32, ChannelF32>(0, 100, 50, 3.0f, 0.5f)), 65535);
    // 16-bit destination, integer colours.
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelU16, ChannelU8, ChannelU16>(0, 1234, 99, 200, 0)), 1234);
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelU16, ChannelU8, ChannelU16>(0, 1234, 0, 200, 99)), 200 * 257);
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelU8, ChannelU16, ChannelF32>(0, 12, 99, 4321, 1.0f)), 4321);
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelU8, ChannelU16, ChannelU8>(0, 255, 99, 65535, 7)), 65535);
    EXPECT_EQ((lane<Kind::Over, ChannelU16, ChannelU8, ChannelU16, ChannelU8>(0, 0, 99, 0, 7)), 0);
    // Full colours on both sides give 1.0 or a few steps below it.
    for (int a1 = 1; a1 < 256; a1 += 7)
        for (int a2 = 0; a2 < 256; a2 += 9) {
            // a1 starts at 1 so that no pair has zero union alpha; a2 = 0 is included and leaves
            // the colour underneath with weight 1.
            const float f =
                lane<Kind::Over, ChannelF32, ChannelU8, ChannelU8, ChannelU8>(0, 255, uint8_t(a1), 255, uint8_t(a2));
            // The lower bound is four float steps below one.
            EXPECT_TRUE(f <= 1.0f && f >= 0.99999976f) << a1 << " " << a2 << " " << f;
        }
}

TEST_F(NormalBlendSse2, WholeRowsAsOneRowAndInPlace)
{
    std::mt19937 rng(9);
    TileBuffer<uint8_t> x1, a1, x2, a2, d1, d2;
    for (auto* t : {&x1, &a1, &x2, &a2})
        fillRandom(*t, rng, Range::Nominal);
    // Rows of a tile are 64 elements apart, so four full rows are the same 256 consecutive
    // elements as one run, and both extents must give equal output.
    const ISize rows(64, 4), run(256, 1);
    blendOverSSE2<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(&rows, 16, d1.tile, x1.tile, a1.tile, x2.tile, a2.tile);
    blendOverSSE2<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(&run, 16, d2.tile, x1.tile, a1.tile, x2.tile, a2.tile);
    EXPECT_TRUE(std::equal(d1.tile, d1.tile + 256, d2.tile));
    // The destination may be the colour underneath itself.
    TileBuffer<uint8_t> self;
    std::copy(x1.tile, x1.tile + 4096, self.tile);
    blendMaskSSE2<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(&run, 16, 0.6f, self.tile, self.tile, a1.tile, x2.tile,
                                                              a2.tile);
    // This overwrites d1, which held the result of the rows comparison, so that comparison has to
    // come first.
    blendMaskSSE2<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(&run, 16, 0.6f, d1.tile, x1.tile, a1.tile, x2.tile,
                                                              a2.tile);
    EXPECT_TRUE(std::equal(d1.tile, d1.tile + 256, self.tile));
    // Nothing at all for an empty extent.
    for (ISize empty : {ISize(16, 0), ISize(0, 4), ISize(16, -1)}) {
        // The whole storage is filled and checked, not just the tile, so a write outside the tile
        // would be seen too. The negative height checks that the extent is not taken as a large
        // unsigned count.
        TileBuffer<uint16_t> d;
        for (auto& v : d.storage)
            v = 0x5A5A;
        blendMaskSSE2<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(&empty, 16, 0.5f, d.tile, x1.tile, a1.tile, x2.tile,
                                                                   a2.tile);
        EXPECT_TRUE(std::all_of(d.storage.begin(), d.storage.end(), [](uint16_t v) { return v == 0x5A5A; }));
    }
}

} // namespace
