#pragma once
// The main window in process for the tests that drive it: a window shown offscreen, files opened
// by file-open events, spot remover clicks on the image window, and pixels compared colour by
// colour.

#include "app_test_support.h"

#include "app/PentimoreActionSet.h"
#include "app/PluginUI.h"
#include "filters/retouch/Pentimore.h"
#include "restore/shared/RetouchValues.h"
#include "storage/DataChannel.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/ImageWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileOpenEvent>
#include <QImage>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace OrvexTest {

// The pixels whose colour differs (alpha aside); -1 for images of different sizes.
inline int changedPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
}

// A busy 1200 x 900 picture: an area run over most of it lasts over many turns of the event loop.
inline QImage largePhoto()
{
    constexpr int w = 1200, h = 900;
    QImage big(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            big.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * x / 97 + y) % 256, (x + y * y / 53) % 256));
    return big;
}

class MainWindowTest : public ::testing::Test
{
protected:
    // The picture saved as photoPath before each test.
    virtual QImage photo() const = 0;

    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(dir.isValid());
        photoPath = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(photo().save(photoPath));
        window = std::make_unique<Orvex::PluginUI>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        waitFiles();
        window.reset();
        // A window that closed asked the application to quit; with no loop running the request
        // stays, and every dialog of the tests after it would end at once, unanswered. A loop
        // of the application's own, ended straight away, takes it back.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
    void waitFiles()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !window->isLoading() && !window->isSaving() && !window->loadThread()->isRunning(); }, 20000));
    }
    // The file opened as the system's file-open event asks; waits until it is the window's.
    void openFile(const QString& path)
    {
        QCoreApplication::postEvent(window.get(), new QFileOpenEvent(path));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->workSpace().GetDocument() && window->currentFilePath() == path; }, 20000));
        waitFiles();
    }
    // The file opened, and the retouching filter at work on it.
    void openForRetouch(const QString& path)
    {
        openFile(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->workSpace().GetFilter().get() != nullptr; }, 20000));
    }
    // The spot remover chosen and clicked at an image position; its job runs on.
    void clickSpotRemover(double x, double y)
    {
        Orvex::Document::Filters::ToolEntry* spot = window->retouchFilter().toolEntryById(9);
        ASSERT_TRUE(spot && spot->action);
        if (!spot->action->isChecked())
            spot->action->trigger();
        Orvex::DataView::ImageWindow* w = window->imageWindow();
        const Orvex::DPoint v = w->imageToViewport(Orvex::DPoint(x, y));
        const Orvex::IRect& area = w->mainViewport()->area();
        const QPoint p(int(std::floor(v.x)) + area.left, int(std::floor(v.y)) + area.top);
        QTest::mousePress(w->gpuWidget(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(w->gpuWidget(), Qt::LeftButton, Qt::NoModifier, p);
    }

    // The open document's strokes: rect marked for an area run, nothing else.
    void markForRun(const Orvex::IRect& rect)
    {
        const Orvex::ISize size = window->workSpace().GetDocument()->GetSize();
        Orvex::DataStorage::DataChannel marks(size, Orvex::DataStorage::ChannelU8);
        const uint8_t selected = Orvex::Document::Filters::kStrokeSelection;
        marks.fillRect(rect, &selected);
        ASSERT_TRUE(window->retouchFilter().setStrokeMap(marks));
    }

    QTemporaryDir dir;
    QString photoPath;
    std::unique_ptr<Orvex::PluginUI> window;
};

// The large photo open for retouching in the active window, for tests that press the window's
// keys. Whatever a key opens is closed again and noted, so that a key that should do nothing
// fails the test instead of holding it.
class WindowKeysTest : public MainWindowTest
{
protected:
    QImage photo() const override { return largePhoto(); }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        openForRetouch(photoPath);
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QObject::connect(&closer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                    opened << QString::fromLatin1(d->metaObject()->className());
                    d->reject();
                }
        });
        closer.start(20);
    }
    void TearDown() override
    {
        QMetaObject::invokeMethod(window.get(), "OnStopActionTriggered", Qt::DirectConnection, Q_ARG(bool, true));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !running() && window->workSpace().GetBusyState() == 0; }, 60000));
        closer.stop();
        MainWindowTest::TearDown();
    }
    bool running() const { return window->actions()->runAction()->isChecked(); }
    void press(int combination)
    {
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window.get(), Qt::Key(combination & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(combination & Qt::KeyboardModifierMask));
    }
    void press(const QKeySequence& keys)
    {
        QApplication::setActiveWindow(window.get());
        QTest::keySequence(window.get(), keys);
    }

    QTimer closer;
    QStringList opened;
};

} // namespace OrvexTest
