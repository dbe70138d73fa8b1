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
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer, tries, poll] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            answer(w);
            return;
        }
        if (++*tries < 500)
            QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(10, *poll);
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
