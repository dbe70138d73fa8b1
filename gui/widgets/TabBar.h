#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTabBar>

#include "gui/widgets/BlinkColor.h"

// A tab bar with one record per tab (an animated icon among them), close buttons that report
// their tab, a size hint computed for any text and icon, and a blinking highlight of the current
// tab. The highlight travels to the styles through the dynamic property "ActiveTabColor": while
// it holds a valid colour the styles draw the current tab with it. GUI thread only.

namespace Orvex::GUI {

class BlinkColor;
class Movie;

class TabBar : public QTabBar
{
    Q_OBJECT
    Q_PROPERTY(bool dragableTabs READ isMovable WRITE setMovable)
    Q_PROPERTY(bool usesContextMenuButton READ usesContextMenuButton WRITE setUsesContextMenuButton)
public:
    struct TabRecord {
        quint64 data = 0; // the caller's value
        QPointer<Movie> movie;
    };

    explicit TabBar(QWidget* parent = nullptr);
    ~TabBar() override;

    bool usesContextMenuButton() const { return usesContextMenuButton_; }
    void setUsesContextMenuButton(bool on);

    const QList<TabRecord>& records() const { return tabs_; }
    void setTabData64(int index, quint64 data);
    // The movie's frames become the tab's icon (null stops that).
    void setTabMovie(int index, Movie* movie);
    // A close button on the tab's right side that reports the tab.
    void setCloseButton(int index, QWidget* button);

    // Starts the highlight of tab `index` (replacing a running one).
    void blinkTab(int index, const QColor& color, int halfPeriodMs = 250, int count = 3);
    int blinkIndex() const { return blinkIndex_; }
    BlinkColor* blink() const { return blink_.data(); }

    QSize tabSizeHintFor(int index, const QString& text, const QIcon& icon) const;

signals:
    void contextMenuClicked(QPoint pos);
    void tabCloseClicked(int index);

private slots:
    void onNextAnimationFrame();
    void onTabMoved(int from, int to);
    void _q_closeTab();
    void onCurrentChanged(int index);
    QSize tabSizeHint(int index, QString text, QIcon icon) { return tabSizeHintFor(index, text, icon); }
    void On_BlickColorChanged(QColor value);
    void On_BlickColorFinished();

protected:
    using QTabBar::tabSizeHint; // the slot above takes more arguments; the base's hint stays visible
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    bool usesContextMenuButton_ = false;
    QList<TabRecord> tabs_;
    int blinkIndex_ = -1;
    QPointer<BlinkColor> blink_;
};

} // namespace Orvex::GUI
