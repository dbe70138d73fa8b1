#pragma once

#include <QFrame>
#include <QPixmap>

// The colour dialog's hue/saturation field: hue 0..359 left to right, saturation 255..0 top to
// bottom (at value 200), drawn in the screen's profile. newCol after a press or drag.

namespace Orvex::GUI {

class ColorPicker : public QFrame
{
    Q_OBJECT
public:
    explicit ColorPicker(QWidget* parent = nullptr);
    ~ColorPicker() override;

    int hue() const { return hue_; }
    int saturation() const { return saturation_; }
    QSize sizeHint() const override;
    const QPixmap& fieldPixmap() const { return pixmap_; }

signals:
    void newCol(int h, int s);

public slots:
    void setColor(int h, int s);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPoint colorPosition(int h, int s) const;

    QPixmap pixmap_;
    int hue_ = 0;
    int saturation_ = 0;
};

} // namespace Orvex::GUI
