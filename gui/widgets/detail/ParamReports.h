#pragma once

#include <QObject>

namespace Orvex::GUI::Detail {

// When the scaled parameter widgets (Param, ParamDbl) report a value: the last reported value, the
// drag throttle (a 32 ms coarse timer; a dragged value is reported after eight quiet ticks) and the
// reports of a finished slider or spin box. V is int or double; a NaN differs from everything.
template <class V>
class ParamReports
{
public:
    explicit ParamReports(QObject* owner) : owner_(owner) {}
    ~ParamReports() { stop(); }
    ParamReports(const ParamReports&) = delete;
    ParamReports& operator=(const ParamReports&) = delete;

    static bool differs(V a, V b) { return !(a == b); }

    V last = V(-777777);

    // A slider move: throttled while pressed, else reported when it differs from the last.
    template <class Emit>
    void moved(bool throttled, V s, Emit&& changed)
    {
        if (throttled) {
            tickCount_ = 0;
            if (!timerId_)
                timerId_ = owner_->startTimer(32, Qt::CoarseTimer);
        } else if (differs(s, last)) {
            last = s;
            changed(s);
        }
    }

    // A timer event; the current value is read only when eight quiet ticks have passed.
    template <class Read, class Emit>
    void tick(int timerId, Read&& current, Emit&& changed)
    {
        if (timerId != timerId_ || timerId_ == 0)
            return;
        if (++tickCount_ < 8)
            return;
        tickCount_ = 0;
        // a report that re-enters through a nested event loop does not report again
        static int guard = 0;
        if (guard != 0)
            return;
        const V s = current();
        if (!differs(s, last))
            return;
        last = s;
        ++guard;
        changed(s);
        --guard;
    }

    // The slider released: a throttled value that differs is reported first.
    template <class Changed, class Final>
    void sliderFinished(V s, Changed&& changed, Final&& finalized)
    {
        if (timerId_) {
            stop();
            if (differs(s, last))
                changed(s);
        }
        last = s;
        finalized(s);
    }

    // The spin box finished (the slider is not pressed).
    template <class Changed, class Final>
    void spinFinished(V s, Changed&& changed, Final&& finalized)
    {
        stop();
        if (differs(s, last)) {
            last = s;
            changed(s);
        }
        finalized(s);
    }

    void stop()
    {
        if (timerId_) {
            owner_->killTimer(timerId_);
            timerId_ = 0;
        }
    }

private:
    QObject* owner_;
    int timerId_ = 0;
    int tickCount_ = 0;
};

} // namespace Orvex::GUI::Detail
