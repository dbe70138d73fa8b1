#include "processing/HslBlend.h"

#include "processing/detail/SeparableModesProcess.h"

namespace Orvex::DataStorage {

namespace {

template <typename Dst, typename C1, typename A1, typename C2, typename A2, bool OpacityOne>
void hslLoop(const ISize& size, float o, Dst* dst, const C1* x1, const A1* a1, const C2* x2, const A2* a2,
             const float* x3)
{
    using SeparableDetail::norm;
    for (int y = 0; y < size.height; ++y) {
        for (int i = 0; i < size.width; ++i) {
            float as = norm(a2[i]);
            if constexpr (!OpacityOne)
                as = as * o;
            const float ab = norm(a1[i]);
            const float ar = (as + ab) - as * ab;
            Dst r;
            if (ar == 0.0f) {
                r = convertSample<Dst>(x1[i]);
            } else {
                const float n = SeparableDetail::generalCompose(norm(x2[i]), norm(x1[i]), as, ab, x3[i]);
                r = n >= ar ? fullSample<Dst>() : convertSample<Dst>(n / ar);
            }
            dst[i] = r;
        }
        dst += KernelRowPitch;
        x1 += KernelRowPitch;
        a1 += KernelRowPitch;
        x2 += KernelRowPitch;
        a2 += KernelRowPitch;
        x3 += KernelRowPitch;
    }
}

} // namespace

template <int D, int X1, int A1, int X2, int A2, int X3>
int DataProcessingHSL<D, X1, A1, X2, A2, X3>::classify(const void* x1u, const void* a1u, const void* x2u,
                                                        const void* a2u, const void* x3u)
{
    if (this->isNoOp())
        return 1;
    if (a1u && a2u && isZeroSample(*static_cast<const KSample<A1>*>(a1u)) &&
        isZeroSample(*static_cast<const KSample<A2>*>(a2u)))
        return -1;
    return (x1u && a1u && x2u && a2u && x3u) ? -1 : 0;
}

template <int D, int X1, int A1, int X2, int A2, int X3>
void DataProcessingHSL<D, X1, A1, X2, A2, X3>::process(void* dst, const void* x1, const void* a1, const void* x2,
                                                       const void* a2, const void* x3, const ISize* size, int)
{
    const float o = this->clampedOpacity;
    auto* d = static_cast<KSample<D>*>(dst);
    auto* c1 = static_cast<const KSample<X1>*>(x1);
    auto* p1 = static_cast<const KSample<A1>*>(a1);
    auto* c2 = static_cast<const KSample<X2>*>(x2);
    auto* p2 = static_cast<const KSample<A2>*>(a2);
    auto* b = static_cast<const float*>(x3);
    if (o == 1.0f)
        hslLoop<KSample<D>, KSample<X1>, KSample<A1>, KSample<X2>, KSample<A2>, true>(*size, o, d, c1, p1, c2, p2, b);
    else
        hslLoop<KSample<D>, KSample<X1>, KSample<A1>, KSample<X2>, KSample<A2>, false>(*size, o, d, c1, p1, c2, p2, b);
}

namespace {
#define ORVEX_HSL_MAKER_(d, x1, x2, a2) +[]() -> BaseDataProcessing* { return new DataProcessingHSL<d, x1, x1, x2, a2, -3>(); },
constexpr std::array<Detail::KernelMaker, 81> hslMakers = {ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_HSL_MAKER_)};
#undef ORVEX_HSL_MAKER_
} // namespace

BaseDataProcessing::ptr_t createHSLProcessing(int dst, int x1, int x2, int a2)
{
    return Detail::createFromTable(hslMakers, {dst, x1, x2, a2});
}

BaseDataProcessing::ptr_t checkedCreateHSLProcessing(int dst, int x1, int a1, int x2, int a2, int x3)
{
    if (a1 != x1)
        qFatal("Assert a1 channelType same as x1 channelType\n");
    if (x3 != -3)
        qFatal("Assert x3 channelType same as x1 channelType\n");
    return createHSLProcessing(dst, x1, x2, a2);
}

} // namespace Orvex::DataStorage
