#pragma once
// The vignette as an adjustment: the colour of its VignetteParams laid over the borders of the
// plane through the vignette mask (VignetteApply.h), in the plane's own colour model. It keeps no
// settings: its values live in the main window while the program runs.

#include "filters/adjustments/vignette/VignetteParams.h"
#include "document/layers/Adjustment.h"

namespace Orvex::Document {

class Adjustment_Vignette : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "Vignette")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/BlackAndWhite")

public:
    Adjustment_Vignette() = default;
    Adjustment_Vignette(const Adjustment_Vignette& other);

    Adjustment_Vignette* Clone() const override;
    int GetAdjustmentType() const override { return 16; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    // Everything but the colour back to the defaults.
    void ResetParams() { params.reset(); }

    VignetteParams params;
};

} // namespace Orvex::Document
