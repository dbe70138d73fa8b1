/*
 * Computes the union of two coverage channels block by block, with classify and process working as
 * a pair. classify either names a source that already is the result or stores a computation case
 * in mode, returning 0 for a full computation and -1 for a single value. process takes that case
 * and resets mode to 0, so it has to run for the same block before classify sees the next one.
 * unionForm lets a caller obtain the union's opacity instead, and unionWritten then does the
 * reset.
 */
#include "processing/DataProcessing_alpha_blend.h"

#include "processing/AlphaBlendUniformU8.h"
#include "processing/detail/KernelInstances.h"
#include "processing/ProcessingFactories.h"
#include "processing/detail/SimdDispatch.h"
#include "simd/SampleArithmetic.h"

#include <array>

namespace Orvex::DataStorage {

namespace {

// Source 2 sample v times op, kept in its own type.
template <typename T> inline T scaledByOpacity(T v, float op)
{
    // An integer sample is multiplied by the opacity rounded to its own type, so an opacity below
    // half a step of that type scales everything to zero.
    if constexpr (std::is_same_v<T, float>)
        return op * v;
    else
        return mulSamples(convertSample<T>(op), v);
}

inline float unite(float x, float y)
{
    // Samples of 0.5 and 0.5 give 1.0 - 0.25 = 0.75; if either is 1 the result is 1.
    return (x + y) - x * y;
}

} // namespace

template <int T1, int T2, int T3>
int DataProcessing_alpha_blend<T1, T2, T3>::argumentType(int i) const
{
    return argumentTypeOf(i, {T1, T2, T3});
}

template <int T1, int T2, int T3>
int DataProcessing_alpha_blend<T1, T2, T3>::classify(const void* u1, const void* u2)
{
    using S1 = KSample<T2>;
    using S2 = KSample<T3>;
    const float op = workOpacity;
    if (op == 0.0f)
        return 1;
    if (u1) {
        const S1 v1 = *static_cast<const S1*>(u1);
        // 1 + y - y is 1 whatever source 2 holds, so source 2 need not be looked at.
        if (isFullSample(v1))
            return 1;
        if (isZeroSample(v1)) {
            if (u2) {
                const S2 v2 = *static_cast<const S2*>(u2);
                // Comparing the scaled value, not the opacity, also catches a zero source 2, which
                // scaling leaves unchanged.
                if (scaledByOpacity(v2, op) == v2)
                    return 2;
                mode = 3;
                return -1;
            }
            // With nothing underneath, the union is source 2 × op, so process never reads source 1
            // in this case.
            mode = 4;
            return 0;
        }
    }
    // Source 2 varies here, so its values cannot settle the block; opacity 1 merely spares the
    // multiplication.
    if (!u2) {
        mode = op == 1.0f ? 2 : 0;
        return 0;
    }
    const S2 v2 = *static_cast<const S2*>(u2);
    if (isZeroSample(v2))
        return 1;
    if (isFullSample(v2) && op == 1.0f)
        return 2;
    // Source 2 is uniform but neither zero nor able to replace the result. If source 1 is uniform
    // too, one computed element stands for the block.
    mode = 1;
    return u1 ? -1 : 0;
}

template <int T1, int T2, int T3>
void DataProcessing_alpha_blend<T1, T2, T3>::process(void* dstV, const void* s1V, const void* s2V, const ISize* size,
                                                     int)
{
    using D = KSample<T1>;
    using S1 = KSample<T2>;
    using S2 = KSample<T3>;
    D* dst = static_cast<D*>(dstV);
    const S1* s1 = static_cast<const S1*>(s1V);
    const S2* s2 = static_cast<const S2*>(s2V);
    const float op = workOpacity;
    // Read and reset before the work, so that each early return below leaves the general case
    // behind and no later block inherits this one.
    const int m = mode;
    mode = 0;

    switch (m) {
    case 1:
        // The integer form may decline by returning false; the block then goes on to the next form
        // and finally to the scalar loop.
        if constexpr (T1 == ChannelU8 && T2 == ChannelU8 && T3 == ChannelU8)
            if (sse2TakesBlock(simd_, size->width) && alphaBlendUniformU8(size, op, dst, s1, s2))
                return;
        // The SSE2 form scales source 2 per element, like the general path.
        if (tryAlphaBlendRowsSimd<T1, T2, T3>(simd_, size, op, dst, s1, s2))
            return;
        {
            // The scaled value is worked out once from the first element. An integer source 2 is
            // rounded in its own type before it becomes a float, unlike in the default case, which
            // multiplies as float.
            float y;
            if constexpr (std::is_same_v<S2, float>)
                y = s2[0] * op;
            else
                y = convertSample<float>(scaledByOpacity(s2[0], op));
            forEachElement(*size, [y](S1 a) { return convertSample<D>(unite(convertSample<float>(a), y)); }, dst, s1);
        }
        return;
    case 2:
        if (trySse2Rows<&alphaUnionSSE2<T1, T2, T3>>(simd_, size, dst, s1, s2))
            return;
        forEachElement(
            *size, [](S1 a, S2 b) { return convertSample<D>(unite(convertSample<float>(a), convertSample<float>(b))); },
            dst, s1, s2);
        return;
    case 3: {
        // Only the first element of source 2 is read, which holds because classify found it
        // uniform.
        const D v = convertSample<D>(scaledByOpacity(s2[0], op));
        forEachElement(*size, [v]() { return v; }, dst);
        return;
    }
    case 4:
        if (tryScaleRowsSimd<T1, T3>(simd_, size, op, dst, s2))
            return;
        forEachElement(*size, [op](S2 b) { return convertSample<D>(scaledByOpacity(b, op)); }, dst, s2);
        return;
    default:
        if (tryAlphaBlendRowsSimd<T1, T2, T3>(simd_, size, op, dst, s1, s2))
            return;
        // Correct for any sources and opacity, which is why 0 is the value mode is reset to.
        forEachElement(
            *size,
            [op](S1 a, S2 b) { return convertSample<D>(unite(convertSample<float>(a), convertSample<float>(b) * op)); },
            dst, s1, s2);
        return;
    }
}

template <int T1, int T2, int T3> bool DataProcessing_alpha_blend<T1, T2, T3>::unionForm(float* opacity) const
{
    if constexpr (T1 == ChannelU8 && T2 == ChannelU8 && T3 == ChannelU8) {
        // Mode 1 (a uniform source 2) gives the SIMD form's bytes as well (AlphaBlendUniformU8.h).
        if (!simd_ || (mode != 0 && mode != 1 && mode != 2))
            return false;
        // Mode 2 (alphaUnionSSE2) is left only at opacity 1, where it gives the general form's bytes.
        *opacity = mode == 2 ? 1.0f : workOpacity;
        return true;
    }
    (void)opacity;
    return false;
}

#define ORVEX_ALPHA_BLEND_INSTANCE(a, b, c) template class DataProcessing_alpha_blend<a, b, c>;
ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_ALPHA_BLEND_INSTANCE)

namespace {
template <int T1, int T2, int T3> BaseDataProcessing* newAlphaBlend()
{
    return new DataProcessing_alpha_blend<T1, T2, T3>();
}
#define ORVEX_ALPHA_BLEND_ENTRY(a, b, c) &newAlphaBlend<a, b, c>,
// A maker is found by its position, so the macro's order of combinations must agree with the key
// order given to createFromTable.
constexpr std::array<BaseDataProcessing* (*)(), 27> kAlphaBlendMakers = {ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_ALPHA_BLEND_ENTRY)};
} // namespace

BaseDataProcessing::ptr_t createAlphaBlendProcessing(int dst, int src1, int src2)
{
    return Detail::createFromTable(kAlphaBlendMakers, {dst, src1, src2});
}

} // namespace Orvex::DataStorage
