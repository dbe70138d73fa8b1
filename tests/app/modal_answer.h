#pragma once
// Answers the next modal dialog of a test: polls for the active modal widget and hands it to the
// answer, which must close it. The text of a message box it meets is kept for the test.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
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

// Calls `answer` with the first modal widget that appears within five seconds.
inline void answerNextModal(std::function<void(QWidget*)> answer)
{
    // a timer of the application's, not a callback that holds itself: nothing is left behind
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, tries] {
        QWidget* w = QApplication::activeModalWidget();
        if (w || ++*tries >= 500) {
            timer->stop();
            timer->deleteLater();
        }
        if (w)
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
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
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
    });
}

} // namespace OrvexTest
