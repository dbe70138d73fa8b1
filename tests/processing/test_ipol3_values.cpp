// The masked interpolation against x1·(1 − w) + x2·w in double precision rounded to the type's
// step, with w the mask times the opacity taken to the type's step (the mask alone at full
// opacity): every 8-bit pair under a list of masks, 16-bit and float grids; the general, the
// full-opacity and the uniform-mask paths; portable and SIMD loops, aligned and not, odd widths.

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


// One block of (x1, x2) pairs under the mask `mask` (uniform when `uniform`, else every block
// element takes the masks list in turn).
template <int T>
bool checkMix(const std::vector<S<T>>& v1, const std::vector<S<T>>& v2, const std::vector<S<T>>& masks,
              size_t first, const Layout& lay, float opacity, bool uniform)
{
    using V = S<T>;
    SimdCap cap(lay.simd ? -1 : 0);
    auto k = createIpol3Processing(T, T, T, T);
    k->setOpacity(opacity);
    const size_t total = v1.size() * v2.size() * (uniform ? 1 : masks.size());
    const int count = int(std::min<size_t>(size_t(lay.elements()), total - first));
    TileBuffer<V> x1(lay.misalign), x2(lay.misalign), m(lay.misalign), dst(lay.misalign);
    auto at = [&](int i) { return lay.at(i); };
    auto operand = [&](size_t n, V& a, V& b, V& c) {
        a = v1[n % v1.size()];
        b = v2[(n / v1.size()) % v2.size()];
        c = uniform ? masks[0] : masks[n / (v1.size() * v2.size())];
    };
    for (int i = 0; i < lay.elements(); ++i)
        operand(first + size_t(std::min(i, count - 1)), x1[at(i)], x2[at(i)], m[at(i)]);
    if (uniform && k->classify(nullptr, nullptr, &masks[0]) != 0)
        return true;  // the block is one of the sources: the runner's business
    if (!uniform)
        k->classify(nullptr, nullptr, nullptr);
    const ISize size = lay.size();
    k->process(dst.tile, x1.tile, x2.tile, m.tile, &size, 0);
    const double o = nearestStep<V>(std::min(1.0, std::max(0.0, double(opacity))));
    for (int i = 0; i < count; ++i) {
        const double w = nearestStep<V>(o * exactFraction(m[at(i)]));
        const double want = exactFraction(x1[at(i)]) * (1.0 - w) + exactFraction(x2[at(i)]) * w;
        if (!storedAs(dst[at(i)], want, false)) {
            ADD_FAILURE() << typeName<T>() << " " << lay.name << (uniform ? " uniform" : "") << " opacity "
                          << opacity << ": x1 " << show(x1[at(i)]) << " x2 " << show(x2[at(i)]) << " mask "
                          << show(m[at(i)]) << " got " << show(dst[at(i)]) << " want " << want * double(full<V>());
            return false;
        }
    }
    return true;
}

template <int T> void checkMixEverywhere(const std::vector<S<T>>& v1, const std::vector<S<T>>& v2,
                                         const std::vector<S<T>>& masks)
{
    for (const Layout& lay : layouts)
        for (float opacity : {1.0f, 0.6f, 0.5f}) {
            const size_t all = v1.size() * v2.size() * masks.size();
            for (size_t first = 0; first < all; first += size_t(lay.elements()))
                if (!checkMix<T>(v1, v2, masks, first, lay, opacity, false))
                    return;
            for (const S<T> mask : masks) {
                const std::vector<S<T>> one{mask};
                for (size_t first = 0; first < v1.size() * v2.size(); first += size_t(lay.elements()))
                    if (!checkMix<T>(v1, v2, one, first, lay, opacity, true))
                        return;
            }
        }
}

TEST(Ipol3Values, EveryEightBitPair)
{
    checkMixEverywhere<ChannelU8>(everyByte(), everyByte(), colourGrid<uint8_t>(5));
}

TEST(Ipol3Values, SixteenBitAndFloatGrids)
{
    checkMixEverywhere<ChannelU16>(colourGrid<uint16_t>(120), colourGrid<uint16_t>(120), colourGrid<uint16_t>(5));
    checkMixEverywhere<ChannelF32>(colourGrid<float>(120), colourGrid<float>(120), colourGrid<float>(5));
}

} // namespace
