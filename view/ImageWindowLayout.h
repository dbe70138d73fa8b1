#pragma once
// ImageWindowLayout: the layout of an image window. It creates the window's scroll bars, zoom box
// and the joint where the bars meet, places them with the rulers (through the snapping context)
// and the GPU widget that carries the viewport, paints the window's background, and keeps the
// progress widget (a frameless tool window) lying over the top edge of the image. It manages no
// layout items: all placement happens in setGeometry.
//
// GUI thread only.

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

class QPaintEvent;

namespace Orvex::DataView {

class ImageWindow;
class MultiViewport;
class SnapContext;

// The square where the two scroll bars meet.
class ScrollBarsJoint : public QWidget
{
    Q_OBJECT
public:
    explicit ScrollBarsJoint(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ImageWindowLayout : public QLayout
{
    Q_OBJECT

public:
    ImageWindowLayout(ImageWindow* window, MultiViewport* multiViewport);
    ~ImageWindowLayout() override;

    void setSnapContext(SnapContext* context) { snapContext_ = context; }
    void setBottomWidget(QWidget* widget) { bottomWidget_ = widget; }
    QScrollBar* horizontalScrollBar() const { return horizontal_; }
    QScrollBar* verticalScrollBar() const { return vertical_; }
    QDoubleSpinBox* zoomBox() const { return zoomBox_; }
    ScrollBarsJoint* joint() const { return joint_; }

    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void invalidate() override;
    void addItem(QLayoutItem*) override {}
    QLayoutItem* itemAt(int) const override { return nullptr; }
    QLayoutItem* takeAt(int) override { return nullptr; }
    int count() const override { return 0; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    bool isEmpty() const override { return false; }

    void retranslate();
    void paint(QPaintEvent* event);

    void setProgressWidget(QWidget* widget);
    QWidget* progressWidget() const { return progress_; }
    void showProgressWidget();
    bool refreshProgressGeometry();

public slots:
    void UpdateSplitterColor();

private:
    QSize hint(bool minimum) const;

    ImageWindow* window_;
    MultiViewport* multiViewport_;
    QScrollBar* vertical_ = nullptr;
    QScrollBar* horizontal_ = nullptr;
    QHBoxLayout* infoBar_ = nullptr;
    ScrollBarsJoint* joint_ = nullptr;
    QWidget* bottomWidget_ = nullptr;
    QDoubleSpinBox* zoomBox_ = nullptr;
    SnapContext* snapContext_ = nullptr;
    QPointer<QWidget> progress_;
};

} // namespace Orvex::DataView
