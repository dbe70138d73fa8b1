#pragma once
// Adjustment: the engine behind an adjustment layer, as the layer model and the compositor see
// it. The adjustments themselves (levels, curves, hue/saturation, ...) derive from this class in
// their own area and fill in Apply; this base says which colour models an adjustment takes, in
// which format it works and whether it changes transparency.
//
// Colour-model codes: 0 none, 1 grey, 2 RGB, 3 CMYK, 4 Lab, 5 single channel.
//
// Threads: GUI thread for changes (on detached copies); Apply runs on the compositing worker
// over a shared, unchanging object, with a PrecalcHolder that belongs to the caller.

#include "document/core/Scriptable.h"
#include "document/layers/PrecalcHolder.h"
#include "storage/ChannelRegions.h"
#include "storage/PixelPlane.h"

#include <cstdint>

namespace Orvex::DataStorage {
class ProgressData;
}

namespace Orvex::Document {

class Adjustment : public Scriptable
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<Adjustment>;

    Adjustment() = default;
    Adjustment(const Adjustment& other) : Scriptable(other) {}
    ~Adjustment() override;

    Adjustment* Clone() const override = 0;
    // The adjustment's type query (the kinds that need colour: 3, 4, 5, 9, 10, 13 and 14).
    virtual int GetAdjustmentType() const = 0;
    // Only codes 1 to 5; the kinds that need colour refuse grey (1).
    virtual bool IsValidForColorModel(int model) const;
    // Adjusts the areas of source at a pyramid level into destination (often the same plane).
    // progress may be null. A cancel stops the work between tiles with the tiles done so far
    // written: a caller that must keep its pixels on cancel applies to a copy.
    virtual void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                       const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
                       PrecalcHolder& holder) const = 0;
    virtual bool UsesTransparency() const;
    // Whether a change of one channel needs all colour channels again (true for every kind).
    virtual bool MixesChannels() const;
    // Two adjustments of the same type with equal parameters.
    virtual bool IsEqual(const Adjustment& other) const = 0;
    // The channel set, sample type and profile the adjustment works in; unchanged by default.
    virtual void RequestFormat(uint32_t& channels, int& type, DataStorage::ProfilePtr& profile) const;
};

// The colour-model code of exactly the plane's colour channels: {1} grey, {2, 3, 4} RGB,
// {5..8} CMYK, {9, 10, 11} Lab, {12} single channel; 0 for any other set.
int planeColorModel(const DataStorage::PixelPlane& plane);

} // namespace Orvex::Document
