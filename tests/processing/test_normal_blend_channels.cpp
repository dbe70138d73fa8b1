// The 8-bit normal blend of several channels at once (blendChannelsU8, its SSE2 and AVX2 forms)
// against the per-channel float kernels, which it must equal bit for bit: every pair of alphas
// underneath and of the layer with random colours, for each way the layer alpha is given, one to
// four channels; every operand set whose real blend is exactly a half (where the float form's
// rounding decides the byte); every alpha underneath and colour pair for one layer alpha of each
// kind; rows apart; in place; and the bounds where it declines. With the mask kinds the union alpha
// it may also write must equal the 8-bit alpha blend's SIMD forms at the same opacity, and with
// the constant kind those forms over a uniform layer alpha at the alpha blend's own opacity.

#include "kernel_test_support.h"

#include "foundation/CpuFeatures.h"
#include "processing/AlphaBlendAvx2.h"
#include "processing/AlphaBlendSSE2.h"
#include "processing/NormalBlendSSE2.h"
#include "processing/blend/NormalBlendChannelsU8.h"
#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

using Kind = ChannelsLayerAlpha;

class NormalBlendChannels : public ::testing::TestWithParam<ChannelsForm>
{
protected:
    void SetUp() override
    {
        if (simdLevel() < 1)
            GTEST_SKIP() << "no SSE2";
        if (GetParam() == ChannelsForm::Avx2 && !Orvex::cpuHasAVX2())
            GTEST_SKIP() << "no AVX2";
    }
};

void perChannel(Kind kind, float k, const ISize& size, uint8_t* d, const uint8_t* x1, const uint8_t* a1,
                const uint8_t* x2, const uint8_t* a2)
{
    if (kind == Kind::Constant)
        blendConstSSE2<ChannelU8, ChannelU8, ChannelU8>(&size, 16, k, d, x1, a1, x2, a2);
    else if (kind == Kind::Mask)
        blendOverSSE2<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(&size, 16, d, x1, a1, x2, a2);
    else
        blendMaskSSE2<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(&size, 16, k, d, x1, a1, x2, a2);
}

struct Channels
{
    explicit Channels(int n) : x1(size_t(n)), x2(size_t(n)), dst(size_t(n)), ref(size_t(n)) {}
    std::vector<TileBuffer<uint8_t>> x1, x2, dst, ref;
    TileBuffer<uint8_t> a1, a2;
};

// Each channel's destination against the per-channel kernel's.
::testing::AssertionResult sameChannels(int n, Channels& c)
{
    for (int i = 0; i < n; ++i) {
        const uint8_t* got = c.dst[size_t(i)].tile;
        const int e = int(std::mismatch(got, got + 4096, c.ref[size_t(i)].tile).first - got);
        if (e < 4096)
            return ::testing::AssertionFailure()
                   << "channel " << i << " element " << e << ": " << int(c.dst[size_t(i)][e]) << " vs "
                   << int(c.ref[size_t(i)][e]) << " (x1 " << int(c.x1[size_t(i)][e]) << " a1 " << int(c.a1[e])
                   << " x2 " << int(c.x2[size_t(i)][e]) << " a2 " << int(c.a2[e]) << ")";
    }
    return ::testing::AssertionSuccess();
}

// The union alpha of the mask kinds against each form of the alpha blend that may stand for it.
::testing::AssertionResult sameUnionAsAlphaBlend(float k, Channels& c, const ISize& size,
                                                 TileBuffer<uint8_t>& got)
{
    TileBuffer<uint8_t> ref;
    for (int form = 0; form < 3; ++form) {
        std::fill(ref.storage.begin(), ref.storage.end(), uint8_t(0xA5));
        if (form == 0)
            alphaBlendSSE2<ChannelU8, ChannelU8, ChannelU8>(&size, 16, k, ref.tile, c.a1.tile, c.a2.tile);
        else if (form == 1 && Orvex::cpuHasAVX2())
            alphaBlendU8Avx2(&size, k, ref.tile, c.a1.tile, c.a2.tile);
        else if (form == 2 && k == 1.0f)
            alphaUnionSSE2<ChannelU8, ChannelU8, ChannelU8>(&size, 16, ref.tile, c.a1.tile, c.a2.tile);
        else
            continue;
        const int e = int(std::mismatch(got.tile, got.tile + 4096, ref.tile).first - got.tile);
        if (e < 4096)
            return ::testing::AssertionFailure() << "union alpha element " << e << ": " << int(got[e]) << " vs "
                                                 << int(ref[e]) << " of alpha form " << form << " (a1 "
                                                 << int(c.a1[e]) << " a2 " << int(c.a2[e]) << ")";
    }
    return ::testing::AssertionSuccess();
}

// Runs both forms over `size` and reports the first difference; the mask kinds once more with the
// union alpha, whose colours must not change.
::testing::AssertionResult sameAsPerChannel(ChannelsForm form, Kind kind, float k, int n, Channels& c,
                                            const ISize& size)
{
    for (const bool withUnion : {false, true}) {
        if (withUnion && kind == Kind::Constant)
            break;
        std::vector<uint8_t*> d;
        std::vector<const uint8_t*> u, v;
        for (int i = 0; i < n; ++i) {
            for (auto* b : {&c.dst[size_t(i)], &c.ref[size_t(i)]})
                std::fill(b->storage.begin(), b->storage.end(), uint8_t(0xA5));
            perChannel(kind, k, size, c.ref[size_t(i)].tile, c.x1[size_t(i)].tile, c.a1.tile, c.x2[size_t(i)].tile,
                       c.a2.tile);
            d.push_back(c.dst[size_t(i)].tile);
            u.push_back(c.x1[size_t(i)].tile);
            v.push_back(c.x2[size_t(i)].tile);
        }
        TileBuffer<uint8_t> unionAlpha;
        std::fill(unionAlpha.storage.begin(), unionAlpha.storage.end(), uint8_t(0xA5));
        if (!blendChannelsU8(form, kind, k, n, &size, d.data(), u.data(), c.a1.tile, v.data(), c.a2.tile,
                             withUnion ? unionAlpha.tile : nullptr))
            return ::testing::AssertionFailure() << "declined";
        ::testing::AssertionResult r = sameChannels(n, c);
        if (r && withUnion)
            r = sameUnionAsAlphaBlend(k, c, size, unionAlpha);
        if (!r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

struct Case
{
    Kind kind;
    float k;
};

const Case kCases[] = {
    {Kind::Mask, 1.0f},
    {Kind::MaskTimesOpacity, 0.6f},
    {Kind::MaskTimesOpacity, 0.8f},
    {Kind::MaskTimesOpacity, 1.0f},
    {Kind::MaskTimesOpacity, 0.0312f},
    {Kind::MaskTimesOpacity, 1.0f / 1024},
    {Kind::Constant, 0.6f},
    {Kind::Constant, 0.5f},
    {Kind::Constant, 1.0f},
    {Kind::Constant, 0.9999f},
    {Kind::Constant, 0.00392157f},
    {Kind::Constant, 1.0f / 1024},
};

// Every (a1, a2) pair over 16 tiles, random colours; several channels, so lanes near a half in
// one channel and not another are both met.
TEST_P(NormalBlendChannels, EveryAlphaPairEqualsThePerChannelKernels)
{
    std::mt19937 rng(2811);
    const ISize whole(4096, 1);
    for (const Case& cs : kCases) {
        for (int n : {1, 3, 4}) {
            Channels c(n);
            for (int tile = 0; tile < 16; ++tile) {
                for (int e = 0; e < 4096; ++e) {
                    const int pair = tile * 4096 + e;
                    c.a1[e] = uint8_t(pair >> 8);
                    c.a2[e] = uint8_t(pair);
                }
                for (int i = 0; i < n; ++i)
                    for (int e = 0; e < 4096; ++e) {
                        c.x1[size_t(i)][e] = uint8_t(rng());
                        c.x2[size_t(i)][e] = uint8_t(rng());
                    }
                ASSERT_TRUE(sameAsPerChannel(GetParam(), cs.kind, cs.k, n, c, whole))
                    << "kind " << int(cs.kind) << " k " << cs.k << " channels " << n << " tile " << tile;
            }
        }
    }
}

// One lane's operands: colour and alpha underneath, colour and alpha of the layer.
struct Lane
{
    uint8_t x1, a1, x2, a2;
};

// Lanes 0 … count − 1, lane(i) giving each, one channel at a time, a tile at a time (the last one
// padded with lane 0).
template <class LaneAt>
::testing::AssertionResult lanesAsPerChannel(ChannelsForm form, Kind kind, float k, size_t count, LaneAt lane)
{
    Channels c(1);
    const ISize whole(4096, 1);
    for (size_t t = 0; t < count; t += 4096) {
        for (size_t e = 0; e < 4096; ++e) {
            const Lane l = lane(t + e < count ? t + e : 0);
            c.x1[0].tile[e] = l.x1;
            c.a1.tile[e] = l.a1;
            c.x2[0].tile[e] = l.x2;
            c.a2.tile[e] = l.a2;
        }
        ::testing::AssertionResult r = sameAsPerChannel(form, kind, k, 1, c, whole);
        if (!r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult lanesAsPerChannel(ChannelsForm form, Kind kind, float k, const std::vector<Lane>& lanes)
{
    return lanesAsPerChannel(form, kind, k, lanes.size(), [&](size_t i) { return lanes[i]; });
}

// The lanes whose real blend x1 + (x2 − x1)·w is exactly a half: w = s / (s + b − s·b) with
// b = a1 / 255 and s = a2 / (255·m) is 255·a2 / q, q = 255·a2 + 255·m·a1 − a1·a2, so the fraction
// of (x2 − x1)·w is one half where 2·(x2 − x1)·255·a2 ≡ q modulo 2q.
std::vector<Lane> exactHalves(int m, int onlyA2 = -1)
{
    std::vector<Lane> lanes;
    for (int a1 = 1; a1 < 256; ++a1)
        for (int a2 = onlyA2 < 0 ? 1 : onlyA2; a2 < (onlyA2 < 0 ? 256 : onlyA2 + 1); ++a2) {
            const long q = 255L * a2 + 255L * m * a1 - long(a1) * a2;
            for (int d = -255; d <= 255; ++d) {
                const long r = (2L * d * 255 * a2) % (2 * q);
                if ((r + 2 * q) % (2 * q) != q)
                    continue;
                for (int x1 = std::max(0, -d); x1 < std::min(256, 256 - d); ++x1)
                    lanes.push_back({uint8_t(x1), uint8_t(a1), uint8_t(x1 + d), uint8_t(a2)});
            }
        }
    return lanes;
}

// Exact halves are where the float form's rounding, not the real value, decides the byte (along
// some lines it rounds them up and down by turns): the fixed point must hand every one of them
// to the float arithmetic. The mask at full opacity and at one half, and the constant j / 255.
TEST_P(NormalBlendChannels, ExactHalvesEqualThePerChannelKernels)
{
    const std::vector<Lane> full = exactHalves(1);
    ASSERT_GT(full.size(), 800000u);
    EXPECT_TRUE(lanesAsPerChannel(GetParam(), Kind::Mask, 1.0f, full));
    EXPECT_TRUE(lanesAsPerChannel(GetParam(), Kind::MaskTimesOpacity, 0.5f, exactHalves(2)));
    for (int j : {6, 10, 30, 102, 170, 238}) {
        const std::vector<Lane> lanes = exactHalves(1, j);
        ASSERT_FALSE(lanes.empty()) << j;
        EXPECT_TRUE(lanesAsPerChannel(GetParam(), Kind::Constant, float(j) * (1.0f / 255.0f), lanes)) << j;
    }
}

// Every alpha underneath with every colour pair, for one layer alpha of each kind (2^24 lanes
// each; the offline check ran every layer alpha of the mask kinds the same way).
TEST_P(NormalBlendChannels, EveryUnderAlphaAndColourPairEqualsThePerChannelKernels)
{
    const Case cases[] = {{Kind::Mask, 1.0f}, {Kind::MaskTimesOpacity, 0.6f}, {Kind::Constant, 0.6f}};
    const uint8_t layerAlpha[] = {6, 77, 0};
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t a2 = layerAlpha[i];
        const auto lane = [a2](size_t n) { return Lane{uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n), a2}; };
        EXPECT_TRUE(lanesAsPerChannel(GetParam(), cases[i].kind, cases[i].k, size_t(1) << 24, lane))
            << "kind " << int(cases[i].kind);
    }
}

// Random tiles of every operand, blocks narrower than a tile (rows 64 apart, the rest untouched),
// and operands that do not start on 16 bytes.
TEST_P(NormalBlendChannels, BlocksAndRowsEqualThePerChannelKernels)
{
    std::mt19937 rng(77);
    const ISize sizes[] = {{16, 1}, {48, 64}, {64, 17}, {32, 5}};
    for (const Case& cs : kCases)
        for (const ISize& size : sizes) {
            Channels c(3);
            fillAllRandom(rng, Range::Nominal, c.a1, c.a2);
            for (int i = 0; i < 3; ++i)
                fillAllRandom(rng, Range::Nominal, c.x1[size_t(i)], c.x2[size_t(i)]);
            ASSERT_TRUE(sameAsPerChannel(GetParam(), cs.kind, cs.k, 3, c, size))
                << "kind " << int(cs.kind) << " k " << cs.k << " " << size.width << " x " << size.height;
        }
}

// Compositing writes over the colour underneath (and a merge may write over the layer): the
// destination is x1 or x2 itself, also in the lanes near a half that are computed again; and the
// union alpha over the alpha underneath, which the colour lanes still read.
TEST_P(NormalBlendChannels, InPlaceEqualsThePerChannelKernels)
{
    std::mt19937 rng(404);
    const ISize whole(4096, 1);
    for (const Case& cs : kCases)
        for (bool overUnder : {true, false})
            for (bool unionOverA1 : {false, true}) {
                if (unionOverA1 && cs.kind == Kind::Constant)
                    continue;
                Channels c(3);
                TileBuffer<uint8_t> unionRef;
                for (int tile = 0; tile < 4; ++tile) {
                    for (int e = 0; e < 4096; ++e) {
                        const int pair = tile * 16384 + e * 4 + int(rng() % 4);
                        c.a1[e] = uint8_t(pair >> 8);
                        c.a2[e] = uint8_t(pair);
                    }
                    if (unionOverA1)
                        alphaBlendSSE2<ChannelU8, ChannelU8, ChannelU8>(&whole, 16, cs.k, unionRef.tile, c.a1.tile,
                                                                        c.a2.tile);
                    std::vector<uint8_t*> d;
                    std::vector<const uint8_t*> u, v;
                    for (size_t i = 0; i < 3; ++i) {
                        for (int e = 0; e < 4096; ++e) {
                            c.x1[i][e] = uint8_t(rng());
                            c.x2[i][e] = uint8_t(rng());
                        }
                        perChannel(cs.kind, cs.k, whole, c.ref[i].tile, c.x1[i].tile, c.a1.tile, c.x2[i].tile,
                                   c.a2.tile);
                        d.push_back(overUnder ? c.x1[i].tile : c.x2[i].tile);
                        u.push_back(c.x1[i].tile);
                        v.push_back(c.x2[i].tile);
                    }
                    ASSERT_TRUE(blendChannelsU8(GetParam(), cs.kind, cs.k, 3, &whole, d.data(), u.data(), c.a1.tile,
                                                v.data(), c.a2.tile, unionOverA1 ? c.a1.tile : nullptr));
                    for (size_t i = 0; i < 3; ++i)
                        for (int e = 0; e < 4096; ++e)
                            ASSERT_EQ(d[i][e], c.ref[i][e]) << "kind " << int(cs.kind) << " k " << cs.k << " channel "
                                                            << i << " element " << e
                                                            << (overUnder ? " over x1" : " over x2")
                                                            << (unionOverA1 ? ", union over a1" : "");
                    if (unionOverA1) {
                        for (int e = 0; e < 4096; ++e)
                            ASSERT_EQ(c.a1[e], unionRef[e]) << "kind " << int(cs.kind) << " k " << cs.k << " element " << e;
                    }
                }
            }
}

// The constant kind's union alpha, for a layer alpha uniform over the block at the alpha blend's
// own opacity (compositing folds the transparency step into the colour pass so): every alpha
// underneath, the alpha blend's SIMD forms; the colours those of the per-channel kernels. Apart,
// and in place (the union over a1, the colours over x1, which the lanes near a half read again).
TEST_P(NormalBlendChannels, ConstantKindUnionEqualsTheAlphaBlend)
{
    const struct
    {
        float k;
        uint8_t a2;
        float unionOpacity;
    } cases[] = {
        {153.0f / 255.0f, 255, 0.6f}, {0.3f, 77, 0.55f},    {1.0f, 255, 1.0f},
        {0.9999f, 200, 0.0f},         {1.0f / 1024, 3, 0.999f}, {0.5f, 128, 0.25f},
    };
    std::mt19937 rng(5701);
    const ISize whole(4096, 1);
    for (const auto& cs : cases)
        for (int n : {1, 3})
            for (bool inPlace : {false, true}) {
                Channels c(n);
                for (int e = 0; e < 4096; ++e) {
                    c.a1[e] = uint8_t(e);
                    c.a2[e] = cs.a2;
                }
                TileBuffer<uint8_t> unionAlpha, under;
                std::copy(c.a1.tile, c.a1.tile + 4096, under.tile);
                std::vector<uint8_t*> d;
                std::vector<const uint8_t*> u, v;
                for (size_t i = 0; i < size_t(n); ++i) {
                    for (int e = 0; e < 4096; ++e) {
                        c.x1[i][e] = uint8_t(rng());
                        c.x2[i][e] = uint8_t(rng());
                    }
                    perChannel(Kind::Constant, cs.k, whole, c.ref[i].tile, c.x1[i].tile, c.a1.tile, c.x2[i].tile,
                               c.a2.tile);
                    d.push_back(inPlace ? c.x1[i].tile : c.dst[i].tile);
                    u.push_back(c.x1[i].tile);
                    v.push_back(c.x2[i].tile);
                }
                uint8_t* unionDst = inPlace ? c.a1.tile : unionAlpha.tile;
                const std::string what = "k " + std::to_string(cs.k) + " a2 " + std::to_string(cs.a2) + " opacity " +
                                         std::to_string(cs.unionOpacity) + " channels " + std::to_string(n) +
                                         (inPlace ? " in place" : "");
                ASSERT_TRUE(blendChannelsU8(GetParam(), Kind::Constant, cs.k, n, &whole, d.data(), u.data(), c.a1.tile,
                                            v.data(), c.a2.tile, unionDst, cs.unionOpacity))
                    << what;
                for (size_t i = 0; i < size_t(n); ++i)
                    for (int e = 0; e < 4096; ++e)
                        ASSERT_EQ(d[i][e], c.ref[i][e]) << what << " channel " << i << " element " << e;
                TileBuffer<uint8_t> got;
                std::copy(unionDst, unionDst + 4096, got.tile);
                std::copy(under.tile, under.tile + 4096, c.a1.tile);
                EXPECT_TRUE(sameUnionAsAlphaBlend(cs.unionOpacity, c, whole, got)) << what;
            }
}

TEST_P(NormalBlendChannels, DeclinesOutsideItsBoundsWithoutWriting)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        Kind kind;
        float k;
        int channels;
        int width;
        bool withUnion = false;
        float unionOpacity = -1.0f;
    } refused[] = {
        {Kind::Constant, 0.0f, 3, 4096},         {Kind::Constant, 1.5f, 3, 4096},
        {Kind::Constant, nan, 3, 4096},          {Kind::MaskTimesOpacity, 1.0f / 2048, 3, 4096},
        {Kind::MaskTimesOpacity, 1.01f, 3, 4096}, {Kind::MaskTimesOpacity, -0.5f, 3, 4096},
        {Kind::Mask, 1.0f, 0, 4096},             {Kind::Mask, 1.0f, 3, 24},
        {Kind::Constant, 0.6f, 3, 4096, true},   {Kind::MaskTimesOpacity, 1.01f, 3, 4096, true},
        {Kind::Constant, 0.6f, 3, 4096, true, 1.5f}, {Kind::Constant, 0.6f, 3, 4096, true, nan},
        {Kind::Constant, 0.6f, 3, 4096, true, -0.1f},
    };
    TileBuffer<uint8_t> unionAlpha;
    Channels c(3);
    std::mt19937 rng(5);
    fillAllRandom(rng, Range::Nominal, c.a1, c.a2);
    for (int i = 0; i < 3; ++i)
        fillAllRandom(rng, Range::Nominal, c.x1[size_t(i)], c.x2[size_t(i)]);
    for (const auto& r : refused) {
        std::vector<uint8_t*> d;
        std::vector<const uint8_t*> u, v;
        for (int i = 0; i < 3; ++i) {
            std::fill(c.dst[size_t(i)].storage.begin(), c.dst[size_t(i)].storage.end(), uint8_t(0xA5));
            d.push_back(c.dst[size_t(i)].tile);
            u.push_back(c.x1[size_t(i)].tile);
            v.push_back(c.x2[size_t(i)].tile);
        }
        std::fill(unionAlpha.storage.begin(), unionAlpha.storage.end(), uint8_t(0xA5));
        const ISize size(r.width, 1);
        EXPECT_FALSE(blendChannelsU8(GetParam(), r.kind, r.k, r.channels, &size, d.data(), u.data(), c.a1.tile, v.data(), c.a2.tile,
                                     r.withUnion ? unionAlpha.tile : nullptr, r.unionOpacity))
            << int(r.kind) << " " << r.k;
        for (int i = 0; i < 3; ++i)
            for (uint8_t b : c.dst[size_t(i)].storage)
                ASSERT_EQ(b, 0xA5);
        for (uint8_t b : unionAlpha.storage)
            ASSERT_EQ(b, 0xA5);
    }
}

// Hand-worked lanes: 128 over 64 at half alpha on opaque ground is (64 + 128) / 2 = 96; a layer
// at full alpha gives its own colour; over a transparent ground the layer colour stays.
TEST_P(NormalBlendChannels, HandWorkedValues)
{
    Channels c(1);
    for (int e = 0; e < 4096; ++e) {
        c.x1[0][e] = 64;
        c.x2[0][e] = 128;
        c.a1[e] = e < 2048 ? 255 : 0;
        c.a2[e] = e % 2 ? 255 : 1;  // unread by the constant kind
    }
    const ISize size(4096, 1);
    uint8_t* d[] = {c.dst[0].tile};
    const uint8_t* u[] = {c.x1[0].tile};
    const uint8_t* v[] = {c.x2[0].tile};
    ASSERT_TRUE(blendChannelsU8(GetParam(), Kind::Constant, 0.5f, 1, &size, d, u, c.a1.tile, v, c.a2.tile));
    EXPECT_EQ(c.dst[0][0], 96);
    EXPECT_EQ(c.dst[0][3000], 128);
    ASSERT_TRUE(blendChannelsU8(GetParam(), Kind::Mask, 1.0f, 1, &size, d, u, c.a1.tile, v, c.a2.tile));
    EXPECT_EQ(c.dst[0][1], 128);
    EXPECT_EQ(c.dst[0][3001], 128);
    // Opaque ground, layer alpha 1/255: 64 + 64/255 = 64.25 rounds to 64.
    EXPECT_EQ(c.dst[0][0], 64);
}

INSTANTIATE_TEST_SUITE_P(Forms, NormalBlendChannels, ::testing::Values(ChannelsForm::Sse2, ChannelsForm::Avx2),
                         [](const ::testing::TestParamInfo<ChannelsForm>& i) {
                             return i.param == ChannelsForm::Avx2 ? "Avx2" : "Sse2";
                         });

} // namespace
