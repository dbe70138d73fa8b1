// The crop panel's OK and Reset buttons pressed with the pointer.

#include "filter_test_support.h"

#include "filters/crop/CropEditor.h"
#include "filters/crop/CropEditorForm.h"
#include "document/layers/RasterLayer.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QThread>

using namespace FilterTest;

namespace {

// A grey photo with a green-dark rectangle (30, 20)-(90, 70): what a corner-colour trim finds.
DocumentData::ptr_t framedPhoto()
{
    DocumentData::ptr_t doc = makePhoto(160, 120);
    DataStorage::PixelPlane& plane = *qobject_cast<RasterLayer*>(doc->FindLayer(1).get())->GetPlane();
    const uint8_t grey = 128, dark = 20;
    for (int id : {2, 3, 4}) {
        plane.channelRW(DataStorage::ChannelId(id))->fillRect(plane.rect(), &grey);
        // Only channel 3 gets the dark value; channels 2 and 4 are filled with the same grey
        // again. Inside and outside the rectangle therefore differ in a single channel, and a trim
        // has to notice that one alone.
        plane.channelRW(DataStorage::ChannelId(id))->fillRect(IRect(30, 20, 90, 70), id == 3 ? &dark : &grey);
    }
    return doc;
}

struct PanelBench
{
    PanelBench() : bench(framedPhoto())
    {
        bench.ws->SetFilter(nullptr);
        editor = CropEditor::ptr_t(new CropEditor(CropEditor::initialRect(ISize(160, 120)), 0));
        bench.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
        panel = editor->CreatePanel();
        panel->show();
    }
    ~PanelBench()
    {
        // The body runs before the members are destroyed, so the editor, workspace and panel still
        // exist here. The cancel also runs after a test whose crop has already finished.
        editor->OnCancel();
        bench.ws->SetFilter(nullptr);
        panel->hide();
    }
    QPushButton* button(QDialogButtonBox::StandardButton which) { return editor->form()->buttonBox->button(which); }
    Bench bench;
    CropEditor::ptr_t editor;
    QWidget* panel = nullptr;
};

} // namespace

TEST(CropPanelButtons, ResetPutsTheTrimBackToManual)
{
    ensureApp();
    PanelBench p;
    CropEditorForm& f = *p.editor->form();
    // findData looks the entry up by its stored mode value, so the test does not depend on the
    // order of the list.
    f.cbTrimMode->setCurrentIndex(f.cbTrimMode->findData(3)); // top-left colour
    ASSERT_EQ(p.editor->trimMode(), 3);
    ASSERT_EQ(p.editor->cropRect(), IRect(30, 20, 90, 70));
    QTest::mouseClick(p.button(QDialogButtonBox::Reset), Qt::LeftButton);
    EXPECT_EQ(p.editor->trimMode(), 0);
    EXPECT_EQ(f.cbTrimMode->currentData().toInt(), 0);
    EXPECT_FALSE(f.trimSides->isEnabled());
    EXPECT_EQ(p.editor->cropRect(), IRect(0, 0, 160, 120));
    // A side box no longer trims: the frame stays on the whole document.
    f.trimSides->setEnabled(true);
    // A check box reacts only over its indicator and label, so the click goes near the left edge;
    // the widget's centre could lie past the text.
    QTest::mouseClick(f.cbTrimTop, Qt::LeftButton, {}, QPoint(5, f.cbTrimTop->height() / 2));
    EXPECT_EQ(p.editor->cropRect(), IRect(0, 0, 160, 120));
}

TEST(CropPanelButtons, OkDisablesTheButtonsUntilTheCropIsDone)
{
    ensureApp();
    PanelBench p;
    QTest::mouseClick(p.button(QDialogButtonBox::Ok), Qt::LeftButton);
    // Checked straight after the click, before waitUntil gives the crop time to finish.
    EXPECT_FALSE(p.editor->form()->buttonBox->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return p.editor->finished(); }));
    // The untouched initial frame is nine tenths of the document each way: 160 gives 144 and 120
    // gives 108.
    EXPECT_EQ(p.bench.ws->GetDocument()->GetSize(), ISize(144, 108));
}
