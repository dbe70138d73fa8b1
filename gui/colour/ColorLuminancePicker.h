#pragma once

#include <QWidget>

#include <memory>

class QPixmap;

// The colour dialog's value strip: value 255 at the top, 0 at the bottom, for the current hue
// and saturation, drawn in the screen's profile, with an arrow at the value.

namespace Orvex::GUI {

class ColorLuminancePicker : public QWidget
{
    Q_OBJECT
public:
    explicit ColorLuminancePicker(QWidget* parent = nullptr);
    ~ColorLuminancePicker() override;

    void setValue(int v);
    int hue() const { return hue_; }
    int saturation() const { return saturation_; }
    int value() const { return value_; }
    // The value of a pointer y in this strip (before clamping).
    int valueAt(int y) const;

signals:
    void newHsv(int h, int s, int v);

public slots:
    void setColor(int h, int s, int v);
    void setColor(int h, int s);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QPixmap> pixmap_;
    int hue_ = 100;
    int saturation_ = 100;
    int value_ = 100;
};

} // namespace Orvex::GUI
