#pragma once

#include <QBrush>
#include <QColor>
#include <QSlider>

#include <initializer_list>
#include <vector>

// The slider of the scaled parameter widgets, the popup slider and the LUT editor. A left press
// jumps the handle to the pointer and the handle then follows the pointer exactly; the handle is
// highlighted while hovered; finalizedValue marks the end of every change (the left release, or
// any change made while the button is not held: wheel, keyboard, setValue). Its groove can show a
// gradient of colours (drawn by the style). GUI thread only.

namespace Orvex::GUI {

class GeneralSlider : public QSlider
{
    Q_OBJECT
public:
    explicit GeneralSlider(QWidget* parent = nullptr);
    ~GeneralSlider() override;

    int positionCount() const { return maximum() - minimum() + 1; }
    bool isPressed() const { return pressed_; }
    bool isHandleHovered() const { return handleHovered_; }
    // The value under a pointer position (not clamped).
    int valueAt(const QPoint& pos) const;
    int handleMargin() const { return handleMargin_; }
    const QBrush& grooveBrush() const { return grooveBrush_; }
    const std::vector<QColor>& gradientColors() const { return colors_; }

    // Colours used as they are.
    void setGradient(const std::vector<QColor>& colors);
    // Document colours, converted into the screen's profile first.
    void setGradient(std::initializer_list<QColor> colors);
    virtual void updateGradient();

signals:
    void finalizedValue(int value);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    int handleMargin_ = 0;

private slots:
    void OnValueChanged(int);
    void OnReleasedValue();

private:
    int styleHandleMargin() const;

    bool pressed_ = false;
    bool handleHovered_ = false;
    std::vector<QColor> colors_;
    QBrush grooveBrush_{Qt::transparent};
};

} // namespace Orvex::GUI
