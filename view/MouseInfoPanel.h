#pragma once
// MouseInfoPanel: the small frameless pop-up that floats next to the pointer while a tool drags
// on the image window and shows one content widget (as a rule a label with coordinates). One per
// window, owned by its snapping context and created on the first request. GUI thread only.

#include "foundation/PointT.h"

#include <QWidget>

namespace Orvex::DataView {

class ImageWindow;
class SnapContext;

class MouseInfoPanel : public QWidget
{
    Q_OBJECT

public:
    MouseInfoPanel(ImageWindow* window, SnapContext* context);

    QWidget* widget() const;
    // Replaces the content (the old one is deleted later); null hides the panel.
    void setWidget(QWidget* widget);
    // The global top-left corner for the panel near a point of the GPU widget: below it for a
    // non-negative offset, above it for a negative one, kept 2 pixels inside the screen.
    QPoint placeNear(const QPoint& point, int offset) const;
    void moveNear(const QPoint& point, int offset);
    void hidePanel();
    int units() const;
    DPoint resolution() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImageWindow* window_;
    SnapContext* context_;
};

} // namespace Orvex::DataView
