// The window's commands while another file loads: the top bar is off, but some actions keep their
// keys. A command that would act on the picture the load is about to replace does nothing then,
// as a second Open does; the load finishes and the new file is the window's, untouched.
//
// The load is held deterministically: the test waits for the load thread itself, so the file is
// read but its finish, queued to the window, has not run; no event is handled in between.

#include "main_window_fixture.h"

#include "app/PentimoreActionSet.h"
#include "app/ShortcutList.h"
#include "formats/manager/FileDialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Orvex;

namespace {

QImage nextPicture()
{
    QImage img(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x * 5) % 256, (y * 3) % 256, (x ^ y) % 256));
    return img;
}

class ActionsDuringALoad : public OrvexTest::WindowKeysTest
{
protected:
    void SetUp() override
    {
        OrvexTest::WindowKeysTest::SetUp();
        nextPath = dir.filePath(QStringLiteral("next.png"));
        ASSERT_TRUE(nextPicture().save(nextPath));
    }
    // The next file read by the load thread, its finish not yet handled.
    void holdLoad()
    {
        window->openImage(nextPath);
        ASSERT_TRUE(window->isLoading());
        ASSERT_TRUE(window->loadThread()->wait(60000));
        ASSERT_FALSE(window->serviceTopPanel->isEnabled());
    }
    QString nextPath;
};

struct sLoadCase
{
    const char* what;
    const char* keys; // portable text
    // the object whose signal means the command itself ran; null for commands whose action stays live
    std::function<QObject*(PluginUI&)> source;
    const char* signal;
};

const sLoadCase kCases[] = {
    {"Run", "Ctrl+R", nullptr, nullptr},
    {"Print", "Ctrl+P", nullptr, nullptr},
    {"Save", "Ctrl+S", nullptr, nullptr},
    {"Open", "Ctrl+O", nullptr, nullptr},
    {"Undo", "Ctrl+Z", [](PluginUI& w) -> QObject* { return w.btnUndo; },
     SIGNAL(clicked(bool))},
    {"Redo", "Ctrl+Y", [](PluginUI& w) -> QObject* { return w.btnRedo; },
     SIGNAL(clicked(bool))},
    {"Levels", "Ctrl+L",
     [](PluginUI& w) { return w.findChild<QAction*>(QStringLiteral("actionLevels")); }, SIGNAL(triggered(bool))},
    {"Curves", "Ctrl+M",
     [](PluginUI& w) { return w.findChild<QAction*>(QStringLiteral("actionCurves")); }, SIGNAL(triggered(bool))},
    {"Layer Effects", "Ctrl+Shift+E",
     [](PluginUI&) -> QObject* { return shortcutList().find("Layer Effects")->action; }, SIGNAL(triggered(bool))},
};

} // namespace

TEST_F(ActionsDuringALoad, CommandsOnTheOldPictureDoNothing)
{
    for (const sLoadCase& c : kCases) {
        SCOPED_TRACE(c.what);
        if (window->currentFilePath() != photoPath)
            openForRetouch(photoPath);
        opened.clear();
        holdLoad();
        std::unique_ptr<QSignalSpy> ran;
        if (c.source) {
            QObject* source = c.source(*window);
            ASSERT_NE(source, nullptr);
            ran = std::make_unique<QSignalSpy>(source, c.signal);
        }
        press(QKeySequence(QString::fromLatin1(c.keys), QKeySequence::PortableText));
        EXPECT_FALSE(running()) << "a run started on the picture being replaced";
        if (ran) {
            EXPECT_EQ(ran->count(), 0);
        }
        waitFiles();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->currentFilePath().toStdString(), nextPath.toStdString());
        EXPECT_FALSE(running());
        EXPECT_EQ(window->workSpace().GetBusyState(), 0);
        EXPECT_TRUE(window->printPanel() == nullptr || window->stackedParams->currentWidget() != window->printPanel())
            << "the print page came up over the new picture";
        EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(window->workSpace().IsModified()) << "the new file came in changed";
        EXPECT_TRUE(window->serviceTopPanel->isEnabled());
        if (window->printPanel() && window->stackedParams->currentWidget() == window->printPanel())
            QMetaObject::invokeMethod(window.get(), "my_PrintDlg_closed", Qt::DirectConnection);
    }
}

// Saving under a given name while a load runs writes nothing: the picture it would write is the
// one being replaced, under a name the user takes for the new file's.
TEST_F(ActionsDuringALoad, SaveUnderANameWritesNothing)
{
    holdLoad();
    const QString target = dir.filePath(QStringLiteral("copy.png"));
    EXPECT_FALSE(window->saveImageAs(target));
    waitFiles();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(window->currentFilePath().toStdString(), nextPath.toStdString());
    EXPECT_FALSE(window->workSpace().IsModified());
}

// A file the system asks to open while the open dialog is up is named as soon as that Open ends,
// even cancelled, and not by a later load it has nothing to do with.
TEST_F(ActionsDuringALoad, AnOpenRequestDuringACancelledOpenIsNamedAtOnce)
{
    using Document::FileFormat::FileDialogHooks;
    struct Restore
    {
        FileDialogHooks kept = FileDialogHooks::current();
        ~Restore() { FileDialogHooks::current() = kept; }
    } restore;
    FileDialogHooks::current().openFiles = [&](QWidget*, const QString&, const QString&, const QString&, bool) {
        QFileOpenEvent request(nextPath);
        QCoreApplication::sendEvent(window.get(), &request);
        return QStringList();
    };
    window->openImage(QString());
    EXPECT_FALSE(window->isLoading());
    EXPECT_EQ(opened.join(QLatin1Char(' ')).toStdString(), "QMessageBox") << "the request was not named";
    FileDialogHooks::current() = restore.kept;
    opened.clear();
    openFile(nextPath);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty()) << "a later load named the old request: " << opened.join(QLatin1Char(' ')).toStdString();
}
