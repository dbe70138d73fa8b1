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

// Fixes the channel type at 8 bits, so a test names only its colour mask. With the default
// arguments, OpenedU8<> opens the brightness/contrast panel.
template <class Panel = Adj_BrightnessContrastUI, class AdjustmentT = Adjustment_BrightnessContrast>
struct OpenedU8 : Opened<Panel, AdjustmentT>
{
    explicit OpenedU8(uint32_t colours) : Opened<Panel, AdjustmentT>(colours, Orvex::DataStorage::ChannelU8) {}
};

} // namespace

// Each case opens its own document, types into the brightness box and closes the panel through
// accept(), whose argument stands for OK or Cancel. The step count and the layer's own value are
// read only after that.
TEST(BrightnessPanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    struct Case
    {
        const char* what;
        bool back, ok;
        int steps;
        // The value the layer must hold once the panel is closed, not the value typed.
        double brightness;
    };
    // "changed back" also ends with OK but expects no step: 40.5 is typed, then 0, so the layer
    // ends where it began.
    const Case cases[] = {{"ok", false, true, 1, 40.5}, {"cancel", false, false, 0, 0}, {"changed back", true, true, 0, 0}};
    for (const Case& c : cases) {
        OpenedU8<> o(0x1Cu);
        ASSERT_TRUE(o.panel) << c.what;
        typeValue<QDoubleSpinBox>(o.panel->brightnessControl(), QStringLiteral("40.5"));
        EXPECT_DOUBLE_EQ(o.panel->brightness(), 40.5) << c.what;
        // The edit must show in the document before OK. Without this check, the byte comparison at
        // the end would also pass for a panel that never touched the layer.
        EXPECT_NE(compositeBytes(*o.ws), o.before) << c.what;
        if (c.back)
            typeValue<QDoubleSpinBox>(o.panel->brightnessControl(), QStringLiteral("0"));
        o.panel->accept(c.ok);
        EXPECT_EQ(o.steps(), c.steps) << c.what;
        EXPECT_DOUBLE_EQ(o.own().brightness, c.brightness) << c.what;
        if (c.steps == 0) {
            EXPECT_EQ(compositeBytes(*o.ws), o.before) << c.what;
        }
    }
}

TEST(BrightnessPanel, PresetsPassUnclampedAndDefaultsOnDefaultsDoesNothing)
{
    OpenedU8<> o(0x2u);
    ASSERT_TRUE(o.panel);
    // Nothing has been edited yet, so restoring defaults must leave the composite byte for byte as
    // it was opened.
    o.panel->OnRestoreDefaults();
    EXPECT_EQ(compositeBytes(*o.ws), o.before);
    // The raw pointer is handed to a Presets::Preset::ptr_t below, so the test does not delete it.
    auto* strong = new Adj_BrightnessContrastUI::sPreset();
    strong->first = 300;
    Presets* list = Adj_BrightnessContrastUI::presetsList();
    list->store(QStringLiteral("Strong"), Presets::Preset::ptr_t(strong));
    // The order matters: the preset is stored first, then announced, and only then is the combo
    // searched for it by item data.
    list->changed(QStringLiteral("Strong"), 0);
    QComboBox* combo = o.panel->presetsUI()->combo();
    const int index = combo->findData(QStringLiteral("Strong"));
    ASSERT_GE(index, 0);
    // Emits the combo's signal by hand, which runs the connected slots as a user's pick would but
    // does not move the current index.
    combo->activated(index);
    EXPECT_DOUBLE_EQ(o.panel->brightness(), 300);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_DOUBLE_EQ(o.own().brightness, 300);
    // The list comes from a static function, not from this panel, so the entry is taken out again
    // to keep it from later tests.
    list->remove(QStringLiteral("Strong"));
}

// Two boxes are edited, yet one undo step is expected. The values differ in sign and size, so
// controls wired to the wrong field would show.
TEST(VibrancePanel, EditsItsTwoValuesInOneUndoStep)
{
    OpenedU8<Adj_VibranceSaturationUI, Adjustment_VibranceSaturation> o(0x1Cu);
    ASSERT_TRUE(o.panel);
    typeValue<QDoubleSpinBox>(o.panel->secondControl(), QStringLiteral("-35"));
    typeValue<QDoubleSpinBox>(o.panel->firstControl(), QStringLiteral("80"));
    EXPECT_DOUBLE_EQ(o.panel->saturation(), -35);
    EXPECT_DOUBLE_EQ(o.panel->vibrance(), 80);
    EXPECT_NE(compositeBytes(*o.ws), o.before);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_DOUBLE_EQ(o.own().saturation, -35);
    EXPECT_DOUBLE_EQ(o.own().vibrance, 80);
}

// Both panels caption their two controls once started, as their form names them.
TEST(TwoValuePanels, StartCaptionsBothControls)
{
    OpenedU8<> bc(0x1Cu);
    OpenedU8<Adj_VibranceSaturationUI, Adjustment_VibranceSaturation> vs(0x1Cu);
    // Checked before the table below, whose initialisers already dereference both panels.
    ASSERT_TRUE(bc.panel && vs.panel);
    const struct
    {
        GUI::ParamDbl* control;
        const char* name;
        const char* caption;
    } cases[] = {{bc.panel->firstControl(), "vBrightness", "Brightness"},
                 {bc.panel->secondControl(), "vContrast", "Contrast"},
                 {vs.panel->firstControl(), "vVibrance", "Vibrance"},
                 {vs.panel->secondControl(), "vSaturation", "Saturation"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.control->objectName(), QLatin1String(c.name));
        EXPECT_EQ(c.control->text(), QLatin1String(c.caption)) << c.name;
    }
}
