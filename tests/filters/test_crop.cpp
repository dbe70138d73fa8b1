// The crop frame's geometry (handles, hit test, aspect, moves, resizes, rotations) against the
// formulas written here, and the crop editor's crop as one undo step.

#include "filter_test_support.h"

#include "document/layers/RasterLayer.h"
#include "document/layers/Selection.h"
#include "filters/crop/CropEditor.h"
#include "filters/crop/CropEditorForm.h"
#include "filters/crop/CropTransform.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/PopupSlider.h"
#include "gui/widgets/WarningDlg.h"
#include "storage/ChannelId.h"
#include "storage/ChannelType.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

#include <climits>
#include <cmath>
#include <limits>

using namespace FilterTest;

namespace {

void expectNear(const DPoint& a, const DPoint& b, double tol = 1e-6)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// Without a window, view points are image points.
struct Frame
{
    Frame() { f.resetFromRect(IRect(10, 20, 110, 80)); } // 100 x 60, pivot (60, 50)
    void drag(QPoint from, QPoint to)
    {
        f.hitTest(from);
        f.startDrag(from);
        f.dragTo(to);
        f.endDrag(to);
    }
    CropTransform f;
};

} // namespace

TEST(CropFrame, HandlesAndHitTest)
{
    Frame fr;
    const DPoint corners[9] = {DPoint(10, 20), DPoint(60, 20),  DPoint(110, 20), DPoint(110, 50), DPoint(110, 80),
                               DPoint(60, 80), DPoint(10, 80),  DPoint(10, 50),  DPoint(60, 50)};
    for (int i = 0; i < 9; ++i)
        expectNear(fr.f.imagePoint(i), corners[i]);
    struct Case
    {
        QPoint p;
        unsigned state;
    } cases[] = {
        {QPoint(11, 21), 0x120 + CropTransform::kResize}, {QPoint(110, 80), 0x480 + CropTransform::kResize},
        {QPoint(61, 51), 0x800 + CropTransform::kMove},   {QPoint(30, 22), 0x140 + CropTransform::kResize},
        {QPoint(108, 70), 0x280 + CropTransform::kResize}, {QPoint(40, 40), unsigned(CropTransform::kMove)},
        {QPoint(200, 140), 0x480 + CropTransform::kRotate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unsigned(fr.f.hitTest(c.p)), c.state) << c.p.x() << "," << c.p.y();
    // The pivot within 3.5 + 2 wins over a nearer handle.
    fr.f.resetFromRect(IRect(0, 0, 8, 8));
    EXPECT_EQ(unsigned(fr.f.hitTest(QPoint(2, 2))), 0x800u + CropTransform::kMove);
    EXPECT_EQ(CropTransform::handleIndex(0x20), 7);
    EXPECT_EQ(CropTransform::handleIndex(0x400), 5);
    EXPECT_EQ(CropTransform::handleIndex(0x480), 4);
}

TEST(CropFrame, AspectKeepsAreaAndPivot)
{
    Frame fr;
    int changes = 0;
    QObject::connect(&fr.f, &CropTransform::TransformChanged, [&] { ++changes; });
    fr.f.setAspectRatio(2.0);
    EXPECT_EQ(changes, 1);
    const DPoint a = fr.f.imagePoint(0), b = fr.f.imagePoint(2), c = fr.f.imagePoint(4);
    const double w = b.x - a.x, h = c.y - b.y;
    EXPECT_NEAR(w * h, 6000, 1e-6);
    EXPECT_NEAR(w / h, 2.0, 1e-9);
    expectNear(fr.f.imagePoint(8), DPoint(60, 50));
    fr.f.setAspectRatio(2.0 + 1e-7);
    EXPECT_EQ(changes, 1);
    fr.f.setAspectRatio(0);
    EXPECT_EQ(changes, 1);
}

TEST(CropFrame, MoveResizeAndRotateFollowThePointer)
{
    {
        Frame fr;
        fr.drag(QPoint(40, 40), QPoint(55, 47));
        expectNear(fr.f.imagePoint(0), DPoint(25, 27));
        expectNear(fr.f.imagePoint(4), DPoint(125, 87));
    }
    {
        SCOPED_TRACE("corner: the opposite corner stays");
        Frame fr;
        fr.drag(QPoint(110, 80), QPoint(130, 100));
        expectNear(fr.f.imagePoint(0), DPoint(10, 20));
        expectNear(fr.f.imagePoint(4), DPoint(130, 100));
    }
    {
        SCOPED_TRACE("side: only the width changes");
        Frame fr;
        fr.drag(QPoint(110, 50), QPoint(90, 70));
        expectNear(fr.f.imagePoint(0), DPoint(10, 20));
        expectNear(fr.f.imagePoint(4), DPoint(90, 80));
    }
    {
        SCOPED_TRACE("side with Shift: the height follows in proportion");
        Frame fr;
        fr.f.shiftHeld = true;
        fr.f.hitTest(QPoint(110, 50));
        fr.f.startDrag(QPoint(110, 50));
        fr.f.dragTo(QPoint(160, 50));
        const DPoint a = fr.f.imagePoint(0), c = fr.f.imagePoint(4);
        EXPECT_NEAR(c.x - a.x, 150, 1e-6);
        EXPECT_NEAR(c.y - a.y, 90, 1e-6);
    }
    {
        SCOPED_TRACE("rotation about the pivot: a quarter turn");
        Frame fr;
        fr.drag(QPoint(200, 50), QPoint(60, 190));
        EXPECT_NEAR(fr.f.placement.angle, 90.0, 0.01);
        expectNear(fr.f.imagePoint(8), DPoint(60, 50));
        expectNear(fr.f.imagePoint(3), DPoint(60, 100), 1e-3); // the right side's middle went below
        Frame snapped;
        snapped.f.altHeld = true;
        snapped.drag(QPoint(200, 50), QPoint(200, 61));
        const double a = snapped.f.placement.angle;
        EXPECT_NEAR(a, std::round(a / 5) * 5, 1e-9);
        EXPECT_NEAR(a, 5.0, 1e-9); // atan(11 / 140) = 4.5 degrees
    }
}

TEST(CropEditor, OkCropsAsOneUndoStep)
{
    ensureApp();
    Bench b(makePhoto(200, 100));
    b.ws->SetFilter(nullptr);
    const int stepsBefore = b.ws->GetUndoTree().CurrentNode()->active;
    const std::vector<uint8_t> red = layerChannel(*b.ws, 2);
    const IRect initial = CropEditor::initialRect(ISize(200, 100));
    EXPECT_EQ(initial, IRect(10, 5, 190, 95));
    CropEditor::ptr_t editor(new CropEditor(initial, 0));
    b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
    EXPECT_TRUE(b.ws->InTransaction());
    editor->OnOk();
    ASSERT_TRUE(waitUntil([&] { return editor->finished(); }));
    EXPECT_FALSE(b.ws->InTransaction());
    EXPECT_EQ(b.ws->GetDocument()->GetSize(), ISize(180, 90));
    EXPECT_EQ(b.ws->GetUndoTree().CurrentNode()->active, stepsBefore + 1);
    const std::vector<uint8_t> cropped = layerChannel(*b.ws, 2);
    ASSERT_EQ(cropped.size(), size_t(180 * 90));
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 180; ++x)
            ASSERT_EQ(cropped[size_t(y) * 180 + size_t(x)], red[size_t(y + 5) * 200 + size_t(x + 10)]);
    b.ws->SetFilter(nullptr);
    b.ws->Undo();
    EXPECT_EQ(b.ws->GetDocument()->GetSize(), ISize(200, 100));
    EXPECT_EQ(layerChannel(*b.ws, 2), red);
}

TEST(CropEditor, ResetThenOkCutsNothing)
{
    ensureApp();
    Bench b(makePhoto(120, 80));
    b.ws->SetFilter(nullptr);
    const int stepsBefore = b.ws->GetUndoTree().CurrentNode()->active;
    CropEditor::ptr_t editor(new CropEditor(CropEditor::initialRect(ISize(120, 80)), 0));
    b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
    editor->OnReset();
    editor->OnOk();
    ASSERT_TRUE(waitUntil([&] { return editor->finished(); }));
    EXPECT_FALSE(b.ws->InTransaction());
    EXPECT_EQ(b.ws->GetDocument()->GetSize(), ISize(120, 80));
    EXPECT_EQ(b.ws->GetUndoTree().CurrentNode()->active, stepsBefore);
    b.ws->SetFilter(nullptr);
}

TEST(CropEditor, CancelClosesWithoutAStep)
{
    ensureApp();
    Bench b(makePhoto(120, 80));
    b.ws->SetFilter(nullptr);
    const int stepsBefore = b.ws->GetUndoTree().CurrentNode()->active;
    CropEditor::ptr_t editor(new CropEditor(IRect(10, 10, 50, 50), 0));
    b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
    editor->OnCancel();
    EXPECT_TRUE(editor->finished());
    EXPECT_FALSE(b.ws->InTransaction());
    EXPECT_EQ(b.ws->GetDocument()->GetSize(), ISize(120, 80));
    EXPECT_EQ(b.ws->GetUndoTree().CurrentNode()->active, stepsBefore);
    b.ws->SetFilter(nullptr);
}

// Leaving the document (another one is chosen) once OK was pressed, before or after the job was
// handed to the worker: the document stays as it was, with no open transaction and no new step,
// and nothing reaches it later.
TEST(CropEditor, LeavingTheDocumentAfterOkCutsNothing)
{
    ensureApp();
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "handed over" : "asked for");
        Bench b(makePhoto(120, 80));
        b.ws->SetFilter(nullptr);
        const int stepsBefore = undoSteps(*b.ws);
        const std::vector<uint8_t> red = layerChannel(*b.ws, 2);
        CropEditor::ptr_t editor(new CropEditor(IRect(10, 10, 50, 50), 0));
        b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
        editor->OnOk();
        if (handedOver)
            editor->DefferedStart();
        b.ws->SetFilter(nullptr);
        EXPECT_TRUE(editor->finished());
        EXPECT_FALSE(b.ws->InTransaction());
        // Whatever the editor still had queued (zero-delay timers) runs now.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(b.ws->InTransaction());
        EXPECT_EQ(b.ws->GetDocument()->GetSize(), ISize(120, 80));
        EXPECT_EQ(undoSteps(*b.ws), stepsBefore);
        EXPECT_EQ(layerChannel(*b.ws, 2), red);
    }
}

namespace {
struct PanelBench
{
    explicit PanelBench(int w, int h) : bench(makePhoto(w, h))
    {
        bench.ws->SetFilter(nullptr);
        editor = new CropEditor(CropEditor::initialRect(ISize(w, h)), 0);
        ptr = CropEditor::ptr_t(editor);
        bench.ws->SetFilter(WorkSpaceFilter::ptr_t(editor));
        editor->CreatePanel();
    }
    ~PanelBench()
    {
        editor->OnCancel();
        bench.ws->SetFilter(nullptr);
    }
    double frameRatio() const
    {
        const CropTransform& f = *editor->frame();
        return (f.x1 - f.x0) * f.placement.scaleX / ((f.y1 - f.y0) * f.placement.scaleY);
    }
    void choose(int index)
    {
        editor->form()->comboAspList->setCurrentIndex(index);
        editor->OnAspItemSelected();
    }
    Bench bench;
    CropEditor* editor;
    CropEditor::ptr_t ptr;
};
} // namespace

TEST(CropPanel, AspectPresetsAndOrientation)
{
    ensureApp();
    PanelBench p(300, 200);
    CropEditorForm& f = *p.editor->form();
    EXPECT_EQ(f.comboAspList->count(), 17);
    p.choose(10); // "2:3"
    EXPECT_NEAR(p.frameRatio(), 1.5, 1e-9);
    EXPECT_EQ(f.boxAspWidth->value(), 9);
    EXPECT_EQ(f.boxAspHeight->value(), 6);
    p.editor->OnAspRotateClicked();
    EXPECT_NEAR(p.frameRatio(), 2.0 / 3.0, 1e-9);
    EXPECT_EQ(f.boxAspWidth->value(), 6);
    EXPECT_EQ(f.boxAspHeight->value(), 9);
    p.choose(2); // "Original" of the document, in the orientation the button left
    EXPECT_NEAR(p.editor->currentRatio(), 2.0 / 3.0, 1e-9);
    p.editor->OnAspRotateClicked();
    EXPECT_NEAR(p.frameRatio(), 1.5, 1e-9);

    p.choose(1); // Custom 16 x 9, then rotated
    EXPECT_TRUE(f.boxAspWidth->isEnabled());
    f.boxAspWidth->setValue(16);
    f.boxAspHeight->setValue(9);
    EXPECT_NEAR(p.frameRatio(), 16.0 / 9.0, 1e-9);
    p.editor->OnAspRotateClicked();
    EXPECT_EQ(f.boxAspWidth->value(), 9);
    EXPECT_EQ(f.boxAspHeight->value(), 16);
    EXPECT_NEAR(p.frameRatio(), 9.0 / 16.0, 1e-9);
    EXPECT_EQ(p.editor->customRatioX, 16);
    EXPECT_EQ(p.editor->customRatioY, 9);
}

TEST(CropPanel, FreeFrameTurnsOnRotateKeepingItsArea)
{
    ensureApp();
    PanelBench p(500, 400);
    p.editor->frame()->resetFromRect(IRect(50, 50, 450, 350)); // 400 x 300
    p.editor->OnAspRotateClicked();
    const CropTransform& f = *p.editor->frame();
    const double w = (f.x1 - f.x0) * f.placement.scaleX, h = (f.y1 - f.y0) * f.placement.scaleY;
    EXPECT_NEAR(w * h, 400.0 * 300.0, 1e-6);
    EXPECT_NEAR(w / h, 0.75, 1e-9);
    EXPECT_NEAR(f.aspect, 0.0, 1e-12); // free again
}

TEST(CropPanel, SettingsRoundTrip)
{
    ensureApp();
    SettingsMap store;
    {
        PanelBench p(100, 80);
        p.editor->cropMode = 1;
        p.editor->customRatioX = 16;
        p.editor->shieldOn = false;
        p.editor->OnOpacityChanged(40);
        SettingsGroupRW g(&store, QStringLiteral("CropEditor"));
        p.editor->SaveSettings(g, false);
    }
    EXPECT_FALSE(store.contains(QStringLiteral("CropEditor/trimMode")));
    PanelBench q(100, 80);
    q.editor->LoadSettings(SettingsGroupRO(&store, QStringLiteral("CropEditor")), false);
    EXPECT_EQ(q.editor->cropMode, 1);
    EXPECT_EQ(q.editor->customRatioX, 16);
    EXPECT_EQ(q.editor->customRatioY, 10);
    EXPECT_FALSE(q.editor->shieldOn);
    EXPECT_NEAR(q.editor->shieldColor.component(3), 0.4, 0.01);
    EXPECT_EQ(q.editor->trimSides, 15);
    EXPECT_FALSE(q.editor->form()->vOpacity->isEnabled());
}

// Numbers stored as doubles that are no ints read as the defaults (NaN, infinities) or the int's
// ends (giants); toInt's conversion of them was undefined.
TEST(CropPanel, StoredNumbersThatAreNoIntsGiveTheDefaults)
{
    ensureApp();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* key;
        int CropEditor::*field;
        int fallback;
    } fields[] = {{"cropMode", &CropEditor::cropMode, 0},
                  {"trimSides", &CropEditor::trimSides, 15},
                  {"customRatioX", &CropEditor::customRatioX, 10},
                  {"customRatioY", &CropEditor::customRatioY, 10}};
    for (const auto& f : fields)
        for (const auto& [stored, want] : {std::pair<double, int>{nan, f.fallback}, {inf, f.fallback},
                                          {-inf, f.fallback}, {1e300, INT_MAX}, {-1e300, INT_MIN}, {4.0, 4}}) {
            SCOPED_TRACE(std::string(f.key) + " = " + QString::number(stored).toStdString());
            SettingsMap store;
            store.setValue(QStringLiteral("CropEditor/") + QLatin1String(f.key), stored);
            PanelBench p(100, 80);
            p.editor->LoadSettings(SettingsGroupRO(&store, QStringLiteral("CropEditor")), true);
            EXPECT_EQ(p.editor->*f.field, want);
        }
}

// A document of one colour with a block of another: trimming by a corner's colour finds the block.
TEST(CropEditor, TrimByCornerColourAndSides)
{
    ensureApp();
    DocumentData::ptr_t doc = makePhoto(160, 120);
    auto* layer = qobject_cast<RasterLayer*>(doc->FindLayer(1).get());
    ASSERT_TRUE(layer);
    DataStorage::PixelPlane& plane = *layer->GetPlane();
    const uint8_t grey = 128, dark = 20;
    for (int id : {2, 3, 4}) {
        plane.channelRW(DataStorage::ChannelId(id))->fillRect(plane.rect(), &grey);
        plane.channelRW(DataStorage::ChannelId(id))->fillRect(IRect(30, 20, 90, 70), id == 3 ? &dark : &grey);
    }
    Bench b(doc);
    b.ws->SetFilter(nullptr);
    CropEditor::ptr_t editor(new CropEditor(CropEditor::initialRect(ISize(160, 120)), 0));
    b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
    editor->CreatePanel();
    for (int mode : {3, 4}) {
        editor->setTrimMode(0);
        editor->setTrimMode(mode);
        EXPECT_EQ(editor->cropRect(), IRect(30, 20, 90, 70)) << mode;
        EXPECT_EQ(editor->sizeText(), QStringLiteral("60 x 50"));
    }
    editor->trimSides = 1 | 8; // top and right only
    editor->applyTrim();
    EXPECT_EQ(editor->cropRect(), IRect(0, 20, 90, 120));
    // Changing the frame by hand sets the trim back to manual.
    editor->frame()->setAspectRatio(1.0);
    EXPECT_EQ(editor->trimMode(), 0);
    editor->OnCancel();
    b.ws->SetFilter(nullptr);
}

// The trim reads the layer where it lies: a layer moved off the origin gives its content in
// document pixels; a corner the layer leaves uncovered makes the whole layer the content.
TEST(CropEditor, TrimFollowsTheLayerPosition)
{
    ensureApp();
    struct Case
    {
        ISize plane;
        IPoint at;
        IRect block;    // in the layer's pixels
        IRect expected; // in the document's
    } cases[] = {
        {ISize(200, 150), IPoint(-10, -10), IRect(50, 40, 80, 70), IRect(40, 30, 70, 60)},
        {ISize(100, 80), IPoint(30, 20), IRect(10, 10, 40, 30), IRect(30, 20, 130, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x);
        DocumentData::ptr_t doc = makePhoto(160, 120);
        auto* layer = qobject_cast<RasterLayer*>(doc->FindLayer(1).get());
        ASSERT_TRUE(layer);
        DataStorage::PixelPlane::ptr_t plane(new DataStorage::PixelPlane(0x201Cu, DataStorage::ChannelU8, c.plane));
        const uint8_t grey = 128, dark = 20;
        for (int id : {2, 3, 4}) {
            plane->channelRW(DataStorage::ChannelId(id))->fillRect(plane->rect(), &grey);
            plane->channelRW(DataStorage::ChannelId(id))->fillRect(c.block, &dark);
        }
        plane->channelRW(DataStorage::ChannelIds::Alpha)->fillRectMax(plane->rect());
        layer->SetPlane(plane);
        layer->SetPosition(c.at.x, c.at.y);
        Bench b(doc);
        b.ws->SetFilter(nullptr);
        CropEditor::ptr_t editor(new CropEditor(CropEditor::initialRect(ISize(160, 120)), 0));
        b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
        editor->setTrimMode(3);
        EXPECT_EQ(editor->cropRect(), c.expected);
        editor->OnCancel();
        b.ws->SetFilter(nullptr);
    }
}

TEST(CropEditor, CloseQuestionCropsOnYes)
{
    ensureApp();
    for (int answer : {int(QMessageBox::Yes), int(QMessageBox::No)}) {
        Bench b(makePhoto(100, 60));
        b.ws->SetFilter(nullptr);
        CropEditor::ptr_t editor(new CropEditor(IRect(10, 10, 60, 50), 0));
        b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
        editor->askCrop = [answer] { return answer; };
        EXPECT_EQ(editor->QueryFinish(0), 2);
        EXPECT_EQ(editor->QueryFinish(3), 0);
        EXPECT_EQ(editor->QueryFinish(10), answer == QMessageBox::No ? 1 : 2);
        EXPECT_EQ(editor->Finish(10), answer == QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            EXPECT_EQ(b.ws->GetDocument()->GetSize(), ISize(50, 40));
            EXPECT_FALSE(b.ws->InTransaction());
        } else {
            EXPECT_EQ(b.ws->GetDocument()->GetSize(), ISize(100, 60));
            editor->OnCancel();
        }
        b.ws->SetFilter(nullptr);
    }
}

// A window lets go of the crop editor when the editor asks to be removed, which the events that
// Finish handles deliver: the editor stays alive until Finish returns, though the workspace's
// was the only other reference.
TEST(CropEditor, FinishOutlivesTheWindowLettingGoOfTheEditor)
{
    ensureApp();
    Bench b(makePhoto(100, 60));
    b.ws->SetFilter(nullptr);
    auto* editor = new CropEditor(IRect(10, 10, 60, 50), 0);
    b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor));
    editor->askCrop = [] { return int(QMessageBox::Yes); };
    bool inFinish = false, releasing = false, diedInFinish = false, died = false;
    QObject::connect(editor, &QObject::destroyed, [&] {
        died = true;
        diedInFinish = inFinish && releasing;
    });
    const QMetaObject::Connection release = QObject::connect(b.ws.get(), &WorkSpace::WorkSpaceChanges, [&](int changes) {
        if (!(changes & int(Changes::RemoveFilter)))
            return;
        releasing = true;
        b.ws->SetFilter(nullptr);
        releasing = false;
    });
    ASSERT_EQ(editor->QueryFinish(10), 2);
    inFinish = true;
    EXPECT_TRUE(editor->Finish(10));
    inFinish = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return died; }, 5000)) << "the editor was never removed";
    QObject::disconnect(release);
    EXPECT_FALSE(diedInFinish) << "the editor ended inside its own Finish";
    EXPECT_EQ(b.ws->GetDocument()->GetSize(), ISize(50, 40));
}

// Without a test hook the question is the application's yes/no/cancel box, titled with the
// filter's name; the button pressed decides the answer and whether the crop runs.
TEST(CropEditor, CloseQuestionIsTheWarningBox)
{
    ensureApp();
    struct Case
    {
        QDialogButtonBox::StandardButton button;
        int answer;
        bool crops;
    };
    for (const Case& c : {Case{QDialogButtonBox::Yes, 2, true}, Case{QDialogButtonBox::No, 1, false},
                          Case{QDialogButtonBox::Cancel, 2, false}}) {
        SCOPED_TRACE(int(c.button));
        Bench b(makePhoto(100, 60));
        b.ws->SetFilter(nullptr);
        CropEditor::ptr_t editor(new CropEditor(IRect(10, 10, 60, 50), 0));
        b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
        QString title, message;
        bool clicked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<GUI::WarningDlg*>(QApplication::activeModalWidget());
            if (!box || clicked)
                return;
            clicked = true;
            title = box->windowTitle();
            message = box->messageLabel()->text();
            QTest::mouseClick(box->buttonBox()->button(c.button), Qt::LeftButton);
        });
        poll.start(5);
        // Another kind of box is closed unanswered after a while, so that the test ends.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (QWidget* w = QApplication::activeModalWidget(); w && !clicked)
                w->close();
        });
        guard.start(5000);
        EXPECT_EQ(editor->QueryFinish(10), c.answer);
        poll.stop();
        EXPECT_TRUE(clicked);
        EXPECT_EQ(title, QStringLiteral("Crop Tool"));
        EXPECT_EQ(message, QStringLiteral("Crop the image?"));
        EXPECT_EQ(editor->Finish(10), c.crops);
        EXPECT_EQ(b.ws->GetDocument()->GetSize(), c.crops ? ISize(50, 40) : ISize(100, 60));
        if (!c.crops)
            editor->OnCancel();
        b.ws->SetFilter(nullptr);
    }
}

// A frame turned by a quarter turn about its centre: the canvas is the frame's size and every
// canvas pixel is the image pixel the turned frame puts there (exact at pixel centres).
TEST(CropEditor, RotatedFrameResamplesIntoTheFrame)
{
    ensureApp();
    Bench b(makePhoto(200, 100));
    b.ws->SetFilter(nullptr);
    const std::vector<uint8_t> red = layerChannel(*b.ws, 2);
    CropEditor::ptr_t editor(new CropEditor(IRect(50, 25, 150, 75), 0));
    b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
    CropTransform& f = *editor->frame();
    f.placement.angle = 90.0f;
    f.placement.Update();
    editor->OnOk();
    ASSERT_TRUE(waitUntil([&] { return editor->finished(); }));
    ASSERT_EQ(b.ws->GetDocument()->GetSize(), ISize(100, 50));
    const std::vector<uint8_t> out = layerChannel(*b.ws, 2);
    ASSERT_EQ(out.size(), size_t(100 * 50));
    // Box point (u + 0.5, v + 0.5) lands on image (100 - (v + 0.5 - 25), 50 + (u + 0.5 - 50)).
    int mismatches = 0;
    for (int v = 0; v < 50; ++v)
        for (int u = 0; u < 100; ++u) {
            const int x = 124 - v, y = u;
            // The frame reaches the image's top and bottom rows, where the resampler weighs in the
            // outside; the pixels inside are exact.
            if (y <= 0 || y >= 99)
                continue;
            const bool off = std::abs(int(out[size_t(v) * 100 + size_t(u)]) - int(red[size_t(y) * 200 + size_t(x)])) > 1;
            if (off && mismatches == 0)
                ADD_FAILURE() << "first mismatch at " << u << "," << v;
            mismatches += off;
        }
    EXPECT_EQ(mismatches, 0);
    b.ws->SetFilter(nullptr);
    b.ws->Undo();
    EXPECT_EQ(b.ws->GetDocument()->GetSize(), ISize(200, 100));
}

TEST(CropFrame, SizingCursorsTurnWithTheFrame)
{
    Frame fr;
    fr.f.state = 0x280 + CropTransform::kResize; // middle right
    EXPECT_EQ(fr.f.sizingCursorIndex(), 0);
    fr.f.state = 0x120 + CropTransform::kResize; // top left
    EXPECT_EQ(fr.f.sizingCursorIndex(), 1);
    fr.f.state = 0x140 + CropTransform::kResize; // top centre
    EXPECT_EQ(fr.f.sizingCursorIndex(), 2);
    fr.f.placement.angle = 90;
    fr.f.placement.Update();
    fr.f.state = 0x280 + CropTransform::kResize;
    EXPECT_EQ(fr.f.sizingCursorIndex(), 2);
    fr.f.placement.angle = 0;
    fr.f.placement.scaleX = -1; // mirrored: the diagonals swap
    fr.f.placement.Update();
    fr.f.state = 0x120 + CropTransform::kResize;
    EXPECT_EQ(fr.f.sizingCursorIndex(), 3);
}

// The handles' grip grows with the interface scale.
TEST(CropFrame, InterfaceScaleWidensTheHandles)
{
    Frame fr;
    const QPoint nearCorner(10 + 7, 20 + 5); // 8.6 pixels from the top-left handle, inside the frame
    EXPECT_EQ(unsigned(fr.f.hitTest(nearCorner)), unsigned(CropTransform::kMove));
    fr.f.applyStyleScale(2.0);
    EXPECT_EQ(unsigned(fr.f.hitTest(nearCorner)), 0x120u + CropTransform::kResize);
}

namespace {

// A selection of a disc (radius r about (cx, cy) in mask coordinates) in a mask of the given size,
// placed at `position`; the id it got.
int32_t addDiscSelection(DocumentData& doc, const ISize& size, int cx, int cy, int r, const DPoint& position)
{
    Selection::ptr_t s(new Selection());
    DataStorage::DataChannel::ptr_t mask(new DataStorage::DataChannel(size, DataStorage::ChannelU8));
    std::vector<uint8_t> bytes(size_t(size.width) * size_t(size.height), 0);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                bytes[size_t(y) * size_t(size.width) + size_t(x)] = 255;
    DataStorage::setData(*mask, mask->rect(), bytes.data(), unsigned(size.width));
    s->SetMask(mask);
    s->SetPosition(position.x, position.y);
    return int32_t(doc.AddSelection(s, 0, 0));
}

// The disc's bounds in document pixels, clipped to the document: the oracle of the trim.
IRect discBounds(int cx, int cy, int r, const DPoint& position, const ISize& mask, const ISize& doc)
{
    const int ox = int(std::floor(position.x)), oy = int(std::floor(position.y));
    IRect b(std::max(cx - r, 0), std::max(cy - r, 0), std::min(cx + r + 1, mask.width),
            std::min(cy + r + 1, mask.height));
    b = IRect(b.left + ox, b.top + oy, b.right + ox, b.bottom + oy);
    return b.intersected(IRect(0, 0, doc.width, doc.height));
}

void chooseTrim(CropEditor& editor, int mode)
{
    QComboBox* list = editor.form()->cbTrimMode;
    list->setCurrentIndex(list->findData(mode));
}

} // namespace

// Trim to the selection: the frame takes the selection's bounds (offset by its position, clipped to
// the document); the selection is shown only while that trim is chosen and comes back on cancel.
TEST(CropEditor, TrimToTheSelection)
{
    ensureApp();
    const ISize docSize(160, 120);
    struct Case
    {
        int cx, cy, r;
        DPoint position;
    } cases[] = {
        {40, 30, 12, DPoint(5.5, 3.7)},   // inside, a fractional position
        {10, 50, 25, DPoint(-8, 60.2)},   // over the left and bottom edges: clipped
        {70, 40, 0, DPoint(0, 0)},        // a single pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        DocumentData::ptr_t doc = makePhoto(docSize.width, docSize.height);
        const ISize maskSize(100, 80);
        const int32_t id = addDiscSelection(*doc, maskSize, c.cx, c.cy, c.r, c.position);
        doc->SetActiveSelection(id);
        Bench b(doc);
        b.ws->SetFilter(nullptr);
        ASSERT_EQ(b.ws->GetActiveLayers().activeSelectionId, id);
        CropEditor::ptr_t editor(new CropEditor(CropEditor::initialRect(docSize), 0));
        b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
        editor->CreatePanel();
        EXPECT_EQ(editor->rememberedSelection(), id);
        EXPECT_EQ(b.ws->GetActiveLayers().activeSelectionId, 0) << "hidden while cropping by hand";
        const auto* model = qobject_cast<QStandardItemModel*>(editor->form()->cbTrimMode->model());
        ASSERT_TRUE(model);
        EXPECT_TRUE(model->item(editor->form()->cbTrimMode->findData(2))->isEnabled());
        chooseTrim(*editor, 2);
        EXPECT_EQ(editor->trimMode(), 2);
        EXPECT_EQ(editor->cropRect(), discBounds(c.cx, c.cy, c.r, c.position, maskSize, docSize));
        EXPECT_EQ(b.ws->GetActiveLayers().activeSelectionId, id) << "shown while the frame follows it";
        chooseTrim(*editor, 3);
        EXPECT_EQ(b.ws->GetActiveLayers().activeSelectionId, 0);
        editor->OnCancel();
        b.ws->SetFilter(nullptr);
        EXPECT_EQ(b.ws->GetDocument()->GetActiveLayers().activeSelectionId, id) << "cancel gives it back";
    }
    // Trim mode 2 from the start (the constructor's argument): fitted at once, the selection stays.
    DocumentData::ptr_t doc = makePhoto(docSize.width, docSize.height);
    const int32_t id = addDiscSelection(*doc, ISize(100, 80), 40, 30, 12, DPoint(5.5, 3.7));
    doc->SetActiveSelection(id);
    Bench b(doc);
    b.ws->SetFilter(nullptr);
    CropEditor::ptr_t editor(new CropEditor(CropEditor::initialRect(docSize), 2));
    b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
    EXPECT_EQ(editor->cropRect(), discBounds(40, 30, 12, DPoint(5.5, 3.7), ISize(100, 80), docSize));
    EXPECT_EQ(b.ws->GetActiveLayers().activeSelectionId, id);
    editor->OnCancel();
    b.ws->SetFilter(nullptr);
}

TEST(CropEditor, TrimToTheSelectionWithoutOneKeepsTheDocument)
{
    ensureApp();
    DocumentData::ptr_t doc = makePhoto(90, 70);
    // An empty selection counts as none.
    Selection::ptr_t empty(new Selection());
    empty->SetMask(DataStorage::DataChannel::ptr_t(new DataStorage::DataChannel(ISize(90, 70), DataStorage::ChannelU8)));
    doc->SetActiveSelection(int32_t(doc->AddSelection(empty, 0, 0)));
    for (bool withEmpty : {false, true}) {
        Bench b(withEmpty ? doc : makePhoto(90, 70));
        b.ws->SetFilter(nullptr);
        CropEditor::ptr_t editor(new CropEditor(CropEditor::initialRect(ISize(90, 70)), 2));
        b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
        EXPECT_EQ(editor->cropRect(), IRect(0, 0, 90, 70)) << withEmpty;
        // A selection was shown only in the document with the empty one.
        editor->CreatePanel();
        const auto* model = qobject_cast<QStandardItemModel*>(editor->form()->cbTrimMode->model());
        ASSERT_TRUE(model);
        EXPECT_EQ(model->item(editor->form()->cbTrimMode->findData(2))->isEnabled(), withEmpty);
        editor->OnCancel();
        b.ws->SetFilter(nullptr);
    }
}

// Crop mode 0 deletes what lies outside the new canvas, mode 1 keeps it hidden beyond the canvas.
TEST(CropEditor, CropModeDeletesOrHidesTheCroppedArea)
{
    ensureApp();
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Bench b(makePhoto(200, 100));
        b.ws->SetFilter(nullptr);
        const std::vector<uint8_t> red = layerChannel(*b.ws, 2);
        CropEditor::ptr_t editor(new CropEditor(IRect(10, 5, 190, 95), 0));
        editor->cropMode = mode;
        b.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
        editor->OnOk();
        ASSERT_TRUE(waitUntil([&] { return editor->finished(); }));
        ASSERT_EQ(b.ws->GetDocument()->GetSize(), ISize(180, 90));
        const auto* layer = qobject_cast<const RasterLayer*>(b.ws->GetDocument()->FindLayer(1).get());
        ASSERT_TRUE(layer && layer->GetPlane());
        const DataStorage::PixelPlane& plane = *layer->GetPlane();
        const IPoint at = layer->GetPixelOffset();
        if (mode == 0) {
            EXPECT_EQ(plane.size(), ISize(180, 90));
            EXPECT_EQ(at, IPoint(0, 0));
        } else {
            EXPECT_LE(at.x, -10);
            EXPECT_LE(at.y, -5);
            EXPECT_GE(plane.width() + at.x, 190);
            EXPECT_GE(plane.height() + at.y, 95);
        }
        // Every original pixel that the mode keeps sits where the crop moved it.
        const std::vector<uint8_t> kept = channelBytes(*plane.channel(DataStorage::ChannelIds::Red));
        int checked = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const int px = x - 10 - at.x, py = y - 5 - at.y;
                if (px < 0 || py < 0 || px >= plane.width() || py >= plane.height())
                    continue;
                ASSERT_EQ(kept[size_t(py) * size_t(plane.width()) + size_t(px)], red[size_t(y) * 200 + size_t(x)]);
                ++checked;
            }
        EXPECT_EQ(checked, mode == 0 ? 180 * 90 : 200 * 100);
        b.ws->SetFilter(nullptr);
    }
}

namespace {

// The width a combo box gives its current text, as its style lays the box out.
int comboTextRoom(const QComboBox& box)
{
    QStyleOptionComboBox opt;
    opt.initFrom(&box);
    opt.editable = box.isEditable();
    opt.frame = box.hasFrame();
    opt.currentText = box.currentText();
    opt.subControls = QStyle::SC_All;
    return box.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &box).width();
}

} // namespace

// At its designed width, in the modern style at every scale, the panel shows the ratio names
// whole ("Without res..." was cut: the two ratio fields took the room), the crop size of the
// document, and the ratio fields their values as they are filled for each choice.
TEST(CropPanel, RatioNamesStayWholeBesideTheSizeFields)
{
    ensureApp();
    const QString before = QApplication::style()->objectName();
    const QFont font = QApplication::font();
    for (const double scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        QStyle* style = Style::createStyle(QStringLiteral("ModernDarkShadow"));
        qobject_cast<Style::OrvexStyle*>(style)->setScale(scale);
        QApplication::setStyle(style);
        Style::scaleApplicationFont(QCoreApplication::instance());
        PanelBench p(2304, 1440);
        QWidget* panel = p.editor->CreatePanel();
        CropEditorForm& f = *p.editor->form();
        // the main window's side holds its panels within 280 to 300 pixels (the style scales them)
        QWidget side;
        side.setFixedWidth(280);
        auto* column = new QVBoxLayout(&side);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(panel);
        side.show();
        QCoreApplication::processEvents();
        struct Case
        {
            int index;
            int width, height;
        };
        for (const Case c : {Case{0, 10, 10}, Case{2, 10, 10}, Case{1, 10, 10}, Case{7, 110, 85}, Case{9, 99, 70}}) {
            SCOPED_TRACE(c.index);
            p.choose(c.index);
            QCoreApplication::processEvents();
            const QString text = f.comboAspList->currentText();
            EXPECT_GE(comboTextRoom(*f.comboAspList), f.comboAspList->fontMetrics().horizontalAdvance(text))
                << text.toStdString();
            EXPECT_EQ(f.boxAspWidth->value(), c.width);
            EXPECT_EQ(f.boxAspHeight->value(), c.height);
            for (QDoubleSpinBox* box : {f.boxAspWidth, f.boxAspHeight})
                EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(QStringLiteral("1000")));
        }
    }
    QApplication::setStyle(QStyleFactory::create(before));
    QApplication::setFont(font);
}
