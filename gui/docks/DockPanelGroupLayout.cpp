/*
 * Arranges a group as a header strip with tabs and buttons above the current panel's widget.
 * entries_ holds all panels in order, visibleEntries_ the shown ones in the same order, one per
 * tab, and currentIndex_ points into the latter, so these must change together. Changes made here
 * to the tab bar block its signals, leaving currentTabChanged to user clicks and explicit calls.
 * Showing, removing or switching a panel invalidates the layout, and the following setGeometry
 * shows the current widget and hides the rest.
 */
#include "gui/docks/DockPanelGroupLayout.h"

#include "gui/docks/DockPanel.h"
#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/LineDockLayout.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/TabBar.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

namespace Orvex::GUI {

namespace {
QToolButton* headerButton(QWidget* parent, const char* icon, bool checkable)
{
    auto* b = new QToolButton(parent);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    b->setCheckable(checkable);
    Style::setShapeAndIcon(b, icon, "None", QSize(-1, -1));
    b->setFixedSize(16, 16);
    return b;
}
} // namespace

DockPanelGroupLayout::DockPanelGroupLayout(DockPanelGroup* group) : QLayout(group)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    tabBar_ = new TabBar(group);
    tabBar_->setDrawBase(false);
    tabBar_->setExpanding(false);
    tabBar_->hide();
    closeButton_ = headerButton(group, "skin/top-icon-closew", false);
    minimizeButton_ = headerButton(group, "Docking/expander", true);
    // Checked means expanded: the size hints and setGeometry leave the content out while it is
    // unchecked.
    minimizeButton_->setChecked(true);
    menuButton_ = headerButton(group, "Docking/menu_c", false);
    pinButton_ = headerButton(group, "components/arrow_down", true);
    connect(tabBar_, &QTabBar::currentChanged, this, &DockPanelGroupLayout::currentTabChanged);
    connect(tabBar_, &QTabBar::tabMoved, this, &DockPanelGroupLayout::tabMoved);
    connect(tabBar_, &QTabBar::tabCloseRequested, this, &DockPanelGroupLayout::onCloseTab);
    connect(closeButton_, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonCloseClick);
    connect(minimizeButton_, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonMinimizeClick);
    connect(menuButton_, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonMenuClick);
    connect(pinButton_, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonPinnedClick);
}

DockPanelGroupLayout::~DockPanelGroupLayout()
{
    // QLayout's destructor doesn't delete the items; deleting a QWidgetItem leaves its widget
    // alone.
    for (const Entry& e : entries_)
        delete e.item;
}

void DockPanelGroupLayout::addPanel(DockPanel* panel)
{
    QWidget* w = panel->widget();
    if (w) {
        // addChildWidget makes the widget a child of the group; it stays hidden until setGeometry
        // finds its panel current. A panel without a widget gets a null item.
        addChildWidget(w);
        w->hide();
    }
    entries_.append({panel, w ? new QWidgetItem(w) : nullptr});
}

QList<DockPanel*> DockPanelGroupLayout::panels() const
{
    QList<DockPanel*> out;
    for (const Entry& e : entries_)
        out.append(e.panel);
    return out;
}

QList<DockPanel*> DockPanelGroupLayout::visiblePanels() const
{
    QList<DockPanel*> out;
    for (const Entry& e : visibleEntries_)
        out.append(e.panel);
    return out;
}

DockPanel* DockPanelGroupLayout::currentPanel() const
{
    return currentIndex_ >= 0 && currentIndex_ < visibleEntries_.size() ? visibleEntries_[currentIndex_].panel : nullptr;
}

int DockPanelGroupLayout::visibleIndexOf(DockPanel* panel) const
{
    for (int i = 0; i < visibleEntries_.size(); ++i)
        if (visibleEntries_[i].panel == panel)
            return i;
    return -1;
}

void DockPanelGroupLayout::updateTabBarState()
{
    tabBar_->setAttribute(Qt::WA_TransparentForMouseEvents, visibleEntries_.size() == 1);
    tabBar_->setVisible(visibleEntries_.size() > 1);
}

void DockPanelGroupLayout::showPanel(DockPanel* panel)
{
    if (!panel->widget())
        return;
    const int already = visibleIndexOf(panel);
    if (already < 0) {
        // Rebuilding from entries_ puts the panel back at its own place: with A, B, C, D known and
        // A, D shown, showing C gives A, C, D and at = 1.
        QList<Entry> rebuilt;
        int at = -1;
        for (const Entry& e : entries_) {
            if (e.panel == panel) {
                at = rebuilt.size();
                rebuilt.append(e);
            } else if (visibleIndexOf(e.panel) >= 0) {
                rebuilt.append(e);
            }
        }
        visibleEntries_ = rebuilt;
        panel->setPanelVisibleFlag(true);
        {
            // QTabBar makes the first tab inserted current and would emit currentChanged; with
            // signals blocked, currentIndex_ is adjusted below instead.
            const bool was = tabBar_->blockSignals(true);
            tabBar_->insertTab(at, panel->icon(), panel->toggleAction()->text());
            tabBar_->blockSignals(was);
        }
        // A tab inserted at or before the current one pushes it right: current 1 and at 1 gives
        // current 2.
        if (currentIndex_ >= 0 && at <= currentIndex_)
            ++currentIndex_;
        if (currentIndex_ < 0)
            currentTabChanged(at);
    }
    updateTabBarState();
    auto* group = static_cast<DockPanelGroup*>(parentWidget());
    // A group with tabs still stays hidden while isGroupEmpty finds that another group claims the
    // line dock.
    group->setVisible(!visibleEntries_.isEmpty() && !isGroupEmpty());
    invalidate();
    if (auto* dock = qobject_cast<LineDock*>(group->parentWidget()))
        dock->show();
}

// DockPanel::setVisible has cleared the panel's visible flag before it calls this; a direct call
// would leave the flag as it was.
void DockPanelGroupLayout::removePanel(DockPanel* panel)
{
    const int i = visibleIndexOf(panel);
    if (i < 0)
        return;
    if (i == currentIndex_) {
        if (panel->widget())
            panel->widget()->hide();
        currentIndex_ = -1;
    } else if (i < currentIndex_) {
        --currentIndex_;
    }
    visibleEntries_.removeAt(i);
    {
        const bool was = tabBar_->blockSignals(true);
        tabBar_->removeTab(i);
        tabBar_->blockSignals(was);
    }
    updateTabBarState();
    if (visibleEntries_.isEmpty())
        parentWidget()->hide();
    invalidate();
}

bool DockPanelGroupLayout::hasVisiblePinnedPanel() const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const Entry& e) { return e.panel->isPinned() && e.panel->isPanelVisible(); });
}

// Tells whether the group should stay hidden, which can hold even with tabs. A shown panel with
// claimsDock or sharesDock makes it non-empty; otherwise a claimsDock panel among the tabs of a
// sibling group in the same line dock makes it count as empty. Outside a line dock, a group with
// tabs is never empty.
bool DockPanelGroupLayout::isGroupEmpty() const
{
    if (entries_.isEmpty() || visibleEntries_.isEmpty())
        return true;
    for (const Entry& e : visibleEntries_)
        if (e.panel->claimsDock || e.panel->sharesDock)
            return false;
    auto* dock = qobject_cast<LineDock*>(parentWidget()->parentWidget());
    if (!dock)
        return false;
    for (QWidget* w : dock->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* other = qobject_cast<DockPanelGroup*>(w);
        if (!other || other == parentWidget())
            continue;
        auto* l = qobject_cast<DockPanelGroupLayout*>(other->layout());
        if (!l)
            continue;
        for (const Entry& e : l->visibleEntries_)
            if (e.panel->claimsDock)
                return true;
    }
    return false;
}

int DockPanelGroupLayout::headerHeight() const
{
    // isHidden rather than isVisible keeps the height right while the group itself is hidden. The
    // minimum of 18 leaves room for the 16-pixel buttons.
    return std::max(tabBar_->isHidden() ? 0 : tabBar_->sizeHint().height(), 18);
}

// Panels enter through addPanel and their entries stay until the destructor, so QLayout's own
// calls add and take nothing.
void DockPanelGroupLayout::addItem(QLayoutItem*) {}
QLayoutItem* DockPanelGroupLayout::itemAt(int index) const
{
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}
QLayoutItem* DockPanelGroupLayout::takeAt(int) { return nullptr; }
int DockPanelGroupLayout::count() const { return entries_.size(); }

QSize DockPanelGroupLayout::naturalSizeHint() const
{
    QSize content(0, 0);
    if (DockPanel* p = currentPanel(); p && p->widget() && minimizeButton_->isChecked())
        content = p->widget()->sizeHint().expandedTo(p->widget()->minimumSize());
    // Room for the tabs and four 18-pixel button slots: content 200 wide and tabs 150 give
    // max(200, 150 + 72) = 222.
    return QSize(std::max(content.width(), tabBar_->sizeHint().width() + 4 * 18), headerHeight() + content.height());
}

QSize DockPanelGroupLayout::sizeHint() const
{
    // A size the user gave the group by a splitter or a resize stays its hint.
    const QSize natural = naturalSizeHint();
    return QSize(userSize_.width() >= 0 ? userSize_.width() : natural.width(),
                 userSize_.height() >= 0 ? userSize_.height() : natural.height());
}

QSize DockPanelGroupLayout::minimumSize() const
{
    QSize content(0, 0);
    if (DockPanel* p = currentPanel(); p && p->widget() && minimizeButton_->isChecked())
        content = p->widget()->minimumSizeHint().expandedTo(p->widget()->minimumSize());
    return QSize(std::max(content.width(), 4 * 18), headerHeight() + content.height());
}

QSize DockPanelGroupLayout::maximumSize() const
{
    // Minimised, the group may not grow taller than its header; buttonMinimizeClick puts this
    // limit on the group widget.
    if (!minimizeButton_->isChecked())
        return QSize(QWIDGETSIZE_MAX, headerHeight());
    return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void DockPanelGroupLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // The value 1 in resizeFlags records the new width as the user's, the value 2 the height;
    // other layout passes leave the user's size unchanged.
    if (resizeFlags & 1)
        userSize_.setWidth(rect.width());
    if (resizeFlags & 2)
        userSize_.setHeight(rect.height());
    if (resizeFlags & 3)
        cachedSizeHint = sizeHint();
    const int h = headerHeight();
    // Buttons are placed from the right in steps of 18. With rect spanning 0 to 199 they start at
    // 182, 164, 146 and 128, x ends at 110 and the tab bar gets 127 pixels, ending at 126 just
    // before the minimise button.
    int x = rect.right() - 17;
    for (QToolButton* b : {closeButton_, menuButton_, pinButton_, minimizeButton_}) {
        b->move(x, rect.top() + (h - 16) / 2);
        x -= 18;
    }
    tabBar_->setGeometry(QRect(rect.left(), rect.top(), std::max(0, x + 17 - rect.left()), h));
    for (const Entry& e : entries_) {
        if (!e.item)
            continue;
        const bool current = currentPanel() == e.panel && minimizeButton_->isChecked();
        e.panel->widget()->setVisible(current);
        if (current)
            e.item->setGeometry(QRect(rect.left(), rect.top() + h, rect.width(), std::max(0, rect.height() - h)));
    }
}

void DockPanelGroupLayout::currentTabChanged(int visibleIndex)
{
    if (visibleEntries_.isEmpty() || visibleIndex < 0 || visibleIndex >= visibleEntries_.size())
        return;
    QWidget* next = visibleEntries_[visibleIndex].panel->widget();
    DockPanel* current = currentPanel();
    if (!next || (current && current->widget() == next))
        return;
    if (current && current->widget()) {
        current->widget()->clearFocus();
        current->widget()->hide();
    }
    currentIndex_ = visibleIndex;
    {
        const bool was = tabBar_->blockSignals(true);
        tabBar_->setCurrentIndex(visibleIndex);
        tabBar_->blockSignals(was);
    }
    minimizeButton_->setChecked(true);
    invalidate();
    emit currentChanged(visibleIndex);
}

// The tab bar has already moved its tab; this repeats the move in both lists. Visible positions
// are first translated to positions in entries_: with A, b, C, D and b hidden, moving tab 0 to 2
// moves entry 0 to 3, giving b, C, D, A and tabs C, D, A.
void DockPanelGroupLayout::tabMoved(int from, int to)
{
    if (from < 0 || to < 0 || from >= visibleEntries_.size() || to >= visibleEntries_.size())
        return;
    const Entry moving = visibleEntries_[from];
    const Entry target = visibleEntries_[to];
    int fromAll = -1, toAll = -1;
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].panel == moving.panel)
            fromAll = i;
        if (entries_[i].panel == target.panel)
            toAll = i;
    }
    entries_.move(fromAll, toAll);
    // visibleIndexOf still searches the old visibleEntries_ here, so the new list is assigned only
    // after the loop.
    QList<Entry> rebuilt;
    for (const Entry& e : entries_)
        if (visibleIndexOf(e.panel) >= 0)
            rebuilt.append(e);
    visibleEntries_ = rebuilt;
    // This covers a neighbour moved past the current tab: moving 1 to 2 with 2 current leaves the
    // current panel at 1.
    if (to == currentIndex_)
        currentIndex_ = from;
}

void DockPanelGroupLayout::onCloseTab(int visibleIndex)
{
    if (visibleIndex < 0 || visibleIndex >= visibleEntries_.size())
        return;
    // Going through the panel keeps its flag and toggle action right; it calls removePanel and
    // then emits hidden_by_close.
    visibleEntries_[visibleIndex].panel->hide_by_close();
}

void DockPanelGroupLayout::buttonCloseClick()
{
    if (DockPanel* p = currentPanel())
        p->hide_by_close();
}

void DockPanelGroupLayout::buttonMinimizeClick(bool)
{
    if (visibleEntries_.isEmpty())
        return;
    invalidate();
    // The click has already toggled the button, so maximumSize() sees the new state.
    parentWidget()->setMaximumSize(maximumSize());
}

void DockPanelGroupLayout::buttonMenuClick()
{
    DockPanel* p = currentPanel();
    if (!p || !p->menu())
        return;
    QMenu* menu = p->menu();
    const QPoint at = parentWidget()->mapToGlobal(menuButton_->pos() + QPoint(0, menuButton_->height()));
    QRect r(at, menu->sizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        if (r.right() > avail.right())
            r.moveRight(avail.right());
        if (r.bottom() > avail.bottom())
            r.moveBottom(avail.bottom());
    }
    menu->popup(r.topLeft());
}

void DockPanelGroupLayout::buttonPinnedClick(bool checked)
{
    if (DockPanel* p = currentPanel())
        p->setPinned(checked);
    invalidate();
    // The pin affects the group's place in the line dock, so that layout is invalidated too.
    if (auto* dock = qobject_cast<LineDock*>(parentWidget()->parentWidget()))
        dock->layout()->invalidate();
}

} // namespace Orvex::GUI
