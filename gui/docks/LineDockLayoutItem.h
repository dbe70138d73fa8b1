#pragma once

#include <QPointer>
#include <QWidgetItem>

// The item of one widget in a line dock. Tool palettes and panel groups take their widget's size
// hint; any other widget's hint is its current size, so a splitter drag that resized it stays.
// A panel group is empty by its own test (no visible panel, or another group claims the dock),
// and the group's visibility follows that answer.

namespace Orvex::GUI {

class LineDockLayoutItem : public QWidgetItem
{
public:
    explicit LineDockLayoutItem(QWidget* widget);
    ~LineDockLayoutItem() override;

    QSize sizeHint() const override;
    bool isEmpty() const override;
    // Places the widget exactly (QWidgetItem would clip a rectangle that starts before the
    // dock, which scrolled items do).
    void setGeometry(const QRect& rect) override;

    // False once the widget's destruction has begun (its own delete, not the dock's): the
    // layout then only forgets it and must not touch it.
    bool widgetAlive() const { return !guard_.isNull(); }

    bool scrollToRequested = false;

private:
    QPointer<QWidget> guard_;
};

} // namespace Orvex::GUI
