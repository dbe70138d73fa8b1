// The effect panels and the effects dialog driven through their widgets (offscreen, QTest input):
// a change lands in the layer at once inside the panel's transaction, accept makes one undo step
// holding the new parameters, cancel and changes brought back leave the layer as it was, Default
// restores the effect's defaults, and a drop shadow added through the dialog darkens the
// composite where it lies until undo takes it back.

#include "effect_render_support.h"

#include "document_test_support.h"
#include "scene_test_support.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/panels/EffectPanels.h"
#include "filters/effects/panels/EmbossPanel.h"
#include "filters/effects/panels/GlowPanels.h"
#include "filters/effects/panels/OverlayPanels.h"
#include "filters/effects/panels/LayerEffectsDialog.h"
#include "filters/effects/panels/ShadowPanels.h"
#include "foundation/LengthUnits.h"
#include "gui/colour/ColorWidget.h"
#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/OrvexAngleParam.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/Param.h"
#include "storage/ChannelId.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace SceneTest;
using EffectTest::squareLayer;

namespace {

// The document is 128 by 128 pixels and the square covers 32 up to but not including 80 both ways.
// That leaves 48 pixels free to its right and below, where a shadow cast that way can be read off
// the backdrop.
const int kSide = 128;
const IRect kSquare(32, 32, 80, 80);

// Types the value into the spin box of a control (the control itself or its inner spin box).
void typeInto(QWidget* control, int value)
{
    // Takes both shapes of control: the angle control hands out its spin box itself, while a
    // slider only contains one. The cast is tried first because findChild looks at children and
    // never at the widget it is called on.
    auto* box = qobject_cast<QAbstractSpinBox*>(control);
    if (!box)
        box = control->findChild<QAbstractSpinBox*>();
    // An ASSERT in a helper returns from the helper only. The calling test runs on with the
    // failure recorded, so a later check may fail just because nothing was typed.
    ASSERT_NE(box, nullptr);
    // Without the selection the digits would be inserted into the number already shown: typing 7
    // into a box that holds 20 has to give 7, not a mixture of both.
    if (QLineEdit* edit = box->findChild<QLineEdit*>())
        edit->selectAll();
    QTest::keyClicks(box, QString::number(value));
    // Return makes the spin box read its text as a finished value, so the change is also reported
    // by a box that holds its signal back while digits are being typed.
    QTest::keyClick(box, Qt::Key_Return);
}

// The cast picks the QWidget overload. Passing p on as it is would select this function again and
// recurse without end.
void typeInto(GUI::Param* p, int value)
{
    typeInto(static_cast<QWidget*>(p), value);
}

// A click on the box's indicator (a check box takes clicks on its indicator and text only).
void clickBox(QCheckBox* box)
{
    // Aims 8 pixels in from the left edge at half height. The default target of QTest is the
    // widget's centre, which in a wide box can lie past the end of the text, where a click toggles
    // nothing.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

// With ORVEX_PANEL_SHOTS set to a folder, the panel's picture goes there (to look at the form).
void shoot(QWidget& w, const char* name)
{
    // Without the variable this does nothing at all, so a test must not count on it to show or
    // resize the widget. With the folder set to shots and the name satin, the picture goes to
    // shots/satin.png; the folder must exist already, since saving creates none.
    const QByteArray dir = qgetenv("ORVEX_PANEL_SHOTS");
    if (!dir.isEmpty()) {
        w.show();
        w.adjustSize();
        w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".png"));
    }
}

// Each test gets a fresh fixture with a light backdrop and a blue square layer that is kept
// outside the document at first. A test hangs effects on the square with addEffect; the first call
// of layer() then puts the square into the document and the document into the workspace. From
// there on changes go through the workspace, by way of a panel, the dialog or a transaction.
class EffectPanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object has to exist before a widget is made, and the panels have to be
        // registered before CreateEffectPanel is asked for one. Both calls run again in every
        // test, and again where a test calls SetUp itself, so they must bear repetition.
        DocTest::ensureApp();
        RegisterEffectPanels();
        doc = newDocument(kSide, kSide, 0x1c, ChannelU8);
        // The backdrop fills the whole document. Its red value of 250 is the number the composite
        // tests expect wherever no shadow falls.
        add(doc, squareLayer(kSide, IRect(0, 0, kSide, kSide), 250, 240, 230));
        // The square is only held here. It joins the document, above the backdrop, when layer() is
        // first called.
        top = squareLayer(kSide, kSquare, 20, 60, 200);
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
    }
    // The document goes into the workspace at the first look, after the effects were added.
    Layer& layer()
    {
        // A test that calls SetUp a second time must clear this flag first. Otherwise the new
        // document would never reach the new workspace and topId would still belong to the
        // previous one.
        if (!installed) {
            topId = add(doc, top);
            DocTest::install(*ws, doc);
            installed = true;
        }
        // The layer is looked up by its id on every call, because an edit, an undo or a cancel can
        // put another layer object in its place. Call layer() again after such a step rather than
        // keeping the reference.
        return *ws->GetDocument()->FindLayer(topId);
    }
    // Takes ownership of the effect. The index -1 appends, so the order of the calls gives the
    // indices 0, 1, 2 by which CreateEffectPanel finds the effects. It works on the square
    // directly and without a transaction, so it belongs before the first layer().
    void addEffect(LayerEffect* fx) { top->InsertEffect(LayerEffect::ptr_t(fx), -1); }
    // Reads the first effect only, and the static_cast checks nothing at run time: the type named
    // must be the effect's own class or a base of it, as BaseEmboss is for a Bevel. The reference
    // points into the current layer object, so copy the parameters if they are to be compared
    // after an edit or undo.
    template <class Effect>
    const typename Effect::EffectParams& params()
    {
        return static_cast<const Effect&>(*layer().GetEffects().at(0)).params;
    }
    bool canUndo() const
    {
        // CanUndo wants two variables to go with the question; the fixture needs only the yes or
        // no.
        int node = 0, index = 0;
        return ws->CanUndo(node, index);
    }
    // Opens the panel of the first effect and starts its session on the workspace; effects at
    // other indices are opened by hand in the tests. If the panel is of another class than the one
    // asked for, the result is null, so callers assert it before use. A session must be closed
    // with accept(true) to keep the changes or accept(false) to drop them.
    template <class Panel>
    std::unique_ptr<Panel> open()
    {
        std::unique_ptr<Panel> p(qobject_cast<Panel*>(CreateEffectPanel(layer(), 0)));
        if (p) {
            p->show();
            p->start(ws.get());
        }
        return p;
    }

    DocumentData::ptr_t doc;
    RasterLayer::ptr_t top;
    // Zero until layer() has been called once. Code that passes the id to EditLayer or to the
    // dialog must therefore call layer() first, which is why several tests open with a bare
    // layer() statement.
    uint32_t topId = 0;
    WorkSpace::ptr_t ws;
    bool installed = false;
};

// One control of a shadow panel: what the test does to it and what the record then holds.
template <class Panel, class Effect>
struct ControlCase
{
    const char* name;
    std::function<void(Panel&)> change;
    // Must be false for the effect as it was added and true after the change. The value a case
    // types therefore has to differ from the default, such as a distance of 1000 against the
    // default of 15.
    std::function<bool(const typename Effect::EffectParams&)> holds;
};

// Runs each case through a whole session of its own: open, change, accept, undo. The undo at the
// end returns the layer to its first state, so the cases don't depend on their order. The
// fixture's members are protected and this function stands outside the class, hence the closures
// for opening a panel, reading the parameters and asking for undo.
template <class Panel, class Effect>
void runControlCases(EffectPanels& t, const std::vector<ControlCase<Panel, Effect>>& cases,
                     const std::function<std::unique_ptr<Panel>()>& open,
                     const std::function<const typename Effect::EffectParams&()>& params,
                     const std::function<bool()>& canUndo, WorkSpace& ws)
{
    (void)t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy on purpose: the parameters in the layer change below, and this is what they are
        // compared with after the undo.
        const typename Effect::EffectParams before = params();
        ASSERT_FALSE(c.holds(before)) << "the case must change something";
        std::unique_ptr<Panel> panel = open();
        ASSERT_TRUE(panel);
        c.change(*panel);
        EXPECT_TRUE(c.holds(params())) << "the change shows in the layer at once";
        // The change is already in the document but the transaction stays open until accept, so at
        // this point it could still be cancelled.
        EXPECT_TRUE(ws.InTransaction());
        panel->accept(true);
        EXPECT_FALSE(ws.InTransaction());
        EXPECT_TRUE(c.holds(params()));
        ASSERT_TRUE(canUndo());
        ws.Undo();
        EXPECT_TRUE(params() == before) << "one undo step takes all of it back";
        // No step may be left over, which holds only if the undo stack was empty when the first
        // case began. Effects set up through a transaction would break this check; effects given
        // to addEffect don't.
        EXPECT_FALSE(canUndo());
    }
}

} // namespace

TEST_F(EffectPanels, DropShadowControlsEachMakeOneUndoStep)
{
    addEffect(new DropShadow());
    using C = ControlCase<DropShadowUI, DropShadow>;
    using P = DropShadowParams;
    // The opacity is compared exactly: 40 typed as a percentage has to arrive as the float 0.4f,
    // not merely close to it. Presets and blend modes are found by the data of their entries, so
    // the order of a combo box may change without touching these cases.
    const std::vector<C> cases{
        {"distance typed", [](DropShadowUI& p) { typeInto(p.distanceSlider(), 1000); },
         [](const P& p) { return p.distance == 1000; }},
        {"angle typed", [](DropShadowUI& p) { typeInto(p.angleControl()->spinBox(), 40); },
         [](const P& p) { return p.angle == 40; }},
        {"spread typed", [](DropShadowUI& p) { typeInto(p.spreadSlider(), 30); },
         [](const P& p) { return p.spread == 30; }},
        {"size typed", [](DropShadowUI& p) { typeInto(p.sizeSlider(), 7); },
         [](const P& p) { return p.size == 7; }},
        {"opacity typed", [](DropShadowUI& p) { typeInto(p.opacitySlider(), 40); },
         [](const P& p) { return p.combiner->GetOpacity() == 0.4f; }},
        {"noise typed", [](DropShadowUI& p) { typeInto(p.noiseSlider(), 12); },
         [](const P& p) { return p.contour.noise == 12; }},
        {"knocks clicked off", [](DropShadowUI& p) { clickBox(p.knocksBox()); },
         [](const P& p) { return !p.layerKnocks; }},
        {"blend mode chosen",
         [](DropShadowUI& p) {
             // findData gives -1 for a mode the box doesn't offer. That would clear the selection,
             // and the case would then fail on the mode it expects.
             p.blendModeBox()->setCurrentIndex(p.blendModeBox()->findData(ModeScreen));
         },
         [](const P& p) { return p.combiner->GetMode() == ModeScreen; }},
        {"contour chosen",
         [](DropShadowUI& p) { p.contourBox()->setCurrentIndex(p.contourBox()->findData(3)); },
         [](const P& p) { return p.contour.name == contourPresetName(3); }},
        {"colour set",
         [](DropShadowUI& p) { p.colorSwatch()->setColor(DataStorage::ColorExchange(QColor(200, 10, 10))); },
         [](const P& p) { return p.colour.sameAs(DataStorage::ColorExchange(QColor(200, 10, 10)), false); }},
    };
    runControlCases<DropShadowUI, DropShadow>(
        *this, cases, [this] { return open<DropShadowUI>(); }, [this]() -> const P& { return params<DropShadow>(); },
        [this] { return canUndo(); }, *ws);
}

TEST_F(EffectPanels, InnerShadowControlsEachMakeOneUndoStep)
{
    addEffect(new InnerShadow());
    using C = ControlCase<InnerShadowUI, InnerShadow>;
    using P = InnerShadowParams;
    // These are the inner shadow's own numbers, each away from its default: distance 10, choke 5
    // and size 10.
    const std::vector<C> cases{
        {"distance typed", [](InnerShadowUI& p) { typeInto(p.distanceSlider(), 33); },
         [](const P& p) { return p.distance == 33; }},
        {"choke typed", [](InnerShadowUI& p) { typeInto(p.chokeSlider(), 60); },
         [](const P& p) { return p.choke == 60; }},
        {"size typed", [](InnerShadowUI& p) { typeInto(p.sizeSlider(), 250); },
         [](const P& p) { return p.size == 250; }},
    };
    runControlCases<InnerShadowUI, InnerShadow>(
        *this, cases, [this] { return open<InnerShadowUI>(); }, [this]() -> const P& { return params<InnerShadow>(); },
        [this] { return canUndo(); }, *ws);
}

// Every control of the shadow and glow panels reaches a slot of its own, named in the
// meta-object, so a host or a script can drive it by name.
TEST_F(EffectPanels, OwnControlsHaveNamedSlots)
{
    // indexOfSlot compares text, so each signature must be in Qt's normalised form with the
    // parameter type and no spaces. It answers -1 for a name that isn't a slot; a handler turned
    // into a plain function or a lambda would fail here although the slider still worked.
    const std::vector<std::pair<const QMetaObject*, std::vector<const char*>>> panels{
        {&DropShadowUI::staticMetaObject,
         {"OnDistanceChanged(int)", "OnAngleChanged(int)", "OnSpreadChanged(int)", "OnSizeChanged(int)",
          "OnKnocksChanged(bool)"}},
        {&InnerShadowUI::staticMetaObject,
         {"OnDistanceChanged(int)", "OnAngleChanged(int)", "OnChokeChanged(int)", "OnSizeChanged(int)"}},
        {&OuterGlowUI::staticMetaObject, {"OnRangeChanged(int)", "OnSpreadChanged(int)", "OnSizeChanged(int)"}},
        {&InnerGlowUI::staticMetaObject, {"OnRangeChanged(int)", "OnChokeChanged(int)", "OnSizeChanged(int)"}},
    };
    for (const auto& [meta, names] : panels)
        for (const char* slot : names)
            EXPECT_GE(meta->indexOfSlot(slot), 0) << meta->className() << "::" << slot;
    // The inner shadow has no box for knocking out, so it must not offer the slot either.
    EXPECT_LT(InnerShadowUI::staticMetaObject.indexOfSlot("OnKnocksChanged(bool)"), 0);

    addEffect(new InnerShadow());
    std::unique_ptr<InnerShadowUI> panel = open<InnerShadowUI>();
    ASSERT_TRUE(panel);
    // The slot is called by name and no slider is touched, yet the value has to reach the layer
    // just as if it had been typed.
    ASSERT_TRUE(QMetaObject::invokeMethod(panel.get(), "OnChokeChanged", Q_ARG(int, 60)));
    EXPECT_EQ(params<InnerShadow>().choke, 60);
    // From the first real change on, the panel names the layer it is editing, and that is the very
    // object the workspace's document now holds. Before a change it is null, which other tests use
    // to see that nothing was touched.
    EXPECT_EQ(panel->editedLayer(), &layer());
    panel->accept(true);
    EXPECT_EQ(params<InnerShadow>().choke, 60);
    EXPECT_TRUE(canUndo());
}

TEST_F(EffectPanels, GlowControlsEachMakeOneUndoStep)
{
    // The order matters: the outer glow becomes index 0, the one open() and params() work on, and
    // the inner glow index 1.
    addEffect(new OuterGlow());
    addEffect(new InnerGlow());
    {
        using P = OuterGlowParams;
        const std::vector<ControlCase<OuterGlowUI, OuterGlow>> cases{
            {"range typed", [](OuterGlowUI& p) { typeInto(p.rangeSlider(), 80); },
             [](const P& p) { return p.range == 80; }},
            {"spread typed", [](OuterGlowUI& p) { typeInto(p.spreadSlider(), 25); },
             [](const P& p) { return p.spread == 25; }},
            {"size typed", [](OuterGlowUI& p) { typeInto(p.sizeSlider(), 40); },
             [](const P& p) { return p.size == 40; }},
        };
        runControlCases<OuterGlowUI, OuterGlow>(
            *this, cases, [this] { return open<OuterGlowUI>(); },
            [this]() -> const P& { return params<OuterGlow>(); }, [this] { return canUndo(); }, *ws);
    }
    // Opened by hand because open() always takes the first effect. The cases above undid all they
    // did, so the undo stack is empty again here.
    std::unique_ptr<InnerGlowUI> inner(qobject_cast<InnerGlowUI*>(CreateEffectPanel(layer(), 1)));
    ASSERT_TRUE(inner);
    inner->start(ws.get());
    shoot(*inner, "inner_glow");
    // A new glow: Normal, 35 %, range 50, choke 0, size 7; the range stops at 1.
    EXPECT_EQ(inner->blendModeBox()->currentData().toInt(), ModeNormal);
    EXPECT_EQ(inner->opacitySlider()->value(), 35);
    EXPECT_EQ(inner->rangeSlider()->value(), 50);
    EXPECT_EQ(inner->chokeSlider()->value(), 0);
    EXPECT_EQ(inner->sizeSlider()->value(), 7);
    EXPECT_EQ(inner->chokeSlider()->suffix(), QStringLiteral("%"));
    typeInto(inner->chokeSlider(), 45);
    // One below the minimum. The slider holds the value at 1, and it is this 1 that must land in
    // the parameters, not the 0 asked for.
    inner->rangeSlider()->setValue(0);
    inner->accept(true);
    const auto& p = static_cast<const InnerGlow&>(*layer().GetEffects().at(1)).params;
    EXPECT_EQ(p.choke, 45);
    EXPECT_EQ(p.range, 1);
    // Both changes were made in one session, so a single undo covers them. The parameters are
    // fetched again afterwards because p referred to the layer from before the undo.
    ws->Undo();
    EXPECT_EQ(static_cast<const InnerGlow&>(*layer().GetEffects().at(1)).params.choke, 0);
}

TEST_F(EffectPanels, OverlaySatinAndStrokeControlsEachMakeOneUndoStep)
{
    addEffect(new Satin());
    {
        using P = SatinParams;
        const std::vector<ControlCase<SatinUI, Satin>> cases{
            {"distance typed", [](SatinUI& p) { typeInto(p.distanceSlider(), 60); },
             [](const P& p) { return p.distance == 60; }},
            {"size typed", [](SatinUI& p) { typeInto(p.sizeSlider(), 9); }, [](const P& p) { return p.size == 9; }},
            {"invert clicked", [](SatinUI& p) { clickBox(p.invertBox()); },
             [](const P& p) { return p.invert; }},
        };
        {
            // Made for the picture only and never started, so it opens no session. The block
            // destroys it before the cases open panels of their own.
            std::unique_ptr<SatinUI> shown(qobject_cast<SatinUI*>(CreateEffectPanel(layer(), 0)));
            shoot(*shown, "satin");
        }
        runControlCases<SatinUI, Satin>(
            *this, cases, [this] { return open<SatinUI>(); }, [this]() -> const P& { return params<Satin>(); },
            [this] { return canUndo(); }, *ws);
    }
    // Fetches the effect from the current layer on each call, for the same reason as layer():
    // after an accept or an undo an earlier reference may belong to a layer that is no longer in
    // the document.
    auto effectAt = [this](int i) -> LayerEffect& { return *layer().GetEffects().at(size_t(i)); };
    // Stroke and overlay go after the satin: their panels open on indices 1 and 2.
    {
        // The layer is in the workspace by now, so the two effects go in through a transaction
        // instead of addEffect. This leaves an undo step of its own, which is why the checks below
        // look at values and don't ask whether the stack is empty.
        ws->BeginTransaction(QStringLiteral("setup"), QString(), TransactionSingleCommand);
        ws->EditDocument();
        Layer* l = Layer::ptr_t::Detach(ws->EditLayer(topId, 2));
        l->InsertEffect(LayerEffect::ptr_t(new ColorStroke()), -1);
        l->InsertEffect(LayerEffect::ptr_t(new ColorOverlay()), -1);
        ws->CommitTransaction();
    }
    std::unique_ptr<ColorStrokeUI> stroke(qobject_cast<ColorStrokeUI*>(CreateEffectPanel(layer(), 1)));
    ASSERT_TRUE(stroke);
    stroke->start(ws.get());
    EXPECT_EQ(stroke->positionBox()->currentData().toInt(), 1) << "a new stroke sits on the centre";
    EXPECT_EQ(stroke->sizeSlider()->minimum(), 1);
    typeInto(stroke->sizeSlider(), 12);
    // Looked up by data, where 1 is the centre, as the check above shows, and 2 is the other place
    // this test chooses. Size and position change in the same session and both must survive the
    // accept.
    stroke->positionBox()->setCurrentIndex(stroke->positionBox()->findData(2));
    stroke->accept(true);
    const auto& sp = static_cast<const ColorStroke&>(effectAt(1)).params;
    EXPECT_EQ(sp.size, 12);
    EXPECT_EQ(sp.position, 2);

    std::unique_ptr<ColorOverlayUI> overlay(qobject_cast<ColorOverlayUI*>(CreateEffectPanel(layer(), 2)));
    ASSERT_TRUE(overlay);
    overlay->start(ws.get());
    shoot(*overlay, "color_overlay");
    typeInto(overlay->opacitySlider(), 30);
    overlay->accept(true);
    EXPECT_EQ(static_cast<const ColorOverlay&>(effectAt(2)).params.combiner->GetOpacity(), 0.3f);
    // Takes back the overlay's session only. The stroke, accepted before it in another panel, has
    // to keep its size of 12.
    ws->Undo();
    // The expected value comes from freshly made parameters rather than a literal, so this check
    // follows the overlay's default if that is changed.
    EXPECT_EQ(static_cast<const ColorOverlay&>(effectAt(2)).params.combiner->GetOpacity(),
              ColorOverlayParams().combiner->GetOpacity());
    EXPECT_EQ(static_cast<const ColorStroke&>(effectAt(1)).params.size, 12) << "one step per accepted panel";
}

TEST_F(EffectPanels, EmbossControlsEachMakeOneUndoStep)
{
    // One panel class and one parameter type serve the bevel, the emboss and the scarf, so the
    // test reads the Bevel through its base BaseEmboss.
    addEffect(new Bevel());
    using P = BaseEmboss::EffectParams;
    const DataStorage::ColorExchange green(QColor(10, 200, 10));
    // The panel's general blend mode box, opacity slider and swatch stand for the highlight here,
    // while the shadow has a second set. Each case checks the record of the set it drove, so
    // crossed wiring between the two would show. The position box is never visible, but it is
    // still connected, and the last case sets it directly.
    const std::vector<ControlCase<EmbossUI, BaseEmboss>> cases{
        {"highlight mode chosen",
         [](EmbossUI& p) { p.blendModeBox()->setCurrentIndex(p.blendModeBox()->findData(ModeMultiply)); },
         [](const P& p) { return p.HighlightCombiner->GetMode() == ModeMultiply; }},
        {"highlight opacity typed", [](EmbossUI& p) { typeInto(p.opacitySlider(), 45); },
         [](const P& p) { return p.HighlightCombiner->GetOpacity() == 0.45f; }},
        {"highlight colour set", [green](EmbossUI& p) { p.colorSwatch()->setColor(green); },
         [green](const P& p) { return p.highlightColor.sameAs(green, false); }},
        {"shadow mode chosen",
         [](EmbossUI& p) { p.shadowModeBox()->setCurrentIndex(p.shadowModeBox()->findData(ModeScreen)); },
         [](const P& p) { return p.ShadowCombiner->GetMode() == ModeScreen; }},
        {"shadow opacity typed", [](EmbossUI& p) { typeInto(p.shadowOpacitySlider(), 20); },
         [](const P& p) { return p.ShadowCombiner->GetOpacity() == 0.2f; }},
        {"shadow colour set", [green](EmbossUI& p) { p.shadowSwatch()->setColor(green); },
         [green](const P& p) { return p.shadowColor.sameAs(green, false); }},
        {"down clicked",
         [](EmbossUI& p) { QTest::mouseClick(p.downButton(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8)); },
         [](const P& p) { return !p.isUp; }},
        {"smooth typed", [](EmbossUI& p) { typeInto(p.smoothSlider(), 12); }, [](const P& p) { return p.smooth == 12; }},
        {"size typed", [](EmbossUI& p) { typeInto(p.sizeSlider(), 250); }, [](const P& p) { return p.size == 250; }},
        {"angle typed", [](EmbossUI& p) { typeInto(p.angleControl()->spinBox(), 300); },
         [](const P& p) { return p.angle == 300; }},
        {"altitude typed", [](EmbossUI& p) { typeInto(p.altitudeSlider(), 65); },
         [](const P& p) { return p.altitude == 65; }},
        {"depth typed", [](EmbossUI& p) { typeInto(p.depthSlider(), 150); }, [](const P& p) { return p.depth == 150; }},
        {"border typed", [](EmbossUI& p) { typeInto(p.borderSlider(), 7); }, [](const P& p) { return p.border == 7; }},
        {"position chosen", [](EmbossUI& p) { p.positionBox()->setCurrentIndex(2); },
         [](const P& p) { return p.position == 2; }},
    };
    runControlCases<EmbossUI, BaseEmboss>(
        *this, cases, [this] { return open<EmbossUI>(); }, [this]() -> const P& { return params<BaseEmboss>(); },
        [this] { return canUndo(); }, *ws);
}

// The highlight's opacity compares in whole percent as the shadow's does: 0.654 shows as 65, and
// the slider reporting 65 again leaves the effect alone; both opacities reach their own slots.
TEST_F(EffectPanels, EmbossOpacitiesCompareInWholePercent)
{
    // The opacities are set before the effect is added, because 0.654 can't be typed: the slider
    // knows whole percent only.
    auto* bevel = new Bevel();
    bevel->params.HighlightCombiner->SetOpacity(0.654f);
    bevel->params.ShadowCombiner->SetOpacity(0.654f);
    addEffect(bevel);
    std::unique_ptr<EmbossUI> panel = open<EmbossUI>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->opacitySlider()->value(), 65);
    // 0.654 is 65.4 percent and shows as 65. When the slot receives 65 it must compare with that
    // rounded value and leave the effect alone; an exact comparison would see 0.65 against 0.654
    // and start an edit that nobody made.
    for (const char* slot : {"OnHlOpacityChanged", "OnShOpacityChanged"}) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(QMetaObject::invokeMethod(panel.get(), slot, Q_ARG(int, 65)));
        EXPECT_EQ(panel->editedLayer(), nullptr) << "65 % is what the effect already holds";
    }
    const DataStorage::ColorExchange red(QColor(200, 10, 10));
    // The type is written with its full namespace because the name given to Q_ARG takes part in
    // matching the argument to the slot.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(panel.get(), "OnHlColorChanged", Q_ARG(Orvex::DataStorage::ColorExchange, red)));
    EXPECT_TRUE(params<BaseEmboss>().highlightColor.sameAs(red, false));
    // A real change of the highlight only. The shadow must keep 0.654, not be pulled to 0.65 along
    // with it.
    typeInto(panel->opacitySlider(), 30);
    EXPECT_EQ(params<BaseEmboss>().HighlightCombiner->GetOpacity(), 0.3f);
    EXPECT_EQ(params<BaseEmboss>().ShadowCombiner->GetOpacity(), 0.654f);
    panel->accept(false);
    // Cancel brings back the unrounded value, although the slider was never able to show it.
    EXPECT_EQ(params<BaseEmboss>().HighlightCombiner->GetOpacity(), 0.654f);
}

TEST_F(EffectPanels, EmbossPanelShowsEachKindAndItsDefaults)
{
    // The three kinds and what a new one of each shows; Default on changed values gives the
    // kind's defaults back without firing the controls' slots.
    struct Case
    {
        const char* name;
        // The table makes the effects, and addEffect takes them over in the loop below. From then
        // on the pointers here belong to the layer.
        LayerEffect* effect;
        const char* title;
        int position, size, angle, altitude, depth;
    };
    // The position of a row is also the index of its effect in the layer. The three kinds share
    // their panel and parameter type, so their different default numbers are what tells them
    // apart.
    const Case cases[] = {
        {"bevel", new Bevel(), "Bevel", 0, 10, 135, 20, 30},
        {"emboss", new Emboss(), "BaseEmboss", 1, 8, 35, 6, 29},
        {"scarf", new Scarf(), "Scarf", 2, 10, 135, 30, 50},
    };
    for (const Case& c : cases)
        addEffect(c.effect);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::unique_ptr<EmbossUI> panel(qobject_cast<EmbossUI*>(CreateEffectPanel(layer(), i)));
        ASSERT_TRUE(panel);
        panel->show();
        panel->start(ws.get());
        shoot(*panel, c.name);
        auto* group = panel->findChild<QGroupBox*>();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), QLatin1String(c.title));
        EXPECT_EQ(panel->positionBox()->currentIndex(), c.position);
        // The panel has been shown by now, so a false isVisible means the control itself is hidden
        // and not merely waiting for its parent.
        EXPECT_FALSE(panel->positionBox()->isVisible()) << "the position follows the kind";
        EXPECT_FALSE(panel->contourBox()->isVisible());
        EXPECT_FALSE(panel->noiseSlider()->isVisible());
        EXPECT_EQ(panel->sizeSlider()->value(), c.size);
        EXPECT_EQ(panel->angleControl()->spinBox()->value(), c.angle);
        EXPECT_EQ(panel->altitudeSlider()->value(), c.altitude);
        EXPECT_EQ(panel->depthSlider()->value(), c.depth);
        EXPECT_TRUE(panel->upButton()->isChecked());
        EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("slHighlightOpacity")), panel->opacitySlider());
        EXPECT_EQ(panel->sizeSlider()->minimum(), 1);
        EXPECT_EQ(panel->depthSlider()->maximum(), 150);
        EXPECT_EQ(panel->smoothSlider()->suffix(), unitShortName(QStringLiteral("px")));
        // The values already are the defaults, so the button must not begin an edit. The null
        // editedLayer is the proof.
        QTest::mouseClick(panel->defaultButton(), Qt::LeftButton);
        EXPECT_EQ(panel->editedLayer(), nullptr) << "Default on defaults touches nothing";
        // Moves the size and the direction away from the defaults first, so that the next press of
        // Default has something to bring back, in the controls as well as in the layer.
        typeInto(panel->sizeSlider(), 77);
        QTest::mouseClick(panel->downButton(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        QTest::mouseClick(panel->defaultButton(), Qt::LeftButton);
        EXPECT_EQ(panel->sizeSlider()->value(), c.size);
        EXPECT_TRUE(panel->upButton()->isChecked());
        const auto& shown = static_cast<const BaseEmboss&>(*layer().GetEffects().at(size_t(i)));
        // Asked of the effect itself and not of a fresh parameter object, because the defaults
        // depend on the kind: size 10 and depth 30 for the bevel, size 8 and depth 29 for the
        // emboss.
        EXPECT_TRUE(shown.params == shown.GetDefaultParams());
        panel->accept(true);
        EXPECT_FALSE(ws->InTransaction());
        // Accepted, but equal to where it started. A step left here would also disturb the next
        // kind in the loop, which expects an empty undo stack.
        EXPECT_FALSE(canUndo()) << "back at the defaults: nothing to keep";
    }
}

TEST_F(EffectPanels, EmbossCancelLeavesTheLayerAsItWas)
{
    addEffect(new Emboss());
    // The address is kept besides the description: after cancel the same layer object has to be
    // back in the document, not a copy with equal contents.
    const Layer* original = &layer();
    const std::string described = DocTest::describe(*ws->GetDocument());
    auto panel = open<EmbossUI>();
    ASSERT_TRUE(panel);
    typeInto(panel->depthSlider(), 90);
    panel->shadowModeBox()->setCurrentIndex(panel->shadowModeBox()->findData(ModeScreen));
    EXPECT_EQ(params<BaseEmboss>().depth, 90);
    panel->accept(false);
    EXPECT_FALSE(ws->InTransaction());
    EXPECT_FALSE(canUndo());
    EXPECT_EQ(&layer(), original);
    EXPECT_EQ(DocTest::describe(*ws->GetDocument()), described);
}

TEST_F(EffectPanels, NewShadowsShowTheirDefaults)
{
    // The drop shadow is index 0 for open(), the inner shadow index 1 and opened by hand further
    // down.
    addEffect(new DropShadow());
    addEffect(new InnerShadow());
    auto drop = open<DropShadowUI>();
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->blendModeBox()->currentData().toInt(), ModeMultiply);
    EXPECT_EQ(drop->opacitySlider()->value(), 65);
    EXPECT_EQ(drop->distanceSlider()->value(), 15);
    EXPECT_EQ(drop->angleControl()->spinBox()->value(), 135);
    EXPECT_EQ(drop->spreadSlider()->value(), 5);
    EXPECT_EQ(drop->sizeSlider()->value(), 20);
    EXPECT_EQ(drop->contourBox()->currentData().toInt(), 0);
    EXPECT_TRUE(drop->knocksBox()->isChecked());
    EXPECT_FALSE(drop->antialiasBox()->isVisible()) << "the flag is kept, not offered";
    EXPECT_EQ(drop->distanceSlider()->suffix(), unitShortName(QStringLiteral("px")));
    EXPECT_TRUE(drop->spreadSlider()->suffix().isEmpty());
    shoot(*drop, "drop_shadow");
    // Filling the controls with the effect's values must not count as a change by the user.
    // Accepting straight after opening shows whether any control reported back.
    drop->accept(true);
    EXPECT_FALSE(canUndo()) << "showing values changes nothing";
    EXPECT_EQ(drop->editedLayer(), nullptr);

    // The first panel still exists, but its session was closed by accept, so the workspace is free
    // for the second one.
    std::unique_ptr<InnerShadowUI> inner(
        qobject_cast<InnerShadowUI*>(CreateEffectPanel(layer(), 1)));
    ASSERT_TRUE(inner);
    inner->start(ws.get());
    EXPECT_EQ(inner->opacitySlider()->value(), 50);
    EXPECT_EQ(inner->distanceSlider()->value(), 10);
    EXPECT_EQ(inner->chokeSlider()->value(), 5);
    EXPECT_EQ(inner->sizeSlider()->value(), 10);
    shoot(*inner, "inner_shadow");
    // The inner shadow has choke where the drop shadow has spread, and nothing to knock out. Both
    // controls have to be absent from the form, not just hidden.
    EXPECT_EQ(inner->findChild<QCheckBox*>(QStringLiteral("chkKnocks")), nullptr);
    EXPECT_EQ(inner->findChild<QWidget*>(QStringLiteral("slSpread")), nullptr);
    inner->accept(false);
}

TEST_F(EffectPanels, CancelAndChangesBroughtBackLeaveTheLayerAsItWas)
{
    addEffect(new DropShadow());
    const Layer* original = &layer();
    const DropShadowParams before = params<DropShadow>();
    const std::string described = DocTest::describe(*ws->GetDocument());
    struct Case
    {
        const char* name;
        bool accept;
        std::function<void(DropShadowUI&)> act;
    };
    // Only the first case cancels. The others accept, but end on the values they began with: a
    // size typed as 3 and then as 20 is back at the default of 20, and a distance of 15 is the
    // default too. No step may come of either way.
    const std::vector<Case> cases{
        {"cancel after changes", false,
         [](DropShadowUI& p) {
             typeInto(p.distanceSlider(), 99);
             clickBox(p.knocksBox());
         }},
        {"knocks toggled off and on", true,
         [](DropShadowUI& p) {
             clickBox(p.knocksBox());
             clickBox(p.knocksBox());
         }},
        {"size typed and typed back", true,
         [](DropShadowUI& p) {
             typeInto(p.sizeSlider(), 3);
             typeInto(p.sizeSlider(), 20);
         }},
        {"the value it holds", true, [](DropShadowUI& p) { typeInto(p.distanceSlider(), 15); }},
        {"Default on defaults", true, [](DropShadowUI& p) { QTest::mouseClick(p.defaultButton(), Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = open<DropShadowUI>();
        ASSERT_TRUE(panel);
        c.act(*panel);
        panel->accept(c.accept);
        EXPECT_FALSE(ws->InTransaction());
        EXPECT_FALSE(canUndo());
        // Stronger than equal parameters: even a change that was accepted after being brought back
        // must leave no replaced layer object behind.
        EXPECT_EQ(&layer(), original) << "the layer object of the moment of start is back";
        EXPECT_TRUE(params<DropShadow>() == before);
        EXPECT_EQ(DocTest::describe(*ws->GetDocument()), described);
    }
}

TEST_F(EffectPanels, DefaultRestoresTheDefaultsAndCustomGivesBackTheContour)
{
    // Every value set here is away from its default, and the contour is a preset with a noise of
    // its own. Default then has something to change, and Custom has something particular to return
    // to.
    DropShadow* fx = new DropShadow();
    fx->params.distance = 300;
    fx->params.layerKnocks = false;
    fx->params.contour.loadPreset(5);
    fx->params.contour.noise = 7;
    addEffect(fx);
    auto panel = open<DropShadowUI>();
    ASSERT_TRUE(panel);
    // Chooses another preset first, since Custom can only show that it restores the contour of the
    // start once the contour has been replaced. Its entry carries the data -1.
    panel->contourBox()->setCurrentIndex(panel->contourBox()->findData(2));
    EXPECT_EQ(params<DropShadow>().contour.name, contourPresetName(2));
    panel->contourBox()->setCurrentIndex(panel->contourBox()->findData(-1));
    EXPECT_EQ(params<DropShadow>().contour.name, contourPresetName(5)) << "Custom: the contour of start";
    EXPECT_EQ(params<DropShadow>().contour.noise, 7);

    QTest::mouseClick(panel->defaultButton(), Qt::LeftButton);
    EXPECT_TRUE(params<DropShadow>() == DropShadowParams());
    EXPECT_TRUE(panel->knocksBox()->isChecked());
    EXPECT_EQ(panel->distanceSlider()->value(), 15);
    panel->accept(true);
    // Here Default is a real change, because the effect began with a distance of 300. It makes a
    // step like any other, and undo goes back to the 300 and not to the default of 15.
    EXPECT_TRUE(canUndo());
    ws->Undo();
    EXPECT_EQ(params<DropShadow>().distance, 300);
}

TEST_F(EffectPanels, ChangesWithoutATransactionAreIgnored)
{
    addEffect(new DropShadow());
    std::unique_ptr<DropShadowUI> panel(qobject_cast<DropShadowUI*>(CreateEffectPanel(layer(), 0)));
    ASSERT_TRUE(panel);
    // The slider moves and reports, but the panel has been given no workspace yet. The layer has
    // to keep its size of 20.
    panel->sizeSlider()->setValue(77);  // before start
    EXPECT_EQ(params<DropShadow>().size, 20);
    panel->start(ws.get());
    panel->accept(true);
    // The panel still stands after accept, but its session is over. A late change must neither
    // reach the layer nor open a new transaction.
    panel->sizeSlider()->setValue(88);  // after accept
    EXPECT_EQ(params<DropShadow>().size, 20);
    EXPECT_FALSE(ws->InTransaction());
    EXPECT_FALSE(canUndo());
    // An index out of the list has no panel.
    EXPECT_EQ(CreateEffectPanel(layer(), 5), nullptr);
    EXPECT_EQ(CreateEffectPanel(layer(), -1), nullptr);
}

TEST_F(EffectPanels, DialogAddsADropShadowThatDarkensTheCompositeUntilUndone)
{
    // Reads one red sample from the composite. The right and bottom edges of a rectangle are
    // exclusive, so x to x + 1 is a single pixel.
    auto red = [](const PixelPlane& p, int x, int y) {
        uint8_t v = 0;
        getData(*p.channel(ChannelIds::Red), IRect(x, y, x + 1, y + 1), &v, 1);
        return v;
    };
    // Below and right of the square at the default angle of 135 and distance 15.
    const int sx = 85, sy = 85;
    {
        // Puts the document into the workspace before it is composed. The point (85, 85) lies 5
        // pixels past the square's corner at 80. A distance of 15 at 135 degrees moves the shadow
        // by about 10.6 pixels each way, so its far edge comes near 91 and the point lies under
        // it.
        layer();
        Graph g;
        ASSERT_EQ(red(g.run(ws->GetDocument()), sx, sy), 250);
    }
    struct Case
    {
        const char* name;
        bool ok;
        int steps;
    };
    // Cancel comes first, because it must leave the layer without effects for the OK case to start
    // from.
    for (const Case c : {Case{"cancel", false, 0}, Case{"ok", true, 1}}) {
        SCOPED_TRACE(c.name);
        LayerEffectsDialog dialog(*ws, layer().GetId());
        dialog.show();
        // Choosing the row is what adds the effect, so the layer holds one effect while the dialog
        // is still open, whichever way it is closed afterwards.
        dialog.list()->setCurrentRow(0);
        ASSERT_NE(dialog.panel(), nullptr);
        shoot(dialog, "dialog");
        EXPECT_EQ(layer().GetEffects().size(), 1u);
        if (c.ok)
            dialog.accept();
        else
            dialog.reject();
        EXPECT_FALSE(ws->InTransaction());
        EXPECT_EQ(layer().GetEffects().size(), size_t(c.steps));
        EXPECT_EQ(canUndo(), c.steps > 0);
    }
    {
        Graph g;
        // A loose bound: the shadow is soft, so the exact value near its edge depends on size and
        // spread. The pixel at (5, 5), far up and to the left, shows that the rest of the backdrop
        // is left alone.
        EXPECT_LT(red(g.run(ws->GetDocument()), sx, sy), 200) << "the shadow darkens the backdrop";
        EXPECT_EQ(red(g.run(ws->GetDocument()), 5, 5), 250);
    }
    ws->Undo();
    EXPECT_TRUE(layer().GetEffects().empty());
    Graph g;
    EXPECT_EQ(red(g.run(ws->GetDocument()), sx, sy), 250);
}

// Cancel takes back the steps the dialog kept on its way (a shadow kept when another entry was
// chosen) and nothing more: the step the user undid before opening it can still be redone.
TEST_F(EffectPanels, DialogCancelKeepsWhatCouldBeRedoneBeforeIt)
{
    layer();
    // Renames the layer in a step of its own and then undoes it, so there is something to redo
    // before the dialog opens. The variable before holds the new name, which a redo has to bring
    // back.
    ws->BeginTransaction(QStringLiteral("Rename"), QString(), TransactionSingleCommand);
    ws->EditDocument();
    Layer::ptr_t::Detach(ws->EditLayer(topId, 2))->SetName(QStringLiteral("renamed"));
    ws->CommitTransaction();
    const QString before = layer().GetName();
    ws->Undo();
    ASSERT_NE(layer().GetName(), before);
    {
        LayerEffectsDialog dialog(*ws, topId);
        dialog.show();
        dialog.list()->setCurrentRow(0);
        // Choosing the second entry closes the work on the first one and keeps it, so the cancel
        // below has more to take back than the panel that is open.
        dialog.list()->setCurrentRow(1);
        ASSERT_EQ(layer().GetEffects().size(), 2u) << "the shadow kept, the inner shadow being edited";
        dialog.reject();
    }
    EXPECT_TRUE(layer().GetEffects().empty());
    EXPECT_FALSE(canUndo());
    int node = 0, index = 0;
    ASSERT_TRUE(ws->CanRedo(node, index));
    // The step redone has to be the renaming. If the dialog's own steps were still in the redo
    // list, an effect would appear here instead of the name.
    ws->Redo();
    EXPECT_EQ(layer().GetName(), before);
    EXPECT_TRUE(layer().GetEffects().empty());
}

// The workspace's own scene graph (the one the image window shows) takes up what the dialog and
// its panel do: the new shadow at once, a change of its opacity while the panel is open, cancel,
// the committed steps, and undo and redo.
TEST_F(EffectPanels, DialogChangesReachTheWorkspacesSceneGraph)
{
    // The factory is set only while the workspace is made, then cleared, so that workspaces made
    // later in the same program don't get a scene graph from here. The new workspace replaces the
    // one from SetUp before layer() installs the document into it.
    SG::SetSceneGraphFactory([](int a, int b) -> SG::ISceneGraph* { return new SG::cSceneGraph(a, (b & 0xff) != 0); });
    ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
    SG::SetSceneGraphFactory({});
    const int sx = 85, sy = 85;
    // Reads what the image window would show at the shadowed point. Pending events are handled
    // first, so changes announced through the event loop have arrived, and then the graph is fully
    // brought up to date. The value is returned as an int so that a failure prints a number rather
    // than a character.
    auto shown = [&] {
        DocTest::drainEvents();
        ws->GetSceneGraph()->Validate(int(SG::eSGFullSync));
        uint8_t v = 0;
        getData(*ws->GetSceneGraph()->CompositePlane(2).channel(ChannelIds::Red), IRect(sx, sy, sx + 1, sy + 1), &v, 1);
        return int(v);
    };
    layer();
    ASSERT_EQ(shown(), 250);
    // Kept outside the blocks because undo, redo and the last dialog are compared with these two
    // readings: the shadow at its default of 65 percent and the same shadow at 20.
    int lighter = 0, shadowed = 0;
    {
        LayerEffectsDialog dialog(*ws, topId);
        dialog.show();
        EXPECT_GE(dialog.list()->viewport()->width(), dialog.list()->sizeHintForColumn(0)) << "whole names";
        dialog.list()->setCurrentRow(0);
        ASSERT_NE(dialog.panel(), nullptr);
        typeInto(dialog.panel()->opacitySlider(), 20);
        EXPECT_LT(shown(), 250);
        dialog.reject();
        EXPECT_EQ(shown(), 250) << "cancel takes the shown shadow away";
    }
    {
        LayerEffectsDialog dialog(*ws, topId);
        dialog.show();
        dialog.list()->setCurrentRow(0);
        ASSERT_NE(dialog.panel(), nullptr);
        shadowed = shown();
        EXPECT_LT(shadowed, 200) << "the new shadow shows while the dialog is open";
        typeInto(dialog.panel()->opacitySlider(), 20);
        lighter = shown();
        // The margin of 20 makes sure the difference comes from the lower opacity and not from
        // rounding.
        EXPECT_GT(lighter, shadowed + 20) << "a lower opacity shows at once";
        EXPECT_LT(lighter, 250);
        dialog.accept();
        EXPECT_EQ(shown(), lighter);
    }
    // One step: the new shadow with its opacity.
    ws->Undo();
    EXPECT_EQ(shown(), 250) << "one undo takes the shadow and its opacity back";
    ws->Redo();
    EXPECT_EQ(shown(), lighter) << "redo brings the shadow with its final opacity";
    // Default as the first change of a session on the held shadow shows the defaults at once.
    {
        // The layer now holds a shadow, so the row opens that one at 20 percent instead of adding
        // another. Default must then show the darker reading of the first session, and cancel the
        // lighter one.
        LayerEffectsDialog dialog(*ws, topId);
        dialog.show();
        dialog.list()->setCurrentRow(0);
        ASSERT_NE(dialog.panel(), nullptr);
        ASSERT_EQ(shown(), lighter);
        QTest::mouseClick(dialog.panel()->defaultButton(), Qt::LeftButton);
        EXPECT_EQ(shown(), shadowed) << "the default opacity shows";
        dialog.reject();
        EXPECT_EQ(shown(), lighter);
    }
    // Lets go of the workspace while the test is still running. After this line layer() and
    // canUndo() can't be used.
    ws = nullptr;
}

namespace {

// The effects of a layer as a comparable list: type and every parameter.
bool sameEffects(const Layer& a, const Layer& b)
{
    // Compares place by place, so the same effects in another order count as different. The sizes
    // are checked first to keep y[i] in range, and the types before IsEqual so that only effects
    // of one kind are compared. Two empty lists are equal.
    const auto& x = a.GetEffects();
    const auto& y = b.GetEffects();
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i]->GetEffectType() != y[i]->GetEffectType() || !x[i]->IsEqual(*y[i]))
            return false;
    return true;
}

// Gives the opacity of the first effect of the type, or -1 if the layer has none. Real opacities
// are not negative, so the case tables can write -1 for an effect that must not be there. Only the
// two shadow types are read; any other type gives -1 as well.
float opacityOfType(const Layer& layer, int type)
{
    for (const auto& fx : layer.GetEffects()) {
        if (fx->GetEffectType() != type)
            continue;
        if (type == LayerEffect::TypeDropShadow)
            return static_cast<const DropShadow&>(*fx).params.combiner->GetOpacity();
        if (type == LayerEffect::TypeInnerShadow)
            return static_cast<const InnerShadow&>(*fx).params.combiner->GetOpacity();
    }
    return -1.0f;
}

// Typed into a control of the dialog and left with Tab: Return would accept the dialog.
void typeInDialog(QWidget* control, int value)
{
    // Looks among the children only, so it takes a slider and not a bare spin box. The focus is
    // set first because Tab ends the edit by moving the focus away from the field.
    auto* box = control->findChild<QAbstractSpinBox*>();
    ASSERT_NE(box, nullptr);
    box->setFocus();
    if (QLineEdit* edit = box->findChild<QLineEdit*>())
        edit->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Tab);
}

// Chooses an entry with a real click on its middle and checks that it became current and got a
// panel. A click on the row that is already current changes nothing, so a caller who wants a fresh
// choice has to go through another row.
void chooseRow(LayerEffectsDialog& dialog, int row)
{
    QListWidget* list = dialog.list();
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    ASSERT_EQ(list->currentRow(), row);
    ASSERT_NE(dialog.panel(), nullptr);
}

} // namespace

// Opening the dialog adds nothing: its list takes the keyboard with no entry chosen, and an
// effect comes only when the user picks one (here with Home, as from the keyboard).
TEST_F(EffectPanels, OpeningTheDialogAddsNoEffect)
{
    // The comma runs layer() first, which installs the document, and only then takes the pointer.
    // Without it the workspace would not hold this test's document yet.
    const DocumentData* before = (layer(), ws->GetDocument().get());
    LayerEffectsDialog dialog(*ws, topId);
    dialog.show();
    // A widget has the keyboard focus only inside the active window, and nothing makes the dialog
    // active by itself when the tests run without a screen.
    QApplication::setActiveWindow(&dialog);
    dialog.list()->setFocus();
    DocTest::drainEvents();
    EXPECT_TRUE(dialog.list()->hasFocus());
    EXPECT_EQ(dialog.list()->currentRow(), -1);
    EXPECT_EQ(dialog.panel(), nullptr);
    EXPECT_FALSE(ws->InTransaction());
    // The same document object, so opening did not even begin an edit, let alone one with an equal
    // result.
    EXPECT_EQ(ws->GetDocument().get(), before);
    EXPECT_TRUE(layer().GetEffects().empty());
    // Home makes the first row current, and that alone must add the effect, just as a click would.
    QTest::keyClick(dialog.list(), Qt::Key_Home);
    EXPECT_EQ(dialog.list()->currentRow(), 0);
    ASSERT_NE(dialog.panel(), nullptr);
    EXPECT_EQ(layer().GetEffects().size(), 1u);
    dialog.reject();
    EXPECT_TRUE(layer().GetEffects().empty());
}

// A typed letter picks no entry: the list's own search would make the entry it begins current
// and so add that effect (the 'E' of the key that opens the dialog added an Emboss whose edges
// lay over a shadow made next). The moving keys still choose.
TEST_F(EffectPanels, TypedLettersAddNoEffect)
{
    layer();
    struct Key
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    // Letters that begin names in the list, in both cases and with modifiers, and the space bar.
    // All go to one and the same dialog, so an entry picked by any of them would also be seen by
    // the checks of the keys after it.
    const Key keys[] = {{"e", Qt::Key_E, Qt::NoModifier},         {"E", Qt::Key_E, Qt::ShiftModifier},
                        {"Ctrl+Shift+E", Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier},
                        {"d", Qt::Key_D, Qt::NoModifier},         {"s", Qt::Key_S, Qt::NoModifier},
                        {"b", Qt::Key_B, Qt::NoModifier},         {"space", Qt::Key_Space, Qt::NoModifier}};
    LayerEffectsDialog dialog(*ws, topId);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.list()->setFocus();
    DocTest::drainEvents();
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        QTest::keyClick(dialog.list(), k.key, k.mods);
        EXPECT_EQ(dialog.list()->currentRow(), -1);
        EXPECT_EQ(dialog.panel(), nullptr);
        EXPECT_FALSE(ws->InTransaction());
        EXPECT_TRUE(layer().GetEffects().empty());
    }
    // The list must still react to the moving keys: Home chooses the first entry and Down the
    // second. Each adds its effect, and the first is kept when the second is chosen.
    QTest::keyClick(dialog.list(), Qt::Key_Home);
    EXPECT_EQ(dialog.list()->currentRow(), 0);
    QTest::keyClick(dialog.list(), Qt::Key_Down);
    EXPECT_EQ(dialog.list()->currentRow(), 1);
    ASSERT_NE(dialog.panel(), nullptr);
    dialog.accept();
    std::vector<int> types;
    for (const auto& fx : layer().GetEffects())
        types.push_back(fx->GetEffectType());
    EXPECT_EQ(types, (std::vector<int>{LayerEffect::TypeDropShadow, LayerEffect::TypeInnerShadow}));
}

// Each panel keeps the height it asks for, also after a taller one: the colour overlay's colour
// and opacity rows stood apart across the room the drop shadow's panel had left.
TEST_F(EffectPanels, EachPanelKeepsItsOwnHeight)
{
    layer();
    LayerEffectsDialog dialog(*ws, topId);
    dialog.show();
    // Row 5 comes twice, after row 0 and after row 9, so the same panel is measured following two
    // different ones.
    for (const int row : {0, 5, 6, 9, 5}) {
        SCOPED_TRACE(row);
        chooseRow(dialog, row);
        DocTest::drainEvents();
        // Exactly equal, not at least: room left by another panel must not stretch this one and
        // pull its rows apart.
        EXPECT_EQ(dialog.panel()->height(), dialog.panel()->sizeHint().height());
    }
    dialog.reject();
}

// Escape pressed in a field that still holds typed digits cancels the dialog as Cancel does: the
// panel goes while its field has the keyboard, nothing typed or chosen is kept, and no step is
// left to undo or redo. Asked of a layer with a shadow and of one without, and after a first
// panel's change was kept by choosing a second panel.
TEST_F(EffectPanels, EscapeInATypedFieldCancelsTheDialog)
{
    struct Case
    {
        const char* name;
        bool hasShadow;
        bool secondPanel;
    };
    for (const Case c : {Case{"new shadow", false, false}, Case{"held shadow", true, false},
                         Case{"shadow kept on the way to the inner shadow", false, true}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own document, square and workspace by running SetUp again. The undo
        // stack of the case before would otherwise spoil the checks for undo and redo.
        installed = false;
        SetUp();
        if (c.hasShadow)
            addEffect(new DropShadow());
        const DocumentData* before = (layer(), ws->GetDocument().get());
        {
            LayerEffectsDialog dialog(*ws, topId);
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            chooseRow(dialog, 0);
            // Takes the shadow to 40 percent and then moves on to the inner shadow. The first
            // change has been kept by then, and Escape has to take that back as well.
            if (c.secondPanel) {
                typeInDialog(dialog.panel()->opacitySlider(), 40);
                chooseRow(dialog, 1);
            }
            auto* box = dialog.panel()->opacitySlider()->findChild<QAbstractSpinBox*>();
            ASSERT_NE(box, nullptr);
            box->setFocus();
            if (QLineEdit* edit = box->findChild<QLineEdit*>())
                edit->selectAll();
            // The digits stay in the field with neither Return nor Tab after them, so the edit is
            // still unfinished when Escape arrives and the panel is taken away from under it.
            QTest::keyClicks(box, QStringLiteral("50"));
            QTest::keyClick(box, Qt::Key_Escape);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
            EXPECT_EQ(dialog.panel(), nullptr);
        }
        // Anything posted while the dialog closed gets its turn now, so that a late report from
        // the vanished field would be caught by the checks below.
        DocTest::drainEvents();
        EXPECT_FALSE(ws->InTransaction());
        EXPECT_EQ(ws->GetDocument().get(), before) << "the document of the moment the dialog opened";
        EXPECT_EQ(layer().GetEffects().size(), c.hasShadow ? 1u : 0u);
        int node = 0, index = 0;
        EXPECT_FALSE(ws->CanUndo(node, index));
        EXPECT_FALSE(ws->CanRedo(node, index)) << "Cancel leaves nothing to redo";
    }
}

// One session of the dialog, whatever happens in it, is one undo step holding the final values
// when accepted, and leaves the layer as it was with no step when cancelled; a session that
// changes nothing makes no step.
TEST_F(EffectPanels, DialogSessionIsOneUndoStepOrNone)
{
    const int drop = LayerEffect::TypeDropShadow, inner = LayerEffect::TypeInnerShadow;
    struct Choice
    {
        int row;
        int opacity;  // typed into the panel; < 0 leaves it
    };
    struct Case
    {
        const char* name;
        bool hasShadow;  // the layer holds a drop shadow before
        std::vector<Choice> choices;
        bool ok;
        int steps;
        float dropOpacity, innerOpacity;  // after the session; < 0: none
    };
    // In the fourth case row 0 is chosen twice running. The loop then passes through row 1, which
    // adds an inner shadow at its default 0.5, and returns to type 30, so the session ends with
    // 0.3 and 0.5 in one step. A held shadow that is not typed into stays at its default of 0.65.
    const std::vector<Case> cases{
        {"new shadow changed, OK", false, {{0, 40}}, true, 1, 0.4f, -1},
        {"new shadow as it comes, OK", false, {{0, -1}}, true, 1, 0.65f, -1},
        {"new shadow changed, Cancel", false, {{0, 40}}, false, 0, -1, -1},
        {"new shadow changed, new inner shadow on the way, changed again, OK", false, {{0, 40}, {0, 30}}, true, 1, 0.3f,
         0.5f},
        {"held shadow changed, OK", true, {{0, 40}}, true, 1, 0.4f, -1},
        {"held shadow left, OK", true, {{0, -1}}, true, 0, 0.65f, -1},
        {"held shadow changed, Cancel", true, {{0, 40}}, false, 0, 0.65f, -1},
        {"two new effects changed, OK", false, {{0, 40}, {1, 30}}, true, 1, 0.4f, 0.3f},
        {"two new effects changed, Cancel", false, {{0, 40}, {1, 30}}, false, 0, -1, -1},
        {"held shadow changed, new inner shadow, back to the shadow, OK", true, {{0, 40}, {1, 30}, {0, 20}}, true, 1,
         0.2f, 0.3f},
        {"held shadow left, new inner shadow, Cancel", true, {{0, -1}, {1, -1}}, false, 0, 0.65f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installed = false;
        SetUp();
        if (c.hasShadow)
            addEffect(new DropShadow());
        // Held by a counted pointer and not by reference, since the session may put other layer
        // objects into the document and this one must live on for the comparisons.
        const Layer::ptr_t before(&layer());
        const DocumentData* beforeDoc = ws->GetDocument().get();
        ASSERT_FALSE(canUndo());
        {
            LayerEffectsDialog dialog(*ws, topId);
            dialog.show();
            for (const Choice& ch : c.choices) {
                // The row of the panel shown is chosen again through another one.
                if (dialog.list()->currentRow() == ch.row)
                    chooseRow(dialog, ch.row == 0 ? 1 : 0);
                chooseRow(dialog, ch.row);
                if (ch.opacity >= 0)
                    typeInDialog(dialog.panel()->opacitySlider(), ch.opacity);
                ASSERT_TRUE(dialog.isVisible()) << "the dialog stays open while the user works";
            }
            // The key goes to the dialog itself and not to a button, so this also covers which
            // keys accept and reject it.
            if (c.ok)
                QTest::keyClick(&dialog, Qt::Key_Return);
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
            EXPECT_EQ(dialog.result(), c.ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        }
        EXPECT_FALSE(ws->InTransaction());
        EXPECT_NEAR(opacityOfType(layer(), drop), c.dropOpacity, 1e-6);
        EXPECT_NEAR(opacityOfType(layer(), inner), c.innerOpacity, 1e-6);
        const Layer::ptr_t after(&layer());
        if (c.steps == 0) {
            EXPECT_FALSE(canUndo());
            EXPECT_TRUE(sameEffects(layer(), *before)) << "the layer as it was";
            // The very same document object is demanded after a cancel, and after an accepted
            // visit to a single panel that changed nothing. An accepted session over several rows
            // without a net change would be held to equal effects only.
            if (!c.ok || c.choices.size() == 1) {
                EXPECT_EQ(ws->GetDocument().get(), beforeDoc) << "the very version of the start is back";
            }
            continue;
        }
        ASSERT_TRUE(canUndo());
        // Guards the undo checks that follow: if the session had changed nothing, being equal to
        // the state before would prove nothing.
        EXPECT_FALSE(sameEffects(layer(), *before));
        ws->Undo();
        EXPECT_FALSE(canUndo()) << "one undo step for the whole session";
        EXPECT_TRUE(sameEffects(layer(), *before));
        ws->Redo();
        EXPECT_TRUE(sameEffects(layer(), *after)) << "redo brings the final values";
    }
}

// Every colour swatch of the panels shows its colour, drawn by the system's style and by any
// other, and the captions the swatches sit beside keep their whole text.
TEST_F(EffectPanels, SwatchesShowTheirColoursBesideWholeCaptions)
{
    struct Case
    {
        const char* name;
        LayerEffect* effect;
        int swatches;
    };
    // The row of the table is the effect's index in the layer. The emboss counts two swatches, one
    // for the highlight and one for the shadow.
    const Case cases[] = {
        {"emboss", new Emboss(), 2}, {"drop shadow", new DropShadow(), 1}, {"outer glow", new OuterGlow(), 1},
        {"satin", new Satin(), 1},   {"colour overlay", new ColorOverlay(), 1},
    };
    for (const Case& c : cases)
        addEffect(c.effect);
    // A widget doesn't take ownership of a style given to it. The pointer is declared outside the
    // loop, so the style outlives every panel that is drawn with it.
    std::unique_ptr<QStyle> ours(Style::createStyle(QStringLiteral("ModernDarkShadow")));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::unique_ptr<EffectPanel> panel(qobject_cast<EffectPanel*>(CreateEffectPanel(layer(), i)));
        ASSERT_TRUE(panel);
        panel->show();
        panel->start(ws.get());
        panel->adjustSize();
        QCoreApplication::processEvents();
        const auto swatches = panel->findChildren<GUI::ColorWidget*>();
        ASSERT_EQ(swatches.size(), cases[i].swatches);
        for (GUI::ColorWidget* swatch : swatches) {
            SCOPED_TRACE(qPrintable(swatch->objectName()));
            EXPECT_TRUE(swatch->isVisible());
            EXPECT_GE(swatch->width(), 40);
            EXPECT_GE(swatch->height(), 18);
            // Null stands for the style the swatch already has and is therefore taken first;
            // setting the other style afterwards stays in force for this swatch.
            for (QStyle* style : {static_cast<QStyle*>(nullptr), ours.get()}) {
                if (style)
                    swatch->setStyle(style);
                const QColor centre = swatch->grab().toImage().pixelColor(swatch->width() / 2, swatch->height() / 2);
                const QColor want = swatch->shownColor();
                // The three channel differences are added up and may come to 6, for instance 2 in
                // each. This allows for rounding in drawing but not for a frame or a grey button
                // face in place of the colour.
                EXPECT_LE(std::abs(centre.red() - want.red()) + std::abs(centre.green() - want.green()) +
                              std::abs(centre.blue() - want.blue()),
                          6)
                    << (style ? "the system's style" : "another style") << ": " << qPrintable(centre.name()) << " for "
                    << qPrintable(want.name());
            }
        }
        for (GUI::Param* slider : panel->findChildren<GUI::Param*>()) {
            // The caption is the first item of the slider's header row. It may not be a widget, in
            // which case there is nothing to measure.
            QWidget* caption = slider->headerLayout()->itemAt(0)->widget();
            if (slider->isVisible() && caption) {
                EXPECT_GE(caption->width(), caption->sizeHint().width()) << qPrintable(slider->objectName());
            }
        }
        panel->accept(false);
    }
}

namespace {

// The modern style at an interface scale, as the options install it (without the clamp to the
// small offscreen screen).
void useScale(double scale)
{
    // The scale is set before the style is installed, so the widgets take their measures from it
    // as they are made. QApplication::setStyle takes ownership of the new style and deletes the
    // one before.
    QStyle* style = Style::createStyle(QStringLiteral("ModernDarkShadow"));
    qobject_cast<Style::OrvexStyle*>(style)->setScale(scale);
    QApplication::setStyle(style);
    Style::scaleApplicationFont(QCoreApplication::instance());
}

} // namespace

// In the Layer Effects dialog at 100, 150 and 200 % the captions beside a colour swatch keep
// the row's spacing to it and their own width: "Highlight Opacity" touched its swatch (the panel
// held its designed width below what the row needed), and above 100 % the caption's width was
// scaled twice over, pushing the swatch far to the right.
TEST_F(EffectPanels, SwatchCaptionsKeepClearOfTheirSwatchesAtEveryScale)
{
    layer();
    // The name of the style is kept and not its pointer, as installing another style destroys it.
    // At the end of the test a new one is made from the name, and the font, which useScale also
    // changes, is put back from its copy.
    const QString before = QApplication::style()->objectName();
    const QFont font = QApplication::font();
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        useScale(scale);
        LayerEffectsDialog dialog(*ws, topId, nullptr);
        dialog.show();
        for (const char* name : {"Emboss", "Bevel", "Drop Shadow"}) {
            SCOPED_TRACE(name);
            // Found by exact name, so the test doesn't depend on the order of the list, and the
            // count of one makes sure the name is there and unique.
            const auto items = dialog.list()->findItems(QString::fromLatin1(name), Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            dialog.list()->setCurrentItem(items.front());
            // The layout is settled by posted events. Before they run, the positions read below
            // would not be the final ones.
            QCoreApplication::processEvents();
            ASSERT_TRUE(dialog.panel());
            for (GUI::Param* slider : dialog.panel()->findChildren<GUI::Param*>()) {
                QHBoxLayout* header = slider->headerLayout();
                auto* swatch = slider->findChild<GUI::ColorWidget*>();
                QWidget* caption = header->itemAt(0)->widget();
                if (!swatch || !caption || !slider->isVisible())
                    continue;
                SCOPED_TRACE(qPrintable(slider->objectName()));
                const QRect c = caption->geometry(), w = swatch->geometry();
                EXPECT_FALSE(c.intersects(w));
                // QRect::right() is the last pixel inside, hence the extra 1. A caption whose
                // right() is 99 and a swatch starting at 106 have 106 - 99 - 1 = 6 free pixels
                // between them.
                EXPECT_GE(w.left() - c.right() - 1, header->spacing()) << "caption ends at " << c.right()
                                                                       << ", the swatch starts at " << w.left();
                const int text = caption->fontMetrics().horizontalAdvance(qobject_cast<QLabel*>(caption)->text());
                // The width is bounded from both sides: the text must fit, and the label must be
                // no wider than it asks to be. The upper bound is what catches a caption scaled
                // twice, which would still show its whole text.
                EXPECT_GE(c.width(), text);
                EXPECT_LE(c.width(), caption->sizeHint().width());
            }
        }
        dialog.reject();
    }
    QApplication::setStyle(QStyleFactory::create(before));
    QApplication::setFont(font);
}

// At every interface scale the options offer the dialog stays on the screen with each panel:
// it grew downward with a tall panel, OK and Cancel going below the screen at 200 %, and its list
// needed a scroll bar before a panel showed. A panel taller than the room scrolls instead, at its
// own height, and every name of the list stays whole and in sight.
TEST_F(EffectPanels, DialogStaysOnTheScreenAtEveryScale)
{
    layer();
    const QString before = QApplication::style()->objectName();
    const QFont font = QApplication::font();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // Returns an assertion result instead of a bool, so a failure names the widget and gives its
    // rectangle. Positions are mapped to the screen because the dialog and the buttons inside it
    // are both measured against the screen's free area.
    const auto inside = [&](QWidget* w) {
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        return room.contains(r) ? ::testing::AssertionSuccess()
                                : ::testing::AssertionFailure() << w->objectName().toStdString() << " at " << r.x()
                                                                << "," << r.y() << " " << r.width() << "x" << r.height();
    };
    for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        SCOPED_TRACE(scale);
        useScale(scale);
        LayerEffectsDialog dialog(*ws, topId, nullptr);
        // Starts a third of the way into the screen, which leaves less room below and to the
        // right. A dialog that merely grew where it stood would run out of the screen.
        dialog.move(room.topLeft() + QPoint(room.width() / 3, room.height() / 3));
        dialog.show();
        DocTest::drainEvents();
        QListWidget* list = dialog.list();
        // Collected before any entry is chosen, so these are the dialog's own two buttons and none
        // that a panel brings along.
        const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 2);
        // The -1 stands for the dialog as it opens, with no entry chosen and no panel. The rows
        // after it change between panels of different sizes, so that a size left over from one
        // would show in the next.
        for (const int row : {-1, 0, 9, 8, 7, 5}) {
            SCOPED_TRACE(row);
            if (row >= 0)
                chooseRow(dialog, row);
            DocTest::drainEvents();
            EXPECT_TRUE(inside(&dialog));
            for (QPushButton* b : buttons)
                EXPECT_TRUE(inside(b)) << b->text().toStdString();
            EXPECT_FALSE(list->verticalScrollBar()->isVisible());
            EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0)) << "whole names";
            EXPECT_LE(list->visualItemRect(list->item(list->count() - 1)).bottom(), list->viewport()->height());
            if (row < 0)
                continue;
            ASSERT_NE(dialog.panel(), nullptr);
            EXPECT_EQ(dialog.panel()->height(), dialog.panel()->sizeHint().height()) << "the panel keeps its height";
            EXPECT_GE(dialog.panel()->width(), dialog.panel()->minimumSizeHint().width());
            const QScrollBar* bar = dialog.panelScroll()->verticalScrollBar();
            // The maximum of a vertical scroll bar is the height of the contents less the height
            // of the viewport. With a viewport of 400 and a panel of 650 it is 250, and 400 + 250
            // reaches the panel's end. A hidden bar adds nothing, so the viewport alone has to be
            // tall enough.
            EXPECT_GE(dialog.panelScroll()->viewport()->height() + (bar->isVisible() ? bar->maximum() : 0),
                      dialog.panel()->height())
                << "what the room does not show scrolls into view";
        }
        dialog.reject();
    }
    QApplication::setStyle(QStyleFactory::create(before));
    QApplication::setFont(font);
}

TEST_F(EffectPanels, FormsCarryTheirNamesAndTitles)
{
    struct Case
    {
        const char* name;
        LayerEffect* effect;
        const char* form;
        const char* group;
        const char* title;
        const char* swatch;
    };
    // Group and swatch names are shared between some forms, so each is looked up inside its own
    // panel. The emboss has no title here: its title depends on the kind, and its mode labels
    // differ, so the loop leaves it after the frame checks.
    const Case cases[] = {
        {"drop shadow", new DropShadow(), "DropShadowUIClass", "groupBox_DropShadow", "Drop Shadow", "shadowColor"},
        {"inner shadow", new InnerShadow(), "InnerShadowUIClass", "groupBox_DropShadow", "Inner Shadow",
         "shadowColor"},
        {"outer glow", new OuterGlow(), "OuterGlowUIClass", "groupBox_DropShadow", "Outer Glow", "glowColor"},
        {"inner glow", new InnerGlow(), "InnerGlowUIClass", "groupBox_DropShadow", "Inner Glow", "glowColor"},
        {"satin", new Satin(), "SatinUIClass", "groupBox_DropShadow", "Satin", "satinColor"},
        {"colour overlay", new ColorOverlay(), "ColorOverlayUIClass", "groupBox_ColorOpacity", "Color Overlay",
         "overlayColor"},
        {"stroke", new ColorStroke(), "ColorStrokeUIClass", "groupBox_ColorStroke", "Color Stroke", "satinColor"},
        {"emboss", new Emboss(), "EmbossUIClass", "groupBox", nullptr, "highlightColor"},
    };
    for (const Case& c : cases)
        addEffect(c.effect);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::unique_ptr<EffectPanel> panel(qobject_cast<EffectPanel*>(CreateEffectPanel(layer(), i)));
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->objectName(), QLatin1String(c.form));
        auto* group = panel->findChild<QGroupBox*>(QLatin1String(c.group));
        ASSERT_NE(group, nullptr);
        if (c.title) {
            EXPECT_EQ(group->title(), QLatin1String(c.title));
        }
        EXPECT_EQ(panel->colorSwatch()->objectName(), QLatin1String(c.swatch));
        // The swatch is framed in the style's spin-box frame colour (black without one).
        const GUI::SwatchLook& look = panel->colorSwatch()->look();
        // Compared with the role's current colour rather than a fixed one, so the check holds
        // under whichever style is installed, with black as the fallback on both sides.
        EXPECT_EQ(look.frameColor, Style::extendedColor(Style::ExtendedRole::SpinBoxFrameColor, Qt::black));
        EXPECT_EQ(look.frameWidth, 2);
        EXPECT_EQ(look.radius, 5);
        EXPECT_FALSE(look.bevel);
        EXPECT_TRUE(look.innerBorder);
        auto* blendLabel = panel->findChild<QLabel*>(QStringLiteral("label"));
        ASSERT_NE(blendLabel, nullptr);
        if (!c.title)
            continue; // the emboss form captions its modes itself
        EXPECT_EQ(blendLabel->text(), QStringLiteral("Blend Mode"));
        auto* colourLabel = panel->findChild<QLabel*>(QStringLiteral("label_Color"));
        ASSERT_NE(colourLabel, nullptr);
        EXPECT_EQ(colourLabel->text(), QStringLiteral("Color"));
    }
}

TEST(ColorWidgetFrame, AnInvalidFrameColourDrawsNoFrame)
{
    // This test has no fixture to do it, so it makes the application itself before the first
    // widget.
    DocTest::ensureApp();
    GUI::ColorWidget swatch;
    swatch.setFrameOptions(QColor(10, 20, 30), 2, 5, true, false);
    EXPECT_EQ(swatch.look().frameColor, QColor(10, 20, 30));
    EXPECT_EQ(swatch.look().frameWidth, 2);
    EXPECT_TRUE(swatch.look().bevel);
    EXPECT_FALSE(swatch.look().innerBorder);
    // A default QColor is invalid, and then the width of 2 asked for must become 0. The radius of
    // 5 is kept all the same, so the shape of the swatch doesn't depend on its frame.
    swatch.setFrameOptions(QColor(), 2, 5, false, true);
    EXPECT_EQ(swatch.look().frameWidth, 0);
    EXPECT_EQ(swatch.look().radius, 5);
}

TEST_F(EffectPanels, GlowRangeStandsBelowNoise)
{
    addEffect(new OuterGlow());
    auto panel = open<OuterGlowUI>();
    ASSERT_TRUE(panel);
    panel->adjustSize();
    QCoreApplication::processEvents();
    // The tops are mapped into the panel, because sliders in different parents could not be
    // compared by their own positions. Since y grows downward, a greater value stands lower:
    // spread, size, noise, then range.
    const auto top = [&](QWidget* w) { return w->mapTo(panel.get(), QPoint(0, 0)).y(); };
    EXPECT_GT(top(panel->rangeSlider()), top(panel->noiseSlider()));
    EXPECT_GT(top(panel->noiseSlider()), top(panel->sizeSlider()));
    EXPECT_GT(top(panel->sizeSlider()), top(panel->spreadSlider()));
    EXPECT_EQ(panel->minimumWidth(), 220);
    panel->accept(false);
}

// The colour overlay's and the stroke's Default act on the press, the satin's on the click.
TEST_F(EffectPanels, DefaultActsOnPressInOverlayAndStroke)
{
    // Each effect is moved off its defaults before it is added. On default values the button would
    // change nothing, and editedLayer would stay null whether it acted or not.
    auto* overlay = new ColorOverlay();
    overlay->params.colour = ColorExchange(QColor(0, 0, 255));
    auto* stroke = new ColorStroke();
    stroke->params.size = 9;
    auto* satin = new Satin();
    satin->params.size = 9;
    addEffect(overlay);
    addEffect(stroke);
    addEffect(satin);
    struct Case
    {
        const char* name;
        int index;
        bool onPress;
    };
    for (const Case& c : {Case{"colour overlay", 0, true}, Case{"stroke", 1, true}, Case{"satin", 2, false}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<EffectPanel> panel(qobject_cast<EffectPanel*>(CreateEffectPanel(layer(), c.index)));
        ASSERT_TRUE(panel);
        panel->show();
        panel->start(ws.get());
        // Press and release are sent apart, so the test can look between them. An editedLayer that
        // is already set means the button acted on the press; after the release it must be set for
        // all three.
        QTest::mousePress(panel->defaultButton(), Qt::LeftButton);
        EXPECT_EQ(panel->editedLayer() != nullptr, c.onPress);
        QTest::mouseRelease(panel->defaultButton(), Qt::LeftButton);
        EXPECT_NE(panel->editedLayer(), nullptr);
        // Cancelled, so each panel's session is closed before the next one starts.
        panel->accept(false);
    }
}

// A hard shadow made in the dialog on a transparent document, as a user types it: from the
// default soft shadow the spread and the size down to 0 and the opacity up to 100. The image
// window's graph and a fresh composite are black at full alpha right beside the layer's bottom
// and right edges up to the shadow's far edge, and transparent past it.
TEST_F(EffectPanels, DialogHardShadowIsBlackUpToTheLayersEdge)
{
    SG::SetSceneGraphFactory([](int a, int b) -> SG::ISceneGraph* { return new SG::cSceneGraph(a, (b & 0xff) != 0); });
    ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
    SG::SetSceneGraphFactory({});
    const int side = 400;
    // This document gets no backdrop, so everything outside the layer and its shadow is
    // transparent. The fixture's own square, topId and layer() play no part in this test.
    doc = newDocument(side, side, 0x1c, ChannelU8);
    const uint32_t id = add(doc, squareLayer(side, IRect(100, 100, 300, 300), 32, 64, 192));
    DocTest::install(*ws, doc);
    auto& graph = *ws->GetSceneGraph();
    // Collects red, green, blue and alpha of one pixel into a vector of ints, so a pixel is
    // compared in one go and a failure prints all four numbers.
    auto pixel = [](const PixelPlane& p, int x, int y) {
        std::vector<int> v;
        for (auto ch : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha}) {
            uint8_t s = 0;
            getData(*p.channel(ch), IRect(x, y, x + 1, y + 1), &s, 1);
            v.push_back(s);
        }
        return v;
    };
    const std::vector<int> black{0, 0, 0, 255}, none{0, 0, 0, 0};
    struct Order
    {
        const char* name;
        std::vector<int> steps; // 0 spread, 1 size, 2 opacity
    };
    // The same three values are typed in three different orders. The end result must not depend on
    // the shadows passed through on the way, such as a hard but still large one.
    for (const Order& o : {Order{"spread, size, opacity", {0, 1, 2}}, Order{"size, spread, opacity", {1, 0, 2}},
                           Order{"opacity, size, spread", {2, 1, 0}}}) {
        SCOPED_TRACE(o.name);
        {
            LayerEffectsDialog dialog(*ws, id);
            dialog.show();
            chooseRow(dialog, 0);
            auto* panel = qobject_cast<DropShadowUI*>(dialog.panel());
            ASSERT_NE(panel, nullptr);
            for (int s : o.steps) {
                GUI::Param* p = s == 0 ? panel->spreadSlider() : s == 1 ? panel->sizeSlider() : panel->opacitySlider();
                typeInDialog(p, s == 2 ? 100 : 0);
            }
            dialog.accept();
        }
        DocTest::drainEvents();
        graph.Validate(int(SG::eSGFullSync));
        const auto& fx = static_cast<const DropShadow&>(*ws->GetDocument()->FindLayer(id)->GetEffects().at(0));
        EXPECT_EQ(fx.params.size, 0);
        EXPECT_EQ(fx.params.spread, 0);
        // A second composite made from scratch from the same document. If only the workspace's
        // graph were wrong, the updating of changed areas would be to blame; if both were wrong,
        // the shadow itself.
        Graph fresh;
        const PixelPlane& freshPlane = fresh.run(ws->GetDocument());
        const IPoint d = effectOffset(fx.params.angle, fx.params.distance);
        // With an offset of zero the loops below would run no pass and the test would hold without
        // looking at a single pixel.
        ASSERT_GT(d.x, 0);
        ASSERT_GT(d.y, 0);
        for (const PixelPlane* shown : {&graph.CompositePlane(2), &freshPlane}) {
            // The layer ends before 300, so 300 is the first column beside it. With an offset of
            // 11 the columns 300 to 310 have to be black and 311 transparent. Row 200 is the
            // middle of the layer's side, well away from the corners.
            for (int k = 300; k < 300 + d.x; ++k)
                EXPECT_EQ(pixel(*shown, k, 200), black) << "right of the layer at x " << k;
            for (int k = 300; k < 300 + d.y; ++k)
                EXPECT_EQ(pixel(*shown, 200, k), black) << "below the layer at y " << k;
            EXPECT_EQ(pixel(*shown, 300 + d.x, 200), none) << "a hard far edge";
            EXPECT_EQ(pixel(*shown, 200, 300 + d.y), none) << "a hard far edge";
        }
        // One undo removes the shadow together with its typed values, so the next order starts
        // again from a layer without effects.
        ws->Undo();
    }
    // The reference graph belongs to this workspace and must not be used past this point.
    ws = nullptr;
}
