/*
 * Arranges items in rows by running one placement routine, doLayout, either to measure or to
 * place. The height for a width comes from a measuring run alone. setGeometry measures first, cuts
 * the rectangle down to the used size on the side that the alignment leaves free, and then places
 * the items in what remains. Gaps come from the constructor's values or, when these are negative,
 * from the parent or the style.
 */
#include "gui/widgets/FlowLayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace Orvex::GUI {

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing) : hSpace_(hSpacing), vSpace_(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { itemList_.append(item); }
int FlowLayout::count() const { return itemList_.size(); }
QLayoutItem* FlowLayout::itemAt(int i) const { return i >= 0 && i < itemList_.size() ? itemList_[i] : nullptr; }
QLayoutItem* FlowLayout::takeAt(int i) { return i >= 0 && i < itemList_.size() ? itemList_.takeAt(i) : nullptr; }

// Returns -1 when there is no parent to ask; spacingFor then turns to the item's own style.
int FlowLayout::smartSpacing(QStyle::PixelMetric metric) const
{
    QObject* p = parent();
    if (!p)
        return -1;
    if (p->isWidgetType()) {
        auto* w = static_cast<QWidget*>(p);
        return w->style()->pixelMetric(metric, nullptr, w);
    }
    return static_cast<QLayout*>(p)->spacing();
}

int FlowLayout::spacingFor(bool horizontal, QLayoutItem* item) const
{
    int s = horizontal ? hSpace_ : vSpace_;
    if (s < 0)
        s = smartSpacing(horizontal ? QStyle::PM_LayoutHorizontalSpacing : QStyle::PM_LayoutVerticalSpacing);
    if (s == -1 && item->widget())
        s = item->widget()->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                                  horizontal ? Qt::Horizontal : Qt::Vertical);
    // A spacing still negative after all the fallbacks counts as no gap.
    return std::max(s, 0);
}

QSize FlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    const QMargins m = contentsMargins();
    const QRect r = rect.marginsRemoved(m);
    const int L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
    auto pass = [&](int reduce, bool place, int* rows, int* maxRight, int* endY, int* lastLine) {
        int x = L, y = T, lineHeight = 0;
        *rows = 1;
        *maxRight = 0;
        for (QLayoutItem* item : itemList_) {
            const QSize hint = item->sizeHint();
            const int sx = spacingFor(true, item), sy = spacingFor(false, item) - reduce;
            int nextX = x + hint.width();
            // R is the last pixel inside, nextX the first one after the item, hence R + 1: two
            // items of 50 with no gap fit a width of 100. The lineHeight test keeps a row's first
            // item in place, however wide it is, so that no empty row is made.
            if (nextX > R + 1 && lineHeight > 0) {
                y = y + lineHeight + sy;
                x = L;
                nextX = L + hint.width();
                lineHeight = 0;
                ++*rows;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x = nextX + sx;
            lineHeight = std::max(lineHeight, hint.height());
            *maxRight = std::max(*maxRight, nextX);
        }
        *endY = y;
        *lastLine = lineHeight;
    };
    int rows, maxRight, endY, lastLine;
    pass(0, false, &rows, &maxRight, &endY, &lastLine);
    if (!testOnly) {
        const int used = endY + lastLine - T, available = B - T + 1;
        // The excess height is shared by the gaps between rows: three rows using 130 pixels where
        // 110 are available lose 20 / 2 = 10 per gap. A single row has no gap to shrink, and the
        // guard also avoids a division by zero.
        const int reduce = (used > available && rows > 1) ? (used - available) / (rows - 1) : 0;
        pass(reduce, true, &rows, &maxRight, &endY, &lastLine);
    }
    return QSize(maxRight - rect.left() + m.right(), endY + lastLine - rect.top() + m.bottom());
}

int FlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), true).height(); }

QSize FlowLayout::minimumSize() const
{
    QSize size(-1, -1);
    for (QLayoutItem* item : itemList_)
        size = size.expandedTo(item->minimumSize());
    const int margin = contentsMargins().left();
    return size + QSize(2 * margin, 2 * margin);
}

QSize FlowLayout::maximumSize() const
{
    // The width is that of one row of minimum sizes, with a gap after the last item too: two items
    // 30 wide, a gap of 5 and a margin of 4 give 35 + 35 + 8 = 78.
    int width = 0, height = 0;
    const int s = parent() ? std::max(0, hSpace_ >= 0 ? hSpace_ : smartSpacing(QStyle::PM_LayoutHorizontalSpacing)) : 0;
    for (QLayoutItem* item : itemList_) {
        const QSize mn = item->minimumSize();
        if (mn.width() < 0 || mn.height() < 0)
            continue;
        width += mn.width() + (s > 0 ? s : 0);
        height = std::max(height, mn.height());
    }
    const int margin = contentsMargins().left();
    return QSize(width + 2 * margin, height + 2 * margin);
}

QSize FlowLayout::sizeHint() const { return maximumSize(); }

void FlowLayout::setGeometry(const QRect& r)
{
    QLayout::setGeometry(r);
    const QSize used = doLayout(r, true);
    const int dx = r.width() - used.width();
    // Clamped at zero, so rows that are too high keep the whole rectangle and doLayout narrows
    // their gaps.
    const int dy = std::max(0, r.height() - used.height());
    QRect copy = r;
    if (flowAlignment & Qt::AlignLeft)
        copy.setRight(copy.right() - dx);
    else if (flowAlignment & Qt::AlignRight)
        copy.setLeft(copy.left() + dx);
    else if (flowAlignment & Qt::AlignHCenter)
        copy.adjust(dx / 2, 0, -(dx / 2), 0);
    if (flowAlignment & Qt::AlignTop)
        copy.setBottom(copy.bottom() - dy);
    else if (flowAlignment & Qt::AlignBottom)
        copy.setTop(copy.top() + dy);
    else if (flowAlignment & Qt::AlignVCenter)
        copy.adjust(0, dy / 2, 0, -(dy / 2));
    // The narrowed rectangle is exactly as wide as the widest row measured, so the rows break at
    // the same items as before.
    doLayout(copy, false);
}

} // namespace Orvex::GUI
