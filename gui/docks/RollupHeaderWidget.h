#pragma once

#include <QWidget>

// The header band of a roll-up box: 18 pixels high, filled with the style's "RollupHeaderColor"
// and written in its "RollupHeaderTextColor", renewed on every style change.

namespace Orvex::GUI {

class RollupHeaderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RollupHeaderWidget(QWidget* parent = nullptr);
    ~RollupHeaderWidget() override;
    void applyPalette();

protected:
    bool event(QEvent* event) override;
};

} // namespace Orvex::GUI
