#pragma once
// The tool of the image window while the print preview is shown. In page mode the user drags the
// printed block of copies to a new place on the sheet (the placement becomes Free), drags a corner
// of the block to scale it about the opposite corner, and drags an edge of the printable area to
// change the margins (also in Fit). The preview shows the paper at previewResolution pixels per
// inch; a copy never becomes smaller than 10 preview pixels, margins stay on the paper.
// With the window's snapping on, moved blocks, edges and corners snap to the printable area's
// corners and the window's other targets; Alt held during a drag switches snapping off.

#include "app/print/PrintParams.h"
#include "gpu/decoration/Decoration.h"
#include "view/AbstractTool.h"

#include <QObject>
#include <QPointer>

namespace Orvex::DataView {

class PrintPlacementTool : public QObject, public AbstractTool
{
    Q_OBJECT
public:
    explicit PrintPlacementTool(QObject* parent = nullptr);
    ~PrintPlacementTool() override;

    void SetParams(const tPrintParams& params, double previewResolution);
    // The layout with another placement (a tPrintParams::moveMode); a drag makes it Free.
    void SetMoveMode(int mode);
    const tPrintParams& params() const { return params_; }
    // The block of copies on the preview, in preview pixels (page mode).
    PrintRect blockRect() const;
    bool isDragging() const { return dragging_; }

    // The eight resize handles at the block's corners and edge centres, in viewport pixels;
    // shown in page mode unless the placement is Fit.
    bool handlesShown() const { return handlesShown_; }
    DPoint handlePoint(int i) const;

    void attach(ImageWindow* window) override;
    void detach() override;
    void onImageZoomed(double zoom) override;
    void onViewportMoved(const DPoint& pivot) override;
    void onViewportSized(const ISize& size) override;
    void UpdateCursor(int state) override;
    void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, bool* handled,
                        int time, const TabletState* tablet) override;
    void keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;
    void keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;
    void snappingFlags(int& flags) const override;
    using SnappingBase::snappingFlags;

    // What a press at the point would drag: 0 nothing, 1 the block, 2 a corner of the block, 3 an
    // edge of the printable area; with 0x10 left, 0x20 right, 0x40 top, 0x80 bottom.
    int HitTest(const DPoint& image) const;
    // Press, move and release in preview-image coordinates (the mouse events map to these).
    void pressAt(const DPoint& image);
    void dragTo(const DPoint& image, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void release();

    // The start rectangle of the drag with the edges of the press moved by p - pressPos (preview
    // pixels); keepAspect keeps the copies' aspect ratio, snapping corrects the moved edge or corner.
    PrintRect ResizeTo(const DPoint& p, bool keepAspect, bool snapping);
    // The delta d limited so that each copy of the start rectangle stays at least 10 pixels.
    DPoint LimitSize(const PrintRect& start, DPoint d, double ax, double ay, bool keepAspect, bool heightLeads) const;
    // The rectangle moved by d with the factors of the dragged edges.
    static PrintRect scaledRect(const PrintRect& r, const DPoint& d, double ax, double ay, double bx, double by);

signals:
    void UserMove(Orvex::DPoint offset);
    void ScaleChanged(double scale);
    void PageChanged(Orvex::IRect pageRect);

private:
    DPoint toImage(const QPoint& pos) const;
    void redrawHandles();
    PrintRect pageRectPreview() const;
    double tolerance() const;
    void resizeTo(const DPoint& p, bool snapping);
    void marginsTo(const DPoint& p, bool snapping);
    void moveTo(DPoint p, bool snapping);
    void updateSnapPoints();
    void redrag(Qt::KeyboardModifiers modifiers);

    tPrintParams params_;
    double ppi_ = 72.0;
    bool dragging_ = false;
    int hit_ = 0;
    DPoint pressPos_;
    QPoint lastPos_;
    DPoint startOrigin_;
    PrintRect startRect_;
    GPU::Decoration handles_;
    QPointer<GPU::FastViewport> handleViewport_;
    bool handlesShown_ = false;
};

} // namespace Orvex::DataView
