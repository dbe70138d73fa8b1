#pragma once

#include <QToolButton>

// A tool palette's button. Its default action's menu opens on a long press (delayed popup, after
// the style's popup delay), at once (instant popup, or a zero delay) or from the menu part
// (menu-button popup); a choice in the menu is reported as the button's triggered(action).

namespace Orvex::GUI {

class ToolPaletteButton : public QToolButton
{
    Q_OBJECT
public:
    explicit ToolPaletteButton(QWidget* parent);
    ~ToolPaletteButton() override;

    int popupTimerId() const { return popupTimerId_; }

public slots:
    void showMenu();
    void onButtonPressed();
    void onMenuTriggered(QAction* action);
    void onUpdateButtonDown();
    virtual void setDefaultAction(QAction* action);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void popUpMenu();

    int popupTimerId_ = 0;
};

} // namespace Orvex::GUI
