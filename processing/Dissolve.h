#pragma once
// DataProcessing_alpha_dissolve<dst, src>: turns a transparency channel scaled by an opacity into
// one whose elements are only 0 or the maximum. An element becomes the maximum when its scaled
// value (a 16-bit number) reaches a pseudo-random threshold fixed by its position within the block
// the runner hands over, the destination tile's number and the seed, so the same area over the
// same channel always gives the same pattern. Run with runProcessing2 (TwoArgRunner.h).
//
// `setOpacity` must come before the first run: it stores the opacity clamped to 0…1 in the
// source's type (`typedOpacity`). Opacity 0 is a no-op answered per tile with one zero value;
// uniform zero tiles and uniform full tiles at full opacity keep the source's value.
// Factories: null and the critical message "( %d, %d ) unsupported parameters type\n" on
// "lib.ds" for a type other than ChannelU8, ChannelU16, ChannelF32. A configured kernel is read
// only; any thread.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int D, int S>
class DataProcessing_alpha_dissolve : public BaseDataProcessing
{
public:
    using Source = KSample<S>;

    void setOpacity(float value) override;
    int argumentType(int i) const override { return argumentTypeOf(i, {D, S}); }
    bool classifiesEveryTile() const override { return isZeroSample(typedOpacity); }
    using BaseDataProcessing::classify;
    int classify(const void* u) override;
    using BaseDataProcessing::process;
    void process(void* dst, const void* src, const ISize* size, int tileIndex) override;

    int32_t seed = 1;
    Source typedOpacity = 0;
};

// The threshold of column x in a row whose countdown to the block's bottom is n, in tile t.
uint16_t dissolveThreshold(int x, int n, int tileIndex, int32_t seed);

BaseDataProcessing::ptr_t createAlphaDissolveProcessing(int dst, int src);
// As above; a non-zero seed replaces the default 1.
BaseDataProcessing::ptr_t createAlphaDissolveProcessing(int dst, int src, int seed);

} // namespace Orvex::DataStorage
