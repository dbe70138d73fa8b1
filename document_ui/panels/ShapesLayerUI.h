#pragma once
// ShapesLayerUI: the fill and stroke panel of a shapes layer. start opens the transaction, takes
// the layer for change with a private record and shows the pages; every change the pages report
// is carried into the record and rendered at once (re-placing the layer first when the stroke's
// whole-pixel outset changed), and the changed area reported to the workspace. GUI thread only.

#include "document/layers/ShapesLayer.h"
#include "document_ui/panels/VectorLayerPanel.h"

namespace Orvex::Document {

class ShapesLayerUI : public VectorLayerPanel
{
    Q_OBJECT

public:
    explicit ShapesLayerUI(ShapesLayer* layer);
    ~ShapesLayerUI() override;

    ShapesLayer* editLayer() const { return edit_; }

public slots:
    void start(Orvex::Document::WorkSpace* ws) override;
    void OnLayerInvalidateFS() override;

protected:
    const sFillParams* editFill() const override { return data_ ? &data_->fill : nullptr; }
    const sStrokeParams* editStroke() const override { return data_ ? &data_->stroke : nullptr; }

private:
    SharedPtr<ShapesLayer> layer_;
    ShapesLayer* edit_ = nullptr;
    ShapesLayer::sDataHolder* data_ = nullptr;
};

} // namespace Orvex::Document
