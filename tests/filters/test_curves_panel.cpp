// The curves panel on a curves layer, driven through its curve editor (offscreen, QTest input):
// OK gives one undo step holding the points the editor shows, Cancel brings back the document
// byte for byte, a change taken back records nothing; the channel lists and curve colours of
// grey, RGB, CMYK and Lab documents; drawn curves in 16-bit and float documents; presets keep
// their colour space; the normalised form of the curves handed on.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/Adj_CurvesUI.h"
#include "filters/adjustments/panels/AdjustmentPanels.h"
#include "gui/colour/CurvesWidget.h"
#include "storage/ChannelType.h"

#include <QComboBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>

using namespace PanelTest;
using Orvex::GUI::CurvePoint;
using Orvex::GUI::CurvesWidget;

namespace {

class CurvesPanel : public ::testing::Test
{
protected:
    void open(uint32_t colours, int type = Orvex::DataStorage::ChannelU8, const Adjustment_Curves::ChannelMap& curves = {})
    {
        FilterTest::ensureApp();
        isolateUserFolders();
        RegisterAdjustmentPanels();
        auto* adjustment = new Adjustment_Curves();
        adjustment->channels = curves;
        holder = workspaceOf(documentOf(colours, type, adjustment, id));
        ws = holder.get();
        auto* layer = qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get());
        panel.reset(qobject_cast<Adj_CurvesUI*>(layer->GetAdjustment()->CreatePropertiesUI(layer, nullptr)));
        ASSERT_TRUE(panel);
        steps0 = FilterTest::undoSteps(*ws);
        before = compositeBytes(*ws);
        panel->start(ws);
        panel->show();
        box = panel->curveBox();
    }
    void TearDown() override
    {
        panel.reset();
        holder = nullptr;
    }
    int steps() { return FilterTest::undoSteps(*ws) - steps0; }
    // Presses on the current curve at x and drags the new point to y (curve fractions).
    void dragCurve(float x, float y)
    {
        const int w = box->areaWidth() - 1, h = box->areaHeight() - 1;
        const QPoint from = box->widgetPoint(int(x * w), int(box->valueAt(x) * h));
        const QPoint to = box->widgetPoint(int(x * w), int(y * h));
        QTest::mouseMove(box, from);
        QTest::mousePress(box, Qt::LeftButton, {}, from);
        QTest::mouseMove(box, to);
        QTest::mouseRelease(box, Qt::LeftButton, {}, to);
    }
    uint32_t id = 0;
    WorkSpace::ptr_t holder;
    WorkSpace* ws = nullptr;
    std::unique_ptr<Adj_CurvesUI> panel;
    CurvesWidget* box = nullptr;
    int steps0 = 0;
    std::vector<uint8_t> before;
};

} // namespace

TEST_F(CurvesPanel, OkIsOneUndoStepCancelRestoresTheBytesAndAChangeBackRecordsNothing)
{
    struct Case
    {
        const char* what;
        bool back, ok;
        int steps;
    };
    const Case cases[] = {{"ok", false, true, 1}, {"cancel", false, false, 0}, {"changed back", true, true, 0}};
    for (const Case& c : cases) {
        open(0x1Cu);
        ASSERT_EQ(panel->currentChannel(), 0) << c.what;
        dragCurve(0.5f, 0.75f);
        ASSERT_EQ(panel->params().count(0), 1u) << c.what;
        const auto points = panel->params().at(0).points;
        ASSERT_EQ(points.size(), 3u) << c.what;
        EXPECT_NE(compositeBytes(*ws), before) << c.what << ": the change shows at once";
        if (c.back)
            box->setCurvePoints(box->currentCurve(), {{0, 0}, {1, 1}});
        panel->accept(c.ok);
        EXPECT_EQ(steps(), c.steps) << c.what;
        const auto& now = adjustmentOf<Adjustment_Curves>(*ws, id);
        if (c.steps == 1) {
            ASSERT_EQ(now.channels.count(0), 1u);
            EXPECT_EQ(now.channels.at(0).points.size(), 3u);
            EXPECT_NEAR(now.channels.at(0).points[1].y, points[1].y, 1e-6);
            // a non-identity composite carries identity curves for the channels
            EXPECT_EQ(now.channels.size(), 4u);
            ws->Undo();
            EXPECT_EQ(compositeBytes(*ws), before) << c.what << ": undo";
        } else {
            EXPECT_TRUE(now.channels.empty()) << c.what;
            EXPECT_EQ(compositeBytes(*ws), before) << c.what;
        }
        TearDown();
    }
}

TEST_F(CurvesPanel, ChannelListsAndCurvesFollowTheColourModel)
{
    struct Case
    {
        const char* what;
        uint32_t colours;
        QStringList items;
    };
    const Case cases[] = {
        {"grey", 0x2u, {"Gray"}},
        {"rgb", 0x1Cu, {"RGB", "Red", "Green", "Blue"}},
        {"cmyk", 0x1E0u, {"CMYK", "Cyan", "Magenta", "Yellow", "Black"}},
        {"lab", 0xE00u, {"L", "A", "B"}},
    };
    for (const Case& c : cases) {
        open(c.colours);
        QStringList items;
        for (int i = 0; i < panel->channelBox()->count(); ++i)
            items << panel->channelBox()->itemText(i);
        EXPECT_EQ(items, c.items) << c.what;
        EXPECT_EQ(box->curveCount(), c.items.size()) << c.what;
        // each item's curve sits at its item index
        for (int i = 0; i < panel->channelBox()->count(); ++i)
            EXPECT_EQ(panel->CurveIndexOfChannel(panel->channelBox()->itemData(i).toInt()), i) << c.what;
        TearDown();
    }
    EXPECT_EQ(ChannelCurveColor(2, 1), QColor::fromRgbF(0.9, 0.1, 0));
    EXPECT_EQ(ChannelCurveColor(12, 1).alpha(), 0);

    // The green curve of an RGB document: edited on its own, the composite untouched.
    open(0x1Cu);
    panel->channelBox()->setCurrentIndex(2);
    EXPECT_EQ(box->currentCurve(), 2);
    dragCurve(0.25f, 0.5f);
    EXPECT_EQ(panel->params().count(0), 0u);
    EXPECT_EQ(panel->params().at(3).points.size(), 3u);
    panel->accept(true);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(adjustmentOf<Adjustment_Curves>(*ws, id).channels.size(), 1u);
}

TEST_F(CurvesPanel, DrawnCurvesInSixteenBitAndFloatDocuments)
{
    for (int type : {int(Orvex::DataStorage::ChannelU16), int(Orvex::DataStorage::ChannelF32)}) {
        open(0x2u, type);
        QTest::mouseClick(panel->penButton(), Qt::LeftButton);
        ASSERT_FALSE(panel->params().at(1).splineMode) << type;
        std::vector<float> values(box->areaWidth(), 0.3f);
        box->setCurveTable(0, values);
        EXPECT_EQ(panel->params().at(1).values.size(), size_t(box->areaWidth())) << type;
        EXPECT_NE(compositeBytes(*ws), before) << type;
        QTest::mouseClick(panel->smoothButton(), Qt::LeftButton);
        panel->accept(true);
        EXPECT_EQ(steps(), 1) << type;
        const auto& now = adjustmentOf<Adjustment_Curves>(*ws, id);
        ASSERT_EQ(now.channels.count(1), 1u);
        EXPECT_NEAR(now.channels.at(1).values[10], 0.3f, 1.0f / box->areaHeight()) << type;
        TearDown();
    }
}

TEST_F(CurvesPanel, PresetsKeepTheirColourSpaceAndTheCurvesAreNormalised)
{
    Adjustment_Curves::ChannelMap lifted;
    lifted[0].points = {{0, 0.1f}, {1, 1}};
    open(0x1Cu, Orvex::DataStorage::ChannelU8, lifted);
    Presets* list = Adj_CurvesUI::presetsList();
    Presets::Preset::ptr_t taken;
    QMetaObject::invokeMethod(panel.get(), "Preset_GetParams", Q_ARG(Orvex::Document::Presets::Preset::ptr_t&, taken));
    ASSERT_TRUE(taken);
    auto* preset = dynamic_cast<Adj_CurvesUI::sPreset*>(taken.get());
    EXPECT_EQ(preset->ColorSpace, 2);
    list->store(QStringLiteral("Lift"), taken);
    panel->accept(false);
    TearDown();
    open(0x1Cu, Orvex::DataStorage::ChannelU8, lifted);
    EXPECT_EQ(panel->presetsUI()->currentKey(), "Lift");
    TearDown();
    open(0x2u);
    bool valid = true;
    QMetaObject::invokeMethod(panel.get(), "Preset_Validate", Q_ARG(bool, true),
                              Q_ARG(const Orvex::Document::Presets::Preset*, preset), Q_ARG(bool&, valid));
    EXPECT_FALSE(valid);
    list->remove(QStringLiteral("Lift"));

    Adjustment_Curves::ChannelMap m;
    m[0].points = {{0, 0.2f}, {1, 1}};
    m[2].points = {{0, 0}, {0.5f, 0.6f}, {1, 1}};
    Adj_CurvesUI::NormalizeCurvesParams(0x1Cu, m);
    EXPECT_EQ(m.size(), 4u);
    m[0].points.clear();
    m[3].points.clear();
    Adj_CurvesUI::NormalizeCurvesParams(0x1Cu, m);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m.begin()->first, 2);
}

// The current channel's histogram lies behind its curve, bars over white: the composite's for RGB
// (channel 0) in grey, a colour channel's in its curve colour, each as large as the box's
// inside; a grey document has its one channel's.
TEST_F(CurvesPanel, TheCurveLiesOverTheChannelsHistogram)
{
    open(0x1Cu);
    QCoreApplication::processEvents();
    const auto barsOf = [&](QRgb& colour) {
        const QImage image = box->background().toImage();
        EXPECT_EQ(image.size(), box->size() - QSize(2 * box->frameWidth(), 2 * box->frameWidth()));
        int bars = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    ++bars;
                    colour = image.pixel(x, y);
                }
        return bars;
    };
    ASSERT_EQ(panel->currentChannel(), 0);
    const auto composite = std::find_if(panel->histograms().begin(), panel->histograms().end(),
                                         [](const auto& h) { return h.channel == 0; });
    ASSERT_NE(composite, panel->histograms().end());
    QRgb colour = 0;
    EXPECT_GT(barsOf(colour), 0) << "the composite's histogram";
    EXPECT_EQ(qRed(colour), qGreen(colour));
    EXPECT_EQ(qRed(colour), qBlue(colour));
    panel->channelBox()->setCurrentIndex(panel->channelBox()->findData(2));
    ASSERT_EQ(panel->currentChannel(), 2);
    EXPECT_GT(barsOf(colour), 0) << "the red channel's histogram";
    EXPECT_GT(qRed(colour), qGreen(colour) + 30) << "drawn in the red curve's colour";
    panel->accept(false);
    panel.reset();
    open(0x2u);
    EXPECT_GT(barsOf(colour), 0) << "grey";
    panel->accept(false);
}
