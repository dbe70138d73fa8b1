/*
 * Filters the events of a spin box and its line edit together: key events at the box keep the Ctrl
 * flag, and mouse events at the edit become a drag. A left press with the flag set starts the
 * drag, horizontal moves emit stepBy, and the release ends it. Enter and moves without a pressed
 * button look at the keyboard state again, and Leave clears the flag. The slider cursor is shared
 * by all instances and reloaded when the UI scale changes.
 */
#include "gui/widgets/SpinBoxBuster.h"

#include "gui/styles/StyleIcons.h"
#include "gui/styles/UiScale.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace Orvex::GUI {

namespace {
QCursor& sliderCursor()
{
    // A standard shape has a null pixmap, which refreshCursor takes as "not loaded yet".
    static QCursor cursor(Qt::PointingHandCursor);
    return cursor;
}
double g_cursorScale = -1.0;
} // namespace

SpinBoxBuster::SpinBoxBuster(QObject* parent) : QObject(parent) {}
SpinBoxBuster::~SpinBoxBuster() = default;

void SpinBoxBuster::install(SpinBoxBuster* buster, QAbstractSpinBox* box)
{
    box->installEventFilter(buster);
    // Both objects need the filter: eventFilter takes keys from the box and mouse events from the
    // edit.
    if (QLineEdit* edit = box->findChild<QLineEdit*>())
        edit->installEventFilter(buster);
}

void SpinBoxBuster::refreshCursor()
{
    const double scale = Style::uiScale();
    if (sliderCursor().pixmap().isNull() || scale != g_cursorScale) {
        sliderCursor() = Style::loadCursor("slider_cursor.svg", 18, 6, QSize(-1, -1));
        g_cursorScale = scale;
    }
}

bool SpinBoxBuster::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        break;
    default:
        return false;
    }
    refreshCursor();
    auto* box = qobject_cast<QAbstractSpinBox*>(watched);
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
        edit = nullptr;
    auto setCursorFor = [&](QWidget* line, bool slider) {
        if (line)
            line->setCursor(slider ? sliderCursor() : QCursor(Qt::IBeamCursor));
    };
    if (box && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat can send releases while Ctrl is still held, which would make the flag
        // flicker.
        if (key->key() == Qt::Key_Control && !key->isAutoRepeat()) {
            ctrlDown_ = event->type() == QEvent::KeyPress;
            if (!dragging_)
                setCursorFor(box->findChild<QLineEdit*>(), ctrlDown_);
        }
        return false;
    }
    if (!edit)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Set without Ctrl as well: while the button is down, moves leave the Ctrl flag and
            // the cursor alone.
            pressed_ = true;
            if (ctrlDown_) {
                dragging_ = true;
                lastPos_ = mouse->pos();
                return true; // no text selection
            }
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const bool was = dragging_;
            pressed_ = dragging_ = false;
            // Letting go of Ctrl during a drag leaves the cursor as it was, so the text cursor
            // comes back here.
            if (!ctrlDown_)
                setCursorFor(edit, false);
            return was;
        }
        return false;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_) {
            const bool ctrl = mouse->modifiers() & Qt::ControlModifier;
            if (ctrl != ctrlDown_) {
                ctrlDown_ = ctrl;
                setCursorFor(edit, ctrlDown_);
            }
            return false;
        }
        // The distance counts from the previous move, not from the press: a press at x = 40
        // followed by moves to 43 and 41 emits 3 and -2.
        if (dragging_ && mouse->pos().x() != lastPos_.x()) {
            const int dx = mouse->pos().x() - lastPos_.x();
            lastPos_ = mouse->pos();
            emit stepBy(dx);
            return true;
        }
        return dragging_;
    }
    case QEvent::Enter:
        if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
            ctrlDown_ = true;
            if (!dragging_)
                setCursorFor(edit, true);
        }
        return false;
    case QEvent::Leave:
        // dragging_ stays set, so leaving the field does not end a drag.
        if (ctrlDown_) {
            ctrlDown_ = false;
            if (!dragging_)
                setCursorFor(edit, false);
        }
        return false;
    default:
        return false;
    }
}

} // namespace Orvex::GUI
