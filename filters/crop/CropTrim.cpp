// The crop editor's trim (the frame fitted to the image content), its size label and its answer
// when the main window closes.

#include "filters/crop/CropEditor.h"
#include "filters/crop/CropEditorForm.h"

#include "algorithms/region/ContentBounds.h"
#include "document/layers/Layer.h"
#include "document/workspace/WorkSpace.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/widgets/WarningDlg.h"
#include "view/ImageWindow.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>

#include <cmath>

namespace Orvex::Document::Filters {

namespace {

constexpr double kEps = 1e-6;
int roundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

IRect unite(const IRect& a, const IRect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return IRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

// The bounds of the selection in document pixels, clipped to the document; the document when the
// selection is missing or empty.
IRect selectionContent(WorkSpace& ws, int32_t id, const IRect& full)
{
    const DocumentData::ptr_t& doc = ws.GetDocument();
    if (!doc || id == 0)
        return full;
    const Selection::ptr_t& s = doc->FindSelection(id, true);
    if (!s)
        return full;
    const IPoint o = s->GetPixelOffset();
    const IRect r = s->GetBounds().translated(o.x, o.y);
    return r.isEmpty() ? full : r.intersected(full);
}

} // namespace

IRect colorContentBounds(const DataStorage::PixelPlane& plane, const IPoint& point, const IRect& area)
{
    IRect result;
    const IRect within = area.isEmpty() ? plane.rect() : area.intersected(plane.rect());
    if (point.x < 0 || point.y < 0 || point.x >= plane.width() || point.y >= plane.height())
        return result;
    for (DataStorage::ChannelIdIterator it(plane.channelMask(0x3fffeu)); !it.atEnd(); ++it) {
        const DataStorage::DataChannel* c = plane.channel(*it);
        if (!c || c->elementSize() > 8)
            continue;
        unsigned char value[8] = {};
        DataStorage::getData(*c, IRect(point.x, point.y, point.x + 1, point.y + 1), value, unsigned(c->elementSize()));
        result = unite(result, DataStorage::contentBounds(*c, within, value));
    }
    return result;
}

IRect CropEditor::trimContent(int mode)
{
    const auto cached = trimCache_.find(mode);
    if (cached != trimCache_.end())
        return cached->second;
    WorkSpace* ws = GetWorkSpace();
    const ISize d = documentSize();
    IRect r(0, 0, d.width, d.height);
    // The image the trim looks at: the edited layer's plane placed at the layer's position (for a
    // document of one layer, the composite); what the layer yields is clipped to the document.
    const uint32_t layerId = ws ? ws->GetActiveLayers().ActiveLayerId() : 0;
    const DataStorage::PixelPlane::ptr_t* plane = ws ? &ws->GetLayerPlane(layerId) : nullptr;
    if (mode == 2 && ws) {
        r = selectionContent(*ws, selectionId_, r);
    } else if (plane && *plane && (mode == 1 || mode == 3 || mode == 4)) {
        const DataStorage::PixelPlane& p = **plane;
        const Layer* layer = ws->GetDocument() ? ws->GetDocument()->FindLayer(layerId).get() : nullptr;
        const IPoint o = layer ? layer->GetPixelOffset() : IPoint(0, 0);
        // Only what the layer holds inside the document counts (a fitted plane may reach beyond it).
        const IRect shown = r.translated(-o.x, -o.y);
        IRect inLayer;
        if (mode == 1) {
            // Without transparency the whole document stays.
            if (const DataStorage::DataChannel* alpha = p.channel(DataStorage::ChannelIds::Alpha))
                inLayer = DataStorage::contentBounds(*alpha, shown.intersected(alpha->rect()));
        } else {
            // The document's corner pixel, where the layer covers it.
            const IPoint corner = mode == 3 ? IPoint(0, 0) : IPoint(d.width - 1, d.height - 1);
            const IPoint at(corner.x - o.x, corner.y - o.y);
            inLayer = colorContentBounds(p, at, shown);
            if (inLayer.isEmpty() && !p.rect().contains(at.x, at.y))
                inLayer = p.rect(); // a corner the layer leaves uncovered: the layer is the content
        }
        const IRect placed = inLayer.translated(o.x, o.y).intersected(r);
        if (!placed.isEmpty())
            r = placed;
    }
    trimCache_[mode] = r;
    return r;
}

void CropEditor::applyTrim()
{
    if (trimMode_ == 0)
        return;
    const ISize d = documentSize();
    const IRect full(0, 0, d.width, d.height);
    const IRect r = trimContent(trimMode_);
    IRect next((trimSides & 4) ? r.left : full.left, (trimSides & 1) ? r.top : full.top,
               (trimSides & 8) ? r.right : full.right, (trimSides & 2) ? r.bottom : full.bottom);
    if (next.left >= next.right || next.top >= next.bottom)
        next = full;
    rect_ = next;
    if (frame_)
        frame_->resetFromRect(rect_);
    updateSizeLabel();
}

void CropEditor::OnTrimModeChanged(int index)
{
    if (index < 0 || !panel_)
        return;
    const int mode = form_->cbTrimMode->itemData(index).toInt();
    if (mode == trimMode_)
        return;
    trimMode_ = mode;
    syncPanel();
    applyTrim();
    showSelectionForTrim();
    if (mode != 0) {
        form_->comboAspList->setCurrentIndex(0);
        if (frame_)
            frame_->setAspectRatio(0);
        syncRatioFields();
    }
}

void CropEditor::OnTrimSideChanged(int state)
{
    const QObject* box = sender();
    const int bit = box ? box->property("TrimSide").toInt() : 0;
    if (state == Qt::Checked)
        trimSides |= bit;
    else
        trimSides &= ~bit;
    applyTrim();
}

void CropEditor::setTrimMode(int mode)
{
    trimMode_ = mode;
    syncPanel();
    applyTrim();
    showSelectionForTrim();
}

void CropEditor::showSelectionForTrim()
{
    if (WorkSpace* ws = GetWorkSpace())
        ws->SetActiveSelection(trimMode_ == 2 ? selectionId_ : 0);
}

void CropEditor::OnTransformChanged()
{
    if (trimMode_ != 0) {
        trimMode_ = 0;
        syncPanel();
    }
    updateSizeLabel();
}

QString CropEditor::sizeText() const
{
    if (!frame_)
        return QString();
    const CropTransform& f = *frame_;
    const int l = roundHalfAway(f.x0), t = roundHalfAway(f.y0), r = roundHalfAway(f.x1), b = roundHalfAway(f.y1);
    const auto& p = f.placement;
    int w = r - l, h = b - t;
    const bool turned = std::fabs(p.angle) > kEps || std::fabs(p.shearX) > kEps || std::fabs(p.shearY) > kEps;
    if (!turned && !(std::fabs(p.scaleX - 1) <= kEps && std::fabs(p.scaleY - 1) <= kEps)) {
        // A frame only scaled is cut as its placed edges, each rounded: show that size, which
        // can be one off the rounded length of a side.
        const DRect placed = p.MapRect(DRect(f.x0, f.y0, f.x1, f.y1));
        w = roundHalfAway(placed.right) - roundHalfAway(placed.left);
        h = roundHalfAway(placed.bottom) - roundHalfAway(placed.top);
    } else if (turned) {
        const DPoint tl = p.Map(DPoint(l, t)), tr = p.Map(DPoint(r, t)), br = p.Map(DPoint(r, b));
        w = roundHalfAway(std::hypot(tr.x - tl.x, tr.y - tl.y));
        h = roundHalfAway(std::hypot(br.x - tr.x, br.y - tr.y));
    }
    return QStringLiteral("%1 x %2").arg(w).arg(h);
}

void CropEditor::updateSizeLabel()
{
    if (panel_)
        form_->valueCropSize->setText(sizeText());
}

int CropEditor::QueryFinish(int reason)
{
    if (reason != 10)
        return reason == 0 ? 2 : 0;
    lastAnswer_ = QMessageBox::Cancel;
    if (!GetWorkSpace())
        return 1;
    // The application's own question box, over the viewport the frame is drawn on.
    QWidget* parent = window_ ? static_cast<QWidget*>(window_) : nullptr;
    if (frame_ && frame_->viewport() && frame_->viewport()->widget())
        parent = frame_->viewport()->widget();
    lastAnswer_ = askCrop ? askCrop()
                          : GUI::WarningDlg::ask(parent, QCoreApplication::translate("DocumentFilters", "Crop the image?"),
                                                 GetFilterName());
    return lastAnswer_ == QMessageBox::No ? 1 : 2;
}

bool CropEditor::Finish(int reason)
{
    if (reason != 10 || lastAnswer_ != QMessageBox::Yes)
        return false;
    // The events handled here deliver this editor's removal, on which its holders let it go.
    const ptr_t self(this);
    RunSynchronously(nullptr);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    for (int i = 0; i < 1000 && !finished_; ++i) {
        StopJob(QEventLoop::ExcludeUserInputEvents);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    finished_ = true;
    return true;
}

} // namespace Orvex::Document::Filters
