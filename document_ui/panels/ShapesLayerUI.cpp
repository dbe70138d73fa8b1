/*
 * Carries the fill and stroke pages' working copies into a shapes layer and renders it. start must
 * succeed first, since data_ stays null otherwise and updates are ignored.
 */
#include "document_ui/panels/ShapesLayerUI.h"

#include "document/workspace/WorkSpace.h"

namespace Orvex::Document {

ShapesLayerUI::ShapesLayerUI(ShapesLayer* layer) : layer_(layer) {}

ShapesLayerUI::~ShapesLayerUI() = default;

void ShapesLayerUI::start(WorkSpace* ws)
{
    if (!layer_)
        return;
    edit_ = qobject_cast<ShapesLayer*>(beginEdit(ws, layer_->GetId()));
    // Without an editable layer that has data, an already opened transaction is closed again and
    // no pages are set up.
    if (!edit_ || !edit_->GetData()) {
        if (open_)
            ws->EndTransaction(0x20000), open_ = false;
        edit_ = nullptr;
        return;
    }
    data_ = DetachShapesData(edit_->GetDataForEdit());
    setUpPages(data_->fill, data_->stroke);
}

void ShapesLayerUI::OnLayerInvalidateFS()
{
    if (!data_ || !ws_)
        return;
    const bool fillChanged = fill_ != data_->fill;
    if (fillChanged)
        data_->fill = fill_;
    bool outsetChanged = false;
    if (stroke_ != data_->stroke) {
        // Compared in whole pixels: an outset going from 2.2 to 2.9 needs no new placement, 2.9 to
        // 3.1 does.
        const int before = int(data_->StrokeOutset());
        data_->stroke = stroke_;
        outsetChanged = int(data_->StrokeOutset()) != before;
    } else if (!fillChanged) {
        return;
    }
    // Read before placement and rendering change the layer, so the area it used to cover is
    // reported too.
    const std::vector<IRect> oldArea = areaOf(*edit_);
    if (outsetChanged && layer_->GetData())
        data_->UpdatePlacement(*edit_, layer_->GetData()->GetXForm(false));
    std::vector<IRect> changed;
    data_->Render(ws_->GetDocument()->GetSize(), &buffers_, &changed);
    reportChange(*edit_, layer_->GetId(), oldArea, changed);
}

} // namespace Orvex::Document
