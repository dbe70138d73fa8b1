#pragma once

#include <QBrush>
#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <vector>

// A horizontal bar with a two-colour gradient and stop markers underneath that the user drags
// (positions 0..1). Ordered mode keeps every stop between its neighbours; free mode lets them
// pass. In pair mode stops 2k and 2k+1 are the halves of one marker that can be split with Ctrl.
// During a drag, positions are reported only after the pointer rests for eight ticks of 32 ms;
// the release reports at once and then valueCommit when the stop moved. GUI thread only.

namespace Orvex::GUI {

class RangeGradientSlider : public QWidget
{
    Q_OBJECT
public:
    explicit RangeGradientSlider(QWidget* parent = nullptr);
    ~RangeGradientSlider() override;

    void setStops(const std::vector<float>& positions);
    void setStopColors(int index, const QColor& fill, const QColor& outline);
    void setStopPosition(int index, float position, bool linked);
    void setGradientColors(const QColor& start, const QColor& end);
    void setUnordered(bool on);
    void setPairMode(bool on);
    int stopCount() const { return int(positions_.size()); }
    float stopPosition(int index) const { return positions_[size_t(index)]; }
    // Geometry at the current scale: marker half-width and height, the track width.
    int markerHalfWidth() const;
    int markerHeight() const;
    int trackWidth() const;
    int markerCentre(float position) const;

signals:
    void valueChanged(int slider, float pos);
    void defferedValueChanged();
    void valueCommit();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isStopAt(int index, float x) const;
    int partnerOf(int index) const;
    void dragTo(int x, bool linked);
    void stopTimer();

    bool pairMode_ = false;
    std::vector<float> positions_;
    std::vector<float> order_;
    std::vector<QColor> fillColors_, outlineColors_;
    std::vector<QPixmap> markerCache_;
    int dragIndex_ = -1, partnerIndex_ = -1;
    float dragStart_ = 0, partnerStart_ = 0;
    int dragOffset_ = 0;
    bool firstMove_ = false;
    bool freeMode_ = false;
    bool dragging_ = false;
    QBrush gradientBrush_;
    int gradientWidth_ = -1;
    QColor startColor_{Qt::black}, endColor_{Qt::white};
    int timerId_ = 0, tickCount_ = 0;
    std::vector<float> committed_;
    int pendingIndex_ = -1;
};

} // namespace Orvex::GUI
