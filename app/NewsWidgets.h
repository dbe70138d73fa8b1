#pragma once
// The news widgets: the top-bar button that blinks while unread items exist, and the scrolling
// list of the pop-up with one NewsItem per item (date, title as a link, description). Showing
// the list marks every item read. Texts of the context "NewsButton". GUI thread only.

#include "app/NewsContainer.h"

#include <QFrame>
#include <QToolButton>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace Orvex::GUI {

class IntAnimation;

class NewsButton : public QToolButton
{
    Q_OBJECT

public:
    explicit NewsButton(QWidget* parent = nullptr);
    ~NewsButton() override;

    bool isBlinking() const { return blinking_; }
    int animationValue() const { return value_; }
    // Lit while blinking in the upper half of the animation.
    bool isHighlighted() const { return blinking_ && value_ > 50; }
    IntAnimation* animation() const { return animation_; }

public slots:
    void setState(Orvex::GUI::NewsContainer::eState state);
    void retranslateUi();
    void onAnimation(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IntAnimation* animation_;
    bool blinking_ = false;
    int value_ = 0;
};

class NewsItem : public QFrame
{
    Q_OBJECT

public:
    NewsItem(const QSharedPointer<Notification>& item, const QString& language, QWidget* parent = nullptr);

    QLabel* dateLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* descriptionLabel = nullptr;

public slots:
    // Opens a web address in the system's browser; any other link is ignored.
    void openLink(const QString& link);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSharedPointer<Notification> item_;
};

class NewsWidgetsContainer : public QWidget
{
    Q_OBJECT

public:
    NewsWidgetsContainer(const QSharedPointer<NewsContainer>& container, QWidget* parent = nullptr);

    QList<NewsItem*> itemWidgets() const;

public slots:
    void updateView();

protected:
    bool event(QEvent* event) override;

private:
    QSharedPointer<NewsContainer> container_;
    QScrollArea* scroll_;
    QWidget* inner_;
    QVBoxLayout* innerLayout_;
    bool updating_ = false;
};

} // namespace Orvex::GUI
