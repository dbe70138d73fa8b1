#pragma once
// VectorLayerPanel: what the fill-and-stroke panels of shapes and text-on-path layers share: the
// tabbed form with the fill and stroke pages over the panel's working copies, the panel's own
// buffer manager (the render caches live as long as the panel), and the closing rule. The whole
// edit is one workspace transaction labelled "Shapes Layer Property", opened by start: accept(true)
// commits it when the layer's fill or stroke differs from the pages' snapshots, anything else
// ends it and the document returns to its state before start. GUI thread only.

#include "document/layers/Layer.h"
#include "document/layers/VectorPaint.h"
#include "document_ui/BaseAutomationUI.h"
#include "document_ui/panels/detail/ShapesForms.h"

#include <memory>

namespace Orvex::Document {

class ShapesFillUI;
class ShapesStrokeUI;
class WorkSpace;

class VectorLayerPanel : public BaseAutomationUI
{
    Q_OBJECT

public:
    ~VectorLayerPanel() override;

    ShapesFillUI* fillPage() const { return fillPage_; }
    ShapesStrokeUI* strokePage() const { return strokePage_; }
    const ShapesFS_UIClass& form() const { return ui_; }
    const sFillParams& workingFill() const { return fill_; }
    const sStrokeParams& workingStroke() const { return stroke_; }

public slots:
    virtual void start(Orvex::Document::WorkSpace* ws) = 0;
    void accept(bool ok);
    virtual void OnLayerInvalidateFS() = 0;
    void Retranslate();

protected:
    VectorLayerPanel();
    // Opens the transaction and takes the layer for change; null (transaction ended) when the
    // workspace's document has no such layer.
    Layer* beginEdit(WorkSpace* ws, uint32_t layerId);
    // The working copies from the layer's settings, the pages set up and connected.
    void setUpPages(const sFillParams& fill, const sStrokeParams& stroke);
    // The layer's current settings (the edit data).
    virtual const sFillParams* editFill() const = 0;
    virtual const sStrokeParams* editStroke() const = 0;
    // The old area joined with the render's changes (moved to document pixels by the layer's
    // position), reported to the workspace.
    void reportChange(Layer& layer, uint32_t layerId, const std::vector<IRect>& oldArea, std::vector<IRect> changed);
    static std::vector<IRect> areaOf(Layer& layer);

    ShapesFS_UIClass ui_;
    ShapesFillUI* fillPage_ = nullptr;
    ShapesStrokeUI* strokePage_ = nullptr;
    WorkSpace* ws_ = nullptr;
    Layer::ptr_t editLayer_;
    BufferMgr buffers_;
    sFillParams fill_;
    sStrokeParams stroke_;
    bool open_ = false;
};

} // namespace Orvex::Document
