// The batch progress dialog: the first show starts the batch, the bar follows the progress
// record, status lines (a long path shortened in the middle), cancel only after confirmation,
// the close button asks the same, and the thread's end closes the dialog (with a question still
// open about cancelling it).
#include "formats/batch/BatchProgressUI.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using Orvex::DataStorage::ProgressData;

namespace {

class Dialog : public BatchProgressUI
{
public:
    bool answer = true;
    int asked = 0;

protected:
    bool confirmCancel() override
    {
        ++asked;
        return answer;
    }
};

// Made once and never destroyed: a QApplication torn down among the exit handlers outlives Qt's
// thread storage.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

}  // namespace

TEST(BatchProgressUI, FirstShowStartsTheBatchAndTheBarFollows)
{
    app();
    ProgressData progress;
    progress.NextStage(1.0);
    progress.SetStepCount(4);
    progress.step();
    Dialog d;
    d.setProgressData(&progress);
    int started = 0;
    QObject::connect(&d, &BatchProgressUI::processStarted, [&] { ++started; });
    EXPECT_EQ(d.labelText(1)->text(), "Preparing...");
    d.show();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(d.progressBar()->value(), 0) << "the first show resets the record";
    EXPECT_TRUE(d.timer().isActive());
    progress.NextStage(1.0);
    progress.SetStepCount(4);
    progress.step(2);
    d.updateProgress();
    EXPECT_EQ(d.progressBar()->value(), progress.DisplayValue());
    EXPECT_GT(d.progressBar()->value(), 0);
    progress.setIndeterminate(true);
    d.updateProgress();
    EXPECT_EQ(d.progressBar()->maximum(), 0) << "busy";
    progress.setIndeterminate(false);
    d.updateProgress();
    EXPECT_EQ(d.progressBar()->maximum(), 10000);
    d.hide();
    d.show();
    EXPECT_EQ(started, 1) << "only the first show starts";

    const QString path80 = QString(80, 'a');
    const QString path81 = QString(37, 'b') + "x" + QString(3, 'c') + QString(40, 'd');
    d.setLabelText(3, path80);
    EXPECT_EQ(d.labelText(3)->text(), path80);
    d.setLabelText(3, path81);
    EXPECT_EQ(d.labelText(3)->text(), QString(37, QLatin1Char('b')) + "..." + QString(40, QLatin1Char('d')));
    d.setLabelText(0, "ignored");
    d.setLabelText(4, "ignored");
    d.setLabelText(2, "Time remain: 3 sec");
    EXPECT_EQ(d.labelText(1)->text(), "Preparing...");
    EXPECT_EQ(d.labelText(2)->text(), "Time remain: 3 sec");
    d.processFinished();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(BatchProgressUI, CancelAsksFirstAndTheEndRejects)
{
    app();
    ProgressData progress;
    Dialog d;
    d.setProgressData(&progress);
    d.show();
    d.setLabelText(3, "file");
    d.answer = false;
    QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(d.asked, 1);
    EXPECT_FALSE(progress.IsCanceled());
    EXPECT_TRUE(d.timer().isActive());
    EXPECT_EQ(d.labelText(3)->text(), "file");
    // Escape and the close button do not end a running batch; the close button asks.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.asked, 2);
    d.answer = true;
    QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(progress.IsCanceled());
    EXPECT_FALSE(d.cancelButton()->isEnabled());
    EXPECT_EQ(d.labelText(1)->text(), "Process is canceled, wait for end...");
    EXPECT_TRUE(d.labelText(3)->text().isEmpty());
    d.setCancel();
    EXPECT_EQ(d.asked, 3) << "a second cancel asks nothing";
    d.processFinished();
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST(BatchProgressUI, TheEndOfTheBatchTakesAnOpenCancelQuestionWithIt)
{
    app();
    ProgressData progress;
    BatchProgressUI d;  // the real question box
    d.setProgressData(&progress);
    d.show();
    bool leftOpen = false;
    // The batch ends while the user still reads the question; the check after it answers a
    // question left standing, so that a failing run does not wait for a user.
    QTimer::singleShot(0, &d, [&] {
        d.processFinished();
        QTimer::singleShot(0, &d, [&] {
            for (QDialog* box : d.findChildren<QDialog*>())
                if (box->isVisible()) {
                    leftOpen = true;
                    box->reject();
                }
        });
    });
    QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(leftOpen) << "the question about cancelling stayed after the batch had ended";
    EXPECT_FALSE(progress.IsCanceled());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
}
