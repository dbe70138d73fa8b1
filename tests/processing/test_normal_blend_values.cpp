// The normal blend's stored values against source-over in double precision, case by case:
// (c1·αb·(1 − αs) + c2·αs) / (αs + αb − αs·αb), and over an opaque backdrop the interpolation
// c1·(1 − w) + c2·w, each rounded to the destination's nearest step. Every 8-bit pair, dense
// 16-bit and float grids, the source-over cases in all 81 type combinations; portable and SIMD
// loops, aligned and not, odd widths; one channel and several at once, with the union alpha
// where the kernel gives it on the way.
//
// The source alphas are those the cases lay down: the mask times the opacity per pixel, the mask
// alone at full opacity, the opacity quantised to the mask's type times a uniform mask, and for
// the interpolations the weight mask × opacity taken to the nearest step of the type.

#include "formula_check_support.h"
#include "kernel_test_support.h"

#include "processing/BaseDataProcessing.h"
#include "processing/ProcessingFactories.h"
#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

enum class Case { OverOpacity, Over, OverConst, Lerp, LerpConst, LerpOpacity };

const char* caseName(Case c)
{
    static const char* const names[] = {"OverOpacity", "Over", "OverConst", "Lerp", "LerpConst", "LerpOpacity"};
    return names[int(c)];
}

bool isLerp(Case c)
{
    return c == Case::Lerp || c == Case::LerpConst || c == Case::LerpOpacity;
}

// The opacity of a case: the over and interpolation cases with full opacity take the mask alone.
float opacityOf(Case c)
{
    return c == Case::Over || c == Case::Lerp ? 1.0f : 0.6f;
}

// Runs one block of `count` operands in the case and checks it; the uniform mask of the constant
// cases is ops[0].a2 (the caller makes every a2 equal).
template <int D, int X1, int X2, int A2>
bool checkBlock(Case c, const std::vector<Operands<S<X1>, S<X2>, S<A2>>>& ops, size_t first, const Layout& lay,
                int channels)
{
    using Dst = S<D>;
    SimdCap cap(lay.simd ? -1 : 0);
    auto k = createBlendProcessing(D, X1, X2, A2);
    const float o = opacityOf(c);
    k->setOpacity(o);
    const int count = int(std::min<size_t>(size_t(lay.elements()), ops.size() - first));
    TileBuffer<S<X1>> x1(lay.misalign), a1(lay.misalign);
    TileBuffer<S<X2>> x2(lay.misalign);
    TileBuffer<S<A2>> a2(lay.misalign);
    std::vector<TileBuffer<Dst>> dst;
    for (int i = 0; i < channels; ++i)
        dst.emplace_back(lay.misalign);
    auto at = [&](int i) { return lay.at(i); };
    for (int i = 0; i < lay.elements(); ++i) {
        const auto& e = ops[first + std::min(i, count - 1)];
        x1[at(i)] = e.x1, a1[at(i)] = e.a1, x2[at(i)] = e.x2, a2[at(i)] = e.a2;
    }
    const S<X1> fullX1 = full<S<X1>>();
    const S<A2> mask = ops[first].a2;
    const bool constant = c == Case::OverConst || c == Case::LerpConst;
    if (c != Case::OverOpacity)
        k->classify(nullptr, isLerp(c) ? &fullX1 : nullptr, nullptr, constant ? &mask : nullptr);
    const ISize size = lay.size();
    TileBuffer<S<X1>> unionAlpha(lay.misalign);
    bool withUnion = false;
    if (channels == 1) {
        k->process(dst[0].tile, x1.tile, a1.tile, x2.tile, a2.tile, &size, 0);
    } else {
        std::vector<void*> d;
        std::vector<const void*> u(channels, x1.tile), l(channels, x2.tile);
        for (auto& b : dst)
            d.push_back(b.tile);
        // Several channels may also give the union alpha on the way, where the kernel can.
        withUnion = k->processChannelsWithUnion(channels, d.data(), u.data(), a1.tile, l.data(), a2.tile, &size, 0,
                                                unionAlpha.tile, o);
        if (!withUnion)
            k->processChannels(channels, d.data(), u.data(), a1.tile, l.data(), a2.tile, &size, 0);
    }

    for (int i = 0; i < count; ++i) {
        const auto& e = ops[first + i];
        const double c1 = exactFraction(e.x1), c2 = exactFraction(e.x2), ab = exactFraction(e.a1);
        double as = exactFraction(e.a2) * o;
        if (c == Case::OverConst)
            as = std::is_same_v<S<A2>, float> ? double(o) * e.a2
                                              : nearestStep<S<A2>>(nearestStep<S<A2>>(o) * exactFraction(e.a2));
        if (isLerp(c) && c != Case::Lerp)
            as = nearestStep<S<X1>>(nearestStep<S<X1>>(o) * exactFraction(e.a2));
        const double u = isLerp(c) ? 1.0 : as + ab - as * ab;
        // The union is the alpha blend's: the mask scaled per element by the opacity as set.
        const double m = exactFraction(e.a2) * o;
        if (withUnion && !storedAs(unionAlpha[at(i)], ab + m - ab * m, false)) {
            ADD_FAILURE() << caseName(c) << " union " << lay.name << ": a1 " << show(e.a1) << " a2 " << show(e.a2)
                          << " got " << show(unionAlpha[at(i)]) << " want " << (ab + m - ab * m) * 255.0;
            return false;
        }
        for (int ch = 0; ch < channels; ++ch) {
            const Dst got = dst[ch][at(i)];
            bool ok;
            if (u == 0.0)  // the SIMD loops convert a float backdrop with halves to even
                ok = sameSample(got, conv<Dst>(e.x1, Rounding::HalfUp)) ||
                     (lay.simd && sameSample(got, conv<Dst>(e.x1, Rounding::NearestEven)));
            else
                ok = storedAs(got, (c1 * (isLerp(c) ? 1.0 : ab) * (1.0 - as) + c2 * as) / u, false);
            if (!ok) {
                ADD_FAILURE() << caseName(c) << " <" << typeName<D>() << "," << typeName<X1>() << ","
                              << typeName<X2>() << "," << typeName<A2>() << "> " << lay.name << " channels "
                              << channels << ": x1 " << show(e.x1) << " a1 " << show(e.a1) << " x2 " << show(e.x2)
                              << " a2 " << show(e.a2) << " got " << show(got) << " want "
                              << (c1 * (isLerp(c) ? 1.0 : ab) * (1.0 - as) + c2 * as) / u * double(full<Dst>());
                return false;
            }
        }
    }
    return true;
}

// The operands of a case: the interpolations over an opaque backdrop, the constant cases under
// one mask per block.
template <typename X1, typename X2, typename A2>
std::vector<Operands<X1, X2, A2>> operandsOf(Case c, const std::vector<X1>& c1, const std::vector<X2>& c2)
{
    const std::vector<X1> backdropAlphas = isLerp(c) ? std::vector<X1>{full<X1>()} : alphaSteps<X1>();
    return pairs<X1, X2, A2>(c1, c2, backdropAlphas, alphaSteps<A2>());
}

template <int D, int X1, int X2, int A2>
void checkCase(Case c, const std::vector<S<X1>>& c1, const std::vector<S<X2>>& c2,
               std::initializer_list<int> channelCounts = {1})
{
    const auto ops = operandsOf<S<X1>, S<X2>, S<A2>>(c, c1, c2);
    // The lists run mask by mask; a block never mixes masks, so the constant cases see one.
    const size_t perMask = ops.size() / alphaSteps<S<A2>>().size();
    for (const Layout& lay : layouts)
        for (int channels : channelCounts)
            for (size_t start = 0; start < ops.size(); start += perMask) {
                const std::vector<Operands<S<X1>, S<X2>, S<A2>>> slice(ops.begin() + start,
                                                                       ops.begin() + start + perMask);
                for (size_t first = 0; first < slice.size(); first += size_t(lay.elements()))
                    if (!checkBlock<D, X1, X2, A2>(c, slice, first, lay, channels))
                        return;
            }
}

const Case allCases[] = {Case::OverOpacity, Case::Over,      Case::OverConst,
                         Case::Lerp,        Case::LerpConst, Case::LerpOpacity};

TEST(NormalBlendValues, EveryEightBitPairInEveryCase)
{
    const auto bytes = everyByte();
    for (Case c : allCases)
        checkCase<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(c, bytes, bytes, {1, 3});
}

TEST(NormalBlendValues, SixteenBitAndFloatGridsInEveryCase)
{
    const auto u16 = colourGrid<uint16_t>(150);
    const auto f32 = colourGrid<float>(150);
    for (Case c : allCases) {
        checkCase<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(c, u16, u16);
        checkCase<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(c, f32, f32);
    }
}

template <int D, int X1, int X2, int A2> void checkOverCases()
{
    for (Case c : {Case::OverOpacity, Case::Over, Case::OverConst})
        checkCase<D, X1, X2, A2>(c, colourGrid<S<X1>>(20), colourGrid<S<X2>>(20));
}

TEST(NormalBlendValues, SourceOverInEveryTypeCombination)
{
    forEachSourceCombination([](auto x1, auto x2, auto a2) {
        checkOverCases<ChannelU8, x1(), x2(), a2()>();
        checkOverCases<ChannelU16, x1(), x2(), a2()>();
        checkOverCases<ChannelF32, x1(), x2(), a2()>();
    });
}

} // namespace
