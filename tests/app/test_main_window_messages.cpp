// What the main window tells the user about files: a JPEG that ends early is named as incomplete
// right after it opens (a whole one is not), and file-open requests that meet a running load are
// named when it ends rather than dropped without a word.

#include "app_test_support.h"
#include "modal_answer.h"

#include "app/OrvexApplication.h"
#include "app/PluginUI.h"
#include "formats/manager/FileFormatManager.h"
#include "document/data/DocumentData.h"
#include "document/workspace/WorkSpace.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileOpenEvent>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Orvex;

namespace {

class MainWindowMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OrvexTest::testApplication();
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<PluginUI>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        waitLoad();
        window.reset();
    }
    void waitLoad()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !window->isLoading() && !window->loadThread()->isRunning(); }, 30000));
        QCoreApplication::processEvents();
    }
    // A photo-like JPEG written by Qt's own writer; `keep` < 1 cuts the file to that share.
    QString jpeg(const char* name, double keep)
    {
        QImage img(640, 480, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255));
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(img.save(path, "JPEG", 90));
        if (keep < 1) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            EXPECT_TRUE(f.resize(qint64(f.size() * keep)));
        }
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<PluginUI> window;
};

TEST_F(MainWindowMessages, AJpegThatEndsEarlyIsNamedIncomplete)
{
    const struct
    {
        const char* name;
        double keep;
        bool warned;
    } cases[] = {{"whole.jpg", 1.0, false}, {"half.jpg", 0.5, true}, {"most.jpg", 0.9, true}};
    for (const auto& c : cases) {
        const QString path = jpeg(c.name, c.keep);
        OrvexTest::ModalLog log;
        if (c.warned)
            OrvexTest::closeNextMessageBox(log);
        window->openImage(path);
        waitLoad();
        if (c.warned) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !log.texts.isEmpty(); }, 30000)) << c.name;
        }
        ASSERT_TRUE(window->workSpace().GetDocument()) << c.name << " still opens";
        EXPECT_EQ(window->workSpace().GetDocument()->GetSize().width, 640) << c.name;
        EXPECT_EQ(log.texts.size(), c.warned ? 1 : 0) << c.name;
        if (!log.texts.isEmpty()) {
            EXPECT_TRUE(log.texts[0].contains(QLatin1String(c.name))) << log.texts[0].toStdString();
            EXPECT_TRUE(log.texts[0].contains(QLatin1String("incomplete"))) << log.texts[0].toStdString();
        }
    }
}

TEST_F(MainWindowMessages, OpenRequestsDuringALoadAreNamed)
{
    QStringList files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        files << jpeg(name, 1.0);
    OrvexTest::ModalLog log;
    OrvexTest::closeNextMessageBox(log);
    for (const QString& f : files)
        QCoreApplication::postEvent(window.get(), new QFileOpenEvent(f));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.texts.isEmpty(); }, 30000));
    waitLoad();
    EXPECT_EQ(window->currentFilePath(), files[0]);
    const QString& text = log.texts[0];
    EXPECT_FALSE(text.contains(files[0])) << text.toStdString();
    EXPECT_TRUE(text.contains(files[1]) && text.contains(files[2])) << text.toStdString();
    // a later request opens as usual
    window->openImage(files[2]);
    waitLoad();
    EXPECT_EQ(window->currentFilePath(), files[2]);
}

// A hundred requests at once (a selection dropped on a file manager's icon): the box names the
// first ones and counts the rest, so that it fits the screen with its button.
TEST_F(MainWindowMessages, AHundredRequestsGiveABoxThatFitsTheScreen)
{
    QStringList files;
    for (int i = 0; i < 100; ++i)
        files << jpeg(qPrintable(QStringLiteral("f%1.jpg").arg(i, 3, 10, QLatin1Char('0'))), 1.0);
    QString text;
    int height = 0, screenHeight = 0;
    OrvexTest::answerNextModal([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            text = box->text();
            height = box->sizeHint().height();
            screenHeight = box->screen()->availableGeometry().height();
        }
        w->close();
    });
    for (const QString& f : files)
        QCoreApplication::postEvent(window.get(), new QFileOpenEvent(f));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 60000));
    waitLoad();
    EXPECT_EQ(window->currentFilePath(), files[0]);
    EXPECT_LE(height, screenHeight) << text.toStdString();
    // the first ten not opened are named, the other 89 counted
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(text.contains(files[i])) << files[i].toStdString();
    EXPECT_FALSE(text.contains(files[11])) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(" 89 "))) << text.toStdString();
}

} // namespace

// A load or save that fails is told, also when the format gave no reason: an empty reason showed
// no box after a load (nothing seemed to happen) and an empty box after a save.
TEST_F(MainWindowMessages, AFailureWithoutAReasonIsStillTold)
{
    const QString path = dir.filePath(QStringLiteral("gone.png"));
    const struct
    {
        const char* name;
        bool load;
        const char* reason;
        const char* shown;
    } cases[] = {{"load, no reason", true, "", "Error loading from file"},
                 {"load, the format's reason", true, "Bad File Format", "Bad File Format"},
                 {"save, no reason", false, "", "Error saving to file"},
                 {"save, the format's reason", false, "Write error!", "Write error!"}};
    // outlives a case whose box never came: its answer may still meet a later box
    static OrvexTest::ModalLog log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.texts.clear();
        OrvexTest::closeNextMessageBox(log);
        window->formatManager()->SetLastError(QString::fromLatin1(c.reason));
        if (c.load) {
            window->loadThread()->path = path;
            window->loadThread()->result = false;
            ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "loadFinishEvent"));
        } else {
            window->saveThread()->result = false;
            ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "saveFinishEvent"));
        }
        if (!QTest::qWaitFor([&] { return !log.texts.isEmpty(); }, 10000)) {
            ADD_FAILURE() << "no message at all";
            continue;
        }
        EXPECT_TRUE(log.texts[0].contains(QLatin1String(c.shown))) << log.texts[0].toStdString();
        if (c.load && !*c.reason) {
            EXPECT_TRUE(log.texts[0].contains(path)) << log.texts[0].toStdString();
        }
    }
}
