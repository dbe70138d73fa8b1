/*
 * Edits the fill and stroke of one layer inside the transaction that beginEdit opens. start takes
 * a detached data record from the layer and fills the pages from it. Each later report from a page
 * copies the differing settings into that record, renders the layer and passes the old and new
 * areas on.
 */
#include "document_ui/panels/TextOnPathLayerUI.h"

#include "document/workspace/WorkSpace.h"

namespace Orvex::Document {

TextOnPathLayerUI::TextOnPathLayerUI(TextOnPathLayer* layer) : layer_(layer) {}

TextOnPathLayerUI::~TextOnPathLayerUI() = default;

void TextOnPathLayerUI::start(WorkSpace* ws)
{
    if (!layer_)
        return;
    edit_ = qobject_cast<TextOnPathLayer*>(beginEdit(ws, layer_->GetId()));
    if (!edit_ || !edit_->GetData()) {
        // beginEdit may have ended the transaction already; open_ tells whether it still has to be
        // ended here.
        if (open_)
            ws->EndTransaction(0x20000), open_ = false;
        edit_ = nullptr;
        return;
    }
    data_ = TextOnPathLayer::DetachData(edit_->GetDataForEdit());
    setUpPages(data_->fill, data_->stroke);
}

void TextOnPathLayerUI::OnLayerInvalidateFS()
{
    if (!data_ || !ws_)
        return;
    bool changed = false;
    // Only differing settings are copied, and with no difference the render is skipped.
    if (fill_ != data_->fill)
        data_->fill = fill_, changed = true;
    if (stroke_ != data_->stroke)
        data_->stroke = stroke_, changed = true;
    if (!changed)
        return;
    data_->SyncCache(4, buffers_);
    // The old area must be read before UpdateContent, which may change the bounds; otherwise a
    // shrinking stroke would leave stale pixels outside the new area.
    const std::vector<IRect> oldArea = areaOf(*edit_);
    std::vector<IRect> rects;
    edit_->UpdateContent(ws_->GetDocument()->GetSize(), buffers_, &rects);
    reportChange(*edit_, layer_->GetId(), oldArea, rects);
}

} // namespace Orvex::Document
