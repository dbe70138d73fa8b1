#include "app/TestUiDriver.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

#ifdef ORVEX_TEST_HOOKS
#include <QTest>
#endif

namespace Orvex {
namespace Platform {

namespace {
constexpr int kPollMs = 20;

// The editor's own boxes are dialogs with a button box: the first accepting button answers them.
// A question without a button box (the editor's own "Attention" dialog): its default button, or
// the one that declines when the user is cancelling.
QPushButton* questionButton(QDialog* dialog, bool cancelling)
{
    const QString decline = QCoreApplication::translate("QuitDialog", "&Don't apply");
    QPushButton* chosen = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (cancelling && b->text() == decline)
            return b;
        if (b->isDefault())
            chosen = b;
    }
    return chosen;
}

bool answerDialog(QDialog* dialog, bool cancelling)
{
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                qWarning("TestUiDriver: answers \"%s\" with \"%s\" titled \"%s\" (%s)\n",
                         qPrintable(texts.join(QLatin1Char(' '))), qPrintable(b->text()),
                         qPrintable(dialog->windowTitle()), dialog->metaObject()->className());
                b->click();
                return true;
            }
        qWarning("TestUiDriver: answers \"%s\"\n", qPrintable(texts.join(QLatin1Char(' '))));
    } else if (QPushButton* b = questionButton(dialog, cancelling)) {
        qWarning("TestUiDriver: answers \"%s\" with \"%s\" titled \"%s\" (%s)\n", qPrintable(texts.join(QLatin1Char(' '))),
                 qPrintable(b->text()), qPrintable(dialog->windowTitle()), dialog->metaObject()->className());
        b->click();
        return true;
    }
    dialog->accept();
    return true;
}

}  // namespace

void TestUiDriver::attachIfAsked(QWidget* window, const sProbes& probes)
{
#ifdef ORVEX_TEST_HOOKS
    const QByteArray list = qgetenv("ORVEX_TEST_UI_ACTIONS");
    if (list.isEmpty() || !window)
        return;
    new TestUiDriver(window, QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts), probes);
#else
    Q_UNUSED(window);
    Q_UNUSED(probes);
#endif
}

TestUiDriver::TestUiDriver(QWidget* window, const QStringList& actions, const sProbes& probes)
    : QObject(window), window_(window), actions_(actions), probes_(probes)
{
    connect(&timer_, &QTimer::timeout, this, &TestUiDriver::tick);
    timer_.start(kPollMs);
}

bool TestUiDriver::answerModalBox()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    // a box during a run tells its outcome: a refused or failed run changes nothing
    runTold_ = runTold_ || waitingForRun_;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        return dialog && answerDialog(dialog, cancelling_);
    }
    QAbstractButton* button = box->defaultButton();
    if (cancelling_)
        if (QAbstractButton* discard = box->button(QMessageBox::Discard))
            button = discard;
    if (!button && !box->buttons().isEmpty())
        button = box->buttons().front();
    if (button) {
        qWarning("TestUiDriver: answers \"%s\" with \"%s\" titled \"%s\" (%s)\n", qPrintable(box->text()),
                 qPrintable(button->text()), qPrintable(box->windowTitle()), box->metaObject()->className());
        button->click();
    }
    return true;
}

void TestUiDriver::sendShortcut(int key)
{
#ifdef ORVEX_TEST_HOOKS
    window_->activateWindow();
    QApplication::setActiveWindow(window_);
    QTest::keyClick(window_.data(), Qt::Key(key), Qt::ControlModifier);
#else
    Q_UNUSED(key);
#endif
}

void TestUiDriver::tick()
{
    if (answerModalBox() || !window_ || !window_->isVisible())
        return;
    if (!probes_.idle())
        return;
    if (waitingForRun_) {
        // done when the document changed, or when the run ended after telling the user why not
        if (!probes_.modified() && !runTold_)
            return;
        if (!probes_.modified())
            qWarning("TestUiDriver: the run changed nothing\n");
        waitingForRun_ = false;
    }
    if (actions_.isEmpty())
        return;
    const QString action = actions_.takeFirst().trimmed();
    qWarning("TestUiDriver: %s\n", qPrintable(action));
    if (action == QLatin1String("run")) {
        waitingForRun_ = true;
        runTold_ = false;
        sendShortcut(Qt::Key_R);
    } else if (action == QLatin1String("apply")) {
        sendShortcut(Qt::Key_S);
    } else if (action == QLatin1String("undo")) {
        sendShortcut(Qt::Key_Z);
    } else if (action == QLatin1String("title")) {
        qWarning("TestUiDriver: the window is titled \"%s\"\n", qPrintable(window_->windowTitle()));
    } else if (action == QLatin1String("run-and-cancel")) {
        // the user closes the window while the run is still at work
        sendShortcut(Qt::Key_R);
        cancelling_ = true;
        QTimer::singleShot(0, window_.data(), &QWidget::close);
    } else if (action == QLatin1String("cancel") || action == QLatin1String("close")) {
        // close answers the question with its default button, cancel with "Don't apply"
        cancelling_ = action == QLatin1String("cancel");
        // closing may ask a question: this tick must return so that the next one answers it
        QTimer::singleShot(0, window_.data(), &QWidget::close);
    }
}

}  // namespace Platform
}  // namespace Orvex
