/*
 * Keeps a list of records parallel to the tabs of a QTabBar: the insert, remove and move
 * notifications change both in step, so that record i belongs to tab i. Movies and close buttons
 * are wired to shared slots that find their tabs from the sender when the signal arrives, not from
 * a stored index. One blink at a time may run; its colour steps go into a dynamic property of the
 * whole bar, and blinkIndex_ names the tab they are meant for. The size hint is worked out
 * separately from style metrics, font, icon and side buttons.
 */
#include "gui/widgets/TabBar.h"

#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/BlinkColor.h"
#include "gui/widgets/Movie.h"

#include <QAbstractButton>
#include <QResizeEvent>
#include <QStyleOptionTab>

#include <algorithm>

namespace Orvex::GUI {

TabBar::TabBar(QWidget* parent) : QTabBar(parent)
{
    connect(this, &QTabBar::tabMoved, this, &TabBar::onTabMoved);
    connect(this, &QTabBar::currentChanged, this, &TabBar::onCurrentChanged);
}

TabBar::~TabBar() = default;

void TabBar::setUsesContextMenuButton(bool on)
{
    if (usesContextMenuButton_ != on)
        usesContextMenuButton_ = on;
}

void TabBar::tabInserted(int index)
{
    // QTabBar calls this once the tab is in place, so an empty record goes in at the same index.
    tabs_.insert(std::clamp(index, 0, int(tabs_.size())), TabRecord());
    // A blink on tab 2 moves to 3 when a tab is inserted at 1; -1 (no blink) stays as it is.
    if (blinkIndex_ >= index)
        ++blinkIndex_;
    QTabBar::tabInserted(index);
}

void TabBar::tabRemoved(int index)
{
    if (index >= 0 && index < tabs_.size())
        tabs_.removeAt(index);
    // The highlight is not passed on to the tab that takes over the removed one's index.
    if (blinkIndex_ == index)
        blinkIndex_ = -1;
    else if (blinkIndex_ > index)
        --blinkIndex_;
    QTabBar::tabRemoved(index);
}

void TabBar::setTabData64(int index, quint64 data)
{
    if (index >= 0 && index < tabs_.size())
        tabs_[index].data = data;
}

void TabBar::setTabMovie(int index, Movie* movie)
{
    if (index < 0 || index >= tabs_.size())
        return;
    if (Movie* old = tabs_[index].movie)
        disconnect(old, &QMovie::frameChanged, this, &TabBar::onNextAnimationFrame);
    tabs_[index].movie = movie;
    // One movie may serve several tabs. A single connection is enough, since onNextAnimationFrame
    // updates every tab that holds it.
    if (movie)
        connect(movie, &QMovie::frameChanged, this, &TabBar::onNextAnimationFrame, Qt::UniqueConnection);
}

void TabBar::setCloseButton(int index, QWidget* button)
{
    setTabButton(index, QTabBar::RightSide, button);
    // Other widgets are placed on the tab too, but only a QAbstractButton has the click to
    // connect.
    if (auto* b = qobject_cast<QAbstractButton*>(button))
        connect(b, &QAbstractButton::clicked, this, &TabBar::_q_closeTab);
}

void TabBar::blinkTab(int index, const QColor& color, int halfPeriodMs, int count)
{
    // The old blink must be ended before the new index is stored, because ending it resets
    // blinkIndex_ to -1.
    if (blink_)
        On_BlickColorFinished();
    blinkIndex_ = index;
    auto* blink = new BlinkColor(color, palette().color(QPalette::Window), halfPeriodMs, count, this);
    connect(blink, &BlinkColor::valueChanged, this, &TabBar::On_BlickColorChanged);
    connect(blink, &BlinkColor::finished, this, &TabBar::On_BlickColorFinished);
    blink_ = blink;
    blink->start();
}

void TabBar::On_BlickColorChanged(QColor value)
{
    if (!isVisible())
        return;
    // The property colours whichever tab is current, so it is set only while that is the blinking
    // one. If tab 2 blinks and the user switches to tab 0, the next step clears it; going back to
    // tab 2 brings it back with a later step.
    if (currentIndex() == blinkIndex_) {
        setProperty("ActiveTabColor", value);
        update(tabRect(blinkIndex_));
    } else {
        setProperty("ActiveTabColor", QVariant());
    }
}

// Runs both as the blink's finished slot and as a direct call from blinkTab that cuts a blink
// short; with no blink it does nothing.
void TabBar::On_BlickColorFinished()
{
    if (!blink_)
        return;
    if (blinkIndex_ != -1) {
        setProperty("ActiveTabColor", QVariant());
        blinkIndex_ = -1;
    }
    BlinkColor* blink = blink_;
    // In a direct call sender() is not this blink, which tells the two cases apart.
    const bool fromAnimation = sender() == blink;
    disconnect(blink, nullptr, this, nullptr);
    // The blink may be the object emitting the current signal, so it is deleted only after control
    // returns to the event loop.
    blink->deleteLater();
    blink_.clear();
    if (!fromAnimation)
        update();
}

void TabBar::onTabMoved(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= tabs_.size() || to >= tabs_.size())
        return;
    // QTabBar has already moved the tab, so the records follow to keep the indices matching.
    tabs_.move(from, to);
    if (from == blinkIndex_)
        blinkIndex_ = to;
    else if (to == blinkIndex_)
        blinkIndex_ = from;
}

// Looks the button up at the time of the click, since inserting, removing or moving tabs changes
// indices. It only emits the request and removes nothing itself.
void TabBar::_q_closeTab()
{
    QObject* button = sender();
    for (int i = 0; i < count(); ++i) {
        if (tabButton(i, QTabBar::RightSide) == button) {
            emit tabCloseRequested(i);
            return;
        }
    }
}

void TabBar::onCurrentChanged(int)
{
    // Runs the resize handling with an unchanged size, so that the tabs are laid out again for the
    // new current tab.
    QResizeEvent event(size(), size());
    resizeEvent(&event);
}

void TabBar::onNextAnimationFrame()
{
    auto* movie = qobject_cast<Movie*>(sender());
    if (!movie)
        return;
    const QIcon icon(movie->currentPixmap());
    // A frame without a pixmap is skipped, and the tab keeps its previous icon.
    if (icon.isNull())
        return;
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].movie == movie)
            setTabIcon(i, icon);
}

QSize TabBar::tabSizeHintFor(int index, const QString& text, const QIcon& icon) const
{
    QStyleOptionTab option;
    initStyleOption(&option, index);
    // Text and icon come from the caller, while the button sizes and the rest of the option come
    // from the tab at index.
    option.text = text;
    if (icon.isNull())
        option.iconSize.setWidth(0);
    const int hs = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vs = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    QFont f = font();
    const bool triangular = shape() >= QTabBar::TriangularNorth && shape() <= QTabBar::TriangularEast;
    // Measured in the heavier weight, which needs more room than the bar's normal font.
    if (Style::isModernStyle() || (triangular && index == currentIndex()))
        f.setWeight(75);
    const QFontMetrics fm(f);
    const double x = 4 * Style::uiScale();
    const bool vertical = shape() == QTabBar::RoundedWest || shape() == QTabBar::RoundedEast
                          || shape() == QTabBar::TriangularWest || shape() == QTabBar::TriangularEast;
    const QSize L = option.leftButtonSize, R = option.rightButtonSize;
    // m is the room before the text and o the room after it; a button takes its own length plus a
    // gap on both sides.
    double m = L.isEmpty() ? x : (vertical ? L.height() : L.width()) + 2 * x;
    const double o = R.isEmpty() ? x : (vertical ? R.height() : R.width()) + 2 * x;
    int th;
    if (icon.isNull()) {
        th = vs + fm.height();
    } else {
        m += x + (vertical ? option.iconSize.height() : option.iconSize.width());
        th = std::max(vs + fm.height(), option.iconSize.height());
    }
    // At scale 1 with hs = 24, a text 50 wide and no icon or buttons need 12 + 12 + 50 = 74. A
    // right button 16 wide raises o to 16 + 8 = 24, and the total to 86.
    const int along = int(std::max(o, hs / 2.0) + std::max(m, hs / 2.0))
                      + fm.size(Qt::TextShowMnemonic, text).width();
    const int buttonsAcross = std::max(vertical ? L.width() : L.height(), vertical ? R.width() : R.height());
    const int across = std::max(th, buttonsAcross);
    // On west and east bars the text runs along the height, so the two measures change places.
    const QSize size = vertical ? QSize(across, along) : QSize(along, across);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, size, this);
}

} // namespace Orvex::GUI
