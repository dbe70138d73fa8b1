#include "app/print/PrintPlacementTool.h"

#include "app/print/PrintLayout.h"
#include "view/ImageWindow.h"

#include <QCursor>

namespace Orvex::DataView {

using namespace PrintLayout;

PrintPlacementTool::PrintPlacementTool(QObject* parent) : QObject(parent) {}

void PrintPlacementTool::SetParams(const tPrintParams& params, double previewResolution)
{
    params_ = params;
    if (previewResolution > 0)
        ppi_ = previewResolution;
}

bool PrintPlacementTool::movable() const
{
    return !params_.isPoster() && params_.placement != tPrintParams::Fit && params_.dpi > 0 &&
           !params_.pageRect.isEmpty();
}

PrintRect PrintPlacementTool::blockRect() const
{
    const double s = effectiveScale(params_);
    const PrintSize block = arrangementSize(params_, {params_.imageSize.w * s, params_.imageSize.h * s});
    const DPoint o = placementOrigin(params_, pageArea(params_), block);
    const double px = params_.dpi > 0 ? params_.paperRect.left / double(params_.dpi) : 0.0;
    const double py = params_.dpi > 0 ? params_.paperRect.top / double(params_.dpi) : 0.0;
    return {(o.x - px) * ppi_, (o.y - py) * ppi_, (o.x - px + block.w) * ppi_, (o.y - py + block.h) * ppi_};
}

DPoint PrintPlacementTool::toImage(const QPoint& pos) const
{
    return window() ? window()->viewportToImage(DPoint(pos.x(), pos.y())) : DPoint(pos.x(), pos.y());
}

void PrintPlacementTool::pressAt(const DPoint& p)
{
    const PrintRect r = blockRect();
    dragging_ = movable() && p.x >= r.x1 && p.x < r.x2 && p.y >= r.y1 && p.y < r.y2;
    pressPos_ = p;
    startOrigin_ = DPoint(r.x1, r.y1);
}

void PrintPlacementTool::dragTo(const DPoint& p)
{
    if (!dragging_)
        return;
    const double px = params_.paperRect.left / double(params_.dpi);
    const double py = params_.paperRect.top / double(params_.dpi);
    const DPoint offset((startOrigin_.x + p.x - pressPos_.x) / ppi_ + px, (startOrigin_.y + p.y - pressPos_.y) / ppi_ + py);
    params_.placement = tPrintParams::Free;
    params_.offset = offset;
    emit UserMove(offset);
}

void PrintPlacementTool::release()
{
    dragging_ = false;
}

void PrintPlacementTool::UpdateCursor(int) {}

void PrintPlacementTool::mousePressEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers,
                                         Qt::MouseButton button, bool* handled, int, const TabletState*)
{
    if (button != Qt::LeftButton)
        return;
    pressAt(toImage(pos));
    if (handled)
        *handled = true;
}

void PrintPlacementTool::mouseReleaseEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers,
                                           Qt::MouseButton button, bool* handled, int, const TabletState*)
{
    if (button != Qt::LeftButton)
        return;
    release();
    if (handled)
        *handled = true;
}

void PrintPlacementTool::mouseMoveEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, bool* handled,
                                        int, const TabletState*)
{
    const DPoint p = toImage(pos);
    if (dragging_) {
        dragTo(p);
        if (handled)
            *handled = true;
        return;
    }
    if (window()) {
        const PrintRect r = blockRect();
        const bool over = movable() && p.x >= r.x1 && p.x < r.x2 && p.y >= r.y1 && p.y < r.y2;
        window()->setCursor(over ? Qt::SizeAllCursor : Qt::ArrowCursor);
    }
}

} // namespace Orvex::DataView
