#include "app/AdjustmentLayerDialog.h"

#include "document/compositing/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/workspace/WorkSpace.h"
#include "document_ui/BaseAutomationUI.h"
#include "filters/adjustments/panels/AdjustmentPanel.h"
#include "filters/adjustments/panels/AdjustmentPanels.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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

namespace {

bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool within(const QObject* object, const QObject* owner)
{
    for (const QObject* o = object; o; o = o->parent())
        if (o == owner)
            return true;
    return false;
}

} // namespace

bool AdjustmentLayerDialog::admits(QObject* receiver) const
{
    // Windows made by the dialog (pop-ups, message boxes) have it among their parents.
    if (!receiver->isWidgetType() && !qobject_cast<QAction*>(receiver) && !receiver->inherits("QShortcut"))
        return true;
    if (within(receiver, this))
        return true;
    // A pop-up with no parent (a completer's list, as in a file dialog's name field) was opened
    // by a widget that took input; it grabs all input while it shows.
    if (const QWidget* popup = QApplication::activePopupWidget(); popup && within(receiver, popup))
        return true;
    const auto* ignore = qobject_cast<const QWidget*>(property("IgnoreWidget").value<QObject*>());
    return ignore && within(receiver, ignore);
}

bool AdjustmentLayerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (isInput(event->type()) && !admits(watched))
        return true;
    // As under a modal dialog, the other windows do not close meanwhile.
    if (event->type() == QEvent::Close && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
        !admits(watched)) {
        event->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int AdjustmentLayerDialog::run()
{
    // Not modal: a modal dialog would keep the eyedroppers' clicks from the image window. The
    // filter holds back all other input instead.
    setWindowModality(Qt::NonModal);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    qApp->installEventFilter(this);
    show();
    raise();
    activateWindow();
    loop.exec(QEventLoop::DialogExec);
    qApp->removeEventFilter(this);
    // As after a modal dialog, the window below takes the keyboard again.
    if (QWidget* below = parentWidget())
        below->window()->activateWindow();
    return result();
}

void AdjustmentLayerDialog::Activate()
{
    raise();
    activateWindow();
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

namespace {

// The layer the new adjustment goes above: the active one, or the topmost of the adjustment
// layers stacked right above it (the active photo stays current, and a layer put straight over
// it would go under the adjustments added before, which would then act on its result). The
// layers of `keptOnTop` end the stack.
uint32_t placeAbove(const DocumentData& doc, uint32_t active, const std::vector<uint32_t>& keptOnTop)
{
    const Layer::ptr_t& parent = doc.FindParent(active);
    const auto* group = qobject_cast<const LayerGroup*>(parent.get());
    if (!group)
        return active;
    const std::vector<Layer::ptr_t>& children = group->children();
    uint32_t above = active;
    // Children run from the top down.
    for (int i = group->childIndex(active) - 1; i >= 0; --i) {
        const Layer& l = *children[size_t(i)];
        if (!qobject_cast<const AdjustLayer*>(&l) ||
            std::find(keptOnTop.begin(), keptOnTop.end(), l.GetId()) != keptOnTop.end())
            break;
        above = l.GetId();
    }
    return above;
}

} // namespace

bool AdjustmentLayerDialog::addAndEdit(WorkSpace& ws, Adjustment* adjustment, const QString& name, QWidget* parent,
                                       const std::vector<uint32_t>& keptOnTop)
{
    Adjustment::ptr_t owned(adjustment);
    const DocumentData::ptr_t& doc = ws.GetDocument();
    if (!doc || ws.InTransaction())
        return false;
    RegisterAdjustmentPanels();
    const sUndoPosition before = ws.KeepHistory();
    ws.BeginTransaction(QCoreApplication::translate("Pentimore", "New Adjustment Layer"), QString(), 18);
    AdjustLayer::ptr_t layer(new AdjustLayer());
    layer->SetAdjustment(owned);
    layer->SetName(name);
    layer->SetChannels(doc->GetChannelSet());
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    const std::vector<uint32_t>& active = ws.GetActiveLayers().layerIds;
    const uint32_t above = active.empty() ? 0u : placeAbove(*doc, active.front(), keptOnTop);
    const uint32_t id = ws.AddLayer(Layer::ptr_t(layer), false, 0, above, 1);
    if (id == 0) {
        ws.EndTransaction(Changes::EndedWithoutStep);
        return false;
    }
    ws.CommitTransaction();

    auto* added = qobject_cast<AdjustLayer*>(ws.GetDocument()->FindLayer(id).get());
    BaseAutomationUI* panel = added ? added->GetAdjustment()->CreatePropertiesUI(added, nullptr) : nullptr;
    if (!panel) {
        ws.RestoreHistory(before);
        return false;
    }
    AdjustmentLayerDialog dialog(ws, panel, parent);
    QMetaObject::invokeMethod(panel, "start", Q_ARG(Orvex::Document::WorkSpace*, &ws));
    // The adjustment's name, as the panel's frame shows it: some forms keep a placeholder title.
    dialog.setWindowTitle(AdjustmentPanel::plainTitle(name));
    const bool kept = dialog.run() == QDialog::Accepted;
    QMetaObject::invokeMethod(panel, "accept", Q_ARG(bool, kept));
    if (!kept) {
        // The new layer goes with no step left to bring it back; what could be redone before stays.
        ws.RestoreHistory(before);
    }
    return kept;
}

} // namespace Orvex
