#pragma once
// HueSaturationSlider: the thin strip on which the hue band of one colour range is shaped. Four
// handles (outer left, inner left, inner right, outer right) sit in circular order on a circle of
// hues laid over the width; positions are fractions 0..1 and the band may wrap around the ends.
// A drag moves one handle, a side zone or the core; handles stay at least 0.01 apart, pushing
// their neighbours along. While dragging, valueChanged waits until the pointer rests (8 ticks of
// 32 ms) and comes at the end. GUI thread only.

#include <QPixmap>
#include <QWidget>

#include <array>

namespace Orvex::GUI {

class HueSaturationSlider : public QWidget
{
    Q_OBJECT

public:
    explicit HueSaturationSlider(QWidget* parent = nullptr);
    ~HueSaturationSlider() override;

    void setPositions(float p0, float p1, float p2, float p3);
    const std::array<float, 4>& positions() const { return positions_; }
    void activate();
    void deactivate();
    bool isActive() const { return active_; }
    int grabbedHandle() const { return grabbedHandle_; }
    int grabbedSegment() const { return grabbedSegment_; }
    // Off: a drag reports every move at once.
    void setDeferred(bool on) { deferred_ = on; }

signals:
    void valueChanged();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void moveHandle(int index, float delta, int firstPass);
    void buildHandles(int height);
    void fillZone(class QPainter& p, int a, int b) const;

    std::array<float, 4> positions_{0.2f, 0.3f, 0.5f, 0.7f};
    float lastPos_ = -1;
    float emittedPos = -1;
    int grabbedHandle_ = -1;
    int grabbedSegment_ = -1;
    QPixmap left_, inner_, right_;
    bool active_ = true;
    bool pressed_ = false;
    bool deferred_ = true;
    int timerId_ = 0;
    int idleTicks_ = 0;
};

} // namespace Orvex::GUI
