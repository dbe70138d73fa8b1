#include "gui/widgets/FloatingLUT.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSizeGrip>
#include <QVBoxLayout>

namespace Orvex::GUI {

FloatingLUT::FloatingLUT(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("FloatingLUT"));
    setWindowModality(Qt::ApplicationModal);
    setWindowOpacity(1.0);
    setProperty("LUT", true);
    setAttribute(Qt::WA_Hover);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(4, 2, 4, 4);
    layout_->setSpacing(2);
    layout_->setSizeConstraint(QLayout::SetMinAndMaxSize);
    auto* strip = new QHBoxLayout();
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("floatingTitle"));
    title_->installEventFilter(this);
    title_->setCursor(Qt::SizeAllCursor);
    strip->addWidget(title_, 1);
    layout_->addLayout(strip);
}

void FloatingLUT::addPanel(QWidget* panel)
{
    panel->setParent(this, Qt::Widget);
    layout_->addWidget(panel, 1);
    auto* grip = new QSizeGrip(this);
    layout_->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
}

void FloatingLUT::setCaption(const QString& caption)
{
    title_->setText(caption);
    setWindowTitle(caption);
}

QString FloatingLUT::caption() const
{
    return title_->text();
}

// The title strip moves the window.
bool FloatingLUT::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != title_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            moving_ = true;
            grab_ = mouse->globalPos() - frameGeometry().topLeft();
        }
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (moving_ && (mouse->buttons() & Qt::LeftButton))
            move(mouse->globalPos() - grab_);
        return true;
    }
    case QEvent::MouseButtonRelease:
        moving_ = false;
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace Orvex::GUI
