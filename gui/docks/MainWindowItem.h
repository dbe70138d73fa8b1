#pragma once

#include <QWidgetItem>

// The item of a main-window ring entry: its hint is the widget's own size hint, not bounded by
// its minimum, maximum and size policy (the dock layout bounds it itself).

namespace Orvex::GUI {

class MainWindowItem : public QWidgetItem
{
public:
    explicit MainWindowItem(QWidget* widget);
    ~MainWindowItem() override;
    QSize sizeHint() const override;
};

} // namespace Orvex::GUI
