// The levels panel on a levels layer, driven through its controls (offscreen, QTest input): OK
// gives one undo step holding what the controls show, Cancel brings back the document byte for
// byte, a change taken back records nothing; grey, RGB, CMYK and Lab documents get their channel
// lists and sample-colour rules; 16-bit and float documents are edited the same way; presets
// of another colour space are refused; the automatic correction, the histogram picture.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document/compositing/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/RasterLayer.h"
#include "document/metadata/MetaData.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/SceneGraph.h"
#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/Adj_LevelsUI.h"
#include "filters/adjustments/panels/AdjustmentPanels.h"
#include "filters/adjustments/panels/AutoLevels.h"
#include "filters/adjustments/panels/HistogramImage.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "gui/colour/RangeGradientSlider.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace FilterTest;
using namespace Orvex::DataStorage;
using Orvex::DataStorage::ChannelHistogram;

namespace {

class LevelsPanel : public ::testing::Test
{
protected:
    void open(uint32_t colours, int type = DataStorage::ChannelU8, const Adjustment_Levels::ChannelMap& levels = {})
    {
        ensureApp();
        RegisterAdjustmentPanels();
        PanelTest::isolateUserFolders();
        auto* adjustment = new Adjustment_Levels();
        adjustment->channels = levels;
        doc = PanelTest::documentOf(colours, type, adjustment, id);
        holder = PanelTest::workspaceOf(doc);
        ws = holder.get();
        auto* layer = qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get());
        panel.reset(qobject_cast<Adj_LevelsUI*>(layer->GetAdjustment()->CreatePropertiesUI(layer, nullptr)));
        ASSERT_TRUE(panel);
        steps0 = undoSteps(*ws);
        before = PanelTest::compositeBytes(*ws);
        panel->start(ws);
        panel->resize(300, 400);
        panel->show();
    }
    void TearDown() override
    {
        panel.reset();
        holder = nullptr;
    }
    int steps() { return undoSteps(*ws) - steps0; }
    QStringList channelTexts() const
    {
        QStringList t;
        for (int i = 0; i < panel->channelBox()->count(); ++i)
            t << panel->channelBox()->itemText(i);
        return t;
    }
    DocumentData::ptr_t doc;
    uint32_t id = 0;
    WorkSpace::ptr_t holder;
    WorkSpace* ws = nullptr;
    std::unique_ptr<Adj_LevelsUI> panel;
    int steps0 = 0;
    std::vector<uint8_t> before;
};

} // namespace

TEST_F(LevelsPanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    struct Case
    {
        const char* what;
        bool back, ok;
        int steps;
        float light;
    };
    const Case cases[] = {
        {"ok", false, true, 1, 200.0f / 255.0f},
        {"cancel", false, false, 0, 1.0f},
        {"changed back", true, true, 0, 1.0f},
    };
    for (const Case& c : cases) {
        open(0x1Cu);
        ASSERT_EQ(panel->currentChannel(), 0) << c.what;
        PanelTest::typeInto(panel->srcLight(), QStringLiteral("200"));
        EXPECT_NE(PanelTest::compositeBytes(*ws), before) << c.what << ": the change shows at once";
        EXPECT_NEAR(panel->sliderIn()->stopPosition(2), 200.0f / 255.0f, 1e-6) << c.what;
        if (c.back)
            PanelTest::typeInto(panel->srcLight(), QStringLiteral("255"));
        panel->accept(c.ok);
        EXPECT_EQ(steps(), c.steps) << c.what;
        const Adjustment_Levels& now = PanelTest::adjustmentOf<Adjustment_Levels>(*ws, id);
        const auto composite = now.channels.find(0);
        const float light = composite == now.channels.end() ? 1.0f : composite->second.SrcLight;
        EXPECT_NEAR(light, c.light, 1e-6) << c.what;
        if (c.steps == 0) {
            EXPECT_EQ(PanelTest::compositeBytes(*ws), before) << c.what;
        }
        if (c.steps == 1) {
            EXPECT_NE(PanelTest::compositeBytes(*ws), before) << c.what << ": after the commit";
            ws->Undo();
            EXPECT_EQ(PanelTest::compositeBytes(*ws), before) << c.what << ": undo";
            EXPECT_TRUE(PanelTest::adjustmentOf<Adjustment_Levels>(*ws, id).channels.empty());
        }
        TearDown();
    }
}

TEST_F(LevelsPanel, SlidersAndSpinBoxesShowOneAnother)
{
    open(0x1Cu);
    // 0.5 shows as 128 (127.5 rounded up), the midtone sits at 0.5^gamma of the span.
    panel->sliderOut()->setStopPosition(1, 0.5f, false);
    EXPECT_EQ(panel->dstLight()->value(), 128);
    PanelTest::typeInto(panel->srcGamma(), QStringLiteral("2"));
    EXPECT_NEAR(panel->sliderIn()->stopPosition(1), 0.25f, 1e-4);
    // The white input stop dropped onto the black one stays 0.01 above it.
    PanelTest::typeInto(panel->srcDark(), QStringLiteral("100"));
    emit panel->sliderIn()->valueChanged(2, 100.0f / 255.0f + 0.005f);
    EXPECT_NEAR(panel->params().at(0).SrcLight, 100.0f / 255.0f + 0.015f, 1e-5);
    EXPECT_EQ(panel->srcLight()->value(), 104);
    // The midtone on the white stop is gamma 0.1, on the black one 10.
    emit panel->sliderIn()->valueChanged(1, panel->params().at(0).SrcLight);
    EXPECT_NEAR(panel->params().at(0).Gamma, 0.1f, 1e-5);
    emit panel->sliderIn()->valueChanged(1, panel->params().at(0).SrcDark);
    EXPECT_NEAR(panel->params().at(0).Gamma, 10.0f, 1e-5);
    emit panel->sliderIn()->valueChanged(1, panel->params().at(0).SrcLight);
    EXPECT_NEAR(panel->params().at(0).Gamma, 0.1f, 1e-5);
    // Defaults empties the map, the document shows the photo again.
    panel->OnRestoreDefaults();
    EXPECT_TRUE(panel->params().empty());
    EXPECT_EQ(PanelTest::compositeBytes(*ws), before);
    panel->accept(true);
    EXPECT_EQ(steps(), 0);
}

// An input point typed past the other one stops short of it: the boxes keep black below white,
// and the picture is the levels of what they show, not a cut at the typed black point.
TEST_F(LevelsPanel, TypedInputPointsDoNotCrossEachOther)
{
    struct Case
    {
        const char* what;
        const char* dark;
        const char* light;
        bool lightFirst; // the other point is set first, then this one typed past it
        int wantDark, wantLight;
    };
    const Case cases[] = {
        {"black typed above white", "200", "100", true, 97, 100},
        {"white typed below black", "200", "100", false, 200, 203},
        {"black typed below white", "50", "100", true, 50, 100},
    };
    for (const Case& c : cases) {
        open(0x1Cu);
        if (c.lightFirst) {
            PanelTest::typeInto(panel->srcLight(), QString::fromLatin1(c.light));
            PanelTest::typeInto(panel->srcDark(), QString::fromLatin1(c.dark));
        } else {
            PanelTest::typeInto(panel->srcDark(), QString::fromLatin1(c.dark));
            PanelTest::typeInto(panel->srcLight(), QString::fromLatin1(c.light));
        }
        const Adjustment_Levels::sChannelParams& p = panel->params().at(0);
        EXPECT_LT(p.SrcDark, p.SrcLight) << c.what;
        EXPECT_EQ(panel->srcDark()->value(), c.wantDark) << c.what;
        EXPECT_EQ(panel->srcLight()->value(), c.wantLight) << c.what;
        // the midtone lies between the two points
        EXPECT_GT(panel->sliderIn()->stopPosition(1), panel->sliderIn()->stopPosition(0)) << c.what;
        EXPECT_LT(panel->sliderIn()->stopPosition(1), panel->sliderIn()->stopPosition(2)) << c.what;
        // a value between the points maps to the ramp's inside, not to either end
        const float mid = (p.SrcDark + p.SrcLight) / 2.0f;
        EXPECT_NEAR(p.map(mid), 0.5f, 0.01f) << c.what;
        panel->accept(false);
        TearDown();
    }
}

TEST_F(LevelsPanel, ChannelListsAndSampleColoursFollowTheColourModel)
{
    struct Case
    {
        const char* what;
        uint32_t colours;
        QStringList channels;
        bool gray;
    };
    const Case cases[] = {
        {"grey", 0x2u, {"Gray"}, false},
        {"rgb", 0x1Cu, {"RGB", "Red", "Green", "Blue"}, true},
        {"cmyk", 0x1E0u, {"CMYK", "Cyan", "Magenta", "Yellow", "Black"}, true},
        {"lab", 0xE00u, {"L", "A", "B"}, false},
    };
    for (const Case& c : cases) {
        open(c.colours);
        EXPECT_EQ(channelTexts(), c.channels) << c.what;
        EXPECT_EQ(panel->grayPoint()->isEnabled(), c.gray) << c.what;
        TearDown();
    }

    // Grey: the sample itself, without the 16/255 spacing.
    open(0x2u);
    QTest::mouseClick(panel->blackPoint(), Qt::LeftButton);
    panel->OnSampledValues({{1, 0.95f}});
    EXPECT_NEAR(panel->params().at(1).SrcDark, 0.95f, 1e-6);
    TearDown();

    // RGB: the composite reset, each channel from its own sample, a black point above 239/255
    // held there with the white point 16/255 above it.
    open(0x1Cu, DataStorage::ChannelU8, {{0, {0.1f, 0.9f, 1.5f, 0, 1}}});
    QTest::mouseClick(panel->blackPoint(), Qt::LeftButton);
    panel->OnSampledValues({{2, 0.2f}, {3, 0.99f}, {4, 0.5f}});
    EXPECT_TRUE(panel->params().at(0).isIdentity());
    EXPECT_NEAR(panel->params().at(2).SrcDark, 0.2f, 1e-6);
    EXPECT_NEAR(panel->params().at(3).SrcDark, 239.0f / 255.0f, 1e-6);
    EXPECT_NEAR(panel->params().at(3).SrcLight, 1.0f, 1e-6);
    QTest::mouseClick(panel->whitePoint(), Qt::LeftButton);
    EXPECT_FALSE(panel->blackPoint()->isChecked());
    panel->OnSampledValues({{2, 0.01f}, {3, 0.5f}, {4, 0.9f}});
    EXPECT_NEAR(panel->params().at(2).SrcLight, 16.0f / 255.0f, 1e-6);
    EXPECT_NEAR(panel->params().at(2).SrcDark, 0.0f, 1e-6);
    // Gray: gamma from the normalised sample against the mean level; equal ones give 1.
    QTest::mouseClick(panel->grayPoint(), Qt::LeftButton);
    panel->OnSampledValues({{2, 0.5f}, {3, 0.5f}, {4, 0.5f}});
    const auto& p3 = panel->params().at(3);
    const double l = (0.5 - p3.SrcDark) / (double(p3.SrcLight) - p3.SrcDark);
    const double m = 0.5;
    EXPECT_NEAR(p3.Gamma, std::min(std::max(std::log(l) / std::log(m), 0.1), 9.9), 1e-4);
    panel->accept(false);
    EXPECT_EQ(PanelTest::compositeBytes(*ws), before);
    TearDown();

    // CMYK with Black current: black alone; Lab: L written into the current channel, also A.
    open(0x1E0u);
    panel->channelBox()->setCurrentIndex(panel->channelBox()->findText("Black"));
    QTest::mouseClick(panel->whitePoint(), Qt::LeftButton);
    panel->OnSampledValues({{5, 0.3f}, {6, 0.3f}, {7, 0.3f}, {8, 0.6f}});
    EXPECT_EQ(panel->params().count(5), 0u);
    EXPECT_NEAR(panel->params().at(8).SrcLight, 0.6f, 1e-6);
    TearDown();
    open(0xE00u);
    panel->channelBox()->setCurrentIndex(1);
    QTest::mouseClick(panel->blackPoint(), Qt::LeftButton);
    panel->OnSampledValues({{9, 0.4f}, {10, 0.5f}, {11, 0.5f}});
    EXPECT_NEAR(panel->params().at(10).SrcDark, 0.4f, 1e-6);
}

TEST_F(LevelsPanel, SixteenBitAndFloatDocumentsAreEditedAlike)
{
    for (int type : {int(DataStorage::ChannelU16), int(DataStorage::ChannelF32)}) {
        open(0x1Cu, type);
        EXPECT_EQ(panel->histograms().size(), 4u) << type;
        PanelTest::typeInto(panel->dstDark(), QStringLiteral("51"));
        EXPECT_NE(PanelTest::compositeBytes(*ws), before) << type;
        panel->accept(true);
        EXPECT_EQ(steps(), 1) << type;
        EXPECT_NEAR(PanelTest::adjustmentOf<Adjustment_Levels>(*ws, id).channels.at(0).DstDark, 0.2f, 1e-6) << type;
        TearDown();
    }
}

TEST_F(LevelsPanel, PresetsKeepTheirColourSpace)
{
    open(0x1Cu);
    Presets* list = Adj_LevelsUI::presetsList();
    ASSERT_TRUE(list);
    PanelTest::typeInto(panel->srcDark(), QStringLiteral("51"));
    Presets::Preset::ptr_t taken;
    QMetaObject::invokeMethod(panel.get(), "Preset_GetParams", Q_ARG(Orvex::Document::Presets::Preset::ptr_t&, taken));
    ASSERT_TRUE(taken);
    EXPECT_EQ(dynamic_cast<Adj_LevelsUI::sPreset*>(taken.get())->ColorSpace, 2);
    list->store(QStringLiteral("Lift"), taken);
    auto* grey = new Adj_LevelsUI::sPreset();
    grey->ColorSpace = 1;
    grey->map[1] = {0.3f, 1, 1, 0, 1};
    list->store(QStringLiteral("Grey lift"), Presets::Preset::ptr_t(grey));
    panel->accept(false);
    TearDown();

    // A panel opened on those levels shows the preset's name; the grey one is refused.
    open(0x1Cu, DataStorage::ChannelU8, {{0, {0.2f, 1, 1, 0, 1}}});
    EXPECT_EQ(panel->presetsUI()->currentKey(), "Lift");
    bool valid = true;
    QMetaObject::invokeMethod(panel.get(), "Preset_Validate", Q_ARG(bool, true),
                              Q_ARG(const Orvex::Document::Presets::Preset*, grey), Q_ARG(bool&, valid));
    EXPECT_FALSE(valid);
    // "Default" from the combo box empties the levels and pushes.
    panel->presetsUI()->combo()->activated(0);
    EXPECT_TRUE(panel->params().empty());
    panel->accept(true);
    EXPECT_EQ(steps(), 1);
    list->remove(QStringLiteral("Lift"));
    list->remove(QStringLiteral("Grey lift"));
}

TEST(AutoLevels, ClipsPerChannelOrMixesThePoints)
{
    auto histogram = [](int id, std::vector<int32_t> counts) {
        ChannelHistogram h;
        h.counts = std::move(counts);
        h.counts.resize(256, 0);
        h.setChannel(id);
        return h;
    };
    // 1000 samples: 10 at bin 0, 990 at bin 100 (red); all at bin 200 (green, blue).
    std::vector<int32_t> red(256, 0);
    red[0] = 10;
    red[100] = 990;
    std::vector<int32_t> flat(256, 0);
    flat[200] = 1000;
    const std::vector<ChannelHistogram> rgb = {histogram(2, red), histogram(3, flat), histogram(4, flat)};
    ACCOptions perChannel{2, 1.0f, 0.1f};
    Adjustment_Levels::ChannelMap map{{0, {0.5f, 0.6f, 2, 0.1f, 0.9f}}, {2, {0, 1, 3, 0.2f, 1}}};
    ComputeAutoLevels(perChannel, 0x1Cu, rgb, map);
    // Red: 1 % of 1000 = 10 is reached at bin 0 already; 0.1 % = 1 from the top at bin 100.
    EXPECT_FLOAT_EQ(map[2].SrcDark, 0.0f);
    EXPECT_FLOAT_EQ(map[2].SrcLight, 100.0f / 256.0f);
    EXPECT_FLOAT_EQ(map[2].Gamma, 1.0f);
    EXPECT_FLOAT_EQ(map[2].DstDark, 0.0f);
    EXPECT_FLOAT_EQ(map[3].SrcDark, 200.0f / 256.0f);
    EXPECT_FLOAT_EQ(map[0].SrcDark, 0.5f); // the composite keeps its values
    ACCOptions mono{1, 1.0f, 0.1f};
    ComputeAutoLevels(mono, 0x1Cu, rgb, map);
    const float black = float(double(0.3f * 0.0f) + 0.59 * (200.0 / 256.0) + 0.11 * (200.0 / 256.0));
    for (int c : {2, 3, 4})
        EXPECT_FLOAT_EQ(map[c].SrcDark, black) << c;
    // A clip of 0 gives 0 and 255/256 whatever the counts; an empty histogram the same.
    Adjustment_Levels::ChannelMap grey;
    ComputeAutoLevels(ACCOptions{2, 0, 0}, 0x2u, {histogram(1, red)}, grey);
    EXPECT_FLOAT_EQ(grey[1].SrcDark, 0.0f);
    EXPECT_FLOAT_EQ(grey[1].SrcLight, 255.0f / 256.0f);
    // CMYK: black untouched, the clips exchanged.
    Adjustment_Levels::ChannelMap cmyk{{8, {0.1f, 0.7f, 1, 0, 1}}};
    std::vector<int32_t> ink(256, 0);
    ink[10] = 50;
    ink[250] = 950;
    ComputeAutoLevels(ACCOptions{2, 0.1f, 5.0f}, 0x1E0u,
                      {histogram(5, ink), histogram(6, ink), histogram(7, ink), histogram(8, ink)}, cmyk);
    EXPECT_FLOAT_EQ(cmyk[8].SrcLight, 0.7f);
    EXPECT_FLOAT_EQ(cmyk[5].SrcDark, 10.0f / 256.0f);  // 5 % = 50 reached at bin 10
    EXPECT_FLOAT_EQ(cmyk[5].SrcLight, 250.0f / 256.0f); // 0.1 % = 1 from the top at bin 250
    // Lab in the monochromatic mode: a and b reset.
    Adjustment_Levels::ChannelMap lab;
    ComputeAutoLevels(mono, 0xE00u, {histogram(9, red), histogram(10, red), histogram(11, red)}, lab);
    EXPECT_FLOAT_EQ(lab[10].SrcDark, 0.0f);
    EXPECT_FLOAT_EQ(lab[11].SrcLight, 1.0f);
    EXPECT_FLOAT_EQ(lab[9].SrcLight, 100.0f / 256.0f);

    // The options' stored form: a missing algorithm reads as per channel.
    SettingsMap store;
    ACCOptions read;
    ACCOptions::Read(SettingsGroupRO(&store, "Filters/Parameters/Levels"), read);
    EXPECT_EQ(read.Algorithm, 2);
    SettingsGroupRW group(&store, "Filters/Parameters/Levels");
    ACCOptions::Write(group, ACCOptions{1, 0.5f, 2.5f});
    ACCOptions::Read(group, read);
    EXPECT_EQ(read.Algorithm, 1);
    EXPECT_FLOAT_EQ(read.HighlightsClip, 2.5f);
    // Clips that are no finite number read as missing ones.
    for (const QVariant& bad : {QVariant("nan"), QVariant("-inf"), QVariant(std::numeric_limits<double>::infinity())}) {
        SCOPED_TRACE(bad.toString().toStdString());
        group.setValue("Auto/ShadowsClip", bad);
        group.setValue("Auto/HighlightsClip", bad);
        ACCOptions::Read(group, read);
        EXPECT_EQ(read.ShadowsClip, 0.1f);
        EXPECT_EQ(read.HighlightsClip, 0.1f);
    }
}

// A clip read from a damaged settings file may lie far outside the dialog's 0 .. 9.99: below 0 it
// stops at the first bin examined, as a clip of 0 does; past 100 % no running sum reaches it.
TEST(AutoLevels, ClipsOutsideTheirRangeSaturate)
{
    ChannelHistogram h;
    h.counts.assign(256, 0);
    h.counts[100] = 1000;
    h.setChannel(1);
    struct Case
    {
        float clip;
        float dark, light;
    } cases[] = {
        {-5.0f, 0.0f, 255.0f / 256.0f},
        {-1e30f, 0.0f, 255.0f / 256.0f},
        {200.0f, 255.0f / 256.0f, -1.0f / 256.0f},
        {1e30f, 255.0f / 256.0f, -1.0f / 256.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        Adjustment_Levels::ChannelMap grey;
        ComputeAutoLevels(ACCOptions{2, c.clip, c.clip}, 0x2u, {h}, grey);
        EXPECT_FLOAT_EQ(grey[1].SrcDark, c.dark);
        EXPECT_FLOAT_EQ(grey[1].SrcLight, c.light);
    }
}

TEST(HistogramImage, BarsRoundUpAndStopAtTheCap)
{
    ChannelHistogram h;
    h.counts.assign(256, 0);
    QImage white = MakeHistogramImage(h, QSize(-1, -1), Qt::black);
    EXPECT_EQ(white.size(), QSize(256, 129));
    EXPECT_EQ(white.format(), QImage::Format_ARGB32);
    for (int y = 0; y < white.height(); ++y)
        for (int x = 0; x < white.width(); ++x)
            ASSERT_EQ(white.pixel(x, y), qRgb(255, 255, 255));
    // Bins 1000, 1 and 4: mean of non-empty 335, cap min(1000, 1340) = 1000.
    h.counts[0] = 1000;
    h.counts[1] = 1;
    h.counts[2] = 4;
    h.invalidate();
    const QImage img = MakeHistogramImage(h, QSize(256, 100), Qt::black);
    auto barHeight = [&img](int x) {
        int n = 0;
        for (int y = img.height() - 1; y >= 0 && img.pixel(x, y) == qRgb(0, 0, 0); --y)
            ++n;
        return n;
    };
    EXPECT_EQ(barHeight(0), 100);
    EXPECT_EQ(barHeight(1), 1);  // (100 + 999) / 1000
    EXPECT_EQ(barHeight(2), 1);  // (400 + 999) / 1000
    EXPECT_EQ(barHeight(3), 0);
}

// Bins of the same count drawn at any width the label may have: every column holds the same
// share, so every bar reaches the top, also when the counts are those of a very large image
// (squeezing them must not wrap to a negative count and lose the bars). Widths below 1 give no
// bars and no crash.
TEST(HistogramImage, EvenBinsFillEveryColumnAtEveryWidth)
{
    const struct
    {
        int32_t count;
        QSize size;
    } cases[] = {
        {5, {256, 20}},          {5, {512, 3}},        {5, {1, 7}},         {5, {2, 1}},
        {5, {128, 9}},           {1000, {64, 5}},      {INT32_MAX, {128, 4}}, {INT32_MAX, {1, 6}},
        {INT32_MAX, {16, 2}},    {1 << 28, {32, 8}},   {5, {0, 10}},        {5, {10, 0}},
    };
    for (const auto& c : cases) {
        ChannelHistogram h;
        h.counts.assign(256, c.count);
        const QImage img = MakeHistogramImage(h, c.size, Qt::black);
        ASSERT_FALSE(img.isNull());
        if (c.size.width() < 1 || c.size.height() < 1)
            continue;
        ASSERT_EQ(img.size(), c.size);
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                ASSERT_EQ(img.pixel(x, y), qRgb(0, 0, 0))
                    << c.count << " at " << c.size.width() << "x" << c.size.height() << ": " << x << "," << y;
    }
}

// The gray eyedropper's gamma ln l / ln m has no value when a channel's input points meet at the
// sample (Auto on a flat channel puts both at its one bin) or the output levels meet at the mean
// level: such a channel keeps the gamma of 1 that the rule gives where it cannot tell, never a
// NaN that would turn its midtones black once a point moved.
TEST_F(LevelsPanel, TheGrayEyedropperGivesGammaOneWhereItsRatioHasNoValue)
{
    struct Case
    {
        const char* what;
        Adjustment_Levels::sChannelParams red;
        float sample; // of all three channels
    };
    const Case cases[] = {
        {"input points together at black", {0, 0, 1, 0, 1}, 0.0f},
        {"input points together at the sample", {0.5f, 0.5f, 1, 0, 1}, 0.5f},
        {"output levels together at the mean", {0, 1, 1, 0.3f, 0.3f}, 0.3f},
    };
    for (const Case& c : cases) {
        open(0x1Cu, DataStorage::ChannelU8, {{2, c.red}});
        QTest::mouseClick(panel->grayPoint(), Qt::LeftButton);
        panel->OnSampledValues({{2, c.sample}, {3, c.sample}, {4, c.sample}});
        EXPECT_EQ(panel->params().at(2).Gamma, 1.0f) << c.what;
        panel->channelBox()->setCurrentIndex(panel->channelBox()->findData(2));
        EXPECT_DOUBLE_EQ(panel->srcGamma()->value(), 1.0) << c.what;
        panel->accept(false);
        TearDown();
    }
}
