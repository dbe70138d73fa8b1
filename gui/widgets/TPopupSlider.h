/*
 * Couples a spin box with a slider in a pop-up through a linear scale. A slider move goes through
 * onSlider into the spin box and a spin box change goes through onSpinBox into the slider, each
 * with the receiver's signals blocked so that the update does not come back. The spin box holds
 * the current value, while lastValue_ holds the one last set or reported, and the drag timer
 * compares the two. finalize is the common end of a drag, an edit and a pop-up: it stops the timer
 * and delivers what is still pending.
 */
#pragma once

#include "gui/styles/StyleRegistry.h"
#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/PopupDialog.h"

#include <QAbstractSpinBox>
#include <QPointer>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <type_traits>

// A compact numeric field: a spin box in pop-up mode whose down arrow opens a small pop-up with a
// horizontal slider below its right edge. Spin box and slider stay in step; while the slider is
// dragged the value is reported at most once per eight quiet 32 ms ticks; finalizedValue comes
// when the drag, the spin-box edit or the pop-up ends. setValue reports nothing. S is the spin
// box wrapper (OrvexSpinBox, OrvexSpinBoxDbl), T its value type; the concrete classes turn the
// emit operations into signals. GUI thread only.

namespace Orvex::GUI {

// One depth counter for the reports of all popup sliders.
int& popupSliderEmitDepth();

template <class S, class T>
class TPopupSlider : public QWidget
{
public:
    // Slider positions to values: toValue(p) = span p / (positions - 1) + origin (rounded for
    // integers), toSlider(v) = int((v - origin) (positions - 1) / span + 0.5).
    struct DrawingScaleBase {
        // Counts both ends, so slider positions run from 0 to positions - 1.
        int positions = 101;
        T span = T(100);
        T origin = T(0);
        virtual ~DrawingScaleBase() = default;
        // With origin 10, span 10 and 11 positions, 13 gives 3 * 10 / 10 + 0.5 = 3.5, cut to
        // position 3.
        virtual int toSlider(T v) const
        {
            if (span == T(0))
                return 0;
            return int(double(v - origin) * (positions - 1) / double(span) + 0.5);
        }
        virtual T toValue(int p) const
        {
            const double x = double(span) * p / double(positions - 1) + double(origin);
            // The cast cuts toward zero, so the half is added away from zero: -2.6 becomes -3.1
            // and then -3, where adding 0.5 would give -2.
            if constexpr (std::is_integral_v<T>)
                return T(x >= 0 ? x + 0.5 : x - 0.5);
            else
                return T(x);
        }
    };

    explicit TPopupSlider(QWidget* parent) : QWidget(parent), scale_(std::make_unique<DrawingScaleBase>())
    {
        spinBox_ = new S(this);
        spinBox_->setPopupMode(true);
        setSizePolicy(spinBox_->sizePolicy());
        setFocusPolicy(Qt::WheelFocus);
        setFocusProxy(spinBox_);
        popup_ = new PopupDialog(this, false);
        popup_->setFixedWidth(200);
        popup_->hide();
        slider_ = new GeneralSlider(popup_);
        slider_->setOrientation(Qt::Horizontal);
        auto* layout = new QVBoxLayout();
        layout->setSpacing(0);
        if (Style::isModernStyle())
            layout->setContentsMargins(7, 5, 11, 9);
        else
            layout->setContentsMargins(6, 4, 6, 4);
        layout->addWidget(slider_);
        popup_->setLayout(layout);
        setRange(T(0), T(100));
        QObject::connect(slider_, &QAbstractSlider::valueChanged, this, [this](int p) { onSlider(p); });
        QObject::connect(slider_, &GeneralSlider::finalizedValue, this, [this](int p) { finalize(scale_->toValue(p)); });
        QObject::connect(spinBox_, &S::valueChanged, this, [this](T v) { onSpinBox(v); });
        QObject::connect(spinBox_, &S::finalizedValue, this, [this](T v) { finalize(v); });
        QObject::connect(spinBox_, &S::showPopup, this, [this] { togglePopup(); });
        // Any result other than 1 is reported as not accepted, but the value is kept either way.
        // The end of the pop-up is reported before the final value.
        QObject::connect(popup_, &PopupDialog::finished, this, [this](int r) {
            emitEndPopup(r == 1);
            finalize(spinBox_->value());
        });
    }
    ~TPopupSlider() override
    {
        if (timerId_)
            killTimer(timerId_);
    }

    // The order matters: the scale is built from the slider's new range, the spin box may then
    // clamp its value to the new limits, and the slider is placed last from that clamped value.
    // For floating-point types the spin box's decimals must be set before this call, because they
    // decide the number of positions.
    void setRange(T min, T max)
    {
        withBlocked(slider_, [&] { slider_->setRange(0, positionsFor(min, max) - 1); });
        auto scale = std::make_unique<DrawingScaleBase>();
        scale->positions = slider_->maximum() - slider_->minimum() + 1;
        scale->span = max - min;
        scale->origin = min;
        scale_ = std::move(scale);
        withBlocked(spinBox_, [&] { spinBox_->setRange(min, max); });
        withBlocked(slider_, [&] { slider_->setValue(scale_->toSlider(spinBox_->value())); });
    }
    void setValue(T v)
    {
        withBlocked(spinBox_, [&] { spinBox_->setValue(v); });
        // Read back because the spin box may clamp: with a range of 0 to 100, setting 150 stores
        // 100 and puts the slider there.
        lastValue_ = spinBox_->value();
        withBlocked(slider_, [&] { slider_->setValue(scale_->toSlider(lastValue_)); });
    }
    T value() const { return spinBox_->value(); }
    void setMinimum(T v) { spinBox_->setMinimum(v); }
    void setMaximum(T v) { spinBox_->setMaximum(v); }
    void setSingleStep(T s)
    {
        spinBox_->setSingleStep(s);
        // The slider steps in positions, and setRange gives integers one position per unit. A
        // floating-point step is not a position count, so the slider keeps its own step.
        if constexpr (std::is_integral_v<T>)
            slider_->setSingleStep(s);
    }
    void setPopupWidth(int w)
    {
        if (popup_->isVisible())
            popup_->done(1);
        popup_->setFixedWidth(w);
    }

    S* spinBox() const { return spinBox_; }
    GeneralSlider* slider() const { return slider_; }
    PopupDialog* popup() const { return popup_; }
    // The reference is good only until the next setRange, which replaces the scale object.
    const DrawingScaleBase& scale() const { return *scale_; }
    T lastValue() const { return lastValue_; }
    // When false, slider moves during a drag are reported at once instead of through the timer.
    bool throttleDrag = true;

    QSize sizeHint() const override { return spinBox_->sizeHint(); }
    QSize minimumSizeHint() const override { return spinBox_->minimumSizeHint(); }

protected:
    virtual void emitValueChanged(T v) = 0;
    virtual void emitFinalizedValue(T v) = 0;
    virtual void emitBeginPopup() = 0;
    virtual void emitEndPopup(bool accepted) = 0;

    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != timerId_ || timerId_ == 0)
            return;
        // onSlider resets the count on each throttled move, so eight ticks mean about 256 ms
        // without one. The timer runs on after a report, until finalize kills it.
        if (++tickCount_ < 8)
            return;
        tickCount_ = 0;
        // Another popup slider is in the middle of a timed report; this one tries again eight
        // ticks later.
        if (popupSliderEmitDepth() != 0)
            return;
        const T v = spinBox_->value();
        if (v == lastValue_)
            return;
        // Stored before the report, so that code called from it already finds the value marked as
        // sent.
        lastValue_ = v;
        ++popupSliderEmitDepth();
        emitValueChanged(v);
        --popupSliderEmitDepth();
    }
    void resizeEvent(QResizeEvent* event) override { spinBox_->setGeometry(0, 0, event->size().width(), event->size().height()); }

private:
    template <class O, class F>
    static void withBlocked(const QPointer<O>& o, F&& f)
    {
        // The earlier state is restored rather than cleared, so an object that was already blocked
        // stays blocked.
        const bool was = o->blockSignals(true);
        f();
        o->blockSignals(was);
    }
    // One position per smallest step, plus one for the far end: 0 to 1 with two decimals gives 100
    // + 1 = 101. lround absorbs the binary error of the product, which plain truncation could turn
    // into a missing position.
    int positionsFor(T min, T max) const
    {
        if constexpr (std::is_integral_v<T>)
            return int(max - min) + 1;
        else
            return int(std::lround((max - min) * std::pow(10.0, spinBox_->decimals()))) + 1;
    }

    void onSlider(int p)
    {
        const T v = scale_->toValue(p);
        withBlocked(spinBox_, [&] { spinBox_->setValue(v); });
        // The spin box has the last word on the limits, which setMinimum and setMaximum can make
        // narrower than the scale.
        const T bounded = spinBox_->value();
        if (signalsBlocked()) {
            // Recorded as if reported, so the change does not surface once signals are unblocked.
            lastValue_ = bounded;
            return;
        }
        // While the handle is held, a move only restarts the quiet period; keyboard steps fall
        // through and are reported at once.
        if (throttleDrag && slider_->isPressed()) {
            tickCount_ = 0;
            if (!timerId_)
                timerId_ = startTimer(32, Qt::CoarseTimer);
            return;
        }
        if (!(bounded == lastValue_)) {
            lastValue_ = bounded;
            emitValueChanged(bounded);
        }
    }
    void onSpinBox(T v)
    {
        withBlocked(slider_, [&] { slider_->setValue(scale_->toSlider(v)); });
        if (signalsBlocked()) {
            lastValue_ = v;
            return;
        }
        lastValue_ = v;
        emitValueChanged(v);
    }
    void finalize(T v)
    {
        withBlocked(slider_, [&] { slider_->setValue(scale_->toSlider(v)); });
        // A running timer means a drag value may not have been reported yet. It is sent now, so
        // valueChanged comes before finalizedValue and no late tick follows.
        if (timerId_) {
            killTimer(timerId_);
            timerId_ = 0;
            if (!(v == lastValue_)) {
                lastValue_ = v;
                emitValueChanged(v);
            }
        }
        lastValue_ = v;
        emitFinalizedValue(v);
    }
    void togglePopup()
    {
        if (popup_->isVisible()) {
            popup_->done(1);
            return;
        }
        // The fixed width can exceed the layout's hint, and the larger one counts. With a width of
        // 200 and the field's right edge at x = 500, the pop-up starts at 302 and ends at 501, one
        // pixel past the field.
        const int wanted = std::max(popup_->sizeHint().width(), popup_->minimumWidth());
        const QPoint corner = mapToGlobal(QPoint(width() - 1, height() - 1));
        const QRect r = PopupDialog::popupGeometry(QPoint(corner.x() - wanted + 2, corner.y() + 1), popup_);
        emitBeginPopup();
        popup_->move(r.topLeft());
        popup_->show();
        popup_->activateWindow();
        // Gives the keyboard to the slider, so that arrow keys move it straight away.
        slider_->setFocus(Qt::OtherFocusReason);
    }

    int timerId_ = 0;
    int tickCount_ = 0;
    T lastValue_ = T(-777777);
    QPointer<S> spinBox_;
    QPointer<GeneralSlider> slider_;
    QPointer<PopupDialog> popup_;
    std::unique_ptr<DrawingScaleBase> scale_;
};

} // namespace Orvex::GUI
