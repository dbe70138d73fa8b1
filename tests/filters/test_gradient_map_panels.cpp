// The two gradient map panels, driven through their controls (offscreen, QTest input) on grey,
// RGB, CMYK, Lab, 16-bit and float layers: OK gives one undo step with the typed values, Cancel
// brings the bytes back, a change taken back records nothing. The noise panel: channel ranges
// typed as percent, roughness shown rounded but kept, the random seed within 1..1000, a model
// change keeps the ranges. The solid panel: a stop added with the mouse, the reverse button,
// smoothness, stop-list equality and the preset form of the stops.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/GradientMapNoiseUI.h"
#include "filters/adjustments/panels/GradientMapSolidUI.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "gui/colour/GradientEdit.h"
#include "gui/colour/GradientLibrary.h"
#include "gui/widgets/OrvexDualParam.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/Param.h"
#include "storage/ChannelType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace PanelTest;
using Orvex::DataStorage::ColorExchange;
using Orvex::DataStorage::GradientData;
using Orvex::DataStorage::GradientStop;

namespace {

using NoiseOpening = Opened<GradientMapNoiseUI, Adjustment_GradientMapNoise>;
using SolidOpening = Opened<GradientMapSolidUI, Adjustment_GradientMapSolid>;

// The layouts differ in colour model and in sample type, as both panels have to preview and
// restore on each of them.
const struct
{
    const char* what;
    uint32_t colours;
    int type;
} kLayouts[] = {{"grey 8", 0x2u, Orvex::DataStorage::ChannelU8},   {"RGB 8", 0x1Cu, Orvex::DataStorage::ChannelU8},
                {"CMYK 8", 0x1E0u, Orvex::DataStorage::ChannelU8}, {"Lab 8", 0xE00u, Orvex::DataStorage::ChannelU8},
                {"RGB 16", 0x1Cu, Orvex::DataStorage::ChannelU16}, {"RGB float", 0x1Cu, Orvex::DataStorage::ChannelF32}};

const struct
{
    // The expected steps belong to the flow and not to the layout: one for a confirmed change,
    // none for a cancel or for values typed back before OK.
    const char* what;
    bool back, ok;
    int steps;
} kFlows[] = {{"ok", false, true, 1}, {"cancel", false, false, 0}, {"changed back", true, true, 0}};

// Serves the boxes that are reached directly, such as the two ends of a channel range. The old
// text is selected so that the keys replace it, and Enter commits the number.
void typeBox(QSpinBox* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
    box->clearFocus();
}

// Opacity is a percentage and defaults to fully opaque; whatever else a stop holds keeps its
// default.
GradientStop stopAt(float position, const QColor& colour, int opacity = 100)
{
    GradientStop s;
    s.position = position;
    s.color = ColorExchange(colour);
    s.opacity = opacity;
    return s;
}

} // namespace

TEST(GradientMapNoisePanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    for (const auto& l : kLayouts)
        for (const auto& f : kFlows) {
            const std::string what = std::string(l.what) + ", " + f.what;
            NoiseOpening o(l.colours, l.type);
            ASSERT_TRUE(o.panel) << what;
            // The minimum is typed first, while the maximum is still 100, so the range is never
            // upside down on the way from 0..100 to 37..64.
            typeBox(o.panel->channelControl(1)->minBox(), QStringLiteral("37"));
            typeBox(o.panel->channelControl(1)->maxBox(), QStringLiteral("64"));
            typeValue<QSpinBox>(o.panel->roughnessControl(), QStringLiteral("80"));
            // The box holds whole percent and the parameter a fraction; the comparison is exact,
            // so the conversion of 37 has to land on the same float as 0.37f.
            EXPECT_EQ(o.panel->params().minimum[1], 0.37f) << what;
            EXPECT_EQ(o.panel->params().maximum[1], 0.64f) << what;
            EXPECT_EQ(o.panel->params().roughness, 80.0f) << what;
            EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Custom")) << what;
            EXPECT_NE(compositeBytes(*o.ws), o.before) << what;
            if (f.back) {
                typeValue<QSpinBox>(o.panel->roughnessControl(), QStringLiteral("50"));
                // Lowering the minimum before raising the maximum again passes through 0..64,
                // which is a valid range too.
                typeBox(o.panel->channelControl(1)->minBox(), QStringLiteral("0"));
                typeBox(o.panel->channelControl(1)->maxBox(), QStringLiteral("100"));
            }
            o.panel->accept(f.ok);
            EXPECT_EQ(o.steps(), f.steps) << what;
            // Starts as the defaults and takes the typed values only if a step is expected, so one
            // comparison covers both outcomes and the fields that were not touched.
            Adjustment_GradientMapNoise::sParams want;
            if (f.steps) {
                want.minimum[1] = 0.37f;
                want.maximum[1] = 0.64f;
                want.roughness = 80;
            }
            EXPECT_TRUE(o.own().params == want) << what;
            if (f.steps == 0) {
                EXPECT_EQ(compositeBytes(*o.ws), o.before) << what;
            }
        }
}

TEST(GradientMapNoisePanel, StoredValuesShowRoundedWithoutChangingAndTheModelKeepsTheRanges)
{
    // The values are put into the adjustment before the panel opens on it, so they can hold
    // fractions that the controls cannot show.
    NoiseOpening o(0x1Cu, Orvex::DataStorage::ChannelU8, [](Adjustment_GradientMapNoise& a) {
        a.params.roughness = 37.6f;
        a.params.minimum[0] = 0.2f;
        a.params.maximum[0] = 0.375f;
    });
    EXPECT_EQ(o.panel->roughnessControl()->value(), 38);
    EXPECT_EQ(o.panel->channelControl(0)->minBox()->value(), 20);
    // 0.375 is 37.5 percent and shows as 38. Reading the box back into the parameters would turn
    // it into 0.38, which the checks on params() rule out.
    EXPECT_EQ(o.panel->channelControl(0)->maxBox()->value(), 38);
    EXPECT_EQ(o.panel->params().roughness, 37.6f);
    EXPECT_EQ(o.panel->params().maximum[0], 0.375f);
    // The spy is attached after opening, so updates sent while the panel was being set up are not
    // counted.
    QSignalSpy updates(o.panel.get(), &GradientMapNoiseUI::DefferedUpdate);
    QComboBox* model = o.panel->modelBox();
    const QString key = o.panel->presetsUI()->currentKey();
    // The popup's pick of the model already chosen changes nothing.
    emit model->activated(0);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(o.panel->presetsUI()->currentKey(), key);
    model->setFocus();
    // Down moves the box to the next entry as a user's choice; that gives a single update and a
    // new label for the channel.
    QTest::keyClick(model, Qt::Key_Down);
    EXPECT_EQ(o.panel->params().colorModel, 1);
    EXPECT_EQ(o.panel->channelControl(0)->text(), QStringLiteral("H:"));
    EXPECT_EQ(o.panel->params().minimum[0], 0.2f);
    EXPECT_EQ(o.panel->params().maximum[0], 0.375f);
    EXPECT_EQ(updates.count(), 1);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    // OK writes the stored 37.6 and not the 38 on show, although the step was recorded for the
    // model.
    EXPECT_EQ(o.own().params.roughness, 37.6f);
    EXPECT_EQ(o.own().params.colorModel, 1);
}

TEST(GradientMapNoisePanel, RandomSeedsLieWithinOneToAThousandAndDefaultsOnDefaultsDoNothing)
{
    NoiseOpening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    QSignalSpy updates(o.panel.get(), &GradientMapNoiseUI::DefferedUpdate);
    // The parameters are the defaults already, so the button has nothing to change and sends no
    // update.
    QTest::mouseClick(o.panel->defaultsButton(), Qt::LeftButton);
    EXPECT_EQ(updates.count(), 0);
    // The seeds are random, so 200 clicks sample the range without covering it; the box has to
    // follow each one.
    for (int i = 0; i < 200; ++i) {
        QTest::mouseClick(o.panel->seedButton(), Qt::LeftButton);
        const int seed = o.panel->params().seed;
        ASSERT_GE(seed, 1);
        ASSERT_LE(seed, 1000);
        ASSERT_EQ(o.panel->seedBox()->value(), seed);
    }
    // 0 lies outside the random range but can be typed. It is the seed the panel opened with, so
    // OK then finds no change and records no step.
    typeInto(o.panel->seedBox(), QStringLiteral("0"));
    EXPECT_EQ(o.panel->params().seed, 0);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 0);
}

TEST(GradientMapNoisePanel, APresetGroupReadsMissingKeysAsTheDefaults)
{
    SettingsMap store;
    {
        // Holds three keys alone. The group is closed by the end of the block, before the store is
        // read.
        SettingsGroupRW group(&store, QStringLiteral("P"));
        group.setValue(QStringLiteral("Seed"), 12);
        group.setValue(QStringLiteral("Channel2Max"), 0.5);
        group.setValue(QStringLiteral("Dithering"), true);
    }
    GradientMapNoiseUI::sPreset preset;
    preset.params.roughness = 3; // a read starts from the defaults
    preset.load(SettingsGroupRO(&store, QStringLiteral("P")));
    Adjustment_GradientMapNoise::sParams want;
    want.seed = 12;
    // The keys count channels from 1 and the arrays from 0, so Channel2Max is maximum[1].
    want.maximum[1] = 0.5f;
    want.dithering = true;
    EXPECT_TRUE(preset.params == want);
    // Written and read back: the same eleven values.
    SettingsMap again;
    {
        SettingsGroupRW group(&again, QStringLiteral("P"));
        preset.save(group);
    }
    GradientMapNoiseUI::sPreset back;
    back.load(SettingsGroupRO(&again, QStringLiteral("P")));
    EXPECT_TRUE(back.isEqual(&preset));
}

TEST(GradientMapSolidPanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    for (const auto& l : kLayouts)
        for (const auto& f : kFlows) {
            const std::string what = std::string(l.what) + ", " + f.what;
            SolidOpening o(l.colours, l.type);
            ASSERT_TRUE(o.panel) << what;
            typeValue<QSpinBox>(o.panel->smoothnessControl(), QStringLiteral("40"));
            EXPECT_EQ(o.panel->params().smoothness, 40.0f) << what;
            // The smoothness is held twice, as a float in the parameters and as a whole number in
            // the gradient; typing has to change both.
            EXPECT_EQ(o.panel->params().gradient.smooth, 40) << what;
            QTest::mouseClick(o.panel->reverseButton(), Qt::LeftButton);
            // Stops the test before the list is indexed if the number of stops is not the expected
            // one.
            ASSERT_EQ(o.panel->params().gradient.stops.size(), 2) << what;
            // The default gradient runs from black to white, so white in first place shows that it
            // was reversed.
            EXPECT_EQ(o.panel->params().gradient.stops[0].color.toQColor(), QColor(Qt::white)) << what;
            EXPECT_NE(compositeBytes(*o.ws), o.before) << what;
            if (f.back) {
                // Reversing twice gives the first order again, and 100 is the smoothness the panel
                // opened with, so nothing is left to record.
                QTest::mouseClick(o.panel->reverseButton(), Qt::LeftButton);
                typeValue<QSpinBox>(o.panel->smoothnessControl(), QStringLiteral("100"));
            }
            o.panel->accept(f.ok);
            EXPECT_EQ(o.steps(), f.steps) << what;
            const auto& own = o.own().params;
            EXPECT_EQ(own.smoothness, f.steps ? 40.0f : 100.0f) << what;
            // The colour of the first stop tells the direction: white if the reversed gradient was
            // kept, black if not.
            EXPECT_EQ(own.gradient.stops[0].color.toQColor(), f.steps ? QColor(Qt::white) : QColor(Qt::black)) << what;
            if (f.steps == 0) {
                EXPECT_EQ(compositeBytes(*o.ws), o.before) << what;
            }
        }
}

TEST(GradientMapSolidPanel, ReverseMirrorsThePositionsAndAClickOnTheMarkerRowAddsAStop)
{
    // The middle stop is off centre and half transparent, so the test can see its position
    // mirrored and its opacity carried along with its colour.
    SolidOpening o(0x1Cu, Orvex::DataStorage::ChannelU8, [](Adjustment_GradientMapSolid& a) {
        a.params.smoothness = 37.6f;
        a.params.gradient.stops = {stopAt(0, Qt::red), stopAt(0.3f, Qt::green, 50), stopAt(1, Qt::blue)};
    });
    EXPECT_EQ(o.panel->smoothnessControl()->value(), 38);
    QTest::mouseClick(o.panel->reverseButton(), Qt::LeftButton);
    const auto& stops = o.panel->params().gradient.stops;
    ASSERT_EQ(stops.size(), 3);
    // A position p becomes 1 - p and the list is turned round as well, so that it stays in
    // ascending order: 0.3 becomes 0.7 and stays in the middle.
    const float positions[3] = {0.0f, 0.7f, 1.0f};
    const QColor colours[3] = {Qt::blue, Qt::green, Qt::red};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(stops[i].position, positions[i], 1e-6) << i;
        EXPECT_EQ(stops[i].color.toQColor(), colours[i]) << i;
    }
    EXPECT_EQ(stops[1].opacity, 50);
    EXPECT_EQ(o.panel->gradientEditor()->gradient.stops.size(), 3);
    // A click in the marker row between the stops adds one there.
    GUI::GradientEdit* edit = o.panel->gradientEditor();
    const int g = edit->markerRadius();
    // The marker row lies along the bottom edge, so the height is counted up from there by the
    // marker's radius and a small margin.
    const QPoint at(edit->markerX(0.85f), edit->height() - 3 - g);
    // Press and release at the same point make a plain click, with no drag that would move the new
    // stop.
    QTest::mousePress(edit, Qt::LeftButton, {}, at);
    QTest::mouseRelease(edit, Qt::LeftButton, {}, at);
    ASSERT_EQ(o.panel->params().gradient.stops.size(), 4);
    // The new stop comes third, between 0.7 and 1. The tolerance is one pixel: the markers travel
    // over the width less one radius on each side.
    EXPECT_NEAR(o.panel->params().gradient.stops[2].position, 0.85f, 1.0 / (edit->width() - 2 * g));
    // Editing the stops must not write the rounded 38 from the smoothness control back over 37.6.
    EXPECT_EQ(o.panel->params().smoothness, 37.6f);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_TRUE(o.own().params == o.panel->params());
}

TEST(GradientMapSolidPanel, APickedLibraryGradientBringsItsStopsAndItsSmoothness)
{
    SolidOpening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    GUI::GradientLibrary* library = o.panel->gradientLibrary();
    // A stored gradient of smoothness 60 with the panel's own stops.
    GradientData stored;
    stored.smooth = 60;
    // The library has to hold the gradient before the button is clicked, as that click stores the
    // current one as a new row.
    library->setGradient(stored);
    QTest::mouseClick(library->newButton(), Qt::LeftButton);
    QListWidget* list = library->list();
    QListWidgetItem* row = nullptr;
    // Finds the row by the id it carries and not by its place in the list: the id given last is
    // one below nextId().
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == library->nextId() - 1)
            row = list->item(i);
    ASSERT_TRUE(row);
    // The click needs a point inside the visible part of the list, so the row is scrolled into
    // view before its rectangle is asked for.
    list->scrollToItem(row);
    // The mouse event goes to the viewport, which is the widget that receives clicks on the rows
    // of an item view.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    // The stops are equal already: the smoothness alone changes, from 100 to 60.
    EXPECT_EQ(o.panel->params().smoothness, 60.0f);
    EXPECT_EQ(o.panel->params().gradient.smooth, 60);
    EXPECT_EQ(o.panel->smoothnessControl()->value(), 60);
    EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Custom"));
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_EQ(o.own().params.smoothness, 60.0f);
}

TEST(GradientMapSolidPanel, DefaultsAlwaysUpdateAndOnDefaultsChangeNothing)
{
    SolidOpening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    QSignalSpy updates(o.panel.get(), &GradientMapSolidUI::DefferedUpdate);
    QTest::mouseClick(o.panel->defaultsButton(), Qt::LeftButton);
    // Unlike in the noise panel, the button sends an update even if the values are the defaults
    // already.
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Default"));
    // The alpha box makes the single change in this test, so the one step at the end comes from it
    // and not from the defaults button.
    QTest::mouseClick(o.panel->alphaBox(), Qt::LeftButton);
    EXPECT_TRUE(o.panel->params().useAlpha);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_TRUE(o.own().params.useAlpha);
}

TEST(GradientMapSolidPanel, StopListsAreEqualWithinAMillionthOfAPosition)
{
    const struct
    {
        const char* what;
        // Added to the middle position of 0.5. Floats there lie about 6e-8 apart, so both shifts
        // survive the addition and fall on either side of the limit of 1e-6.
        float shift;
        int opacity;
        bool same;
    } cases[] = {{"5e-7 apart", 5e-7f, 100, true},
                 {"2e-6 apart", 2e-6f, 100, false},
                 {"another opacity", 0, 99, false}};
    for (const auto& c : cases) {
        const QList<GradientStop> a = {stopAt(0, Qt::black), stopAt(0.5f, Qt::red), stopAt(1, Qt::white)};
        // A copy of the list; changing its middle stop leaves a as it was.
        QList<GradientStop> b = a;
        b[1].position += c.shift;
        b[1].opacity = c.opacity;
        EXPECT_EQ(GradientData::sameStops(a, b), c.same) << c.what;
    }
    EXPECT_TRUE(GradientData::sameStops({}, {}));
    // Lists of different length are unequal, also when one of them is empty and has no stop to
    // compare.
    EXPECT_FALSE(GradientData::sameStops({stopAt(0, Qt::black)}, {}));
}

TEST(GradientMapSolidPanel, APresetKeepsItsStopsInOrderAndAGroupWithoutThemHasNone)
{
    GradientMapSolidUI::sPreset preset;
    preset.params.smoothness = 55;
    preset.params.gradient.smooth = 55;
    // The positions 0, 0.9 and 0.25 are out of order on purpose: saving and loading must keep the
    // order of the list and not sort it.
    preset.params.gradient.stops = {stopAt(0, QColor(10, 20, 30)), stopAt(0.9f, Qt::red, 40), stopAt(0.25f, Qt::blue)};
    // Set on one stop alone, so that a flag which is lost or given to the wrong stop shows up.
    preset.params.gradient.stops[2].colorEnabled = false;
    SettingsMap store;
    {
        SettingsGroupRW group(&store, QStringLiteral("P"));
        preset.save(group);
    }
    GradientMapSolidUI::sPreset back;
    back.load(SettingsGroupRO(&store, QStringLiteral("P")));
    ASSERT_EQ(back.params.gradient.stops.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto &w = preset.params.gradient.stops[i], &r = back.params.gradient.stops[i];
        // Positions may pass through text or double on the way, so they are compared within a few
        // float steps and the other fields exactly.
        EXPECT_FLOAT_EQ(r.position, w.position) << i;
        EXPECT_EQ(r.opacity, w.opacity) << i;
        EXPECT_EQ(r.colorEnabled, w.colorEnabled) << i;
        EXPECT_EQ(r.color.toQColor(), w.color.toQColor()) << i;
    }
    EXPECT_EQ(back.params.smoothness, 55.0f);
    EXPECT_EQ(back.params.gradient.smooth, 55);
    SettingsMap empty;
    GradientMapSolidUI::sPreset none;
    none.load(SettingsGroupRO(&empty, QStringLiteral("P")));
    // A group without stops loads as an empty list and not as the black and white pair, while the
    // missing smoothness does fall back to its default of 100.
    EXPECT_TRUE(none.params.gradient.stops.isEmpty());
    EXPECT_EQ(none.params.smoothness, 100.0f);
}
