/*
 * Arranges a palette's items in a row or a column and runs the drag that floats the palette out.
 * Layout has two steps: updateGeomArray measures the non-empty items and caches the result until
 * invalidate, then setGeometry hands out spare length, places the items and shows or hides their
 * widgets. The drag starts with a press on the handle, whose point is kept until a move goes far
 * enough and floatPalette puts the palette into a new floating dock.
 */
#include "gui/docks/ToolPaletteLayout.h"

#include "gui/docks/DockList.h"
#include "gui/docks/FloatingDock.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/ToolPalette.h"
#include "gui/docks/ToolPaletteItems.h"
#include "gui/docks/ToolPaletteSeparator.h"

#include <QAction>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QStyle>
#include <QWidgetAction>

#include <algorithm>

namespace Orvex::GUI {

namespace {
constexpr int kMaxSize = 16777215;
}

ToolPaletteLayout::ToolPaletteLayout(ToolPalette* palette) : QLayout(palette) {}

ToolPaletteLayout::~ToolPaletteLayout()
{
    // QLayout does not delete a subclass's items, so they are taken out and deleted here.
    while (!items_.isEmpty())
        delete takeAt(0);
}

void ToolPaletteLayout::addItem(QLayoutItem*)
{
    // Entries must be ToolPaletteItems, because indexOf and takeAt cast them without a check; a
    // foreign item is therefore not added.
    qWarning("ToolPaletteLayout::addItem(): please use addAction() instead");
}

QLayoutItem* ToolPaletteLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

int ToolPaletteLayout::count() const { return items_.size(); }

int ToolPaletteLayout::indexOf(QAction* action) const
{
    for (int i = 0; i < items_.size(); ++i)
        if (static_cast<ToolPaletteItem*>(items_[i])->action() == action)
            return i;
    return -1;
}

void ToolPaletteLayout::insertAction(int index, QAction* action)
{
    if (!action)
        return;
    auto* palette = static_cast<ToolPalette*>(parentWidget());
    ToolPaletteItem* item;
    // Tested before isSeparator, so a widget action gets its own widget even when it is marked as
    // a separator.
    if (auto* wa = qobject_cast<QWidgetAction*>(action)) {
        QWidget* w = wa->requestWidget(palette);
        // Places the widget by its full rectangle, without the layout margins a style may define
        // for it.
        if (w)
            w->setAttribute(Qt::WA_LayoutUsesWidgetRect);
        item = new ToolPaletteWidgetItem(w, action);
    } else if (action->isSeparator()) {
        auto* separator = new ToolPaletteSeparator(palette, orientation_);
        connect(palette, &ToolPalette::orientationChanged, separator, &ToolPaletteSeparator::setOrientation);
        item = new ToolPaletteSeparatorItem(separator, action);
    } else {
        item = new ToolPaletteButtonItem(palette, action);
    }
    // An index out of range appends: with three items, -1 and 4 both put the new one last.
    if (index < 0 || index > items_.size())
        items_.append(item);
    else
        items_.insert(index, item);
    invalidate();
}

QLayoutItem* ToolPaletteLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    if (auto* pi = static_cast<ToolPaletteItem*>(item)) {
        if (auto* wa = qobject_cast<QWidgetAction*>(pi->action())) {
            // The widget goes back to the action that supplied it and must not be deleted here.
            if (pi->widget())
                wa->releaseWidget(pi->widget());
        } else if (QWidget* w = pi->widget()) {
            // Deletion waits for the event loop, so the widget is hidden now to vanish from the
            // palette at once.
            w->hide();
            w->deleteLater();
        }
    }
    invalidate();
    return item;
}

int ToolPaletteLayout::handleExtent() const
{
    QWidget* palette = parentWidget();
    // Zero means no handle, and the callers then leave out the spacing after it as well.
    if (!palette || !movable_ || !isDockingEnabled())
        return 0;
    return palette->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, palette);
}

// Example for a row with side margins of 1, spacing 3 and a handle of 10: the left side takes 1 +
// 3 + 10 = 14. Two buttons with hints 29 wide need 29 + 3 + 29 = 61, so the hint is 61 + 14 + 1 =
// 76 wide.
void ToolPaletteLayout::updateGeomArray() const
{
    if (!dirty_)
        return;
    const bool horizontal = orientation_ == Qt::Horizontal;
    const QMargins margins = contentsMargins();
    int L = margins.left(), T = margins.top(), R = margins.right(), B = margins.bottom();
    if (const int h = handleExtent()) {
        if (horizontal)
            L += spacing() + h;
        else
            T += spacing() + h;
    }
    std::vector<ToolPaletteItemGeom> geoms;
    int m = 0, n = 0, mAcross = 0, nAcross = 0;
    auto along = [&](const QSize& s) { return horizontal ? s.width() : s.height(); };
    auto across = [&](const QSize& s) { return horizontal ? s.height() : s.width(); };
    for (int k = 0; k < items_.size(); ++k) {
        QLayoutItem* item = items_[k];
        // Empty items get no entry, so setGeometry has to skip the same ones to keep entries and
        // items matched.
        if (item->isEmpty())
            continue;
        ToolPaletteItemGeom g;
        g.minimum = item->minimumSize();
        g.hint = item->sizeHint();
        g.maximum = item->maximumSize();
        // An item counts as expanding only if it may grow along the palette and its sizes leave
        // some play; one whose minimum, hint and maximum are equal does not.
        g.expanding = (item->expandingDirections() & orientation_)
                      && (along(g.hint) < along(g.maximum) || along(g.minimum) < along(g.hint));
        geoms.push_back(g);
        m += along(g.minimum);
        n += along(g.hint);
        if (k != items_.size() - 1) {
            m += spacing();
            n += spacing();
        }
        mAcross = std::max(mAcross, across(g.minimum));
        nAcross = std::max(nAcross, across(g.hint));
    }
    minSize_ = horizontal ? QSize(m + L + R, mAcross + T + B) : QSize(mAcross + L + R, m + T + B);
    QSize maximum = horizontal ? QSize(std::min(kMaxSize, kMaxSize + L + R), T + B)
                               : QSize(L + R, std::min(kMaxSize, kMaxSize + T + B));
    // The palette may grow freely in length but not in thickness: with no top or bottom margin and
    // items at least 29 high, the maximum of a row is 16777215 by 29. The hint is then kept
    // between the two limits.
    maxSize_ = maximum.expandedTo(minSize_);
    const QSize hint = horizontal ? QSize(n + L + R, nAcross + T + B) : QSize(nAcross + L + R, n + T + B);
    hint_ = hint.expandedTo(minSize_).boundedTo(maxSize_);
    geomArray_ = geoms;
    dirty_ = false;
}

QSize ToolPaletteLayout::sizeHint() const
{
    updateGeomArray();
    return hint_;
}

QSize ToolPaletteLayout::minimumSize() const
{
    updateGeomArray();
    return minSize_;
}

QSize ToolPaletteLayout::maximumSize() const
{
    updateGeomArray();
    return maxSize_;
}

Qt::Orientations ToolPaletteLayout::expandingDirections() const { return Qt::Orientations(orientation_); }

void ToolPaletteLayout::invalidate()
{
    // The measured sizes are redone only while this flag is set, so a change to items,
    // orientation, icon size or movability has to be followed by a call to this method.
    dirty_ = true;
    QLayout::invalidate();
}

void ToolPaletteLayout::setGeometry(const QRect& rect)
{
    if (!dirty_ && rect == geometry())
        return;
    // Stores the rectangle first, since contentsRect below is derived from it.
    QLayout::setGeometry(rect);
    updateGeomArray();
    const bool horizontal = orientation_ == Qt::Horizontal;
    const QRect C = contentsRect();
    int e = std::max(0, horizontal ? C.width() - hint_.width() : C.height() - hint_.height());
    int k = 0;
    if (e != 0)
        k = int(std::count_if(geomArray_.begin(), geomArray_.end(), [](const ToolPaletteItemGeom& g) { return g.expanding; }));
    int pos = horizontal ? C.left() : C.top();
    if (const int h = handleExtent())
        pos += spacing() + h;
    std::vector<QRect> rects;
    for (const ToolPaletteItemGeom& g : geomArray_) {
        int a = horizontal ? g.hint.width() : g.hint.height();
        const int hintAcross = horizontal ? g.hint.height() : g.hint.width();
        const int cAcross = horizontal ? C.height() : C.width();
        const int b = hintAcross < 0 ? cAcross : hintAcross;
        if (e > 0 && g.expanding && k > 0) {
            // Dividing what is left by the items still to come loses no pixel: 10 spare pixels
            // over three items give 3, 3 and 4. If the first may grow by 1 only, the others get 4
            // and 5.
            const int share = e / k;
            const int hintA = a;
            const int minA = horizontal ? g.minimum.width() : g.minimum.height();
            const int maxA = horizontal ? g.maximum.width() : g.maximum.height();
            // Keeps the item between its minimum and its maximum, whatever its share.
            const int grow = std::max(minA - hintA, std::min(maxA - hintA, share));
            a += grow;
            e -= grow;
            --k;
        }
        // Centres the item across the palette: 29 in a space of 40 starts 5 in. An item thicker
        // than the space starts at the edge instead of before it.
        const int crossStart = (horizontal ? C.top() : C.left()) + std::max(cAcross - b, 0) / 2;
        rects.push_back(horizontal ? QRect(pos, crossStart, a, b) : QRect(crossStart, pos, b, a));
        pos += a + spacing();
    }
    // Showing and hiding wait until the loop is over, so handlers they set off do not run while
    // items_ is being walked, and a widget appears already in its place.
    QList<QWidget*> toShow, toHide;
    size_t r = 0;
    for (QLayoutItem* item : items_) {
        QWidget* w = item->widget();
        if (item->isEmpty()) {
            if (w && !w->isHidden())
                toHide.append(w);
            continue;
        }
        if (r < rects.size())
            item->setGeometry(rects[r++]);
        if (w && w->isHidden())
            toShow.append(w);
    }
    for (QWidget* w : toShow)
        w->show();
    for (QWidget* w : toHide)
        w->hide();
}

bool ToolPaletteLayout::handleMousePress(QMouseEvent* event)
{
    if (!movable_ || !isDockingEnabled() || event->button() != Qt::LeftButton)
        return false;
    auto* palette = static_cast<ToolPalette*>(parentWidget());
    if (!handleContains(palette, palette->mapToGlobal(event->localPos().toPoint())))
        return false;
    if (!dragStart_)
        dragStart_ = std::make_unique<QPoint>();
    *dragStart_ = event->globalPos();
    return true;
}

bool ToolPaletteLayout::handleMouseMove(QMouseEvent* event)
{
    if (!dragStart_ || !(event->buttons() & Qt::LeftButton))
        return false;
    const QPoint g = event->globalPos();
    // The distances in x and y are added: 15 and 10 make 25 and do nothing yet, 15 and 11 make 26
    // and float the palette.
    if (std::abs(g.x() - dragStart_->x()) + std::abs(g.y() - dragStart_->y()) <= 25
        || !qobject_cast<ToolPalette*>(parentWidget()))
        return false;
    floatPalette(g);
    // Cleared only now, because floatPalette still needs the starting point.
    dragStart_.reset();
    return true;
}

void ToolPaletteLayout::floatPalette(const QPoint& g)
{
    auto* palette = static_cast<ToolPalette*>(parentWidget());
    auto* line = qobject_cast<LineDock*>(palette->parentWidget());
    if (!line || !dragStart_)
        return;
    // Taken while the palette is still in its line. From (100, 200), a drag from (105, 210) to
    // (130, 215) moves it by (25, 5) to (125, 205).
    const QPoint g0 = line->mapToGlobal(palette->pos());
    QRect rect(g0 + (g - *dragStart_), palette->size());
    // Decided before the palette moves, because a new parent line can change orientation_.
    if (orientation_ == Qt::Horizontal) {
        // a quarter turn about the pointer: the palette becomes a column under the pointer
        const QRect old = rect;
        // The pointer's distance from the left end becomes its distance from the top. With the
        // pointer at (130, 215), a row of 200 by 31 at (125, 205) has its bottom at 235 and
        // becomes a column of 31 by 200 at (110, 210).
        rect = QRect(QPoint(g.x() + g.y() - old.bottom(), old.left() + g.y() - g.x()), old.size().transposed());
    }
    line->removeWidget(palette);
    auto* floating = new FloatingDock(line->parentWidget());
    floating->addWidget(palette);
    palette->show();
    takeOverMousePress(floating);
    // Grows the rectangle by the dock's margins, so that the palette inside, not the frame, keeps
    // the computed place.
    rect = rect.marginsAdded(floating->contentsMargins());
    floating->beginDrag(g);
    floating->setGeometry(rect);
    floating->raise();
    floating->show();
}

} // namespace Orvex::GUI
