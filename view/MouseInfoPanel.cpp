/*
 * Places a floating tool window near a point of the image window and has the style draw its frame.
 * The layout holds one content widget in slot 0: setWidget fills it, widget reads it back, and
 * placeNear measures it, so the content should be in place before moveNear is called. Units and
 * resolution are passed through from the snapping context, with fixed defaults when there is none.
 */
#include "view/MouseInfoPanel.h"

#include "gpu/widget/GPUWidget.h"
#include "gui/styles/StyleRegistry.h"
#include "view/ImageWindow.h"
#include "view/SnapContext.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>
#include <QVBoxLayout>

namespace Orvex::DataView {

namespace {
constexpr int kCustomPopupFrame = 0xf0000002;
}

MouseInfoPanel::MouseInfoPanel(ImageWindow* window, SnapContext* context)
    : QWidget(window, Qt::Tool | Qt::FramelessWindowHint), window_(window), context_(context)
{
    if (Style::isModernStyle()) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAutoFillBackground(false);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 7, 7);
    layout->setSpacing(2);
    setFocusProxy(window);
}

QWidget* MouseInfoPanel::widget() const
{
    QLayoutItem* item = layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}

void MouseInfoPanel::setWidget(QWidget* w)
{
    // takeAt hands the layout item to the caller, so it is deleted here. The widget itself goes
    // through deleteLater and stays valid until control returns to the event loop.
    if (QLayoutItem* item = layout()->takeAt(0)) {
        if (QWidget* old = item->widget())
            old->deleteLater();
        delete item;
    }
    if (!w) {
        hide();
        return;
    }
    w->setFocusProxy(window_);
    layout()->addWidget(w);
}

QPoint MouseInfoPanel::placeNear(const QPoint& point, int offset) const
{
    const QPoint g = window_ && window_->gpuWidget() ? window_->gpuWidget()->mapToGlobal(point) : point;
    QScreen* screen = QGuiApplication::screenAt(g);
    // A point in a gap between monitors belongs to no screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect a = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    const int L = a.left(), T = a.top(), R = a.right(), B = a.bottom();
    const QWidget* content = widget();
    QSize s = content ? content->sizeHint() : sizeHint();
    s = s.expandedTo(minimumSize()).boundedTo(maximumSize());
    // The offset's size shifts the panel right for either sign. With R = 1919, a point at x =
    // 1880, offset 20 and width 100, x is 1900 and dx is 1918 - 2000 = -82, so the panel starts at
    // 1818.
    const int x = g.x() + std::abs(offset);
    const int y = offset >= 0 ? g.y() + offset : g.y() + 5 - s.height();
    int dx = 0, dy = 0;
    if (x < L + 2)
        dx = L + 2 - x;
    else if (x + s.width() > R - 1)
        dx = R - 1 - (x + s.width());
    if (y < T + 2)
        dy = T + 2 - y;
    else if (y + s.height() > B - 1)
        dy = B - 1 - (y + s.height());
    // A panel above the point that was also pushed left could cover the pointer, so it drops by
    // its own height if there is room. With y = g.y + 5 - height, its top then lies 5 pixels below
    // the point.
    if (offset < 0 && dx < 0 && y + 2 * s.height() <= B - 1)
        dy += s.height();
    return QPoint(x + dx, y + dy);
}

void MouseInfoPanel::moveNear(const QPoint& point, int offset)
{
    // Moving before showing makes the panel appear at its place instead of jumping there.
    move(placeNear(point, offset));
    if (!isVisible()) {
        show();
        raise();
    }
}

void MouseInfoPanel::hidePanel()
{
    if (isVisible())
        hide();
}

int MouseInfoPanel::units() const { return context_ ? context_->rulerStyle().units : 0; }
DPoint MouseInfoPanel::resolution() const { return context_ ? context_->resolution() : DPoint(72, 72); }

void MouseInfoPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PrimitiveElement(kCustomPopupFrame), &option, &p, this);
}

} // namespace Orvex::DataView
