// The selective colour panel, driven through its range box, sliders and check box (offscreen,
// QTest input) on grey, RGB, CMYK, Lab, 16-bit and float layers: OK gives one undo step with the
// typed amount in its range only, Cancel brings the bytes back, a change taken back records
// nothing; amounts show truncated and a move stores the shown four; switching the range marks
// nothing; a language change shows "Reds"; missing keys of a preset read as the defaults.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/SelectiveColorUI.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "gui/widgets/Param.h"
#include "storage/ChannelType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace PanelTest;

namespace {

using Opening = Opened<SelectiveColorUI, Adjustment_SelectiveColor>;
using SC = Adjustment_SelectiveColor;

const struct
{
    const char* what;
    uint32_t colours;
    int type;
} kLayouts[] = {{"grey 8", 0x2u, Orvex::DataStorage::ChannelU8},   {"RGB 8", 0x1Cu, Orvex::DataStorage::ChannelU8},
                {"CMYK 8", 0x1E0u, Orvex::DataStorage::ChannelU8}, {"Lab 8", 0xE00u, Orvex::DataStorage::ChannelU8},
                {"RGB 16", 0x1Cu, Orvex::DataStorage::ChannelU16}, {"RGB float", 0x1Cu, Orvex::DataStorage::ChannelF32}};

void chooseRange(QComboBox* box, int index)
{
    // The keyboard moves the current item as a user does.
    box->setFocus();
    while (box->currentIndex() < index)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > index)
        QTest::keyClick(box, Qt::Key_Up);
}

} // namespace

TEST(SelectiveColorPanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    const struct
    {
        const char* what;
        bool back, ok;
        int steps;
    } flows[] = {{"ok", false, true, 1}, {"cancel", false, false, 0}, {"changed back", true, true, 0}};
    for (const auto& l : kLayouts)
        for (const auto& f : flows) {
            const std::string what = std::string(l.what) + ", " + f.what;
            Opening o(l.colours, l.type);
            ASSERT_TRUE(o.panel) << what;
            // Blues are absent from the ramps of a grey layer; neutrals are everywhere.
            chooseRange(o.panel->rangeBox(), SC::Neutrals);
            EXPECT_EQ(o.panel->currentRange(), int(SC::Neutrals)) << what;
            typeValue<QSpinBox>(o.panel->inkControl(SC::Black), QStringLiteral("37"));
            const float* n = o.panel->params().ranges.data() + 4 * SC::Neutrals;
            EXPECT_EQ(n[SC::Black], 37.0f / 100.0f) << what;
            // A grey pixel has no colour to weigh or select: grey layers stay as they are.
            EXPECT_EQ(compositeBytes(*o.ws) != o.before, l.colours != 0x2u) << what;
            if (f.back)
                typeValue<QSpinBox>(o.panel->inkControl(SC::Black), QStringLiteral("0"));
            o.panel->accept(f.ok);
            EXPECT_EQ(o.steps(), f.steps) << what;
            SC::sParams want;
            if (f.steps)
                want.range(SC::Neutrals)[SC::Black] = 0.37f;
            EXPECT_TRUE(o.own().params == want) << what;
            if (f.steps == 0) {
                EXPECT_EQ(compositeBytes(*o.ws), o.before) << what;
            }
        }
}

TEST(SelectiveColorPanel, AmountsShowTruncatedAndAMoveStoresTheShownFourOfItsRangeOnly)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, [](Adjustment_SelectiveColor& a) {
        a.params.range(SC::Reds)[SC::Cyan] = 0.379f;
        a.params.range(SC::Reds)[SC::Yellow] = -0.999f;
        a.params.range(SC::Blues)[SC::Magenta] = 0.25f;
    });
    EXPECT_EQ(o.panel->inkControl(SC::Cyan)->value(), 37);
    EXPECT_EQ(o.panel->inkControl(SC::Yellow)->value(), -99);
    QSignalSpy updates(o.panel.get(), &SelectiveColorUI::DefferedUpdate);
    const QString key = o.panel->presetsUI()->currentKey();
    chooseRange(o.panel->rangeBox(), SC::Blues);
    EXPECT_EQ(o.panel->inkControl(SC::Magenta)->value(), 25);
    EXPECT_EQ(o.panel->inkControl(SC::Cyan)->value(), 0);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(o.panel->presetsUI()->currentKey(), key);
    chooseRange(o.panel->rangeBox(), SC::Reds);
    typeValue<QSpinBox>(o.panel->inkControl(SC::Black), QStringLiteral("10"));
    const float* reds = o.panel->params().ranges.data();
    EXPECT_EQ(reds[SC::Cyan], 0.37f);
    EXPECT_EQ(reds[SC::Yellow], -0.99f);
    EXPECT_EQ(reds[SC::Black], 0.1f);
    EXPECT_EQ(o.panel->params().ranges[4 * SC::Blues + SC::Magenta], 0.25f);
    // The method is one flag for all ranges.
    QTest::mouseClick(o.panel->relativeBox(), Qt::LeftButton);
    EXPECT_FALSE(o.panel->params().relative);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_FALSE(o.own().params.relative);
    EXPECT_EQ(o.own().params.ranges[SC::Cyan], 0.37f);
}

TEST(SelectiveColorPanel, DefaultsOnDefaultsDoNothingAndALanguageChangeShowsReds)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    QSignalSpy updates(o.panel.get(), &SelectiveColorUI::DefferedUpdate);
    QTest::mouseClick(o.panel->defaultsButton(), Qt::LeftButton);
    EXPECT_EQ(updates.count(), 0);
    chooseRange(o.panel->rangeBox(), SC::Greens);
    o.panel->retranslate();
    EXPECT_EQ(o.panel->rangeBox()->count(), 9);
    EXPECT_EQ(o.panel->rangeBox()->currentText(), QStringLiteral("Reds"));
    EXPECT_EQ(o.panel->currentRange(), 0);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 0);
}

TEST(SelectiveColorPanel, APresetGroupReadsMissingKeysAsTheDefaults)
{
    SettingsMap store;
    {
        SettingsGroupRW group(&store, QStringLiteral("P"));
        group.setValue(QStringLiteral("Greens/Yellow"), QStringLiteral("0.125"));
    }
    SelectiveColorUI::sPreset preset;
    preset.params.relative = false; // a read starts from the defaults
    preset.load(SettingsGroupRO(&store, QStringLiteral("P")));
    SC::sParams want;
    want.range(SC::Greens)[SC::Yellow] = 0.125f;
    EXPECT_TRUE(preset.params == want);
    EXPECT_TRUE(preset.params.relative);
    EXPECT_FALSE(preset.isDefault());
}
