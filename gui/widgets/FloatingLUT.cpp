/*
 * Builds a frameless window whose Qt parent, where translucent windows are shown, is a
 * RoundedWidget put between it and the parent it was given. Move, resize, show and hide events of
 * the window are carried over to that widget, which is found by casting parentWidget(), so a null
 * result stands for no shadow. The title label has no mouse code of its own: this object filters
 * its events and turns them into moves of the window.
 */
#include "gui/widgets/FloatingLUT.h"

#include "gui/styles/WindowTranslucency.h"
#include "gui/widgets/RoundedWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSizeGrip>
#include <QVBoxLayout>

namespace Orvex::GUI {

namespace {

// Called in the initialiser list, because the shadow must exist before QWidget is constructed with
// it as parent.
QWidget* withShadow(QWidget* parent)
{
    return Style::translucentWindowsShown() ? new RoundedWidget(parent) : parent;
}

} // namespace

FloatingLUT::FloatingLUT(QWidget* parent)
    : QWidget(withShadow(parent), Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    if (RoundedWidget* s = shadow())
        s->dock = this;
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

// The shadow would delete this window with itself: it is left behind, and deleted later.
FloatingLUT::~FloatingLUT()
{
    if (RoundedWidget* s = shadow()) {
        s->dock = nullptr;
        // The window leaves the shadow's child list before the shadow is scheduled for deletion;
        // otherwise the shadow would delete it a second time.
        setParent(s->parentWidget(), windowFlags());
        s->setParent(nullptr);
        s->deleteLater();
    }
}

RoundedWidget* FloatingLUT::shadow() const
{
    return qobject_cast<RoundedWidget*>(parentWidget());
}

void FloatingLUT::placeShadow()
{
    if (RoundedWidget* s = shadow()) {
        const QMargins m = s->contentsMargins();
        // The shadow's margins are the room for its blur: with margins of 10, a window at (100,
        // 100) sized 200 x 150 gets a shadow at (90, 90) sized 220 x 170.
        s->setGeometry(frameGeometry().adjusted(-m.left(), -m.top(), m.right(), m.bottom()));
    }
}

void FloatingLUT::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeShadow();
}

void FloatingLUT::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeShadow();
}

void FloatingLUT::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (RoundedWidget* s = shadow()) {
        placeShadow();
        s->show();
    }
}

void FloatingLUT::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (RoundedWidget* s = shadow())
        s->hide();
}

void FloatingLUT::onParentStateChanged(Qt::WindowStates state)
{
    setVisible(!(state & Qt::WindowMinimized));
}

void FloatingLUT::addPanel(QWidget* panel)
{
    // Qt::Widget clears any window flags, so that a panel that was a window of its own becomes a
    // plain child.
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
            // The grab offset keeps the same point under the pointer: pressed at (500, 300) with
            // the frame at (450, 290) it is (50, 10), and a move to (520, 310) puts the frame at
            // (470, 300).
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
