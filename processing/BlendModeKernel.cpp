/*
 * Holds the opacity and argument types of a blend-mode kernel, answers the tile shortcuts and
 * passes blocks on to the row loop. The type codes are fixed at construction; setOpacity then
 * derives the clamped value that the no-op test, classify and processRows all read.
 */
#include "processing/BlendModeKernel.h"

#include "processing/detail/SeparableFrame.h"
#include "storage/ChannelType.h"

#include <algorithm>

namespace Orvex::DataStorage {

namespace {

// A uniform value of sample type `type` is zero (−0 included, NaN not).
bool isZeroValue(const void* v, int type)
{
    if (type == ChannelU8)
        return isZeroSample(*static_cast<const uint8_t*>(v));
    if (type == ChannelU16)
        return isZeroSample(*static_cast<const uint16_t*>(v));
    return isZeroSample(*static_cast<const float*>(v));
}

} // namespace

BlendModeKernelBase::BlendModeKernelBase(std::initializer_list<int> codes) : count_(int(codes.size()))
{
    opacity = 1.0f;
    // The copy itself is unchecked: codes_ has room for six, a limit kept by the static_assert in
    // DataProcessing_combiner_fn.
    std::copy(codes.begin(), codes.end(), codes_);
}

void BlendModeKernelBase::setOpacity(float value)
{
    opacity = value;
    // A NaN fails both tests and is kept.
    clampedOpacity = value > 1.0f ? 1.0f : (value < 0.0f ? 0.0f : value);
}

int BlendModeKernelBase::argumentType(int i) const
{
    return (i >= 0 && i < count_) ? codes_[i] : 0;
}

bool BlendModeKernelBase::classifiesEveryTile() const
{
    return isNoOp();
}

int BlendModeKernelBase::classify(const void* x1u, const void* a1u, const void* x2u, const void* a2u)
{
    if (count_ != 5)
        return BaseDataProcessing::classify(x1u, a1u, x2u, a2u);
    if (isNoOp())
        return 1;
    // Tested before the all-uniform case, so a zero a2 keeps x1 without computing a value even
    // when all four are uniform. Index 4 is a2 because index 0 is the destination.
    if (a2u && isZeroValue(a2u, codes_[4]))
        return 1;
    return (x1u && a1u && x2u && a2u) ? -1 : 0;
}

void BlendModeKernelBase::processRows(const SeparableFrame::ModeRows& rows, void* dst, const void* x1, const void* a1,
                                      const void* x2, const void* a2, const ISize& size) const
{
    // The formula gets the clamped value, so an opacity set to 1.7 acts as 1.
    SeparableFrame::runBlock(rows, {codes_[0], codes_[1], codes_[3], codes_[4]}, clampedOpacity, complement, simd_, dst,
                             x1, a1, x2, a2, nullptr, size);
}

} // namespace Orvex::DataStorage
