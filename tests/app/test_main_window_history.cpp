// The history as the window's user walks it: retouches past the retouching filter's step limit,
// undo and redo across a save, a reopen, a mode switch, a crop kept or given up, an adjustment
// layer kept or cancelled and an area run, a new branch, an undo asked for while a click's job
// runs, a run stopped half way and jumps to far steps. Every state is compared with the pixels
// the document held at that step, read back by QImage from saved files; the top bar's buttons
// follow the position.

#include "main_window_fixture.h"

#include "app/PentimoreActionSet.h"
#include "app/PluginUI.h"
#include "document/undo/UndoRedoTree.h"
#include "filters/crop/CropEditor.h"
#include "filters/retouch/Pentimore.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTest>
#include <QTimer>

using namespace Orvex;

namespace {

constexpr int kW = 240, kH = 180;
constexpr int kCols = 8, kRows = 5;

QPoint spotAt(int k)
{
    return QPoint(20 + (k % kCols) * 28, 20 + (k / kCols) * 34);
}

// A smooth image with a grid of dark spots, one for each retouch.
QImage makePhoto()
{
    QImage img(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            img.setPixel(x, y, qRgb(90 + x / 4, 140 + (x + y) / 16, 60 + y / 3));
    for (int k = 0; k < kCols * kRows; ++k) {
        const QPoint c = spotAt(k);
        for (int y = c.y() - 3; y <= c.y() + 3; ++y)
            for (int x = c.x() - 3; x <= c.x() + 3; ++x)
                img.setPixel(x, y, qRgb(10, 10, 12));
    }
    return img;
}

using OrvexTest::changedPixels;

class History : public OrvexTest::MainWindowTest
{
protected:
    QImage photo() const override { return makePhoto(); }
    void open(const QString& path) { openForRetouch(path); }
    // The document's pixels, saved to a new file and read back by QImage.
    QImage pixels()
    {
        const QString path = dir.filePath(QStringLiteral("state-%1.png").arg(saves++));
        EXPECT_TRUE(window->saveImageAs(path));
        waitFiles();
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }
    // One undo (or redo) for each picture, each leaving the document with that picture's pixels.
    void walk(bool undo, std::initializer_list<const QImage*> states)
    {
        for (const QImage* state : states) {
            undo ? window->doUndo() : window->doRedo();
            EXPECT_EQ(changedPixels(pixels(), *state), 0) << (undo ? "undo " : "redo ") << saves;
        }
    }
    Document::UndoRedo* node() { return window->workSpace().GetUndoTree().CurrentNode(); }
    // A click of the spot remover on spot k; its job runs on.
    void press(int k) { clickSpotRemover(spotAt(k).x() + 0.5, spotAt(k).y() + 0.5); }
    // One click and its step.
    void click(int k)
    {
        const Document::DocumentData* before = window->workSpace().GetDocument().get();
        press(k);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window->workSpace().GetDocument().get() != before && !window->workSpace().InTransaction() &&
                       window->workSpace().GetBusyState() == 0;
            },
            30000));
    }

    // The crop editor opened and ended with OK or Cancel; the retouching works again after it.
    void cropWith(bool ok)
    {
        window->onCropToolClicked();
        Document::Filters::CropEditor* crop = window->cropEditor();
        ASSERT_NE(crop, nullptr);
        ok ? crop->OnOk() : crop->OnCancel();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window->cropEditor() == nullptr && window->workSpace().GetBusyState() == 0 &&
                       window->workSpace().GetFilter().get() == &window->retouchFilter();
            },
            20000));
    }

    // A new adjustment layer through its dialog, answered with OK or Cancel.
    void addAdjustmentLayer(bool ok)
    {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w))
                    if (d->isVisible()) {
                        answer.stop();
                        ok ? d->accept() : d->reject();
                    }
        });
        answer.start(50);
        QAction* posterize = window->findChild<QAction*>(QStringLiteral("actionPosterize"));
        ASSERT_NE(posterize, nullptr);
        posterize->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->workSpace().GetBusyState() == 0; }, 20000));
    }

    int saves = 0;
};

} // namespace

TEST_F(History, ManyRetouchesPastTheLimitUndoAndRedoExactly)
{
    open(photoPath);
    std::vector<QImage> states{pixels()};
    ASSERT_EQ(changedPixels(states[0], makePhoto()), 0);
    const int clicks = 30;
    for (int k = 0; k < clicks; ++k) {
        click(k);
        states.push_back(pixels());
        ASSERT_GT(changedPixels(states[size_t(k + 1)], states[size_t(k)]), 0) << k;
    }
    EXPECT_LE(int(node()->steps.size()), 25);
    int at = clicks;
    int undos = 0;
    while (window->canUndo() && undos < 100) {
        window->doUndo();
        ++undos;
        const int active = node()->active;
        const int expected = active < 0 ? 0 : clicks - (int(node()->steps.size()) - 1 - active);
        EXPECT_EQ(changedPixels(pixels(), states[size_t(expected)]), 0) << undos;
        EXPECT_EQ(window->btnUndo->isEnabled(), window->canUndo());
        EXPECT_TRUE(window->btnRedo->isEnabled());
        at = expected;
    }
    EXPECT_EQ(at, 0);
    EXPECT_FALSE(window->workSpace().IsModified());
    int redos = 0;
    while (window->canRedo() && redos < 100) {
        window->doRedo();
        ++redos;
    }
    EXPECT_EQ(changedPixels(pixels(), states.back()), 0);
    EXPECT_EQ(undos, redos);
}

TEST_F(History, UndoAcrossASaveAndAReopen)
{
    open(photoPath);
    const QImage original = pixels();
    click(0);
    click(1);
    const QString saved = dir.filePath(QStringLiteral("two.png"));
    ASSERT_TRUE(window->saveImageAs(saved));
    waitFiles();
    const QImage two = QImage(saved).convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(window->workSpace().IsModified());
    window->doUndo();
    EXPECT_TRUE(window->workSpace().IsModified());
    walk(true, {&original});
    window->doRedo();
    walk(false, {&two});
    EXPECT_FALSE(window->workSpace().IsModified());

    open(saved);
    EXPECT_FALSE(window->canUndo());
    EXPECT_FALSE(window->canRedo());
    click(2);
    window->doUndo();
    EXPECT_EQ(changedPixels(pixels(), two), 0);
    EXPECT_FALSE(window->canUndo());
}

TEST_F(History, UndoAcrossAModeSwitch)
{
    open(photoPath);
    const QImage original = pixels();
    click(0);
    const QImage one = pixels();
    window->setExpressMode(!window->isExpress());
    click(1);
    window->setExpressMode(!window->isExpress());
    walk(true, {&one, &original});
    EXPECT_FALSE(window->canUndo());
    walk(false, {&one});
}

TEST_F(History, UndoRightAfterAClickWhileItsJobRuns)
{
    open(photoPath);
    const QImage original = pixels();
    press(3);
    // the undo waits for the click's step and takes it back
    window->doUndo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->workSpace().GetBusyState() == 0; }, 30000));
    EXPECT_EQ(changedPixels(pixels(), original), 0);
    EXPECT_FALSE(window->canUndo());
    ASSERT_TRUE(window->canRedo());
    window->doRedo();
    EXPECT_GT(changedPixels(pixels(), original), 0);
}

TEST_F(History, UndoAcrossACrop)
{
    open(photoPath);
    const QImage original = pixels();
    click(0);
    const QImage one = pixels();
    cropWith(true);
    const QImage cropped = pixels();
    ASSERT_LT(cropped.width(), kW);
    click(2);
    const QImage after = pixels();
    // back through the retouching group after the crop, the crop, and the group before it
    walk(true, {&cropped, &one, &original});
    EXPECT_FALSE(window->canUndo());
    int redos = 0;
    while (window->canRedo() && redos < 10) {
        window->doRedo();
        ++redos;
    }
    EXPECT_EQ(changedPixels(pixels(), after), 0);
}

TEST_F(History, UndoAnAdjustmentLayer)
{
    open(photoPath);
    const QImage original = pixels();
    click(0);
    const QImage one = pixels();
    addAdjustmentLayer(true);
    const QImage adjusted = pixels();
    EXPECT_GT(changedPixels(adjusted, one), 0);
    walk(true, {&one, &original});
    walk(false, {&one, &adjusted});
}

// Cancel takes the new layer back and leaves the retouch undone before it to be redone.
TEST_F(History, ACancelledAdjustmentLayerKeepsTheRedo)
{
    open(photoPath);
    const QImage original = pixels();
    click(0);
    const QImage one = pixels();
    click(1);
    const QImage two = pixels();
    walk(true, {&one});
    addAdjustmentLayer(false);
    EXPECT_EQ(changedPixels(pixels(), one), 0);
    ASSERT_TRUE(window->canRedo());
    EXPECT_TRUE(window->btnRedo->isEnabled());
    walk(false, {&two});
    EXPECT_FALSE(window->canRedo());
    walk(true, {&one, &original});
}

TEST_F(History, UndoAnAreaRunAndABranch)
{
    open(photoPath);
    const QImage original = pixels();
    click(0);
    const QImage one = pixels();
    markForRun(IRect(100, 40, 130, 70));
    QAction* run = window->actions()->runAction();
    run->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run->isChecked() && window->workSpace().GetBusyState() == 0; }, 60000));
    const QImage ran = pixels();
    EXPECT_GT(changedPixels(ran, one), 0);
    walk(true, {&one});
    walk(false, {&ran});
    walk(true, {&one});
    // a new step after undo drops the redo branch
    click(5);
    const QImage five = pixels();
    EXPECT_FALSE(window->canRedo());
    walk(true, {&one});
    walk(false, {&five});
    EXPECT_FALSE(window->canRedo());
    while (window->canUndo())
        window->doUndo();
    EXPECT_EQ(changedPixels(pixels(), original), 0);
}

TEST_F(History, ARunStoppedHalfWayLeavesTheHistoryAsItWas)
{
    photoPath = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(OrvexTest::largePhoto().save(photoPath));
    open(photoPath);
    Document::Filters::Pentimore& filter = window->retouchFilter();
    markForRun(IRect(200, 150, 1000, 750));
    const Document::DocumentData* before = window->workSpace().GetDocument().get();
    const size_t steps = node()->steps.size();
    const int active = node()->active;
    const QImage marked = pixels();
    QAction* run = window->actions()->runAction();
    run->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return filter.inTransaction(); }, 30000));
    EXPECT_FALSE(window->canUndo());
    QMetaObject::invokeMethod(window.get(), "OnStopActionTriggered", Qt::DirectConnection, Q_ARG(bool, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run->isChecked() && window->workSpace().GetBusyState() == 0; }, 60000));
    EXPECT_EQ(window->workSpace().GetDocument().get(), before);
    EXPECT_EQ(node()->steps.size(), steps);
    EXPECT_EQ(node()->active, active);
    EXPECT_FALSE(window->canRedo());
    EXPECT_EQ(changedPixels(pixels(), marked), 0);
}

TEST_F(History, JumpsToFarStepsAndBack)
{
    open(photoPath);
    std::vector<QImage> states{pixels()};
    for (int k = 0; k < 12; ++k) {
        click(k);
        states.push_back(pixels());
    }
    const int id = node()->id;
    for (int index : {-1, 11, 3, 0, 7, -1, 11}) {
        window->workSpace().GoToUndoPosition(id, index);
        EXPECT_EQ(changedPixels(pixels(), states[size_t(index + 1)]), 0) << index;
        EXPECT_EQ(window->canUndo(), index >= 0) << index;
        EXPECT_EQ(window->canRedo(), index < 11) << index;
        // the top bar follows a jump that did not come through its buttons
        EXPECT_EQ(window->btnUndo->isEnabled(), index >= 0) << index;
        EXPECT_EQ(window->btnRedo->isEnabled(), index < 11) << index;
    }
}

// A crop given up leaves the retouching in its group: the saved document stays unmodified, every
// undo and redo after it changes the picture, and none is left over that changes nothing.
TEST_F(History, ACancelledCropLeavesOneUndoForEachStep)
{
    open(photoPath);
    const QImage original = pixels();
    click(0);
    const QImage one = pixels();  // saved as well
    ASSERT_FALSE(window->workSpace().IsModified());
    cropWith(false);
    EXPECT_FALSE(window->workSpace().IsModified());
    EXPECT_EQ(changedPixels(pixels(), one), 0);
    EXPECT_FALSE(window->canRedo());
    walk(true, {&original});
    EXPECT_FALSE(window->canUndo());
    EXPECT_FALSE(window->btnUndo->isEnabled());
    walk(false, {&one});
    EXPECT_FALSE(window->canRedo());
    EXPECT_FALSE(window->btnRedo->isEnabled());
    // Retouching goes on after the step it stands at.
    click(2);
    const QImage two = pixels();
    walk(true, {&one, &original});
    walk(false, {&one, &two});
}
