// The blend options panel driven through its widgets (offscreen, QTest input): every edit lands
// in the document at once inside the panel's one transaction, accept commits one undo step that
// undo takes back bit for bit, cancel and "no change" roll back, the Blend If sliders store the
// ranges their stops show, and the recorded command holds what changed.

#include "document_test_support.h"

#include "document/compositing/LayerCombiner.h"
#include "document/layers/LayerGroup.h"
#include "document_ui/DocumentPanels.h"
#include "document_ui/panels/BlendOptionsForm.h"
#include "document_ui/panels/BlendOptionsPanel.h"
#include "foundation/SettingsGroup.h"
#include "gui/colour/RangeGradientSlider.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

using namespace DocTest;
using Orvex::GUI::RangeGradientSlider;

namespace {

// Gives both ranges as text, for example 0,0,255,255/0,0,255,255. A layer without a filter gives
// "none", so a filter left behind with full ranges still shows as a difference.
std::string filterText(const Layer& l)
{
    const LayerCombinerFilter* f = l.GetCombinerFilter().get();
    if (!f)
        return "none";
    auto r = [](const LayerCombinerFilter::sRange& x) {
        return std::to_string(x.MinBeg) + "," + std::to_string(x.MinEnd) + "," + std::to_string(x.MaxBeg) + ","
               + std::to_string(x.MaxEnd);
    };
    return r(f->ThisLayer) + "/" + r(f->UnderlyingLayer);
}

// A recorded command: every key below the root group with its value as text.
struct Recorded
{
    int count = 0;
    std::string name;
    std::map<QString, QString> keys;
};

uint8_t toByte(float position)
{
    return uint8_t(std::floor(double(position) * 255.0 + 0.5));
}

// Each test gets a workspace with three layers, ids 1 to 3, and a group. Tests open the panel on a
// layer, work its widgets and compare text snapshots of the document.
class BlendPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        RegisterDocumentPanels();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
        DocumentData::ptr_t doc = makeDocument(96, 80, 3);
        Layer::ptr_t group(new LayerGroup());
        groupId = doc->AddLayer(group, 0, 0, 0);
        install(*ws, doc);
    }
    // Looks the layer up in the workspace's current document at each call. The result is
    // dereferenced unchecked, so the id has to exist.
    Layer& layer(uint32_t id) const { return *ws->GetDocument()->FindLayer(id); }
    // Snapshot used for the before and after comparisons. The filter of each layer is appended to
    // the general description, so a change to Blend If alone is noticed.
    std::string state() const
    {
        std::string s = describe(*ws->GetDocument());
        for (uint32_t id : {1u, 2u, 3u, groupId})
            s += " filter " + filterText(layer(id));
        return s;
    }
    bool canUndo() const
    {
        int node = 0, index = 0;
        return ws->CanUndo(node, index);
    }
    // Opens the panel the way the tests need it: shown, recording, connected and then started. The
    // caller owns it, as it is created without a parent, and has to let go of it before the
    // fixture ends, because the slot writes into the fixture.
    std::unique_ptr<CombinerUI> open(uint32_t id)
    {
        // A layer without blend options has no combiner to ask, so a temporary default one creates
        // the panel. That temporary is gone after this statement.
        std::unique_ptr<CombinerUI> p(static_cast<CombinerUI*>(
            layer(id).GetCombiner() ? layer(id).GetCombiner()->CreatePropertiesUI(&layer(id), nullptr)
                                    : LayerCombiner().CreatePropertiesUI(&layer(id), nullptr)));
        // A widget counts as visible only while its window is shown, and the tests query isVisible
        // on the channel boxes.
        p->show();
        p->setRecordCommands(true);
        // Connected before start, so that no command can be missed. The values are copied as text
        // inside the slot and the pointer to the parameters is not kept.
        QObject::connect(p.get(), qOverload<const char*, WorkSpace*, SettingsGroupRO*>(&BaseAutomationUI::WriteCommand),
                         [this](const char* tag, WorkSpace*, SettingsGroupRO* params) {
                             ++recorded.count;
                             recorded.name = tag;
                             for (const QString& k : params->allKeys())
                                 recorded.keys[k] = params->value(k).toString();
                         });
        p->start(ws.get());
        return p;
    }
    // Drags a Blend If marker from one position to another with the mouse.
    static void drag(RangeGradientSlider* s, float from, float to)
    {
        // The press has to hit the strip at the slider's lower edge, where the markers are.
        const int y = s->height() - 2;
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(s->markerCentre(from), y));
        // QTest's moves carry no button; a drag's moves hold the left one.
        for (float p : {(from + to) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(s->markerCentre(p), y), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(s, &move);
        }
        QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(s->markerCentre(to), y));
    }
    // Finds a mode's row, skipping items without text such as separators. Returns -1 if the mode
    // is not offered, which one test relies on.
    static int modeIndex(QComboBox* box, int mode)
    {
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i, Qt::UserRole).toInt() == mode && !box->itemText(i).isEmpty())
                return i;
        return -1;
    }

    WorkSpace::ptr_t ws;
    uint32_t groupId = 0;
    Recorded recorded;
};

// Five edits of different kinds in one session: mode, opacity, fill opacity, a channel and a Blend
// If marker. They must end as one undo step and one recorded command.
TEST_F(BlendPanel, EditsBecomeOneUndoStepThatUndoTakesBackExactly)
{
    const std::string before = state();
    ASSERT_FALSE(canUndo());
    auto panel = open(2);
    CombinerUIClass& f = panel->form();

    f.cbBlendMode->setCurrentIndex(modeIndex(f.cbBlendMode, ModeMultiply));
    EXPECT_EQ(layer(2).GetCombiner()->GetMode(), ModeMultiply) << "applied at once";
    f.slOpacity->setValue(55);
    f.slFill->setValue(30);
    ASSERT_TRUE(f.checkBoxCh2->isVisible());
    // The box starts ticked, so the click removes the second colour channel. The channel set goes
    // from 0x201C to 0x2014, bit 0x8 being the one that is dropped.
    QTest::mouseClick(f.checkBoxCh2, Qt::LeftButton);
    drag(f.slThisLayer, 1.0f, 0.5f);
    // The transaction stays open through all edits and only accept closes it. Committing per edit
    // would leave several undo steps.
    EXPECT_TRUE(ws->InTransaction());
    panel->accept(true);
    EXPECT_FALSE(ws->InTransaction());

    const Layer& l = layer(2);
    ASSERT_TRUE(l.GetCombiner());
    EXPECT_EQ(l.GetCombiner()->GetMode(), ModeMultiply);
    EXPECT_EQ(l.GetCombiner()->GetOpacity(), 0.55f);
    EXPECT_EQ(l.GetCombiner()->GetFillOpacity(), 0.3f);
    EXPECT_EQ(l.GetChannels(), 0x2014u) << "green dropped";
    ASSERT_TRUE(l.GetCombinerFilter());
    const LayerCombinerFilter::sRange& r = l.GetCombinerFilter()->ThisLayer;
    const RangeGradientSlider* s = f.slThisLayer;
    // Expected bytes are read from the slider's stops, not worked out from 0.5, because a drag
    // lands on whole pixels. The lower stop is limited to the upper one, as the panel does when it
    // stores them.
    EXPECT_EQ(r.MaxEnd, toByte(s->stopPosition(3)));
    EXPECT_EQ(r.MaxBeg, std::min(r.MaxEnd, toByte(s->stopPosition(2))));
    EXPECT_LT(r.MaxEnd, 255) << "the marker moved";
    EXPECT_TRUE(l.GetCombinerFilter()->UnderlyingLayer.IsDefault());

    const std::string after = state();
    ws->Undo();
    EXPECT_EQ(state(), before);
    // With a single Undo nothing is left to take back, so the five edits made one step.
    EXPECT_FALSE(canUndo()) << "one step";
    ws->Redo();
    EXPECT_EQ(state(), after);

    EXPECT_EQ(recorded.count, 1);
    EXPECT_EQ(recorded.name, "SetLayerBlendParams");
    EXPECT_EQ(recorded.keys["Combiner/Mode"], "Multiply");
    // The command lists the channels that remain ticked, not the one that was removed.
    EXPECT_EQ(recorded.keys["BlendChannels/Set"], "Red|Blue");
    EXPECT_EQ(recorded.keys["CombinerFilter/ThisLayer/MaxEnd"].toInt(), r.MaxEnd);
}

TEST_F(BlendPanel, CancelAndUnchangedEditsRollBackAndRecordNothing)
{
    const std::string before = state();
    {
        auto panel = open(1);
        panel->form().slOpacity->setValue(20);
        QTest::mouseClick(panel->form().checkBoxCh1, Qt::LeftButton);
        // Without this check a panel that ignored its widgets would pass the comparison after
        // cancel.
        EXPECT_NE(state(), before) << "edits are live";
        panel->accept(false);
        EXPECT_EQ(state(), before);
    }
    {
        // A Blend If handle moved and moved back on a layer with blend options: nothing changed.
        ws->BeginTransaction("setup", "", TransactionSingleCommand);
        // Blend If gives a layer a combiner if it has none. Layer 3 gets one beforehand, so the
        // filter is all that the drags can change and moving the handle back really restores the
        // state.
        ws->EditLayer(3, 2)->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        ws->CommitTransaction();
        const std::string withOptions = state();
        auto panel = open(3);
        drag(panel->form().slUnderLayer, 0.0f, 0.4f);
        // Makes sure that the first drag did something; otherwise moving back would prove nothing.
        ASSERT_NE(filterText(layer(3)), "none");
        // Starts from where the marker really stands, since pixel rounding may have put it beside
        // 0.4 and the press could miss it.
        drag(panel->form().slUnderLayer, panel->form().slUnderLayer->stopPosition(0), 0.0f);
        panel->accept(true);
        EXPECT_EQ(state(), withOptions);
        // If the panel had left a step of its own, this Undo would take that one back and the
        // setup would still be there.
        ws->Undo();
        EXPECT_EQ(state(), before) << "only the setup step is left";
    }
    EXPECT_EQ(recorded.count, 0);
}

TEST_F(BlendPanel, BlendIfStopsAreStoredNonDecreasingAndDefaultRangesRemoveTheFilter)
{
    auto panel = open(2);
    RangeGradientSlider* s = panel->form().slThisLayer;
    // Unordered stops can be put in any sequence, which lets the test hand the panel positions
    // that decrease.
    s->setUnordered(true);
    const float stops[4] = {0.9f, 0.2f, 0.6f, 0.4f};
    for (int i = 0; i < 4; ++i)
        s->setStopPosition(i, stops[i], false);
    // The slot is called by name, so the string has to match its declaration letter for letter. On
    // the same thread the call is direct and the document is updated when it returns.
    QMetaObject::invokeMethod(s, "defferedValueChanged");
    const LayerCombinerFilter::sRange& r = layer(2).GetCombinerFilter()->ThisLayer;
    // Limits run from the top down: MaxEnd is 102, MaxBeg is min(102, 153) = 102, MinEnd is
    // min(102, 51) = 51, and MinBeg is held to 51 as well.
    const uint8_t top = toByte(0.4f);
    EXPECT_EQ(r.MaxEnd, top);
    EXPECT_EQ(r.MaxBeg, top) << "0.6 clipped to the handle above";
    EXPECT_EQ(r.MinEnd, toByte(0.2f));
    EXPECT_EQ(r.MinBeg, toByte(0.2f)) << "0.9 clipped";
    EXPECT_EQ(panel->form().vThisLayerMin->text(), QString::number(r.MinBeg));
    EXPECT_EQ(panel->form().vThisLayerMax->text(), QString::number(top));
    EXPECT_TRUE(layer(2).GetCombiner()) << "Blend If brings blend options";
    panel->accept(true);
    EXPECT_EQ(recorded.keys["Combiner/Mode"], "Normal");
    // Clears the keys of the first command, which would otherwise mix with those of the second.
    recorded = Recorded();

    // Back to the full range: the filter goes, and the command says so.
    auto again = open(2);
    RangeGradientSlider* t = again->form().slThisLayer;
    t->setUnordered(true);
    // These stops give the bytes 0, 0, 255, 255, the default range. With the other range untouched
    // the filter has no effect and is removed instead of being stored.
    const float full[4] = {0.f, 0.f, 1.f, 1.f};
    for (int i = 0; i < 4; ++i)
        t->setStopPosition(i, full[i], false);
    QMetaObject::invokeMethod(t, "defferedValueChanged");
    again->accept(true);
    EXPECT_FALSE(layer(2).GetCombinerFilter());
    EXPECT_EQ(recorded.count, 1);
    EXPECT_EQ(recorded.keys["CombinerFilter/remove"], "true");
}

TEST_F(BlendPanel, OpacityValuesRoundTripThroughTheSlider)
{
    ws->BeginTransaction("setup", "", TransactionSingleCommand);
    LayerCombiner::ptr_t c(new LayerCombiner());
    c->SetOpacity(0.555f);
    ws->EditLayer(1, 2)->SetCombiner(c);
    ws->CommitTransaction();
    auto panel = open(1);
    // 0.555 is 55.5 percent and is shown rounded up as 56. Setting 55 afterwards must store 0.55
    // itself, with nothing left of the old fraction.
    EXPECT_EQ(panel->form().slOpacity->value(), 56);
    EXPECT_EQ(panel->form().slFill->value(), 100);
    panel->form().slOpacity->setValue(55);
    EXPECT_EQ(layer(1).GetCombiner()->GetOpacity(), 0.55f);
    panel->accept(true);
}

TEST_F(BlendPanel, GroupModesAndChannelBoxesPerColourModel)
{
    {
        auto panel = open(groupId);
        QComboBox* box = panel->form().cbBlendMode;
        // A group without a combiner is shown as Pass Through. Choosing that entry again must not
        // create a combiner, whereas choosing Normal must.
        EXPECT_EQ(box->currentData(Qt::UserRole).toInt(), ModePassThrough);
        box->setCurrentIndex(modeIndex(box, ModePassThrough));
        EXPECT_FALSE(layer(groupId).GetCombiner()) << "Pass Through again changes nothing";
        box->setCurrentIndex(modeIndex(box, ModeNormal));
        ASSERT_TRUE(layer(groupId).GetCombiner());
        EXPECT_EQ(layer(groupId).GetCombiner()->GetMode(), ModeNormal);
        // Ends this panel's transaction before another panel starts on the same workspace.
        panel->accept(false);
        // A raster layer's list has no Pass Through.
        auto raster = open(1);
        EXPECT_LT(modeIndex(raster->form().cbBlendMode, ModePassThrough), 0);
        raster->accept(false);
    }
    // A document's channel set and the labels its channel boxes must show, in order. Boxes beyond
    // the end of the list have to be hidden; an empty list hides all four.
    struct Case
    {
        uint32_t channels;
        std::vector<QString> texts;
    };
    const Case cases[] = {
        {0x2002, {"Gray"}},
        {0x201c, {"R", "G", "B"}},
        {0x0e00, {"L", "A", "B"}},
        {0x21e0, {"C", "M", "Y", "K"}},
        {0x1000, {}},
    };
    for (const Case& c : cases) {
        DocumentData::ptr_t doc = makeDocument(32, 32, 1);
        doc->SetChannelSet(c.channels);
        // Each case replaces the workspace's document, so the panel of the case before must have
        // ended its transaction by then.
        install(*ws, doc);
        auto panel = open(1);
        QCheckBox* boxes[4] = {panel->form().checkBoxCh1, panel->form().checkBoxCh2, panel->form().checkBoxCh3,
                               panel->form().checkBoxCh4};
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << std::hex << c.channels << " box " << i);
            EXPECT_EQ(boxes[i]->isVisible(), i < c.texts.size());
            if (i < c.texts.size()) {
                EXPECT_EQ(boxes[i]->text(), c.texts[i]);
            }
        }
        panel->accept(false);
    }
}

} // namespace
