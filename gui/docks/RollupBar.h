#pragma once

#include <QBrush>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAbstractButton;
class QBoxLayout;
class QToolButton;

// One widget at a side of the main window (area 1 left, 2 right, 4 top, 8 bottom) behind a
// small roll-up button. Expanded, the widget sits in the bar; collapsed, only the button stays,
// and resting the pointer on the bar for 250 ms pops the widget up next to the bar in a frameless
// pop-up that closes 350 ms after the pointer leaves both. Optional external buttons elsewhere in
// the window do what the roll-up button does. GUI thread only.

namespace Orvex::GUI {

class RollupBar : public QWidget
{
    Q_OBJECT
public:
    // area 0 and no widget: set later (forms create the bar with its parent only)
    explicit RollupBar(QWidget* parent = nullptr, int area = 0, QWidget* widget = nullptr);
    ~RollupBar() override;

    void setArea(int area);
    int area() const { return area_; }
    void setWidget(QWidget* widget);
    QWidget* widget() const { return widget_; }
    void setButtonVisible(bool visible);
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    void setExternalButtons(QAbstractButton* collapse, QAbstractButton* expand);
    void setBrushes(const QBrush& expanded, const QBrush& collapsed);
    QWidget* popupWindow() const { return popup_; }
    QToolButton* rollupButton() const { return rollupButton_; }
    // The icon name of a button for a state on this bar's side ("png/expand_to_left" and so on).
    QString iconName(bool expanded) const;

signals:
    void expandChanged(bool expanded);

public slots:
    void showPopup();
    void hidePopup();

protected slots:
    void my_rollupBtn_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateIcons();
    void updateButtonBackground();
    bool pointerOutside() const;

    int area_ = 0;
    QPointer<QWidget> widget_; // owned, but its owner may still delete it
    QWidget* popup_;
    QToolButton* rollupButton_;
    bool expanded_ = true;
    bool buttonVisible_ = true;
    QBrush expandedBrush_, collapsedBrush_;
    bool hasExternalButtons_ = false;
    QPointer<QAbstractButton> collapseButton_, expandButton_;
    QTimer showTimer_, hideTimer_;
    QBoxLayout* layout_;
};

} // namespace Orvex::GUI
