#pragma once
// CurvesWidget: the framed, square editor of tone curves. It holds any number of curves (one per
// channel), paints them over a grid and an optional background picture and lets the user edit
// the current one. A curve maps an input in 0..1 to an output in 0..1 as control points (sorted
// by x, a natural cubic spline through three or more, a line through two) and as an integer
// table of one output row per pixel column. In points mode the user adds, drags and removes
// points (a right click or a drag out of the area removes an inner point; the end points stay);
// in pencil mode the table is authoritative. Every change by the mouse or the setters emits
// ChangedByMouse(curve). Curve pixel coordinates have y growing upward. GUI thread only.

#include <QCursor>
#include <QFrame>
#include <QPen>
#include <QPixmap>

#include <memory>
#include <vector>

namespace Orvex::GUI {

struct CurvePoint
{
    float x = 0, y = 0;
};

class CurvesWidget : public QFrame
{
    Q_OBJECT

public:
    struct Curve
    {
        std::vector<CurvePoint> points;
        std::vector<int> table;
        int mode = 0; // 0 points, 1 pencil
        bool visible = true;
        bool tableFromPoints = true;
        QPen pen;
        // The table of the points for a curve area of width x height pixels.
        void buildTable(std::vector<int>& out, int width, int height) const;
    };

    // Control points for a drawn table of an area `height` rows high: two for a flat run or a
    // straight ramp (within 2 rows), else up to eight more at the worst deviations until the
    // spline is within height / 25 rows. False, with the points unchanged, when no fit is found.
    static bool fitPoints(std::vector<CurvePoint>& points, const std::vector<int>& table, int height);

    explicit CurvesWidget(QWidget* parent = nullptr);
    ~CurvesWidget() override;

    int addCurve(const QColor& color, bool select);
    void setCurrentCurve(int index);
    int currentCurve() const { return current; }
    int curveCount() const { return int(curves.size()); }
    const Curve& curveAt(int index) const { return *curves[size_t(index)]; }
    int curveMode(int index) const { return curveAt(index).mode; }
    void setCurveMode(int index, int mode);
    void setCurvePoints(int index, const std::vector<CurvePoint>& points);
    void setCurveTable(int index, const std::vector<float>& values);
    void curveTable(int index, std::vector<float>& out) const;
    void setCurveVisible(int index, bool visible);
    void setPointStyle(int style) { pointStyle = style; }
    void setPoint(float x, float y);
    float setBlackInput(float x);
    float setWhiteInput(float x);
    // The same operations under the names the LUT editor uses.
    void setPointAt(float x, float y) { setPoint(x, y); }
    float setFirstPointX(float x) { return setBlackInput(x); }
    float setLastPointX(float x) { return setWhiteInput(x); }
    void smoothCurve(int index);
    float valueAt(float x) const;
    void setBackground(const QPixmap& picture);
    const QPixmap& background() const { return background_; }
    int areaWidth() const { return width_; }
    int areaHeight() const { return height_; }
    // The widget position of a curve pixel (for input that aims at a point).
    QPoint widgetPoint(int x, int y) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

signals:
    void MousePosChanged(QPoint newMousePos);
    void ChangedByMouse(int curve);
    void Resized();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Curve& cur() { return *curves[size_t(current)]; }
    void updateCurve(int index);
    static void normalise(Curve& c);
    bool pickPoint();
    void trackMouse(const QPointF& local);
    void moveTo(const QPoint& previous, Qt::MouseButtons buttons);
    void paintGrid(QPainter& painter);

    int dragMin = 0, dragMax = 0;
    int width_ = 256, height_ = 256;
    QRect area;
    int oldWidth = 0, oldHeight = 0;
    int gridDivX = 4, gridDivY = 4;
    QPen gridPen;
    QPoint mousePos;
    bool dragging = false;
    bool changedByDrag = false;
    bool hover = false;
    int selected = -1;
    bool buttonDown = false;
    int timerId = -1;
    bool pencilMoved = false;
    bool pencilPending = false;
    int pointStyle = 1;
    QPixmap background_;
    int current = -1;
    std::vector<std::unique_ptr<Curve>> curves;
    QCursor penCursor;
};

} // namespace Orvex::GUI
