/*
 * Runs the edit that the derived panels share. A derived start calls beginEdit, then setUpPages,
 * which copies the layer's settings into fill_ and stroke_. The pages write to those copies and
 * signal OnLayerInvalidateFS, where the derived class renders and calls reportChange. accept
 * closes the transaction, and open_ guards against closing it twice.
 */
#include "document_ui/panels/VectorLayerPanel.h"

#include "document/workspace/WorkSpace.h"
#include "document_ui/panels/ShapesFillUI.h"
#include "document_ui/panels/ShapesStrokeUI.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/ApplicationServices.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace Orvex::Document {

VectorLayerPanel::VectorLayerPanel() : BaseAutomationUI(nullptr)
{
    fillPage_ = new ShapesFillUI(&fill_, &buffers_, this);
    strokePage_ = new ShapesStrokeUI(&stroke_, &buffers_, this);
    // The pages are children of the panel but have no place in a layout yet, so they stay hidden
    // until setUpPages puts them into the tabs.
    fillPage_->hide();
    strokePage_->hide();
    GUI::connectLanguageChanged(this, SLOT(Retranslate()));
}

VectorLayerPanel::~VectorLayerPanel()
{
    // The pages point into this object's working copies: they go first.
    delete strokePage_;
    delete fillPage_;
}

Layer* VectorLayerPanel::beginEdit(WorkSpace* ws, uint32_t layerId)
{
    ws_ = ws;
    if (!ws)
        return nullptr;
    ws->BeginTransaction(QStringLiteral("Shapes Layer Property"), QString(), 18);
    open_ = true;
    DocumentData::ptr_t& doc = ws->EditDocument();
    Layer::ptr_t& slot = ws->EditLayer(doc, layerId, 4);
    if (!slot) {
        ws->EndTransaction(0x20000);
        open_ = false;
        return nullptr;
    }
    // Detaching comes before the panel takes its own reference, so that editLayer_ and the
    // document's slot name the same object.
    Layer::ptr_t::Detach(slot);
    editLayer_ = slot;
    return editLayer_.get();
}

void VectorLayerPanel::setUpPages(const sFillParams& fill, const sStrokeParams& stroke)
{
    fill_ = fill;
    stroke_ = stroke;
    ui_.setupUi(this);
    fillPage_->Setup();
    ui_.mainLayout1->addWidget(fillPage_);
    strokePage_->Setup();
    ui_.mainLayout2->addWidget(strokePage_);
    fillPage_->show();
    strokePage_->show();
    ui_.tblMode->setCurrentIndex(0);
    Style::setButtonShape(ui_.tblMode, "BorderNone");
    // Connected last, so whatever the pages signal during Setup starts no render.
    connect(fillPage_, &ShapesFillUI::DefferedUpdate, this, &VectorLayerPanel::OnLayerInvalidateFS);
    connect(strokePage_, &ShapesStrokeUI::DefferedUpdate, this, &VectorLayerPanel::OnLayerInvalidateFS);
}

void VectorLayerPanel::accept(bool ok)
{
    if (!open_ || !ws_)
        return;
    open_ = false;
    const sFillParams* f = editFill();
    const sStrokeParams* s = editStroke();
    // The comparison is by value: a setting changed and then put back counts as unchanged. Without
    // edit data, changed is false and the transaction is ended.
    const bool changed = f && s && (fillPage_->Snapshot() != *f || strokePage_->Snapshot() != *s);
    if (ok && changed)
        ws_->CommitTransaction();
    else
        ws_->EndTransaction(0x20000);
}

void VectorLayerPanel::Retranslate()
{
    // The language signal is connected in the constructor, so it can arrive before setUpPages has
    // built the form.
    if (ui_.tblMode)
        ui_.retranslateUi(this);
}

std::vector<IRect> VectorLayerPanel::areaOf(Layer& layer)
{
    std::vector<IRect> area;
    const IRect b = layer.GetBounds();
    if (!b.isEmpty()) {
        // Moves the bounds by the layer's offset: (0, 0, 10, 5) with offset (20, 30) becomes (20,
        // 30, 30, 35). Empty bounds give an empty list.
        const IPoint o = layer.GetPixelOffset();
        area.emplace_back(b.left + o.x, b.top + o.y, b.right + o.x, b.bottom + o.y);
    }
    return area;
}

void VectorLayerPanel::reportChange(Layer& layer, uint32_t layerId, const std::vector<IRect>& oldArea,
                                    std::vector<IRect> changed)
{
    const IPoint o = layer.GetPixelOffset();
    for (IRect& r : changed)
        r = IRect(r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y);
    // oldArea is already in document pixels, since areaOf added the offset, so only the render's
    // rectangles are moved above.
    std::vector<IRect> rects = oldArea;
    rects.insert(rects.end(), changed.begin(), changed.end());
    // The render changed the pixels: the bounds are refreshed on their next read.
    layer.MarkChanged();
    ws_->InvalidateLayerRects(layerId, rects, true);
    ws_->NotifyChanges(64);
}

} // namespace Orvex::Document
