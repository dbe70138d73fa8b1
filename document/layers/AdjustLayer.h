#pragma once
// AdjustLayer: the layer kind that changes what lies beneath it through an Adjustment; it has no
// pixels of its own (an empty plane, empty bounds). A copy shares the adjustment, which a writer
// detaches before changing it. GUI thread for changes.

#include "document/layers/Adjustment.h"
#include "document/layers/Layer.h"

namespace Orvex::Document {

class AdjustLayer : public Layer
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<AdjustLayer>;

    AdjustLayer();
    AdjustLayer(const AdjustLayer& other);
    ~AdjustLayer() override;

    AdjustLayer* Clone() const override;
    int GetLayerType() const override { return TypeAdjust; }
    void GetCapabilities(uint32_t& capabilities) const override { capabilities = 0; }
    int CalcBounds(const IRect* dirty) override;
    void Accept(LayerVisitor& visitor) override;

    const Adjustment::ptr_t& GetAdjustment() const { return adjustment_; }
    Adjustment::ptr_t& AdjustmentForEdit() { return adjustment_; }
    void SetAdjustment(const Adjustment::ptr_t& adjustment) { adjustment_ = adjustment; }

private:
    Adjustment::ptr_t adjustment_;
};

} // namespace Orvex::Document
