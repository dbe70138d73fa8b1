// The black-and-white panel, driven with the mouse on its grey mixer and tint disc (offscreen,
// QTest input) on grey, RGB, CMYK, Lab, 16-bit and float layers: OK gives one undo step with the
// picked weight and tint, Cancel brings the bytes back, a tint taken back records nothing; the
// controls set from a preset mark nothing, the hidden coloration keeps its fraction, and a
// preset file's missing mixer entries keep 0.5.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/Adj_BlackAndWhiteUI.h"
#include "foundation/SettingsArray.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "gui/widgets/GrayMixer.h"
#include "gui/widgets/HueSaturationWidget.h"
#include "gui/widgets/Param.h"
#include "storage/ChannelType.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace PanelTest;

namespace {

using Opening = Opened<Adj_BlackAndWhiteUI, Adjustment_BlackAndWhite>;
using Params = Adjustment_BlackAndWhite::sParams;

const struct
{
    const char* what;
    uint32_t colours;
    int type;
} kLayouts[] = {{"grey 8", 0x2u, Orvex::DataStorage::ChannelU8},   {"RGB 8", 0x1Cu, Orvex::DataStorage::ChannelU8},
                {"CMYK 8", 0x1E0u, Orvex::DataStorage::ChannelU8}, {"Lab 8", 0xE00u, Orvex::DataStorage::ChannelU8},
                {"RGB 16", 0x1Cu, Orvex::DataStorage::ChannelU16}, {"RGB float", 0x1Cu, Orvex::DataStorage::ChannelF32}};

QPoint centreOf(const QWidget* w)
{
    return QPoint((w->width() - 1) / 2, (w->height() - 1) / 2);
}

// A click on the disc at a fraction of its radius to the right of the centre: hue 0.
void clickTint(GUI::HueSaturationWidget* disc, double fraction)
{
    const double radius = std::min(disc->width() - 1, disc->height() - 1) / 2.0;
    const QPoint at = centreOf(disc) + QPoint(int(std::lround(radius * fraction)), 0);
    QTest::mousePress(disc, Qt::LeftButton, {}, at);
    QTest::mouseRelease(disc, Qt::LeftButton, {}, at);
}

} // namespace

TEST(BlackWhitePanel, OkIsOneUndoStepCancelRestoresTheBytesAndATintTakenBackRecordsNothing)
{
    const struct
    {
        const char* what;
        bool back, ok;
        int steps;
    } flows[] = {{"ok", false, true, 1}, {"cancel", false, false, 0}, {"taken back", true, true, 0}};
    for (const auto& l : kLayouts)
        for (const auto& f : flows) {
            const std::string what = std::string(l.what) + ", " + f.what;
            Opening o(l.colours, l.type);
            ASSERT_TRUE(o.panel) << what;
            auto* disc = o.panel->tintControl();
            ASSERT_GT(std::min(disc->width(), disc->height()), 20) << what;
            const double radius = std::min(disc->width() - 1, disc->height() - 1) / 2.0;
            const double l1 = std::lround(radius * 0.82) / radius;
            clickTint(disc, 0.82);
            // The disc's saturation: (l - 0.1) / 0.9 of the distance l in radii, grey inside 0.1.
            EXPECT_NEAR(o.panel->params().saturation, (l1 - 0.1) / 0.9, 1e-5) << what;
            EXPECT_FLOAT_EQ(o.panel->params().hue, 0.0f) << what;
            EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Custom")) << what;
            // A grey pixel has no colour to weigh or select: grey layers stay as they are.
            EXPECT_EQ(compositeBytes(*o.ws) != o.before, l.colours != 0x2u) << what;
            if (f.back)
                clickTint(disc, 0.0);
            o.panel->accept(f.ok);
            EXPECT_EQ(o.steps(), f.steps) << what;
            EXPECT_NEAR(o.own().params.saturation, f.steps ? (l1 - 0.1) / 0.9 : 0.0, 1e-5) << what;
            if (f.steps == 0) {
                EXPECT_EQ(compositeBytes(*o.ws), o.before) << what;
            }
        }
}

TEST(BlackWhitePanel, AMixerClickChangesOneWeightAndReachesTheLayer)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    GUI::GrayMixer* mixer = o.panel->mixerControl();
    const QPoint c = centreOf(mixer);
    // Straight right of the centre lies in one sector, well inside the hexagon.
    const QPoint at = c + QPoint(mixer->height() / 3, 0);
    const auto [sector, weight] = mixer->hitTest(at.x() - c.x(), at.y() - c.y());
    ASSERT_NE(weight, 0.5f);
    QTest::mousePress(mixer, Qt::LeftButton, {}, at);
    QTest::mouseRelease(mixer, Qt::LeftButton, {}, at);
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(o.panel->params().weights[i], i == sector ? weight : 0.5f) << i;
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_TRUE(o.own().params == o.panel->params());
}

TEST(BlackWhitePanel, PresetsAndDefaultsSetTheControlsWithoutMarkingAndKeepTheColoration)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, [](Adjustment_BlackAndWhite& a) {
        a.params.coloration = 37.9f;
        a.params.weights[2] = 1.25f;
    });
    // The layer's own values are a stored "Custom" set: nothing marked, nothing pushed.
    EXPECT_EQ(o.panel->colorationControl()->value(), 37);
    EXPECT_FALSE(o.panel->colorationControl()->isVisible());
    EXPECT_FLOAT_EQ(o.panel->params().coloration, 37.9f);
    EXPECT_FLOAT_EQ(o.panel->mixerControl()->weights()[2], 1.25f);
    QSignalSpy mixerChanges(o.panel->mixerControl(), &GUI::GrayMixer::changed);
    QTest::mouseClick(o.panel->defaultsButton(), Qt::LeftButton);
    EXPECT_EQ(mixerChanges.count(), 0);
    EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Default"));
    EXPECT_TRUE(o.panel->params() == Params());
    EXPECT_FLOAT_EQ(o.panel->mixerControl()->weights()[2], 0.5f);
    // Defaults on defaults does nothing at all.
    QSignalSpy updates(o.panel.get(), &Adj_BlackAndWhiteUI::DefferedUpdate);
    QTest::mouseClick(o.panel->defaultsButton(), Qt::LeftButton);
    EXPECT_EQ(updates.count(), 0);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_FLOAT_EQ(o.own().params.coloration, 0.0f);
}

TEST(BlackWhitePanel, APresetGroupReadsMissingEntriesAsTheFileSays)
{
    const struct
    {
        const char* what;
        int entries; // -1: no array
        bool withV, withTint;
        Params want;
    } cases[] = {
        {"three entries keep 0.5 beyond", 3, true, true, {{0.1f, 0.2f, 0.3f, 0.5f, 0.5f, 0.5f}, 0.25f, 0.75f, 0}},
        {"entries without V give 0", 2, false, true, {{0, 0, 0.5f, 0.5f, 0.5f, 0.5f}, 0.25f, 0.75f, 0}},
        {"no hue or saturation give 0", -1, true, false, Params()},
        {"eight entries read six", 8, true, true, {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 0.25f, 0.75f, 0}},
    };
    for (const auto& c : cases) {
        SettingsMap store;
        {
            SettingsGroupRW group(&store, QStringLiteral("P"));
            if (c.withTint) {
                group.setValue(QStringLiteral("Hue"), 0.25);
                group.setValue(QStringLiteral("Saturation"), 0.75);
            }
            if (c.entries >= 0) {
                SettingsArrayRW mixer(group, QStringLiteral("MixerParams"), c.entries);
                for (int i = 0; i < c.entries; ++i) {
                    mixer.setIndex(i);
                    if (c.withV)
                        mixer.setValue(QStringLiteral("V"), 0.1 * (i + 1));
                    else
                        mixer.setValue(QStringLiteral("Other"), 1);
                }
            }
        }
        Adj_BlackAndWhiteUI::sPreset preset;
        preset.params.weights[0] = 2; // a read starts from the defaults
        preset.load(SettingsGroupRO(&store, QStringLiteral("P")));
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(preset.params.weights[i], c.want.weights[i], 1e-6) << c.what << " weight " << i;
        EXPECT_FLOAT_EQ(preset.params.hue, c.want.hue) << c.what;
        EXPECT_FLOAT_EQ(preset.params.saturation, c.want.saturation) << c.what;
    }
}
