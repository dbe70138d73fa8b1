/*
 * Works out, pixel by pixel, whether a mask or label replaces the byte of the first source. For
 * each kernel, classify takes one value per source, null where that source has no single value,
 * and can settle a tile without the loop; process handles the rest row by row. The kernels keep no
 * state of their own between tiles.
 */
#include "restore/jobs/MaskKernels.h"

#include "processing/KernelSupport.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace Filters {

using DataStorage::KernelRowPitch;
using DataStorage::KSample;

// ---- IncludeMask_DP

template <int DestType, int MaskType>
int IncludeMask_DP<DestType, MaskType>::argumentType(int i) const
{
    return DataStorage::argumentTypeOf(i, {DestType, DestType, MaskType});
}

template <int DestType, int MaskType>
int IncludeMask_DP<DestType, MaskType>::classify(const void* source, const void* mask)
{
    using S = KSample<DestType>;
    using M = KSample<MaskType>;
    // A first source of 0 is the result whatever the mask says.
    if (source && *static_cast<const S*>(source) == S(0))
        return 1;
    // Reached with a first source that is not uniformly 0, so a non-zero mask value alone settles
    // the tile as 0.
    if (mask && *static_cast<const M*>(mask) != M(0))
        return -1;
    // Here the mask is uniformly 0: a source of 7 gives 7 throughout.
    if (source && mask)
        return -1;
    return 0;
}

template <int DestType, int MaskType>
void IncludeMask_DP<DestType, MaskType>::process(void* dstV, const void* sourceV, const void* maskV, const ISize* size,
                                                 int)
{
    using S = KSample<DestType>;
    using M = KSample<MaskType>;
    S* dst = static_cast<S*>(dstV);
    const S* src = static_cast<const S*>(sourceV);
    const M* mask = static_cast<const M*>(maskV);
    for (int y = 0; y < size->height; ++y) {
        for (int x = 0; x < size->width; ++x)
            dst[x] = mask[x] != M(0) ? S(0) : src[x];
        // Rows lie KernelRowPitch samples apart even where size->width is smaller. The pitch
        // counts elements, so the 16-bit mask pointer moves twice as many bytes as the others.
        dst += KernelRowPitch;
        src += KernelRowPitch;
        mask += KernelRowPitch;
    }
}

// ---- UpdateMask_DP

template <int DestType, typename Label>
int UpdateMask_DP<DestType, Label>::argumentType(int i) const
{
    return DataStorage::argumentTypeOf(i, {DestType, DestType, int(sizeof(Label))});
}

template <int DestType, typename Label>
int UpdateMask_DP<DestType, Label>::classify(const void* source, const void* labelValue)
{
    return source && labelValue ? -1 : 0;
}

template <int DestType, typename Label>
void UpdateMask_DP<DestType, Label>::process(void* dstV, const void* sourceV, const void* labelV, const ISize* size,
                                             int)
{
    using S = KSample<DestType>;
    S* dst = static_cast<S*>(dstV);
    const S* src = static_cast<const S*>(sourceV);
    const Label* label = static_cast<const Label*>(labelV);
    // Must come before label[0] is read below.
    if (size->width <= 0 || size->height <= 0)
        return;
    // Labels come in runs: remember the last answer.
    Label last = label[0];
    bool lastListed = std::find(labels.begin(), labels.end(), last) != labels.end();
    for (int y = 0; y < size->height; ++y) {
        for (int x = 0; x < size->width; ++x) {
            // Labels 5 5 5 9 cost one search before the loop and one at the 9; the answer also
            // carries over from row to row.
            if (label[x] != last) {
                last = label[x];
                lastListed = std::find(labels.begin(), labels.end(), last) != labels.end();
            }
            dst[x] = lastListed ? S(fill) : src[x];
        }
        dst += KernelRowPitch;
        src += KernelRowPitch;
        label += KernelRowPitch;
    }
}

// The header declares these two extern, so another type pair needs a line in both places.
template class IncludeMask_DP<DataStorage::ChannelU8, DataStorage::ChannelU16>;
template class UpdateMask_DP<DataStorage::ChannelU8, int>;

} // namespace Filters
} // namespace Document
} // namespace Orvex
