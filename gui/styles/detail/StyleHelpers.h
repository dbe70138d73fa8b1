#pragma once

#include <QApplication>
#include <QLayoutItem>
#include <QPainterPath>
#include <QStyle>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

// Small helpers of the style drawing files.

namespace Orvex::Style::detail {

// The widget's "orvexShape" word; empty without a widget.
inline QString shapeOf(const QWidget* w) { return w ? w->property("orvexShape").toString() : QString(); }
// A boolean dynamic property of the widget; false without a widget.
inline bool flag(const QWidget* w, const char* name) { return w && w->property(name).toBool(); }
// A rectangle from inclusive corner coordinates.
inline QRect corners(int x1, int y1, int x2, int y2)
{
    QRect r;
    r.setCoords(x1, y1, x2, y2);
    return r;
}
// Entry i of a dock ring when it stands for a docked widget that is not empty.
inline QLayoutItem* dockedItem(const QList<QLayoutItem*>& list, int i)
{
    QLayoutItem* item = i < list.size() ? list.at(i) : nullptr;
    if (!item || item->isEmpty() || !item->widget())
        return nullptr;
    return item;
}

// The lightening of the drop-down arrow pictures: only the grey modern variant brightens them.
inline int arrowFactor() { return QApplication::style()->objectName() == QLatin1String("ModernGray") ? 150 : 100; }
inline QPainterPath roundedPath(const QRectF& r, qreal radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius, Qt::AbsoluteSize);
    return p;
}

} // namespace Orvex::Style::detail
