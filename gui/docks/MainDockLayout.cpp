/*
 * Lays out a window as nested rings around a central widget, plain widgets in the outer rings and
 * line docks in the inner ones. Both kinds have four parallel lists of equal length, one per side,
 * where the index is the ring (0 is outermost) and null means nothing on that side. place() adds
 * entries so that a ring holds either left and right items or top and bottom ones. setGeometry()
 * cuts strips off the free rectangle ring by ring and records a splitter rectangle for each
 * resizable dock. splitterAt(), dragSplitter() and the drop-zone methods then work on that result.
 */
#include "gui/docks/MainDockLayout.h"

#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/LineDockLayout.h"
#include "gui/docks/MainWindowItem.h"
#include "gui/docks/ToolPalette.h"
#include "gui/styles/UiScale.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace Orvex::GUI {

namespace {
// The maximum is applied last, so it wins over a larger minimum: minimum 120, maximum 100 and hint
// 80 give 100.
QSize boundedHint(QLayoutItem* item)
{
    const QSize mn = item->minimumSize(), mx = item->maximumSize(), h = item->sizeHint();
    return QSize(std::min(mx.width(), std::max(mn.width(), h.width())),
                 std::min(mx.height(), std::max(mn.height(), h.height())));
}
// Null slots are normal in the ring lists, so the null test has to come before the call to
// isEmpty().
bool present(QLayoutItem* item) { return item && !item->isEmpty(); }
} // namespace

MainDockLayout::MainDockLayout(QWidget* window)
    : QLayout(window), leftSideData_(makeDockSideData()), rightSideData_(makeDockSideData()),
      topSideData_(makeDockSideData()), bottomSideData_(makeDockSideData())
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// Null slots do no harm here, since deleting null does nothing. The central item is in none of the
// lists and has to be deleted on its own.
MainDockLayout::~MainDockLayout()
{
    for (QList<QLayoutItem*>* list : {&leftWidgets, &rightWidgets, &topWidgets, &bottomWidgets, &leftDocks,
                                      &rightDocks, &topDocks, &bottomDocks})
        qDeleteAll(*list);
    delete centralItem_;
}

// Any value other than left, right or top yields the bottom list, so addDockWidget() and
// dragSplitter() test the area before they call this.
QList<QLayoutItem*>& MainDockLayout::docksOf(int area)
{
    switch (area) {
    case DockArea::Left: return leftDocks;
    case DockArea::Right: return rightDocks;
    case DockArea::Top: return topDocks;
    default: return bottomDocks;
    }
}

const QList<QLayoutItem*>& MainDockLayout::docksOf(int area) const
{
    return const_cast<MainDockLayout*>(this)->docksOf(area);
}

const std::map<int, QRect>& MainDockLayout::splittersOf(int area) const
{
    switch (area) {
    case DockArea::Left: return leftSplitters_;
    case DockArea::Right: return rightSplitters_;
    case DockArea::Top: return topSplitters_;
    default: return bottomSplitters_;
    }
}

const PDockSideData& MainDockLayout::sideData(int area) const
{
    switch (area) {
    case DockArea::Left: return leftSideData_;
    case DockArea::Right: return rightSideData_;
    case DockArea::Top: return topSideData_;
    default: return bottomSideData_;
    }
}

// Takes the widget out of its old line dock first, then sorts by kind. Panel groups and tool
// palettes go into an existing line dock of the side that accepts their kind, or into a new one if
// there is none; any other widget becomes an entry of the outer rings. The position matters only
// inside a line dock.
void MainDockLayout::addDockWidget(int area, QWidget* w, int ringIndex, int position)
{
    if (!w)
        return;
    if (auto* from = qobject_cast<LineDock*>(w->parentWidget()))
        from->removeWidget(w);
    QList<QLayoutItem*> list;
    // The list is a copy and stays empty for an unknown area, for which docksOf() would answer
    // with the bottom side.
    if (area == DockArea::Left || area == DockArea::Right || area == DockArea::Top || area == DockArea::Bottom)
        list = docksOf(area);
    const bool group = qobject_cast<DockPanelGroup*>(w) != nullptr;
    const bool palette = qobject_cast<ToolPalette*>(w) != nullptr;
    if (group || palette) {
        const int bit = group ? DockKind::PanelGroups : DockKind::ToolPalettes;
        LineDock* chosen = nullptr;
        LineDock* lastQualifying = nullptr;
        int counter = 0;
        for (QLayoutItem* item : list) {
            if (!item)
                continue;
            auto* dock = qobject_cast<LineDock*>(item->widget());
            if (dock && (dock->dockType() & bit)) {
                if (counter == ringIndex)
                    chosen = dock;
                lastQualifying = dock;
            }
            // Null slots are skipped but docks of the wrong kind are counted. With docks of this
            // side in rings 0 and 2, a ringIndex of 1 means the one in ring 2.
            ++counter;
        }
        // With no match at ringIndex, the innermost dock that accepts the kind is used before a
        // new dock is made.
        if (!chosen)
            chosen = lastQualifying;
        if (chosen) {
            chosen->insertWidget(position, w, false, false);
        } else {
            auto* dock = new LineDock(area, parentWidget());
            dock->insertWidget(position, w, false, false);
            insertLineDock(ringIndex, area, dock);
        }
        return;
    }
    insertPlainWidget(ringIndex, area, w);
    w->show();
}

// Puts the item into its ring and takes ownership of it; for an unknown area the item is deleted.
// A slot is usable if it is empty and neither perpendicular side is present in that ring. With a
// left dock in ring 0, a right dock asked for at 0 joins it, while a top dock asked for at 0 gets
// a new ring 0 and the left dock moves inward to ring 1.
void MainDockLayout::place(bool docks, int ringIndex, int area, QLayoutItem* item)
{
    QList<QLayoutItem*>& left = docks ? leftDocks : leftWidgets;
    QList<QLayoutItem*>& right = docks ? rightDocks : rightWidgets;
    QList<QLayoutItem*>& top = docks ? topDocks : topWidgets;
    QList<QLayoutItem*>& bottom = docks ? bottomDocks : bottomWidgets;
    QList<QLayoutItem*>* own;
    QList<QLayoutItem*>* conflicts[3];
    switch (area) {
    case DockArea::Left: own = &left; conflicts[0] = &left; conflicts[1] = &top; conflicts[2] = &bottom; break;
    case DockArea::Right: own = &right; conflicts[0] = &right; conflicts[1] = &top; conflicts[2] = &bottom; break;
    case DockArea::Top: own = &top; conflicts[0] = &top; conflicts[1] = &left; conflicts[2] = &right; break;
    case DockArea::Bottom: own = &bottom; conflicts[0] = &bottom; conflicts[1] = &left; conflicts[2] = &right; break;
    default: delete item; return;
    }
    // Rings are inserted into and removed from all four lists together, so the length of one is
    // the number of rings.
    const int rings = left.size();
    auto freeAt = [&](int i) {
        return !(*conflicts[0])[i] && !(*conflicts[1])[i] && !(*conflicts[2])[i];
    };
    auto insertRing = [&](int at) {
        for (QList<QLayoutItem*>* l : {&left, &right, &top, &bottom})
            l->insert(at, nullptr);
        (*own)[at] = item;
    };
    // The unsigned comparison also turns a negative index into a huge one, so -1 falls through to
    // the code for the innermost ring.
    if (unsigned(ringIndex) < unsigned(rings)) {
        if (freeAt(ringIndex))
            (*own)[ringIndex] = item;
        else
            insertRing(ringIndex);
        return;
    }
    // An index out of range means innermost: the last ring is shared if it is free, otherwise a
    // new one is appended. The test for zero rings must come first, as freeAt(-1) would read
    // outside the lists.
    if (rings == 0 || !freeAt(rings - 1))
        insertRing(rings);
    else
        (*own)[rings - 1] = item;
}

// The dock becomes a child of the window and receives the side data of its area before it is
// placed. The area is tested because sideData() answers with the bottom record for unknown values.
void MainDockLayout::insertLineDock(int ringIndex, int area, QWidget* lineDock)
{
    addChildWidget(lineDock);
    if (auto* dock = qobject_cast<LineDock*>(lineDock))
        if (area == DockArea::Left || area == DockArea::Right || area == DockArea::Top || area == DockArea::Bottom)
            dock->setSideData(sideData(area));
    place(true, ringIndex, area, new MainWindowItem(lineDock));
    invalidate();
}

void MainDockLayout::insertPlainWidget(int ringIndex, int area, QWidget* w)
{
    addChildWidget(w);
    place(false, ringIndex, area, new MainWindowItem(w));
    invalidate();
}

// The caller must have cleared its own slot already. Looking at the opposite side is then enough,
// because place() does not mix left or right with top or bottom in one ring. The ring is removed
// from all four lists to keep their indexes aligned, so inner rings move out by one.
void MainDockLayout::removeRingIfEmpty(int ring, QList<QLayoutItem*>& opposite)
{
    if (opposite[ring])
        return;
    for (QList<QLayoutItem*>* l : {&leftDocks, &rightDocks, &topDocks, &bottomDocks})
        l->removeAt(ring);
}

// The two arrays are in matching order, so opposites[s] is the side facing lists[s]. The pointer
// is only compared, and a dock that is not found changes nothing.
void MainDockLayout::removeDock(QWidget* lineDock)
{
    QList<QLayoutItem*>* lists[4] = {&leftDocks, &rightDocks, &topDocks, &bottomDocks};
    QList<QLayoutItem*>* opposites[4] = {&rightDocks, &leftDocks, &bottomDocks, &topDocks};
    for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < lists[s]->size(); ++i) {
            QLayoutItem* item = (*lists[s])[i];
            if (item && item->widget() == lineDock) {
                (*lists[s])[i] = nullptr;
                // The slot was cleared first, so the list does not hold a deleted item. Removing
                // the ring can shift the indexes, which is why the search ends here.
                delete item;
                removeRingIfEmpty(i, *opposites[s]);
                invalidate();
                return;
            }
        }
    }
}

// A widget inside a line dock is located through that dock. Only the dock rings are searched, so a
// widget of the outer rings gives 0, as does null.
fDockArea MainDockLayout::dockArea(QWidget* w) const
{
    if (!w)
        return 0;
    QWidget* target = qobject_cast<LineDock*>(w->parentWidget()) ? w->parentWidget() : w;
    const int areas[4] = {DockArea::Left, DockArea::Right, DockArea::Top, DockArea::Bottom};
    for (int a : areas)
        for (QLayoutItem* item : docksOf(a))
            if (item && item->widget() == target)
                return a;
    return 0;
}

QSize MainDockLayout::centralMinimumSize() const
{
    return centralItem_ ? centralItem_->minimumSize() : QSize(-1, -1);
}

QWidget* MainDockLayout::centralWidget() const { return centralItem_ ? centralItem_->widget() : nullptr; }

// A replaced widget is hidden at once and destroyed later by the event loop, while its item is
// deleted right away. Passing the current widget again only invalidates the layout, and null
// leaves the centre empty.
void MainDockLayout::setCentralWidget(QWidget* w)
{
    QWidget* current = centralWidget();
    if (current && current != w) {
        current->hide();
        current->deleteLater();
        delete centralItem_;
        centralItem_ = nullptr;
    }
    if (!w) {
        delete centralItem_;
        centralItem_ = nullptr;
        invalidate();
        return;
    }
    if (current != w) {
        centralItem_ = new QWidgetItem(w);
        addItem(centralItem_);
    }
    invalidate();
}

// Only makes the widget a child of the window and does not store the item. setCentralWidget()
// keeps its item in centralItem_, and the ring lists are filled by place().
void MainDockLayout::addItem(QLayoutItem* item)
{
    if (item && item->widget())
        addChildWidget(item->widget());
}

// Defines the order of the layout's indexes: ring by ring from the outside, and top, left, right,
// bottom within a ring, skipping null slots. With left and right docks in ring 0 and a top dock in
// ring 1, they are 0, 1 and 2. The outputs are written only on success.
bool MainDockLayout::findEntry(int index, int* ring, QList<QLayoutItem*>** list) const
{
    auto* self = const_cast<MainDockLayout*>(this);
    int n = 0;
    for (int i = 0; i < leftDocks.size(); ++i) {
        for (QList<QLayoutItem*>* l : {&self->topDocks, &self->leftDocks, &self->rightDocks, &self->bottomDocks}) {
            if ((*l)[i]) {
                if (n == index) {
                    *ring = i;
                    *list = l;
                    return true;
                }
                ++n;
            }
        }
    }
    return false;
}

QLayoutItem* MainDockLayout::itemAt(int index) const
{
    int ring;
    QList<QLayoutItem*>* list;
    return findEntry(index, &ring, &list) ? (*list)[ring] : nullptr;
}

// The caller takes over the returned item. If the ring is left empty it disappears, so ring
// numbers obtained earlier may no longer fit.
QLayoutItem* MainDockLayout::takeAt(int index)
{
    int ring;
    QList<QLayoutItem*>* list;
    if (!findEntry(index, &ring, &list))
        return nullptr;
    QLayoutItem* item = (*list)[ring];
    (*list)[ring] = nullptr;
    QList<QLayoutItem*>* opposite = list == &topDocks      ? &bottomDocks
                                    : list == &leftDocks   ? &rightDocks
                                    : list == &rightDocks  ? &leftDocks
                                                           : &topDocks;
    removeRingIfEmpty(ring, *opposite);
    invalidate();
    return item;
}

// Must agree with findEntry(): line docks count, while the central item and the outer widgets are
// not reported.
int MainDockLayout::count() const
{
    int n = 0;
    for (const QList<QLayoutItem*>* l : {&leftDocks, &rightDocks, &topDocks, &bottomDocks})
        n += int(std::count_if(l->begin(), l->end(), [](QLayoutItem* i) { return i != nullptr; }));
    return n;
}

// The hint is a mere token; the space really needed is reported by minimumSize().
QSize MainDockLayout::sizeHint() const { return QSize(1, 1); }
Qt::Orientations MainDockLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

// Works outward from the central widget, in the reverse of the order setGeometry() uses. Side
// items add to the width and stretch the height if taller, and top and bottom items do the
// opposite. A centre of 400x300 with a left dock of 200x350 needs 600x350; a further ring outside
// it with a top dock of 100x50 makes that 600x400.
QSize MainDockLayout::minimumSize() const
{
    QSize s = centralItem_ ? centralItem_->minimumSize() : QSize(0, 0);
    auto accumulate = [&](const QList<QLayoutItem*>& L, const QList<QLayoutItem*>& R, const QList<QLayoutItem*>& T,
                          const QList<QLayoutItem*>& B) {
        for (int i = L.size() - 1; i >= 0; --i) {
            auto m = [](QLayoutItem* item) { return item ? item->minimumSize() : QSize(0, 0); };
            const QSize l = m(L[i]), r = m(R[i]), t = m(T[i]), b = m(B[i]);
            const int w = l.width() + std::max({s.width(), t.width(), b.width()}) + r.width();
            const int h = t.height() + std::max({s.height(), l.height(), r.height()}) + b.height();
            s = QSize(w, h);
        }
    };
    accumulate(leftDocks, rightDocks, topDocks, bottomDocks);
    accumulate(leftWidgets, rightWidgets, topWidgets, bottomWidgets);
    return s;
}

// The splitter rectangles belong to the old geometry. Until the next layout pass splitterAt()
// finds none.
void MainDockLayout::invalidate()
{
    leftSplitters_.clear();
    rightSplitters_.clear();
    topSplitters_.clear();
    bottomSplitters_.clear();
    QLayout::invalidate();
}

// Each item placed shrinks the free rectangle, so the order of the loops decides who reaches the
// corners: outer rings before inner, outer widgets before docks, and left and right before top and
// bottom.
void MainDockLayout::setGeometry(const QRect& r)
{
    QLayout::setGeometry(r);
    // The four edges are inclusive, hence the + 1 in sizes and in positions measured from the
    // right or bottom. With R at 999, an outer right widget 200 wide starts at 800.
    int L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
    QWidget* parent = parentWidget();
    const int s = std::max(spacing(), parent ? parent->style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, parent) : 0);
    const int sp = spacing();

    for (int i = 0; i < leftWidgets.size(); ++i) {
        if (QLayoutItem* item = leftWidgets[i]; present(item)) {
            const QSize h = boundedHint(item);
            const int height = std::min(item->maximumSize().height(), B - T + 1);
            item->setGeometry(QRect(L, T, h.width(), height));
            L += h.width() + sp;
        }
        if (QLayoutItem* item = rightWidgets[i]; present(item)) {
            const QSize h = boundedHint(item);
            const int height = std::min(item->maximumSize().height(), B - T + 1);
            item->setGeometry(QRect(R - h.width() + 1, T, h.width(), height));
            R -= h.width() + sp;
        }
        if (QLayoutItem* item = topWidgets[i]; present(item)) {
            const QSize h = boundedHint(item);
            const int width = std::min(item->maximumSize().width(), R - L + 1);
            item->setGeometry(QRect(L, T, width, h.height()));
            T += h.height() + sp;
        }
        if (QLayoutItem* item = bottomWidgets[i]; present(item)) {
            const QSize h = boundedHint(item);
            const int width = std::min(item->maximumSize().width(), R - L + 1);
            item->setGeometry(QRect(L, B - h.height() + 1, width, h.height()));
            B -= h.height() + sp;
        }
    }
    // What the outer widgets leave over; sideDropZone() starts its outermost strip at the edge of
    // this rectangle.
    dockAreaRect_ = QRect(QPoint(L, T), QPoint(R, B));

    leftSplitters_.clear();
    rightSplitters_.clear();
    topSplitters_.clear();
    bottomSplitters_.clear();
    // A splitter stays at least one pixel thick, so it can be hit even when the style and the
    // spacing reserve no room for it.
    const int bar = std::max(1, s);
    auto setMargins = [](QLayoutItem* item, const QMargins& m) {
        if (QWidget* w = item->widget())
            if (w->contentsMargins() != m)
                w->setContentsMargins(m);
    };
    for (int i = 0; i < leftDocks.size(); ++i) {
        if (QLayoutItem* item = leftDocks[i]; present(item)) {
            const QRect g = item->geometry();
            const QSize mn = item->minimumSize(), mx = item->maximumSize();
            // While a splitter of this side is dragged, the size that dragSplitter() gave the item
            // is kept; the hint would make it jump back. This applies to all docks of the side.
            const int width = (splitterDragging && (splitterArea & 1)) ? g.width() : boundedHint(item).width();
            const int height = std::min(mx.height() + 1, B - T + 3);
            setMargins(item, QMargins(0, 0, 1, 0));
            item->setGeometry(QRect(L, T, width, height));
            L += width;
            // With the width between minimum and maximum, this fails only if both equal it, so a
            // fixed-size dock gets plain spacing and no splitter. A dock at its maximum of 300
            // with a minimum of 100 still gets one.
            if (width < mx.width() || width > mn.width()) {
                leftSplitters_[i] = QRect(L, T, bar, height);
                L += s;
            } else {
                L += sp;
            }
        }
        if (QLayoutItem* item = rightDocks[i]; present(item)) {
            const QRect g = item->geometry();
            const QSize mn = item->minimumSize(), mx = item->maximumSize();
            const int width = (splitterDragging && (splitterArea & 2)) ? g.width() : boundedHint(item).width();
            const int height = std::min(mx.height() + 1, B - T + 3);
            setMargins(item, QMargins(1, 0, 0, 0));
            // For docks R acts as the column just past the item. With R at 999 and a width of 200,
            // the dock covers 799 to 998 and R becomes 799; a bar of 4 then covers 795 to 798,
            // directly beside it.
            item->setGeometry(QRect(R - 1 - width + 1, T, width, height));
            R -= width;
            if (width < mx.width() || width > mn.width()) {
                rightSplitters_[i] = QRect(R - bar, T, bar, height);
                R -= s;
            } else {
                R -= sp;
            }
        }
        if (QLayoutItem* item = topDocks[i]; present(item)) {
            const QRect g = item->geometry();
            const QSize mn = item->minimumSize(), mx = item->maximumSize();
            const int height = (splitterDragging && (splitterArea & 4)) ? g.height() : boundedHint(item).height();
            const int width = std::min(mx.width(), R - L + 1);
            const bool resizable = height < mx.height() || height > mn.height();
            setMargins(item, resizable ? QMargins(0, 1, 1, 1) : QMargins(0, 0, 1, 1));
            item->setGeometry(QRect(L, T, width, height));
            T += height;
            if (resizable) {
                topSplitters_[i] = QRect(L, T, width, bar);
                T += s;
            } else {
                T += sp;
            }
        }
        if (QLayoutItem* item = bottomDocks[i]; present(item)) {
            const QRect g = item->geometry();
            const QSize mn = item->minimumSize(), mx = item->maximumSize();
            // A bottom dock is one pixel higher than its hint. During a drag the current geometry
            // already contains that pixel, so it is not added again, and the code below uses
            // height - 1 for the space consumed and for the limits.
            const int height = (splitterDragging && (splitterArea & 8)) ? g.height() : boundedHint(item).height() + 1;
            const int width = std::min(mx.width(), R - L + 1);
            setMargins(item, QMargins(0, 1, 1, 0));
            item->setGeometry(QRect(L, B + 2 - height + 1, width, height));
            B -= height - 1;
            if (height - 1 < mx.height() || height - 1 > mn.height()) {
                bottomSplitters_[i] = QRect(L, B - bar + 1, width, bar);
                B -= s;
            } else {
                B -= sp;
            }
        }
    }
    centralRect_ = QRect(QPoint(L, T), QPoint(R - 1, B + 1));
    if (centralItem_)
        centralItem_->setGeometry(centralRect_);
    emitCorners();
}

// Reports the top corners of the central area in global coordinates, shifted by the two offsets,
// at the end of each layout pass.
void MainDockLayout::emitCorners()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    emit newTopLeft(parent->mapToGlobal(centralRect_.topLeft()) + topLeftOffset);
    emit newTopRight(parent->mapToGlobal(QPoint(centralRect_.right(), centralRect_.top())) + topRightOffset);
}

// Returns the side (1, 2, 4 or 8) of the splitter under the point and stores its ring in
// splitterIndex; with no hit it returns 0 and leaves the index alone. Bars are widened across
// their length only: at a scale of 1, one covering 200 to 203 reacts from 198 to 205.
int MainDockLayout::splitterAt(const QPoint& globalPos)
{
    QWidget* parent = parentWidget();
    if (!parent)
        return 0;
    const QPoint p = parent->mapFromGlobal(globalPos);
    const int m = int(Style::uiScale() * 2);
    const struct { const std::map<int, QRect>* map; int side; } sides[] = {
        {&leftSplitters_, 1}, {&rightSplitters_, 2}, {&topSplitters_, 4}, {&bottomSplitters_, 8}};
    for (const auto& side : sides) {
        for (const auto& [ring, rect] : *side.map) {
            const QRect wide = side.side <= 2 ? rect.adjusted(-m, 0, m, 0) : rect.adjusted(0, -m, 0, m);
            if (wide.contains(p)) {
                splitterIndex = ring;
                return side.side;
            }
        }
    }
    return 0;
}

// Resizes the dock chosen by splitterArea and splitterIndex, which must be set before. It returns
// true only if the dock was resized; movements up to the threshold are ignored.
bool MainDockLayout::dragSplitter(int dx, int dy, int threshold)
{
    if (!centralItem_)
        return false;
    const QRect c = centralItem_->geometry();
    const QSize m = centralMinimumSize();
    // How far the central widget can still shrink, and so the most a dock may grow.
    const int freeW = c.width() - m.width(), freeH = c.height() - m.height();
    if (splitterArea != 1 && splitterArea != 2 && splitterArea != 4 && splitterArea != 8)
        return false;
    const QList<QLayoutItem*>& list = docksOf(splitterArea);
    if (splitterIndex < 0 || splitterIndex >= list.size())
        return false;
    QLayoutItem* item = list[splitterIndex];
    if (!present(item))
        return false;
    const QRect g = item->geometry();
    auto* dock = qobject_cast<LineDock*>(item->widget());
    if (splitterArea <= 2) {
        if (std::abs(dx) <= threshold)
            return false;
        // Moving right widens a left dock but narrows a right one.
        const int wanted = splitterArea == 1 ? g.width() + dx : g.width() - dx;
        const int width = std::min({item->maximumSize().width(), g.width() + freeW,
                                    std::max(item->minimumSize().width(), wanted)});
        // A move that would break a limit is refused as a whole, not cut short. A left dock 200
        // wide with a minimum of 150 stays at 200 for a dx of -80, since the wanted 120 was raised
        // to 150.
        if (width != wanted)
            return false;
        if (dock)
            dock->dockLayout()->addResizeFlags(1);
        // Only the size matters here. The next setGeometry() of the layout works out the position,
        // and keeps this size as long as splitterDragging is set for the side.
        item->setGeometry(QRect(g.left(), g.top(), width, g.height()));
        return true;
    }
    if (std::abs(dy) <= threshold)
        return false;
    const int wanted = splitterArea == 4 ? g.height() + dy : g.height() - dy;
    const int height = std::min({item->maximumSize().height(), g.height() + freeH,
                                 std::max(item->minimumSize().height(), wanted)});
    if (height != wanted)
        return false;
    if (dock)
        dock->dockLayout()->addResizeFlags(2);
    item->setGeometry(QRect(g.left(), g.top(), g.width(), height));
    return true;
}

// Walks the side's docks from the outside in, keeping in z the strip before the next dock and in c
// the ring index for a drop there. The first strip containing the point wins; without a hit the
// outputs stay untouched. A side without docks still offers its outer strip with index 0, provided
// another side has created a ring.
bool MainDockLayout::sideDropZone(int area, const QPoint& p, QRect* zone, int* insertIndex) const
{
    const QList<QLayoutItem*>& list = docksOf(area);
    if (list.isEmpty())
        return false;
    QWidget* parent = parentWidget();
    const int w = parent ? parent->style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, parent) : 0;
    const int sp = spacing();
    const QRect A = dockAreaRect_;
    QRect z;
    switch (area) {
    case DockArea::Left: z = QRect(QPoint(A.left(), A.top()), QPoint(A.left() + 9, A.bottom())); break;
    case DockArea::Right: z = QRect(QPoint(A.right() - 10, A.top()), QPoint(A.right() - 1, A.bottom())); break;
    case DockArea::Top: z = QRect(QPoint(A.left(), A.top()), QPoint(A.right(), A.top() + 9)); break;
    default: z = QRect(QPoint(A.left(), A.bottom() - 10), QPoint(A.right(), A.bottom() - 1)); break;
    }
    int c = 0;
    const std::map<int, QRect>& splitters = splittersOf(area);
    for (int i = 0; i < list.size(); ++i) {
        QLayoutItem* item = list[i];
        if (!present(item))
            continue;
        const QRect g = item->geometry();
        QRect outer;
        switch (area) {
        case DockArea::Left: outer = QRect(QPoint(g.left(), g.top()), QPoint(g.left() + 9, g.bottom())); break;
        case DockArea::Right: outer = QRect(QPoint(g.right() - 8, g.top()), QPoint(g.right() + 1, g.bottom())); break;
        case DockArea::Top: outer = QRect(QPoint(g.left(), g.top()), QPoint(g.right(), g.top() + 9)); break;
        default: outer = QRect(QPoint(g.left(), g.bottom() - 8), QPoint(g.right(), g.bottom() + 1)); break;
        }
        // A drop before this dock may hit the strip left by the previous one or the first ten
        // pixels of the dock itself, along with anything between them.
        const QRect united = z.united(outer);
        if (united.contains(p)) {
            *zone = united;
            *insertIndex = c;
            return true;
        }
        // The same gap that setGeometry() left after this dock: the splitter's room if it has one,
        // otherwise the spacing.
        const int gp = splitters.count(i) ? std::max(w, sp) : sp;
        // The next strip covers the dock's inner edge and the start of what follows. A left dock
        // ending at 199 with a gap of 4 gives 187 to 206.
        switch (area) {
        case DockArea::Left: z = QRect(QPoint(g.right() - gp - 8, g.top()), QPoint(g.right() + 7, g.bottom())); break;
        case DockArea::Right: z = QRect(QPoint(g.left() - gp - 8, g.top()), QPoint(g.left() + 7, g.bottom())); break;
        case DockArea::Top: z = QRect(QPoint(g.left(), g.bottom() - gp - 8), QPoint(g.right(), g.bottom() + 7)); break;
        default: z = QRect(QPoint(g.left(), g.top() - gp - 8), QPoint(g.right(), g.top() + 7)); break;
        }
        // Counts rings, not docks, so empty rings do not disturb it. With docks in rings 0 and 3,
        // a drop between them yields 1.
        c = i + 1;
    }
    // The strip after the innermost dock has no dock to be united with and is tested alone.
    if (z.contains(p)) {
        *zone = z;
        *insertIndex = c;
        return true;
    }
    return false;
}

bool MainDockLayout::leftDropZone(const QPoint& p, QRect* z, int* i) const { return sideDropZone(DockArea::Left, p, z, i); }
bool MainDockLayout::rightDropZone(const QPoint& p, QRect* z, int* i) const { return sideDropZone(DockArea::Right, p, z, i); }
bool MainDockLayout::topDropZone(const QPoint& p, QRect* z, int* i) const { return sideDropZone(DockArea::Top, p, z, i); }
bool MainDockLayout::bottomDropZone(const QPoint& p, QRect* z, int* i) const { return sideDropZone(DockArea::Bottom, p, z, i); }

} // namespace Orvex::GUI
