// The main window in process: a file opened by a file-open event, the spot remover clicked on the
// image window, undo and redo back to the file's pixels and to the retouch, saving through the
// format manager, and the close question skipped for an unchanged document. The pixels are
// checked against QImage's reading of the files.

#include "main_window_fixture.h"

#include "app/OrvexApplication.h"
#include "app/PentimoreActionSet.h"
#include "app/PluginUI.h"
#include "formats/manager/FileDialogs.h"
#include "filters/retouch/Pentimore.h"
#include "restore/shared/RetouchValues.h"
#include "storage/DataChannel.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/ImageWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Orvex;

namespace {

constexpr int kW = 240, kH = 180;

// A smooth photo-like image with a dark spot at (120, 90).
QImage makePhoto()
{
    QImage img(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool spot = std::abs(x - 120) < 4 && std::abs(y - 90) < 4;
            img.setPixel(x, y, spot ? qRgb(10, 10, 12) : qRgb(90 + x / 4, 140 + (x + y) / 16, 60 + y / 3));
        }
    return img;
}

// 4000 x 3000 pixels of noise: PNG packs it badly, so writing and reading it take a while.
QImage slowPicture()
{
    constexpr int w = 4000, h = 3000;
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const quint32 v = (quint32(x) * 2654435761u) ^ (quint32(y) * 40503u * 2654435761u);
            img.setPixel(x, y, qRgb(v >> 24, v >> 16, v >> 8));
        }
    return img;
}

// The file-dialog hooks put back however a test that sets them ends, so that a failed step does
// not leave the later tests its hooks.
struct KeptDialogHooks
{
    Orvex::Document::FileFormat::FileDialogHooks kept = Orvex::Document::FileFormat::FileDialogHooks::current();
    ~KeptDialogHooks() { Orvex::Document::FileFormat::FileDialogHooks::current() = kept; }
};

using OrvexTest::changedPixels;

class MainWindow : public OrvexTest::MainWindowTest
{
protected:
    QImage photo() const override { return makePhoto(); }
    void open() { openFile(photoPath); }
    // The document saved to a new file and read back by QImage.
    QImage savedImage(const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(window->saveImageAs(path));
        waitFiles();
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }
    void clickSpot(bool waitForTheStep = true)
    {
        clickSpotRemover(120.5, 90.5);
        if (waitForTheStep) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->canUndo(); }, 30000));
        }
    }
};

} // namespace

TEST_F(MainWindow, OpensAFileShowsItsTitleAndSavesItUnchanged)
{
    EXPECT_FALSE(window->actions()->saveAction()->isEnabled());
    open();
    EXPECT_EQ(window->currentFilePath(), photoPath);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - photo.png (RGB/8, 240x180)")))
        << window->windowTitle().toStdString();
    EXPECT_TRUE(window->actions()->saveAction()->isEnabled());
    EXPECT_TRUE(window->actions()->runAction()->isEnabled());
    EXPECT_FALSE(window->canUndo());
    EXPECT_FALSE(window->shownImageRect().isEmpty());
    // nothing changed: no question, and the saved pixels are the file's
    EXPECT_TRUE(window->confirmCloseDocument());
    EXPECT_EQ(changedPixels(savedImage(QStringLiteral("same.png")), makePhoto()), 0);
}

// The title is filled in one pass: placeholders in a file's name stay as the name has them.
TEST_F(MainWindow, TheTitleShowsAFileNameWithPercentSignsAsItIs)
{
    for (const char* name : {"scan %5.png", "%6.png", "%1 %2.png", "100%.png"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(makePhoto().save(path, "PNG")) << name;
        openFile(path);
        ASSERT_EQ(window->currentFilePath(), path);
        const QString tail = QStringLiteral(" - %1 (RGB/8, 240x180)").arg(QString::fromLatin1(name));
        EXPECT_TRUE(window->windowTitle().endsWith(tail)) << window->windowTitle().toStdString();
    }
}

TEST_F(MainWindow, SpotClickThenUndoAndRedoThroughTheWindow)
{
    open();
    const QImage original = makePhoto();
    clickSpot();
    const QImage retouched = savedImage(QStringLiteral("retouched.png"));
    const int changed = changedPixels(retouched, original);
    EXPECT_GT(changed, 0);
    // only around the click, and the dark spot is gone
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (std::abs(x - 120) > 40 || std::abs(y - 90) > 40) {
                ASSERT_EQ(retouched.pixel(x, y), original.pixel(x, y)) << x << "," << y;
            }
    EXPECT_GT(qRed(retouched.pixel(120, 90)), 60);

    window->doUndo();
    EXPECT_FALSE(window->canUndo());
    EXPECT_TRUE(window->canRedo());
    EXPECT_EQ(changedPixels(savedImage(QStringLiteral("undone.png")), original), 0);
    window->doRedo();
    EXPECT_TRUE(window->canUndo());
    EXPECT_EQ(changedPixels(savedImage(QStringLiteral("redone.png")), retouched), 0);
}

// A save asked for right after a click holds its retouch: the click's job has not begun its
// transaction when the save starts (the job's start reaches this thread only as an event).
TEST_F(MainWindow, SaveRightAfterAClickHoldsTheRetouch)
{
    open();
    clickSpot(false);
    const QImage saved = savedImage(QStringLiteral("at-once.png"));
    EXPECT_TRUE(window->canUndo());
    EXPECT_GT(changedPixels(saved, makePhoto()), 0);
    EXPECT_GT(qRed(saved.pixel(120, 90)), 60) << "the dark spot is gone";
}

TEST_F(MainWindow, TheOpenAndSaveKeysAreTheActionsOfTheWindow)
{
    EXPECT_EQ(window->actions()->saveAction()->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_TRUE(window->QWidget::actions().contains(window->actions()->saveAction()));
    EXPECT_TRUE(window->QWidget::actions().contains(window->actions()->openAction()));
}

// Dropping one supported file opens it; two files, a non-file URL or an unknown type are refused.
TEST_F(MainWindow, DropsOpenOneSupportedFileOnly)
{
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile(text).open(QIODevice::WriteOnly);
    const struct
    {
        QList<QUrl> urls;
        bool accepted;
    } cases[] = {
        {{QUrl::fromLocalFile(photoPath), QUrl::fromLocalFile(photoPath)}, false},
        {{QUrl(QStringLiteral("https://example.org/photo.png"))}, false},
        {{QUrl::fromLocalFile(text)}, false},
        {{QUrl::fromLocalFile(photoPath)}, true},
    };
    for (const auto& c : cases) {
        QMimeData data;
        data.setUrls(c.urls);
        // Qt hands moves and drops to the widget that took the enter
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &move);
        EXPECT_EQ(move.isAccepted(), c.accepted) << c.urls.front().toString().toStdString();
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        if (!c.accepted) {
            EXPECT_FALSE(window->isLoading() || window->workSpace().GetDocument());
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(window->workSpace().GetDocument()); }, 20000));
    waitFiles();
    EXPECT_EQ(window->currentFilePath(), photoPath);
}

// A file dropped while a save runs opens once the save has ended: loaded at once, it ran beside
// the save on the format manager and the progress record the two share. The save writes the
// whole picture, and the dropped file's retouch still counts as unsaved.
TEST_F(MainWindow, AFileDroppedDuringASaveOpensOnceTheSaveHasEnded)
{
    // the drop meets the save of this picture still running
    const QImage slow = slowPicture();
    const QString large = dir.filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(slow.save(large));
    openFile(large);
    bool overlapped = false;
    QObject::connect(window->loadThread(), &QThread::started, window->loadThread(),
                     [&] { overlapped = overlapped || window->saveThread()->isRunning(); }, Qt::DirectConnection);

    const QString copy = dir.filePath(QStringLiteral("large-copy.png"));
    ASSERT_TRUE(window->saveImageAs(copy));
    ASSERT_TRUE(window->saveThread()->isRunning());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(photoPath)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    QDragMoveEvent move(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &move);
    ASSERT_TRUE(move.isAccepted()) << "the window takes drops while it saves";
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->currentFilePath() == photoPath && !window->isLoading(); }, 30000));
    clickSpot();
    waitFiles();
    EXPECT_FALSE(overlapped) << "the load ran beside the save";
    EXPECT_EQ(changedPixels(QImage(copy).convertToFormat(QImage::Format_RGB32), slow), 0);
    EXPECT_TRUE(window->workSpace().IsModified()) << "the retouch of the dropped file is taken as saved";
}

// The Save keys while another file loads do nothing, as Open does then: the save would have
// run beside the load, and its dialog would have stood over the old picture while the new one
// took its place under it.
TEST_F(MainWindow, SaveAskedForWhileAFileLoadsDoesNothing)
{
    using Orvex::Document::FileFormat::FileDialogHooks;
    const KeptDialogHooks restore;
    int asked = 0;
    FileDialogHooks::current().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        ++asked;
        return QString();
    };
    // the keys meet the load of this picture still running
    const QImage slow = slowPicture();
    const QString large = dir.filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(slow.save(large));
    open();
    ASSERT_TRUE(window->actions()->saveAction()->isEnabled());

    QCoreApplication::postEvent(window.get(), new QFileOpenEvent(large));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->loadThread()->isRunning(); }, 20000));
    window->actions()->saveAction()->trigger();
    EXPECT_EQ(asked, 0) << "the save dialog came up during the load";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->currentFilePath() == large; }, 30000));
    waitFiles();
    EXPECT_FALSE(window->workSpace().IsModified());
}

// The window's geometry outlives it in the application's settings.
TEST_F(MainWindow, GeometryIsRestoredByTheNextWindow)
{
    window->resize(910, 650);
    QCoreApplication::processEvents();
    window.reset();
    window = std::make_unique<PluginUI>();
    EXPECT_EQ(window->size(), QSize(910, 650));
}

// Closing a changed document asks first: Cancel keeps the window, "Don't save" lets it close.
TEST_F(MainWindow, ClosingAChangedDocumentAsksFirst)
{
    open();
    clickSpot();
    ASSERT_TRUE(window->workSpace().IsModified());
    const struct
    {
        const char* button;
        bool closes;
    } cases[] = {{"Cancel", false}, {"&Don't save", true}};
    for (const auto& c : cases) {
        int asked = 0;
        // the question may take a while to show on a slow machine: look until it is answered
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != window.get())
                    for (QPushButton* b : w->findChildren<QPushButton*>())
                        if (b->text() == QLatin1String(c.button)) {
                            ++asked;
                            answer.stop();
                            b->click();
                            return;
                        }
        });
        answer.start(50);
        const bool closed = window->close();
        answer.stop();
        EXPECT_EQ(asked, 1) << c.button;
        EXPECT_EQ(closed, c.closes) << c.button;
    }
}

// Saving when asked on close or before opening another file: a save that fails (here the
// target is a folder, so the finished file cannot take its place) keeps the window, the document
// and its changes, after saying why; the photo on disk stays as it was.
TEST_F(MainWindow, ASaveThatFailsWhenAskedKeepsTheChangedDocument)
{
    using Orvex::Document::FileFormat::FileDialogHooks;
    const KeptDialogHooks restore;
    const QString taken = dir.filePath(QStringLiteral("taken.png"));
    ASSERT_TRUE(QDir().mkpath(taken));
    FileDialogHooks::current().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return taken;
    };
    FileDialogHooks::current().runOptions = [](QWidget*, QWidget*) { return true; };
    const QString other = dir.filePath(QStringLiteral("other.png"));
    ASSERT_TRUE(makePhoto().mirrored(true, false).save(other));
    QFile original(photoPath);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray photoBytes = original.readAll();
    original.close();

    open();
    clickSpot();
    ASSERT_TRUE(window->workSpace().IsModified());
    for (const char* way : {"close", "open another"}) {
        int asked = 0;
        QStringList shown;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w == window.get())
                    continue;
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    shown << box->text();
                    box->button(QMessageBox::Ok)->click();
                    return;
                }
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->text() == QLatin1String("&Save")) {
                        ++asked;
                        b->click();
                        return;
                    }
            }
        });
        answer.start(50);
        bool closed = false;
        if (QLatin1String(way) == QLatin1String("close")) {
            closed = window->close();
        } else {
            QCoreApplication::postEvent(window.get(), new QFileOpenEvent(other));
            EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1 && shown.size() == 1 && !window->isLoading(); }, 30000));
            waitFiles();
        }
        answer.stop();
        EXPECT_EQ(asked, 1) << way;
        EXPECT_FALSE(closed) << way;
        ASSERT_EQ(shown.size(), 1) << way << ": the failure is told";
        EXPECT_FALSE(shown.front().isEmpty()) << way;
        EXPECT_TRUE(window->workSpace().IsModified()) << way;
        EXPECT_EQ(QFileInfo(window->windowTitle()).fileName().contains(QStringLiteral("other")), false) << way;
        EXPECT_TRUE(window->canUndo()) << way << ": the retouch is still there";
        EXPECT_TRUE(QFileInfo(taken).isDir()) << way;
    }
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), photoBytes);
}

// Run asked for again while a run is going is refused, and the first run stays marked as going
// until it ends (the refusal unmarked it, so the run's end was never taken as such).
TEST_F(MainWindow, RunAskedForDuringARunKeepsTheRunMarked)
{
    // a photo large enough for a run that lasts over several turns of the event loop
    const QImage big = OrvexTest::largePhoto();
    const int w = big.width(), h = big.height();
    photoPath = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(big.save(photoPath));
    open();
    Document::Filters::Pentimore& filter = window->retouchFilter();
    DataStorage::DataChannel marks(ISize(w, h), DataStorage::ChannelU8);
    const uint8_t one = Document::Filters::kStrokeSelection;
    marks.fillRect(IRect(200, 150, 1000, 750), &one);
    ASSERT_TRUE(filter.setStrokeMap(marks));
    QAction* run = window->actions()->runAction();
    run->trigger();
    EXPECT_TRUE(run->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return filter.inTransaction(); }, 30000));
    run->trigger();
    EXPECT_TRUE(run->isChecked()) << "a run is still going";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run->isChecked(); }, 120000)) << "the run's end unmarks it";
    EXPECT_FALSE(filter.inTransaction());
    EXPECT_TRUE(window->canUndo());
}

// A CMYK file opened over an RGB one is shown: the view's grid moves on to texture entries that
// its other grids already share (the editor crashed there).
TEST_F(MainWindow, OpensACmykFileOverAnRgbOne)
{
    open();
    const QString cmyk = QStringLiteral(ORVEX_TESTDATA_DIR "/jpeg/made/cmyk-app14.jpg");
    ASSERT_TRUE(QFileInfo::exists(cmyk)) << cmyk.toStdString();
    window->openImage(cmyk);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->currentFilePath() == cmyk; }, 20000));
    waitFiles();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->workSpace().GetDocument(); }, 20000));
    EXPECT_EQ(window->workSpace().GetDocument()->GetChannelSet() & 0xFFEu, 0x1E0u);
    EXPECT_TRUE(window->windowTitle().contains(QLatin1String("CMYK/8"))) << window->windowTitle().toStdString();
}
