#include "gui/widgets/colorButton.h"

#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/DisplayColor.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace Orvex::GUI {

ColorDialogHook colorButton::colorDialogHook = &showDefaultColorDialog;

colorButton::colorButton(QWidget* parent) : QToolButton(parent)
{
    color_ = Style::extendedColor(Style::ExtendedRole::ColorButton1, QColor(192, 220, 192, 255));
    refreshShown();
    animTimer_.setInterval(100);
    connect(&animTimer_, &QTimer::timeout, this, &colorButton::updateAnimate);
    dashPen_.setDashPattern({3, 3});
    setDialogMode(0);
}

colorButton::~colorButton() = default;

void colorButton::refreshShown()
{
    if (color_.isValid())
        shownColor_ = displayColor(this, DataStorage::ColorExchange(color_));
}

void colorButton::setCurrentColor(const QColor& c)
{
    if (c == color_)
        return;
    color_ = c;
    refreshShown();
    update();
    if (!signalsBlocked())
        emit valueChanged(int(color_.rgba()));
}

void colorButton::setColor(int rgba)
{
    const QRgb v = QRgb(rgba);
    setCurrentColor(QColor(qRed(v), qGreen(v), qBlue(v), alphaAllowed ? qAlpha(v) : 255));
}

void colorButton::setDialogMode(int mode)
{
    if (mode == dialogMode_)
        return;
    if (mode == 0)
        connect(this, &QAbstractButton::clicked, this, &colorButton::showDialog, Qt::UniqueConnection);
    if (dialogMode_ == 0)
        disconnect(this, &QAbstractButton::clicked, this, &colorButton::showDialog);
    dialogMode_ = mode;
}

void colorButton::showDialog()
{
    if (!isEnabled() || !colorDialogHook)
        return;
    colorDialogHook(DataStorage::ColorExchange(color_), this, QCoreApplication::translate("ColorDialog", "Select Color"));
}

void colorButton::onColorSelected(DataStorage::ColorExchange c)
{
    // "transparent" chosen in the dialog leaves the colour as it is
    if (c.sameAs(DataStorage::ColorExchange(QColor(Qt::transparent)), false))
        return;
    setCurrentColor(c.toQColor());
}

void colorButton::updateAnimate()
{
    dashOffset_ = (dashOffset_ + 1) % 6;
    update();
}

void colorButton::mousePressEvent(QMouseEvent* event)
{
    if (alphaAllowed && (event->button() == Qt::RightButton
                         || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::AltModifier))))
        setCurrentColor(QColor(0, 0, 0, 0));
    QToolButton::mousePressEvent(event);
}

void colorButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!signalsBlocked())
        emit mouseDblClickEvent();
    if (dialogMode_ == 1 && isEnabled())
        showDialog();
    QToolButton::mouseDoubleClickEvent(event);
}

void colorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = contentsRect();
    if (!squareFrame) {
        Style::ColorButtonStyleOption option;
        initStyleOption(&option);
        option.version = 1;
        option.colorRect = r;
        option.animating = animTimer_.isActive();
        option.flat = true;
        option.color = shownColor_;
        option.hasColor = color_.isValid() ? color_.alpha() : 0;
        option.animationPen = dashPen_;
        option.dashOffset = dashOffset_;
        style()->drawControl(Style::CE_ColorButton, &option, &painter, this);
        return;
    }
    const int w = qRound(Style::uiScale());
    QPen pen(isEnabled() ? Qt::darkGray : Qt::gray, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::lightGray);
    const QRect r1 = r.adjusted(int(w * 0.5), int(w * 0.5), -int((w + 1) * 0.5), -int((w + 1) * 0.5));
    painter.drawRect(r1);
    if (!isEnabled())
        painter.setBrush(palette().brush(QPalette::Window));
    else if (color_.isValid())
        painter.setBrush(shownColor_);
    else
        painter.setBrush(QBrush(Qt::gray, Qt::DiagCrossPattern));
    painter.drawRect(r1.adjusted(2 * w, 2 * w, -2 * w, -2 * w));
    if (animTimer_.isActive()) {
        dashPen_.setDashOffset(dashOffset_);
        const QRect r3(QPoint(r.left() + 2, r.top() + 3), QPoint(r.right() - 3, r.bottom() - 4));
        painter.setBrush(Qt::NoBrush);
        const bool modern = Style::isModernStyle();
        painter.setRenderHint(QPainter::Antialiasing, modern);
        for (const QPen& p : {QPen(Qt::white), dashPen_}) {
            painter.setPen(p);
            if (modern)
                painter.drawRoundedRect(r3, 4, 4);
            else
                painter.drawRect(r3);
        }
    }
}

} // namespace Orvex::GUI
