// The main window's dialogs on displays without a window manager: the keyboard comes back to the
// window when a modal dialog closes, and Qt's file dialog shows its columns readably.

#include "app/FileDialogColumns.h"
#include "app/ModalFocusReturn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

using namespace Orvex;

namespace {

QApplication& app()
{
    static int argc = 1;
    static char name[] = "test_dialog_focus";
    static char* argv[] = {name, nullptr};
    static QApplication* a = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
    return *a;
}

// Runs `inside` while a modal dialog of the window's is in exec, then closes it as `close` says.
void execDialog(QWidget* window, const std::function<void(QDialog&)>& close)
{
    QDialog dialog(window);
    dialog.resize(200, 100);
    QTimer::singleShot(0, &dialog, [&] {
        QApplication::setActiveWindow(&dialog);
        close(dialog);
    });
    dialog.exec();
}

// Shows the window and makes it the active one; true once it is.
bool showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    return QTest::qWaitForWindowActive(&w);
}

} // namespace

// However a modal dialog ends, the window that opened it is the active window again afterwards,
// and a key typed next reaches it.
TEST(DialogFocus, WindowIsActiveAgainAfterAModalDialogCloses)
{
    app();
    QWidget window;
    window.resize(400, 300);
    auto* edit = new QLineEdit(&window);
    new ModalFocusReturn(&window);
    ASSERT_TRUE(showActive(window));
    edit->setFocus();
    const struct
    {
        const char* name;
        std::function<void(QDialog&)> close;
    } endings[] = {
        {"accepted", [](QDialog& d) { d.accept(); }},
        {"rejected", [](QDialog& d) { d.reject(); }},
        {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"closed", [](QDialog& d) { d.close(); }},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        execDialog(&window, e.close);
        // What a bare X server leaves: no window has the keyboard.
        QApplication::setActiveWindow(nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
        edit->clear();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "keys would reach no widget";
        QTest::keyClicks(focus, QStringLiteral("ok"));
        EXPECT_EQ(edit->text(), QStringLiteral("ok"));
    }
}

// A dialog that opens the next one as it closes leaves the keyboard with the one still open.
TEST(DialogFocus, NextModalDialogKeepsTheKeyboard)
{
    app();
    QWidget window;
    window.resize(400, 300);
    new ModalFocusReturn(&window);
    ASSERT_TRUE(showActive(window));
    bool secondWasActive = false;
    execDialog(&window, [&](QDialog& first) {
        first.accept();
        QDialog second(&window);
        QTimer::singleShot(0, &second, [&] {
            QApplication::setActiveWindow(nullptr);
            secondWasActive = QTest::qWaitFor([&] { return QApplication::activeWindow() == &second; }, 5000);
            second.accept();
        });
        second.exec();
    });
    EXPECT_TRUE(secondWasActive);
}

// A modal dialog opened from a window other than the main one (the adjustment dialog, which holds
// the input without being modal, opening its options dialog) gives the keyboard back to that
// window: the main window took it, and the adjustment dialog's fields got no more keys.
TEST(DialogFocus, TheWindowADialogWasOpenedFromTakesTheKeyboardBack)
{
    app();
    QWidget window;
    window.resize(400, 300);
    new ModalFocusReturn(&window);
    ASSERT_TRUE(showActive(window));
    QDialog holder(&window);
    holder.resize(200, 100);
    auto* edit = new QLineEdit(&holder);
    ASSERT_TRUE(showActive(holder));
    edit->setFocus();
    execDialog(edit, [](QDialog& d) { d.accept(); });
    QApplication::setActiveWindow(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &holder; }, 5000));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "keys would reach no widget";
    QTest::keyClicks(focus, QStringLiteral("ok"));
    EXPECT_EQ(edit->text(), QStringLiteral("ok"));
    // Once that window is gone, the main window takes the keyboard.
    holder.hide();
    execDialog(&holder, [](QDialog& d) { d.accept(); });
    QApplication::setActiveWindow(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
}

// The size, type and date columns fit their texts, and a narrow dialog grows so that they do.
TEST(DialogFocus, FileDialogColumnsFitTheirContents)
{
    app();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("photo.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(350000, 'x'));
    file.close();
    FileDialogColumns columns(nullptr);
    QFileDialog dialog(nullptr, QStringLiteral("Select file to open"), folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(420, 300);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(view);
    EXPECT_GT(dialog.width(), 420);
    QHeaderView* header = view->header();
    for (int i = 1; i < header->count(); ++i)
        EXPECT_EQ(header->sectionResizeMode(i), QHeaderView::ResizeToContents) << i;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 1; }, 10000));
    const QModelIndex size = view->model()->index(0, 1, view->rootIndex());
    const QString sizeText = size.data().toString();
    ASSERT_FALSE(sizeText.isEmpty());
    // Every column's text shows whole: the section is at least as wide as the text (the header
    // resizes its sections to the contents on a later event).
    const auto whole = [&] {
        for (int i = 1; i < header->count(); ++i) {
            const QString text = view->model()->index(0, i, view->rootIndex()).data().toString();
            if (header->sectionSize(i) < view->fontMetrics().horizontalAdvance(text))
                return false;
        }
        return true;
    };
    (void)QTest::qWaitFor(whole);
    for (int i = 1; i < header->count(); ++i) {
        const QString text = view->model()->index(0, i, view->rootIndex()).data().toString();
        EXPECT_GE(header->sectionSize(i), view->fontMetrics().horizontalAdvance(text)) << i << " " << text.toStdString();
    }
}
