/*
 * Shows the news as a blinking top-bar button and as a scrollable list with one NewsItem for each
 * downloaded item of the shared NewsContainer. The list is built anew when the container announces
 * a change, when the style changes and when it is shown. A rebuild while the list is visible first
 * marks the items read, which the container announces to its other listeners too. Titles and
 * descriptions pass through safeNewsHtml before a label gets them, and an activated link passes
 * isOpenableNewsLink before it is opened.
 */
#include "app/NewsWidgets.h"

#include "app/NewsRichText.h"
#include "app/OrvexApplication.h"
#include "app/ShellServices.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/IntAnimation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStyleOption>
#include <QStylePainter>
#include <QUrl>
#include <QVBoxLayout>

namespace Orvex::GUI {

namespace {

QLocale localeOf(const QString& language)
{
    // "jp" and "cn" are not the ISO language codes ("ja", "zh") that QLocale reads, hence a table.
    // The match is case-sensitive, and an unlisted or empty code falls through to English.
    static const std::pair<const char*, QLocale::Language> table[] = {
        {"ru", QLocale::Russian}, {"de", QLocale::German},     {"fr", QLocale::French},
        {"it", QLocale::Italian}, {"es", QLocale::Spanish},    {"en", QLocale::English},
        {"jp", QLocale::Japanese}, {"cn", QLocale::Chinese},   {"pt", QLocale::Portuguese},
    };
    for (const auto& [code, lang] : table)
        if (language == QLatin1String(code))
            return QLocale(lang);
    return QLocale(QLocale::English);
}

QFont newsFont(int pixelSize, int weight)
{
    QFont font(QStringLiteral("Roboto Medium"));
    font.setWeight(weight);
    // The product is truncated: 14 at a scale of 1.25 is 17.5 and gives 17. QFont refuses a pixel
    // size of 0 or less, so 1 is the floor. The scale is read once here, so labels follow a new
    // one only when they are made again.
    font.setPixelSize(std::max(1, int(pixelSize * Style::uiScale())));
    return font;
}

} // namespace

NewsButton::NewsButton(QWidget* parent) : QToolButton(parent), animation_(new IntAnimation(this))
{
    setFocusPolicy(Qt::NoFocus);
    // shaped as the other top-bar buttons, so that its icon follows the interface scale with theirs
    Style::setShapeAndIcon(this, "topbar/notifications", "None");
    animation_->setDuration(2000);
    animation_->setEasingCurve(QEasingCurve::Linear);
    // Of the 2000 ms, the value rises from 0 to 100 in the first 500, holds for 1000 and falls
    // back in the last 500. It starts and ends at 0, so the endless loop has no jump.
    animation_->setKeyValueAt(0.0, 0);
    animation_->setKeyValueAt(0.25, 100);
    animation_->setKeyValueAt(0.75, 100);
    animation_->setKeyValueAt(1.0, 0);
    animation_->setLoopCount(-1);
    connect(animation_, &IntAnimation::valueChanged, this, &NewsButton::onAnimation);
    retranslateUi();
}

NewsButton::~NewsButton() = default;

void NewsButton::retranslateUi()
{
    setToolTip(QCoreApplication::translate("NewsButton", "Notifications"));
    setStatusTip(QCoreApplication::translate("NewsButton", "Notifications_HINT"));
}

void NewsButton::setState(NewsContainer::eState state)
{
    const bool on = state == NewsContainer::Unread;
    // A repeated state must not restart the animation, or the blink would jump back to its start.
    if (on == blinking_)
        return;
    if (on) {
        blinking_ = true;
        value_ = 0;
        animation_->start();
    } else {
        blinking_ = false;
        animation_->stop();
    }
    update();
}

void NewsButton::onAnimation(int value)
{
    if (!isEnabled()) {
        blinking_ = false;
    } else {
        value_ = value;
        blinking_ = true;
    }
    update();
}

void NewsButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    Style::IconButtonStyleOption option;
    option.initFrom(this);
    option.icon = icon();
    option.checked = isHighlighted();
    option.pressed = isDown();
    painter.drawComplexControl(Style::CC_IconButton, option);
}

// Reads the item once and does not follow later changes to it; updateView makes new widgets
// instead. `item` must not be null, since its fields are read here without a test.
NewsItem::NewsItem(const QSharedPointer<Notification>& item, const QString& language, QWidget* parent)
    : QFrame(parent), item_(item)
{
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(2);
    dateLabel = new QLabel(this);
    titleLabel = new QLabel(this);
    auto* hidden = new QLabel(this);
    descriptionLabel = new QLabel(this);
    for (QLabel* l : {dateLabel, titleLabel, descriptionLabel}) {
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
    }
    for (QLabel* l : {titleLabel, descriptionLabel}) {
        // links go through openLink, which opens web addresses only
        l->setOpenExternalLinks(false);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
        connect(l, &QLabel::linkActivated, this, &NewsItem::openLink);
    }
    dateLabel->setOpenExternalLinks(false);
    for (QLabel* l : {dateLabel, titleLabel, hidden}) {
        l->setAlignment(Qt::AlignCenter);
        // On the weight scale of Qt 5, 75 is bold and the 50 used for the description is normal.
        l->setFont(newsFont(16, 75));
    }
    descriptionLabel->setFont(newsFont(14, 50));
    // Rich text draws a link in the palette's Link colour. Giving plain text the same colour makes
    // the date, and a title without a link, match the linked titles.
    for (QLabel* l : {dateLabel, titleLabel}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::Link));
        l->setPalette(p);
    }
    hidden->hide();
    if (item->date.isNull())
        dateLabel->hide();
    else
        dateLabel->setText(localeOf(language).toString(item->date.date(), QLocale::ShortFormat));
    const QString title = safeNewsHtml(item->title);
    // The title is already markup and goes in as it is, while the raw address is escaped so that a
    // quote in it cannot end the href attribute. Both are filled by one arg() call: with chained
    // calls, the "%2" of a "%2F" in the address would be taken for a placeholder.
    if (item->link.isEmpty())
        titleLabel->setText(title);
    else
        titleLabel->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(item->link.toHtmlEscaped(), title));
    descriptionLabel->setText(safeNewsHtml(item->description));
    layout->addWidget(dateLabel);
    layout->addWidget(titleLabel);
    layout->addWidget(hidden);
    layout->addWidget(descriptionLabel);
    // Takes up spare height, so the text stays at the top when the item is stretched.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void NewsItem::openLink(const QString& link)
{
    const QUrl url(link);
    if (isOpenableNewsLink(url))
        openUrl(url);
}

void NewsItem::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QFrame::paintEvent may start its own, as a
        // widget can have only one active painter at a time.
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(Style::PE_NewsItemBackground, &option, &painter, this);
    }
    QFrame::paintEvent(event);
}

// inner_ starts without a parent and belongs to the scroll area once setWidget() is called.
// innerLayout_ is constructed on inner_, so the class must declare inner_ before it.
NewsWidgetsContainer::NewsWidgetsContainer(const QSharedPointer<NewsContainer>& container, QWidget* parent)
    : QWidget(parent), container_(container), scroll_(new QScrollArea(this)), inner_(new QWidget()),
      innerLayout_(new QVBoxLayout(inner_))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 1);
    outer->addWidget(scroll_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    innerLayout_->setContentsMargins(6, 6, 6, 6);
    innerLayout_->setSpacing(12);
    scroll_->setWidget(inner_);
    setContentsMargins(0, 0, 2, 2);
    connect(container_.data(), &NewsContainer::newsChanged, this, &NewsWidgetsContainer::updateView);
    if (auto* app = qobject_cast<OrvexApplication*>(QCoreApplication::instance()))
        connect(app, &OrvexApplication::styleChanged, this, &NewsWidgetsContainer::updateView);
}

QList<NewsItem*> NewsWidgetsContainer::itemWidgets() const
{
    // Walks the layout rather than the children of inner_, because widgets replaced by updateView
    // remain children until their deferred deletion runs.
    QList<NewsItem*> list;
    for (int i = 0; i < innerLayout_->count(); ++i)
        if (auto* w = qobject_cast<NewsItem*>(innerLayout_->itemAt(i)->widget()))
            list << w;
    return list;
}

bool NewsWidgetsContainer::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    // A widget already counts as visible when its Show event arrives, so opening the list marks
    // the items read.
    if (event->type() == QEvent::Show || event->type() == QEvent::StyleChange)
        updateView();
    return result;
}

void NewsWidgetsContainer::updateView()
{
    // marking the items read announces a change, which comes back here: the list is built once
    if (updating_)
        return;
    // Resets the flag on every way out, the early return for an empty list included.
    const QScopedValueRollback<bool> updating(updating_, true);
    // A rebuild while hidden leaves the items unread, so the button goes on blinking until the
    // list is opened.
    if (isVisible())
        container_->markAllRead(true);
    QList<QSharedPointer<Notification>> present;
    // The map is ordered by publication time, so the oldest item comes first in the list. Null
    // entries are marks without an item and have nothing to show.
    for (const auto& [key, item] : container_->items)
        if (item)
            present << item;
    if (present.isEmpty())
        return;
    // Filled while out of the scroll area: a shown list lays itself out again for every item
    // added (5,000 items took 10 s).
    scroll_->takeWidget();
    // inner_ has no parent until setWidget() takes it back, and a visible widget without a parent
    // would be a window of its own.
    inner_->hide();
    while (QLayoutItem* old = innerLayout_->takeAt(0)) {
        if (QWidget* w = old->widget())
            w->deleteLater();
        // takeAt() hands over the layout item, and deleting it does not delete its widget, which
        // is why the widget is released separately above.
        delete old;
    }
    for (const auto& item : present)
        innerLayout_->addWidget(new NewsItem(item, container_->language, inner_));
    scroll_->setWidget(inner_);
    inner_->show();
    // Lays the items out now instead of waiting for a later layout event.
    innerLayout_->activate();
}

} // namespace Orvex::GUI
