// The photo filter panel, driven through its controls (offscreen, QTest input) on grey, RGB,
// CMYK, Lab, 16-bit and float layers: OK gives one undo step with the typed density, Cancel
// brings the bytes back, a change taken back records nothing; the filter/colour switch enables
// the right control and pushes once per click; Defaults on the defaults and unknown preset names.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/Adj_PhotoFilterUI.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/colorButton.h"
#include "storage/ChannelType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace PanelTest;

namespace {

using Opening = Opened<PhotoFilterUI, Adjustment_PhotoFilter>;

// The layers on which each flow runs. The rgb flag marks those where the typed density must show
// in the composite; for the others the test makes no claim about a change.
const struct
{
    const char* what;
    uint32_t colours;
    int type;
    bool rgb;
} kLayouts[] = {{"grey 8", 0x2u, Orvex::DataStorage::ChannelU8, false},
                {"RGB 8", 0x1Cu, Orvex::DataStorage::ChannelU8, true},
                {"CMYK 8", 0x1E0u, Orvex::DataStorage::ChannelU8, false},
                {"Lab 8", 0xE00u, Orvex::DataStorage::ChannelU8, false},
                {"RGB 16", 0x1Cu, Orvex::DataStorage::ChannelU16, true},
                {"RGB float", 0x1Cu, Orvex::DataStorage::ChannelF32, true}};

// back types the old density in again before closing, and ok is what accept gets. Steps is 1 just
// for a real change that is confirmed.
const struct
{
    const char* what;
    bool back, ok;
    int steps;
} kFlows[] = {{"ok", false, true, 1}, {"cancel", false, false, 0}, {"changed back", true, true, 0}};

// Clicks with the space bar. This works for radio buttons and check boxes of any width, where a
// mouse click in the middle of the widget can miss the part that reacts.
void press(QAbstractButton* b)
{
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
}

} // namespace

// Runs the three flows on each of the six layouts, opening a new panel each time.
TEST(PhotoFilterPanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    for (const auto& l : kLayouts)
        for (const auto& f : kFlows) {
            const std::string what = std::string(l.what) + ", " + f.what;
            Opening o(l.colours, l.type);
            ASSERT_TRUE(o.panel) << what;
            EXPECT_EQ(o.panel->densityControl()->value(), 50) << what;
            typeValue<QSpinBox>(o.panel->densityControl(), QStringLiteral("90"));
            // The parameters follow the typing at once, before accept.
            EXPECT_EQ(o.panel->params().density, 90) << what;
            if (l.rgb) {
                EXPECT_NE(compositeBytes(*o.ws), o.before) << what;
            }
            if (f.back)
                typeValue<QSpinBox>(o.panel->densityControl(), QStringLiteral("50"));
            o.panel->accept(f.ok);
            EXPECT_EQ(o.steps(), f.steps) << what;
            // The layer's own adjustment is checked as well as the step count. In the changed back
            // flow the density goes 50, 90, 50, so OK finds nothing to record and the layer keeps
            // 50.
            EXPECT_EQ(o.own().params.density, f.steps ? 90 : 50) << what;
            if (f.steps == 0) {
                EXPECT_EQ(compositeBytes(*o.ws), o.before) << what;
            }
        }
}

// Switches to the colour and back, and counts the updates on the way.
TEST(PhotoFilterPanel, TheFilterColourSwitchEnablesItsControlAndPushesOncePerClick)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    EXPECT_TRUE(o.panel->filterBox()->isEnabled());
    EXPECT_FALSE(o.panel->colorControl()->isEnabled());
    EXPECT_EQ(o.panel->filterBox()->count(), 20);
    EXPECT_EQ(o.panel->filterBox()->itemText(19), QStringLiteral("Underwater"));
    // Created after the panel has opened, so updates sent while opening are not counted.
    QSignalSpy pushes(o.panel.get(), &PhotoFilterUI::DefferedUpdate);
    press(o.panel->colorRadio());
    // One click changes two radio buttons, one on and one off. A panel that updated on both
    // changes would count 2 here.
    EXPECT_EQ(pushes.count(), 1);
    EXPECT_FALSE(o.panel->params().isFilter);
    EXPECT_FALSE(o.panel->filterBox()->isEnabled());
    EXPECT_TRUE(o.panel->colorControl()->isEnabled());
    EXPECT_NE(compositeBytes(*o.ws), o.before);
    press(o.panel->filterButton());
    EXPECT_EQ(pushes.count(), 2);
    EXPECT_TRUE(o.panel->params().isFilter);
    EXPECT_TRUE(o.panel->filterBox()->isEnabled());
    // The parameters are back at their starting values, yet the preset box still says Custom. The
    // undo check below shows that recording goes by the values and not by this key.
    EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Custom"));
    // back where it started: nothing to record
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 0);
    EXPECT_EQ(compositeBytes(*o.ws), o.before);
}

// Starts from an adjustment already in colour mode, to check that the controls take over its
// values and that opening alone changes no bytes.
TEST(PhotoFilterPanel, OpensOnAColourLayerAndAChosenFilterIsRecorded)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, [](Adjustment_PhotoFilter& a) {
        a.params.isFilter = false;
        a.params.color = QColor(10, 200, 30);
        a.params.filterType = 3;
    });
    EXPECT_TRUE(o.panel->colorRadio()->isChecked());
    EXPECT_FALSE(o.panel->filterBox()->isEnabled());
    EXPECT_TRUE(o.panel->colorControl()->isEnabled());
    EXPECT_EQ(o.panel->colorControl()->color(), QColor(10, 200, 30));
    EXPECT_EQ(o.panel->filterBox()->currentIndex(), 3);
    EXPECT_EQ(compositeBytes(*o.ws), o.before);
    // Needed before the keys, because the filter box is disabled in colour mode and a disabled
    // widget takes no key presses.
    press(o.panel->filterButton());
    QComboBox* box = o.panel->filterBox();
    box->setFocus();
    // Two steps down from entry 3 lead to 5.
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(o.panel->params().filterType, 5);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_TRUE(o.own().params.isFilter);
    EXPECT_EQ(o.own().params.filterType, 5);
    // The colour is kept although the layer now uses a filter, so switching back later finds it
    // again.
    EXPECT_EQ(o.own().params.color, QColor(10, 200, 30));
}

// Resets the panel in two ways: with nothing to reset, which must send no update, and through a
// preset name that does not exist.
TEST(PhotoFilterPanel, DefaultsOnTheDefaultsDoesNothingAndAnUnknownPresetResets)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    QSignalSpy pushes(o.panel.get(), &PhotoFilterUI::DefferedUpdate);
    o.panel->OnRestoreDefaults();
    EXPECT_EQ(pushes.count(), 0);
    press(o.panel->luminosityBox());
    EXPECT_TRUE(o.panel->params().preserveLuminosity);
    // Called by name through Qt's meta-object system, which also reaches slots that are not
    // public. The panel lives in this thread, so the slot has run when the call returns. A name
    // that did not match would run nothing, and the luminosity setting would then fail the next
    // check.
    QMetaObject::invokeMethod(o.panel.get(), "Preset_Activated", Q_ARG(QString, QStringLiteral("no such preset")));
    EXPECT_EQ(o.panel->params(), Adjustment_PhotoFilter::sParams());
    EXPECT_FALSE(o.panel->luminosityBox()->isChecked());
    o.panel->accept(true);
    // The luminosity setting went on and off again, so OK has nothing to record.
    EXPECT_EQ(o.steps(), 0);
}
