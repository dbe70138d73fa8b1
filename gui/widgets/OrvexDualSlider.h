#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

// A slider with two handles over a colour gradient: each handle, or the stretch between them,
// is dragged. The handles are kept in a real range; the spin boxes and signals use an integer
// user range mapped linearly onto it (the same by default). Handles snap to whole user steps
// while dragged, keep a least distance, and editingFinished comes when a drag ends with moved
// values. Drawn by the style (the dual-slider complex control). GUI thread only.

namespace Orvex::GUI {

class OrvexDualSlider : public QWidget
{
    Q_OBJECT
public:
    explicit OrvexDualSlider(QWidget* parent = nullptr);
    ~OrvexDualSlider() override;

    void setUserRange(int a, int b);
    void setRealRange(double a, double b);
    void setMinDistance(double x);
    void setUserValues(int a, int b);
    double userToReal(int u) const;
    int realToUser(double r) const;
    int leftUserValue() const { return realToUser(leftValue_); }
    int rightUserValue() const { return realToUser(rightValue_); }
    double leftValue() const { return leftValue_; }
    double rightValue() const { return rightValue_; }
    double minDistance() const { return minDistance_; }
    int leftPos() const;
    int rightPos() const;
    int handleWidth() const { return handleWidth_; }
    int hoverHandle() const { return hoverHandle_; }
    // The part being dragged: 0 none, 1 left handle, 2 right handle, 3 the stretch between them.
    int pressedHandle() const { return pressedHandle_; }
    bool rangeDrag = true;
    QList<QColor> colors;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void leftUserValueChanged(int v);
    void rightUserValueChanged(int v);
    void leftRealValueChanged(double v);
    void rightRealValueChanged(double v);
    void userRangeChanged(int a, int b);
    void realRangeChanged(double a, double b);
    void editingFinished();

public slots:
    void setLeftUserValue(int u);
    void setRightUserValue(int u);
    void setLeftRealValue(double v);
    void setRightRealValue(double v);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateMetrics();
    int trackLength() const;
    int hitPart(int x) const;

    int userMin_ = 0, userMax_ = 100;
    double realMin_ = 0.0, realMax_ = 100.0;
    double leftValue_ = 0.0, rightValue_ = 100.0;
    double minDistance_ = 3.0;
    double pressSum_ = -1.0;
    int handleGap_ = 5;
    int pressedHandle_ = 0;
    int hoverHandle_ = 0;
    int lastX_ = 0;
    bool dragging_ = false;
    int handleWidth_ = 3;
    int barHeight_ = 8;
};

} // namespace Orvex::GUI
