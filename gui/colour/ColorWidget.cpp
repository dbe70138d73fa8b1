/*
 * Keeps two colours per swatch: the value handed to callers and the screen version that gets
 * painted, whose alpha also decides whether the swatch counts as empty. A new colour arrives
 * through setColor, which a drop also uses, or through onColorSelected; both store the value,
 * derive the screen version and then emit. Emptying touches the screen version alone. Clicks
 * either report the held colour or open the dialog through the hook, and painting is left to the
 * application's own style where that is active.
 */
#include "gui/colour/ColorWidget.h"

#include "cmm/manager/DragAndDropColorExchange.h"
#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleOptions.h"
#include "gui/widgets/DisplayColor.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace Orvex::GUI {

// One hook serves every swatch, so replacing it changes the dialog for all of them; a null hook
// makes callColorDlg do nothing.
ColorDialogHook ColorWidget::colorDialogHook = &showDefaultColorDialog;

namespace {
// The colour value as shown on the swatch's screen (through its QColor in the working RGB).
QColor screenColor(const QWidget* w, const DataStorage::ColorExchange& c)
{
    return displayColor(w, DataStorage::ColorExchange(c.toQColor()));
}
} // namespace

ColorWidget::ColorWidget(QWidget* parent) : QWidget(parent), color_(QColor(Qt::transparent))
{
    setMouseTracking(true);
    setAcceptDrops(true);
    // The widget filters its own events so that eventFilter can swallow the context menu request.
    installEventFilter(this);
}

ColorWidget::~ColorWidget() = default;

void ColorWidget::setColor(DataStorage::ColorExchange c)
{
    // An emptied swatch still holds its old value, so setting that same colour again must get
    // through here to make it visible.
    if (!c.sameAs(color_, true) || isEmpty()) {
        color_ = c;
        shownColor_ = screenColor(this, c);
        emit colorChanged(color_);
        if (id >= 0)
            emit changed(id);
    }
    update();
}

void ColorWidget::onColorSelected(DataStorage::ColorExchange c)
{
    // Fully transparent black is ignored: the held colour stays and no signal goes out.
    if (c.sameAs(DataStorage::ColorExchange(QColor(0, 0, 0, 0)), false))
        return;
    color_ = c;
    shownColor_ = screenColor(this, c);
    update();
    // Unlike setColor, this emits even when the chosen colour equals the held one.
    emit colorSelected(color_);
    emit colorChanged(color_);
    if (id >= 0)
        emit changed(id);
}

void ColorWidget::callColorDlg()
{
    if (colorDialogHook)
        colorDialogHook(color_, this, QCoreApplication::translate("ColorDialog", "Select Color"));
}

void ColorWidget::empty()
{
    // With only the alpha cleared, color_ still answers color() and can be the dialog's starting
    // colour.
    shownColor_.setAlpha(0);
    update();
    emit colorDropped();
    if (id >= 0)
        emit changed(id);
}

void ColorWidget::clearColor()
{
    if (!isEmpty())
        empty();
}

void ColorWidget::setSwatchLook(const SwatchLook& look)
{
    look_ = look;
    if (look_.frameColor.alpha() == 0)
        look_.frameWidth = 0;
    update();
}

void ColorWidget::setFrameOptions(const QColor& frameColor, int frameWidth, int radius, bool bevel, bool innerBorder)
{
    SwatchLook look;
    look.frameColor = frameColor;
    // An invalid QColor reports alpha 255, so the alpha test in setSwatchLook would not remove its
    // frame; the width is zeroed here instead.
    look.frameWidth = frameColor.isValid() ? frameWidth : 0;
    look.radius = radius;
    look.bevel = bevel;
    look.innerBorder = innerBorder;
    setSwatchLook(look);
}

bool ColorWidget::colorAt(int, int, DataStorage::ColorExchange& out)
{
    out = color_;
    return true;
}

void ColorWidget::mousePressEvent(QMouseEvent* event)
{
    if (isEnabled() && event->button() == Qt::LeftButton && clickMode != 0 && !isEmpty())
        emit colorSelected(color_);
    QWidget::mousePressEvent(event);
}

void ColorWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The zero timer opens the dialog after this handler has returned, so a modal loop does not
    // run inside mouse event delivery.
    if (isEnabled() && event->button() == Qt::LeftButton && clickMode == 1)
        QTimer::singleShot(0, this, &ColorWidget::callColorDlg);
    QWidget::mouseDoubleClickEvent(event);
}

void ColorWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (isEnabled()) {
        if (event->button() == Qt::LeftButton && clickMode == 0)
            QTimer::singleShot(0, this, &ColorWidget::callColorDlg);
        else if (event->button() == Qt::RightButton && clearable && rect().contains(event->pos()) && !isEmpty())
            empty();
    }
    QWidget::mouseReleaseEvent(event);
}

void ColorWidget::enterEvent(QEvent* event)
{
    if (isEnabled())
        emit colorHoverEnter(color_);
    QWidget::enterEvent(event);
}

void ColorWidget::leaveEvent(QEvent* event)
{
    if (isEnabled())
        emit colorHoverLeave();
    QWidget::leaveEvent(event);
}

bool ColorWidget::eventFilter(QObject* watched, QEvent* event)
{
    // While a right click can empty the swatch, it must not open a menu as well.
    if (watched == this && event->type() == QEvent::ContextMenu && isEnabled() && clearable)
        return true;
    return QWidget::eventFilter(watched, event);
}

void ColorWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QLatin1String(DataStorage::DragAndDropColorExchange::mimeType())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ColorWidget::dropEvent(QDropEvent* event)
{
    // Data that carries the format but cannot be decoded leaves the colour alone and the drop
    // unaccepted.
    if (const auto c = DataStorage::DragAndDropColorExchange::fromMimeData(event->mimeData())) {
        setColor(*c);
        event->acceptProposedAction();
    }
}

void ColorWidget::paintEvent(QPaintEvent*)
{
    Style::ColorSwatchOption option;
    option.initFrom(this);
    option.color = shownColor_;
    option.enabled = isEnabled();
    option.frameColor = look_.frameColor;
    option.frameWidth = look_.frameWidth;
    option.radius = look_.radius;
    option.bevel = look_.bevel;
    option.innerBorder = look_.innerBorder;
    QPainter painter(this);
    if (qobject_cast<const Style::OrvexStyle*>(style())) {
        style()->drawControl(Style::CE_ColorSwatch, &option, &painter, this);
        return;
    }
    // Other styles do not know the swatch element and would leave it empty.
    const int f = std::max(look_.frameWidth, 0);
    painter.fillRect(rect(), look_.frameColor);
    const QRect inner = rect().adjusted(f, f, -f, -f);
    // A translucent colour is laid over white, so the frame colour filled below does not show
    // through.
    if (shownColor_.alpha() < 255)
        painter.fillRect(inner, Qt::white);
    painter.fillRect(inner, shownColor_);
}

} // namespace Orvex::GUI
