#pragma once

#include <QWidget>

#include <array>

// Six channel weights (red, green, blue, cyan, magenta, yellow, each -2..3) on a hexagon: each
// sector filled from the centre as far as its weight reaches. Pointer changes are announced at the
// release (changed), setWeights at once. GUI thread only.

namespace Orvex::GUI {

class GrayMixer : public QWidget
{
    Q_OBJECT
public:
    using Weights = std::array<float, 6>;
    explicit GrayMixer(QWidget* parent = nullptr);
    ~GrayMixer() override;

    const Weights& weights() const { return weights_; }
    void setWeights(const Weights& w);
    // Sector and weight of a point relative to the centre (x right, y down).
    std::pair<int, float> hitTest(int x, int y) const;
    QSize sizeHint() const override;

signals:
    void changed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Weights weights_{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    int activeSector_ = -1;
    bool pendingChange_ = false;
    bool dragging_ = false;
};

} // namespace Orvex::GUI
