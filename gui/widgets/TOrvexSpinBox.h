#pragma once

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <cmath>
#include <type_traits>

// The spin boxes of the parameter widgets: a plain widget that owns a real Qt spin box B (value
// type T) filling it, and turns the box's notifications into three reports of its own:
//   valueChanged   a live change; held back while the user types or steps in the focused box
//                  and reported after eight quiet ticks of a 32 ms timer (about 256 ms);
//   finalizedValue the edit is complete (Enter, Return or focus loss);
//   showPopup      the box's down arrow was pressed in pop-up mode (the value does not step).
// Each is sent only when it differs from the value last sent (or set); the sentinel -777777 makes
// the first real change and finish report. setValue never reports. While the wrapper's own
// signals are blocked nothing is reported and no delay starts. The concrete classes turn the
// three emit* operations into Qt signals. GUI thread only; one emit guard per instance type keeps
// a report from one box's timer from being re-entered by another box's timer.

namespace Orvex::GUI {

namespace Detail {
// The inner box, with its style option reachable for the pop-up hit test.
template <class B>
class InnerSpinBox : public B
{
public:
    explicit InnerSpinBox(QWidget* parent) : B(parent) {}
    QStyleOptionSpinBox styleOption() const
    {
        QStyleOptionSpinBox option;
        this->initStyleOption(&option);
        return option;
    }
};
} // namespace Detail

template <class B, class T>
class TOrvexSpinBox : public QWidget
{
public:
    static constexpr T NoValue = T(-777777);

    explicit TOrvexSpinBox(QWidget* parent) : QWidget(parent)
    {
        auto* inner = new Detail::InnerSpinBox<B>(this);
        box_ = inner;
        setSizePolicy(inner->sizePolicy());
        setFocusPolicy(Qt::WheelFocus);
        setFocusProxy(inner);
        QObject::connect(inner, qOverload<T>(&B::valueChanged), this, [this](T v) { onBoxValueChanged(v); });
        QObject::connect(inner, &B::editingFinished, this, [this] { onEditingFinished(); });
        inner->installEventFilter(this);
    }
    ~TOrvexSpinBox() override
    {
        if (delayTimerId_)
            killTimer(delayTimerId_);
        // The inner box is deleted later, with QWidget's children: the edit it finishes when the
        // keyboard leaves it then must not reach the reports of a wrapper that is gone.
        if (box_) {
            QObject::disconnect(box_, nullptr, this, nullptr);
            box_->removeEventFilter(this);
        }
    }

    // Remembers v as reported and shows it; the inner box's signals are blocked exactly when
    // the wrapper's are. A NaN is no value: it is refused (the box would show its maximum and
    // later report that as an edit).
    void setValue(T v)
    {
        if constexpr (std::is_floating_point_v<T>) {
            if (std::isnan(v))
                return;
        }
        lastChangedValue_ = v;
        lastFinalizedValue_ = v;
        if (!box_)
            return;
        const bool was = box_->blockSignals(signalsBlocked());
        box_->setValue(v);
        box_->blockSignals(was);
    }
    T value() const { return box_ ? box_->value() : T(0); }

    // In pop-up mode the styles draw a single down arrow ("SpinBoxDownArrow") whose press
    // reports showPopup instead of stepping.
    void setPopupMode(bool on)
    {
        if (popupMode_ == on)
            return;
        popupMode_ = on;
        if (box_)
            box_->setProperty("SpinBoxDownArrow", on ? QVariant(true) : QVariant());
    }
    bool popupMode() const { return popupMode_; }

    B* spinBox() const { return box_.data(); }
    T lastChangedValue() const { return lastChangedValue_; }
    T lastFinalizedValue() const { return lastFinalizedValue_; }
    bool isDelaying() const { return delayTimerId_ != 0; }

    QSize sizeHint() const override { return box_ ? box_->sizeHint() : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override { return box_ ? box_->minimumSizeHint() : QWidget::minimumSizeHint(); }

protected:
    virtual void emitValueChanged(T v) = 0;
    virtual void emitFinalizedValue(T v) = 0;
    virtual void emitShowPopup() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!box_ || watched != box_.data())
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            // After the click that gave the focus, so that the click does not undo the selection.
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
                QTimer::singleShot(0, box_.data(), [b = box_] {
                    if (b)
                        b->selectAll();
                });
            focused_ = true;
            return false;
        case QEvent::FocusOut:
            focused_ = false;
            return false;
        case QEvent::MouseButtonPress:
            if (popupMode_) {
                auto* inner = static_cast<Detail::InnerSpinBox<B>*>(box_.data());
                QStyleOptionSpinBox option = inner->styleOption();
                option.subControls = QStyle::SC_All;
                const QPoint pos = static_cast<QMouseEvent*>(event)->localPos().toPoint();
                if (box_->style()->hitTestComplexControl(QStyle::CC_SpinBox, &option, pos, box_.data())
                    == QStyle::SC_SpinBoxDown) {
                    emitShowPopup();
                    return true;
                }
            }
            return false;
        case QEvent::MouseButtonDblClick:
            return popupMode_;
        default:
            return false;
        }
    }

    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != delayTimerId_ || delayTimerId_ == 0)
            return;
        if (++delayTicks_ < 8)
            return;
        delayTicks_ = 0;
        if (emitGuard() != 0 || !box_)
            return;
        const T v = box_->value();
        if (v == lastChangedValue_)
            return;
        lastChangedValue_ = v;
        ++emitGuard();
        emitValueChanged(v);
        --emitGuard();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        if (box_)
            box_->setGeometry(0, 0, event->size().width(), event->size().height());
    }

private:
    static int& emitGuard()
    {
        static int guard = 0;
        return guard;
    }

    void stopDelay()
    {
        if (delayTimerId_) {
            killTimer(delayTimerId_);
            delayTimerId_ = 0;
        }
    }

    void onBoxValueChanged(T v)
    {
        // (a NaN never equals the last value, so it is reported like any change)
        if (signalsBlocked() || v == lastChangedValue_)
            return;
        if (keyboardTracking_ && focused_) {
            delayTicks_ = 0;
            if (!delayTimerId_)
                delayTimerId_ = startTimer(32, Qt::CoarseTimer);
            return;
        }
        stopDelay();
        lastChangedValue_ = v;
        emitValueChanged(v);
    }

    void onEditingFinished()
    {
        if (!box_)
            return;
        const T v = box_->value();
        if (delayTimerId_) {
            stopDelay();
            if (!(v == lastChangedValue_)) {
                lastChangedValue_ = v;
                emitValueChanged(v);
            }
        }
        if (!(v == lastFinalizedValue_)) {
            lastFinalizedValue_ = v;
            emitFinalizedValue(v);
        }
    }

    QPointer<B> box_;
    bool keyboardTracking_ = true;
    bool focused_ = false;
    bool popupMode_ = false;
    int delayTimerId_ = 0;
    int delayTicks_ = 0;
    T lastChangedValue_ = NoValue;
    T lastFinalizedValue_ = NoValue;
};

} // namespace Orvex::GUI
