#pragma once

#include <QImage>
#include <QWidget>

// A tint colour picked on a hue and saturation disc (hue a fraction of a turn, saturation 0..1;
// the inner tenth of the radius is grey). Pointer changes are announced at the release. GUI thread.

namespace Orvex::GUI {

class HueSaturationWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HueSaturationWidget(QWidget* parent = nullptr);
    ~HueSaturationWidget() override;

    std::pair<float, float> value() const { return {hue_, saturation_}; }
    void setValue(float hue, float saturation);
    void setFromPoint(const QPoint& p);
    // The disc's colour of a hue and saturation (grey for saturation 0).
    static QColor hslColor(float hue, float saturation);

signals:
    void changed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    float hue_ = 0.0f;
    float saturation_ = 0.0f;
    bool pendingChange_ = false;
    bool dragging_ = false;
    QImage wheel_;
};

} // namespace Orvex::GUI
