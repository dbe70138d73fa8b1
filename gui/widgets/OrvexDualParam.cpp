/*
 * Keeps two spin boxes and a two-handle slider on one pair of integers, with the slider as the
 * reference. A box's change is held to the gap and written to the slider with signals blocked; a
 * handle's change is written to its box, whose own signal then runs the same slot. Each change
 * restarts a short timer. The timer, a finished box edit and the end of a drag all lead to
 * emitValueChanged, which reads the slider and compares with the last reported pair.
 */
#include "gui/widgets/OrvexDualParam.h"

#include "gui/styles/StyleRegistry.h"
#include "gui/widgets/OrvexDualSlider.h"
#include "gui/widgets/SignalsBlocker.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace Orvex::GUI {

OrvexDualParam::OrvexDualParam(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("OrvexDualParamClass"));
    resize(275, 51);
    setWindowTitle(QStringLiteral("OrvexDualParam"));
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    topTextes_ = new QWidget(this);
    topTextes_->setObjectName(QStringLiteral("topTextes"));
    auto* texts = new QHBoxLayout(topTextes_);
    texts->setObjectName(QStringLiteral("horizontalLayout"));
    texts->setSpacing(4);
    texts->setContentsMargins(0, 0, 0, 2);
    minValueText_ = new QLabel(QStringLiteral("Text1"), topTextes_);
    minValueText_->setObjectName(QStringLiteral("MinValueText"));
    maxValueText_ = new QLabel(QStringLiteral("Text2"), topTextes_);
    maxValueText_->setObjectName(QStringLiteral("MaxValueText"));
    maxValueText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    texts->addWidget(minValueText_);
    texts->addWidget(maxValueText_);
    vertical->addWidget(topTextes_);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("_2"));
    row->setSpacing(4);
    row->setContentsMargins(-1, -1, -1, 4);
    minValue_ = new QSpinBox(this);
    minValue_->setObjectName(QStringLiteral("MinValue"));
    nameText_ = new QLabel(QStringLiteral("Name"), this);
    nameText_->setObjectName(QStringLiteral("NameText"));
    nameText_->setAlignment(Qt::AlignCenter);
    nameText_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    maxValue_ = new QSpinBox(this);
    maxValue_->setObjectName(QStringLiteral("MaxValue"));
    row->addWidget(minValue_);
    row->addWidget(nameText_);
    row->addWidget(maxValue_);
    vertical->addLayout(row);
    slider_ = new OrvexDualSlider(this);
    slider_->setObjectName(QStringLiteral("MinMaxSlider"));
    vertical->addWidget(slider_);

    slider_->setMinDistance(gap_);
    // The full range runs from the lower box's minimum to the upper box's maximum; setMinimumGap
    // and sizeSpinBoxes read it back from the same two ends.
    slider_->setUserRange(minValue_->minimum(), maxValue_->maximum());
    slider_->setRealRange(minValue_->minimum(), maxValue_->maximum());
    connect(minValue_, qOverload<int>(&QSpinBox::valueChanged), this, &OrvexDualParam::MinValueChanged);
    connect(maxValue_, qOverload<int>(&QSpinBox::valueChanged), this, &OrvexDualParam::MaxValueChanged);
    connect(slider_, &OrvexDualSlider::leftUserValueChanged, this, &OrvexDualParam::setMinValue);
    connect(slider_, &OrvexDualSlider::rightUserValueChanged, this, &OrvexDualParam::setMaxValue);
    connect(minValue_, &QSpinBox::editingFinished, this, &OrvexDualParam::emitValueChanged);
    connect(maxValue_, &QSpinBox::editingFinished, this, &OrvexDualParam::emitValueChanged);
    connect(slider_, &OrvexDualSlider::editingFinished, this, &OrvexDualParam::emitValueChanged);
    // Without tracking, a box reports a typed number only when the edit ends. Otherwise the 5 on
    // the way to 50 would already be pushed up to the lower value.
    minValue_->setKeyboardTracking(false);
    maxValue_->setKeyboardTracking(false);
    sizeSpinBoxes();
    // The starting pair counts as reported, so finishing an edit that changed nothing stays
    // silent.
    lastMin_ = slider_->leftUserValue();
    lastMax_ = slider_->rightUserValue();
    editTimer_.setInterval(250);
    editTimer_.setSingleShot(true);
    connect(&editTimer_, &QTimer::timeout, this, &OrvexDualParam::emitValueChanged);
}

OrvexDualParam::~OrvexDualParam() = default;

void OrvexDualParam::sizeSpinBoxes()
{
    if (!Style::isModernStyle())
        return;
    // Gives both boxes one width, from the longer of the two range ends with its minus sign: 0 to
    // 255 gives 3 characters and 28 pixels.
    const int n = std::max(QString::number(minValue_->minimum()).size(), QString::number(maxValue_->maximum()).size());
    minValue_->setMinimumWidth(8 * n + 4);
    maxValue_->setMinimumWidth(8 * n + 4);
}

// Handles the lower box. A value too close to the upper one is pulled back and the box corrected:
// with upper 50 and gap 5, 48 becomes 45. While this widget's own signals are blocked the handle
// still moves, but no commit is scheduled and nothing is announced.
void OrvexDualParam::MinValueChanged(int v)
{
    if (v > slider_->rightUserValue() - gap_) {
        v = slider_->rightUserValue() - gap_;
        withSignalsBlocked(minValue_, [&] { minValue_->setValue(v); });
    }
    withSignalsBlocked(slider_, [&] { slider_->setLeftUserValue(v); });
    if (!signalsBlocked()) {
        editTimer_.start();
        emit sliderChanged(slider_->leftUserValue(), slider_->rightUserValue());
    }
}

void OrvexDualParam::MaxValueChanged(int v)
{
    // Mirror case: with lower 40 and gap 5, 42 becomes 45.
    if (v < slider_->leftUserValue() + gap_) {
        v = slider_->leftUserValue() + gap_;
        withSignalsBlocked(maxValue_, [&] { maxValue_->setValue(v); });
    }
    withSignalsBlocked(slider_, [&] { slider_->setRightUserValue(v); });
    if (!signalsBlocked()) {
        editTimer_.start();
        emit sliderChanged(slider_->leftUserValue(), slider_->rightUserValue());
    }
}

void OrvexDualParam::setMinValue(int v)
{
    // Ends the round trip between slider and box: a value the box already shows needs no work.
    if (v == minValue_->value())
        return;
    // The box's signal is not blocked here, so MinValueChanged runs inside this call.
    minValue_->setValue(v);
    if (!signalsBlocked()) {
        editTimer_.start();
        emit sliderChanged(slider_->leftUserValue(), slider_->rightUserValue());
    }
    // The box of the side being dragged takes the keyboard focus.
    const int part = slider_->pressedHandle();
    // Part 1 is the left handle and 3 the stretch between the handles. Dragging the stretch leaves
    // the focus with the upper box if that has it. With nothing pressed, as in a programmatic
    // change, the focus stays where it is.
    if (isVisible() && isEnabled() && !minValue_->hasFocus() && (part == 1 || (part == 3 && !maxValue_->hasFocus()))) {
        minValue_->setFocus(Qt::OtherFocusReason);
        minValue_->selectAll();
    }
}

void OrvexDualParam::setMaxValue(int v)
{
    if (v == maxValue_->value())
        return;
    maxValue_->setValue(v);
    if (!signalsBlocked()) {
        editTimer_.start();
        emit sliderChanged(slider_->leftUserValue(), slider_->rightUserValue());
    }
    if (isVisible() && isEnabled() && !maxValue_->hasFocus() && slider_->pressedHandle() == 2) {
        maxValue_->setFocus(Qt::OtherFocusReason);
        maxValue_->selectAll();
    }
}

// Common end of all edits. The pair comes from the slider, which has already applied the gap, and
// is stored before the signal so that a slot can call setValues without upsetting the comparison.
void OrvexDualParam::emitValueChanged()
{
    if (signalsBlocked())
        return;
    editTimer_.stop();
    const int a = slider_->leftUserValue(), b = slider_->rightUserValue();
    if (a != lastMin_ || b != lastMax_) {
        lastMin_ = a;
        lastMax_ = b;
        emit valueChanged(a, b);
    }
}

void OrvexDualParam::setValues(int a, int b)
{
    // Returns before the reported pair is touched, so the forced report set up by setRange
    // survives.
    if (a == slider_->leftUserValue() && b == slider_->rightUserValue())
        return;
    // The slider clamps the pair into its range and keeps the least distance; the spin boxes and
    // the reported pair take what it settled on, so a crossed or out-of-range pair never shows.
    withSignalsBlocked(slider_, [&] { slider_->setUserValues(a, b); });
    // With range 0 to 100 and no gap, the crossed pair 80 and 20 settles on 80 and 80.
    const int lower = slider_->leftUserValue(), upper = slider_->rightUserValue();
    withSignalsBlocked(minValue_, [&] { minValue_->setValue(lower); });
    withSignalsBlocked(maxValue_, [&] { maxValue_->setValue(upper); });
    // Counts as reported: sliderChanged follows, but valueChanged does not come for a programmatic
    // pair.
    lastMin_ = lower;
    lastMax_ = upper;
    if (!signalsBlocked())
        emit sliderChanged(slider_->leftUserValue(), slider_->rightUserValue());
}

void OrvexDualParam::setRange(int min, int max, double realMin, double realMax)
{
    // Each box leaves room for the other: 0 to 100 with gap 5 gives 0 to 95 and 5 to 100.
    withSignalsBlocked(minValue_, [&] { minValue_->setRange(min, max - gap_); });
    withSignalsBlocked(maxValue_, [&] { maxValue_->setRange(min + gap_, max); });
    withSignalsBlocked(slider_, [&] { slider_->setUserRange(min, max); });
    sizeSpinBoxes();
    double distance;
    // Two zeros, the defaults, mean that the slider's real scale equals the integer one.
    if (realMin == 0.0 && realMax == 0.0) {
        realMin = min;
        realMax = max;
        distance = gap_;
    } else {
        // Converts the gap to the real scale: 10 of 0 to 200 over a real range of 0 to 1 is 0.05.
        distance = gap_ > 0 ? gap_ * (realMax - realMin) / (max - min) : 0.0;
    }
    withSignalsBlocked(slider_, [&] {
        slider_->setRealRange(realMin, realMax);
        slider_->setMinDistance(distance);
    });
    // Moves the remembered pair off the current one, so the next commit is announced even if the
    // values stayed the same.
    lastMin_ = slider_->leftUserValue() - 1;
    lastMax_ = slider_->rightUserValue() + 1;
}

void OrvexDualParam::setMinimumGap(int g)
{
    // A gap as wide as the whole range would leave the handles no travel, so it is refused and the
    // old gap stays.
    if (g == gap_ || g >= maxValue_->maximum() - minValue_->minimum())
        return;
    // Set before the slider call: handles pushed apart there signal back into the box slots, which
    // read gap_. The boxes' own ranges take the new gap at the next setRange.
    gap_ = g;
    const int min = minValue_->minimum();
    slider_->setMinDistance(g >= 1 ? slider_->userToReal(min + g) - slider_->userToReal(min) : 0.0);
}

void OrvexDualParam::setGrooveColors(const QList<QColor>& colors) { slider_->colors = colors; }

QString OrvexDualParam::text() const { return nameText_->text(); }

void OrvexDualParam::setText(const QString& text)
{
    // The caption takes the place of the two texts above the boxes; nothing in this class shows
    // that row again.
    topTextes_->hide();
    minValueText_->clear();
    maxValueText_->clear();
    nameText_->setText(text);
}

} // namespace Orvex::GUI
