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

// A sample as the kernels read it, in unit values.
template <typename T> double unitOf(T v)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return double(float(v) * k8());
    else if constexpr (std::is_same_v<T, uint16_t>)
        return double(float(v) * k16());
    else
        return double(v);
}

// The composite colour in unit values (the layer over the backdrop), or -1 where the union alpha
// is 0. With the complement flag the caller passes the complemented colours and complements the
// stored result back.
double formulaValue(RefFn f, double cb, double ab, double cs, double as, double dx, double dy)
{
    const double ar = as + ab - as * ab;
    if (ar == 0.0)
        return -1.0;
    const double n = cs * as * (1.0 - ab) + cb * ab * (1.0 - as) + as * ab * f(clamp01(cb + dx), clamp01(cs + dy));
    return std::min(1.0, n / ar);
}

// Whether the stored `got` is the formula's value `r` rounded to D, allowing the other neighbour
// only within a hair of a half step.
template <typename D> bool storedAs(D got, double r, bool complement)
{
    if constexpr (std::is_same_v<D, float>) {
        const double want = complement ? 1.0 - r : r;
        return std::fabs(double(got) - want) <= 2e-6;
    } else {
        const double max = full<D>();
        const double e = r * max;
        const double hair = max * 2e-6;
        for (double v : {e, e - hair, e + hair}) {
            const double stored = std::floor(v + 0.5);
            if ((complement ? max - stored : stored) == double(got))
                return true;
        }
        return false;
    }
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
        return sameSample(got, complement ? inv(conv<Dst>(inv(x1), Rounding::HalfUp)) : conv<Dst>(x1, Rounding::HalfUp));
}

// One element's operands as stored.
template <typename X1, typename X2, typename A2> struct Operands
{
    X1 x1, a1;
    X2 x2;
    A2 a2;
};

// How a run lays out its elements: blocks `width` wide in 64-element rows, starting `misalign`
// elements past an aligned address, by a kernel made with or without SIMD.
struct Layout
{
    const char* name;
    bool simd;
    int width;
    int misalign;
};

const Layout layouts[] = {
    {"portable", false, 64, 0},
    {"simd", true, 64, 0},
    {"simd unaligned", true, 64, 1},
    {"simd odd width", true, 37, 0},
    {"simd 48 wide", true, 48, 3},
};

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
    const int perBlock = lay.width * 64;
    for (size_t first = 0; first < ops.size(); first += perBlock) {
        TileBuffer<S<X1>> x1(lay.misalign), a1(lay.misalign);
        TileBuffer<S<X2>> x2(lay.misalign);
        TileBuffer<S<A2>> a2(lay.misalign);
        TileBuffer<S<D>> dst(lay.misalign);
        const int count = int(std::min<size_t>(perBlock, ops.size() - first));
        auto at = [&](int i) { return (i / lay.width) * 64 + i % lay.width; };
        for (int i = 0; i < count; ++i) {
            const auto& e = ops[first + i];
            x1[at(i)] = e.x1, a1[at(i)] = e.a1, x2[at(i)] = e.x2, a2[at(i)] = e.a2;
        }
        const ISize size(lay.width, 64);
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

// Every colour pair of the two lists under every alpha pair of the two lists.
template <typename X1, typename X2, typename A2>
std::vector<Operands<X1, X2, A2>> pairs(const std::vector<X1>& colours1, const std::vector<X2>& colours2,
                                        const std::vector<X1>& alphas1, const std::vector<A2>& alphas2)
{
    std::vector<Operands<X1, X2, A2>> v;
    v.reserve(colours1.size() * colours2.size() * alphas1.size() * alphas2.size());
    for (X1 a1 : alphas1)
        for (A2 a2 : alphas2)
            for (X1 c1 : colours1)
                for (X2 c2 : colours2)
                    v.push_back({c1, a1, c2, a2});
    return v;
}

template <typename T> std::vector<T> alphaSteps()
{
    if constexpr (std::is_same_v<T, float>)
        return {0.0f, 0.3f, 1.0f};
    else
        return {0, T(full<T>() / 3), full<T>()};
}

// Colours of a type: the edges, the middle and its neighbours, and `steps` even steps between.
template <typename T> std::vector<T> colourGrid(int steps)
{
    std::vector<T> v;
    if constexpr (std::is_same_v<T, float>) {
        for (float f : {0.0f, 1.0f, 0.5f, 0.25f, 0.75f, 1.0f / 255, 254.0f / 255, 0x1p-24f, 1.0f - 0x1p-24f,
                        std::nextafter(0.5f, 0.0f), std::nextafter(0.5f, 1.0f)})
            v.push_back(f);
        for (int i = 1; i < steps; ++i)
            v.push_back(float(i) / float(steps));
    } else {
        const int max = full<T>();
        for (int e : {0, 1, 2, max / 2, max / 2 + 1, max / 4, (3 * max) / 4, max - 2, max - 1, max})
            v.push_back(T(e));
        for (int i = 1; i < steps; ++i)
            v.push_back(T((int64_t(max) * i + steps / 2) / steps));
    }
    return v;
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

std::vector<uint8_t> everyByte()
{
    std::vector<uint8_t> v(256);
    for (int i = 0; i < 256; ++i)
        v[i] = uint8_t(i);
    return v;
}

// All 65 536 8-bit colour pairs, opaque, under a partial layer and under partial alphas.
TEST(BlendModeValues, EveryEightBitPair)
{
    const auto bytes = everyByte();
    const auto opaque = pairs<uint8_t, uint8_t, uint8_t>(bytes, bytes, {255}, {255});
    const auto partial = pairs<uint8_t, uint8_t, uint8_t>(bytes, bytes, {255, 128}, {77, 254});
    for (const ModeFormula& m : formulas) {
        checkAllLayouts<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(m, opaque, {1.0f, 0.6f}, {false, true});
        checkAllLayouts<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(m, partial, {1.0f}, {false});
    }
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

template <int D, int X1, int X2> void checkCombinationsOverA2()
{
    checkCombination<D, X1, X2, ChannelU8>();
    checkCombination<D, X1, X2, ChannelU16>();
    checkCombination<D, X1, X2, ChannelF32>();
}

template <int D, int X1> void checkCombinationsOverX2()
{
    checkCombinationsOverA2<D, X1, ChannelU8>();
    checkCombinationsOverA2<D, X1, ChannelU16>();
    checkCombinationsOverA2<D, X1, ChannelF32>();
}

template <int D> void checkCombinationsOverX1()
{
    checkCombinationsOverX2<D, ChannelU8>();
    checkCombinationsOverX2<D, ChannelU16>();
    checkCombinationsOverX2<D, ChannelF32>();
}

TEST(BlendModeValues, EveryTypeCombinationIntoEightBit) { checkCombinationsOverX1<ChannelU8>(); }
TEST(BlendModeValues, EveryTypeCombinationIntoSixteenBit) { checkCombinationsOverX1<ChannelU16>(); }
TEST(BlendModeValues, EveryTypeCombinationIntoFloat) { checkCombinationsOverX1<ChannelF32>(); }

} // namespace
