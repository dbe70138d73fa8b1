// The 3D LUT panel, driven through its controls (offscreen, QTest input) over LUT files of the
// user's folder: choosing a LUT gives one undo step on OK (the composite of an RGB layer then
// equals the file's formula), Cancel brings the bytes back, choosing the first LUT again records
// nothing, on grey, RGB, CMYK, Lab, 16-bit and float layers; interpolation clicks; import with
// a name clash, re-import of the current file, export and delete; a LUT made in the editor.
// (3D LUTs leave grey images as they are.)

#include "filter_test_support.h"
#include "panel_test_support.h"
#include "guarded_pipe.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/lut/LutLibrary.h"
#include "filters/adjustments/lutedit/Adj_LUTedit_UI.h"
#include "filters/adjustments/lutedit/PolarView.h"
#include "filters/adjustments/panels/Adj_LUT3D_UI.h"
#include "foundation/Locations.h"
#include "gui/docks/FloatingLUT.h"
#include "storage/ChannelType.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace PanelTest;

namespace {

using Opening = Opened<Adj_LUT3D_UI, Adjustment_LUT3D>;

// A .cube of two nodes per axis (red fastest) whose rows are f of the node colour.
QByteArray cubeOf(const std::function<void(float[3])>& f)
{
    // The loops run blue, green, red from outer to inner, so for the inverting f the eight rows
    // start at "1 1 1", go on with "0 1 1" (red node 1) and end at "0 0 0".
    QByteArray text = "LUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                // A node colour is a corner of the cube, 0 or 1 per channel, and f overwrites it
                // in place. A linear f therefore holds between the nodes too, and tests can check
                // pixels against its formula.
                float v[3] = {float(r), float(g), float(b)};
                f(v);
                text += QByteArray::number(v[0]) + " " + QByteArray::number(v[1]) + " " + QByteArray::number(v[2]) + "\n";
            }
    return text;
}

// Missing folders are made and an old file of that name is emptied first. A failed open marks the
// test as failed but returns from this helper only, so the caller runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Built once and returned by reference, so the same bytes serve for writing a file and for
// comparing it later.
const QByteArray& invertCube()
{
    static const QByteArray c = cubeOf([](float v[3]) {
        for (int i = 0; i < 3; ++i)
            v[i] = 1 - v[i];
    });
    return c;
}

// The red node at 1 becomes 0.5 and the one at 0 stays, so red is halved between them; green and
// blue pass unchanged.
const QByteArray& halfRedCube()
{
    static const QByteArray c = cubeOf([](float v[3]) { v[0] *= 0.5f; });
    return c;
}

QString userFolder()
{
    return Locations::locate(Locations::UserPresets, QStringLiteral("LUTs"));
}

// The user's LUT folder holds half.cube and invert.cube before the library first looks.
void prepareLibrary()
{
    // A static's initialiser runs once per process, so the tests here share one folder and one
    // library. A test that adds files has to remove them again, or the row counts and row numbers
    // of the others shift.
    static const bool done = [] {
        FilterTest::ensureApp();
        isolateUserFolders();
        writeFile(userFolder() + QStringLiteral("/half.cube"), halfRedCube());
        writeFile(userFolder() + QStringLiteral("/invert.cube"), invertCube());
        LUTLibrary::instance();
        return true;
    }();
    (void)done;
}

// The button's handler runs inside the key click. If it opens a modal window, this call returns
// only when that window closes, so whatever answers the window must be set up before.
void press(QAbstractButton* b)
{
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
}

// One key press per row, so the rows in between are chosen on the way and each may push an update.
// The row must exist: at the end of the list the index stops moving and the loop would not finish.
void chooseRow(QComboBox* box, int row)
{
    box->setFocus();
    while (box->currentIndex() < row)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > row)
        QTest::keyClick(box, Qt::Key_Up);
}

// Answers the next message boxes with `button` as a user would, until stopped.
struct BoxAnswerer
{
    // Its timeouts are delivered by the message box's own event loop while the code that opened
    // the box is blocked. As a member it stops with the struct, so the scope of a BoxAnswerer
    // limits which boxes it answers.
    QTimer timer;
    int answered = 0;
    explicit BoxAnswerer(QMessageBox::StandardButton button)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Counted per box found, so a test can tell that exactly one question came, or
                // none.
                ++answered;
                QTest::mouseClick(box->button(button), Qt::LeftButton);
            }
        });
        timer.start(20);
    }
};

// The colours field is a mask with one bit per colour channel: one bit set for grey, three for RGB
// and Lab, four for CMYK.
struct Layout
{
    const char* what;
    uint32_t colours;
    int type;
    // Set for the one layout whose composite bytes are compared with the LUT's formula; the others
    // are checked only for having changed or not.
    bool rgb8;
};

const Layout kLayouts[] = {{"grey 8", 0x2u, Orvex::DataStorage::ChannelU8, false},
                           {"RGB 8", 0x1Cu, Orvex::DataStorage::ChannelU8, true},
                           {"CMYK 8", 0x1E0u, Orvex::DataStorage::ChannelU8, false},
                           {"Lab 8", 0xE00u, Orvex::DataStorage::ChannelU8, false},
                           {"RGB 16", 0x1Cu, Orvex::DataStorage::ChannelU16, false},
                           {"RGB float", 0x1Cu, Orvex::DataStorage::ChannelF32, false}};

// Run on the adjustment while the layer is set up, so the bytes kept as "before" are already
// inverted and the colour underneath is 255 minus them.
void startWithInvert(Adjustment_LUT3D& a)
{
    LutParams p;
    p.name = QStringLiteral("invert.cube");
    a.setParams(p);
}

} // namespace

TEST(LutPanel, OkIsOneUndoStepCancelRestoresTheBytesAndChoosingTheFirstLutAgainRecordsNothing)
{
    prepareLibrary();
    // The last flow ends with OK and still expects no step, because the parameters are then equal
    // to those the panel opened with.
    const struct
    {
        const char* what;
        bool back, ok;
        int steps;
    } flows[] = {{"ok", false, true, 1}, {"cancel", false, false, 0}, {"chosen back", true, true, 0}};
    for (const auto& l : kLayouts)
        for (const auto& f : flows) {
            const std::string what = std::string(l.what) + ", " + f.what;
            Opening o(l.colours, l.type, &startWithInvert);
            ASSERT_TRUE(o.panel) << what;
            QComboBox* box = o.panel->lutBox();
            // Just the two files of prepareLibrary, sorted by name: half.cube is row 0 and
            // invert.cube row 1.
            ASSERT_EQ(box->count(), 2) << what;
            EXPECT_EQ(box->currentText(), QStringLiteral("invert.cube")) << what;
            EXPECT_TRUE(o.panel->tetrahedralButton()->isChecked()) << what;
            // The spy is attached after the panel has opened, so only pushes caused by the clicks
            // below are counted.
            QSignalSpy pushes(o.panel.get(), &Adj_LUT3D_UI::DefferedUpdate);
            chooseRow(box, 0);
            EXPECT_EQ(pushes.count(), 1) << what;
            EXPECT_EQ(o.panel->params().name, QStringLiteral("half.cube")) << what;
            const std::vector<uint8_t> half = compositeBytes(*o.ws);
            if (l.rgb8) {
                // before: 255 - v; now red is v / 2, green and blue are v
                const size_t plane = size_t(W) * H;
                // The bytes lie plane after plane, red first. A byte of 55 before means v = 200,
                // so red must now be 100 and green 200.
                for (size_t i = 0; i < plane; ++i) {
                    const int v = 255 - o.before[i];
                    // An odd v halves to a fraction: 201 gives 100.5, and both 100 and 101 lie
                    // within 0.51 of it.
                    EXPECT_NEAR(half[i], v * 0.5, 0.51) << what << " at " << i;
                    EXPECT_EQ(half[plane + i], 255 - o.before[plane + i]) << what << " at " << i;
                }
            }
            // 3D LUTs do not apply to grey images
            EXPECT_EQ(half != o.before, l.colours != 0x2u) << what;
            // Row 1 is the LUT the panel opened with.
            if (f.back)
                chooseRow(box, 1);
            o.panel->accept(f.ok);
            EXPECT_EQ(o.steps(), f.steps) << what;
            // The name follows the expected steps, not the button: "chosen back" is accepted and
            // still ends with invert.cube.
            EXPECT_EQ(o.own().params.name, f.steps ? QStringLiteral("half.cube") : QStringLiteral("invert.cube")) << what;
            if (f.steps == 0) {
                EXPECT_EQ(compositeBytes(*o.ws), o.before) << what;
            }
        }
}

TEST(LutPanel, InterpolationClicksPushOnceAndChoosingALutReturnsToTetrahedral)
{
    prepareLibrary();
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, &startWithInvert);
    QSignalSpy pushes(o.panel.get(), &Adj_LUT3D_UI::DefferedUpdate);
    // Tetrahedral is the mode at opening, so this click changes no parameter and must not cause a
    // render.
    QTest::mouseClick(o.panel->tetrahedralButton(), Qt::LeftButton);
    EXPECT_EQ(pushes.count(), 0) << "the checked button clicked again";
    QTest::mouseClick(o.panel->trilinearButton(), Qt::LeftButton);
    EXPECT_EQ(pushes.count(), 1);
    EXPECT_TRUE(o.panel->params().trilinear);
    // The new name and the return to tetrahedral arrive in one push, which takes the count from 1
    // to 2 and not to 3.
    chooseRow(o.panel->lutBox(), 0);
    EXPECT_EQ(pushes.count(), 2);
    EXPECT_FALSE(o.panel->params().trilinear);
    EXPECT_TRUE(o.panel->tetrahedralButton()->isChecked());
    o.panel->accept(true);
    // Two pushes were made while the panel was open, yet OK folds them into a single step.
    EXPECT_EQ(o.steps(), 1);
    EXPECT_FALSE(o.own().params.trilinear);
}

TEST(LutPanel, WithoutALutOnlyImportAndCreateAreEnabled)
{
    prepareLibrary();
    // No setup function is given, so the adjustment starts without a LUT name.
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    EXPECT_EQ(o.panel->lutBox()->currentIndex(), -1);
    EXPECT_EQ(o.panel->lutBox()->property("PlaceholderText").toString(), QStringLiteral("Choose 3DLUT file"));
    EXPECT_FALSE(o.panel->exportButton()->isEnabled());
    EXPECT_FALSE(o.panel->deleteButton()->isEnabled());
    EXPECT_FALSE(o.panel->editButton()->isEnabled());
    EXPECT_TRUE(o.panel->importButton()->isEnabled());
    EXPECT_TRUE(o.panel->newButton()->isEnabled());
    EXPECT_EQ(o.panel->statusLabel()->text(), QStringLiteral("Empty LUT"));
    EXPECT_FALSE(o.panel->presetsUI()->isVisible());
    EXPECT_FALSE(o.panel->defaultsButton()->isVisible());
    // From index -1 this takes two key presses, passing half.cube on the way to invert.cube.
    chooseRow(o.panel->lutBox(), 1);
    EXPECT_TRUE(o.panel->exportButton()->isEnabled());
    EXPECT_TRUE(o.panel->deleteButton()->isEnabled());
    EXPECT_TRUE(o.panel->editButton()->isEnabled());
    EXPECT_TRUE(o.panel->statusLabel()->text().isEmpty());
}

TEST(LutPanel, ImportSkipsAClashAnsweredNoAndReimportingTheCurrentFileRaisesTheRevision)
{
    prepareLibrary();
    QTemporaryDir dir;
    // The clashing file shares its name with half.cube in the user's folder but holds the
    // inverting LUT, so the contents show which of the two survived.
    const QString a = dir.filePath(QStringLiteral("a.cube")), clash = dir.filePath(QStringLiteral("half.cube")),
                  c = dir.filePath(QStringLiteral("c.3dl"));
    writeFile(a, halfRedCube());
    writeFile(clash, invertCube());
    // The eight rows are the corners of an identity LUT with blue fastest, where cubeOf writes red
    // fastest.
    writeFile(c, "0 512 1023\n0 0 0\n0 0 1023\n0 1023 0\n0 1023 1023\n1023 0 0\n1023 0 1023\n1023 1023 0\n1023 1023 1023\n");
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, &startWithInvert);
    // The dialog function below holds this list by reference, so assigning to it later changes
    // what the next import picks without installing the function again.
    QStringList files{a, clash, c};
    QString folderAsked;
    Adj_LUT3D_UI::setFileDialogs({[&](QWidget*, const QString&, const QString& folder, const QString& filter) {
                                      folderAsked = folder;
                                      EXPECT_EQ(filter, QStringLiteral("3D LUTs (*.cube *.3dl)"));
                                      return files;
                                  },
                                  {}});
    {
        BoxAnswerer no(QMessageBox::No);
        QSignalSpy pushes(o.panel.get(), &Adj_LUT3D_UI::DefferedUpdate);
        press(o.panel->importButton());
        // Only half.cube exists already, so three files bring one question.
        EXPECT_EQ(no.answered, 1);
        // The whole import makes one push: the first file copied, a.cube, becomes the current LUT,
        // and the others are merely listed.
        EXPECT_EQ(pushes.count(), 1);
    }
    EXPECT_EQ(o.panel->params().name, QStringLiteral("a.cube"));
    EXPECT_EQ(o.panel->lutBox()->currentText(), QStringLiteral("a.cube"));
    QStringList names;
    for (int i = 0; i < o.panel->lutBox()->count(); ++i)
        names << o.panel->lutBox()->itemText(i);
    EXPECT_EQ(names, (QStringList{"a.cube", "c.3dl", "half.cube", "invert.cube"}));
    QFile kept(userFolder() + QStringLiteral("/half.cube"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), halfRedCube()) << "the clash answered No is not copied";
    // the current file imported again over itself: Yes, and the adjustment reads it anew
    writeFile(a, invertCube());
    files = QStringList{a};
    // The name stays a.cube when the file is replaced, so the parameters would compare equal; this
    // counter is what tells the adjustment that the contents changed.
    const int revision = o.panel->params().reloadPending;
    {
        BoxAnswerer yes(QMessageBox::Yes);
        press(o.panel->importButton());
        EXPECT_EQ(yes.answered, 1);
    }
    EXPECT_EQ(o.panel->params().reloadPending, revision + 1);
    // Until now a.cube halved red. Matching the opening composite proves that the new contents
    // were read and not the earlier ones.
    EXPECT_EQ(compositeBytes(*o.ws), o.before) << "a.cube now inverts as invert.cube did";
    // a file chosen in the user's folder is its own target: no question, nothing removed
    files = QStringList{userFolder() + QStringLiteral("/half.cube")};
    {
        // Yes is at hand although no box is expected: a stray question would then be counted and
        // fail the test instead of blocking it.
        BoxAnswerer yes(QMessageBox::Yes);
        press(o.panel->importButton());
        EXPECT_EQ(yes.answered, 0);
    }
    EXPECT_EQ(o.panel->params().name, QStringLiteral("half.cube"));
    ASSERT_TRUE(QFile::exists(files.first()));
    QFile same(files.first());
    ASSERT_TRUE(same.open(QIODevice::ReadOnly));
    EXPECT_EQ(same.readAll(), halfRedCube());
    // The dialog functions are static and refer to locals of this test, so they are taken out
    // before those locals go.
    Adj_LUT3D_UI::setFileDialogs({});
    o.panel->accept(true);
    // Several imports and changes of the current LUT still make one step.
    EXPECT_EQ(o.steps(), 1);
    LUTLibrary::instance().removeUserFile(QStringLiteral("a.cube"));
    LUTLibrary::instance().removeUserFile(QStringLiteral("c.3dl"));
}

// A pipe picked for import is refused with the copy error at once: reading it would hold the
// panel until something wrote to it.
TEST(LutPanel, ImportingAPipeFailsWithoutWaitingForAWriter)
{
    prepareLibrary();
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.cube"));
    const GuardedPipe guard(pipe);
    ASSERT_TRUE(guard.made());
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, &startWithInvert);
    Adj_LUT3D_UI::setFileDialogs(
        {[&](QWidget*, const QString&, const QString&, const QString&) { return QStringList{pipe}; }, {}});
    {
        // The error box has to be answered from the timer, since the key press does not return
        // while it is open.
        BoxAnswerer ok(QMessageBox::Ok);
        press(o.panel->importButton());
        EXPECT_EQ(ok.answered, 1);
    }
    Adj_LUT3D_UI::setFileDialogs({});
    // A failed import leaves the current LUT as it was, and no partial copy stays in the folder.
    EXPECT_EQ(o.panel->params().name, QStringLiteral("invert.cube"));
    EXPECT_FALSE(QFileInfo::exists(userFolder() + QStringLiteral("/pipe.cube")));
    EXPECT_FALSE(guard.opened());
}

TEST(LutPanel, ExportAddsTheExtensionOnceAndDeleteRemovesTheUsersFile)
{
    prepareLibrary();
    writeFile(userFolder() + QStringLiteral("/gone.cube"), halfRedCube());
    LutParams gone;
    gone.name = QStringLiteral("gone.cube");
    // The library may have looked through the folder before this file was written, so it is told
    // of the new name directly.
    LUTLibrary::instance().addUserFile(gone.name);
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, [](Adjustment_LUT3D& a) {
        LutParams p;
        p.name = QStringLiteral("gone.cube");
        a.setParams(p);
    });
    QTemporaryDir dir;
    // A name without an extension gets ".cube"; one that ends in ".CUBE" is kept, so the extension
    // is compared without regard to case.
    const struct
    {
        const char* chosen;
        const char* written;
    } cases[] = {{"b", "b.cube"}, {"c.CUBE", "c.CUBE"}};
    // a file the save dialog agreed to replace is replaced
    writeFile(dir.filePath(QStringLiteral("b.cube")), "old");
    for (const auto& c : cases) {
        // Installed anew in each round because the function refers to that round's case. The
        // suggested file carries the current LUT's name.
        Adj_LUT3D_UI::setFileDialogs({{}, [&](QWidget*, const QString&, const QString& file, const QString& filter) {
                                          EXPECT_TRUE(file.endsWith(QLatin1String("/gone.cube"))) << file.toStdString();
                                          EXPECT_EQ(filter, QStringLiteral("3D LUTs (*.cube)"));
                                          return dir.filePath(QLatin1String(c.chosen));
                                      }});
        press(o.panel->exportButton());
        QFile f(dir.filePath(QLatin1String(c.written)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.written;
        // The export equals the source byte for byte, and for b.cube this also shows that none of
        // the old text is left.
        EXPECT_EQ(f.readAll(), halfRedCube());
    }
    Adj_LUT3D_UI::setFileDialogs({});
    const int rows = o.panel->lutBox()->count();
    QSignalSpy pushes(o.panel.get(), &Adj_LUT3D_UI::DefferedUpdate);
    // No answerer is running here, so deleting must go through without a question.
    press(o.panel->deleteButton());
    EXPECT_EQ(pushes.count(), 1);
    EXPECT_EQ(o.panel->lutBox()->count(), rows - 1);
    EXPECT_EQ(o.panel->lutBox()->currentIndex(), -1);
    EXPECT_FALSE(QFile::exists(userFolder() + QStringLiteral("/gone.cube")));
    EXPECT_FALSE(o.panel->exportButton()->isEnabled());
    EXPECT_EQ(LUTLibrary::instance().entries().count(QStringLiteral("gone.cube")), 0u);
    // no LUT any more: the colours as they are underneath
    const std::vector<uint8_t> now = compositeBytes(*o.ws);
    // Only the red plane was changed by gone.cube. With v = 201 the byte before was 100 or 101,
    // and twice that misses v by 1, hence the tolerance of 1.01.
    const size_t plane = size_t(W) * H;
    for (size_t i = 0; i < plane; ++i)
        EXPECT_NEAR(now[i], 2 * o.before[i], 1.01) << i;
    o.panel->accept(true);
    // Losing the LUT is itself a change to the layer, recorded with an empty name.
    EXPECT_EQ(o.steps(), 1);
    EXPECT_TRUE(o.own().params.name.isEmpty());
}

namespace {

// Runs `step` on the LUT editor once its window is up.
void whenEditorOpens(const std::function<void(Adj_LUTedit_UI*)>& step)
{
    // Must be called before the press that opens the editor, since that press blocks until the
    // editor closes. The timer then finds the window from inside the editor's event loop.
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* frame = qobject_cast<GUI::FloatingLUT*>(w))
                if (auto* editor = frame->findChild<Adj_LUTedit_UI*>())
                    if (editor->initialised() && editor->isVisible()) {
                        // Stopped before the step runs, because the step may spin the event loop
                        // itself and a further timeout would start it a second time.
                        poll->stop();
                        // Deleted later, not at once, as this code is running from the timer's own
                        // signal.
                        poll->deleteLater();
                        step(editor);
                        // The step may have closed the editor, so the walk over the windows ends
                        // here.
                        return;
                    }
    });
    poll->start(20);
}

// Sends the events straight to the view, so the real pointer plays no part; d is the offset in the
// view's pixels.
void drag(PolarView* view, int node, QPoint d)
{
    const QPoint from = view->nodePosition(node).toPoint();
    // The pointer reaches the node before its button goes down, as a real one does.
    QMouseEvent hover(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &hover);
    QMouseEvent down(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &down);
    // A move names no button of its own but reports the left one as held, which marks it as a drag
    // and not a hover.
    QMouseEvent move(QEvent::MouseMove, from + d, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QMouseEvent up(QEvent::MouseButtonRelease, from + d, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &up);
}

} // namespace

TEST(LutPanel, ALutCreatedInTheEditorIsListedAppliedAndRecordedAsOneStep)
{
    prepareLibrary();
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    QString caption;
    // The step can hold locals by reference because the press below returns only after the editor
    // has closed. The caption is stored here and checked afterwards.
    whenEditorOpens([&](Adj_LUTedit_UI* editor) {
        caption = qobject_cast<GUI::FloatingLUT*>(editor->window())->title();
        drag(editor->polarView(), 0, QPoint(-40, 20));
        // The preview has to settle before saving, so that the drag has been taken up by then.
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->previewSettled(); }, 30000)) << "the drag was never published";
        editor->nameField()->setText(QStringLiteral("made"));
        press(editor->saveButton());
    });
    press(o.panel->newButton());
    EXPECT_EQ(caption, QStringLiteral("LUT Editor - Creating"));
    // The name was typed without an extension; the editor's files are saved as .3dl.
    EXPECT_EQ(o.panel->params().name, QStringLiteral("made.3dl"));
    EXPECT_EQ(o.panel->lutBox()->currentText(), QStringLiteral("made.3dl"));
    EXPECT_TRUE(QFile::exists(userFolder() + QStringLiteral("/made.3dl")));
    // The panel opened without a LUT, so a difference shows that the dragged node reached the
    // layer through the saved file.
    EXPECT_NE(compositeBytes(*o.ws), o.before);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_EQ(o.own().params.name, QStringLiteral("made.3dl"));
    LUTLibrary::instance().removeUserFile(QStringLiteral("made.3dl"));
}

TEST(LutPanel, EditingCancelledLeavesTheLayerAsItWas)
{
    prepareLibrary();
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, &startWithInvert);
    // Set while the editor is open and checked after it: without a change seen in between, equal
    // bytes at the end would not show that Cancel restored anything.
    bool changedWhileOpen = false;
    whenEditorOpens([&](Adj_LUTedit_UI* editor) {
        drag(editor->polarView(), 0, QPoint(30, 30));
        // The edit reaches the layer after the editor's quiet time and any running preview.
        changedWhileOpen = QTest::qWaitFor([&] { return compositeBytes(*o.ws) != o.before; }, 10000);
        press(editor->cancelButton());
    });
    press(o.panel->editButton());
    EXPECT_TRUE(changedWhileOpen) << "the image follows the editor";
    EXPECT_EQ(compositeBytes(*o.ws), o.before);
    EXPECT_EQ(o.panel->params().name, QStringLiteral("invert.cube"));
    o.panel->accept(true);
    // The panel itself is accepted, but its parameters are those of the opening, so the cancelled
    // edit leaves nothing to undo.
    EXPECT_EQ(o.steps(), 0);
}
