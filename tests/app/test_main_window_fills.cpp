// Area runs as a retoucher meets them in the window: a 16-bit picture, a picture with
// transparency, marks at the picture's edges, with either engine, the view zoomed while the run
// goes and a run cancelled by the progress bar's own button. Pixels are read back from saved
// files by QImage; outside the marks they are the picture's, bit for bit.

#include "main_window_fixture.h"

#include "app/PentimoreActionSet.h"
#include "app/PluginUI.h"
#include "document_ui/EvalProgressBar.h"
#include "document/undo/UndoRedoTree.h"
#include "filters/retouch/Pentimore.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QPushButton>
#include <QTest>

using namespace Orvex;
using Orvex::Document::Filters::AlgorithmGeneralProcessing;
using Orvex::Document::Filters::AlgorithmSmallDetails;

namespace {

constexpr int kW = 320, kH = 240;

// A smooth gradient with a dark blot in the middle: something for a run to rebuild.
QRgb base(int x, int y)
{
    if (x >= 150 && x < 170 && y >= 110 && y < 130)
        return qRgb(8, 8, 10);
    return qRgb(60 + x / 2, 90 + (x + y) / 8, 40 + y / 2);
}

QImage smoothPhoto()
{
    QImage img(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            img.setPixel(x, y, base(x, y));
    return img;
}

// The pixels outside rect that differ, colour and alpha, at the images' own depth.
int changedOutside(const QImage& a, const QImage& b, const QRect& rect)
{
    if (a.size() != b.size() || a.format() != b.format())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!rect.contains(x, y))
                n += a.pixelColor(x, y).rgba64() != b.pixelColor(x, y).rgba64();
    return n;
}

int changedInside(const QImage& a, const QImage& b, const QRect& rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += a.pixelColor(x, y).rgba64() != b.pixelColor(x, y).rgba64();
    return n;
}

class Fills : public OrvexTest::MainWindowTest
{
protected:
    QImage photo() const override { return smoothPhoto(); }
    void open(const QString& path) { openForRetouch(path); }
    QImage saved(const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(window->saveImageAs(path));
        waitFiles();
        return QImage(path);
    }
    QAction* run() { return window->actions()->runAction(); }
    bool runEnded() { return !run()->isChecked() && window->workSpace().GetBusyState() == 0; }
    void runToEnd()
    {
        run()->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return runEnded(); }, 120000));
    }
};

struct FillCase
{
    const char* name;
    QRect mark;
    int algorithm;
};

} // namespace

// A 16-bit picture keeps its depth and every 16-bit value outside the mark; the mark is rebuilt.
TEST_F(Fills, SixteenBitPictureKeepsItsDepthAndTheUnmarkedPixels)
{
    QImage deep(kW, kH, QImage::Format_RGBA64);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const QRgb c = base(x, y);
            // low bits of their own, which an 8-bit round trip would lose
            deep.setPixelColor(x, y, QColor(QRgba64::fromRgba64(quint16(qRed(c) * 257 + x % 7), quint16(qGreen(c) * 257 + y % 5),
                                                                quint16(qBlue(c) * 257 + 3), 0xFFFF)));
        }
    photoPath = dir.filePath(QStringLiteral("deep.png"));
    ASSERT_TRUE(deep.save(photoPath));
    const QImage original(photoPath);
    ASSERT_EQ(original.depth(), 64);
    open(photoPath);
    const QRect mark(146, 106, 28, 28);
    markForRun(IRect(mark.left(), mark.top(), mark.right() + 1, mark.bottom() + 1));
    runToEnd();
    const QImage result = saved(QStringLiteral("deep-out.png"));
    ASSERT_EQ(result.depth(), 64);
    const QImage same = result.convertToFormat(original.format());
    EXPECT_EQ(changedOutside(same, original, mark), 0);
    EXPECT_GT(changedInside(same, original, mark), 0);
}

// Transparent pixels stay transparent, opaque ones outside the mark keep their colour.
TEST_F(Fills, TransparencyOutsideTheMarkIsKept)
{
    QImage clear(kW, kH, QImage::Format_ARGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const QRgb c = base(x, y);
            clear.setPixel(x, y, x < 100 ? qRgba(0, 0, 0, 0) : qRgba(qRed(c), qGreen(c), qBlue(c), 255));
        }
    photoPath = dir.filePath(QStringLiteral("clear.png"));
    ASSERT_TRUE(clear.save(photoPath));
    const QImage original = QImage(photoPath).convertToFormat(QImage::Format_ARGB32);
    open(photoPath);
    const QRect mark(146, 106, 28, 28);
    markForRun(IRect(mark.left(), mark.top(), mark.right() + 1, mark.bottom() + 1));
    runToEnd();
    const QImage result = saved(QStringLiteral("clear-out.png")).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(changedOutside(result, original, mark), 0);
    EXPECT_GT(changedInside(result, original, mark), 0);
    // a mark across the edge of the transparency: what is clear stays clear, the rest is rebuilt
    window->doUndo();
    const QRect across(86, 60, 28, 40);
    markForRun(IRect(across.left(), across.top(), across.right() + 1, across.bottom() + 1));
    runToEnd();
    const QImage edge = saved(QStringLiteral("clear-edge.png")).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(changedOutside(edge, original, across), 0);
    EXPECT_GT(changedInside(edge, original, QRect(100, 60, 14, 40)), 0);
    EXPECT_EQ(changedInside(edge, original, QRect(86, 60, 14, 40)), 0);
}

// Marks on the picture's corners and edges, with General Processing and with Small Details: the
// run ends, only the marks change, and undo gives the picture back.
TEST_F(Fills, MarksAtThePicturesEdgesWithEitherEngine)
{
    const FillCase cases[] = {
        {"top left corner", QRect(0, 0, 24, 24), AlgorithmGeneralProcessing},
        {"bottom right corner", QRect(kW - 24, kH - 24, 24, 24), AlgorithmGeneralProcessing},
        {"right edge", QRect(kW - 10, 100, 10, 40), AlgorithmSmallDetails},
        {"bottom edge", QRect(100, kH - 6, 60, 6), AlgorithmSmallDetails},
        {"top left corner", QRect(0, 0, 24, 24), AlgorithmSmallDetails},
    };
    open(photoPath);
    const QImage original = saved(QStringLiteral("original.png")).convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        window->retouchFilter().setAlgorithm(c.algorithm);
        markForRun(IRect(c.mark.left(), c.mark.top(), c.mark.right() + 1, c.mark.bottom() + 1));
        runToEnd();
        const QImage result = saved(QStringLiteral("edge-%1.png").arg(n++)).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(changedOutside(result, original, c.mark), 0);
        ASSERT_TRUE(window->canUndo());
        window->doUndo();
        const QImage undone = saved(QStringLiteral("undone-%1.png").arg(n)).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(changedOutside(undone, original, QRect()), 0);
    }
}

// Zooming in and out while a run goes changes nothing of its result.
TEST_F(Fills, ZoomWhileARunGoesLeavesItsResult)
{
    photoPath = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(OrvexTest::largePhoto().save(photoPath));
    open(photoPath);
    const IRect mark(300, 200, 700, 500);
    markForRun(mark);
    runToEnd();
    const QImage alone = saved(QStringLiteral("alone.png"));
    window->doUndo();
    markForRun(mark);
    run()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->retouchFilter().inTransaction(); }, 30000));
    int zooms = 0;
    for (; zooms < 6 && !runEnded(); ++zooms) {
        zooms % 2 ? window->zoomOut() : window->zoomIn();
        QTest::qWait(1);
    }
    EXPECT_GT(zooms, 0) << "the run ended before the first zoom";
    ASSERT_TRUE(QTest::qWaitFor([&] { return runEnded(); }, 120000));
    const QImage zoomed = saved(QStringLiteral("zoomed.png"));
    EXPECT_EQ(OrvexTest::changedPixels(zoomed, alone), 0);
}

// The progress bar's Cancel button, clicked half way: the picture is exactly as before, the
// history has no new step, and the run can be made again to its end.
TEST_F(Fills, CancelButtonHalfWayLeavesThePictureAsBefore)
{
    photoPath = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(OrvexTest::largePhoto().save(photoPath));
    open(photoPath);
    const QImage before = saved(QStringLiteral("before.png"));
    markForRun(IRect(200, 150, 1000, 750));
    const Document::UndoRedo* node = window->workSpace().GetUndoTree().CurrentNode();
    const size_t steps = node->steps.size();
    const int active = node->active;
    run()->trigger();
    QPushButton* cancel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* bar = qobject_cast<Document::EvalProgressBar*>(window->imageWindow()->progressWidget());
            cancel = bar ? bar->findChild<QPushButton*>(QStringLiteral("buttonCancel")) : nullptr;
            return cancel && cancel->isVisible() && window->retouchFilter().inTransaction();
        },
        30000));
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runEnded(); }, 120000));
    EXPECT_EQ(window->workSpace().GetUndoTree().CurrentNode(), node);
    EXPECT_EQ(node->steps.size(), steps);
    EXPECT_EQ(node->active, active);
    EXPECT_EQ(OrvexTest::changedPixels(saved(QStringLiteral("after.png")), before), 0);
    runToEnd();
    EXPECT_GT(OrvexTest::changedPixels(saved(QStringLiteral("ran.png")), before), 0);
}
