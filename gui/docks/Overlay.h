#pragma once

#include <QRect>
#include <QWidget>

// The translucent drop-zone overlay of a dock: a child of the dock that paints the offered
// rectangle with the style's overlay colours while another dock is dragged over it.

namespace Orvex::GUI {

class Overlay : public QWidget
{
public:
    explicit Overlay(QWidget* dock);
    ~Overlay() override;

    QRect zoneRect;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Orvex::GUI
