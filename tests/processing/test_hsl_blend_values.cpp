// The whole-colour modes' compositing kernel against source-over in double precision with the
// blended colour handed in: every 8-bit backdrop colour against a grid of blended colours (steps
// of 1/255 and the halves between), 16-bit and float grids, all 81 type combinations; opacity,
// transparent, partial and opaque alphas on both sides, odd widths and unaligned starts, and the
// destination being the backdrop itself.

#include "formula_check_support.h"
#include "kernel_test_support.h"

#include "processing/HslBlend.h"
#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// One case of the cross product of operands and blended colours. The operand tuple is held by
// index, so checkHsl looks it up once to fill the buffers and again to work out the expected
// value.
struct HslOperands
{
    size_t colour;  // index into the x1 × x2 pairs
    float blend;
};

// Blended colours: the 8-bit steps, the halves between them, and the edges.
std::vector<float> blendGrid(int stride)
{
    // The loop below stops short of 510, so 1.0 has to be listed here. 0.5 is 255/510, which the
    // loop meets only if the stride divides 255: 3 does, 7 and 37 do not. 1 − 2^-24 is the largest
    // float below one.
    std::vector<float> v{0.0f, 1.0f, 0.5f, 0x1p-24f, 1.0f - 0x1p-24f};
    // An even i is the 8-bit step i/2 and an odd i a half between two steps: 255 gives 127.5/255.
    // The stride must be odd to visit both kinds, and positive for the loop to end.
    for (int i = 0; i < 510; i += stride)
        v.push_back(float(i) / 510.0f);
    return v;
}

// Runs the kernel over every pairing of ops and blends in one layout, block by block, and returns
// false at the first mismatch so that the caller can stop instead of repeating the failure.
template <int D, int X1, int X2, int A2>
bool checkHsl(const std::vector<Operands<S<X1>, S<X2>, S<A2>>>& ops, const std::vector<float>& blends,
              const Layout& lay, float opacity, bool inPlace)
{
    using Dst = S<D>;
    // Declared before the factory call and alive until return, so the kernel is both created and
    // run under the cap.
    SimdCap cap(lay.simd ? -1 : 0);
    auto k = createHSLProcessing(D, X1, X2, A2);
    k->setOpacity(opacity);
    // The kernel receives the raw opacity, the reference a clamped one. Widening the float itself
    // keeps both on the same number: 0.6f, not the double 0.6.
    const double o = std::min(1.0, std::max(0.0, double(opacity)));
    std::vector<HslOperands> all;
    for (size_t i = 0; i < ops.size(); ++i)
        for (float b : blends)
            all.push_back({i, b});
    const int perBlock = lay.elements();
    // The last block may hold fewer cases than the layout has elements. The kernel still processes
    // the full size, but only the first count elements are compared.
    for (size_t first = 0; first < all.size(); first += perBlock) {
        TileBuffer<S<X1>> x1(lay.misalign), a1(lay.misalign);
        TileBuffer<S<X2>> x2(lay.misalign);
        TileBuffer<S<A2>> a2(lay.misalign);
        TileBuffer<float> x3(lay.misalign);
        TileBuffer<Dst> dst(lay.misalign);
        const int count = int(std::min<size_t>(perBlock, all.size() - first));
        auto at = [&](int i) { return lay.at(i); };
        for (int i = 0; i < count; ++i) {
            const auto& e = ops[all[first + i].colour];
            x1[at(i)] = e.x1, a1[at(i)] = e.a1, x2[at(i)] = e.x2, a2[at(i)] = e.a2, x3[at(i)] = all[first + i].blend;
        }
        const ISize size = lay.size();
        // The compositing writes over the backdrop it reads.
        Dst* out = dst.tile;
        // Only with equal types can x1.tile be assigned to a Dst pointer, hence the compile-time
        // test. For other pairs inPlace has no effect.
        if constexpr (D == X1)
            out = inPlace ? x1.tile : dst.tile;
        k->process(out, x1.tile, a1.tile, x2.tile, a2.tile, x3.tile, &size, 0);
        for (int i = 0; i < count; ++i) {
            // Taken from the operand list and not from x1, which the in-place run has just
            // overwritten.
            const auto& e = ops[all[first + i].colour];
            const float b = all[first + i].blend;
            const Dst got = out[at(i)];
            // A negative r is a marker, not a colour: the destination must then hold the backdrop
            // colour converted with halves up. The opacity enters as a factor on the source alpha.
            const double r = sourceOverValue(unitOf(e.x1), unitOf(e.a1), unitOf(e.x2), unitOf(e.a2) * o, b);
            const bool ok = r < 0.0 ? sameSample(got, conv<Dst>(e.x1, Rounding::HalfUp)) : storedAs(got, r, false);
            if (!ok) {
                ADD_FAILURE() << "<" << typeName<D>() << "," << typeName<X1>() << "," << typeName<X2>() << ","
                              << typeName<A2>() << "> " << lay.name << (inPlace ? " in place" : "") << " opacity "
                              << opacity << ": x1 " << show(e.x1)
                              << " a1 " << show(e.a1) << " x2 " << show(e.x2) << " a2 " << show(e.a2) << " blend "
                              << b << " got " << show(got) << " want " << r * double(full<Dst>());
                return false;
            }
        }
    }
    return true;
}

// Crosses the colours with the alpha steps of both sides, then goes through the layouts, a full
// and a partial opacity, and the in-place run, which is requested only where destination and
// backdrop share a type.
template <int D, int X1, int X2, int A2>
void checkHslEverywhere(const std::vector<S<X1>>& c1, const std::vector<S<X2>>& c2, const std::vector<float>& blends)
{
    const auto ops = pairs<S<X1>, S<X2>, S<A2>>(c1, c2, alphaSteps<S<X1>>(), alphaSteps<S<A2>>());
    for (const Layout& lay : layouts)
        for (float opacity : {1.0f, 0.6f})
            for (bool inPlace : {false, D == X1})
                if (!checkHsl<D, X1, X2, A2>(ops, blends, lay, opacity, inPlace))
                    return;
}

TEST(HslBlendValues, EveryEightBitBackdropOverBlendSteps)
{
    checkHslEverywhere<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(everyByte(), colourGrid<uint8_t>(6), blendGrid(3));
}

TEST(HslBlendValues, SixteenBitAndFloatGrids)
{
    checkHslEverywhere<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(colourGrid<uint16_t>(60),
                                                                       colourGrid<uint16_t>(8), blendGrid(7));
    checkHslEverywhere<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(colourGrid<float>(60), colourGrid<float>(8),
                                                                       blendGrid(7));
}

TEST(HslBlendValues, EveryTypeCombination)
{
    // The parameters carry their channel code in their type, so x1() is a constant expression and
    // can be a template argument. The three destinations are spelled out for each combination of
    // sources.
    forEachSourceCombination([](auto x1, auto x2, auto a2) {
        const auto blends = blendGrid(37);
        checkHslEverywhere<ChannelU8, x1(), x2(), a2()>(colourGrid<S<x1()>>(6), colourGrid<S<x2()>>(4), blends);
        checkHslEverywhere<ChannelU16, x1(), x2(), a2()>(colourGrid<S<x1()>>(6), colourGrid<S<x2()>>(4), blends);
        checkHslEverywhere<ChannelF32, x1(), x2(), a2()>(colourGrid<S<x1()>>(6), colourGrid<S<x2()>>(4), blends);
    });
}

} // namespace
