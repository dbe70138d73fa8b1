#pragma once

#include <QSlider>

// A QSlider that can also present its integer position as a value of a floating-point range of
// its own. While both ends of that range are equal it counts as unset: doubleValue() is 0 and
// setDoubleValue does nothing. The integer range stays the QSlider range; the two are mapped
// linearly onto each other (positionToDouble, doubleToPosition; a NaN maps to the current
// position, a value beyond int to INT_MIN or INT_MAX). Painting is the style's.
// GUI thread only.

namespace Orvex::GUI {

class SkinnedSlider : public QSlider
{
    Q_OBJECT
public:
    explicit SkinnedSlider(QWidget* parent = nullptr);

    // Stores the range; emits nothing and does not move the slider.
    void setDoubleRange(double min, double max);
    double doubleMinimum() const { return doubleMinimum_; }
    double doubleMaximum() const { return doubleMaximum_; }
    bool hasDoubleRange() const { return doubleMinimum_ != doubleMaximum_; }

    double doubleValue() const;
    double positionToDouble(int position) const;
    int doubleToPosition(double value) const;

public slots:
    // Nothing when v is the current position; else moves and (with a range) emits
    // valueDoubleChanged once more after the change notification.
    void setValue(int v);
    void setDoubleValue(double v);

signals:
    void valueDoubleChanged(double value);

protected:
    // Emits valueDoubleChanged after value, step and orientation changes (not range changes).
    void sliderChange(SliderChange change) override;

private:
    double doubleMinimum_ = 0.0;
    double doubleMaximum_ = 0.0;
};

} // namespace Orvex::GUI
