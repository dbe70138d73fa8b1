/*
 * Runs a looping colour animation that belongs to this object and passes its colours and its end
 * on as signals.
 */
#include "gui/widgets/BlinkColor.h"

#include "gui/widgets/ColorAnimation.h"

namespace Orvex::GUI {

BlinkColor::BlinkColor(const QColor& from, const QColor& to, int halfPeriodMs, int count, QObject* parent)
    : QObject(parent)
{
    auto* animation = new ColorAnimation(this);
    animation->setStartValue(from);
    animation->setKeyValueAt(0.5, to);
    animation->setEndValue(from);
    // One loop goes there and back: a half period of 200 ms with count 3 makes 400 ms loops, 1200
    // ms in all.
    animation->setDuration(2 * halfPeriodMs);
    animation->setLoopCount(count);
    connect(animation, &ColorAnimation::valueChanged, this, &BlinkColor::valueChanged);
    connect(animation, &QAbstractAnimation::finished, this, &BlinkColor::finished);
    animation_ = animation;
}

BlinkColor::~BlinkColor() = default;

void BlinkColor::start()
{
    if (animation_)
        animation_->start();
}

void BlinkColor::stop()
{
    if (animation_ && animation_->state() != QAbstractAnimation::Stopped) {
        animation_->stop();
        // With a finite loop count, an animation stopped midway does not emit finished itself, so
        // listeners are told here.
        emit finished();
    }
}

bool BlinkColor::isRunning() const { return animation_ && animation_->state() == QAbstractAnimation::Running; }

} // namespace Orvex::GUI
