// What a failed run tells the user: the reason in the user's words, never an internal name, and
// the neural mode's unavailability as soon as it is chosen.

#include "filter_test_support.h"

#include "filters/retouch/PentimoreForm.h"
#include "filters/retouch/RunMessages.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

#include <memory>

using namespace FilterTest;

namespace {

struct RunCase
{
    const char* name;
    ISize size;
    int algorithm;
    IRect selection;
    IRect exclusion; // empty: none
    QString error;   // empty: the run succeeds
};

DataStorage::PixelPlane greyPlane(const ISize& size)
{
    DataStorage::PixelPlane plane(0x1cu, DataStorage::ChannelU8, size);
    for (int c : {2, 3, 4}) {
        const uint8_t v = uint8_t(90 + 20 * c);
        plane.channelRW(c)->fillRect(plane.rect(), &v);
    }
    return plane;
}

QString tr(const char* text) { return QCoreApplication::translate("Pentimore", text); }

} // namespace

TEST(RetouchMessages, FailedRunsSayWhatIsWrong)
{
    ensureApp();
    const QString blocked = tr("Can not find a suitable patch, the boundary is blocked by a forbidden stroke");
    const RunCase cases[] = {
        {"neural mode without a runtime", ISize(96, 96), AlgorithmContentAware, IRect(40, 40, 50, 50), IRect(),
         aiUnavailableText()},
        // A hole one pixel deep is searched at full resolution, where a strip one pixel wide still
        // holds source squares (clipped to it as the targets are): General Processing rebuilds it.
        {"a 1 x 50,000 strip", ISize(1, 50000), AlgorithmGeneralProcessing, IRect(0, 24990, 1, 25010), IRect(),
         QString()},
        {"a 50,000 x 1 strip", ISize(50000, 1), AlgorithmGeneralProcessing, IRect(24990, 0, 25010, 1), IRect(),
         QString()},
        {"the strip in Small Details", ISize(1, 50000), AlgorithmSmallDetails, IRect(0, 24990, 1, 25010), IRect(),
         QString()},
        // Every square around the selection touches the exclusion: the engine's own words stand.
        {"a real forbidden stroke", ISize(64, 64), AlgorithmGeneralProcessing, IRect(28, 28, 36, 36),
         IRect(0, 0, 64, 64), blocked},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataStorage::PixelPlane plane = greyPlane(c.size);
        DataStorage::DataChannel strokes(c.size, DataStorage::ChannelU8);
        const uint8_t selection = kStrokeSelection, exclusion = kStrokeExclusion;
        if (!c.exclusion.isEmpty())
            strokes.fillRect(c.exclusion, &exclusion);
        strokes.fillRect(c.selection, &selection);
        Pentimore::ptr_t filter(new Pentimore());
        filter->showErrors = false;
        filter->SetAlgorithm(c.algorithm);
        DataStorage::ProgressData progress;
        const bool ok = filter->RunBatch(plane, strokes, progress);
        EXPECT_EQ(ok, c.error.isEmpty());
        EXPECT_EQ(filter->lastError(), c.error);
    }
}

// Run on the window's document rebuilds a thin strip too: no message, and the result's step.
TEST(RetouchMessages, RunOnAThinStripRebuildsIt)
{
    ensureApp();
    Bench b(makePhoto(1, 6000));
    DataStorage::DataChannel marks(ISize(1, 6000), DataStorage::ChannelU8);
    const uint8_t one = kStrokeSelection;
    marks.fillRect(IRect(0, 2990, 1, 3010), &one);
    ASSERT_TRUE(b.filter->setStrokeMap(marks));
    b.filter->showErrors = false;
    b.filter->SetAlgorithm(AlgorithmGeneralProcessing);
    b.filter->OnCalcResult();
    ASSERT_TRUE(waitIdle(*b.filter));
    EXPECT_EQ(b.filter->lastError(), QString());
    EXPECT_EQ(undoSteps(*b.ws), 2) << "the marks' step and the result's";
}

TEST(RetouchMessages, InternalNamesNeverReachTheUser)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"NN_RemoveSubject: AI module disabled", "AI module disabled"},
        {"ManagerCore::run: model missing", "model missing"},
        {"Pentimore::Load(): bad header", "bad header"},
        // Ordinary words before a colon are the message itself.
        {"Write error: No space left on device", "Write error: No space left on device"},
        {"Invalid input data", "Invalid input data"},
        {"ManagerCore::run - not found in list after prepare!", "ManagerCore::run - not found in list after prepare!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutInternalName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Choosing the neural mode on the panel says at once that it cannot run and why; the other modes
// say nothing.
TEST(RetouchMessages, ChoosingTheNeuralModeSaysItIsUnavailable)
{
    ensureApp();
    Pentimore::ptr_t filter(new Pentimore());
    filter->showErrors = false;
    std::unique_ptr<QWidget> panel(filter->CreatePanel());
    panel->show();
    QComboBox* combo = panel->findChild<QComboBox*>(QStringLiteral("comboStyleMode"));
    QLabel* note = panel->findChild<QLabel*>(QStringLiteral("aiUnavailable"));
    ASSERT_TRUE(combo && note);
    for (int mode : {AlgorithmGeneralProcessing, AlgorithmContentAware, AlgorithmSmallDetails, AlgorithmContentAware}) {
        SCOPED_TRACE(mode);
        combo->setCurrentIndex(combo->findData(mode));
        EXPECT_EQ(filter->algorithm(), mode);
        EXPECT_EQ(note->isVisible(), mode == AlgorithmContentAware);
    }
    EXPECT_EQ(note->text(), aiUnavailableText());
    EXPECT_FALSE(note->text().contains(QLatin1Char('_')));
    EXPECT_EQ(combo->itemData(combo->findData(int(AlgorithmContentAware)), Qt::ToolTipRole).toString(),
              aiUnavailableText());
    // A local run in the mode fails with the same words and leaves no step.
    Bench b(makePhoto(64, 64, {IPoint(32, 32)}, 4));
    DataStorage::DataChannel marks(ISize(64, 64), DataStorage::ChannelU8);
    const uint8_t one = kStrokeSelection;
    marks.fillRect(IRect(28, 28, 36, 36), &one);
    ASSERT_TRUE(b.filter->setStrokeMap(marks));
    b.filter->showErrors = false;
    b.filter->SetAlgorithm(AlgorithmContentAware);
    b.filter->setTaskKind(eTaskLocalRun);
    PenEvent click;
    click.point = DPoint(32, 32);
    b.filter->PostJob(click);
    ASSERT_TRUE(waitIdle(*b.filter));
    EXPECT_EQ(b.filter->lastError(), aiUnavailableText());
    EXPECT_EQ(undoSteps(*b.ws), 1);
}
