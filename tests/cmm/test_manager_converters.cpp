// Fixed-pair converters against the run-time converter, and the per-sample rules of both.
#include "cmm/engine/Profile.h"
#include "cmm/engine/ToneCurve.h"
#include "cmm/engine/XForm.h"
#include "cmm/manager/DefCMMProcessing.h"
#include "cmm/manager/ProcessingFactory.h"
#include "cmm/manager/StaticProcessing.h"
#include "cmm/manager/XFormContentLock.h"
#include "cmm/manager/detail/RowKernelCache.h"

#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <typeinfo>
#include <vector>

using namespace Orvex::CMM;
using namespace Orvex::DataStorage;

namespace {

// Sixteen codes: spaces 4, 5, 6 and 8, each with 8-bit and 16-bit samples (low three bits 1 or 2),
// without and with the extra sample that 0x80 adds. The pair total checked in the first test
// depends on the length of this table.
const quint32 kInteger[16] = {0x40019, 0x4001A, 0x40099, 0x4009A, 0x50009, 0x5000A, 0x50089, 0x5008A,
                              0x60019, 0x6001A, 0x60099, 0x6009A, 0x80021, 0x80022, 0x800A1, 0x800A2};
// The same four spaces with low three bits 0, which the helpers below treat as 4-byte floats,
// again without and with 0x80.
const quint32 kFloat[8] = {0x40018, 0x40098, 0x50008, 0x50088, 0x60018, 0x60098, 0x80020, 0x800A0};

// Bits 16 to 20 hold the colour space. The values used here are 4 for Lab, 5 for grey, 6 for RGB
// and 8 for CMYK, as profileOf maps them.
int spaceOf(quint32 code) { return int((code >> 16) & 0x1F); }
// The colour count comes from the space and not from the code's own channel bits. One more sample
// is added when the field in bits 7 to 9 is exactly 1. For 0x800A1 the space is 8, giving 4, and
// the field is 1, so the result is 5.
int samplesOf(quint32 code)
{
    const int s = spaceOf(code);
    return (s == 5 ? 1 : (s == 8 ? 4 : 3)) + (((code >> 7) & 7) == 1 ? 1 : 0);
}
// Any low field other than 1 or 2 counts as four bytes, which suits the float codes, whose field
// is 0. A pixel of 0x800A2 is therefore 5 samples of 2 bytes, 10 bytes in all.
int sampleBytes(quint32 code) { return (code & 7) == 1 ? 1 : ((code & 7) == 2 ? 2 : 4); }
int pixelBytes(quint32 code) { return samplesOf(code) * sampleBytes(code); }

cProfile::ptr_t profileOf(int space)
{
    // The reference points into the map, so assigning to it below fills the cache. Each space's
    // profile is built on first use and shared by later transforms.
    static std::map<int, cProfile::ptr_t> cache;
    cProfile::ptr_t &p = cache[space];
    if (p)
        return p;
    sxyY d65;
    WhitePointFromTemp(6504, d65);
    switch (space) {
    case 4: p = cProfile::createLab(&d65); break;
    case 5: {
        sToneCurve c;
        const float g[1] = {2.2f};
        buildParametricCurve(c, 256, 1, g);
        p = cProfile::createGray(&d65, &c);
        break;
    }
    case 6: p = cProfile::createSRGB(); break;
    // Space 8 arrives here, and so would any value other than 4, 5 or 6; a new space needs its own
    // case or it silently gets the CMYK profile.
    default: p = cProfile::loadBuiltinCMYK(); break;
    }
    return p;
}

// One real transform per pair of spaces; each pair of codes gets a copy carrying its codes.
cXForm::ptr_t transformFor(quint32 in, quint32 out)
{
    // Keyed by spaces alone, because building a transform is the costly part and sample type,
    // alpha and order bits don't change the colour mapping. The base is built with plain 16-bit
    // codes.
    static std::map<std::pair<int, int>, cXForm::ptr_t> base;
    cXForm::ptr_t &b = base[{spaceOf(in), spaceOf(out)}];
    if (!b) {
        const int si = spaceOf(in), so = spaceOf(out);
        const quint32 fi = cColorFormat::make(si, si == 5 ? 1 : (si == 8 ? 4 : 3), 0, 2);
        const quint32 fo = cColorFormat::make(so, so == 5 ? 1 : (so == 8 ? 4 : 3), 0, 2);
        b = CreateTransform(profileOf(si).get(), fi, profileOf(so).get(), fo, 0, cXForm::BlackPointCompensation);
    }
    // The codes are set on a copy; writing them into the cached base would change the transform
    // that later callers with the same two spaces start from.
    cXForm::ptr_t x(new cXForm(*b));
    x->inputFormat = in;
    x->outputFormat = out;
    return x;
}

// Copies a full working pixel of 16 samples, so both buffers must hold at least 16 values even
// when the format uses one or three.
void identityPixel(const cXForm &, const quint16 *in, quint16 *out) { std::memcpy(out, in, 16 * sizeof(quint16)); }

// Records what the unpacking step hands to the pixel routine. It writes one output sample only, so
// whatever a test finds in the alpha of the result was put there by the converter and not by this
// routine.
struct Seen {
    static void routine(const cXForm &, const quint16 *in, quint16 *out)
    {
        std::memcpy(last, in, sizeof(last));
        out[0] = in[0];
    }
    static inline quint16 last[4];
};

// Builds a transform with nothing but codes and a copying routine. Colours pass through untouched,
// so any difference between input and output comes from the converter's unpacking and packing.
cXForm::ptr_t identityFor(quint32 in, quint32 out)
{
    cXForm::ptr_t x(new cXForm);
    x->inputFormat = in;
    x->outputFormat = out;
    x->pixelRoutine = identityPixel;
    return x;
}

// Random samples; floats include values outside 0..1 and exact halves of the working scale.
std::vector<quint8> randomPixels(quint32 code, int count, std::mt19937 &rng)
{
    std::vector<quint8> buf(size_t(pixelBytes(code)) * size_t(count));
    const int n = samplesOf(code) * count;
    if ((code & 7) == 0) {
        std::uniform_real_distribution<float> u(-0.1f, 1.1f);
        std::uniform_int_distribution<int> w(0, 65535);
        for (int i = 0; i < n; ++i) {
            // Every seventh sample, starting with the fourth, sits on a rounding boundary: (w +
            // 0.5) / 65535 scales back to about w + 0.5, where two converters that round
            // differently would disagree. The others range from -0.1 to 1.1 to exercise the
            // clamping.
            float f = (i % 7 == 3) ? (float(w(rng)) + 0.5f) / 65535.0f : u(rng);
            std::memcpy(buf.data() + 4 * i, &f, 4);
        }
    } else {
        for (quint8 &b : buf)
            b = quint8(rng());
    }
    return buf;
}

// Finds the first differing byte and names its pixel, its offset in that pixel and the input bytes
// behind it; equal buffers give an empty string. Both buffers must have the same size. The words
// "fixed" and "dynamic" stand for the first and second argument, so where a test passes an oracle
// second, "dynamic" means the oracle.
std::string describeMismatch(const std::vector<quint8> &a, const std::vector<quint8> &b, const std::vector<quint8> &src,
                             quint32 in, quint32 out)
{
    const int pb = pixelBytes(out), ib = pixelBytes(in);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            const size_t px = i / size_t(pb);
            std::string s = "pixel " + std::to_string(px) + " byte " + std::to_string(i % size_t(pb)) + ": fixed "
                + std::to_string(a[i]) + " dynamic " + std::to_string(b[i]) + "; input bytes";
            for (int k = 0; k < ib; ++k)
                s += " " + std::to_string(src[px * size_t(ib) + size_t(k)]);
            return s;
        }
    return {};
}

// Runs the factory's converter and a directly constructed run-time converter over the same random
// pixels and demands identical bytes.
void expectFixedEqualsDynamic(const cProcessing::ptr_t &fixed, const cXForm::ptr_t &x, std::mt19937 &rng)
{
    const quint32 in = x->inputFormat, out = x->outputFormat;
    // A failed ASSERT leaves this helper only; the caller's loop goes on to its next pair. It also
    // keeps a null converter from being dereferenced below.
    ASSERT_TRUE(fixed) << std::hex << in << " -> " << out;
    // The factory may fall back to the run-time converter. Without this check such a fallback
    // would be compared with itself and pass.
    EXPECT_EQ(dynamic_cast<const cDefCMMProcessing *>(fixed.get()), nullptr) << std::hex << in << " -> " << out;
    const cDefCMMProcessing dyn(x);
    ASSERT_TRUE(dyn.isValid());
    const int count = 67;
    const std::vector<quint8> src = randomPixels(in, count, rng);
    // Both outputs start with the same fill, so a byte that one converter writes and the other
    // skips shows up as a difference, unless the written value happens to be 0xAB.
    std::vector<quint8> a(size_t(pixelBytes(out)) * count, 0xAB), b(a);
    fixed->Process(src.data(), a.data(), count);
    dyn.Process(src.data(), b.data(), count);
    EXPECT_TRUE(a == b) << std::hex << in << " -> " << out << std::dec << ": " << describeMismatch(a, b, src, in, out);
}

} // namespace

TEST(ManagerConverters, EveryFixedPairEqualsTheRunTimeConverter)
{
    // The constant seed repeats the same generator sequence on each run, so a failing pair can be
    // reproduced. The pairs share one generator, and changing their order changes the data each
    // one gets.
    std::mt19937 rng(7);
    int pairs = 0;
    for (quint32 in : kInteger)
        for (quint32 out : kInteger) {
            const cXForm::ptr_t x = transformFor(in, out);
            ASSERT_TRUE(x->isValid()) << std::hex << in << " -> " << out;
            expectFixedEqualsDynamic(CreateXFormProcessing(x), x, rng);
            ++pairs;
        }
    for (quint32 in : kFloat)
        for (quint32 out : kFloat) {
            const cXForm::ptr_t x = transformFor(in, out);
            expectFixedEqualsDynamic(CreateXFormProcessing(x), x, rng);
            ++pairs;
        }
    // texture pairs, through the texture upload's chooser
    const quint32 noAlpha[12] = {0x40018, 0x40019, 0x4001A, 0x50008, 0x50009, 0x5000A,
                                 0x60018, 0x60019, 0x6001A, 0x80020, 0x80021, 0x80022};
    // Each source code is tried twice: plain into 0x60419, and with 0x80 added into 0x60C99, so an
    // alpha input always meets an alpha output here.
    for (quint32 in : noAlpha) {
        const cXForm::ptr_t x = transformFor(in, 0x60419);
        expectFixedEqualsDynamic(CreateTextureProcessing(x), x, rng);
        const cXForm::ptr_t xa = transformFor(in | 0x80, 0x60C99);
        expectFixedEqualsDynamic(CreateTextureProcessing(xa), xa, rng);
        pairs += 2;
    }
    const cXForm::ptr_t bgra = transformFor(0x60C99, 0x60C99);
    expectFixedEqualsDynamic(CreateTextureProcessing(bgra), bgra, rng);
    ++pairs;
    // 16 × 16 integer pairs make 256, 8 × 8 float pairs 64, 12 × 2 texture pairs 24, and the last
    // pair makes 345. Adding a code to one of the tables changes this sum.
    EXPECT_EQ(pairs, 345);
}

TEST(ManagerConverters, FactoryChoosesByCodePair)
{
    // Returns the dynamic type of the converter the factory made. The type_info outlives the
    // converter, so the reference stays valid after p is gone. EXPECT_TRUE with an explicit return
    // is used because ASSERT macros need a function returning void.
    auto kind = [](quint32 in, quint32 out) -> const std::type_info & {
        const cProcessing::ptr_t p = CreateXFormProcessing(transformFor(in, out));
        EXPECT_TRUE(p) << std::hex << in << " -> " << out;
        if (!p)
            return typeid(void);
        const cProcessing &made = *p;
        return typeid(made);
    };
    EXPECT_EQ(kind(0x60019, 0x60019), (typeid(tDefCMMProcessing<0x60019, 0x60019>)));
    EXPECT_EQ(kind(0x5000A, 0x800A1), (typeid(tDefCMMProcessing<0x5000A, 0x800A1>)));
    // The field in bits 7 to 9 is 2 here, not 1, and the factory picks the converter of the code
    // without alpha, 0x60019. That agrees with samplesOf, which counts an extra sample only for 1.
    EXPECT_EQ(kind(0x60119, 0x40019), (typeid(tDefCMMProcessing<0x60019, 0x40019>)));
    EXPECT_EQ(kind(0x60098, 0x50008), (typeid(tDefCMMProcessing<0x60098, 0x50008>)));
    // Pairs mixing integer and float samples, and pairs with the 0x400 or 0x800 bit on either
    // side, go to the run-time converter. That includes 0x60C99 to itself, for which
    // CreateTextureProcessing does supply a fixed one.
    for (auto [in, out] : {std::pair{0x60019u, 0x60018u}, {0x60018u, 0x6001Au}, {0x60419u, 0x60019u},
                           {0x60019u, 0x60419u}, {0x60C99u, 0x60C99u}, {0x60899u, 0x60099u}, {0x60099u, 0x60499u}})
        EXPECT_EQ(kind(in, out), typeid(cDefCMMProcessing)) << std::hex << in << " -> " << out;

    // refused transforms and codes
    EXPECT_FALSE(CreateXFormProcessing(cXForm::ptr_t(new cXForm)));
    // The bits 0x400 and 0x800 are accepted above, so what sets these two codes apart is 0x1000 in
    // the first and 0x2000 in the second. The factory answers with null, on the input side as well
    // as the output side.
    EXPECT_FALSE(CreateXFormProcessing(identityFor(0x61019, 0x60019)));
    EXPECT_FALSE(CreateXFormProcessing(identityFor(0x60019, 0x62C19)));
    // an unsupported sample type gets no converter rather than one without formatters
    EXPECT_FALSE(CreateXFormProcessing(identityFor(0x6001B, 0x60019)));
}

TEST(ManagerConverters, AlphaTravelsPastTheTransform)
{
    // RGBA 8-bit into RGB 8-bit drops alpha
    {
        const quint8 src[8] = {10, 20, 30, 40, 50, 60, 70, 80};
        quint8 dst[6] = {};
        CreateXFormProcessing(identityFor(0x60099, 0x60019))->Process(src, dst, 2);
        EXPECT_EQ(std::vector<quint8>(dst, dst + 6), (std::vector<quint8>{10, 20, 30, 50, 60, 70}));
    }
    // an input without alpha gives an opaque output in every sample type, fixed and run-time
    {
        const quint8 rgb[3] = {1, 2, 3};
        quint8 d8[4] = {};
        quint16 d16[4] = {};
        CreateXFormProcessing(identityFor(0x60019, 0x60099))->Process(rgb, d8, 1);
        CreateXFormProcessing(identityFor(0x60019, 0x6009A))->Process(rgb, d16, 1);
        EXPECT_EQ(d8[3], 255);
        EXPECT_EQ(d16[3], 65535);
        const float f3[3] = {0.1f, 0.2f, 0.3f};
        float df[4] = {};
        CreateXFormProcessing(identityFor(0x60018, 0x60098))->Process(f3, df, 1);
        EXPECT_EQ(df[3], 1.0f);
        quint8 dd[4] = {};
        cDefCMMProcessing(identityFor(0x60019, 0x60099)).Process(rgb, dd, 1);
        EXPECT_EQ(dd[3], 255);
    }
    // float alpha is limited and quantised through the working scale
    {
        // Only the fourth sample of each pixel matters here. 1.5 is limited to 65535 in the
        // working scale and returns as 1.0, and -0.2 is limited to 0.
        const float px[8] = {0.5f, 0.5f, 0.5f, 1.5f, 0.5f, 0.5f, 0.5f, -0.2f};
        float out[8] = {};
        CreateXFormProcessing(identityFor(0x60098, 0x60098))->Process(px, out, 2);
        EXPECT_EQ(out[3], 1.0f);
        EXPECT_EQ(out[7], 0.0f);
        quint8 tex[8] = {};
        CreateTextureProcessing(identityFor(0x60098, 0x60C99))->Process(px, tex, 2);
        EXPECT_EQ(tex[3], 255);
        EXPECT_EQ(tex[7], 0);
    }
    // CMYK with alpha into grey with alpha: alpha is the second output sample
    {
        const quint8 px[5] = {0, 0, 0, 0, 77};
        quint8 out[2] = {};
        // The input alpha is the fifth sample and the output alpha the second, so the converter
        // has to place it by each side's own colour count. 77 widens to 77 × 257 = 19789 and
        // narrows back to 77.
        CreateXFormProcessing(transformFor(0x800A1, 0x50089))->Process(px, out, 1);
        EXPECT_EQ(out[1], 77);
        quint8 dyn[2] = {};
        cDefCMMProcessing(transformFor(0x800A1, 0x50089)).Process(px, dyn, 1);
        EXPECT_EQ(dyn[1], 77);
    }
    // grey and alpha: the working pixel is grey, grey, grey, alpha
    {
        cXForm::ptr_t x = identityFor(0x50089, 0x50089);
        x->pixelRoutine = Seen::routine;
        const quint8 px[2] = {100, 33};
        quint8 out[2] = {};
        cDefCMMProcessing(x).Process(px, out, 1);
        // 100 × 257 = 25700 and 33 × 257 = 8481. The single grey sample is repeated over the first
        // three slots so that alpha sits in slot 3, as it does for RGB.
        EXPECT_EQ(std::vector<quint16>(Seen::last, Seen::last + 4), (std::vector<quint16>{25700, 25700, 25700, 8481}));
        EXPECT_EQ(out[0], 100);
        EXPECT_EQ(out[1], 33);
        // The fixed converter must hand the routine the same working pixel, since a routine can't
        // tell which converter calls it.
        CreateXFormProcessing(x)->Process(px, out, 1);
        EXPECT_EQ(std::vector<quint16>(Seen::last, Seen::last + 4), (std::vector<quint16>{25700, 25700, 25700, 8481}));
        EXPECT_EQ(out[1], 33);
    }
}

TEST(ManagerConverters, ChannelOrderOfTheRunTimeConverter)
{
    const quint8 bgra[8] = {10, 20, 30, 40, 1, 2, 3, 4};
    quint8 rgba[8] = {};
    // The source bytes are blue, green, red, alpha. 10, 20, 30, 40 therefore become 30, 20, 10,
    // 40: the colours are reversed and alpha keeps its place.
    cDefCMMProcessing(identityFor(0x60C99, 0x60099)).Process(bgra, rgba, 2);
    EXPECT_EQ(std::vector<quint8>(rgba, rgba + 8), (std::vector<quint8>{30, 20, 10, 40, 3, 2, 1, 4}));
    // 0x60C99 to itself: blue enters slot 2, alpha stays the fourth byte
    quint8 same[8] = {};
    CreateTextureProcessing(identityFor(0x60C99, 0x60C99))->Process(bgra, same, 2);
    EXPECT_EQ(std::vector<quint8>(same, same + 8), std::vector<quint8>(bgra, bgra + 8));
    // a Lab code with order bits reads pixel after pixel
    const quint8 bal[6] = {128, 128, 255, 0, 64, 100};
    quint8 lab[6] = {};
    // The reversal restarts at each three-byte pixel: 128, 128, 255 becomes 255, 128, 128, and 0,
    // 64, 100 becomes 100, 64, 0. Reversing across the whole row would mix the two pixels.
    cDefCMMProcessing(identityFor(0x40419, 0x40019)).Process(bal, lab, 2);
    EXPECT_EQ(std::vector<quint8>(lab, lab + 6), (std::vector<quint8>{255, 128, 128, 100, 64, 0}));
}

TEST(ManagerConverters, CountsOfZeroOrLessTouchNothing)
{
    // Static, so that the lambda below can count without a capture; only a captureless lambda
    // converts to a plain function pointer.
    static int calls = 0;
    cXForm::ptr_t x = identityFor(0x60019, 0x60019);
    x->pixelRoutine = [](const cXForm &, const quint16 *, quint16 *) { ++calls; };
    quint8 src[3] = {1, 2, 3}, dst[3] = {9, 9, 9};
    for (const cProcessing::ptr_t &p : {CreateXFormProcessing(x), cProcessing::ptr_t(new cDefCMMProcessing(x))}) {
        p->Process(src, dst, 0);
        // A negative count must end the call like zero does. Turned into an unsigned size it would
        // become a huge length.
        p->Process(src, dst, -5);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(dst[0], 9);
}

TEST(ManagerConverters, InputSampleRules)
{
    using Detail::InputConvDo;
    // the two statements of the 16-bit Lab rule agree on every value
    for (quint32 v = 0; v < 65536; ++v)
        ASSERT_EQ(InputConvDo::inLab(quint16(v)), quint16((quint64(v) * 0xFF00FF0100ull + 0x7F807F8080ull) >> 40)) << v;
    // 0.5 × 65535 is 32767.5, which rounds up to 32768. Values outside the range are limited to 0
    // or 65535, and NaN, for which no comparison holds, has to end at 0.
    EXPECT_EQ(InputConvDo::in(0.5f), 32768);
    EXPECT_EQ(InputConvDo::in(1.0f), 65535);
    EXPECT_EQ(InputConvDo::in(40000.0f), 65535);
    EXPECT_EQ(InputConvDo::in(-0.00001f), 0);
    EXPECT_EQ(InputConvDo::in(1.5f), 65535);
    EXPECT_EQ(InputConvDo::in(-0.2f), 0);
    EXPECT_EQ(InputConvDo::in(std::nanf("")), 0);
    EXPECT_EQ(InputConvDo::in(1e30f), 65535);
    // Float Lab is scaled by 65280 (0xFF00) and not by 65535, but limited at 65535: 1.01 × 65280
    // is about 65933 and becomes 65535. The range above 65280 can thus occur in working Lab
    // values, and the output side has to deal with it.
    EXPECT_EQ(InputConvDo::inLab(1.0f), 65280);
    EXPECT_EQ(InputConvDo::inLab(1.01f), 65535);
    EXPECT_EQ(InputConvDo::inLab(-0.001f), 0);
    // An 8-bit Lab sample is multiplied by 256, so 128 becomes 0x8000. A 16-bit one is multiplied
    // by 256/257 and rounded: 32896 is 128 × 257 and lands on the same 32768, so both depths agree
    // on the middle.
    EXPECT_EQ(InputConvDo::inLab(quint8(128)), 0x8000);
    EXPECT_EQ(InputConvDo::inLab(quint16(65535)), 65280);
    EXPECT_EQ(InputConvDo::inLab(quint16(32896)), 32768);
}

TEST(ManagerConverters, OutputSampleRules)
{
    using Detail::OutputConvDo;
    EXPECT_EQ(OutputConvDo::out<quint8>(0), 0);
    // Other than Lab, 8-bit output is (w + 127) / 257 in whole numbers, so 128 gives 255 / 257 =
    // 0.
    EXPECT_EQ(OutputConvDo::out<quint8>(128), 0);
    EXPECT_EQ(OutputConvDo::out<quint8>(65535), 255);
    EXPECT_EQ(OutputConvDo::out<float>(65535), 1.0f);
    // Lab output first limits the value to 65280 and then stretches it to the full range. 0xFF00
    // and 0xFFFF therefore give the same maximum in each sample type.
    EXPECT_EQ(OutputConvDo::outLab<quint16>(0xFF00), 0xFFFF);
    EXPECT_EQ(OutputConvDo::outLab<quint8>(0xFFFF), 255);
    EXPECT_EQ(OutputConvDo::outLab<quint16>(0xFFFF), 65535);
    EXPECT_EQ(OutputConvDo::outLab<float>(0xFFFF), 1.0f);
    EXPECT_EQ(OutputConvDo::outLab<float>(65280), 1.0f);
    EXPECT_EQ(OutputConvDo::outLab<quint8>(0x8000), 128);
    // (32768 × 257 + 128) >> 8 is 32896, the inverse of the input rule for that value.
    EXPECT_EQ(OutputConvDo::outLab<quint16>(0x8000), 32896);
    EXPECT_EQ(OutputConvDo::outLab<float>(0x8000), 32768.0f * OutputConvDo::inv65280());
    EXPECT_NEAR(OutputConvDo::outLab<float>(0x8000), 0.50196f, 1e-5f);
}

TEST(ManagerConverters, LabEncodingsRoundTrip)
{
    // 8-bit Lab and 8-bit other spaces come back unchanged through an identity transform
    for (quint32 code : {0x40019u, 0x60019u, 0x50009u, 0x80021u}) {
        const int n = samplesOf(code);
        std::vector<quint8> src(size_t(256 * n)), dst(src.size());
        // Each pixel carries one value in all its samples, so the 256 pixels take every sample
        // through 0 to 255.
        for (int i = 0; i < 256 * n; ++i)
            src[size_t(i)] = quint8(i / n);
        CreateXFormProcessing(identityFor(code, code))->Process(src.data(), dst.data(), 256);
        EXPECT_EQ(src, dst) << std::hex << code;
    }
    // 16-bit: every value of grey/RGB/CMYK unchanged; Lab one higher exactly where v mod 257 is 128
    std::vector<quint16> src(65536 * 3), dst(src.size());
    for (int v = 0; v < 65536; ++v)
        src[size_t(3 * v)] = src[size_t(3 * v + 1)] = src[size_t(3 * v + 2)] = quint16(v);
    CreateXFormProcessing(identityFor(0x6001A, 0x6001A))->Process(src.data(), dst.data(), 65536);
    EXPECT_EQ(src, dst);
    // Unlike the other spaces, 16-bit Lab is squeezed from 65536 values into 65281 working values,
    // so some neighbours must share a result and can't all come back unchanged.
    CreateXFormProcessing(identityFor(0x4001A, 0x4001A))->Process(src.data(), dst.data(), 65536);
    int raised = 0;
    for (int v = 0; v < 65536; ++v)
        for (int k = 0; k < 3; ++k) {
            // Take v = 128: 128 × 256 / 257 is about 127.502 and rounds to 128; on the way out
            // (128 × 257 + 128) >> 8 is 129. The input 129 also works out at 128 and returns as
            // 129.
            const int want = v % 257 == 128 ? v + 1 : v;
            ASSERT_EQ(dst[size_t(3 * v + k)], want) << v;
            raised += k == 0 && want != v;
        }
    // The values are 128 + 257 × k for k from 0 to 254, which makes 255. The loop counts the first
    // sample of each pixel, so a value isn't counted three times.
    EXPECT_EQ(raised, 255);
    // float Lab: the encoding's end points and the middle survive; 8 -> float -> 8 is exact
    std::vector<quint8> b8(256 * 3), back(256 * 3);
    std::vector<float> f(256 * 3);
    for (int i = 0; i < 256 * 3; ++i)
        b8[size_t(i)] = quint8(i / 3);
    // Integer to float and back are mixed pairs, so the run-time converter is constructed directly
    // for both directions.
    cDefCMMProcessing(identityFor(0x40019, 0x40018)).Process(b8.data(), f.data(), 256);
    cDefCMMProcessing(identityFor(0x40018, 0x40019)).Process(f.data(), back.data(), 256);
    EXPECT_EQ(b8, back);
    EXPECT_FLOAT_EQ(f[3 * 255], 255.0f * 256.0f / 65280.0f);
    EXPECT_EQ(f[3 * 128 + 1], 32768.0f * Detail::OutputConvDo::inv65280());
}

namespace {

// The manager's per-sample rules around the transform's pixel routine, one pixel at a time.
std::vector<quint8> perPixelOracle(const cXForm &x, const std::vector<quint8> &src, int count)
{
    const quint32 in = x.inputFormat, out = x.outputFormat;
    const bool lab = spaceOf(out) == 4;
    const int nOut = samplesOf(out);
    std::vector<quint8> dst(size_t(pixelBytes(out)) * size_t(count));
    for (int i = 0; i < count; ++i) {
        quint16 wi[16] = {}, wo[16] = {};
        for (int k = 0; k < 3; ++k) {
            const quint8 *p = src.data() + size_t(i) * size_t(pixelBytes(in)) + size_t(k * sampleBytes(in));
            quint16 v16;
            std::memcpy(&v16, p, 2);
            wi[k] = sampleBytes(in) == 1 ? quint16(p[0] * 257) : v16;
        }
        // Calling the routine directly, one pixel at a time, keeps whole-row kernels and reuse of
        // neighbouring results out of the expected bytes.
        x.pixelRoutine(x, wi, wo);
        for (int k = 0; k < nOut; ++k) {
            quint8 *p = dst.data() + size_t(i) * size_t(pixelBytes(out)) + size_t(k * sampleBytes(out));
            // c is the Lab value limited to 65280, the top of the Lab scale; the other spaces use
            // the full w.
            const quint32 w = wo[k], c = std::min<quint32>(w, 65280u);
            if (sampleBytes(out) == 1) {
                *p = quint8(lab ? (c + 127) >> 8 : (w + 127) / 257);
            } else if (sampleBytes(out) == 2) {
                const quint16 v = quint16(lab ? (c * 257 + 128) >> 8 : w);
                std::memcpy(p, &v, 2);
            } else {
                // Scales by 65535 for any space, so a Lab float output would need its own branch;
                // the float outputs in the test below are RGB, grey and CMYK.
                const float f = float(w) * (1.0f / 65535.0f);
                std::memcpy(p, &f, 4);
            }
        }
    }
    return dst;
}

} // namespace

// Runs long enough for the engine's whole-row kernels give the bytes of the per-pixel rules, in
// separate buffers and in place, and follow the transform when the cache exchanges its content.
TEST(ManagerConverters, WholeRowsEqualThePerPixelRules)
{
    std::mt19937 rng(11);
    const quint32 inputs[] = {0x60019, 0x6001A};
    const quint32 outputs[] = {0x60019, 0x6001A, 0x60018, 0x80021, 0x80022, 0x40019, 0x4001A, 0x50009, 0x5000A, 0x50008, 0x80020};
    int withRows = 0;
    for (quint32 in : inputs)
        for (quint32 out : outputs) {
            const cXForm::ptr_t x = transformFor(in, out);
            ASSERT_TRUE(x->isValid());
            // Counts the pairs for which the cache offers a kernel for 4096 pixels. The comparison
            // adds 1 or 0.
            withRows += Detail::cRowKernelCache(in, out).get(*x, 4096) != nullptr;
            const cProcessing::ptr_t fixed = CreateXFormProcessing(x);
            const cDefCMMProcessing dyn(x);
            for (int count : {4096, 67, 1}) {
                const std::vector<quint8> src = randomPixels(in, count, rng);
                const std::vector<quint8> want = perPixelOracle(*x, src, count);
                for (const cProcessing *p : {static_cast<const cProcessing *>(fixed.get()), static_cast<const cProcessing *>(&dyn)}) {
                    std::vector<quint8> got(want.size(), 0xAB);
                    p->Process(src.data(), got.data(), count);
                    EXPECT_TRUE(got == want) << std::hex << in << " -> " << out << std::dec << " count " << count << ": "
                                             << describeMismatch(got, want, src, in, out);
                    // In place works when an output pixel is no larger than an input pixel.
                    // Otherwise the result would overrun the buffer and overwrite input not yet
                    // read.
                    if (pixelBytes(out) <= pixelBytes(in)) {
                        std::vector<quint8> inPlace = src;
                        p->Process(inPlace.data(), inPlace.data(), count);
                        // Cuts off the leftover input behind the shorter result. From 0x6001A to
                        // 0x60019 a pixel shrinks from 6 bytes to 3, so the second half of the
                        // buffer is still source data.
                        inPlace.resize(want.size());
                        EXPECT_TRUE(inPlace == want) << "in place " << std::hex << in << " -> " << out;
                    }
                }
            }
        }
    // Without this floor the comparisons above could all pass while no pair had used a row kernel.
    EXPECT_GE(withRows, 4);  // matrix-shaper and link shapes both take the whole-row path

    // The cache's in-place exchange: rows built before it must not outlive the old content.
    const cXForm::ptr_t x = transformFor(0x60019, 0x60019);
    const cProcessing::ptr_t p = CreateXFormProcessing(x);
    const std::vector<quint8> src = randomPixels(0x60019, 4096, rng);
    std::vector<quint8> got(src.size());
    // This first run has to come before the exchange: it gives the converter the chance to build
    // rows from the old content, which the later run must not use.
    p->Process(src.data(), got.data(), 4096);
    ASSERT_EQ(got, perPixelOracle(*x, src, 4096));
    sxyY white;
    WhitePointFromTemp(6504, white);
    const sxyY primaries[3] = {{0.64f, 0.33f, 1.0f}, {0.21f, 0.71f, 1.0f}, {0.15f, 0.06f, 1.0f}};
    sToneCurve curves[3];
    const float g[1] = {2.2f};
    for (sToneCurve &c : curves)
        buildParametricCurve(c, 1024, 1, g);
    const cProfile::ptr_t wide = cProfile::createRGB(&white, primaries, curves);
    cXForm::ptr_t replacement(
        new cXForm(*CreateTransform(profileOf(6).get(), 0x6001A, wide.get(), 0x6001A, 0, cXForm::BlackPointCompensation)));
    ASSERT_TRUE(replacement->isValid());
    // Both transforms carry the same codes before the exchange, so p, which was chosen for this
    // pair, still fits x afterwards.
    replacement->inputFormat = replacement->outputFormat = 0x60019;
    {
        // The swap and the new generation happen under one lock, so whoever takes the lock next
        // finds both changed together. The inner scope releases it before p runs again.
        std::lock_guard<cXFormContentLock> exchange(xformContentLock());
        x->Swap(*replacement);
        bumpXFormContentGeneration();
    }
    // Recomputed from x, which now holds the wide profile's content; the earlier expectation no
    // longer applies.
    const std::vector<quint8> want = perPixelOracle(*x, src, 4096);
    p->Process(src.data(), got.data(), 4096);
    EXPECT_EQ(got, want);
    // After the swap, replacement holds the old content. If both gave the same bytes, stale rows
    // would go unnoticed and the check before this one would prove nothing.
    EXPECT_NE(want, perPixelOracle(*replacement, src, 4096));
}

namespace {

// A pixel routine that copies and counts its calls.
struct Counted {
    static void routine(const cXForm &, const quint16 *in, quint16 *out)
    {
        ++calls;
        std::memcpy(out, in, 16 * sizeof(quint16));
    }
    static inline int calls = 0;
};

} // namespace

// A row of runs (a colour repeated, then one whose alpha alone differs, then the first again)
// converts as each of its pixels alone, and the pixel routine runs once a run.
TEST(ManagerConverters, RunsOfOnePixelReuseTheirResult)
{
    const quint8 a[4] = {10, 200, 30, 255}, b[4] = {10, 200, 30, 128}, c[4] = {90, 0, 250, 255};
    std::vector<quint8> row;
    // Eight pixels in four runs: a three times, b twice, c once, a twice. b differs from a in
    // alpha alone, so a comparison that skipped alpha would merge the first two runs.
    for (const quint8 *p : {a, a, a, b, b, c, a, a})
        row.insert(row.end(), p, p + 4);
    const int count = int(row.size() / 4);
    for (const auto &[in, out] : std::initializer_list<std::pair<quint32, quint32>>{
             {0x60099, 0x800A1}, {0x60099, 0x4009A}, {0x60C99, 0x60099}, {0x60099, 0x50089}}) {
        SCOPED_TRACE(std::to_string(in) + " -> " + std::to_string(out));
        const cDefCMMProcessing dyn(transformFor(in, out));
        ASSERT_TRUE(dyn.isValid());
        const size_t pb = size_t(pixelBytes(out));
        std::vector<quint8> whole(pb * size_t(count), 0xAB), alone(whole);
        dyn.Process(row.data(), whole.data(), count);
        for (int i = 0; i < count; ++i)
            dyn.Process(row.data() + 4 * i, alone.data() + pb * size_t(i), 1);
        EXPECT_EQ(whole, alone);
    }
    cXForm::ptr_t x = identityFor(0x60099, 0x60099);
    x->pixelRoutine = Counted::routine;
    std::vector<quint8> copy(row.size());
    cDefCMMProcessing(x).Process(row.data(), copy.data(), count);
    EXPECT_EQ(copy, row);
    // One call for each run, not for each distinct colour: the closing run of a is computed again
    // although a was seen at the start, so the count is 4 and not 3.
    EXPECT_EQ(Counted::calls, 4);
}
