// The masked interpolation of two colour–alpha pairs and its factory: the creation state and
// refusal of unsupported types, the classification, the worked values, and every instance
// against a model of the fixed-point formula on random tiles.

#include "kernel_test_support.h"

#include "processing/DataProcessing_ipol5.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <optional>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// ---- the model, from the formula ----

template <typename T> uint32_t to16(T v)
{
    return conv<uint16_t>(v, Rounding::HalfUp);
}

// The product is rounded in the source type before it is widened. In 8 bits, 200 under alpha 100
// gives 78, then 78·257 = 20046, where a 16-bit product would give about 20157. The kernel's
// results carry this loss, so the order matters.
template <typename T> uint32_t premul16(T x, T a)
{
    return to16(mul<T>(x, a));
}

// Mixes the two alphas at weight w in a precision set by their types: float when both are float,
// 16 bits when either is 16-bit, otherwise 8 bits. A float alpha paired with an 8-bit one is thus
// reduced to 8 bits. The result is on the 65535 scale in each case.
template <typename A1, typename A2> uint32_t alpha16(A1 a1, A2 a2, uint32_t w)
{
    constexpr bool f1 = std::is_same_v<A1, float>, f2 = std::is_same_v<A2, float>;
    constexpr bool any16 = std::is_same_v<A1, uint16_t> || std::is_same_v<A2, uint16_t>;
    if constexpr (f1 && f2) {
        const float h = float(w) * k16();
        const float left = (1.0f - h) * a1;
        const float right = a2 * h;
        return to16(left + right);
    } else if constexpr (any16) {
        const uint64_t b1 = conv<uint16_t>(a1, Rounding::HalfUp), b2 = conv<uint16_t>(a2, Rounding::HalfUp);
        return uint32_t((b1 * (65535 - w) + b2 * w + 32767) / 65535);
    } else {
        const uint64_t b1 = conv<uint8_t>(a1, Rounding::HalfUp), b2 = conv<uint8_t>(a2, Rounding::HalfUp);
        // Brings the weight down to 8 bits: 32896 becomes 128, while 32768 becomes 127.
        const uint64_t h = (w + 127) / 257;
        // The division by 255 comes first and truncates, so the result is an 8-bit step times 257.
        // Alphas 100 and 255 at h = 128 give 178, then 45746.
        return uint32_t(((255 - h) * b1 + h * b2 + 127) / 255 * 257);
    }
}

// The early returns are ordered and their order is part of the result: mask 0, full weight, alpha
// 2 zero, alpha 1 zero. They convert the colour straight to D, without the loss of premultiplying
// and dividing back.
template <typename D, typename T1, typename T2, typename Mk>
D ipol5Model(float opacity, T1 x1, T1 a1, T2 x2, T2 a2, Mk m)
{
    if (m == Mk(0))
        return conv<D>(x1, Rounding::HalfUp);
    const uint64_t o = to16(std::min(1.0f, std::max(0.0f, opacity)));
    // Adding 32767 before dividing rounds to nearest; 65535 is odd, so there are no ties.
    const uint64_t w = (to16(m) * o + 32767) / 65535;
    // Only an exact full weight counts. It is tested before the alphas, so colour 2 is taken here
    // even where its alpha is 0.
    if (w == 65535)
        return conv<D>(x2, Rounding::HalfUp);
    if (a2 == T2(0))
        return conv<D>(x1, Rounding::HalfUp);
    // Reached only when alpha 2 is not 0, so two zero alphas keep colour 1. The weight is not
    // consulted.
    if (a1 == T1(0))
        return conv<D>(x2, Rounding::HalfUp);
    const uint64_t p = (premul16(x1, a1) * (65535 - w) + premul16(x2, a2) * w + 32767) / 65535;
    const uint64_t a = alpha16(a1, a2, uint32_t(w));
    if (a == 0)
        return conv<D>(x1, Rounding::HalfUp);
    // The quotient is truncated, not rounded. Colour and alpha are rounded separately, so p can
    // exceed a, and the cap keeps the result from wrapping in 16 bits.
    const uint16_t r = uint16_t(std::min<uint64_t>(p * 65535 / a, 65535));
    return conv<D>(r, Rounding::HalfUp);
}

template <int D, int C1, int C2, int M> S<D> one(float op, S<C1> x1, S<C1> a1, S<C2> x2, S<C2> a2, S<M> m)
{
    DataProcessing_ipol5<D, C1, C2, M> k;
    k.setOpacity(op);
    // The sentinel makes a pixel that process did not write stand out from the expected value.
    S<D> d = sentinel<S<D>>();
    const ISize size(1, 1);
    k.process(&d, &x1, &a1, &x2, &a2, &m, &size, 0);
    return d;
}

TEST(Ipol5Kernel, FactoryMakesEveryCombinationAndRefusesOthers)
{
    for (int i = 0; i < 81; ++i) {
        const int d = comboCode(i, 0, 4), a = comboCode(i, 1, 4), b = comboCode(i, 2, 4), m = comboCode(i, 3, 4);
        auto k = createIpol5Processing(d, a, b, m);
        ASSERT_TRUE(k);
        EXPECT_EQ(k->refCount(), 1);
        EXPECT_EQ(k->opacity, 1.0f);
        EXPECT_FALSE(k->classifiesEveryTile());
        // Arguments run destination, colour 1, alpha 1, colour 2, alpha 2, mask; each colour
        // shares its type with its alpha, and positions past the mask report 0.
        const int want[] = {d, a, a, b, b, m, 0, 0};
        for (int arg = 0; arg < 8; ++arg)
            EXPECT_EQ(k->argumentType(arg), want[arg]) << arg;
        EXPECT_EQ(k->argumentType(-1), 0);
    }
    // Float destination, 16-bit pair 1, 8-bit pair 2, 16-bit mask.
    auto k = createIpol5Processing(ChannelF32, ChannelU16, ChannelU8, ChannelU16);
    EXPECT_NE((dynamic_cast<DataProcessing_ipol5<ChannelF32, ChannelU16, ChannelU8, ChannelU16>*>(k.get())), nullptr);

    // A Qt message handler is a plain function pointer, so the lambda cannot capture and needs a
    // static list. Clearing it keeps a repeated run from seeing old messages.
    static QStringList messages;
    messages.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& c, const QString& m) {
        if (type == QtCriticalMsg && QString::fromLatin1(c.category) == "lib.ds")
            messages << m;
    });
    EXPECT_FALSE(createIpol5Processing(ChannelU8, ChannelU8, ChannelU8, ChannelF64));
    EXPECT_FALSE(createIpol5Processing(ChannelU8, 2, ChannelU8, ChannelU8));
    EXPECT_FALSE(createIpol5Processing(0, ChannelU8, ChannelU8, ChannelU8));
    // The old handler goes back before the ASSERT, which may leave the function early.
    qInstallMessageHandler(previous);
    ASSERT_EQ(messages.size(), 3);
    // The text holds the first three types only, so a refused mask type prints three supported
    // codes.
    EXPECT_EQ(messages[0], "( -1, -1, -1 ) unsupported parameters type\n");
    EXPECT_EQ(messages[1], "( -1, 2, -1 ) unsupported parameters type\n");
    EXPECT_EQ(messages[2], "( 0, -1, -1 ) unsupported parameters type\n");
}

TEST(Ipol5Kernel, WorkedValues)
{
    // Mask 128 gives w = 32896. The premultiplied colours 20046 and 12850 mix to 16434, the alphas
    // to 45746; 16434·65535/45746 = 23543, which is 91.6 in 8 bits.
    EXPECT_EQ((one<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(1.0f, 200, 100, 50, 255, 128)), 92);
    EXPECT_EQ((one<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(1.0f, 200, 255, 50, 255, 128)), 125);
    EXPECT_EQ((one<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0.5f, 200, 255, 50, 255, 255)), 125);
    EXPECT_EQ((one<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0.0f, 200, 100, 50, 255, 255)),
              199);  // weight 0, yet premultiplied
    // The opacity becomes 65469, short of full weight, so this goes through the whole formula and
    // still arrives at 50.
    EXPECT_EQ((one<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0.999f, 200, 100, 50, 255, 255)), 50);
    EXPECT_EQ((one<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(1.0f, 40000, 65535, 1000, 32768, 32768)), 27000);
    // Mask 0.5 becomes 32768, and the truncated quotient is 32767; 32767/65535 lies just under one
    // half.
    EXPECT_NEAR((one<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(1.0f, 0.8f, 1.0f, 0.2f, 1.0f, 0.5f)), 0.49999237f,
                2e-8f);
    // Mask 0 keeps colour 1 even with nothing under it; alpha 1 zero takes colour 2 at weight 0.
    EXPECT_EQ((one<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(1.0f, 200, 0, 50, 255, 0)), 200);
    EXPECT_EQ((one<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0.0f, 200, 0, 50, 9, 255)), 50);
    // An opacity above 1 counts as 1 rather than running the weight past full scale.
    EXPECT_EQ((one<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(1.7f, 200, 100, 50, 255, 128)), 92);
    // Alphas too small for the fixed point on both sides keep colour 1 instead of dividing by 0.
    EXPECT_EQ((one<ChannelU8, ChannelF32, ChannelF32, ChannelU8>(1.0f, 0.7f, 1e-7f, 0.2f, 1e-7f, 128)), 179);
}

TEST(Ipol5Kernel, ClassifySettlesUniformBlocks)
{
    // A null pointer says that the operand varies over the block. Result 1 settles the block as
    // colour 1 and 3 as colour 2; −1 comes back when all five are uniform yet no shortcut applies,
    // 0 when the block needs the per-element loop.
    DataProcessing_ipol5<ChannelU8, ChannelU8, ChannelU8, ChannelU8> k;
    const uint8_t zero = 0, full = 255, mid = 90, c = 40, c2 = 41;
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr, nullptr, &zero), 1);
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr, nullptr, &full), 3);
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr, &zero, &mid), 1);
    EXPECT_EQ(k.classify(nullptr, &zero, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(k.classify(nullptr, &mid, &c, &mid, &mid), 0);  // colour 1 varies
    EXPECT_EQ(k.classify(&c, nullptr, &c, nullptr, nullptr), 1);  // equal colours
    EXPECT_EQ(k.classify(&c, &mid, &c2, &mid, &mid), -1);
    EXPECT_EQ(k.classify(&c, &mid, &c2, nullptr, &mid), 0);
    k.setOpacity(0.999f);
    EXPECT_EQ(k.classify(&c, &mid, &c2, &mid, &full), -1);  // not exactly 1: no shortcut
    // Colours compare in the destination type: 0.5 and 0.5002 both give 128.
    DataProcessing_ipol5<ChannelU8, ChannelF32, ChannelF32, ChannelU8> kf;
    // In 8 bits these are 127.5, 127.55 and 130.05, so the first two meet at 128 and the third
    // does not.
    const float f1 = 0.5f, f2 = 0.5002f, f3 = 0.51f;
    EXPECT_EQ(kf.classify(&f1, nullptr, &f2, nullptr, nullptr), 1);
    EXPECT_EQ(kf.classify(&f1, nullptr, &f3, nullptr, nullptr), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DataProcessing_ipol5<ChannelF32, ChannelF32, ChannelF32, ChannelU8> kn;
    EXPECT_EQ(kn.classify(&nan, nullptr, &nan, nullptr, nullptr), 0);  // NaN never matches
}

template <int D, int C1, int C2, int M> void checkInstance(std::mt19937& rng)
{
    using Dst = S<D>;
    TileBuffer<S<C1>> x1, a1;
    TileBuffer<S<C2>> x2, a2;
    TileBuffer<S<M>> m;
    fillAllRandom(rng, Range::Nominal, x1, a1, x2, a2, m);
    // At opacity 1 the weight equals the 16-bit mask and can reach 65535. At 0.6 it stops at
    // 39321, so the full-weight return is out of reach and the rounding of mask times opacity is
    // tested.
    for (float op : {1.0f, 0.6f}) {
        DataProcessing_ipol5<D, C1, C2, M> k;
        k.setOpacity(op);
        for (const Block& b : testBlocks()) {
            const std::string what = kernelName<D, C1, C2, M>("ipol5") + " op " + std::to_string(op);
            const bool ok = checkBlock<Dst>(
                b, what,
                [&](Dst* d, const S<C1>* u, const S<C1>* ua, const S<C2>* v, const S<C2>* va, const S<M>* w,
                    const ISize* sz) { k.process(d, u, ua, v, va, w, sz, 0); },
                [&](int i, const S<C1>* u, const S<C1>* ua, const S<C2>* v, const S<C2>* va, const S<M>* w) {
                    return ipol5Model<Dst>(op, u[i], ua[i], v[i], va[i], w[i]);
                },
                x1, a1, x2, a2, m);
            if (!ok)
                return;
        }
    }
}

TEST(Ipol5Kernel, EveryInstanceMatchesTheFormula)
{
    // The fixed seed makes failures repeatable; the generator runs on from one instance to the
    // next, so an instance's data depends on those before it.
    std::mt19937 rng(55);
    forEachIndex<81>([&](auto index) {
        constexpr int i = decltype(index)::value;
        checkInstance<comboCode(i, 0, 4), comboCode(i, 1, 4), comboCode(i, 2, 4), comboCode(i, 3, 4)>(rng);
    });
}

} // namespace
