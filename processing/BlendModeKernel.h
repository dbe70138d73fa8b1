#pragma once
// DataProcessing_combiner_fn: the common class of the blend-mode kernels (the twenty separable
// modes and, with six type codes, the whole-colour compositing kernel of HslBlend.h). Each of its
// 1,620 instances is a class of its own; all they share is compiled once in BlendModeKernelBase,
// and a mode's block loop once per mode in BlendModeRows, so that an instance adds little more
// than its table of virtual functions.
//
// Arguments: dst, x1 and a1 (backdrop colour and alpha), x2 and a2 (layer colour and alpha), and
// for six codes x3 (the blended colours as floats). ScalarFn carries the mode's per-element
// formula, SimdFn its SSE2 formula or Simd::VoidFn; the row loop around them is the one of
// detail/SeparableFrame.h, which chooses the SSE2 form by the SIMD choice made at creation.
//
// State: `opacity` keeps the value last set; `clampedOpacity` the value clamped to 0…1 (NaN kept),
// the one the kernels use; `complement` makes the five-code kernels read x1 and x2 as complements
// and store the complement of the result. All three are written between creation and the first
// run and only read afterwards, so one configured kernel may process any number of tiles at once.
//
// Tile shortcuts (classify with four pointers, the five-code instances): opacity 0 or a uniform
// zero layer alpha keep the backdrop colour (answer 1); four uniform sources give one value (-1);
// anything else is computed (0). classifiesEveryTile answers the no-op test (opacity 0).
// Failure: nothing is checked here; the factories refuse unsupported types and the runner checks
// channel types against argumentType.

#include "processing/KernelSupport.h"

#include <initializer_list>
#include <type_traits>

namespace Orvex::DataStorage {

namespace Simd {
// The formula type of a mode without an SSE2 row kernel.
struct VoidFn
{
    static constexpr bool available = false;
};
} // namespace Simd

namespace SeparableFrame {
struct ModeRows;
}

// What the blend-mode kernels share whatever their mode and sample types, compiled once: the
// fields, the opacity, the argument types, the tile shortcut and the hand-off of a block to the
// row loop. An instance's class only adds its constructor, which names its formula and types.
class BlendModeKernelBase : public BaseDataProcessing
{
public:
    void setOpacity(float value) override;
    int argumentType(int i) const override;

    // The no-op test: a zero opacity leaves every destination piece equal to x1.
    bool classifiesEveryTile() const override;
    bool isNoOp() const { return clampedOpacity == 0.0f; }

    using BaseDataProcessing::classify;
    // The tile shortcut of the five-code kernels; the six-code ones keep the base rule.
    int classify(const void* x1u, const void* a1u, const void* x2u, const void* a2u) override;

    float clampedOpacity = 1.0f;

protected:
    explicit BlendModeKernelBase(std::initializer_list<int> codes);

    // The block through the row loop with the formula of `rows` (five codes).
    void processRows(const SeparableFrame::ModeRows& rows, void* dst, const void* x1, const void* a1, const void* x2,
                     const void* a2, const ISize& size) const;

    const bool simd_ = kernelSimdAvailable();

private:
    int codes_[6] = {};
    int count_;
};

// What the five-code instances of one mode share: the block through the mode's formula, compiled
// once per mode rather than once per type combination. Defined in detail/SeparableFrame.h, which
// the files that instantiate the modes include.
template <class ScalarFn, class SimdFn> class BlendModeRows : public BlendModeKernelBase
{
public:
    using BaseDataProcessing::process;
    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const ISize* size,
                 int tileIndex) override;

protected:
    using BlendModeKernelBase::BlendModeKernelBase;
};

// Five codes run the mode's formula over a block; six codes (HslBlend.h) bring their own process.
template <class ScalarFn, class SimdFn, int... Codes>
class DataProcessing_combiner_fn
    : public std::conditional_t<sizeof...(Codes) == 5, BlendModeRows<ScalarFn, SimdFn>, BlendModeKernelBase>
{
    static_assert(sizeof...(Codes) == 5 || sizeof...(Codes) == 6, "five or six argument codes");
    using Base = std::conditional_t<sizeof...(Codes) == 5, BlendModeRows<ScalarFn, SimdFn>, BlendModeKernelBase>;

public:
    DataProcessing_combiner_fn() : Base({Codes...}) {}
};

} // namespace Orvex::DataStorage
