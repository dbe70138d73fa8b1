#pragma once
// EvalProgressBar: the small widget that shows the progress of a job with a button to cancel it
// (mode 1) or to stop it keeping its result (mode 2). It polls the job's ProgressData every 50 ms
// while shown instead of receiving a signal per step; with the record's indeterminate flag set it
// shows a busy indicator. GUI thread only; the record is not owned and must outlive the widget.

#include <QWidget>

class QHBoxLayout;
class QProgressBar;
class QPushButton;

namespace Orvex::DataStorage {
class ProgressData;
}

namespace Orvex::Document {

class EvalProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit EvalProgressBar(DataStorage::ProgressData* progress, QWidget* parent = nullptr);
    ~EvalProgressBar() override;

    void SetButtonMode(int mode);
    int ButtonMode() const { return mode_; }
    QProgressBar* bar() const { return progressBar_; }
    QPushButton* commitButton() const { return buttonCommit_; }
    QPushButton* cancelButton() const { return buttonCancel_; }
    bool TimerRunning() const { return timerId_ != -1; }
    const DataStorage::ProgressData* Progress() const { return progress_; }
    // Stops polling and forgets the record: a bar handed to deferred deletion may outlive it.
    void DetachProgress();

signals:
    void Canceled();
    void Commited();

public slots:
    void retranslateUi();
    void buttonClick();

protected:
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int barValue() const;

    DataStorage::ProgressData* progress_;
    int timerId_ = -1;
    bool indeterminate_ = false;
    int minimum_ = 0;
    int maximum_ = 1000;
    QHBoxLayout* horizontalLayout_;
    QProgressBar* progressBar_;
    QPushButton* buttonCommit_;
    QPushButton* buttonCancel_;
    int mode_ = 1;
};

} // namespace Orvex::Document
