/*
 * Multiplies two blocks of samples and builds the matching kernel from a table of 27 type
 * combinations. classify settles blocks from their uniform values; process computes the others,
 * first through SSE2 and then with a scalar loop for the columns left over.
 */
#include "processing/DataProcessing_mul.h"

#include "processing/detail/KernelInstances.h"
#include "processing/detail/SimdDispatch.h"
#include "processing/ProcessingFactories.h"

#include <array>

namespace Orvex::DataStorage {

template <int T1, int T2, int T3>
int DataProcessing_mul<T1, T2, T3>::argumentType(int i) const
{
    return argumentTypeOf(i, {T1, T2, T3});
}

template <int T1, int T2, int T3>
int DataProcessing_mul<T1, T2, T3>::classify(const void* u1, const void* u2)
{
    // A null pointer means the source is not uniform, so each test checks it before reading. One
    // zero source decides the product even if the other varies.
    if (u1 && isZeroSample(*static_cast<const KSample<T2>*>(u1)))
        return 1;
    if (u2 && isZeroSample(*static_cast<const KSample<T3>*>(u2)))
        return 2;
    return (u1 && u2) ? -1 : 0;
}

template <int T1, int T2, int T3>
void DataProcessing_mul<T1, T2, T3>::process(void* dstV, const void* s1V, const void* s2V, const ISize* size, int)
{
    using D = KSample<T1>;
    using S1 = KSample<T2>;
    using S2 = KSample<T3>;
    using W = WorkingSampleT<S1, S2>;
    D* dst = static_cast<D*>(dstV);
    const S1* s1 = static_cast<const S1*>(s1V);
    const S2* s2 = static_cast<const S2*>(s2V);
    const int done = trySse2Columns<sse2EqualsScalar({T1, T2, T3}), &mulSSE2<T1, T2, T3>>(simd_, size, dst, s1, s2);
    if (done == size->width)
        return;
    // The scalar loop starts at column done in all three blocks. With 8-bit 200 and float 0.5, W
    // is 8-bit: 0.5 becomes 128, and 200·128 / 255 ≈ 100.4 is stored as 100 in an 8-bit
    // destination.
    forEachElement(
        ISize(size->width - done, size->height),
        [](S1 a, S2 b) { return convertSample<D>(mulSamples(convertSample<W>(a), convertSample<W>(b))); }, dst + done,
        s1 + done, s2 + done);
}

#define ORVEX_MUL_INSTANCE(a, b, c) template class DataProcessing_mul<a, b, c>;
ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_MUL_INSTANCE)

namespace {
#define ORVEX_MUL_ENTRY(a, b, c) &Detail::makeKernel<DataProcessing_mul<a, b, c>>,
constexpr std::array<Detail::KernelMaker, 27> kMulMakers = {ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_MUL_ENTRY)};
} // namespace

BaseDataProcessing::ptr_t createMulProcessing(int dst, int src1, int src2)
{
    return Detail::createFromTable(kMulMakers, {dst, src1, src2});
}

} // namespace Orvex::DataStorage
