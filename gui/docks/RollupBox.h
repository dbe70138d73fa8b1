#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;

// A box with a header (title, expander button) and a content widget; a click on the header or
// the expander grows or shrinks it, animated, between the header's height and the full height.
// A widget created with the box as parent becomes its content (replacing and deleting the
// previous one). The content is never hidden: a collapsed box clips it. GUI thread only.

namespace Orvex::GUI {

class RollupHeaderWidget;

// Drives a roll-up box's height while it runs.
class cAnimationHelper : public QVariantAnimation
{
public:
    explicit cAnimationHelper(QObject* parent);
    ~cAnimationHelper() override;

protected:
    void updateCurrentValue(const QVariant& value) override;
};

class RollupBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ title WRITE setTitle)
public:
    explicit RollupBox(QWidget* parent = nullptr);
    ~RollupBox() override;

    void setTitle(const QString& title);
    QString title() const;
    bool isExpanded() const { return expanded_; }
    void setContentWidget(QWidget* widget, bool deleteOld);
    QWidget* contentWidget() const { return content_.data(); }
    int expandedHeight() const;
    int collapsedHeight() const;
    void setBoxHeight(int h);
    RollupHeaderWidget* header() const { return header_; }
    QToolButton* expanderButton() const { return expanderButton_; }
    QWidget* container() const { return container_; }
    QVariantAnimation* animation() const { return animation_; }
    bool animate = true;

signals:
    void CheckClicked(bool flag);
    void expandChanged(bool val, bool animate);
    void expandClicked(bool val);

public slots:
    void setChecked(bool checked);
    void doExpand(bool val, bool animate);
    void doExpand(bool val) { doExpand(val, true); }
    void doRollup(bool val, bool animate) { doExpand(!val, animate); }
    void doRollup(bool val) { doExpand(!val, true); }

private slots:
    void OnExpandToggled(bool on);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void placeContent();

    cAnimationHelper* animation_;
    QLabel* titleLabel_;
    QToolButton* expanderButton_;
    QToolButton* menuButton_;
    RollupHeaderWidget* header_;
    QWidget* container_;
    QPointer<QWidget> content_;
    QCheckBox* checkBox_;
    bool expanded_ = false;
    bool updating_ = true;
};

} // namespace Orvex::GUI
