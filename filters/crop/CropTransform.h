#pragma once
// CropTransform: the interactive crop frame. It keeps the frame as a box (0, 0, w, h) in its own
// coordinates and a placement (XFormParams) that maps the box onto the image, draws the frame and
// its eight handles on the image window's main viewport, and turns pointer and key input on the
// viewport's widget (it is that widget's event filter) into moves, rotations, resizes and pivot
// moves. Every change of the placement the user makes emits TransformChanged.
//
// The state word of the last hit test: bits 0..4 the drag kind (1 move, 2 rotate, 4 resize), 0x20,
// 0x40, 0x80 the column (left, centre, right), 0x100, 0x200, 0x400 the row (top, middle, bottom),
// 0x800 the pivot. GUI thread only.

#include "document/layers/XFormParams.h"
#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "gpu/decoration/Decoration.h"
#include "gpu/viewport/ClipperItem.h"
#include "view/AbstractTool.h"

#include <QBasicTimer>
#include <QCursor>
#include <QImage>
#include <QObject>

#include <array>

namespace Orvex::GPU {
class FastViewport;
}

namespace Orvex::Document::Filters {

class CropTransform : public QObject, public DataView::SnappingBase
{
    Q_OBJECT

public:
    static constexpr int kMove = 1, kRotate = 2, kResize = 4;
    static constexpr int kPivot = 0x800;
    static constexpr unsigned kPositionWords[9] = {0x120, 0x140, 0x180, 0x280, 0x480, 0x440, 0x420, 0x220, 0x800};

    CropTransform();
    ~CropTransform() override;

    void setWindow(DataView::ImageWindow* window);
    GPU::FastViewport* viewport() const { return viewport_; }
    void setAspectRatio(double ratio);
    // Box and placement from a crop rectangle in image pixels; the placement is cleared first.
    void resetFromRect(const IRect& rect);
    void refresh();
    // The tinted area outside the frame: shown with the colour (its alpha the opacity) when on.
    void updateShield(bool on, const QColor& color);
    void placePivotMark();
    // Rebuilds the handle and pivot marks for another interface scale (connect the application's
    // scale change to it).
    void applyStyleScale(double scale);
    const GPU::Decoration& shield() const { return shield_; }
    const GPU::Decoration& pivotMark() const { return pivotMark_; }
    // Classifies the view point into the state word and updates the cursor.
    int hitTest(const QPoint& viewPoint);
    void startDrag(const QPoint& viewPoint);
    void dragTo(const QPoint& viewPoint);
    void endDrag(const QPoint& viewPoint);
    void chooseAnchor();
    // The drag again at the pointer's current position (after Alt or Shift changed).
    void dragAtCursor();
    // After the view moved or zoomed under a drag: the press's grip stays on the same image
    // point, and the drag is applied again at the pointer.
    void followView();
    // Sets the viewport's cursor for the state at the view point (cursorKey avoids repeats).
    void updateCursor(const QPoint& viewPoint);
    // The cursor the last change of the cursor key chose (also without a viewport).
    const QCursor& shownCursor() const { return shownCursor_; }
    // The sizing cursor for a resize state: 0 horizontal, 1 forward diagonal, 2 vertical,
    // 3 backward diagonal, turned with the frame.
    int sizingCursorIndex() const;
    // An arrow key's nudge: n image pixels (10 with Shift), about n view pixels when zoomed out.
    void nudge(int key, bool shift);
    static int handleIndex(unsigned stateWord);

    void snappingFlags(int& flags) const override { flags = 43; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    int cursorKey = -1;
    DPoint scrollStep;

    // The frame's box in box coordinates and its point i (0..7 handles, 8 the user pivot).
    DPoint point(int i) const { return points_[size_t(i)]; }
    // Point i on the image.
    DPoint imagePoint(int i) const { return placement.Map(points_[size_t(i)]); }
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }

    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    XFormUtils::XFormParams placement;
    DPoint pivotOffset;
    double aspect = 0.0;
    unsigned state = 0;
    bool dragging = false;
    // Set once OK is given: the view's mouse and keys no longer reach the frame, which is the
    // crop's from then on.
    bool held = false;
    bool altHeld = false;
    bool shiftHeld = false;
    double styleScale = 1.0;

public slots:
    // The application's interface scale changed: the marks are rebuilt for it.
    void Rescale(double scale) { applyStyleScale(scale); }

signals:
    void TransformChanged();
    void cancelRequested();
    void okRequested();

private:
    DAffineTransform viewTransform() const;
    DPoint toView(const DPoint& boxPoint) const;
    DPoint viewToImage(const QPoint& p) const;
    void setHandlePoints();
    void changed();

    DataView::ImageWindow* window_ = nullptr;
    GPU::FastViewport* viewport_ = nullptr;
    std::array<DPoint, 9> points_{};
    XFormUtils::XFormParams backup_;
    QPoint dragStart_;
    QPoint dragRef_; // view position of the box origin under the press's placement
    QPoint boxOriginInView() const;
    QBasicTimer scrollTimer_;
    QPoint scrollPointer_;
    IPoint scrollImagePoint_;
    int rotateOctant_ = -1;
    // The frame's cursors (loaded on first use, with the application): move, move pivot, the four
    // sizing cursors (horizontal, forward diagonal, vertical, backward diagonal), the rotate
    // picture and the rotate cursor of the current octant.
    void loadCursors();
    bool cursorsLoaded_ = false;
    QCursor moveCursor_, movePivotCursor_, rotateCursor_, shownCursor_;
    std::array<QCursor, 4> sizingCursors_;
    QImage rotatePicture_; // an image: frames may live without the application
    void checkAutoScroll(const QPoint& p);
    // The state word of a point farther than a handle's reach: an edge (resize), inside (move) or
    // outside (rotate about the nearest point's position); v the view positions of points 0 to 8.
    unsigned classifyAway(const DPoint& p, const DPoint* v, double k, int winner) const;
    void buildMarks();
    void setKeyFlag(int key, bool down);
    GPU::Decoration frame_;
    GPU::Decoration shield_;
    GPU::ClipperItem clipper_;
    GPU::Decoration pivotMark_;
    bool shieldOn_ = true;
    QColor shieldColor_ = QColor(0, 0, 0, 170);
    std::array<GPU::Decoration, 8> handles_;
};

} // namespace Orvex::Document::Filters
