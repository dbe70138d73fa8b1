#include "filters/effects/panels/LayerEffectsDialog.h"

#include "document/workspace/WorkSpace.h"
#include "filters/effects/panels/EffectPanels.h"
#include "filters/effects/panels/EmbossPanel.h"
#include "filters/effects/panels/GlowPanels.h"
#include "filters/effects/panels/OverlayPanels.h"
#include "filters/effects/panels/ShadowPanels.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace Orvex::Document {

namespace {

struct Entry
{
    const char* name;
    int type;
    LayerEffect* (*make)();
};

const Entry kEntries[] = {
    {QT_TRANSLATE_NOOP("LayerEffectsDialog", "Drop Shadow"), LayerEffect::TypeDropShadow,
     [] { return static_cast<LayerEffect*>(new DropShadow()); }},
    {QT_TRANSLATE_NOOP("LayerEffectsDialog", "Inner Shadow"), LayerEffect::TypeInnerShadow,
     [] { return static_cast<LayerEffect*>(new InnerShadow()); }},
    {QT_TRANSLATE_NOOP("LayerEffectsDialog", "Outer Glow"), LayerEffect::TypeOuterGlow,
     [] { return static_cast<LayerEffect*>(new OuterGlow()); }},
    {QT_TRANSLATE_NOOP("LayerEffectsDialog", "Inner Glow"), LayerEffect::TypeInnerGlow,
     [] { return static_cast<LayerEffect*>(new InnerGlow()); }},
    {QT_TRANSLATE_NOOP("LayerEffectsDialog", "Satin"), LayerEffect::TypeSatin,
     [] { return static_cast<LayerEffect*>(new Satin()); }},
    {QT_TRANSLATE_NOOP("LayerEffectsDialog", "Color Overlay"), LayerEffect::TypeColorOverlay,
     [] { return static_cast<LayerEffect*>(new ColorOverlay()); }},
    {QT_TRANSLATE_NOOP("LayerEffectsDialog", "Stroke"), LayerEffect::TypeColorStroke,
     [] { return static_cast<LayerEffect*>(new ColorStroke()); }},
    {QT_TRANSLATE_NOOP("LayerEffectsDialog", "Bevel"), LayerEffect::TypeBevel,
     [] { return static_cast<LayerEffect*>(new Bevel()); }},
    {QT_TRANSLATE_NOOP("LayerEffectsDialog", "Emboss"), LayerEffect::TypeEmboss,
     [] { return static_cast<LayerEffect*>(new Emboss()); }},
    {QT_TRANSLATE_NOOP("LayerEffectsDialog", "Scarf"), LayerEffect::TypeScarf,
     [] { return static_cast<LayerEffect*>(new Scarf()); }},
};

} // namespace

LayerEffectsDialog::LayerEffectsDialog(WorkSpace& ws, uint32_t layerId, QWidget* parent)
    : QDialog(parent), ws_(ws), layerId_(layerId), history_(ws.KeepHistory())
{
    setObjectName(QStringLiteral("LayerEffectsDialog"));
    setWindowTitle(tr("Layer Effects"));
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("effectList"));
    for (const Entry& e : kEntries)
        list_->addItem(tr(e.name));
    // Every name whole and every entry in sight at any interface scale: no scroll bar before a
    // panel shows, nor when the screen holds the whole list.
    list_->setFixedWidth(list_->sizeHintForColumn(0) + 2 * list_->frameWidth() + 8);
    list_->setMinimumHeight(list_->sizeHintForRow(0) * list_->count() + 2 * list_->frameWidth());
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No entry is current until the user picks one: a list taking the keyboard would otherwise
    // make its first entry current, adding a drop shadow nobody asked for.
    list_->setCurrentIndex(QModelIndex());
    list_->installEventFilter(this);
    row->addWidget(list_);
    // A panel taller or wider than the screen's room scrolls instead of pushing OK and Cancel
    // off the screen.
    panelScroll_ = new QScrollArea(this);
    panelScroll_->setObjectName(QStringLiteral("panelScroll"));
    panelScroll_->setFrameShape(QFrame::NoFrame);
    panelScroll_->setWidgetResizable(true);
    auto* content = new QWidget(panelScroll_);
    panelArea_ = new QVBoxLayout(content);
    panelArea_->setContentsMargins(0, 0, 0, 0);
    // A panel keeps its own height: the room a taller one left stays below it, not between its rows.
    panelArea_->addStretch(1);
    panelScroll_->setWidget(content);
    row->addWidget(panelScroll_, 1);
    top->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &LayerEffectsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LayerEffectsDialog::reject);
    connect(list_, &QListWidget::currentRowChanged, this, &LayerEffectsDialog::OnEffectChosen);
    ws_.CanUndo(undoNode_, undoIndex_);
}

LayerEffectsDialog::~LayerEffectsDialog()
{
    closePanel(false);
}

bool LayerEffectsDialog::undoMoved()
{
    int node = -1, index = -1;
    ws_.CanUndo(node, index);
    const bool moved = node != undoNode_ || index != undoIndex_;
    undoNode_ = node;
    undoIndex_ = index;
    return moved;
}

int LayerEffectsDialog::effectIndexFor(int type)
{
    const Layer* layer = ws_.GetDocument() ? ws_.GetDocument()->FindLayer(layerId_).get() : nullptr;
    if (!layer)
        return -1;
    const auto& list = layer->GetEffects();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->GetEffectType() == type)
            return int(i);
    for (const Entry& e : kEntries) {
        if (e.type != type)
            continue;
        ws_.EditDocument();
        Layer* edited = Layer::ptr_t::Detach(ws_.EditLayer(layerId_, 2));
        const int index = edited ? edited->InsertEffect(LayerEffect::ptr_t(e.make()), -1) : -1;
        if (index < 0)
            return -1;
        ws_.InvalidateLayer(layerId_, index);
        // The scene graph takes up the transaction's document now: the image window shows the
        // new effect while its panel is open, not only after a later change.
        ws_.NotifyChanges(Changes::Content | Changes::ApplyOnly);
        return index;
    }
    return -1;
}

void LayerEffectsDialog::closePanel(bool keep)
{
    if (!panel_)
        return;
    panel_->accept(keep);
    steps_ += undoMoved() ? 1 : 0;
    panel_.reset();
}

void LayerEffectsDialog::OnEffectChosen(int row)
{
    closePanel(true);
    if (row < 0 || row >= int(std::size(kEntries)) || ws_.InTransaction())
        return;
    // The panel takes over this transaction. A new effect is added inside it, and after the
    // dialog's first step every later one merges into it: one session, one undo step.
    ws_.BeginTransaction(QStringLiteral("Layer Effect Options"), QString(),
                         TransactionSingleCommand | (steps_ > 0 ? TransactionMerge : 0));
    const int index = effectIndexFor(kEntries[row].type);
    Layer* layer = index < 0 ? nullptr : ws_.GetDocument()->FindLayer(layerId_).get();
    if (layer)
        panel_.reset(qobject_cast<EffectPanel*>(CreateEffectPanel(*layer, index)));
    if (!panel_) {
        ws_.EndTransaction(0x20000);
        return;
    }
    panelArea_->insertWidget(0, panel_.get());
    panel_->show();
    keepRowsWhole(*panel_);
    panel_->start(&ws_);
    // after start: showing the effect's values may show or hide rows
    fitToScreen();
}

QRect LayerEffectsDialog::screenRoom() const
{
    const QScreen* screen = isVisible() ? this->screen() : nullptr;
    if (!screen && parentWidget())
        screen = parentWidget()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void LayerEffectsDialog::refreshLayout()
{
    // invalidate() alone leaves the inner rows' sizes cached; activate() renews them all
    layout()->invalidate();
    layout()->activate();
}

void LayerEffectsDialog::fitToScreen()
{
    QWidget* content = panelScroll_->widget();
    panelArea_->activate();
    // The panel at its own size, as long as the screen has the room; the rest scrolls.
    const QSize need = panelArea_->sizeHint();
    content->setMinimumSize(need);
    panelScroll_->setMinimumSize(need);
    refreshLayout();
    const QRect room = screenRoom();
    if (room.isEmpty())
        return;
    const QSize frame = frameGeometry().size() - size();
    const QSize allowed = room.size() - frame;
    const QSize whole = layout()->totalMinimumSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, panelScroll_);
    const int overH = whole.height() - allowed.height();
    const int overW = whole.width() - allowed.width() + (overH > 0 ? bar : 0);
    QSize shown = need;
    if (overH > 0)
        shown = QSize(shown.width() + bar, std::max(bar, need.height() - overH - (overW > 0 ? bar : 0)));
    if (overW > 0)
        shown.setWidth(std::max(bar, shown.width() - overW));
    panelScroll_->setMinimumSize(shown);
    refreshLayout();
    resize(size().expandedTo(layout()->totalMinimumSize()).boundedTo(allowed));
    // Grown in place, it moves back inside the screen where it went past an edge.
    const QSize outer = size() + frame;
    const int x = std::max(room.left(), std::min(pos().x(), room.right() + 1 - outer.width()));
    const int y = std::max(room.top(), std::min(pos().y(), room.bottom() + 1 - outer.height()));
    move(x, y);
}

void LayerEffectsDialog::keepRowsWhole(QWidget& panel)
{
    // The panel's and its frame's designed widths may be less than their rows need (a caption, a
    // swatch and a spin box side by side), and a set minimum width overrides the layout's: the
    // rows were squeezed and lost their spacing. The frame first, then the panel around it.
    const auto widen = [](QWidget* w) {
        if (QLayout* rows = w->layout())
            w->setMinimumWidth(std::max(w->minimumWidth(), rows->minimumSize().width()));
    };
    for (QGroupBox* frame : panel.findChildren<QGroupBox*>())
        widen(frame);
    widen(&panel);
}

void LayerEffectsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fitToScreen();
}

bool LayerEffectsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A typed letter would make the entry it begins current (the list's keyboard search), and
    // choosing adds that effect: the 'E' of the key that opened the dialog reached the list and
    // added an Emboss nobody asked for. Entries are chosen by click and by the moving keys.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty() && text.at(0).isPrint())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void LayerEffectsDialog::accept()
{
    closePanel(true);
    QDialog::accept();
}

void LayerEffectsDialog::reject()
{
    closePanel(false);
    // The dialog's steps go, and what the user could redo before it stays.
    if (steps_ > 0) {
        ws_.RestoreHistory(history_);
        steps_ = 0;
    }
    QDialog::reject();
}

} // namespace Orvex::Document
