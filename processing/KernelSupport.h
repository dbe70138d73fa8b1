#pragma once
// Pieces every kernel family shares: the sample type of a type code, the scalar row loop, the
// opacity working copy of the kernels that have an opacity, and the test that sends a block to
// an SSE2 form.
//
// Header only; everything is inline and stateless apart from the fields of OpacityKernel, which
// belong to one kernel object (one run at a time, see BaseDataProcessing.h).

#include "processing/BaseDataProcessing.h"
#include "simd/SampleArithmetic.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelType.h"

#include <initializer_list>

namespace Orvex::DataStorage {

// The sample of a kernel type code (ChannelU8 uint8_t, ChannelU16 uint16_t, ChannelF32 float).
template <int Code> using KSample = SampleOfTypeT<Code>;

// Rows of every kernel operand lie this many elements apart.
inline constexpr int KernelRowPitch = 64;

// dst[x] = fn(src[x]...) over width × height elements, rows 64 elements apart in every operand.
template <class Fn, class D, class... S>
inline void forEachElement(const ISize& size, Fn&& fn, D* dst, const S*... src)
{
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x)
            dst[x] = fn(src[x]...);
        dst += KernelRowPitch;
        ((src += KernelRowPitch), ...);
    }
}

// The argument type answer of a kernel over these codes, destination first.
inline int argumentTypeOf(int i, std::initializer_list<int> codes)
{
    return (i >= 0 && i < int(codes.size())) ? codes.begin()[i] : 0;
}

template <typename T> inline bool isFullSample(T v)
{
    return v == fullSample<T>();
}

// A block goes to an SSE2 form when the kernel was selected with SIMD available and the width
// is a positive multiple of 16 (the height and the alignment do not matter).
inline bool simdWidth(int width)
{
    return width >= 2 && (width & 15) == 0;
}

// Decided once, when a kernel is created.
inline bool kernelSimdAvailable()
{
    return simdLevel() >= 1;
}

// Clamp to 0…1; NaN passes unchanged.
inline float clampOpacity(float v)
{
    return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
}

// Mix from a (weight 0) to b (full weight) by k, all in one sample type: 8-bit
// ⌊(a·(255 − k) + b·k + 127) / 255⌋, 16-bit ⌊(a·(65535 − k) + b·k + 32767) / 65535⌋ (the sum
// rounded once, in 32 bits), float a·(1 − k) + b·k.
template <typename T> inline T lerpSamples(T a, T b, T k)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return uint8_t((uint32_t(a) * (255u - k) + uint32_t(b) * k + 127u) / 255u);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return uint16_t((uint32_t(a) * (65535u - k) + uint32_t(b) * k + 32767u) / 65535u);
    else
        return a * (1.0f - k) + b * k;
}

// A kernel with an opacity parameter: the raw value in `opacity`, the clamped value quantised to
// the working type W in `workOpacity` (255 × c + 0.5 or 65535 × c + 0.5 truncated, or c itself),
// and the mode that classify leaves for the next process call.
template <int W>
class OpacityKernel : public BaseDataProcessing
{
public:
    using OpacitySample = KSample<W>;

    void setOpacity(float value) override
    {
        opacity = value;
        workOpacity = convertSample<OpacitySample>(clampOpacity(value));
    }

    // True when the parameters alone may decide a block: opacity exactly 0 or full.
    bool classifiesEveryTile() const override
    {
        return isZeroSample(workOpacity) || isFullSample(workOpacity);
    }

    OpacitySample workOpacity = fullSample<OpacitySample>();
    int mode = 0;

protected:
    OpacityKernel() { opacity = 1.0f; }
    const bool simd_ = kernelSimdAvailable();
};

} // namespace Orvex::DataStorage
