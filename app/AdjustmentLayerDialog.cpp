#include "app/AdjustmentLayerDialog.h"

#include "document/compositing/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/workspace/WorkSpace.h"
#include "document_ui/BaseAutomationUI.h"
#include "filters/adjustments/panels/AdjustmentPanels.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Orvex {

using namespace Document;

AdjustmentLayerDialog::AdjustmentLayerDialog(WorkSpace& ws, BaseAutomationUI* panel, QWidget* parent)
    : QDialog(parent), ws_(ws), panel_(panel)
{
    setObjectName(QStringLiteral("AdjustmentLayerDialog"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(panel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setWindowTitle(panel->windowTitle());
}

AdjustmentLayerDialog::~AdjustmentLayerDialog() = default;

void AdjustmentLayerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, &AdjustmentLayerDialog::traceControls);
}

void AdjustmentLayerDialog::traceControls()
{
    const auto trace = [](QWidget* w) {
        if (!w || w->objectName().isEmpty() || !w->isVisible())
            return;
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        qWarning("PUI.adjustment %s %d %d %d %d\n", qPrintable(w->objectName()), at.x(), at.y(), w->width(),
                 w->height());
    };
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPushButton*>(w))
            trace(w->objectName().isEmpty() ? w->parentWidget() : w);
    }
}

bool AdjustmentLayerDialog::addAndEdit(WorkSpace& ws, Adjustment* adjustment, const QString& name, QWidget* parent)
{
    Adjustment::ptr_t owned(adjustment);
    const DocumentData::ptr_t& doc = ws.GetDocument();
    if (!doc || ws.InTransaction())
        return false;
    RegisterAdjustmentPanels();
    ws.BeginTransaction(QCoreApplication::translate("Pentimore", "New Adjustment Layer"), QString(), 18);
    AdjustLayer::ptr_t layer(new AdjustLayer());
    layer->SetAdjustment(owned);
    layer->SetName(name);
    layer->SetChannels(doc->GetChannelSet());
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    const std::vector<uint32_t>& active = ws.GetActiveLayers().layerIds;
    const uint32_t above = active.empty() ? 0u : active.front();
    const uint32_t id = ws.AddLayer(Layer::ptr_t(layer), false, 0, above, 1);
    if (id == 0) {
        ws.EndTransaction(Changes::EndedWithoutStep);
        return false;
    }
    ws.CommitTransaction();

    auto* added = qobject_cast<AdjustLayer*>(ws.GetDocument()->FindLayer(id).get());
    BaseAutomationUI* panel = added ? added->GetAdjustment()->CreatePropertiesUI(added, nullptr) : nullptr;
    if (!panel) {
        ws.Undo();
        return false;
    }
    AdjustmentLayerDialog dialog(ws, panel, parent);
    QMetaObject::invokeMethod(panel, "start", Q_ARG(Orvex::Document::WorkSpace*, &ws));
    dialog.setWindowTitle(panel->windowTitle());
    const bool kept = dialog.exec() == QDialog::Accepted;
    QMetaObject::invokeMethod(panel, "accept", Q_ARG(bool, kept));
    if (!kept)
        ws.Undo();
    return kept;
}

} // namespace Orvex
