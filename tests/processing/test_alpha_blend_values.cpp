// The alpha blend (the union of two coverages, s1 + s2·op − s1·s2·op) against the formula in
// double precision rounded to the destination's step: every 8-bit pair, 16-bit and float grids,
// all 27 type combinations, portable and SIMD loops, aligned and not, odd widths, the opacity at
// 1, at 0.6 and at one half, per-element and uniform layer coverages.

#include "formula_check_support.h"
#include "kernel_test_support.h"

#include "processing/ProcessingFactories.h"
#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// One block of (s1, s2) pairs; `uniform` gives the block one s2 (pairs[first].second) and says so.
template <int D, int S1, int S2>
bool checkUnion(const std::vector<std::pair<S<S1>, S<S2>>>& ops, size_t first, const Layout& lay, float opacity,
                bool uniform)
{
    using Dst = S<D>;
    SimdCap cap(lay.simd ? -1 : 0);
    auto k = createAlphaBlendProcessing(D, S1, S2);
    k->setOpacity(opacity);
    const int count = int(std::min<size_t>(size_t(lay.elements()), ops.size() - first));
    TileBuffer<S<S1>> s1(lay.misalign);
    TileBuffer<S<S2>> s2(lay.misalign);
    TileBuffer<Dst> dst(lay.misalign);
    auto at = [&](int i) { return lay.at(i); };
    for (int i = 0; i < lay.elements(); ++i) {
        const auto& e = ops[first + std::min(i, count - 1)];
        s1[at(i)] = e.first;
        s2[at(i)] = uniform ? ops[first].second : e.second;
    }
    if (uniform) {
        const S<S2> u = ops[first].second;
        if (k->classify(nullptr, &u) != 0)
            return true;  // settled without per-element work: the runner's business
    }
    const ISize size = lay.size();
    k->process(dst.tile, s1.tile, s2.tile, &size, 0);
    const double o = std::min(1.0, std::max(0.0, double(opacity)));
    const bool simdBlock = lay.simd && lay.width % 16 == 0;
    for (int i = 0; i < count; ++i) {
        const double x = exactFraction(s1[at(i)]);
        // One layer coverage per uniform block in the portable loop: the opacity taken to the
        // layer's type first. The SIMD loops scale every element by the opacity as set.
        const double m = exactFraction(s2[at(i)]);
        const double y = uniform && !simdBlock ? nearestStep<S<S2>>(nearestStep<S<S2>>(o) * m) : m * o;
        const Dst got = dst[at(i)];
        if (!storedAs(got, x + y - x * y, false)) {
            ADD_FAILURE() << "<" << typeName<D>() << "," << typeName<S1>() << "," << typeName<S2>() << "> "
                          << lay.name << (uniform ? " uniform" : "") << " opacity " << opacity << ": s1 "
                          << show(s1[at(i)]) << " s2 " << show(s2[at(i)]) << " got " << show(got) << " want "
                          << (x + y - x * y) * double(full<Dst>());
            return false;
        }
    }
    return true;
}

template <int D, int S1, int S2> void checkUnionEverywhere(const std::vector<S<S1>>& v1, const std::vector<S<S2>>& v2)
{
    std::vector<std::pair<S<S1>, S<S2>>> ops;
    for (S<S2> b : v2)  // one s2 per run of s1 values, so that uniform blocks can take it
        for (S<S1> a : v1)
            ops.push_back({a, b});
    for (const Layout& lay : layouts)
        for (float opacity : {1.0f, 0.6f, 0.5f})
            for (bool uniform : {false, true}) {
                const size_t step = uniform ? v1.size() : size_t(lay.elements());
                for (size_t first = 0; first < ops.size(); first += step)
                    if (!checkUnion<D, S1, S2>(ops, first, lay, opacity, uniform))
                        return;
            }
}

TEST(AlphaBlendValues, EveryEightBitPair)
{
    checkUnionEverywhere<ChannelU8, ChannelU8, ChannelU8>(everyByte(), everyByte());
}

TEST(AlphaBlendValues, SixteenBitAndFloatGrids)
{
    checkUnionEverywhere<ChannelU16, ChannelU16, ChannelU16>(colourGrid<uint16_t>(300), colourGrid<uint16_t>(40));
    checkUnionEverywhere<ChannelF32, ChannelF32, ChannelF32>(colourGrid<float>(300), colourGrid<float>(40));
}

TEST(AlphaBlendValues, EveryTypeCombination)
{
    forEachSourceCombination([](auto d, auto s1, auto s2) {
        checkUnionEverywhere<d(), s1(), s2()>(colourGrid<S<s1()>>(40), colourGrid<S<s2()>>(12));
    });
}

} // namespace
