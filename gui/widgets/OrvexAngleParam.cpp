/*
 * Keeps a dial and a spin box on one angle and decides when that angle counts as committed.
 * Intermediate changes from either control go to my_shiftChanged, which copies the value to the
 * other one with signals blocked and restarts a single-shot timer. The end of an edit or the timer
 * leads to my_valueChanged, which compares with lastValue_ and announces. Programmatic changes
 * update lastValue_ as well, so they are not reported later as edits.
 */
#include "gui/widgets/OrvexAngleParam.h"

#include "gui/styles/StyleOptions.h"
#include "gui/widgets/OrvexAngle.h"
#include "gui/widgets/SignalsBlocker.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QWheelEvent>

namespace Orvex::GUI {

OrvexAngleParam::OrvexAngleParam(QWidget* parent) : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("OrvexAngleParamClass"));
    resize(201, 41);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    labelAngle_ = new QLabel(QStringLiteral("Angle"), this);
    labelAngle_->setObjectName(QStringLiteral("labelAngle"));
    label_ = new QLabel(QStringLiteral(", °"), this);
    label_->setObjectName(QStringLiteral("label"));
    dial_ = new OrvexAngle(this);
    dial_->setObjectName(QStringLiteral("orvAngle"));
    dial_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dial_->setMinimumSize(39, 39);
    row->addWidget(labelAngle_);
    row->addWidget(label_);
    row->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(dial_);
    row->addItem(new QSpacerItem(12, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    layout->addLayout(row);
    spinBox_ = new QSpinBox(this);
    spinBox_->setObjectName(QStringLiteral("spinBox"));
    spinBox_->setWrapping(true);
    spinBox_->setRange(-180, 180);
    layout->addWidget(spinBox_);
    QMetaObject::connectSlotsByName(this);

    label_->setText(QString());
    spinBox_->setSuffix(QStringLiteral(" °"));
    spinBox_->setMinimumWidth(style()->pixelMetric(Style::PM_ParamSpinBoxMinWidth, nullptr, this));
    // The dial's range and value are the reference. They are copied before the connections below
    // exist, so the setup starts no commit.
    spinBox_->setRange(dial_->minimum, dial_->minimum + dial_->span());
    spinBox_->setValue(dial_->value());
    lastValue_ = dial_->value();
    // Installed on the application, so eventFilter is called for other objects' events too and has
    // to turn those away first.
    qApp->installEventFilter(this);
    connect(spinBox_, &QSpinBox::editingFinished, this, [this] { my_valueChanged(spinBox_->value()); });
    connect(spinBox_, qOverload<int>(&QSpinBox::valueChanged), this, &OrvexAngleParam::my_shiftChanged);
    connect(dial_, &OrvexAngle::valueChanged, this, qOverload<int>(&OrvexAngleParam::my_valueChanged));
    connect(dial_, &OrvexAngle::shiftChanged, this, &OrvexAngleParam::my_shiftChanged);
    commitTimer_.setInterval(500);
    commitTimer_.setSingleShot(true);
    connect(&commitTimer_, &QTimer::timeout, this, qOverload<>(&OrvexAngleParam::my_valueChanged));
}

OrvexAngleParam::~OrvexAngleParam() { qApp->removeEventFilter(this); }

void OrvexAngleParam::setText(const QString& text) { labelAngle_->setText(text); }
QString OrvexAngleParam::text() const { return labelAngle_->text(); }

// Sets both controls without announcing. The box takes the value the dial settled on, so 190 shows
// as -170 in both. A commit timer still running does no harm: it finds the box equal to lastValue_
// and emits nothing.
void OrvexAngleParam::setValue(int val)
{
    withSignalsBlocked(dial_, [&] { dial_->setValue(val); });
    withSignalsBlocked(spinBox_, [&] { spinBox_->setValue(dial_->value()); });
    lastValue_ = dial_->value();
}

void OrvexAngleParam::setHalfCircle(bool half)
{
    // Read before setRange, which would clamp it: going to a half circle, -90 has to reach the
    // dial unclamped to become 90, the same line, and not 0.
    const int previous = spinBox_->value();
    dial_->halfCircle = half;
    withSignalsBlocked(spinBox_, [&] { spinBox_->setRange(half ? 0 : -180, 180); });
    // Replaces a minimum set earlier, so setMinimumAngle has to be called after setHalfCircle.
    dial_->minimum = half ? 0 : -180;
    setValue(previous);
}

void OrvexAngleParam::setClockwise(bool clockwise) { dial_->clockwise = clockwise; }

void OrvexAngleParam::setMinimumAngle(int a)
{
    // Kept for the dial to wrap by whole spans: with a new minimum of 0 and a full circle, -90
    // becomes 270.
    const int previous = spinBox_->value();
    withSignalsBlocked(spinBox_, [&] { spinBox_->setRange(a, a + (dial_->halfCircle ? 180 : 360)); });
    dial_->minimum = a;
    setValue(previous);
}

void OrvexAngleParam::my_shiftChanged(int v)
{
    if (sender() == spinBox_)
        withSignalsBlocked(dial_, [&] { dial_->setValue(v); });
    else
        withSignalsBlocked(spinBox_, [&] { spinBox_->setValue(v); });
    commitTimer_.start();
}

void OrvexAngleParam::my_valueChanged(int v)
{
    // 9999 is the marker passed by the overload without arguments, which the timer calls. The two
    // controls already agree then, so the box's value is taken as it is.
    if (v == 9999) {
        v = spinBox_->value();
    } else if (sender() == spinBox_) {
        withSignalsBlocked(dial_, [&] { dial_->setValue(v); });
    } else {
        withSignalsBlocked(spinBox_, [&] { spinBox_->setValue(v); });
    }
    // An explicit commit cancels the delayed one.
    commitTimer_.stop();
    if (v != lastValue_) {
        // Stored before the signal, so a slot that reads lastValue() gets the announced angle.
        lastValue_ = v;
        emit valueChanged(v);
    }
}

bool OrvexAngleParam::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || watched != spinBox_)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    // One wheel notch is 120 units; a smaller delta gives 0 steps.
    int n = wheel->angleDelta().y() / 120;
    const bool wraps = spinBox_->wrapping();
    const bool allowed = n < 1 ? (wraps || spinBox_->value() > spinBox_->minimum())
                               : (wraps || spinBox_->value() < spinBox_->maximum());
    if (allowed) {
        if (wheel->modifiers() & Qt::ControlModifier)
            n *= 10;
        else if (wheel->modifiers() & Qt::ShiftModifier)
            n *= 5;
        // The box's valueChanged leads to my_shiftChanged, so wheel steps are committed by the
        // timer.
        spinBox_->stepBy(n);
    }
    // Accepting and returning true keep the event from the box's own stepping and from the parent
    // widgets, even when the range's end blocked the step.
    wheel->accept();
    return true;
}

} // namespace Orvex::GUI
