#pragma once
// PolarView: the LUT editor's colour wheel with the polar grid over it. The user picks nodes
// (Control-click toggles a selection), drags them (all selected nodes move by the same amount,
// the nodes between key nodes of a sector follow linearly), gives them lightness offsets and
// takes them back with the right button. The centre and the outermost circle are always key
// nodes. valueChanged comes 50 ms after the last step of an edit (at once on release or
// removal); currNodeChanged when the current node or the whole grid changed. Behind the grid lie
// the model's colour wheel and the scatter of the image's colours, each rendered by its own
// worker (PolarViewImages.cpp); the workers touch only their slot and the const converter. GUI
// thread otherwise.

#include "filters/adjustments/lutedit/PolarGrid.h"
#include "foundation/ProgressData.h"
#include "storage/PixelPlane.h"

#include <QFrame>
#include <QImage>
#include <QTimer>

class QPainter;

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvex {
class Lut3D;
}

namespace Orvex::Document {

class PolarView : public QFrame
{
    Q_OBJECT

public:
    explicit PolarView(QWidget* parent = nullptr);
    ~PolarView() override;

    // Full-saturation disc radius and half size of the wheel and scatter images.
    static constexpr int kImageRadius = 350, kImageMargin = 10;

    int colorSpace() const { return colorSpace_; }
    int sectors() const { return grid_.sectors; }
    int circles() const { return grid_.circles; }
    const OffsetGrid& offsets() const { return grid_; }
    const PolarColorModel& converter() const { return converter_; }
    int currentNode() const { return currentNode_; }
    int nodeCount() const { return grid_.sectors * (grid_.circles - 1) + 1; }
    bool isKeyNode(int n) const { return n >= 0 && n < int(keys_.size()) && keys_[size_t(n)]; }
    bool isSelected(int n) const { return n >= 0 && n < int(selected_.size()) && selected_[size_t(n)]; }
    // Sector and circle of a node number (the centre: 0, 0).
    void cellOf(int n, int& sector, int& circle) const;
    QPoint currNodeCell() const;
    float currZOff() const;
    // Where a node is drawn, in widget pixels.
    QPointF nodePosition(int n) const;

    void setGridSize(int sectors, int circles);
    void resetOffsets();
    void setColorSpace(int model);
    void setBackgroundColor(const QColor& colour);
    // Fills the table (3 n^3 floats) from the grid; true when some node is moved.
    bool makeLUTbyOffs(int model, const OffsetGrid& grid, std::vector<float>& table, int n) const
    {
        return PolarGrid::makeLutByOffsets(converter_, model, grid, table, n);
    }
    // Fits a grid of Lab, YUV or HSL to a cubic RGB table; false (view unchanged) when none moves.
    bool fitLUT(const Lut3D& lut);
    void applyFittedGrid(int model, const OffsetGrid& grid);

    // The image whose colours are scattered over the wheel (a copy sharing the channels).
    void setImage(const DataStorage::PixelPlane& plane);
    // The eyedropper's colour marked on the wheel; with select the nearest node becomes current.
    void showColorMarker(const QColor& colour, bool select);
    void hideColorMarker();
    QPoint marker() const { return marker_; }
    bool wheelReady() const { return wheel_.ready; }
    bool scatterReady() const { return scatter_.ready; }
    // Valid while the matching ready flag is set.
    const QImage& wheelImage() const { return wheel_.image; }
    const QImage& scatterImage() const { return scatter_.image; }
    // Where the wheel and scatter images are drawn.
    QRect wheelSquare() const { return geometry().square; }

signals:
    void valueChanged();
    void currNodeChanged();

public slots:
    void setCurrZOff(float zoff, bool doEmit = true);
    void doSelectAll();
    void doDeselect();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct RenderSlot
    {
        QImage image;
        std::atomic<bool> ready{false};
        DataStorage::ProgressData progress;
        std::thread worker;
    };
    struct Geometry
    {
        double cx = 0, cy = 0, radius = 0;
        QRect square;
    };
    Geometry geometry() const;
    void resetNodes();
    int nodeAt(const QPoint& p) const;
    void updateHover(const QPoint& p, bool force);
    QRect nodeRect(int n) const;
    bool moveNode(int n, QPointF to);
    void setOffset(int n, const GridPoint& p);
    GridPoint offsetOf(int n) const;
    bool resetNode(int n);
    void interpolateRing(int sector, int a, int b);
    void interpolateAround(int n);
    bool removeKey(int n);
    void setCurrentNode(int n);
    void stopSlot(RenderSlot& slot);
    void startSlot(RenderSlot& slot, void (PolarView::*body)());
    void renderWheel();
    void renderScatter();
    void restartScatter();
    void stopScatter() { stopSlot(scatter_); }
    static void drawImageInRect(QPainter& painter, const QImage& image, int x, int y, int x2, int y2);
    void prepareSource();
    void drawPointer(QPainter& painter, const Geometry& g);

    // Read by the render workers.
    std::atomic<int> colorSpace_{1};
    OffsetGrid grid_;
    QTimer timer_;
    PolarColorModel converter_;
    QColor background_;
    RenderSlot wheel_, scatter_, source_;
    DataStorage::PixelPlane sourcePlane_;
    // One stop-and-start of the scatter at a time: the GUI thread and the source worker both restart it.
    std::mutex scatterRestart_;
    QPoint marker_;
    std::vector<bool> keys_, selected_;
    std::vector<QPointF> dragOrigins_;
    int currentNode_ = 0;
    bool hover_ = false;
    bool pressed_ = false;
    int dragNode_ = -1;
    QPoint dragStart_;
};

} // namespace Orvex::Document
