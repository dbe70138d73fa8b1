/*
 * Couples a labelled slider with a spin box that holds the value; the slider shows only the
 * nearest position. Either control's change runs its slot, which updates the other with signals
 * blocked and so reports once. The two conversions use minimum_ and count_ together with the
 * slider's own range, which setRange leaves alone.
 */
#include "gui/widgets/SliderAndSpinBox.h"

#include "gui/widgets/ColorSliderNew.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/SignalsBlocker.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Orvex::GUI {

SliderAndSpinBox::SliderAndSpinBox(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setMinimumSize(0, 0);
    label_ = new QLabel(QStringLiteral("Z"), this);
    label_->setFixedWidth(9);
    layout->addWidget(label_);
    auto* inner = new QHBoxLayout();
    inner->setContentsMargins(0, 7, 0, 0);
    slider_ = new ColorSliderNew(this);
    slider_->setOrientation(Qt::Horizontal);
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider_->setFixedHeight(16);
    slider_->setMouseTracking(true);
    // Without tracking, a drag changes the slider's value only on release, so OnSliderChanged does
    // not run for the steps between.
    slider_->setTracking(false);
    inner->addWidget(slider_);
    layout->addLayout(inner);
    spinBox_ = new OrvexSpinBox(this);
    spinBox_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    spinBox_->setFixedHeight(22);
    spinBox_->setFixedWidth(40);
    layout->addWidget(spinBox_);
    connect(spinBox_, &OrvexSpinBox::valueChanged, this, &SliderAndSpinBox::OnSpinBoxChanged);
    connect(slider_, &QAbstractSlider::valueChanged, this, &SliderAndSpinBox::OnSliderChanged);
}

SliderAndSpinBox::~SliderAndSpinBox() = default;

void SliderAndSpinBox::setRange(int min, int max)
{
    // Stored before the box gets its range, so that if the box signals a clamped value,
    // OnSpinBoxChanged already converts with the new scale.
    minimum_ = min;
    count_ = max - min + 1;
    spinBox_->setRange(min, max);
}

int SliderAndSpinBox::value() const { return spinBox_->value(); }
void SliderAndSpinBox::setText(const QString& text) { label_->setText(text); }
QString SliderAndSpinBox::text() const { return label_->text(); }

// p is not reduced by the slider's minimum, so the mapping relies on positions that start at 0.
// For 0..255 on positions 0..99, position 50 gives 128.79, and adding 0.5 before truncation makes
// it 129.
int SliderAndSpinBox::valueOf(int p) const
{
    const double r = double(count_ - 1) / double(slider_->maximum() - slider_->minimum());
    return int(p * r + 0.5) + minimum_;
}

int SliderAndSpinBox::positionOf(int v) const
{
    const double r = double(count_ - 1) / double(slider_->maximum() - slider_->minimum());
    // A range of one value makes r zero; position 0 avoids the division. On the scale above, 129
    // and 130 both give position 50.
    return r == 0.0 ? 0 : int((v - minimum_) / r + 0.5);
}

// The box is not blocked, so a change is reported through OnSpinBoxChanged. Its value is read back
// because the box may have limited v.
void SliderAndSpinBox::setValue(int v)
{
    spinBox_->setValue(v);
    withSignalsBlocked(slider_, [&] { slider_->setValue(positionOf(spinBox_->value())); });
}

void SliderAndSpinBox::setGradient(const QColor& from, const QColor& to) { slider_->setGradient({from, to}); }
void SliderAndSpinBox::setGradient(const std::vector<QColor>& colors) { slider_->setGradient(colors); }

// Blocking the box keeps OnSpinBoxChanged from running and reporting the same change again.
void SliderAndSpinBox::OnSliderChanged(int p)
{
    const int v = valueOf(p);
    withSignalsBlocked(spinBox_, [&] { spinBox_->setValue(v); });
    emit valueChanged(v);
}

void SliderAndSpinBox::OnSpinBoxChanged(int v)
{
    // The slider has fewer positions than a 0..255 range has values: a typed value that lands on
    // the slider's current position is still a change of the value and is reported.
    const int p = positionOf(v);
    if (p != slider_->value())
        withSignalsBlocked(slider_, [&] { slider_->setValue(p); });
    // While the slider is held down, a change of the box is not reported from here.
    if (!slider_->isPressed())
        emit valueChanged(v);
}

void SliderAndSpinBox::syncSlider()
{
    withSignalsBlocked(slider_, [&] { slider_->setValue(positionOf(spinBox_->value())); });
}

// positionOf depends on the slider's current range, so the position is worked out afresh from the
// box's value, without a signal, whenever the widget is shown or resized.
bool SliderAndSpinBox::event(QEvent* e)
{
    if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
        syncSlider();
    return QWidget::event(e);
}

} // namespace Orvex::GUI
