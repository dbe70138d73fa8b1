// The brightness/contrast and vibrance/saturation panels, driven through their value boxes (offscreen, QTest input): OK
// gives one undo step with the typed values, Cancel brings back the document byte for byte, a
// change taken back records nothing; a preset beyond the controls' range is applied unclamped;
// Defaults on default values does nothing.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/Adj_BrightnessContrastUI.h"
#include "filters/adjustments/panels/AdjustmentPanels.h"
#include "gui/widgets/ParamDbl.h"
#include "storage/ChannelType.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace PanelTest;

namespace {

void typeValue(Orvex::GUI::ParamDbl* control, const QString& text)
{
    auto* box = control->findChild<QDoubleSpinBox*>();
    ASSERT_TRUE(box);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
    box->clearFocus();
}

template <class Panel = Adj_BrightnessContrastUI, class AdjustmentT = Adjustment_BrightnessContrast>
struct Opened
{
    uint32_t id = 0;
    WorkSpace::ptr_t ws;
    std::unique_ptr<Panel> panel;
    int steps0 = 0;
    std::vector<uint8_t> before;
    explicit Opened(uint32_t colours)
    {
        FilterTest::ensureApp();
        isolateUserFolders();
        RegisterAdjustmentPanels();
        ws = workspaceOf(documentOf(colours, Orvex::DataStorage::ChannelU8, new AdjustmentT(), id));
        auto* layer = qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get());
        panel.reset(qobject_cast<Panel*>(layer->GetAdjustment()->CreatePropertiesUI(layer, nullptr)));
        steps0 = FilterTest::undoSteps(*ws);
        before = compositeBytes(*ws);
        panel->start(ws.get());
        panel->show();
    }
    ~Opened() { panel.reset(); }
    int steps() { return FilterTest::undoSteps(*ws) - steps0; }
    const AdjustmentT& own() { return adjustmentOf<AdjustmentT>(*ws, id); }
};

} // namespace

TEST(BrightnessPanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    struct Case
    {
        const char* what;
        bool back, ok;
        int steps;
        double brightness;
    };
    const Case cases[] = {{"ok", false, true, 1, 40.5}, {"cancel", false, false, 0, 0}, {"changed back", true, true, 0, 0}};
    for (const Case& c : cases) {
        Opened<> o(0x1Cu);
        ASSERT_TRUE(o.panel) << c.what;
        typeValue(o.panel->brightnessControl(), QStringLiteral("40.5"));
        EXPECT_DOUBLE_EQ(o.panel->brightness(), 40.5) << c.what;
        EXPECT_NE(compositeBytes(*o.ws), o.before) << c.what;
        if (c.back)
            typeValue(o.panel->brightnessControl(), QStringLiteral("0"));
        o.panel->accept(c.ok);
        EXPECT_EQ(o.steps(), c.steps) << c.what;
        EXPECT_DOUBLE_EQ(o.own().brightness, c.brightness) << c.what;
        if (c.steps == 0)
            EXPECT_EQ(compositeBytes(*o.ws), o.before) << c.what;
    }
}

TEST(BrightnessPanel, PresetsPassUnclampedAndDefaultsOnDefaultsDoesNothing)
{
    Opened<> o(0x2u);
    ASSERT_TRUE(o.panel);
    o.panel->OnRestoreDefaults();
    EXPECT_EQ(compositeBytes(*o.ws), o.before);
    auto* strong = new Adj_BrightnessContrastUI::sPreset();
    strong->first = 300;
    Presets* list = Adj_BrightnessContrastUI::presetsList();
    list->store(QStringLiteral("Strong"), Presets::Preset::ptr_t(strong));
    list->changed(QStringLiteral("Strong"), 0);
    QComboBox* combo = o.panel->presetsUI()->combo();
    const int index = combo->findData(QStringLiteral("Strong"));
    ASSERT_GE(index, 0);
    combo->activated(index);
    EXPECT_DOUBLE_EQ(o.panel->brightness(), 300);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_DOUBLE_EQ(o.own().brightness, 300);
    list->remove(QStringLiteral("Strong"));
}

TEST(VibrancePanel, EditsItsTwoValuesInOneUndoStep)
{
    Opened<Adj_VibranceSaturationUI, Adjustment_VibranceSaturation> o(0x1Cu);
    ASSERT_TRUE(o.panel);
    typeValue(o.panel->secondControl(), QStringLiteral("-35"));
    typeValue(o.panel->firstControl(), QStringLiteral("80"));
    EXPECT_DOUBLE_EQ(o.panel->saturation(), -35);
    EXPECT_DOUBLE_EQ(o.panel->vibrance(), 80);
    EXPECT_NE(compositeBytes(*o.ws), o.before);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_DOUBLE_EQ(o.own().saturation, -35);
    EXPECT_DOUBLE_EQ(o.own().vibrance, 80);
}
