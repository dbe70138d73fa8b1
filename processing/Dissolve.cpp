/*
 * Turns scaled alpha into a dither pattern of 0 and full samples. setOpacity fixes the opacity in
 * the source's type, classify settles tiles that need no pattern, and process compares each scaled
 * value with dissolveThreshold, which depends on nothing but its arguments. The factories pick the
 * instance by type pair and can set the seed, which must not change during a run.
 */
#include "processing/Dissolve.h"

#include "processing/detail/KernelInstances.h"
#include "processing/ProcessingFactories.h"

#include <array>

namespace Orvex::DataStorage {

namespace {

// Signed 32-bit arithmetic that wraps instead of overflowing.
inline int32_t wmul(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}
inline int32_t wadd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

// Brings s·o to the 16-bit scale of the thresholds. For 8 bits the product is rounded first and
// widened afterwards: 128 at opacity 128 gives 16511 / 255 = 64, then 64·257 = 16448.
template <typename Src> inline uint16_t scaledValue(Src s, Src o)
{
    if constexpr (std::is_same_v<Src, uint8_t>) {
        if (o == 255)
            return uint16_t(s * 257u);
        return uint16_t(((uint32_t(s) * o + 127u) / 255u) * 257u);
    } else if constexpr (std::is_same_v<Src, uint16_t>) {
        if (o == 65535)
            return s;
        return uint16_t((uint32_t(s) * o + 32767u) / 65535u);
    } else {
        const float t = o == 1.0f ? s * 65535.0f : (s * o) * 65535.0f;
        return uint16_t(uint32_t(Detail::truncToInt32(t + 0.5f)));
    }
}

} // namespace

// With x = 0, n = 1, tile 0 and seed 1, a is −1972340738 and b is −1806686132; the factor is −4 −
// 25 = −29 and the low 16 bits of the product are 55198. At full opacity an 8-bit 215 (55255)
// reaches that, 214 (54998) does not. The product for a already wraps here, so plain signed
// arithmetic would be undefined.
uint16_t dissolveThreshold(int x, int n, int tileIndex, int32_t seed)
{
    const int32_t k = wmul(wadd(tileIndex, 1), seed);
    const int32_t e = wadd(x, n);
    const int32_t em = e % 67;
    const int32_t m = em + 1;
    const int32_t a = wmul(m, wadd(wmul(wadd(wmul(3003, wadd(x, 1)), k), 386561), 84035));
    const int32_t b = wmul(wadd(x, 1), wadd(wadd(wmul(k, 386561), -wmul(em, 698050805)), -1109021888));
    return uint16_t(uint32_t(wmul(wadd(a % 13, b % 31), wadd(a, b))));
}

template <int D, int S> void DataProcessing_alpha_dissolve<D, S>::setOpacity(float value)
{
    opacity = value;
    // The scaling uses this value, not opacity. 0.001 becomes 0 for an 8-bit source and so counts
    // as no opacity, but 66 for a 16-bit one.
    typedOpacity = convertSample<Source>(clampOpacity(value));
}

template <int D, int S> int DataProcessing_alpha_dissolve<D, S>::classify(const void* u)
{
    if (u) {
        const Source v = *static_cast<const Source*>(u);
        if (isZeroSample(v) || (isFullSample(v) && isFullSample(typedOpacity)))
            return 1;
    }
    return isZeroSample(typedOpacity) ? -1 : 0;
}

template <int D, int S>
void DataProcessing_alpha_dissolve<D, S>::process(void* dstV, const void* srcV, const ISize* size, int tileIndex)
{
    using Dst = KSample<D>;
    auto* dst = static_cast<Dst*>(dstV);
    auto* src = static_cast<const Source*>(srcV);
    const Source o = typedOpacity;
    for (int r = 0; r < size->height; ++r) {
        const int n = size->height - r;
        for (int x = 0; x < size->width; ++x) {
            const uint16_t v = scaledValue(src[x], o);
            // The test against 0 keeps transparent elements at 0 even where the threshold is 0.
            dst[x] = (v != 0 && v >= dissolveThreshold(x, n, tileIndex, seed)) ? fullSample<Dst>() : Dst(0);
        }
        dst += KernelRowPitch;
        src += KernelRowPitch;
    }
}

namespace {
#define ORVEX_DISSOLVE_MAKER_(d, s) &Detail::makeKernel<DataProcessing_alpha_dissolve<d, s>>,
constexpr std::array<Detail::KernelMaker, 9> dissolveMakers = {ORVEX_FOR_EACH_KERNEL_TYPE2(ORVEX_DISSOLVE_MAKER_)};
#undef ORVEX_DISSOLVE_MAKER_
} // namespace

BaseDataProcessing::ptr_t createAlphaDissolveProcessing(int dst, int src)
{
    BaseDataProcessing::ptr_t k = Detail::createFromTable(dissolveMakers, {dst, src});
    // Agrees with the initial typedOpacity of 0: a new kernel yields zeros until setOpacity is
    // called.
    if (k)
        k->opacity = 0.0f;
    return k;
}

BaseDataProcessing::ptr_t createAlphaDissolveProcessing(int dst, int src, int seed)
{
    BaseDataProcessing::ptr_t k = createAlphaDissolveProcessing(dst, src);
    // Seed 0 keeps the default, because k would be 0 for every tile and the pattern would no
    // longer depend on the tile number.
    if (k && seed != 0) {
        const int d = kernelTypeIndex(dst), s = kernelTypeIndex(src);
        // Every instance starts with the seed field at the same place; reach it by type.
        switch (d * 3 + s) {
#define ORVEX_DISSOLVE_SEED_(dd, ss)                                                                                  \
    case kernelTypeIndex(dd) * 3 + kernelTypeIndex(ss):                                                              \
        static_cast<DataProcessing_alpha_dissolve<dd, ss>*>(k.get())->seed = seed;                                    \
        break;
            ORVEX_FOR_EACH_KERNEL_TYPE2(ORVEX_DISSOLVE_SEED_)
#undef ORVEX_DISSOLVE_SEED_
        }
    }
    return k;
}

} // namespace Orvex::DataStorage
