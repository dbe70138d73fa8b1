#pragma once
// Answers the next modal dialog of a test: polls for the active modal widget and hands it to the
// answer, which must close it. The text of a message box it meets is kept for the test.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

namespace OrvexTest {

struct ModalLog
{
    QStringList texts;  // message boxes' texts, in order
    QStringList titles;
};

// Calls `answer` with the first modal widget that `wanted` accepts, within a minute. A modal the
// test did not expect is closed once it has stood for five seconds, so the test fails, not hangs;
// one it expects later (a file dialog before a message box) is left alone until then.
inline void answerNextModal(std::function<void(QWidget*)> answer,
                            std::function<bool(QWidget*)> wanted = [](QWidget*) { return true; })
{
    // a timer of the application's, not a callback that holds itself: nothing is left behind
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    auto other = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, wanted, clock, other] {
        QWidget* w = QApplication::activeModalWidget();
        const bool take = w && wanted(w);
        if (w && !take) {
            if (!other->isValid())
                other->start();
            else if (other->elapsed() > 5000)
                w->close();
            return;
        }
        other->invalidate();
        if (take || clock->elapsed() > 60000) {
            timer->stop();
            timer->deleteLater();
        }
        if (take)
            answer(w);
    });
    timer->start(10);
}

// The next modal is a file dialog: selects the path and accepts (an empty path rejects).
inline void chooseFileInNextDialog(const QString& path)
{
    answerNextModal([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        if (path.isEmpty()) {
            QMetaObject::invokeMethod(dialog, "reject");
            return;
        }
        // The whole path typed as the file name: selectFile() would change the dialog's folder,
        // which it takes up on its own file thread, and a late reply could bring back the initial
        // name. An absolute name is taken as it is.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(path);
        else
            dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    }, [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; });
}

// The next modal is a message box: its title and text go to the log and it is closed with OK.
inline void closeNextMessageBox(ModalLog& log)
{
    answerNextModal([&log](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            log.titles << box->windowTitle();
            log.texts << box->text();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->close();
            return;
        }
        w->close();
    }, [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
}

} // namespace OrvexTest
