// The exposure panel, driven through its controls (offscreen, QTest input) on grey, RGB, CMYK,
// Lab, 16-bit and float layers: OK gives one undo step with the typed values, Cancel brings the
// bytes back, a change taken back records nothing; the samplers switch among themselves and set
// the offset or the exposure from a picked colour by their formulas; Defaults after a pick resets.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/Adj_ExposureUI.h"
#include "gui/widgets/CustomSlider.h"
#include "gui/widgets/ParamDbl.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "storage/ChannelType.h"

#include <QDoubleSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace PanelTest;

namespace {

using Opening = Opened<ExposureUI, Adjustment_Exposure>;

// Each layout is combined with each flow below, so the panel is opened eighteen times: six kinds
// of layer, three ways of leaving it.
const struct
{
    const char* what;
    // A mask with one bit per channel id: 0x1Cu sets bits 2, 3 and 4 for RGB, 0x1E0u bits 5 to 8
    // for CMYK.
    uint32_t colours;
    int type;
} kLayouts[] = {{"grey 8", 0x2u, Orvex::DataStorage::ChannelU8},   {"RGB 8", 0x1Cu, Orvex::DataStorage::ChannelU8},
                {"CMYK 8", 0x1E0u, Orvex::DataStorage::ChannelU8}, {"Lab 8", 0xE00u, Orvex::DataStorage::ChannelU8},
                {"RGB 16", 0x1Cu, Orvex::DataStorage::ChannelU16}, {"RGB float", 0x1Cu, Orvex::DataStorage::ChannelF32}};

const struct
{
    const char* what;
    // With back set, the opening values are typed again before the panel closes; ok goes to
    // accept(). The third flow confirms and still expects 0 steps, so there it is the unchanged
    // values that prevent a step, not a cancel.
    bool back, ok;
    int steps;
} kFlows[] = {{"ok", false, true, 1}, {"cancel", false, false, 0}, {"changed back", true, true, 0}};

// Types through the slider's spin box as a user would: selecting the old text makes the keys
// replace it, and Enter commits the number before the focus goes.
void typeExposure(CustomSlider* control, const QString& text)
{
    QDoubleSpinBox* box = control->spinBox();
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
    box->clearFocus();
}

} // namespace

TEST(ExposurePanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    for (const auto& l : kLayouts)
        for (const auto& f : kFlows) {
            const std::string what = std::string(l.what) + ", " + f.what;
            // A fresh opening for each pair keeps the step count and the bytes in o.before free of
            // what the last flow did.
            Opening o(l.colours, l.type);
            ASSERT_TRUE(o.panel) << what;
            typeExposure(o.panel->exposureControl(), QStringLiteral("1.5"));
            typeValue<QDoubleSpinBox>(o.panel->gammaControl(), QStringLiteral("2"));
            EXPECT_FLOAT_EQ(o.panel->params().exposition, 1.5f) << what;
            EXPECT_FLOAT_EQ(o.panel->params().gamma, 2.0f) << what;
            // The picture changes while the panel is still open, so the later check of the bytes
            // has something to bring back.
            EXPECT_NE(compositeBytes(*o.ws), o.before) << what;
            if (f.back) {
                // Both values go back to what the panel opened with; one left over would still be
                // a change to record.
                typeExposure(o.panel->exposureControl(), QStringLiteral("0"));
                typeValue<QDoubleSpinBox>(o.panel->gammaControl(), QStringLiteral("1"));
            }
            o.panel->accept(f.ok);
            EXPECT_EQ(o.steps(), f.steps) << what;
            EXPECT_FLOAT_EQ(o.own().exposition, f.steps ? 1.5f : 0.0f) << what;
            EXPECT_FLOAT_EQ(o.own().gamma, f.steps ? 2.0f : 1.0f) << what;
            if (f.steps == 0) {
                EXPECT_EQ(compositeBytes(*o.ws), o.before) << what;
            }
        }
}

// Works on bare parameters, with no panel or layer. Both results are checked in each case, which
// also shows that white and grey picks leave the offset at 0 and that black picks leave the
// exposure as it was.
TEST(ExposurePanel, PickedColoursSetTheOffsetOrTheExposureByTheirFormulas)
{
    using S = ExposureUI::Sampler;
    const struct
    {
        const char* what;
        S sampler;
        // The exposure before the pick. A black pick scales its offset by it: 60 at +1 gives -60 /
        // 255 x 2 = -0.4706, while 64 would give -0.502 and stops at -0.5.
        float exposition;
        // White goes by the largest component: 128 gives 14 / 0.9334 - 14, about 0.999. Black goes
        // by the least one, passing over a zero in green, so (50, 0, 20) uses 20; a zero in red
        // counts and leaves the offset at 0.
        QColor colour;
        float wantExposition, wantOffset;
    } cases[] = {
        {"white on white", S::WhitePoint, 0, QColor(255, 255, 255), 0, 0},
        {"white, largest 128", S::WhitePoint, 0, QColor(10, 128, 40),
         float(14 / std::pow(128 / 255.0, 0.1) - 14), 0},
        {"white on black keeps", S::WhitePoint, 3, QColor(0, 0, 0), 3, 0},
        {"grey of lightness 100", S::GrayPoint, 0, QColor(100, 100, 100), -2.47f, 0},
        {"grey of lightness 0 keeps", S::GrayPoint, 2, QColor(0, 0, 0), 2, 0},
        {"black on black", S::BlackPoint, 0, QColor(0, 0, 0), 0, 0},
        {"black, least 64 at +1", S::BlackPoint, 1, QColor(64, 90, 200), 1, -0.5f},
        {"black, least 60 at +1", S::BlackPoint, 1, QColor(60, 90, 200), 1, float(-60 / 255.0 * 2)},
        {"black, red counts unlit", S::BlackPoint, 0, QColor(0, 0, 200), 0, 0},
        {"black, unlit green ignored", S::BlackPoint, 0, QColor(50, 0, 20), 0, float(-20 / 255.0)},
    };
    for (const auto& c : cases) {
        ExposureParams p;
        p.exposition = c.exposition;
        ExposureUI::applyPicked(p, c.sampler, c.colour);
        EXPECT_NEAR(p.exposition, c.wantExposition, 2e-3) << c.what;
        // The tolerance is tight enough to tell the limit of -0.5 from the unlimited -0.50196.
        EXPECT_NEAR(p.offset, c.wantOffset, 1e-5) << c.what;
    }
}

TEST(ExposurePanel, SamplersSwitchAndAPickIsOneStepThatDefaultsTakesBack)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    QToolButton* black = o.panel->samplerButton(ExposureUI::BlackPoint);
    QToolButton* grey = o.panel->samplerButton(ExposureUI::GrayPoint);
    QToolButton* white = o.panel->samplerButton(ExposureUI::WhitePoint);
    o.panel->OnPickedColor(QColor(128, 128, 128)); // no sampler on: nothing
    EXPECT_EQ(o.panel->params(), ExposureParams());
    QTest::mouseClick(black, Qt::LeftButton);
    // Black is not clicked again: turning grey on has to release it.
    QTest::mouseClick(grey, Qt::LeftButton);
    EXPECT_FALSE(black->isChecked());
    EXPECT_TRUE(grey->isChecked());
    // A second click on the sampler that is on turns it off, which an exclusive Qt button group
    // would not allow.
    QTest::mouseClick(grey, Qt::LeftButton);
    EXPECT_FALSE(grey->isChecked());
    QTest::mouseClick(white, Qt::LeftButton);
    o.panel->OnPickedColor(QColor(10, 128, 40));
    EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Custom"));
    EXPECT_NEAR(o.panel->exposureControl()->value(), 14 / std::pow(128 / 255.0, 0.1) - 14, 1e-3);
    EXPECT_NE(compositeBytes(*o.ws), o.before);
    // the picked colour alone differs from the defaults: Defaults resets it
    o.panel->OnRestoreDefaults();
    // The comparison covers the picked colours too, so resetting the exposure alone would not
    // pass.
    EXPECT_EQ(o.panel->params(), ExposureParams());
    EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Default"));
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 0);
    EXPECT_EQ(compositeBytes(*o.ws), o.before);
}

TEST(ExposurePanel, APickThatOnlyChangesTheColourIsStillRecorded)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    QTest::mouseClick(o.panel->samplerButton(ExposureUI::WhitePoint), Qt::LeftButton);
    // The largest component is 255, so the formula gives 14 / 1 - 14 = 0 and the exposure stays;
    // the blue of 254 is what makes the parameters differ.
    o.panel->OnPickedColor(QColor(255, 255, 254));
    EXPECT_FLOAT_EQ(o.panel->params().exposition, 0.0f);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_EQ(o.own().white, QColor(255, 255, 254));
}

// A preset group as an XML preset file holds it (texts): numbers are taken as they stand; a word,
// or a value that is not a finite number, reads as that field's default, as a missing key does.
TEST(ExposurePanel, APresetGroupReadsValuesThatAreNoNumbersAsTheDefaults)
{
    const struct
    {
        // Null stands for a missing key. The test looks at exposition alone to decide for all
        // three, so a row is null throughout or not at all.
        const char *exposition, *offset, *gamma;
        float wantExposition, wantOffset, wantGamma;
    } cases[] = {
        {"2.5", "-0.125", "0.5", 2.5f, -0.125f, 0.5f},
        {"35", "0.75", "12", 35.0f, 0.75f, 12.0f}, // outside the controls' ranges: kept
        {"inf", "nan", "nan", 0.0f, 0.0f, 1.0f},
        {"-inf", "inf", "-nan", 0.0f, 0.0f, 1.0f},
        {"1e39", "-1e39", "1e300", 0.0f, 0.0f, 1.0f}, // beyond a float
        {"abc", "", "one", 0.0f, 0.0f, 1.0f},
        {nullptr, nullptr, nullptr, 0.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exposition ? c.exposition : "missing");
        SettingsMap store;
        {
            // The writing group goes out of scope before the store is read.
            SettingsGroupRW group(&store, QStringLiteral("P"));
            if (c.exposition) {
                group.setValue(QStringLiteral("exposition"), QString::fromLatin1(c.exposition));
                group.setValue(QStringLiteral("offset"), QString::fromLatin1(c.offset));
                group.setValue(QStringLiteral("gamma"), QString::fromLatin1(c.gamma));
            }
        }
        ExposureUI::sPreset preset;
        preset.load(SettingsGroupRO(&store, QStringLiteral("P")));
        // Exact comparison works because the finite numbers expected here, such as -0.125 and
        // 0.75, have exact binary forms.
        EXPECT_EQ(preset.params.exposition, c.wantExposition);
        EXPECT_EQ(preset.params.offset, c.wantOffset);
        EXPECT_EQ(preset.params.gamma, c.wantGamma);
    }
}
