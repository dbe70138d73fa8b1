#pragma once

#include "gui/widgets/SkinnedSlider.h"

#include <QTimer>

// The slider of the integer and power parameter widgets, the navigator and the options dialog.
// calculateNowSignal() tells the owner that the user has finished moving it: on the release of a
// left-button press (also a release that was lost: the next move without the left button stands
// for it), and 500 ms after the last wheel step. GUI thread only.

namespace Orvex::GUI {

class OrvexSlider : public SkinnedSlider
{
    Q_OBJECT
public:
    explicit OrvexSlider(QWidget* parent = nullptr);
    ~OrvexSlider() override;

    bool isLeftPressed() const { return leftPressed_; }

signals:
    void calculateNowSignal();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QTimer calculateTimer_;
    bool leftPressed_ = false;
};

} // namespace Orvex::GUI
