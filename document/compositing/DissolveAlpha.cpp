/*
 * Runs the dissolve kernel over one channel in place, with the density passed as the kernel's
 * opacity.
 */
#include "document/compositing/DissolveAlpha.h"

#include "processing/Dissolve.h"
#include "processing/ProcessingRunner.h"
#include "simd/SampleTypes.h"

namespace Orvex::Document::Detail {

using namespace DataStorage;

void DissolveAlpha(DataChannel& alpha, const RectRegion& area, float density)
{
    const int t = alpha.type();
    if (t != ChannelU8 && t != ChannelU16 && t != ChannelF32)
        return;
    // The seed is fixed at 0, so the pattern does not vary between calls.
    const BaseDataProcessing::ptr_t k = createAlphaDissolveProcessing(t, t, 0);
    if (!k)
        return;
    k->setOpacity(density);
    ProcessingTarget target;
    target.channel = &alpha;
    target.area = area;
    // The channel is both source and target.
    runProcessing2(*k, target, {&alpha, IPoint(0, 0)});
}

} // namespace Orvex::Document::Detail
