#pragma once
// TextOnPathLayerUI: the fill and stroke panel of a text-on-path layer, on the shapes panel's
// form and pages. Text, font and path are not edited here. Every change the pages report goes
// into the layer's private record and is rendered at once. GUI thread only.

#include "document/layers/TextOnPathLayer.h"
#include "document_ui/panels/VectorLayerPanel.h"

namespace Orvex::Document {

class TextOnPathLayerUI : public VectorLayerPanel
{
    Q_OBJECT

public:
    explicit TextOnPathLayerUI(TextOnPathLayer* layer);
    ~TextOnPathLayerUI() override;

    TextOnPathLayer* editLayer() const { return edit_; }

public slots:
    void start(Orvex::Document::WorkSpace* ws) override;
    void OnLayerInvalidateFS() override;

protected:
    const sFillParams* editFill() const override { return data_ ? &data_->fill : nullptr; }
    const sStrokeParams* editStroke() const override { return data_ ? &data_->stroke : nullptr; }

private:
    SharedPtr<TextOnPathLayer> layer_;
    TextOnPathLayer* edit_ = nullptr;
    TextOnPathLayer::sDataHolder* data_ = nullptr;
};

} // namespace Orvex::Document
