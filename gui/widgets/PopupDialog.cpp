/*
 * Runs a popup's life from showing to one result code. Keys and lost activation both end in done,
 * which hides the window and emits the signals; closed_ guards that path and is cleared by the
 * next Show event, so a popup can be used again. A WindowDeactivate event goes through
 * TryDeactivate to checkFocusLoss, which keeps the popup open, closes it at once or starts a short
 * timer. A closing nested popup first has its nearest popup ancestor make the same check.
 */
#include "gui/widgets/PopupDialog.h"

#include "gui/styles/StyleOptions.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/WindowTranslucency.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>

namespace Orvex::GUI {

PopupDialog::PopupDialog(QWidget* parent, bool movable)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), movable_(movable)
{
    if (Style::isModernStyle() && Style::translucentWindowsShown()) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAutoFillBackground(false);
    }
}

PopupDialog::~PopupDialog() = default;

void PopupDialog::done(int r)
{
    // Set before hide, because hiding an active window can deactivate it, and checkFocusLoss would
    // otherwise accept a popup that is already finishing.
    closed_ = true;
    result_ = r;
    hide();
    emit finished(r);
    // Codes other than 0 and 1 are announced by finished alone.
    if (r == 1)
        emit accepted();
    else if (r == 0)
        emit rejected();
}

void PopupDialog::accept() { done(1); }
void PopupDialog::reject() { done(0); }

void PopupDialog::Activate()
{
    raise();
    activateWindow();
}

void PopupDialog::SetIgnoreKeyboard() { keyboardIgnored_ = true; }
void PopupDialog::SetEnabledKeyboard() { keyboardIgnored_ = false; }
void PopupDialog::setDelayedDeactivation() { delayedDeactivation_ = true; }

void PopupDialog::showAt(const QPoint& pos)
{
    move(pos);
    show();
    raise();
    activateWindow();
}

namespace {
// The start of a run of `length` pixels at `start`, kept 2 pixels inside [lo, hi]; a run longer
// than the room starts at the low edge, so that its beginning stays on the screen.
int keepInside(int start, int length, int lo, int hi)
{
    if (start < lo + 2)
        return lo + 2;
    // QRect's right and bottom are inclusive, hence the 1. With hi 1919 and length 300, a start of
    // 1800 becomes 1618; the run ends at 1917 and leaves two pixels free.
    if (start + length > hi - 1)
        start = hi - 1 - length;
    return std::max(start, lo + 2);
}
} // namespace

QRect PopupDialog::popupGeometry(const QPoint& pos, QWidget* popup)
{
    if (!popup)
        return QRect();
    // No screen is found for a point outside all of them; the primary screen then serves, and with
    // no screen at all a large fixed area.
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect S = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    const QSize hint = popup->sizeHint();
    // The maximum is applied last, so it wins over both the size hint and the minimum.
    const int w = std::min(popup->maximumWidth(), std::max(hint.width(), popup->minimumWidth()));
    const int h = std::min(popup->maximumHeight(), std::max(hint.height(), popup->minimumHeight()));
    return QRect(QPoint(keepInside(pos.x(), w, S.left(), S.right()), keepInside(pos.y(), h, S.top(), S.bottom())),
                 QSize(w, h));
}

namespace {
// Whether `w` lies in the popup or in a window the popup owns.
bool ownedBy(const QWidget* popup, const QWidget* w)
{
    // parentWidget crosses window borders, so a dialog opened with the popup or one of its
    // children as parent counts as owned.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == popup)
            return true;
    return false;
}

QWidget* ignoreWidgetOf(const QWidget* popup)
{
    return qobject_cast<QWidget*>(popup->property("IgnoreWidget").value<QObject*>());
}
} // namespace

void PopupDialog::checkFocusLoss(QWidget* active)
{
    // Only the presence of IgnoreAll counts: a value of false keeps the popup open as well.
    // Setting an invalid QVariant removes the property.
    if (closed_ || !isVisible() || property("IgnoreAll").isValid())
        return;
    // A null window means that no window of this application is active, so the exceptions below do
    // not apply.
    if (active) {
        if (active == this)
            return;
        QWidget* ignore = ignoreWidgetOf(this);
        if (ignore
            && (ignore == active
                || (ignore->isVisible() && ignore->rect().contains(ignore->mapFromGlobal(QCursor::pos()))))) {
            // Activation waits for the event loop, since this check can run inside the
            // WindowDeactivate event. With this as context, the call is dropped if the popup is
            // destroyed first.
            QTimer::singleShot(0, this, &PopupDialog::Activate);
            return;
        }
        if (ownedBy(this, active))
            return;
    }
    if (delayedDeactivation_) {
        // A second loss of focus while the timer runs does not start another one.
        if (!deactivationTimer_)
            deactivationTimer_ = startTimer(16);
    } else {
        deactivate();
    }
}

void PopupDialog::TryDeactivate() { checkFocusLoss(QApplication::activeWindow()); }

void PopupDialog::deactivate()
{
    if (closed_)
        return;
    PopupDialog* parentPopup = nullptr;
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if ((parentPopup = qobject_cast<PopupDialog*>(p)))
            break;
    // While a nested popup was active, its parent stayed open as the owner. The parent gets no
    // deactivation of its own when the focus then moves elsewhere, so the check is passed up
    // before this popup closes.
    if (parentPopup && !parentPopup->closed_ && parentPopup->isVisible())
        parentPopup->checkFocusLoss(QApplication::activeWindow());
    accept();
}

void PopupDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != deactivationTimer_ || deactivationTimer_ == 0) {
        QWidget::timerEvent(event);
        return;
    }
    // Qt timers repeat, so this one is stopped on its first tick. If the popup was closed in the
    // meantime, deactivate returns without a second result.
    killTimer(deactivationTimer_);
    deactivationTimer_ = 0;
    deactivate();
}

bool PopupDialog::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
        if (!keyboardIgnored_ && !closed_) {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Escape) {
                reject();
                return true;
            }
            // Return counts only without modifiers, so Shift+Return passes on to QWidget; Enter
            // needs the keypad flag and may carry others.
            if ((key->key() == Qt::Key_Return && key->modifiers() == Qt::NoModifier)
                || (key->key() == Qt::Key_Enter && (key->modifiers() & Qt::KeypadModifier))) {
                accept();
                return true;
            }
        }
        break;
    case QEvent::Leave:
        emit leave();
        break;
    case QEvent::Show:
        closed_ = false;
        break;
    case QEvent::WindowDeactivate:
        TryDeactivate();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void PopupDialog::mousePressEvent(QMouseEvent* event)
{
    if (movable_ && event->button() == Qt::LeftButton) {
        pressPos_ = event->pos();
        setCursor(Qt::ArrowCursor);
    }
    QWidget::mousePressEvent(event);
}

void PopupDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (movable_ && (event->buttons() & Qt::LeftButton))
        setGeometry(QRect(pos() + event->pos() - pressPos_, size()));
    QWidget::mouseMoveEvent(event);
}

void PopupDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (movable_ && event->button() == Qt::LeftButton)
        setCursor(Qt::ArrowCursor);
    QWidget::mouseReleaseEvent(event);
}

void PopupDialog::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawControl(Style::CE_MouseInfoPanel, &option, &painter, this);
}

} // namespace Orvex::GUI
