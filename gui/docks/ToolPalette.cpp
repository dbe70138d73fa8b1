/*
 * Keeps two lists in step: the widget's own action list and the layout's items, one per action.
 * Adding and inserting write to both, while a removal arrives as an action event and drops the
 * item. Orientation, icon size, spacing and movability live in the layout; the setters here change
 * them there and emit signals that buttons and separators follow. Mouse presses and moves go to
 * the layout too, which decides whether the palette is being dragged out.
 */
#include "gui/docks/ToolPalette.h"

#include "gui/docks/DockList.h"
#include "gui/docks/FloatingDock.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/MainDockLayout.h"
#include "gui/docks/OrvexMainWindow.h"
#include "gui/docks/ToolPaletteItems.h"
#include "gui/docks/ToolPaletteLayout.h"
#include "gui/styles/StyleOptions.h"

#include "foundation/SettingsArray.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

namespace Orvex::GUI {

namespace {
// Painting and the handle's hit test both build their option here, so the handle is drawn and
// found from the same description. The dock area is filled in only while the parent is the main
// window itself.
Style::ToolPaletteStyleOption paletteOption(ToolPalette* palette)
{
    Style::ToolPaletteStyleOption option;
    option.initFrom(palette);
    ToolPaletteLayout* layout = palette->paletteLayout();
    if (layout->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.layoutOrientation = layout->orientation();
    if (auto* main = qobject_cast<OrvexMainWindow*>(palette->parentWidget()))
        option.dockArea = main->dockLayout()->dockArea(palette);
    option.movable = layout->isMovable() && isDockingEnabled();
    option.floating = qobject_cast<FloatingDock*>(palette->parentWidget()) != nullptr;
    option.spacing = layout->spacing();
    return option;
}
} // namespace

bool handleContains(QWidget* widget, const QPoint& globalPos)
{
    auto* palette = qobject_cast<ToolPalette*>(widget);
    if (!palette)
        return false;
    const Style::ToolPaletteStyleOption option = paletteOption(palette);
    // The style answers in the palette's own coordinates, which is why the global point is mapped
    // back before the test.
    const QRect handle = palette->style()->subElementRect(QStyle::SE_ToolBarHandle, &option, palette);
    return handle.contains(palette->mapFromGlobal(globalPos));
}

ToolPalette::ToolPalette(const char* idString, QWidget* parent) : QWidget(parent), idString_(idString)
{
    toggleViewAction_ = new QAction(this);
    toggleViewAction_->setCheckable(true);
    toggleViewAction_->setChecked(true);
    layout_ = new ToolPaletteLayout(this);
    layout_->setContentsMargins(1, 0, 1, 0);
    layout_->setSizeConstraint(QLayout::SetMinAndMaxSize);
    layout_->setSpacing(3);
    const int e = style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, this);
    layout_->setIconSizeValue(QSize(e, e));
    const int f = style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, this);
    setContentsMargins(f, f, f, f);
    // Uses triggered, not toggled: setVisible sets the check mark itself, and setChecked emits
    // toggled but not triggered, so the two do not call each other in a loop.
    connect(toggleViewAction_, &QAction::triggered, this, &ToolPalette::setVisible);
}

ToolPalette::~ToolPalette() = default;

Qt::Orientation ToolPalette::orientation() const { return layout_->orientation(); }

void ToolPalette::addAction(QAction* action)
{
    QWidget::addAction(action);
    layout_->insertAction(-1, action);
}

void ToolPalette::insertAction(int index, QAction* action)
{
    // Looked up before the layout changes, since afterwards this index would hold the new item.
    // With three items, index 1 puts the action before the second one in both lists; index -1 or 3
    // finds no item and appends to both.
    auto* item = static_cast<ToolPaletteItem*>(layout_->itemAt(index));
    if (item && item->action())
        QWidget::insertAction(item->action(), action);
    else
        QWidget::addAction(action);
    layout_->insertAction(index, action);
}

QWidget* ToolPalette::widgetForAction(QAction* action) const
{
    const int i = layout_->indexOf(action);
    return i < 0 ? nullptr : layout_->itemAt(i)->widget();
}

void ToolPalette::setMovable(bool movable)
{
    if (movable == layout_->isMovable())
        return;
    // The handle takes up room in the layout, so a change of movability also makes the cached
    // sizes stale.
    layout_->setMovableValue(movable);
    layout_->invalidate();
    emit movableChanged(movable);
}

bool ToolPalette::isMovable() const { return layout_->isMovable(); }

void ToolPalette::setToggleViewText(const QString& text) { toggleViewAction_->setText(text); }

void ToolPalette::setIconSize(QSize size)
{
    if (size.width() < 0 || size.height() < 0 || size == layout_->iconSize())
        return;
    layout_->setIconSizeValue(size);
    emit iconSizeChanged(size);
    layout_->invalidate();
}

void ToolPalette::setToolButtonStyle(Qt::ToolButtonStyle style)
{
    if (style == toolButtonStyle_)
        return;
    toolButtonStyle_ = style;
    // Clears the minimum that the layout's size constraint put on the widget; the layout sets a
    // new one when it is next activated, after the buttons have taken the new style from the
    // signal.
    setMinimumSize(0, 0);
    emit toolButtonStyleChanged(style);
}

void ToolPalette::setVisible(bool visible)
{
    // Qt's show() and hide() come through here as well, so the action's check mark follows them.
    toggleViewAction_->setChecked(visible);
    QWidget::setVisible(visible);
}

void ToolPalette::saveSettings(SettingsGroupRO& group)
{
    SettingsArrayRW array(group, QStringLiteral("ToolPalette"), -1);
    array.setValue(QStringLiteral("IdString"), QString::fromUtf8(idString_));
    // Stores the check mark rather than isVisible(), which is false for a shown palette whose
    // parent is hidden.
    array.setValue(QStringLiteral("Visible"), toggleViewAction_->isChecked());
}

bool ToolPalette::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ParentChange:
        if (auto* line = qobject_cast<LineDock*>(parentWidget())) {
            const Qt::Orientation o = line->orientation();
            if (o != layout_->orientation()) {
                // Set before the signal, so a receiver that asks for the orientation gets the new
                // one. A parent that is not a line dock leaves the orientation as it was.
                layout_->setOrientationValue(o);
                layout_->invalidate();
                emit orientationChanged(o);
            }
            layout_->invalidate();
        }
        break;
    case QEvent::ShowToParent:
        // A palette shown inside a hidden parent would stay invisible, so the parent is shown with
        // it.
        if (QWidget* p = parentWidget())
            p->show();
        break;
    case QEvent::HideToParent:
        updateGeometry();
        break;
    case QEvent::StyleChange: {
        const int f = style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, this);
        // QWidget ignores margins equal to the current ones, so when the new style has the same
        // frame width a resize event of unchanged size is sent instead.
        if (contentsMargins() == QMargins(f, f, f, f)) {
            QResizeEvent resize(size(), size());
            QApplication::sendEvent(this, &resize);
        } else {
            setContentsMargins(f, f, f, f);
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(e);
}

// An event the layout does not take is left unaccepted and passes on to the parent widget.
void ToolPalette::mousePressEvent(QMouseEvent* event) { event->setAccepted(layout_->handleMousePress(event)); }

void ToolPalette::mouseMoveEvent(QMouseEvent* event) { event->setAccepted(layout_->handleMouseMove(event)); }

void ToolPalette::paintEvent(QPaintEvent*)
{
    const Style::ToolPaletteStyleOption option = paletteOption(this);
    QPainter painter(this);
    style()->drawControl(Style::CE_ToolPalettePanel, &option, &painter, this);
}

void ToolPalette::actionEvent(QActionEvent* event)
{
    switch (event->type()) {
    case QEvent::ActionChanged:
        // The change may have shown or hidden the action, which decides whether its item takes up
        // room.
        layout_->invalidate();
        break;
    case QEvent::ActionRemoved: {
        const int i = layout_->indexOf(event->action());
        // takeAt has already released the widget; the item itself belongs to the caller and is
        // deleted here.
        if (i >= 0)
            delete layout_->takeAt(i);
        break;
    }
    default:
        break;
    }
}

} // namespace Orvex::GUI
