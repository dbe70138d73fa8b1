// The threshold and posterize panels, driven through their value boxes (offscreen, QTest input)
// on grey, RGB, CMYK and Lab layers of 8 and 16 bits and float: OK gives one undo step with the
// typed value, Cancel brings back the document byte for byte, a change taken back records
// nothing; a preset beyond the control's range is applied unclamped; Defaults on the default
// does nothing.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/Adj_ThresholdUI.h"
#include "filters/adjustments/panels/AdjustmentPanels.h"
#include "gui/widgets/Param.h"
#include "storage/ChannelType.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

using namespace PanelTest;

namespace {

struct Layout
{
    const char* what;
    uint32_t colours;
    int type;
};

const Layout kLayouts[] = {{"grey 8", 0x2u, Orvex::DataStorage::ChannelU8},
                           {"RGB 8", 0x1Cu, Orvex::DataStorage::ChannelU8},
                           {"CMYK 8", 0x1E0u, Orvex::DataStorage::ChannelU8},
                           {"Lab 8", 0xE00u, Orvex::DataStorage::ChannelU8},
                           {"RGB 16", 0x1Cu, Orvex::DataStorage::ChannelU16},
                           {"RGB float", 0x1Cu, Orvex::DataStorage::ChannelF32}};

struct Flow
{
    const char* what;
    bool back, ok;
    int steps;
};

const Flow kFlows[] = {{"ok", false, true, 1}, {"cancel", false, false, 0}, {"changed back", true, true, 0}};

// Types `changed` (and `start` again when taken back), then OK or Cancel; `field` reads the value.
template <class Panel, class AdjustmentT, class Field>
void runFlows(const QString& changed, const QString& start, int32_t changedValue, int32_t standard, Field field)
{
    for (const Layout& l : kLayouts)
        for (const Flow& f : kFlows) {
            const std::string what = std::string(l.what) + ", " + f.what;
            Opened<Panel, AdjustmentT> o(l.colours, l.type);
            ASSERT_TRUE(o.panel) << what;
            EXPECT_EQ(o.panel->valueControl()->value(), standard) << what;
            typeValue<QSpinBox>(o.panel->valueControl(), changed);
            EXPECT_EQ(o.panel->value(), changedValue) << what;
            EXPECT_NE(compositeBytes(*o.ws), o.before) << what;
            if (f.back)
                typeValue<QSpinBox>(o.panel->valueControl(), start);
            o.panel->accept(f.ok);
            EXPECT_EQ(o.steps(), f.steps) << what;
            EXPECT_EQ(field(o.own()), f.steps ? changedValue : standard) << what;
            if (f.steps == 0) {
                EXPECT_EQ(compositeBytes(*o.ws), o.before) << what;
            }
        }
}

} // namespace

TEST(ThresholdPanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    runFlows<Adj_ThresholdUI, Adjustment_Threshold>(QStringLiteral("70"), QStringLiteral("50"), 70, 50,
                                                    [](const Adjustment_Threshold& a) { return a.threshold; });
}

TEST(PosterizePanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    runFlows<Adj_PosterizeUI, Adjustment_Posterize>(QStringLiteral("3"), QStringLiteral("4"), 3, 4,
                                                    [](const Adjustment_Posterize& a) { return a.levels; });
}

TEST(ThresholdPanel, PresetsPassUnclampedAndDefaultsOnTheDefaultDoesNothing)
{
    Opened<Adj_ThresholdUI, Adjustment_Threshold> o(0x1Cu, Orvex::DataStorage::ChannelU8);
    ASSERT_TRUE(o.panel);
    o.panel->OnRestoreDefaults();
    EXPECT_EQ(compositeBytes(*o.ws), o.before);
    auto* high = new Adj_ThresholdUI::sPreset();
    high->value = 140;
    Presets* list = Adj_ThresholdUI::presetsList();
    list->store(QStringLiteral("High"), Presets::Preset::ptr_t(high));
    list->changed(QStringLiteral("High"), 0);
    QComboBox* combo = o.panel->presetsUI()->combo();
    const int index = combo->findData(QStringLiteral("High"));
    ASSERT_GE(index, 0);
    combo->activated(index);
    EXPECT_EQ(o.panel->value(), 140);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 1);
    EXPECT_EQ(o.own().threshold, 140);
    list->remove(QStringLiteral("High"));
}

TEST(PosterizePanel, DefaultsBringsBackFourLevels)
{
    Opened<Adj_PosterizeUI, Adjustment_Posterize> o(0x2u, Orvex::DataStorage::ChannelU8);
    ASSERT_TRUE(o.panel);
    typeValue<QSpinBox>(o.panel->valueControl(), QStringLiteral("9"));
    EXPECT_NE(compositeBytes(*o.ws), o.before);
    o.panel->OnRestoreDefaults();
    EXPECT_EQ(o.panel->valueControl()->value(), 4);
    o.panel->accept(true);
    EXPECT_EQ(o.steps(), 0);
    EXPECT_EQ(compositeBytes(*o.ws), o.before);
}

TEST(ThresholdPanel, ShowsTheCompositeHistogramAndPosterizeShowsNone)
{
    for (const Layout& l : kLayouts) {
        Opened<Adj_ThresholdUI, Adjustment_Threshold> o(l.colours, l.type);
        ASSERT_TRUE(o.panel && o.panel->histogramLabel()) << l.what;
        const QImage image = o.panel->histogramLabel()->pixmap(Qt::ReturnByValue).toImage();
        ASSERT_EQ(image.size(), QSize(256, 128)) << l.what;
        int black = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                black += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(black, 0) << l.what;
    }
    Opened<Adj_PosterizeUI, Adjustment_Posterize> o(0x2u, Orvex::DataStorage::ChannelU8);
    EXPECT_EQ(o.panel->histogramLabel(), nullptr);
}

// The histogram shows what the threshold works on, the image below its layer, not the composite
// the threshold already turned black and white: on the ramp of the test document most columns
// hold a bar, also when the layer's level is not the default.
TEST(ThresholdPanel, TheHistogramIsOfTheImageBelowTheLayer)
{
    for (const int level : {50, 80}) {
        SCOPED_TRACE(level);
        FilterTest::ensureApp();
        isolateUserFolders();
        RegisterAdjustmentPanels();
        uint32_t id = 0;
        auto* adjustment = new Adjustment_Threshold();
        adjustment->threshold = level;
        WorkSpace::ptr_t ws = workspaceOf(documentOf(0x1Cu, Orvex::DataStorage::ChannelU8, adjustment, id));
        ActiveLayers active = ws->GetActiveLayers();
        active.layerIds = {id};
        ws->SelectLayers(active);
        auto* layer = qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get());
        std::unique_ptr<Adj_ThresholdUI> panel(
            qobject_cast<Adj_ThresholdUI*>(layer->GetAdjustment()->CreatePropertiesUI(layer, nullptr)));
        ASSERT_TRUE(panel);
        panel->start(ws.get());
        EXPECT_NE(panel->findChild<GUI::Param*>(QStringLiteral("vThreshold")), nullptr);
        const QImage image = panel->histogramLabel()->pixmap(Qt::ReturnByValue).toImage();
        ASSERT_EQ(image.size(), QSize(256, 128));
        int columns = 0;
        for (int x = 0; x < image.width(); ++x)
            columns += qGray(image.pixel(x, image.height() - 1)) < 128;
        EXPECT_GT(columns, 128);
        panel->accept(false);
    }
}

namespace {

// The sample of the test document's ramp for channel c, in the type's units.
double rampSample(int type, int c, int x, int y)
{
    const double u = std::min(double(x * 6 + c * 5 + y) / 300.0, 1.0);
    if (type == Orvex::DataStorage::ChannelU8)
        return double(uint8_t(u * 255));
    if (type == Orvex::DataStorage::ChannelU16)
        return double(uint16_t(u * 65535));
    return double(float(u));
}

// Bin of (299 r + 587 g + 114 b) / 1000 in the type's arithmetic.
int luminosityBin(int type, double r, double g, double b)
{
    if (type == Orvex::DataStorage::ChannelF32) {
        const float y = (float(r) * 299 + float(g) * 587 + float(b) * 114) / 1000;
        return std::clamp(int(y * 255.0f), 0, 255);
    }
    const int64_t y = (int64_t(r) * 299 + int64_t(g) * 587 + int64_t(b) * 114) / 1000;
    return type == Orvex::DataStorage::ChannelU16 ? int(y * 255 / 65535) : int(y);
}

// The bins the threshold picture should fill on the ramp: the luminosity of RGB and of the
// complemented CMYK inks (black left out), L of Lab, the grey itself.
std::set<int> expectedColumns(uint32_t colours, int type)
{
    const double top = type == Orvex::DataStorage::ChannelU8 ? 255 : type == Orvex::DataStorage::ChannelU16 ? 65535 : 1;
    std::set<int> bins;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const auto s = [&](int c) { return rampSample(type, c, x, y); };
            if (colours == 0x1Cu)
                bins.insert(luminosityBin(type, s(2), s(3), s(4)));
            else if (colours == 0x1E0u)
                bins.insert(luminosityBin(type, top - s(5), top - s(6), top - s(7)));
            else
                bins.insert(luminosityBin(type, s(colours == 0xE00u ? 9 : 1), s(colours == 0xE00u ? 9 : 1),
                                          s(colours == 0xE00u ? 9 : 1)));
        }
    return bins;
}

} // namespace

// The picture is the histogram the threshold works on: at 256 columns a column holds a bar
// exactly where that histogram has a sample. The sum of red, green and blue would show bars at
// the ends of the three ramps that no luminosity reaches.
TEST(ThresholdPanel, TheHistogramDrawnIsTheLuminosityOrTheOneChannel)
{
    for (const Layout& l : kLayouts) {
        Opened<Adj_ThresholdUI, Adjustment_Threshold> o(l.colours, l.type);
        ASSERT_TRUE(o.panel && o.panel->histogramLabel()) << l.what;
        const QImage image = o.panel->histogramLabel()->pixmap(Qt::ReturnByValue).toImage();
        ASSERT_EQ(image.width(), 256) << l.what;
        std::set<int> columns;
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, image.height() - 1)) < 128)
                columns.insert(x);
        EXPECT_EQ(columns, expectedColumns(l.colours, l.type)) << l.what;
    }
}
