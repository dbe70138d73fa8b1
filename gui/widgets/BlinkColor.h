#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

// A highlight that blinks: a colour animation from `from` to `to` and back, `count` times;
// valueChanged carries each colour, finished comes once at the end. Deletes nothing itself: the
// owner (a tab bar, a panel group) schedules its deletion when it finishes.

namespace Orvex::GUI {

class ColorAnimation;

class BlinkColor : public QObject
{
    Q_OBJECT
public:
    BlinkColor(const QColor& from, const QColor& to, int halfPeriodMs, int count, QObject* parent = nullptr);
    ~BlinkColor() override;

    void start();
    void stop();
    bool isRunning() const;

signals:
    void valueChanged(QColor value);
    void finished();

private:
    QPointer<ColorAnimation> animation_;
};

} // namespace Orvex::GUI
