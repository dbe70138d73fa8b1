#pragma once
// DataProcessing_combiner_fn: the common class of the blend-mode kernels (the twenty separable
// modes and, with six type codes, the whole-colour compositing kernel of HslBlend.h).
//
// Arguments: dst, x1 and a1 (backdrop colour and alpha), x2 and a2 (layer colour and alpha), and
// for six codes x3 (the blended colours as floats). ScalarFn carries the mode's per-element
// formula, SimdFn its SSE2 row formula or Simd::VoidFn.
//
// State: `opacity` keeps the value last set; `clampedOpacity` the value clamped to 0…1 (NaN kept),
// the one the kernels use; `complement` makes the five-code kernels read x1 and x2 as complements
// and store the complement of the result. All three are written between creation and the first
// run and only read afterwards, so one configured kernel may process any number of tiles at once.
//
// Tile shortcuts (classify with four pointers, the five-code instances): opacity 0 or a uniform
// zero layer alpha keep the backdrop colour (answer 1); four uniform sources give one value (-1);
// anything else is computed (0). alwaysClassify answers the no-op test (opacity 0).
// Failure: nothing is checked here; the factories refuse unsupported types and the runner checks
// channel types against argumentType.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

namespace Simd {
// The formula type of a mode without an SSE2 row kernel.
struct VoidFn
{
    static constexpr bool available = false;
};
} // namespace Simd

template <class ScalarFn, class SimdFn, int... Codes>
class DataProcessing_combiner_fn : public BaseDataProcessing
{
    static_assert(sizeof...(Codes) == 5 || sizeof...(Codes) == 6, "five or six argument codes");

public:
    DataProcessing_combiner_fn() { opacity = 1.0f; }

    void setOpacity(float value) override
    {
        opacity = value;
        // A NaN fails both tests and is kept.
        clampedOpacity = value > 1.0f ? 1.0f : (value < 0.0f ? 0.0f : value);
    }

    int argumentType(int i) const override { return argumentTypeOf(i, {Codes...}); }

    // The no-op test: a zero opacity leaves every destination piece equal to x1.
    bool alwaysClassify() const override { return isNoOp(); }
    bool isNoOp() const { return clampedOpacity == 0.0f; }

    using BaseDataProcessing::classify;
    int classify(const void* x1u, const void* a1u, const void* x2u, const void* a2u) override
    {
        if constexpr (sizeof...(Codes) == 5) {
            if (isNoOp())
                return 1;
            if (a2u && isZeroSample(*static_cast<const KSample<code(4)>*>(a2u)))
                return 1;
            return (x1u && a1u && x2u && a2u) ? -1 : 0;
        } else {
            return BaseDataProcessing::classify(x1u, a1u, x2u, a2u);
        }
    }

    using BaseDataProcessing::process;
    // The mode's kernel for five codes; defined in SeparableModesProcess.h, which the files that
    // instantiate the modes include.
    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const ISize* size,
                 int tileIndex) override;

    float clampedOpacity = 1.0f;

protected:
    static constexpr int code(int i)
    {
        constexpr int c[] = {Codes...};
        return c[i];
    }
};

} // namespace Orvex::DataStorage
