#pragma once
// The tool of the image window while the print preview is shown: in page mode the user drags the
// printed block of copies to a new place on the sheet (the layout's placement becomes Free). The
// preview shows the paper at previewResolution pixels per inch.

#include "app/print/PrintParams.h"
#include "view/AbstractTool.h"

#include <QObject>

namespace Orvex::DataView {

class PrintPlacementTool : public QObject, public AbstractTool
{
    Q_OBJECT
public:
    explicit PrintPlacementTool(QObject* parent = nullptr);

    void SetParams(const tPrintParams& params, double previewResolution);
    const tPrintParams& params() const { return params_; }
    // The block of copies on the preview, in preview pixels (page mode).
    PrintRect blockRect() const;
    bool isDragging() const { return dragging_; }

    void UpdateCursor(int state) override;
    void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, bool* handled,
                        int time, const TabletState* tablet) override;

    // Press, move and release in preview-image coordinates (the mouse events map to these).
    void pressAt(const DPoint& image);
    void dragTo(const DPoint& image);
    void release();

signals:
    void UserMove(Orvex::DPoint offset);

private:
    DPoint toImage(const QPoint& pos) const;
    bool movable() const;

    tPrintParams params_;
    double ppi_ = 72.0;
    bool dragging_ = false;
    DPoint pressPos_;
    DPoint startOrigin_;
};

} // namespace Orvex::DataView
