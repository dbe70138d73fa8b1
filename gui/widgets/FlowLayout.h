#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

// Places items left to right in their preferred sizes and wraps to a new row at the right edge;
// the block of rows is aligned inside the rectangle by flowAlignment and the gaps between rows
// shrink when the rows do not fit the height. Owns its items.

namespace Orvex::GUI {

class FlowLayout : public QLayout
{
public:
    FlowLayout(int margin, int hSpacing, int vSpacing);
    ~FlowLayout() override;

    int flowAlignment = Qt::AlignLeft | Qt::AlignTop;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Orientations(); }
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QSize doLayout(const QRect& rect, bool testOnly) const;
    int spacingFor(bool horizontal, QLayoutItem* item) const;
    int smartSpacing(QStyle::PixelMetric metric) const;

    QList<QLayoutItem*> itemList_;
    int hSpace_;
    int vSpace_;
};

} // namespace Orvex::GUI
