/*
 * Moves the dock to the corner point it receives, unless the dock is gone or already there.
 */
#include "gui/docks/CornerHolder.h"

namespace Orvex::GUI {

CornerHolder::CornerHolder(QWidget* dock, int corner) : dock_(dock), corner_(corner) {}
CornerHolder::~CornerHolder() = default;

void CornerHolder::onNewTopLeft(QPoint p)
{
    if (dock_ && dock_->pos() != p)
        dock_->move(p);
}

void CornerHolder::onNewTopRight(QPoint p)
{
    if (!dock_)
        return;
    const QRect frame = dock_->frameGeometry();
    // The corner pixel is inclusive: for x 999 and width 300 the frame starts at 700.
    const QPoint target(p.x() - frame.width() + 1, p.y());
    if (frame.topLeft() != target)
        dock_->move(target);
}

} // namespace Orvex::GUI
