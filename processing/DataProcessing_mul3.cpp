/*
 * Multiplies three blocks of samples with a rounding scheme chosen by the working type. classify
 * answers for blocks that a zero source or three uniform sources decide; process sends the rest
 * through SSE2 where it applies and finishes the remaining columns with mul3Samples. The factory
 * picks one of 81 kernels by the four type codes.
 */
#include "processing/DataProcessing_mul3.h"

#include "processing/detail/KernelInstances.h"
#include "processing/detail/SimdDispatch.h"
#include "processing/ProcessingFactories.h"

#include <array>

namespace Orvex::DataStorage {

namespace {

template <typename W> inline W mul3Samples(W a, W b, W c)
{
    // The 8-bit sum peaks at 255³ + 32258 = 16613633, well inside 32 bits, so one division by 255²
    // is enough: 128·128·128 gives (2097152 + 32258) / 65025 = 32. A 16-bit triple product would
    // need 48 bits, hence the two rounded steps there.
    if constexpr (std::is_same_v<W, uint8_t>)
        return uint8_t((uint32_t(a) * b * c + 32258u) / 65025u);
    else if constexpr (std::is_same_v<W, uint16_t>)
        return mulSamples(mulSamples(a, b), c);
    else
        return (a * b) * c;
}

} // namespace

template <int T1, int T2, int T3, int T4>
int DataProcessing_mul3<T1, T2, T3, T4>::argumentType(int i) const
{
    return argumentTypeOf(i, {T1, T2, T3, T4});
}

template <int T1, int T2, int T3, int T4>
int DataProcessing_mul3<T1, T2, T3, T4>::classify(const void* u1, const void* u2, const void* u3)
{
    // The zero tests come before the all-uniform test, so a zero source wins even when the others
    // are null. The number returned is the source's position.
    if (u1 && isZeroSample(*static_cast<const KSample<T2>*>(u1)))
        return 1;
    if (u2 && isZeroSample(*static_cast<const KSample<T3>*>(u2)))
        return 2;
    if (u3 && isZeroSample(*static_cast<const KSample<T4>*>(u3)))
        return 3;
    return (u1 && u2 && u3) ? -1 : 0;
}

template <int T1, int T2, int T3, int T4>
void DataProcessing_mul3<T1, T2, T3, T4>::process(void* dstV, const void* s1V, const void* s2V, const void* s3V,
                                                  const ISize* size, int)
{
    using D = KSample<T1>;
    using S1 = KSample<T2>;
    using S2 = KSample<T3>;
    using S3 = KSample<T4>;
    using W = WorkingSampleT<S1, S2, S3>;
    D* dst = static_cast<D*>(dstV);
    const S1* s1 = static_cast<const S1*>(s1V);
    const S2* s2 = static_cast<const S2*>(s2V);
    const S3* s3 = static_cast<const S3*>(s3V);
    const int done = trySse2Columns<sse2EqualsScalar({T1, T2, T3, T4}), &mul3SSE2<T1, T2, T3, T4>>(simd_, size, dst,
                                                                                                  s1, s2, s3);
    if (done == size->width)
        return;
    forEachElement(
        ISize(size->width - done, size->height),
        [](S1 a, S2 b, S3 c) {
            return convertSample<D>(mul3Samples(convertSample<W>(a), convertSample<W>(b), convertSample<W>(c)));
        },
        dst + done, s1 + done, s2 + done, s3 + done);
}

#define ORVEX_MUL3_INSTANCE(a, b, c, d) template class DataProcessing_mul3<a, b, c, d>;
ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_MUL3_INSTANCE)

namespace {
#define ORVEX_MUL3_ENTRY(a, b, c, d) &Detail::makeKernel<DataProcessing_mul3<a, b, c, d>>,
// Holds 3⁴ makers. A shorter list would leave null pointers at the array's end; a longer one would
// not compile.
constexpr std::array<Detail::KernelMaker, 81> kMul3Makers = {ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_MUL3_ENTRY)};
} // namespace

BaseDataProcessing::ptr_t createMul3Processing(int dst, int src1, int src2, int src3)
{
    return Detail::createFromTable(kMul3Makers, {dst, src1, src2, src3});
}

} // namespace Orvex::DataStorage
