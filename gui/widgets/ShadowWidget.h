#pragma once

#include <QPixmap>
#include <QWidget>

// The translucent, input-transparent window behind a floating dock that paints its blurred drop
// shadow and asks the style for the dock's outline. The blurred picture is kept until the next
// resize or style change. Any frameless window may use it (the LUT editor's frame does).

namespace Orvex::GUI {

class ShadowWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ShadowWidget(QWidget* parent);
    ~ShadowWidget() override;

    // The window it shadows; null once that window is gone.
    QWidget* dock = nullptr;
    int blurRadius = 4;
    int shadowOffset = 3;
    const QPixmap& cachedShadow() const { return pixmap_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap pixmap_;
};

} // namespace Orvex::GUI
