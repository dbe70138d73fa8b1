#pragma once
// GradientWidget: the thin strip shaded from black to white set beside the output axis of a curve
// editor, so that the axis reads as tones. Horizontal when at least as wide as high (dark at the
// left), vertical otherwise (dark at the bottom); inverted runs from light to dark. The shading
// is rebuilt on resize only. GUI thread only.

#include <QBrush>
#include <QFrame>

namespace Orvex::GUI {

class GradientWidget : public QFrame
{
    Q_OBJECT

public:
    explicit GradientWidget(QWidget* parent = nullptr);

    // Takes effect at the next resize.
    void setInverted(bool inverted);
    bool isInverted() const { return inverted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QBrush brush_;
    bool inverted_ = false;
};

} // namespace Orvex::GUI
