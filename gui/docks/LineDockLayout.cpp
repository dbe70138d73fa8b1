/*
 * Lays out dock items in one line, with pinned runs at either end and a scrolling part between
 * them. invalidate() drops the cache, calculateSizes() rebuilds the item records and size limits
 * at the next query, and setGeometry() works on a copy of the records: it measures them, shares
 * out room, then places the scroll bar and the items. Length runs along the line, thickness across
 * it. The handles recorded during placement serve handleAt() and dragHandle(). In resizeFlags, 1
 * stands for a change of width and 2 for one of height, kept until a pass has applied them.
 */
#include "gui/docks/LineDockLayout.h"

#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/DockPanelGroupLayout.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/LineDockLayoutItem.h"
#include "gui/docks/LineDockScrollBar.h"
#include "gui/docks/ToolPalette.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include <QCursor>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace Orvex::GUI {

namespace {
// Qt's largest widget size, which no maximum may exceed.
constexpr int kMaxSize = 16777215;
// Adds in 64 bits and caps the result, so that several items without a limit cannot overflow the
// sum: 16777215 + 100 stays 16777215.
int capAdd(int a, int b) { return int(std::min<qint64>(kMaxSize, qint64(a) + b)); }
QSize capSize(QSize s) { return QSize(std::min(s.width(), kMaxSize), std::min(s.height(), kMaxSize)); }

DockPanelGroupLayout* groupLayoutOf(QWidget* w)
{
    return w ? qobject_cast<DockPanelGroupLayout*>(w->layout()) : nullptr;
}

// The dock when it floats in a window of its own, else null.
QWidget* floatingDock(QWidget* dock)
{
    auto* line = qobject_cast<LineDock*>(dock);
    return line && line->isFloating() ? line : nullptr;
}
} // namespace

LineDockLayout::LineDockLayout(int area, QWidget* dock) : QLayout(dock), area_(area), sideData_(makeDockSideData())
{
    // Makes Qt hold the dock to maximumSize().
    setSizeConstraint(QLayout::SetMaximumSize);
    QStyle* style = dock->style();
    setSpacing(style->pixelMetric(QStyle::PM_SplitterWidth, nullptr, dock));
    Style::LineDockStyleOption option;
    option.orientation = orientation();
    setContentsMargins(style->pixelMetric(Style::PM_LineDockMarginLeft, &option, dock),
                       style->pixelMetric(Style::PM_LineDockMarginTop, &option, dock),
                       style->pixelMetric(Style::PM_LineDockMarginRight, &option, dock),
                       style->pixelMetric(Style::PM_LineDockMarginBottom, &option, dock));
    cachedSizeHint_ = cachedMinimumSize_ = cachedMaximumSize_ = QSize(0, 0);
    // A child of the dock but no item of the layout, so the sizes include it only where they add
    // it themselves.
    scrollBar_ = new LineDockScrollBar(dock);
    scrollBar_->hide();
    scrollBar_->setSingleStep(20);
    scrollBar_->setOrientation(orientation());
    scrollBar_->setProperty("LineDockScrollBar", true);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &LineDockLayout::onValueChanged);
    connect(scrollBar_, &LineDockScrollBar::showing, this, &LineDockLayout::onShowScrollBar);
    // Queued, because insertWidget() emits this before the new widget has been given a place, and
    // the slot works with positions.
    connect(this, &LineDockLayout::scrollToWidget, this, &LineDockLayout::onScrollToWidget, Qt::QueuedConnection);
}

LineDockLayout::~LineDockLayout()
{
    // The layout owns its items; the widgets are children of the dock and go with it.
    for (QLayoutItem* item : items_)
        delete item;
    items_.clear();
}

// Queued, so that the slots run from the event loop and not in the middle of the group's change.
// Unique, so that a group passing here twice is not connected twice.
void LineDockLayout::connectGroup(QWidget* w)
{
    if (auto* group = qobject_cast<DockPanelGroup*>(w)) {
        connect(group, &DockPanelGroup::currentChanged, this, &LineDockLayout::onChildGroupTabChanged,
                Qt::ConnectionType(Qt::UniqueConnection | Qt::QueuedConnection));
        connect(group, &DockPanelGroup::scrollGroup, this, &LineDockLayout::onScrollGroup,
                Qt::ConnectionType(Qt::UniqueConnection | Qt::QueuedConnection));
    }
}

void LineDockLayout::disconnectGroup(QWidget* w)
{
    if (auto* group = qobject_cast<DockPanelGroup*>(w)) {
        disconnect(group, &DockPanelGroup::currentChanged, this, &LineDockLayout::onChildGroupTabChanged);
        disconnect(group, &DockPanelGroup::scrollGroup, this, &LineDockLayout::onScrollGroup);
    }
}

// An index below 0 or past the end appends. The last palette or group inserted decides dockType_;
// a plain widget leaves it as it was.
void LineDockLayout::insertWidget(int index, QWidget* w, bool show, bool scrollTo)
{
    if (!w)
        return;
    if (qobject_cast<ToolPalette*>(w))
        dockType_ = DockKind::ToolPalettes;
    else if (qobject_cast<DockPanelGroup*>(w)) {
        dockType_ = DockKind::PanelGroups;
        connectGroup(w);
    }
    // Qt hides a widget when its parent changes, so show() has to come after this.
    addChildWidget(w);
    if (show)
        w->show();
    auto* item = new LineDockLayoutItem(w);
    if (index < 0 || index > items_.size())
        items_.append(item);
    else
        items_.insert(index, item);
    invalidate();
    if (scrollTo)
        emit scrollToWidget(w);
}

// Appends, shows the widget and leaves dockType_ alone. The item must be a LineDockLayoutItem, as
// takeAt(), shareRoom() and onScrollGroup() cast to that type without a test.
void LineDockLayout::addItem(QLayoutItem* item)
{
    if (!item)
        return;
    if (QWidget* w = item->widget()) {
        connectGroup(w);
        addChildWidget(w);
        w->show();
    }
    items_.append(item);
    invalidate();
}

QLayoutItem* LineDockLayout::itemAt(int index) const
{
    // Null past the end is what stops Qt's own loops over the items of a layout.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

// The caller owns the returned item. A widget that is still alive loses its group connections and
// its parent, which also hides it.
QLayoutItem* LineDockLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    // A docked widget deleted on its own reaches here from its QObject destructor (the child
    // removal): it is no widget any more and must not be reparented.
    auto* dockItem = static_cast<LineDockLayoutItem*>(item);
    if (QWidget* w = item->widget(); w && dockItem->widgetAlive()) {
        disconnectGroup(w);
        w->setParent(nullptr);
    }
    // The dock is deleted from the event loop because callers such as LineDock::takeWidget() still
    // use it after this returns. An insert in the meantime does not call the timer off.
    if (items_.isEmpty()) {
        if (QWidget* dock = parentWidget())
            QTimer::singleShot(0, dock, &QObject::deleteLater);
    }
    invalidate();
    return item;
}

int LineDockLayout::count() const { return items_.size(); }

int LineDockLayout::visibleCount() const
{
    return int(std::count_if(items_.begin(), items_.end(), [](QLayoutItem* i) { return !i->isEmpty(); }));
}

void LineDockLayout::invalidate()
{
    // Moving and masking the children in setGeometry() can lead back here; dropping the records
    // and handles then would destroy what the pass is building.
    if (inSetGeometry_)
        return;
    resetCache();
    QLayout::invalidate();
}

void LineDockLayout::resetCache()
{
    handles_.clear();
    itemInfos_.clear();
    // The negative size tells calculateSizes() to work the thickness out afresh.
    cachedSizeHint_ = QSize(-1, -1);
    leadingSeparator_ = trailingSeparator_ = QRect();
    dirty_ = true;
}

void LineDockLayout::addResizeFlags(int flags)
{
    // The bits add up until setGeometry() clears them: 1 followed by 2 gives 3, both width and
    // height.
    resizeFlags |= flags;
    if (resizeFlags)
        invalidate();
}

void LineDockLayout::setSideData(const PDockSideData& data)
{
    // Null is replaced by fresh data, so sideData_ can be used without a test. Only the cache is
    // dropped here; Qt is not asked for a new pass.
    sideData_ = data ? data : makeDockSideData();
    resetCache();
}

// Tests the bar's own hidden state, so the answer also holds while the dock itself is not on the
// screen.
bool LineDockLayout::scrollBarShown() const { return !scrollBar_->isHidden(); }

QSize LineDockLayout::transposedMinimumSize() const
{
    calculateSizes();
    return transposedMinimumSize_;
}

QSize LineDockLayout::cachedMinimumSize() const
{
    calculateSizes();
    return cachedMinimumSize_;
}

void LineDockLayout::calculateSizes() const
{
    if (!dirty_)
        return;
    // With nothing to show, the dock hides. dirty_ stays set, so the next query tries again, and
    // setGeometry() stops when it finds no records.
    if (visibleCount() == 0) {
        if (QWidget* dock = parentWidget())
            dock->hide();
        return;
    }
    QWidget* dock = parentWidget();
    const int gap = dock ? dock->style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, dock) : 0;
    const QRect g = geometry();
    const int sp = spacing();
    const bool horizontal = isHorizontal();

    std::vector<ItemInfo> infos;
    int maxSum = 0, minSum = 0, hintSum = 0;
    int transAlong = 0, transAcross = 0; // along/across the other orientation
    for (int k = 0; k < items_.size(); ++k) {
        QLayoutItem* item = items_[k];
        if (item->isEmpty())
            continue;
        const QSize mx = item->maximumSize(), mn = item->minimumSize(), hint = item->sizeHint();
        maxSum = capAdd(maxSum, len(mx));
        minSum += len(mn);
        hintSum += len(hint);
        // A palette turns with its dock: one that needs 200 x 40 in a horizontal dock counts as 40
        // x 200 for the vertical one, adding 200 to the length there and asking for a thickness of
        // 40.
        QSize contribution = mn;
        if (qobject_cast<ToolPalette*>(item->widget()))
            contribution.transpose();
        // in the other orientation "along" is our thickness direction
        transAlong += thick(contribution);
        transAcross = std::max(transAcross, len(contribution));
        ItemInfo info;
        info.size = hint;
        info.maximumSize = mx;
        info.minimumSize = mn;
        info.itemIndex = k;
        // Only an item that expands along the line may take or give room, and only where its
        // limits leave some.
        if (item->expandingDirections() & orientation()) {
            info.canGrow = len(hint) < len(mx);
            info.canShrink = len(hint) > len(mn);
        }
        if (auto* gl = groupLayoutOf(item->widget()))
            info.pinned = gl->hasVisiblePinnedPanel();
        else
            info.pinned = qobject_cast<ToolPalette*>(item->widget()) != nullptr;
        infos.push_back(info);
    }
    // Only one record may grow or shrink: the last in a row, the last flexible one in a column.
    int keep = -1;
    if (horizontal) {
        // Chosen even when it is not flexible; then no record in the row can grow or shrink.
        keep = int(infos.size()) - 1;
    } else {
        for (int i = int(infos.size()) - 1; i >= 0; --i)
            if (infos[i].canGrow || infos[i].canShrink) {
                keep = i;
                break;
            }
    }
    for (int i = 0; i < int(infos.size()); ++i)
        if (i != keep)
            infos[i].canGrow = infos[i].canShrink = false;
    for (int i = 0; i + 1 < int(infos.size()); ++i) {
        const ItemInfo& r = infos[i];
        // An item below its maximum gets at least the splitter's width behind it, which is where
        // its handle lies. The last item adds no gap to these sums.
        const int gapLen = len(r.size) < len(r.maximumSize) ? std::max(gap, sp) : sp;
        minSum += gapLen;
        maxSum = capAdd(maxSum, gapLen);
        hintSum += gapLen;
        transAlong += thick(r.size) < thick(r.maximumSize) ? std::max(gap, sp) : sp;
    }
    // Only the leading and trailing runs of pinned records stay pinned.
    int f = -1, l = -1;
    // With pinned records at 0, 1, 3 and 5 of six, f is 2 and l is 4, so 3 loses its pin while 0,
    // 1 and 5 keep theirs. If no record scrolls, f stays -1 and nothing changes.
    for (int i = 0; i < int(infos.size()); ++i)
        if (!infos[i].pinned) {
            if (f < 0)
                f = i;
            l = i;
        }
    for (int i = f; f >= 0 && i <= l; ++i)
        infos[i].pinned = false;
    itemInfos_ = infos;

    int minThick = 0;
    int maxThick = kMaxSize;
    int hintThick = 0;
    for (const ItemInfo& r : infos) {
        minThick = std::max(minThick, thick(r.minimumSize));
        // The smallest maximum limits the whole line. Should some minimum be larger, expandedTo()
        // below lets the minimum win.
        maxThick = std::min(thick(r.maximumSize), std::max(maxThick, minThick));
        hintThick = std::max(hintThick, thick(r.size));
    }
    int hintThickness = thick(cachedSizeHint_);
    // After a reset the thickness is the larger of the present geometry and the thickest item
    // hint: 300 and 250 give 300.
    if (resizeFlags != 0 || cachedSizeHint_.width() < 0 || cachedSizeHint_.height() < 0)
        hintThickness = std::max(thick(g.size()), hintThick);

    // (width, height) of the same contents laid out in the other orientation
    transposedMinimumSize_ = capSize(horizontal ? QSize(transAcross, transAlong) : QSize(transAlong, transAcross));
    cachedMinimumSize_ = capSize(make(minSum, minThick));
    cachedMaximumSize_ = capSize(make(maxSum, maxThick).expandedTo(cachedMinimumSize_));
    const QSize hint = capSize(make(hintSum, hintThickness));
    cachedSizeHint_ = hint.expandedTo(cachedMinimumSize_).boundedTo(cachedMaximumSize_);
    dirty_ = false;

    if (QWidget* floating = floatingDock(dock)) {
        bool first = true;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty() || !item->widget())
                continue;
            // Taken off each visible item before it goes on the first, since another widget may
            // have come first in the meantime and only that one may report to the floating dock.
            item->widget()->removeEventFilter(floating);
            if (first) {
                item->widget()->installEventFilter(floating);
                first = false;
            }
        }
    }
}

QSize LineDockLayout::sizeHint() const
{
    calculateSizes();
    QSize h = cachedSizeHint_;
    int t = thick(h);
    // The thickness must hold the items at their minimum and the bar beside them: a hint of 250, a
    // minimum of 245 and a bar of 12 give 257.
    if (scrollBarShown() && dockType_ != DockKind::ToolPalettes)
        t = std::max(t, thick(cachedMinimumSize_) + thick(scrollBar_->sizeHint()));
    // A limit of 0 means none. The maximum is applied last, so it wins over a larger minimum.
    if (dockType_ == DockKind::PanelGroups) {
        if (const int mn = scaledMinThickness(sideData_))
            t = std::max(t, mn);
        if (const int mx = scaledMaxThickness(sideData_))
            t = std::min(t, mx);
    }
    return make(len(h), t);
}

QSize LineDockLayout::minimumSize() const
{
    calculateSizes();
    int l = len(cachedMinimumSize_), t = thick(cachedMinimumSize_);
    // A scrolling line may be shorter than its contents: a minimum of 900 with an overflow of 300
    // gives 600. The bar adds its thickness in turn.
    if (scrollBarShown() && dockType_ != DockKind::ToolPalettes) {
        t += thick(scrollBar_->sizeHint());
        l -= overflow_;
    }
    // The side's setting replaces the thickness computed so far, even a larger one.
    if (dockType_ == DockKind::PanelGroups)
        if (const int mn = scaledMinThickness(sideData_))
            t = mn;
    return make(l, t);
}

QSize LineDockLayout::maximumSize() const
{
    calculateSizes();
    int t = thick(cachedMaximumSize_);
    if (scrollBarShown() && dockType_ != DockKind::ToolPalettes)
        t = std::min(kMaxSize, std::max(t, thick(cachedMinimumSize_) + thick(scrollBar_->sizeHint())));
    // Here too the side's limit, if there is one, replaces the computed thickness.
    if (dockType_ == DockKind::PanelGroups)
        if (const int mx = scaledMaxThickness(sideData_))
            t = mx;
    return make(len(cachedMaximumSize_), t);
}

void LineDockLayout::setGeometry(const QRect& fullRect)
{
    if (!dirty_ && fullRect == geometry())
        return;
    QWidget* dock = parentWidget();
    const bool floating = floatingDock(dock) != nullptr;
    const QRect old = geometry();
    bool widthChanged = false, heightChanged = false;
    // A change of length counts only while the bar is hidden and an earlier rectangle is known.
    // Otherwise missing room is scrolled and not taken from the items.
    if (scrollBar_->isHidden() && old.isValid()) {
        widthChanged = fullRect.width() != old.width();
        heightChanged = fullRect.height() != old.height();
    }
    calculateSizes();
    // A copy, because the pass changes lengths and pins, and passHeightChange() clears the cached
    // records.
    std::vector<ItemInfo> infos = itemInfos_;
    if (infos.empty())
        return;
    inSetGeometry_ = true;
    // Has to come before contentsRect(), which takes the margins off the rectangle stored here.
    QLayout::setGeometry(fullRect);
    const QRect r = contentsRect();
    const bool horizontal = isHorizontal();

    // A floating dock resized by the user passes its new height on to its records.
    if (!handleDragActive && (resizeFlags & 2))
        passHeightChange(infos, fullRect.height() - cachedSizeHint_.height());

    const int gap = std::max(spacing(), dock->style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, dock));
    const int sep = dock->style()->pixelMetric(Style::PM_LineDockEndSpacing, nullptr, dock);
    // Positive is missing room, negative is free room: a line of 470 in a length of 500 gives -30.
    overflow_ = lineExtent(infos, gap, sep) - len(r.size());
    Room room;
    // A floating dock neither shares room nor scrolls; it asks for another size at the end of the
    // pass instead.
    if (!floating) {
        room = roomToShare(infos, horizontal ? widthChanged : heightChanged);
        overflow_ += room.extra;
    }
    const LineRun run = shareRoom(infos, r, gap, room);

    // Offsets run from 0 down to -overflow_: with 120 too much, a wish for -200 becomes -120.
    const bool scrolling = !floating && overflow_ > 0;
    if (scrolling)
        scrollOffset_ = std::max(run.offset, -overflow_);
    else
        scrollOffset_ = 0;
    // The side data can ask for a bar even when everything fits, as long as there are scrolling
    // items and the dock does not float.
    const bool showBar = alwaysShowScrollBar(sideData_) ? (!floating && run.accumulated > 0) : scrolling;

    // S becomes the part left to the scrolling items: r without the pinned runs, their separators
    // and the scroll bar.
    QRect S = r;
    if (run.pinStart >= 1) {
        if (horizontal)
            S.setLeft(S.left() + run.pinStart + sep);
        else
            S.setTop(S.top() + run.pinStart + sep);
    }
    if (run.pinEnd >= 1) {
        // Free room stays behind the trailing pinned run, which follows the scrolling items
        // directly. With r ending at 499, 30 free, a run of 60 and a separator of 4, the end of S
        // moves by -94 to 405.
        const int move = std::min(overflow_, 0) - run.pinEnd - sep;
        if (horizontal)
            S.setRight(S.right() + move);
        else
            S.setBottom(S.bottom() + move);
    }
    if (showBar)
        placeScrollBar(S);
    else
        scrollBar_->hide();

    const std::vector<QRect> rects = placeItems(infos, r, S, gap, sep, scrolling);
    applyItemGeometry(infos, rects, r, S.intersected(r));
    // Cleared only after applyItemGeometry() has read them, but before the signal, whose receiver
    // may start another resize. The signal is held back while the user resizes the dock, as it
    // would work against the pointer.
    const int appliedFlags = resizeFlags;
    resizeFlags = 0;
    if (floating && (appliedFlags == 0 || handleDragActive) && fullRect.isValid()
        && fullRect.height() != cachedSizeHint_.height())
        emit FloatingDockAdjustSize();
    inSetGeometry_ = false;
}

bool LineDockLayout::fixedLength(const ItemInfo& rec) const
{
    // The exact opposite of the test for a handle in placeItems(), so the measured gaps match the
    // placed ones.
    return len(rec.maximumSize) <= len(rec.size) && len(rec.size) <= len(rec.minimumSize);
}

// The change d of the dock's height goes to the records from the resized edge on, each within
// its limits.
void LineDockLayout::passHeightChange(std::vector<ItemInfo>& infos, int d)
{
    auto apply = [&](ItemInfo& rec) {
        if (d == 0)
            return;
        // What one record cannot take goes on to the next: of 50 more pixels, a record of 100 with
        // a maximum of 130 takes 30 and leaves 20.
        const int h = rec.size.height();
        const int nh = std::max(rec.minimumSize.height(), std::min(h + d, rec.maximumSize.height()));
        rec.size.setHeight(nh);
        d -= nh - h;
    };
    if (resizeFromTop)
        for (ItemInfo& rec : infos)
            apply(rec);
    else
        for (auto it = infos.rbegin(); it != infos.rend(); ++it)
            apply(*it);
    // The cached sizes no longer match the heights just set. The running pass goes on with its own
    // copy.
    resetCache();
}

// The length the items take with their gaps and the separators of pinned ends.
int LineDockLayout::lineExtent(const std::vector<ItemInfo>& infos, int gap, int sep) const
{
    const int n = int(infos.size());
    int total = 0;
    bool anyScrolling = false;
    for (int i = 0; i < n; ++i) {
        total += len(infos[i].size);
        if (i + 1 < n)
            total += fixedLength(infos[i]) ? spacing() : gap;
        anyScrolling = anyScrolling || !infos[i].pinned;
    }
    // Separators exist only between pinned and scrolling items, so a fully pinned line has none.
    // The list must not be empty here; setGeometry() has returned before in that case.
    if (anyScrolling) {
        if (infos.front().pinned)
            total += sep;
        if (infos.back().pinned)
            total += sep;
    }
    return total;
}

// Free room goes to the items that can grow; missing room (only when the dock's length changed)
// is taken from the items that can shrink. Items up to a dragged handle keep their length.
LineDockLayout::Room LineDockLayout::roomToShare(std::vector<ItemInfo>& infos, bool lengthChanged) const
{
    Room room;
    // Room is then shared only behind the handle, or the item being dragged would have its length
    // changed again by the pass.
    if (handleDragActive)
        for (ItemInfo& rec : infos)
            if (rec.itemIndex <= handleIndex)
                rec.canGrow = rec.canShrink = false;
    int sum = 0;
    if (overflow_ < 0) {
        for (const ItemInfo& rec : infos)
            if (rec.canGrow) {
                sum += len(rec.maximumSize) - len(rec.size);
                ++room.remaining;
            }
        // With 80 free and 50 of possible growth this is 50, and 30 stay empty.
        room.extra = std::min(sum, -overflow_);
    } else if (overflow_ > 0 && lengthChanged) {
        for (const ItemInfo& rec : infos)
            if (rec.canShrink) {
                sum += len(rec.minimumSize) - len(rec.size);
                ++room.remaining;
            }
        // Both values are negative, so max() picks the smaller cut: 60 missing and 40 to give make
        // -40, which leaves 20 to scroll.
        room.extra = std::max(sum, -overflow_);
    }
    return room;
}

// Shares the room out, follows a requested scroll target and measures the pinned ends: items
// stay pinned from either end until the first scrolling one (or until the line has to scroll).
LineDockLayout::LineRun LineDockLayout::shareRoom(std::vector<ItemInfo>& infos, const QRect& r, int gap,
                                                  Room room) const
{
    LineRun run;
    run.offset = scrollOffset_;
    bool needScroll = false, atStart = true;
    const int barLength = len(scrollBar_->sizeHint());
    const int n = int(infos.size());
    for (int i = 0; i < n; ++i) {
        ItemInfo& rec = infos[i];
        auto* item = static_cast<LineDockLayoutItem*>(items_[rec.itemIndex]);
        // Brings the start of this item to the start of the scrolling part. The request is used up
        // here, so later scrolling by the user is not undone.
        if (item->scrollToRequested) {
            run.offset = -run.accumulated;
            item->scrollToRequested = false;
        }
        if (room.remaining > 0 && (rec.canGrow || rec.canShrink)) {
            // An equal part of what is left, kept within the item's limits; a negative extra
            // shrinks it. What an item cannot take stays in extra for the ones after it.
            const int share = std::max(len(rec.minimumSize) - len(rec.size),
                                       std::min(len(rec.maximumSize) - len(rec.size), room.extra / room.remaining));
            rec.size = make(len(rec.size) + share, thick(rec.size));
            room.extra -= share;
            --room.remaining;
        }
        int extent = len(rec.size);
        if (i + 1 < n)
            extent += fixedLength(rec) ? spacing() : gap;
        // Once needScroll is set, the remaining items give up their pins and scroll along.
        if (!rec.pinned || needScroll) {
            rec.pinned = false;
            // True when the window left for scrolling could not show this item, or the bar, in
            // full. In a length of 200 with 80 pinned, an extent of 150 needs 230, so a pinned end
            // would take room that is already missing.
            if (len(r.size()) < std::max(barLength, extent) + run.pinStart + run.pinEnd)
                needScroll = true;
            run.accumulated += extent;
            atStart = false;
        } else if (atStart) {
            run.pinStart += extent;
        } else {
            run.pinEnd += extent;
        }
    }
    return run;
}

// The scroll bar along the dock's inner edge; S, the scrolling part, gives up its width.
void LineDockLayout::placeScrollBar(QRect& S)
{
    const QSize B = scrollBar_->sizeHint();
    {
        // Setting the range can clamp the old value and emit valueChanged, and onValueChanged()
        // would then overwrite scrollOffset_ before it is read two lines further on.
        const bool was = scrollBar_->blockSignals(true);
        scrollBar_->setPageStep(std::max(1, len(S.size())));
        scrollBar_->setRange(0, std::max(0, overflow_));
        scrollBar_->setValue(-scrollOffset_);
        scrollBar_->blockSignals(was);
    }
    const bool horizontal = isHorizontal();
    const int L = S.left(), T = S.top(), Rt = S.right(), Bt = S.bottom();
    // The bar takes the left edge of S in a left dock and the right edge in another vertical one;
    // the bottom edge in a bottom dock, else the top. For a left dock with S from 0 and a bar 12
    // wide, the bar covers -1..10 and S then starts at 11.
    if (area_ == DockArea::Left) {
        scrollBar_->setGeometry(QRect(QPoint(L - 1, T), QPoint(L + B.width() - 2, T + S.height())));
        S.setLeft(L + B.width() - 1);
    } else if (!horizontal) {
        scrollBar_->setGeometry(QRect(QPoint(Rt - B.width() + 2, T), QPoint(Rt + 1, T + S.height())));
        S.setRight(Rt - B.width() + 1);
    } else if (area_ == DockArea::Bottom) {
        scrollBar_->setGeometry(QRect(QPoint(L, Bt - B.height() + 2), QPoint(Rt, Bt + 1)));
        S.setBottom(Bt - B.height() + 1);
    } else {
        scrollBar_->setGeometry(QRect(QPoint(L, T), QPoint(Rt, T + B.height() - 1)));
        S.setTop(T + B.height() - 1);
    }
    scrollBar_->show();
    scrollBar_->raise();
}

// Placement: scrolling items from S's start, pinned items from r's start; the handles and the
// separators between pinned and scrolling items are recorded on the way.
std::vector<QRect> LineDockLayout::placeItems(const std::vector<ItemInfo>& infos, const QRect& r, const QRect& S,
                                              int gap, int sep, bool scrolling)
{
    const bool horizontal = isHorizontal();
    auto start = [&](const QRect& x) { return horizontal ? x.left() : x.top(); };
    auto end = [&](const QRect& x) { return horizontal ? x.right() : x.bottom(); };
    handles_.clear();
    leadingSeparator_ = trailingSeparator_ = QRect();
    // 0 is the start, 1 the leading pinned run, 2 the scrolling part, 3 the trailing pinned run. A
    // separator is recorded on the steps from 1 to 2 and from 2 to 3.
    int state = 0;
    // Scrolling and pinned items advance separate positions, so the scroll offset does not move
    // the pinned ones.
    int pos = start(S) + (scrolling ? scrollOffset_ : 0);
    int pinPos = start(r);
    const int n = int(infos.size());
    std::vector<QRect> rects(n);
    auto strip = [&](int at, int length, const QRect& across) {
        return horizontal ? QRect(at, across.top(), length, across.height())
                          : QRect(across.left(), at, across.width(), length);
    };
    for (int i = 0; i < n; ++i) {
        const ItemInfo& rec = infos[i];
        const bool resizable = len(rec.size) < len(rec.maximumSize) || len(rec.size) > len(rec.minimumSize);
        const int l = len(rec.size);
        if (!rec.pinned) {
            if (state == 1) {
                leadingSeparator_ = strip(pinPos, sep, r);
                pinPos += sep;
            }
            if (state < 2)
                state = 2;
            rects[i] = strip(pos, l, S);
            if (resizable) {
                // Clipped to S, so that a handle scrolled out of view cannot be hit over a pinned
                // item or the scroll bar.
                const QRect handle = strip(pos + l, std::max(gap, 1), S).intersected(S);
                if (!handle.isEmpty())
                    handles_[rec.itemIndex] = handle;
                pos += l + gap;
            } else {
                pos += l + spacing();
            }
        } else {
            if (state == 0) {
                state = 1;
            } else if (state == 2) {
                state = 3;
                trailingSeparator_ = strip(end(S) + 1, sep, r);
                // QRect's right and bottom are inclusive, hence the 1: with S ending at 405 and a
                // separator of 4, the separator covers 406..409 and the pinned run starts at 410.
                pinPos = end(S) + 1 + sep;
            }
            // Pinned items span the thickness of r, not of S, so they do not give way to the
            // scroll bar.
            rects[i] = strip(pinPos, l, r);
            if (resizable) {
                handles_[rec.itemIndex] = strip(pinPos + l, std::max(gap, 1), r);
                pinPos += l + gap;
            } else {
                pinPos += l + spacing();
            }
        }
    }
    return rects;
}

// Each item gets its rectangle; a scrolling item is masked to what shows of it inside, a pinned
// one to what lies inside r.
void LineDockLayout::applyItemGeometry(const std::vector<ItemInfo>& infos, const std::vector<QRect>& rects,
                                       const QRect& r, const QRect& inside)
{
    const bool horizontal = isHorizontal();
    const int n = int(infos.size());
    for (int i = 0; i < n; ++i) {
        const ItemInfo& rec = infos[i];
        QLayoutItem* item = items_[rec.itemIndex];
        QWidget* w = item->widget();
        int flags = resizeFlags;
        // The dragged item changes its length even when the dock does not, so it gets the bit for
        // this direction in addition.
        if (handleDragActive && rec.itemIndex == handleIndex)
            flags |= horizontal ? 1 : 2;
        DockPanelGroupLayout* gl = groupLayoutOf(w);
        if (gl) {
            // The flags are meant for the item->setGeometry() call below and are cleared right
            // after it. A change of width or height also voids the hint the group has stored.
            gl->resizeFlags |= flags | 4;
            if (flags & 3)
                gl->cachedSizeHint = QSize(-1, -1);
        }
        const QRect rect = rects[i];
        if (w) {
            if (!rec.pinned) {
                const QRect visible = rect.intersected(inside);
                // Qt treats an empty mask as no mask at all, so an item scrolled out of view gets
                // one pixel outside itself and thus shows nothing. Otherwise the mask is in the
                // widget's own coordinates: an item at 100 that is visible from 150 on shows from
                // 50.
                if (visible.isEmpty())
                    w->setMask(QRegion(-1, -1, 1, 1));
                else
                    w->setMask(QRegion(visible.translated(-rect.topLeft())));
                w->update();
            } else if (r.contains(rect)) {
                // Raised so that scrolling neighbours pass beneath it.
                w->clearMask();
                w->raise();
            } else {
                w->setMask(QRegion(rect.intersected(r).translated(-rect.topLeft())));
                w->update();
            }
        }
        item->setGeometry(rect);
        if (gl)
            gl->resizeFlags = 0;
    }
}

// A hit also stores the item's index in handleIndex, for the press that may follow. During a drag
// the answer stays true and the index unchanged, wherever the pointer is.
bool LineDockLayout::handleAt(const QPoint& globalPos)
{
    if (handleDragActive)
        return true;
    QWidget* dock = parentWidget();
    if (!dock)
        return false;
    const QPoint p = dock->mapFromGlobal(globalPos);
    // Widens the narrow handles for the pointer: at a scale of 2, one of 4 pixels becomes 8 wide
    // in a row, while in a column it grows only upwards, to 6.
    const int a = int(Style::uiScale());
    for (const auto& [index, rect] : handles_) {
        QRect r = rect;
        if (isHorizontal())
            r.adjust(-a, 0, a, 0);
        else
            r.adjust(0, -a, 0, 0);
        if (r.contains(p)) {
            handleIndex = index;
            return true;
        }
    }
    return false;
}

bool LineDockLayout::dragHandle(const QPoint& globalPos)
{
    if (!handleDragActive || globalPos == lastPos)
        return false;
    const bool horizontal = isHorizontal();
    const int d = horizontal ? globalPos.x() - lastPos.x() : globalPos.y() - lastPos.y();
    // lastPos is kept for such small steps, so slow movement adds up until it counts.
    if (std::abs(d) <= 3)
        return false;
    QLayoutItem* item = itemAt(handleIndex);
    if (!item || item->isEmpty())
        return false;
    const QRect g = item->geometry();
    const int oldLength = len(g.size());
    const int newLength = std::max(len(item->minimumSize()), std::min(oldLength + d, len(item->maximumSize())));
    QPoint corrected = globalPos;
    if (newLength != oldLength + d) {
        // Past a limit the pointer is moved back onto the handle: from 100 with a maximum of 120,
        // a step of 35 gives a difference of -15.
        const int diff = newLength - (oldLength + d);
        if (horizontal)
            corrected.rx() += diff;
        else
            corrected.ry() += diff;
        QCursor::setPos(corrected);
    }
    if (newLength == oldLength)
        return false;
    QRect nr = g;
    if (horizontal)
        nr.setWidth(newLength);
    else
        nr.setHeight(newLength);
    // Done before the new geometry is set, so that the group takes the dragged length as wanted
    // and does not answer with its old hint.
    if (auto* gl = groupLayoutOf(item->widget())) {
        gl->resizeFlags |= horizontal ? 1 : 2;
        gl->cachedSizeHint = QSize(-1, -1);
    }
    item->setGeometry(nr);
    lastPos = corrected;
    invalidate();
    return true;
}

void LineDockLayout::onValueChanged(int value)
{
    // The bar counts up from 0 and the offset down from 0, as it is added to the start of S.
    scrollOffset_ = -value;
    invalidate();
}

// The bar takes thickness from the items, so its appearance calls for a new pass.
void LineDockLayout::onShowScrollBar() { invalidate(); }

// Scrolls a vertical line only as far as needed. s and e are the widget's start and end counted
// from the start of the contents, which is why the current value is added.
void LineDockLayout::onScrollToWidget(const QWidget* w)
{
    if (!w)
        return;
    const int v = scrollBar_->value();
    const int p = scrollBar_->pageStep();
    const int s = w->y() - scrollBar_->y() + v;
    const int e = s + w->height();
    if (s >= v && v + p >= e)
        return;
    // With a value of 100 and a page of 300, a widget spanning 450..550 moves the bar to 250, so
    // that its end just shows. A widget taller than the page is aligned at its start.
    if (p >= w->height())
        scrollBar_->setValue(s < v ? s : e - p);
    else
        scrollBar_->setValue(s);
}

void LineDockLayout::onChildGroupTabChanged(int)
{
    // sender() also works for this queued connection, as both objects live in the GUI thread.
    if (auto* w = qobject_cast<QWidget*>(sender()))
        onScrollToWidget(w);
}

void LineDockLayout::onScrollGroup()
{
    if (!scrollBar_->isVisible())
        return;
    auto* group = qobject_cast<DockPanelGroup*>(sender());
    if (!group)
        return;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty() && item->widget() == group) {
            // Only noted here: the next pass picks it up in shareRoom() and puts the group at the
            // start of the scrolling part, within the range of the offset.
            static_cast<LineDockLayoutItem*>(item)->scrollToRequested = true;
            break;
        }
    }
    invalidate();
}

} // namespace Orvex::GUI
