/*
 * Shows the state of a progress record by polling it. Showing the widget starts the timer and
 * hiding it kills the timer; each tick maps the record's value through the display range that the
 * constructor stored in the record. Button clicks are only passed on as signals, so the receiver
 * does the cancelling or stopping. After a detach the widget can still be shown, but it no longer
 * polls.
 */
#include "document_ui/EvalProgressBar.h"

#include "foundation/ProgressData.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>

#include <cmath>

namespace Orvex::Document {

EvalProgressBar::EvalProgressBar(DataStorage::ProgressData* progress, QWidget* parent)
    : QWidget(parent), progress_(progress)
{
    setObjectName(QStringLiteral("EvalProgressBar"));
    resize(395, 46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    horizontalLayout_ = new QHBoxLayout(this);
    horizontalLayout_->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout_->setSpacing(2);
    horizontalLayout_->setContentsMargins(1, 1, 1, 1);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setMaximum(1000);
    progressBar_->setTextVisible(false);
    horizontalLayout_->addWidget(progressBar_);
    buttonCommit_ = new QPushButton(this);
    buttonCommit_->setObjectName(QStringLiteral("buttonCommit"));
    buttonCommit_->setText(QStringLiteral("Commit"));
    horizontalLayout_->addWidget(buttonCommit_);
    buttonCancel_ = new QPushButton(this);
    buttonCancel_->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel_->setText(QStringLiteral("Cancel"));
    horizontalLayout_->addWidget(buttonCancel_);

    // Matches the initial mode 1. SetButtonMode(1) would return early here, so the constructor
    // sets this state itself.
    buttonCommit_->hide();
    retranslateUi();
    // An explicit hide keeps Qt from showing the bar along with its parent; it appears only when
    // shown itself.
    hide();
    progressBar_->setValue(0);
    // Kept aside because the busy indicator overwrites the bar's own range with 0, 0.
    minimum_ = progressBar_->minimum();
    maximum_ = progressBar_->maximum();
    if (progress_)
        progress_->setDisplayRange(minimum_, maximum_ - minimum_);
    connect(buttonCancel_, &QPushButton::clicked, this, &EvalProgressBar::Canceled);
    connect(buttonCommit_, &QPushButton::clicked, this, &EvalProgressBar::Commited);
}

EvalProgressBar::~EvalProgressBar() = default;

// Needs a record: callers test progress_ first. Rounds half away from zero, then adds the display
// minimum; with range 1000 and minimum 0, a value of 0.4256 gives 425.6 and so 426.
int EvalProgressBar::barValue() const
{
    const double v = progress_->displayRange() * progress_->value();
    const double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    return int(r) + progress_->displayMinimum();
}

void EvalProgressBar::DetachProgress()
{
    if (timerId_ != -1) {
        killTimer(timerId_);
        timerId_ = -1;
    }
    progress_ = nullptr;
}

void EvalProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The id test keeps a second show event from starting another timer. The value is set at once,
    // so no stale position stays visible until the first tick.
    if (timerId_ == -1 && progress_) {
        progressBar_->setValue(barValue());
        timerId_ = startTimer(50, Qt::CoarseTimer);
    }
}

void EvalProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (timerId_ != -1) {
        killTimer(timerId_);
        timerId_ = -1;
    }
}

void EvalProgressBar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId_) {
        QWidget::timerEvent(event);
        return;
    }
    if (!progress_)
        return;
    const bool busy = progress_->isIndeterminate();
    // The range is touched only when the flag changes; 0, 0 is Qt's form of a busy indicator.
    if (busy != indeterminate_) {
        indeterminate_ = busy;
        if (busy)
            progressBar_->setRange(0, 0);
        else
            progressBar_->setRange(minimum_, maximum_);
    }
    // Comes after the range change, since QProgressBar ignores a value outside its current range.
    progressBar_->setValue(barValue());
}

void EvalProgressBar::SetButtonMode(int mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    // At most one button is visible; a mode other than 1 or 2 hides both.
    buttonCancel_->setVisible(mode == 1);
    buttonCommit_->setVisible(mode == 2);
    retranslateUi();
}

void EvalProgressBar::retranslateUi()
{
    buttonCommit_->setText(QCoreApplication::translate("EvalProgressBar", "Stop", "progress bar button"));
    if (mode_ == 1)
        buttonCancel_->setText(QCoreApplication::translate("EvalProgressBar", "Cancel", "progress bar button"));
    else if (mode_ == 2)
        buttonCancel_->setText(QCoreApplication::translate("EvalProgressBar", "Stop", "progress bar button"));
    else
        buttonCancel_->setText(QStringLiteral("???"));
}

void EvalProgressBar::buttonClick()
{
    if (mode_ == 1)
        emit Canceled();
    if (mode_ == 2)
        emit Commited();
}

} // namespace Orvex::Document
