#pragma once

#include <QScrollBar>

// The scroll bar of a line dock's scrolling part; showing() tells the layout to lay out again.

namespace Orvex::GUI {

class LineDockScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit LineDockScrollBar(QWidget* parent);
    ~LineDockScrollBar() override;

signals:
    void showing();

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace Orvex::GUI
