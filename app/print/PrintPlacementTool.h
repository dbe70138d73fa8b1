#pragma once
// The tool of the image window while the print preview is shown. In page mode the user drags the
// printed block of copies to a new place on the sheet (the placement becomes Free), drags a corner
// of the block to scale it about the opposite corner, and drags an edge of the printable area to
// change the margins (also in Fit). The preview shows the paper at previewResolution pixels per
// inch; a copy never becomes smaller than 10 preview pixels, margins stay on the paper.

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

    // What a press at the point would drag: 0 nothing, 1 the block, 2 a corner of the block, 3 an
    // edge of the printable area; with 0x10 left, 0x20 right, 0x40 top, 0x80 bottom.
    int HitTest(const DPoint& image) const;
    // Press, move and release in preview-image coordinates (the mouse events map to these).
    void pressAt(const DPoint& image);
    void dragTo(const DPoint& image);
    void release();

signals:
    void UserMove(Orvex::DPoint offset);
    void ScaleChanged(double scale);
    void PageChanged(Orvex::IRect pageRect);

private:
    DPoint toImage(const QPoint& pos) const;
    void redrawHandles();
    PrintRect pageRectPreview() const;
    double tolerance() const;
    void resizeTo(const DPoint& p);
    void marginsTo(const DPoint& p);

    tPrintParams params_;
    double ppi_ = 72.0;
    bool dragging_ = false;
    int hit_ = 0;
    DPoint pressPos_;
    DPoint startOrigin_;
    PrintRect startRect_;
    GPU::Decoration handles_;
    QPointer<GPU::FastViewport> handleViewport_;
    bool handlesShown_ = false;
};

} // namespace Orvex::DataView
