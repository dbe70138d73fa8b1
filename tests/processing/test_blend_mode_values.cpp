// The separable blend modes' stored values against each mode's formula in double precision,
// rounded as the destination rounds (integers: the nearest step, halves up; floats: as computed):
// every pair of 8-bit colours, a dense grid of 16-bit and float colours, and a grid of all 81
// type combinations; the portable loops, the SIMD loops (aligned and not) and odd widths; with and
// without opacity and complement; transparent, partial and opaque alphas on both sides.
//
// The inputs are normalised as the kernels normalise them (v × the float nearest 1/255 or
// 1/65535), so the only slack is the single-precision error of the kernel's arithmetic: an integer
// result may take either neighbour only where the exact value lies within a hair of a half step.

#include "blend_mode_references.h"
#include "formula_check_support.h"
#include "kernel_test_support.h"
#include "separable_twin_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;
using namespace BlendReference;

namespace {

struct ModeFormula
{
    const char* stem;  // as in separableModes
    RefFn ref;
    bool stepped = false;  // the blend value jumps: either side of the step is right at the step
};

const ModeFormula formulas[] = {
    {"Darken", darkenRef},           {"Multiply", multiplyRef},         {"ColorBurn", burnRef},
    {"LinearBurn", linearBurnRef},   {"Lighten", lightenRef},           {"Screen", screenRef},
    {"ColorDodge", dodgeRef},        {"Plus", plusRef},                 {"Overlay", overlayRef},
    {"SoftLight", softLightRef},     {"HardLight", hardLightRef},       {"VividLight", vividLightRef},
    {"LinearLight", linearLightRef}, {"PinLight", pinLightRef},         {"HardMix", hardMixRef, true},
    {"Difference", differenceRef},   {"Exclusion", exclusionRef},       {"Subtract", subtractRef},
    {"Divide", divideRef},           {"PlusAb", plusAbRef},
};

const SeparableMode& kernelOf(const ModeFormula& f)
{
    for (const SeparableMode& m : separableModes)
        if (std::string(m.name) == f.stem)
            return m;
    ADD_FAILURE() << "no kernel " << f.stem;
    return separableModes[0];
}

// The composite colour in unit values (the layer over the backdrop), or -1 where the union alpha
// is 0. With the complement flag the caller passes the complemented colours and complements the
// stored result back.
double formulaValue(RefFn f, double cb, double ab, double cs, double as, double dx, double dy)
{
    return sourceOverValue(cb, ab, cs, as, f(clamp01(cb + dx), clamp01(cs + dy)));
}

template <typename D> bool matchesFormula(const ModeFormula& m, D got, double cb, double ab, double cs, double as,
                                          bool complement)
{
    const double h = m.stepped ? 1e-6 : 0.0;
    for (double dx : {0.0, -h, h})
        for (double dy : {0.0, -h, h})
            if (storedAs(got, formulaValue(m.ref, cb, ab, cs, as, dx, dy), complement))
                return true;
    return false;
}

// A transparent result keeps the backdrop converted; with the flag an integer destination gets the
// complement of the converted complement. A float one may lose the low bits of 1 − (1 − v).
template <typename Dst, typename X1> bool keptBackdrop(Dst got, X1 x1, bool complement)
{
    if constexpr (std::is_same_v<Dst, float>)
        return sameSample(got, conv<Dst>(x1, Rounding::HalfUp)) ||
               (complement && std::fabs(double(got) - double(conv<Dst>(x1, Rounding::HalfUp))) <= 2e-7);
    else
        return sameSample(got, complement ? inv(conv<Dst>(inv(x1), Rounding::HalfUp))
                                          : conv<Dst>(x1, Rounding::HalfUp));
}

// Runs the kernel over `ops` block by block and checks every element; stops at the first fault.
template <int D, int X1, int X2, int A2>
bool checkRun(const ModeFormula& m, const std::vector<Operands<S<X1>, S<X2>, S<A2>>>& ops, const Layout& lay,
              float opacity, bool complement)
{
    auto k = madeTwin(kernelOf(m), lay.simd, D, X1, X2, A2, opacity, complement);
    if (!k) {
        ADD_FAILURE() << m.stem << " no kernel";
        return false;
    }
    const double o = std::min(1.0, std::max(0.0, double(opacity)));
    const int perBlock = lay.elements();
    for (size_t first = 0; first < ops.size(); first += perBlock) {
        TileBuffer<S<X1>> x1(lay.misalign), a1(lay.misalign);
        TileBuffer<S<X2>> x2(lay.misalign);
        TileBuffer<S<A2>> a2(lay.misalign);
        TileBuffer<S<D>> dst(lay.misalign);
        const int count = int(std::min<size_t>(perBlock, ops.size() - first));
        auto at = [&](int i) { return lay.at(i); };
        for (int i = 0; i < count; ++i) {
            const auto& e = ops[first + i];
            x1[at(i)] = e.x1, a1[at(i)] = e.a1, x2[at(i)] = e.x2, a2[at(i)] = e.a2;
        }
        const ISize size = lay.size();
        k->process(dst.tile, x1.tile, a1.tile, x2.tile, a2.tile, &size, 0);
        for (int i = 0; i < count; ++i) {
            const auto& e = ops[first + i];
            const S<D> got = dst[at(i)];
            // The flag complements colours as stored, before they are normalised.
            const double cb = unitOf(complement ? inv(e.x1) : e.x1), cs = unitOf(complement ? inv(e.x2) : e.x2);
            const double ab = unitOf(e.a1), as = unitOf(e.a2) * o;
            bool ok;
            if (as + ab - as * ab == 0.0) {
                ok = keptBackdrop(got, e.x1, complement);
            } else {
                ok = matchesFormula(m, got, cb, ab, cs, as, complement);
            }
            if (!ok) {
                const double r = formulaValue(m.ref, cb, ab, cs, as, 0, 0);
                ADD_FAILURE() << m.stem << " <" << typeName<D>() << "," << typeName<X1>() << "," << typeName<X2>()
                              << "," << typeName<A2>() << "> " << lay.name << " opacity " << opacity << " complement "
                              << complement << ": x1 " << show(e.x1) << " a1 " << show(e.a1) << " x2 " << show(e.x2)
                              << " a2 " << show(e.a2) << " got " << show(got) << " want "
                              << (complement ? 1.0 - r : r) * double(full<S<D>>());
                return false;
            }
        }
    }
    return true;
}

template <int D, int X1, int X2, int A2>
void checkAllLayouts(const ModeFormula& m, const std::vector<Operands<S<X1>, S<X2>, S<A2>>>& ops,
                     std::initializer_list<float> opacities, std::initializer_list<bool> complements)
{
    for (const Layout& lay : layouts)
        for (float opacity : opacities)
            for (bool complement : complements)
                if (!checkRun<D, X1, X2, A2>(m, ops, lay, opacity, complement))
                    return;
}

// All 65 536 8-bit colour pairs, opaque, under a partial layer and under partial alphas, the
// latter also at opacity 0 and above 1 (taken as 1).
TEST(BlendModeValues, EveryEightBitPair)
{
    const auto bytes = everyByte();
    const auto opaque = pairs<uint8_t, uint8_t, uint8_t>(bytes, bytes, {255}, {255});
    const auto partial = pairs<uint8_t, uint8_t, uint8_t>(bytes, bytes, {255, 128}, {77, 254});
    for (const ModeFormula& m : formulas) {
        checkAllLayouts<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(m, opaque, {1.0f, 0.6f}, {false, true});
        checkAllLayouts<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(m, partial, {1.0f, 0.0f, 1.5f}, {false});
    }
}

// Every 16-bit colour as backdrop and as layer, against the edges, the middle and one odd value,
// opaque, through the portable loop and the whole-tile row.
TEST(BlendModeValues, EverySixteenBitColourAgainstEdges)
{
    std::vector<uint16_t> every(65536);
    for (int i = 0; i < 65536; ++i)
        every[i] = uint16_t(i);
    const std::vector<uint16_t> edges{0, 1, 32767, 32768, 65534, 65535, 12345};
    const std::vector<uint16_t> opaque{65535};
    auto ops = pairs<uint16_t, uint16_t, uint16_t>(every, edges, opaque, opaque);
    const auto mirrored = pairs<uint16_t, uint16_t, uint16_t>(edges, every, opaque, opaque);
    ops.insert(ops.end(), mirrored.begin(), mirrored.end());
    for (const ModeFormula& m : formulas)
        for (const Layout& lay : {layouts[0], layouts[5]})
            for (bool complement : {false, true})
                if (!checkRun<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(m, ops, lay, 1.0f, complement))
                    break;
}

TEST(BlendModeValues, SixteenBitAndFloatGrids)
{
    const auto u16 = colourGrid<uint16_t>(120);
    const auto f32 = colourGrid<float>(120);
    const auto p16 = pairs<uint16_t, uint16_t, uint16_t>(u16, u16, alphaSteps<uint16_t>(), alphaSteps<uint16_t>());
    const auto pf = pairs<float, float, float>(f32, f32, alphaSteps<float>(), alphaSteps<float>());
    for (const ModeFormula& m : formulas) {
        checkAllLayouts<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(m, p16, {1.0f, 0.6f}, {false, true});
        checkAllLayouts<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(m, pf, {1.0f, 0.6f}, {false, true});
    }
}

template <int D, int X1, int X2, int A2> void checkCombination()
{
    const auto ops = pairs<S<X1>, S<X2>, S<A2>>(colourGrid<S<X1>>(16), colourGrid<S<X2>>(16), alphaSteps<S<X1>>(),
                                                alphaSteps<S<A2>>());
    for (const ModeFormula& m : formulas)
        checkAllLayouts<D, X1, X2, A2>(m, ops, {1.0f, 0.6f}, {false, true});
}

template <int D> void checkCombinationsInto()
{
    forEachSourceCombination([](auto x1, auto x2, auto a2) { checkCombination<D, x1(), x2(), a2()>(); });
}

TEST(BlendModeValues, EveryTypeCombinationIntoEightBit) { checkCombinationsInto<ChannelU8>(); }
TEST(BlendModeValues, EveryTypeCombinationIntoSixteenBit) { checkCombinationsInto<ChannelU16>(); }
TEST(BlendModeValues, EveryTypeCombinationIntoFloat) { checkCombinationsInto<ChannelF32>(); }

} // namespace
