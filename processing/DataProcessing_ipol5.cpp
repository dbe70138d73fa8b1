/*
 * Interpolates between two colours that each carry their own alpha, by mask × opacity. Each colour
 * is premultiplied, the products and the alphas are interpolated separately, and the quotient is
 * the resulting colour. The arithmetic is 16-bit fixed point, where 65535 stands for 1. classify
 * passes no case on to process, which makes its own tests for every element.
 */
#include "processing/DataProcessing_ipol5.h"

#include "processing/detail/KernelInstances.h"
#include "processing/ProcessingFactories.h"

#include <algorithm>
#include <array>

namespace Orvex::DataStorage {

namespace {

// A sample as 16-bit fixed point: 8-bit × 257, 16-bit as is, float scaled, plus one half,
// truncated.
template <typename T> inline uint32_t fixed16(T v)
{
    // The result is at most 65535, and the 32-bit sums below rely on that bound.
    return convertSample<uint16_t>(v);
}

// Colour x premultiplied by its alpha a in their own type, as 16-bit fixed point.
template <typename T> inline uint32_t premultiplied16(T x, T a)
{
    // The product is rounded in the samples' own type first, so an 8-bit pair keeps 8-bit
    // precision even though the result is 16 bits wide.
    return fixed16(mulSamples(x, a));
}

// The alphas' working type: float only when both are float, 16-bit when either is, else 8-bit.
template <typename A1, typename A2>
using AlphaWork = std::conditional_t<std::is_same_v<A1, float> && std::is_same_v<A2, float>, float,
                                     WorkingSampleT<A1, A2>>;

// Alpha 1 and alpha 2 interpolated by the 16-bit weight w, as 16-bit fixed point.
template <typename A1, typename A2> inline uint32_t interpolatedAlpha16(A1 a1, A2 a2, uint32_t w)
{
    using W = AlphaWork<A1, A2>;
    if constexpr (std::is_same_v<W, uint8_t>) {
        // Brings the weight down to 0…255: 32896 becomes 33023 / 257 = 128. With a1 = 255 and a2 =
        // 0 the next line gives (127 × 255 + 127) / 255 = 127.
        const uint32_t h = (w + 127u) / 257u;
        const uint32_t a = ((255u - h) * convertSample<uint8_t>(a1) + h * convertSample<uint8_t>(a2) + 127u) / 255u;
        // Multiplying by 257 takes 255 exactly to 65535, so two opaque alphas stay opaque.
        return a * 257u;
    } else if constexpr (std::is_same_v<W, uint16_t>) {
        // The two weights add up to 65535, so the sum is at most 65535 × 65535 + 32767, which
        // still fits in 32 bits.
        return (convertSample<uint16_t>(a1) * (65535u - w) + convertSample<uint16_t>(a2) * w + 32767u) / 65535u;
    } else {
        const float h = float(w) * kInv65535f;
        return fixed16(((1.0f - h) * a1) + (a2 * h));
    }
}

} // namespace

template <int D, int C1, int C2, int M>
int DataProcessing_ipol5<D, C1, C2, M>::argumentType(int i) const
{
    return argumentTypeOf(i, {D, C1, C1, C2, C2, M});
}

template <int D, int C1, int C2, int M>
int DataProcessing_ipol5<D, C1, C2, M>::classify(const void* x1u, const void* a1u, const void* x2u,
                                                  const void* a2u, const void* mu)
{
    using T1 = KSample<C1>;
    using T2 = KSample<C2>;
    using Mask = KSample<M>;
    using Dst = KSample<D>;
    if (mu) {
        const Mask m = *static_cast<const Mask*>(mu);
        if (isZeroSample(m))
            return 1;
        // This compares the opacity as it was set, whereas process clamps it; a value above 1
        // therefore misses the shortcut and is computed.
        if (isFullSample(m) && opacity == 1.0f)
            return 3;
    }
    // A fully transparent second colour contributes nothing. It is tested before a1, so two zero
    // alphas give x1.
    if (a2u && isZeroSample(*static_cast<const T2*>(a2u)))
        return 1;
    if (a1u && isZeroSample(*static_cast<const T1*>(a1u)))
        return 3;
    // Both remaining shortcuts need a uniform x1.
    if (!x1u)
        return 0;
    // Compared after conversion, because only the destination's precision matters: an 8-bit 255
    // and a float 1.0 count as equal. Mixing equal colours gives the same colour whatever the
    // alphas are.
    if (x2u &&
        convertSample<Dst>(*static_cast<const T2*>(x2u)) == convertSample<Dst>(*static_cast<const T1*>(x1u)))
        return 1;
    return (a1u && x2u && a2u && mu) ? -1 : 0;
}

template <int D, int C1, int C2, int M>
void DataProcessing_ipol5<D, C1, C2, M>::process(void* dstV, const void* x1V, const void* a1V, const void* x2V,
                                                 const void* a2V, const void* mV, const ISize* size, int)
{
    using T1 = KSample<C1>;
    using T2 = KSample<C2>;
    using Mask = KSample<M>;
    using Dst = KSample<D>;
    const uint32_t o = fixed16(clampOpacity(opacity));
    forEachElement(
        *size,
        [o](T1 x1, T1 a1, T2 x2, T2 a2, Mask m) {
            if (isZeroSample(m))
                return convertSample<Dst>(x1);
            // A rounded product: an 8-bit mask of 128 becomes 32896, and with an opacity of 32768
            // the weight is 16448.
            const uint32_t w = (fixed16(m) * o + 32767u) / 65535u;
            if (w == 65535u)
                return convertSample<Dst>(x2);
            // The zero-alpha tests come before the division and keep the colour of the side that
            // still has coverage.
            if (isZeroSample(a2))
                return convertSample<Dst>(x1);
            if (isZeroSample(a1))
                return convertSample<Dst>(x2);
            // For opaque 8-bit colours 200 and 100 at w = 32896, the inputs are 51400 and 25700
            // and p is 38500; with a = 65535 the quotient below is 38500 again.
            const uint32_t p =
                (premultiplied16(x1, a1) * (65535u - w) + premultiplied16(x2, a2) * w + 32767u) / 65535u;
            const uint32_t a = interpolatedAlpha16(a1, a2, w);
            // Alphas too small for the fixed point on both sides leave nothing to divide by.
            if (a == 0)
                return convertSample<Dst>(x1);
            // p is at most 65535, so the product fits in 32 bits. p and a are rounded separately,
            // so p can exceed a: 101 over 100 gives 66190, which would wrap in 16 bits without the
            // cap.
            const uint16_t r = uint16_t(std::min<uint32_t>(p * 65535u / a, 65535u));
            return convertSample<Dst>(r);
        },
        static_cast<Dst*>(dstV), static_cast<const T1*>(x1V), static_cast<const T1*>(a1V),
        static_cast<const T2*>(x2V), static_cast<const T2*>(a2V), static_cast<const Mask*>(mV));
}

#define ORVEX_IPOL5_INSTANCE(d, c1, c2, m) template class DataProcessing_ipol5<d, c1, c2, m>;
ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_IPOL5_INSTANCE)

namespace {
#define ORVEX_IPOL5_ENTRY(d, c1, c2, m) &Detail::makeKernel<DataProcessing_ipol5<d, c1, c2, m>>,
// Four keys are enough for six arguments, because each colour shares its type with its alpha.
constexpr std::array<Detail::KernelMaker, 81> kIpol5Makers = {ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_IPOL5_ENTRY)};
} // namespace

BaseDataProcessing::ptr_t createIpol5Processing(int dst, int pair1, int pair2, int mask)
{
    return Detail::createFromTable(kIpol5Makers, {dst, pair1, pair2, mask});
}

} // namespace Orvex::DataStorage
