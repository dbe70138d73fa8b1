// The colour balance panel, driven through its sliders' boxes (offscreen, QTest input) on grey,
// RGB, CMYK, Lab, 16-bit and float layers: OK gives one undo step with the typed shift, Cancel
// brings the bytes back, a change taken back records nothing; Lab hides cyan-red and names the
// other two the other way round; Defaults on the defaults and unknown preset names.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/Adj_ColorBalanceUI.h"
#include "gui/widgets/Param.h"
#include "storage/ChannelType.h"

#include <QCheckBox>
#include <QFrame>
#include <QLayout>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace PanelTest;

namespace {

using Opening = Opened<ColorBalanceUI, Adjustment_ColorBalance>;

// The colours value is a mask with one bit per channel id: 0x1C sets bits 2 to 4 for RGB, 0x1E0
// bits 5 to 8 for CMYK, 0xE00 bits 9 to 11 for Lab.
const struct
{
    const char* what;
    uint32_t colours;
    int type;
    int axis; // the slider typed into: magenta-green works in every model
} kLayouts[] = {{"grey 8", 0x2u, Orvex::DataStorage::ChannelU8, 1},   {"RGB 8", 0x1Cu, Orvex::DataStorage::ChannelU8, 1},
                {"CMYK 8", 0x1E0u, Orvex::DataStorage::ChannelU8, 1}, {"Lab 8", 0xE00u, Orvex::DataStorage::ChannelU8, 1},
                {"RGB 16", 0x1Cu, Orvex::DataStorage::ChannelU16, 1}, {"RGB float", 0x1Cu, Orvex::DataStorage::ChannelF32, 1}};

// Here back means that 0 is typed over the first value before closing, and ok is what accept()
// receives. Only a changed value closed with OK leaves a step.
const struct
{
    const char* what;
    bool back, ok;
    int steps;
} kFlows[] = {{"ok", false, true, 1}, {"cancel", false, false, 0}, {"changed back", true, true, 0}};

} // namespace

// Runs each layout through each flow on a fresh document, 6 x 3 = 18 openings, so no flow sees the
// undo history of another.
TEST(ColorBalancePanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    for (const auto& l : kLayouts)
        for (const auto& f : kFlows) {
            const std::string what = std::string(l.what) + ", " + f.what;
            Opening o(l.colours, l.type);
            ASSERT_TRUE(o.panel) << what;
            // midtones, on the second tab
            o.panel->tabs()->setCurrentIndex(1);
            typeValue<QSpinBox>(o.panel->control(1, l.axis), QStringLiteral("60"));
            // The nine shifts lie in threes, one group per tab, at 3 * tab + axis. Tab 1 with axis
            // 1 is therefore shifts[4].
            EXPECT_EQ(o.panel->params().shifts[size_t(3 + l.axis)], 60) << what;
            EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Custom")) << what;
            if (f.back)
                typeValue<QSpinBox>(o.panel->control(1, l.axis), QStringLiteral("0"));
            o.panel->accept(f.ok);
            EXPECT_EQ(o.steps(), f.steps) << what;
            // The layer's own parameters are read after closing: 60 survives only in the flow that
            // records a step, and the other two must be back at 0.
            EXPECT_EQ(o.own().params.shifts[size_t(3 + l.axis)], f.steps ? 60 : 0) << what;
            if (f.steps == 0) {
                EXPECT_EQ(compositeBytes(*o.ws), o.before) << what;
            }
        }
}

// The layer starts with shifts[6] = 40, which is tab 2, axis 0: the very slider that Lab hides.
// This shows that hiding a control does not drop its value.
TEST(ColorBalancePanel, LabHidesCyanRedAndReadsTheOtherTwoTheOtherWayRound)
{
    const struct
    {
        const char* what;
        uint32_t colours;
        bool lab;
    } cases[] = {{"grey", 0x2u, false}, {"RGB", 0x1Cu, false}, {"CMYK", 0x1E0u, false}, {"Lab", 0xE00u, true}};
    for (const auto& c : cases) {
        Opening o(c.colours, Orvex::DataStorage::ChannelU8, [](Adjustment_ColorBalance& a) { a.params.shifts[6] = 40; });
        for (int t = 0; t < 3; ++t) {
            // A tab widget shows only its current page, so each page must be brought to the front
            // before isVisible() can tell a hidden slider from one on a page behind.
            o.panel->tabs()->setCurrentIndex(t);
            EXPECT_EQ(o.panel->control(t, 0)->isVisible(), !c.lab) << c.what << t;
            EXPECT_TRUE(o.panel->control(t, 1)->isVisible()) << c.what << t;
        }
        // Captions can be read from any tab, unlike visibility, so the current page no longer
        // matters here.
        EXPECT_EQ(o.panel->control(0, 1)->text(), c.lab ? QStringLiteral("Green Magenta") : QStringLiteral("Magenta Green"))
            << c.what;
        EXPECT_EQ(o.panel->control(2, 2)->text(), c.lab ? QStringLiteral("Blue Yellow") : QStringLiteral("Yellow Blue"))
            << c.what;
        // the hidden value is still carried
        EXPECT_EQ(o.panel->control(2, 0)->value(), 40) << c.what;
        // The stored 40 differs from the defaults, so the panel must open on "Custom" although in
        // Lab no visible slider shows it.
        EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Custom")) << c.what;
    }
}

TEST(ColorBalancePanel, DefaultsOnTheDefaultsDoesNothingTheLuminosityBoxAndUnknownPresets)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Default"));
    // The spy is connected after the panel has opened, so updates sent during opening are not
    // counted.
    QSignalSpy pushes(o.panel.get(), &ColorBalanceUI::DefferedUpdate);
    o.panel->OnRestoreDefaults();
    EXPECT_EQ(pushes.count(), 0);
    o.panel->luminosityBox()->setFocus();
    // Space toggles a focused check box. One toggle must send exactly one update, which also shows
    // that the spy would have caught one from the defaults above.
    QTest::keyClick(o.panel->luminosityBox(), Qt::Key_Space);
    EXPECT_EQ(pushes.count(), 1);
    EXPECT_TRUE(o.panel->params().preserveLuminosity);
    // The slot is called by name with a key that no preset has. The panel must fall back to the
    // default parameters, which also clears the luminosity flag set just before.
    QMetaObject::invokeMethod(o.panel.get(), "Preset_Activated", Q_ARG(QString, QStringLiteral("no such preset")));
    EXPECT_EQ(o.panel->params(), Adjustment_ColorBalance::sParams());
    EXPECT_FALSE(o.panel->luminosityBox()->isChecked());
    o.panel->accept(true);
    // The flag was switched on and then reset, so OK finds the parameters the layer was opened
    // with and records nothing.
    EXPECT_EQ(o.steps(), 0);
}

TEST(ColorBalancePanel, OneLineUnderThePresetsAndTheTabsInTheirFrame)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    ASSERT_TRUE(o.panel);
    int lines = 0;
    // The search is recursive and by object name. The shape test adds 1 only for horizontal lines,
    // so another frame named "line" would not count.
    for (const QFrame* f : o.panel->findChildren<QFrame*>(QStringLiteral("line")))
        lines += f->frameShape() == QFrame::HLine;
    EXPECT_EQ(lines, 1);
    const auto* frame = o.panel->findChild<QFrame*>(QStringLiteral("frame_4"));
    ASSERT_TRUE(frame);
    const auto* tabs = o.panel->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    ASSERT_TRUE(tabs);
    // The tab widget must sit directly in the frame, with no widget between them, for the frame's
    // layout margins to apply to it.
    EXPECT_EQ(tabs->parentWidget(), static_cast<const QWidget*>(frame));
    EXPECT_EQ(frame->layout()->objectName(), QStringLiteral("verticalLayout_8"));
    EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(1, 5, 0, 0));
    o.panel->accept(false);
}
