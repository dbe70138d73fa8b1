// The hue/saturation panel, driven through its value boxes, its range box, its colorize box and
// its range strip (offscreen, QTest input) on grey, RGB, CMYK, Lab, 16-bit and float layers: OK
// gives one undo step with the typed shift, Cancel brings the bytes back, a change taken back
// records nothing; the first edited range is shown on opening; the master range makes the strip
// inactive; band edits under colorize record nothing; hue end values and the colorize hue scale.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/Adj_HueSaturationUI.h"
#include "gui/colour/HueSaturationSlider.h"
#include "gui/widgets/Param.h"
#include "storage/ChannelType.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace PanelTest;

namespace {

using Panel = Adj_HueSaturationUI;
using Opening = Opened<Panel, Adjustment_HueSaturation>;
constexpr double kPi = 3.141592653589793;

struct Layout
{
    const char* what;
    uint32_t colours;
    int type;
    bool changesPixels;
};

// Grey has no hue: the layer is recorded but the pixels stay.
const Layout kLayouts[] = {{"grey 8", 0x2u, Orvex::DataStorage::ChannelU8, false},
                           {"RGB 8", 0x1Cu, Orvex::DataStorage::ChannelU8, true},
                           {"CMYK 8", 0x1E0u, Orvex::DataStorage::ChannelU8, true},
                           {"Lab 8", 0xE00u, Orvex::DataStorage::ChannelU8, true},
                           {"RGB 16", 0x1Cu, Orvex::DataStorage::ChannelU16, true},
                           {"RGB float", 0x1Cu, Orvex::DataStorage::ChannelF32, true}};

struct Flow
{
    const char* what;
    bool back, ok;
    int steps;
};

const Flow kFlows[] = {{"ok", false, true, 1}, {"cancel", false, false, 0}, {"changed back", true, true, 0}};

void dragStrip(GUI::HueSaturationSlider* strip, int from, int to)
{
    const int y = strip->height() / 2;
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(from, y));
    for (const int x : {(from + to) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &move);
    }
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(to, y));
}

int stripX(GUI::HueSaturationSlider* strip, float position)
{
    return int(std::lround(position * float(strip->width())));
}

} // namespace

TEST(HueSaturationPanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    for (const Layout& l : kLayouts)
        for (const Flow& f : kFlows) {
            const std::string what = std::string(l.what) + ", " + f.what;
            Opening o(l.colours, l.type);
            ASSERT_TRUE(o.panel) << what;
            EXPECT_EQ(o.panel->currentRange(), 0) << what;
            typeValue<QSpinBox>(o.panel->hueControl(), QStringLiteral("40"));
            typeValue<QSpinBox>(o.panel->saturationControl(), QStringLiteral("-30"));
            EXPECT_NEAR(o.panel->params().ranges[0].hue, 40 * kPi / 180, 1e-6) << what;
            EXPECT_NEAR(o.panel->params().ranges[0].saturation, -0.3, 1e-6) << what;
            EXPECT_EQ(compositeBytes(*o.ws) != o.before, l.changesPixels) << what;
            if (f.back) {
                typeValue<QSpinBox>(o.panel->hueControl(), QStringLiteral("0"));
                typeValue<QSpinBox>(o.panel->saturationControl(), QStringLiteral("0"));
            }
            o.panel->accept(f.ok);
            EXPECT_EQ(o.steps(), f.steps) << what;
            const auto& master = o.own().params.ranges[0];
            EXPECT_NEAR(master.hue, f.steps ? 40 * kPi / 180 : 0, 1e-6) << what;
            EXPECT_NEAR(master.saturation, f.steps ? -0.3 : 0, 1e-6) << what;
            if (f.steps == 0) {
                EXPECT_EQ(compositeBytes(*o.ws), o.before) << what;
            }
        }
}

TEST(HueSaturationPanel, OpensOnTheFirstEditedRangeAndTheMasterMakesTheStripInactive)
{
    struct Case
    {
        const char* what;
        std::function<void(Adjustment_HueSaturation&)> setup;
        int range;
    } const cases[] = {
        {"reds edited", [](Adjustment_HueSaturation& a) { a.params.ranges[1].lightness = 0.2f; }, 1},
        {"cyans and blues edited",
         [](Adjustment_HueSaturation& a) {
             a.params.ranges[5].hue = 0.5f;
             a.params.ranges[4].saturation = -0.5f;
         },
         4},
        {"colorize only",
         [](Adjustment_HueSaturation& a) {
             a.params.colorize = true;
             a.params.hueColorize = 2.0f;
         },
         0},
    };
    for (const Case& c : cases) {
        Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, c.setup);
        EXPECT_EQ(o.panel->currentRange(), c.range) << c.what;
        EXPECT_EQ(o.panel->modeBox()->currentData().toInt(), c.range) << c.what;
        EXPECT_EQ(o.panel->rangeSelector()->isActive(), c.range != 0) << c.what;
    }
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8,
              [](Adjustment_HueSaturation& a) { a.params.ranges[1].lightness = 0.2f; });
    EXPECT_EQ(o.panel->lightnessControl()->value(), 20);
    // the reds band: 2.3561945 .. -2.3561945 radians, i.e. 0.875, 0.9583, 0.0417, 0.125
    const auto& p = o.panel->rangeSelector()->positions();
    EXPECT_NEAR(p[0], 0.875, 1e-6);
    EXPECT_NEAR(p[1], 23.0 / 24, 1e-6);
    EXPECT_NEAR(p[2], 1.0 / 24, 1e-6);
    EXPECT_NEAR(p[3], 0.125, 1e-6);
    QComboBox* mode = o.panel->modeBox();
    mode->setCurrentIndex(mode->findData(0));
    EXPECT_FALSE(o.panel->rangeSelector()->isActive());
    EXPECT_EQ(o.panel->lightnessControl()->value(), 0);
    EXPECT_EQ(compositeBytes(*o.ws), o.before);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 0);
}

TEST(HueSaturationPanel, DraggingTheBandStoresItsEdgesAndUnderColorizeRecordsNothing)
{
    for (const bool colorize : {false, true}) {
        const char* what = colorize ? "colorize" : "ranges";
        Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, [colorize](Adjustment_HueSaturation& a) {
            a.params.colorize = colorize;
            a.params.ranges[3].saturation = -1.0f; // greens
        });
        GUI::HueSaturationSlider* strip = o.panel->rangeSelector();
        ASSERT_EQ(o.panel->currentRange(), 3) << what;
        ASSERT_TRUE(strip->isActive()) << what;
        const float before = o.panel->params().ranges[3].pH3;
        // the outer right handle of the greens, 0.4583, dragged 20 pixels right
        const int x = stripX(strip, strip->positions()[3]);
        dragStrip(strip, x, x + 20);
        const float moved = float(double(strip->positions()[3]) * 2 * kPi - kPi);
        EXPECT_NE(o.panel->params().ranges[3].pH3, before) << what;
        EXPECT_FLOAT_EQ(o.panel->params().ranges[3].pH3, moved) << what;
        EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Custom")) << what;
        o.panel->accept(true);
        EXPECT_EQ(o.steps(), colorize ? 0 : 1) << what;
        if (!colorize) {
            EXPECT_FLOAT_EQ(o.own().params.ranges[3].pH3, moved) << what;
        }
    }
}

TEST(HueSaturationPanel, HueEndsStoreHalfTurnsAndTheColorizeHueReadsInHundredsOfDegrees)
{
    struct Case
    {
        const char* typed;
        double hue;
    } const ends[] = {{"180", kPi}, {"-180", -kPi}, {"-90", -kPi / 2}};
    for (const Case& c : ends) {
        Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
        typeValue<QSpinBox>(o.panel->hueControl(), QString::fromLatin1(c.typed));
        EXPECT_FLOAT_EQ(o.panel->params().ranges[0].hue, float(c.hue)) << c.typed;
        o.panel->accept(true);
        EXPECT_FLOAT_EQ(o.own().params.ranges[0].hue, float(c.hue)) << c.typed;
    }

    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, [](Adjustment_HueSaturation& a) {
        a.params.colorize = true;
        a.params.hueColorize = 0.3f;
    });
    EXPECT_TRUE(o.panel->colorizeBox()->isChecked());
    EXPECT_FALSE(o.panel->modeBox()->isEnabled());
    EXPECT_TRUE(o.panel->hueColorizeControl()->isVisible());
    EXPECT_FALSE(o.panel->hueControl()->isVisible());
    EXPECT_EQ(o.panel->hueColorizeControl()->value(), 30);
    typeValue<QSpinBox>(o.panel->hueColorizeControl(), QStringLiteral("120"));
    EXPECT_FLOAT_EQ(o.panel->params().hueColorize, 1.2f);
    // colorize off by the user: the range controls come back and the change is pushed
    o.panel->colorizeBox()->setFocus();
    QTest::keyClick(o.panel->colorizeBox(), Qt::Key_Space);
    EXPECT_FALSE(o.panel->params().colorize);
    EXPECT_TRUE(o.panel->hueControl()->isVisible());
    EXPECT_TRUE(o.panel->modeBox()->isEnabled());
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_FALSE(o.own().params.colorize);
}

TEST(HueSaturationPanel, BarsShowTheSpectrumAndTheMasterShiftAndDefaultsResets)
{
    Opening o(0x1Cu, Orvex::DataStorage::ChannelU8);
    const QImage origin = o.panel->originColors()->pixmap(Qt::ReturnByValue).toImage();
    ASSERT_EQ(origin.size(), QSize(1025, 8));
    // column i is the hue i / 1025 at full saturation and half value
    for (int i : {0, 170, 512, 1000})
        EXPECT_EQ(origin.pixel(i, 3), QColor::fromHsvF(i / 1025.0, 1.0, 0.5).rgb()) << i;
    typeValue<QSpinBox>(o.panel->hueControl(), QStringLiteral("120"));
    const QImage result = o.panel->resultColors()->pixmap(Qt::ReturnByValue).toImage();
    // shifted by a third of the circle
    EXPECT_NEAR(QColor(result.pixel(0, 3)).hsvHueF(), 1.0 / 3, 0.01);
    o.panel->OnRestoreDefaults();
    EXPECT_EQ(o.panel->hueControl()->value(), 0);
    EXPECT_EQ(o.panel->presetsUI()->currentKey(), QStringLiteral("Default"));
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 0);
    EXPECT_EQ(compositeBytes(*o.ws), o.before);
}

// The layer's ramps all have the hue 210 degrees, in the cyans' right side zone (195 to 225).
// Dragging the cyans' outer right handle on past 360 degrees widens that zone across 0: the
// strip stores the handle wrapped, at a small angle. The picture must be the one of the same
// band written as a rising run (the outer end a turn up), on each sample type.
TEST(HueSaturationPanel, ABandDraggedAcrossZeroDegreesActsAsTheSameBandUnwrapped)
{
    const int types[] = {Orvex::DataStorage::ChannelU8, Orvex::DataStorage::ChannelU16,
                         Orvex::DataStorage::ChannelF32};
    const auto desaturatedCyans = [](Adjustment_HueSaturation& a) { a.params.ranges[4].saturation = -1.0f; };
    for (const int type : types) {
        Opening o(0x1Cu, type, desaturatedCyans);
        GUI::HueSaturationSlider* strip = o.panel->rangeSelector();
        ASSERT_EQ(o.panel->currentRange(), 4) << type;
        const int x = stripX(strip, strip->positions()[3]);
        dragStrip(strip, x, x + int(0.45f * float(strip->width())));
        const auto band = o.panel->params().ranges[4];
        ASSERT_LT(band.pH3, band.pH2) << type << ": the outer end wrapped";
        const std::vector<uint8_t> dragged = compositeBytes(*o.ws);
        Opening neutral(0x1Cu, type);
        EXPECT_NE(dragged, neutral.before) << type << ": the zone still holds the ramps' hue";

        Opening unwrapped(0x1Cu, type, [&](Adjustment_HueSaturation& a) {
            desaturatedCyans(a);
            a.params.ranges[4] = band;
            a.params.ranges[4].pH3 = float(double(band.pH3) + 2 * kPi);
        });
        EXPECT_EQ(dragged, compositeBytes(*unwrapped.ws)) << type;
        o.panel->accept(true);
        EXPECT_EQ(o.steps(), 1) << type;
    }
}

// A band may come in as a rising run of edges past pi (an opened file unwinds a band across
// 0 degrees so). The strip shows each edge where it lies on the circle, and dragging one handle
// leaves the other edges where they were on it, so the picture is that of the same rising band
// with only the dragged edge moved.
TEST(HueSaturationPanel, ABandPastHalfATurnShowsOnTheCircleAndKeepsItsOtherEdges)
{
    struct Case
    {
        const char* what;
        int range;
        std::array<double, 4> degrees; // the hue angles, rising; past 360 across 0
    };
    const Case cases[] = {
        {"cyans, the outer end past 0", 4, {135, 165, 195, 387}},
        {"blues, the core across 0", 5, {250, 300, 380, 420}},
    };
    const auto edgesOf = [](Adjustment_HueSaturation::sRange& r) {
        return std::array<float*, 4>{&r.pH0, &r.pH1, &r.pH2, &r.pH3};
    };
    for (const Case& c : cases) {
        const auto rising = [&](Adjustment_HueSaturation& a) {
            auto& r = a.params.ranges[c.range];
            r.saturation = -1.0f;
            const auto e = edgesOf(r);
            for (size_t j = 0; j < 4; ++j)
                *e[j] = float(c.degrees[j] * kPi / 180 - kPi);
        };
        Opening o(0x1Cu, Orvex::DataStorage::ChannelU8, rising);
        GUI::HueSaturationSlider* strip = o.panel->rangeSelector();
        ASSERT_EQ(o.panel->currentRange(), c.range) << c.what;
        for (size_t j = 0; j < 4; ++j)
            EXPECT_NEAR(strip->positions()[j], std::fmod(c.degrees[j], 360.0) / 360, 1e-5) << c.what << ", edge " << j;

        const int x = stripX(strip, strip->positions()[0]);
        dragStrip(strip, x, x - 6);
        auto band = o.panel->params().ranges[c.range];
        const auto stored = edgesOf(band);
        for (size_t j = 1; j < 4; ++j) {
            const double turns = (double(*stored[j]) + kPi) / (2 * kPi) - c.degrees[j] / 360;
            EXPECT_NEAR(turns, std::round(turns), 1e-5) << c.what << ", edge " << j << " stays on the circle";
        }
        Opening moved(0x1Cu, Orvex::DataStorage::ChannelU8, [&](Adjustment_HueSaturation& a) {
            rising(a);
            a.params.ranges[c.range].pH0 = band.pH0;
        });
        EXPECT_EQ(compositeBytes(*o.ws), compositeBytes(*moved.ws)) << c.what;
    }
}
