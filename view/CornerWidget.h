#pragma once
// CornerWidget: the square where the two rulers meet. A drag that starts on it moves the ruler
// origin through the embedded set-origin tool (engaged as the window's secondary tool); a double
// click resets the origin to (0, 0). GUI thread only.

#include "view/tools/SetOriginTool.h"

#include <QWidget>

namespace Orvex::DataView {

class ImageWindow;
class SnapContext;

class CornerWidget : public QWidget
{
    Q_OBJECT

public:
    CornerWidget(ImageWindow* window, SnapContext* context);
    ~CornerWidget() override;

    SetOriginTool& originTool() { return tool_; }
    bool pressed() const { return pressed_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SnapContext* context_;
    ImageWindow* window_;
    SetOriginTool tool_;
    bool pressed_ = false;
};

} // namespace Orvex::DataView
