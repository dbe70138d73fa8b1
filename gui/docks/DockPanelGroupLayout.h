#pragma once

#include <QLayout>
#include <QList>
#include <QSize>

class QToolButton;

// The layout of a panel group: a header band (the tab bar at its start, close, minimise, menu
// and pin buttons at its end) over the current panel's widget. It keeps one entry per panel in
// tab order and the list of the visible ones; the tab bar shows the visible panels and is shown
// only while more than one is visible. resizeFlags carry the line dock's resize information
// (1 width and 2 height changed by the user, 4 set during a layout pass); cachedSizeHint of
// (-1, -1) asks for a new hint. GUI thread only.

namespace Orvex::GUI {

class DockPanel;
class DockPanelGroup;
class TabBar;

class DockPanelGroupLayout : public QLayout
{
    Q_OBJECT
public:
    explicit DockPanelGroupLayout(DockPanelGroup* group);
    ~DockPanelGroupLayout() override;

    void addPanel(DockPanel* panel);
    QList<DockPanel*> panels() const;
    QList<DockPanel*> visiblePanels() const;
    void showPanel(DockPanel* panel);
    void removePanel(DockPanel* panel);
    bool hasVisiblePinnedPanel() const;
    bool isGroupEmpty() const;
    int currentIndex() const { return currentIndex_; }
    DockPanel* currentPanel() const;
    TabBar* tabBar() const { return tabBar_; }
    int headerHeight() const;
    QToolButton* minimizeButton() const { return minimizeButton_; }

    int resizeFlags = 0;
    QSize cachedSizeHint{-1, -1};

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect& rect) override;

signals:
    void currentChanged(int index);

private slots:
    void currentTabChanged(int visibleIndex);
    void tabMoved(int from, int to);
    void onCloseTab(int visibleIndex);
    void buttonCloseClick();
    void buttonMinimizeClick(bool checked);
    void buttonMenuClick();
    void buttonPinnedClick(bool checked);

private:
    struct Entry {
        DockPanel* panel;
        QWidgetItem* item;
    };
    void updateTabBarState();
    QSize naturalSizeHint() const;
    int visibleIndexOf(DockPanel* panel) const;

    QList<Entry> entries_;
    QList<Entry> visibleEntries_;
    TabBar* tabBar_;
    QToolButton* closeButton_;
    QToolButton* minimizeButton_;
    QToolButton* menuButton_;
    QToolButton* pinButton_;
    int currentIndex_ = -1;
    QSize userSize_{-1, -1};
};

} // namespace Orvex::GUI
