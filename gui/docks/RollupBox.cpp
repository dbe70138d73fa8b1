/*
 * Shows a clickable header above one content widget and opens or closes it by changing the box's
 * own fixed height. The expander button and a click on the header both end in doExpand, which sets
 * the height at once or lets cAnimationHelper drive it through setBoxHeight. The content is placed
 * by hand inside the container, in response to the container's resize events seen by the event
 * filter. The flag updating_ marks changes the box makes itself, so that its child and resize
 * handling does not react to them.
 */
#include "gui/docks/RollupBox.h"

#include "gui/docks/RollupHeaderWidget.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"

#include <QCheckBox>
#include <QChildEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace Orvex::GUI {

cAnimationHelper::cAnimationHelper(QObject* parent) : QVariantAnimation(parent) {}
cAnimationHelper::~cAnimationHelper() = default;

// Setting the start and end values can also deliver a value while the animation is stopped; the
// state check keeps those from changing the height. The parent has to be a RollupBox.
void cAnimationHelper::updateCurrentValue(const QVariant& value)
{
    if (state() == QAbstractAnimation::Running)
        if (auto* box = qobject_cast<RollupBox*>(parent()))
            box->setBoxHeight(value.toInt());
}

RollupBox::RollupBox(QWidget* parent) : QWidget(parent)
{
    animation_ = new cAnimationHelper(this);
    animation_->setEasingCurve(QEasingCurve::InQuint);
    titleLabel_ = new QLabel();
    menuButton_ = new QToolButton();
    expanderButton_ = new QToolButton();
    header_ = new RollupHeaderWidget();
    container_ = new QWidget();
    checkBox_ = new QCheckBox();
    Style::setIgnoreScale(this, true, false);
    QFont bold = titleLabel_->font();
    bold.setWeight(75);
    titleLabel_->setFont(bold);
    expanderButton_->setCheckable(true);
    expanderButton_->setFocusPolicy(Qt::NoFocus);
    Style::setShapeAndIcon(expanderButton_, "Docking/expander", "None", QSize(-1, -1));
    menuButton_->setFocusPolicy(Qt::NoFocus);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->hide();
    Style::setShapeAndIcon(menuButton_, "Docking/menu_c", "None", QSize(-1, -1));
    container_->setContentsMargins(4, 4, 4, 4);
    container_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    container_->setFocusPolicy(Qt::NoFocus);
    checkBox_->hide();
    checkBox_->setChecked(true);
    Style::scaleWidget(header_, Style::uiScale(), false);
    auto* headerLayout = new QHBoxLayout(header_);
    headerLayout->setContentsMargins(10, 0, 10, 0);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(checkBox_);
    headerLayout->addWidget(titleLabel_);
    headerLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Preferred));
    headerLayout->addWidget(menuButton_);
    headerLayout->addWidget(expanderButton_);
    Style::scaleLayout(headerLayout, Style::uiScale());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    if (Style::isModernStyle()) {
        auto* line = new QFrame(this);
        line->setFrameStyle(QFrame::HLine | QFrame::Plain);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        line->setFixedHeight(1);
        layout->addWidget(line);
    }
    layout->addWidget(container_);
    header_->installEventFilter(this);
    container_->installEventFilter(this);
    setFixedHeight(collapsedHeight());
    connect(expanderButton_, &QToolButton::toggled, this, &RollupBox::OnExpandToggled);
    // clicked comes from the user's action, so CheckClicked is not emitted when setChecked changes
    // the box from code.
    connect(checkBox_, &QCheckBox::clicked, this, [this](bool b) {
        checkBox_->setChecked(b);
        container_->setEnabled(b);
        emit CheckClicked(b);
    });
    // Cleared last: from here on childEvent takes a newly added child widget as content, which
    // must not happen to the parts built above.
    updating_ = false;
}

RollupBox::~RollupBox() = default;

void RollupBox::setTitle(const QString& title) { titleLabel_->setText(title); }
QString RollupBox::title() const { return titleLabel_->text(); }

void RollupBox::setChecked(bool checked)
{
    checkBox_->setChecked(checked);
    container_->setEnabled(checked);
}

int RollupBox::collapsedHeight() const { return header_->minimumHeight(); }

// A minimum height of at least 1 on the content wins over its size hint. With a header of 24,
// margins of 4 and 4 and a hint of 100 the result is 132; a minimum of 150 makes it 182. Without
// content it equals the collapsed height.
int RollupBox::expandedHeight() const
{
    int h = header_->minimumHeight();
    if (content_) {
        const int mh = content_->minimumHeight();
        h += mh < 1 ? content_->sizeHint().height() : mh;
        const QMargins m = container_->contentsMargins();
        h += m.top() + m.bottom();
    }
    return h;
}

void RollupBox::setBoxHeight(int h)
{
    // For a box that is a window itself, the native window's old limits are loosened first so that
    // they do not hold back the new height.
    if (QWindow* w = windowHandle(); w && isWindow()) {
        w->setMinimumHeight(0);
        w->setMaximumHeight(h);
    }
    setFixedHeight(h);
}

// The animation runs only on a real change of state; otherwise the height is set directly, which
// also refreshes it after a repeated call. expandChanged goes out when an animation starts, not
// when it ends, and its second argument tells whether one is running.
void RollupBox::doExpand(bool val, bool anim)
{
    const bool was = expanded_;
    expanded_ = val;
    {
        // Blocked so that updating the button does not emit toggled and pass for a click.
        const bool blocked = expanderButton_->blockSignals(true);
        expanderButton_->setChecked(val);
        expanderButton_->blockSignals(blocked);
    }
    animation_->stop();
    // The start is the full height of the opposite state, even if an animation was interrupted:
    // with heights 24 and 132, collapsing halfway through opening starts at 132.
    const int from = val ? collapsedHeight() : expandedHeight();
    const int to = val ? expandedHeight() : collapsedHeight();
    const bool run = anim && val != was;
    if (run) {
        animation_->setStartValue(from);
        animation_->setEndValue(to);
        animation_->start();
    } else {
        setBoxHeight(to);
    }
    emit expandChanged(val, run);
}

void RollupBox::OnExpandToggled(bool on)
{
    if (on == expanded_)
        return;
    emit expandClicked(on);
    doExpand(on, animate);
}

void RollupBox::placeContent()
{
    if (content_)
        content_->setGeometry(container_->contentsRect());
}

// Null removes the content. With deleteOld false the old widget is left hidden and without a
// parent, and the caller has to take care of it.
void RollupBox::setContentWidget(QWidget* widget, bool deleteOld)
{
    const bool was = updating_;
    updating_ = true;
    if (QWidget* old = content_.data()) {
        old->removeEventFilter(this);
        old->hide();
        old->setParent(nullptr);
        if (deleteOld)
            old->deleteLater();
    }
    content_ = widget;
    if (widget) {
        widget->setParent(container_);
        widget->show();
        widget->installEventFilter(this);
    }
    if (expanded_) {
        // If the box already has the target height, setting it again causes no resize event, and
        // the new content would stay unplaced; it is therefore placed directly.
        if (expandedHeight() == minimumHeight() && expandedHeight() == maximumHeight())
            placeContent();
        else
            setBoxHeight(expandedHeight());
    }
    updating_ = was;
}

// Lets a widget simply be created with the box as its parent: it is moved into the container and
// replaces the previous content, which is deleted. The box's own parts and frames are left alone.
void RollupBox::childEvent(QChildEvent* event)
{
    if (!updating_ && event->type() == QEvent::ChildAdded && event->child()->isWidgetType()) {
        auto* w = static_cast<QWidget*>(event->child());
        if (w != header_ && w != container_ && !qobject_cast<QFrame*>(w)) {
            setContentWidget(w, true);
            event->accept();
            return;
        }
    }
    QWidget::childEvent(event);
}

bool RollupBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && header_->isEnabled()) {
            emit expandClicked(!expanded_);
            doExpand(!expanded_, animate);
            return true;
        }
    }
    if (event->type() == QEvent::Resize && expanded_) {
        // During an animation the content keeps its geometry instead of being laid out at every
        // step; it is placed when the final value is reached.
        if (watched == container_ && content_
            && (animation_->state() != QAbstractAnimation::Running
                || animation_->currentValue() == animation_->endValue())) {
            const bool was = updating_;
            // Placing the content resizes it, and its resize event comes back to this filter; the
            // flag stops that from setting the box height again.
            updating_ = true;
            placeContent();
            updating_ = was;
            return true;
        }
        // The content changed its size by itself, so the box height is recomputed from it.
        if (watched == content_.data() && !updating_ && animation_->state() != QAbstractAnimation::Running)
            setBoxHeight(expandedHeight());
    }
    return QWidget::eventFilter(watched, event);
}

bool RollupBox::event(QEvent* e)
{
    // A new style can change the size hints, and a fixed height does not follow them by itself.
    if (e->type() == QEvent::StyleChange) {
        Style::refreshWidgetLayouts(container_);
        setBoxHeight(expanded_ ? expandedHeight() : collapsedHeight());
        if (content_)
            content_->update();
    }
    return QWidget::event(e);
}

} // namespace Orvex::GUI
