#pragma once
// BatchProgressUI: the modal dialog of a running batch. The first show resets the batch's
// progress record and emits processStarted (the owner connects it to the thread's start); a
// 50 ms timer shows the record on the bar; three status lines come from the thread's
// setLabelText; Cancel asks first and then raises the record's cancel flag; the thread's
// finished closes the dialog, rejected when cancelled and accepted otherwise. While the batch
// runs neither Escape nor the title bar's close button ends the dialog (the latter asks to
// cancel), so the owner never destroys a running thread. Texts of the context
// "BatchProgressUIClass". GUI thread only.

#include "foundation/ProgressData.h"
#include "gui/widgets/FileOptionsDialog.h"

#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

class BatchProgressUI : public Orvex::GUI::FileOptionsDialog
{
    Q_OBJECT

public:
    explicit BatchProgressUI(QWidget* parent = nullptr);
    ~BatchProgressUI() override;

    void setProgressData(Orvex::DataStorage::ProgressData* progress);

    QLabel* labelText(int num) const;
    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    QTimer& timer() { return m_timer; }

signals:
    void processStarted();

public slots:
    void setLabelText(int num, const QString& text);
    void processFinished();
    void updateProgress();
    void setCancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // "Process will be canceled, you are assured ?" with Yes and No; true for Yes.
    virtual bool confirmCancel();

private:
    bool m_shown = false;
    bool m_finished = false;
    Orvex::DataStorage::ProgressData* m_progress = nullptr;
    QTimer m_timer;
    QLabel* m_lines[3] = {};
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};
