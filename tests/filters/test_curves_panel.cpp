// The curves panel on a curves layer, driven through its curve editor (offscreen, QTest input):
// OK gives one undo step holding the points the editor shows, Cancel brings back the document
// byte for byte, a change taken back records nothing; the channel lists and curve colours of
// grey, RGB, CMYK and Lab documents; drawn curves in 16-bit and float documents; presets keep
// their colour space; the normalised form of the curves handed on.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/ACCOptionsDlg.h"
#include "filters/adjustments/panels/Adj_CurvesUI.h"
#include "filters/adjustments/panels/Adj_LevelsUI.h"
#include "filters/adjustments/panels/AdjustmentPanels.h"
#include "gui/colour/CurvesWidget.h"
#include "gui/colour/RangeGradientSlider.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"
#include "storage/ChannelType.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <map>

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

// The curves and the levels panels' Auto options in the application settings.
void storeAutoOptions(const ACCOptions& options)
{
    FilterTest::ensureApp();
    isolateUserFolders();
    for (const char* group : {"Filters/Parameters/Curves", "Filters/Parameters/Levels"}) {
        SettingsGroupRW settings = Orvex::GUI::applicationSettingsGroup(QString::fromLatin1(group));
        ACCOptions::Write(settings, options);
    }
}

// The samples of a composite's bytes (channel after channel) as fractions of full scale.
std::vector<double> samplesOf(const std::vector<uint8_t>& bytes, int type)
{
    std::vector<double> v;
    const size_t size = type == Orvex::DataStorage::ChannelU8 ? 1 : type == Orvex::DataStorage::ChannelU16 ? 2 : 4;
    for (size_t i = 0; i + size <= bytes.size(); i += size) {
        if (size == 1) {
            v.push_back(bytes[i] / 255.0);
        } else if (size == 2) {
            uint16_t s;
            std::memcpy(&s, &bytes[i], 2);
            v.push_back(s / 65535.0);
        } else {
            float s;
            std::memcpy(&s, &bytes[i], 4);
            v.push_back(s);
        }
    }
    return v;
}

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

// Auto puts on each channel a straight curve from the black to the white input point that clip
// the stored shares of the darkest and brightest samples; Options... recomputes while its dialog
// changes and a cancelled dialog gives the curves back.
TEST_F(CurvesPanel, AutoSetsStraightCurvesFromTheClippedHistogram)
{
    FilterTest::ensureApp();
    isolateUserFolders();
    {
        SettingsGroupRW group = Orvex::GUI::applicationSettingsGroup(QStringLiteral("Filters/Parameters/Curves"));
        ACCOptions::Write(group, ACCOptions{2, 5.0f, 5.0f});
    }
    open(0x2u);
    // The grey ramp of the test document, sample by sample, and the bins where 5 % of them is
    // reached from below and from above.
    std::vector<int> counts(256, 0);
    for (int y = 0; y < PanelTest::H; ++y)
        for (int x = 0; x < PanelTest::W; ++x)
            ++counts[size_t(std::min((x * 6 + 5 + y) / 300.0, 1.0) * 255)];
    const double clip = 0.05 * PanelTest::W * PanelTest::H;
    int dark = 0, light = 255;
    for (double n = 0; (n += counts[size_t(dark)]) < clip;)
        ++dark;
    for (double n = 0; (n += counts[size_t(light)]) < clip;)
        --light;
    ASSERT_LT(dark, light);
    QTest::mouseClick(panel->autoButton(), Qt::LeftButton);
    const auto curveOf = [&](const Adjustment_Curves::ChannelMap& map) {
        const auto it = map.find(1);
        return it == map.end() ? Adjustment_Curves::sCurve() : it->second;
    };
    Adjustment_Curves::sCurve grey = curveOf(panel->params());
    ASSERT_EQ(grey.points.size(), 2u);
    EXPECT_TRUE(grey.splineMode);
    EXPECT_FLOAT_EQ(grey.points[0].x, float(dark) / 256.0f);
    EXPECT_FLOAT_EQ(grey.points[0].y, 0.0f);
    EXPECT_FLOAT_EQ(grey.points[1].x, float(light) / 256.0f);
    EXPECT_FLOAT_EQ(grey.points[1].y, 1.0f);
    EXPECT_EQ(panel->presetsUI()->currentKey(), QStringLiteral("Custom"));

    // Options...: a larger clip recomputes at once; Cancel gives back the curve of before.
    bool changed = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ACCOptionsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* shadows = dialog->shadows()->findChild<QDoubleSpinBox*>();
        ASSERT_NE(shadows, nullptr);
        shadows->selectAll();
        QTest::keyClicks(shadows, QStringLiteral("9"));
        QTest::keyClick(shadows, Qt::Key_Return);
        changed = curveOf(panel->params()).points.at(0).x > grey.points[0].x;
        dialog->reject();
    });
    QTest::mouseClick(panel->autoOptionsButton(), Qt::LeftButton);
    EXPECT_TRUE(changed) << "the dialog's options recompute the curves";
    grey = curveOf(panel->params());
    ASSERT_EQ(grey.points.size(), 2u);
    EXPECT_FLOAT_EQ(grey.points[0].x, float(dark) / 256.0f) << "Cancel restores the curves";

    panel->accept(true);
    EXPECT_EQ(steps(), 1);
    auto* layer = qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get());
    const auto* kept = qobject_cast<const Adjustment_Curves*>(layer->GetAdjustment().get());
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(curveOf(kept->channels).equals(grey));
}

TEST_F(CurvesPanel, FormNamesItsControls)
{
    open(0x1Cu);
    const struct
    {
        const char* name;
        const char* tip;
    } buttons[] = {{"btnSplineMode", "Spline Mode"}, {"btnPenMode", "Pen Mode"}};
    for (const auto& b : buttons) {
        auto* button = panel->findChild<QToolButton*>(QLatin1String(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->toolTip(), QLatin1String(b.tip));
    }
    auto* label = panel->findChild<QLabel*>(QStringLiteral("label_3"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Channel"));
    EXPECT_EQ(panel->autoButton()->text(), QStringLiteral("Auto"));
    EXPECT_EQ(panel->autoOptionsButton()->text(), QStringLiteral("Options..."));
    // The add-point dropper stands apart from the three point droppers.
    panel->adjustSize();
    QCoreApplication::processEvents();
    const QRect white = panel->samplerButton(Adj_CurvesUI::WhitePoint)->geometry();
    const QRect add = panel->samplerButton(Adj_CurvesUI::AddPoint)->geometry();
    EXPECT_GT(add.left() - white.right(), 20);
    // A change of channel asks a host to redraw its clipping warnings.
    int clipped = 0, shown = 0;
    QObject::connect(panel.get(), &Adj_CurvesUI::DefferedUpdateIfClipped, [&] { ++clipped; });
    QObject::connect(panel.get(), &Adj_CurvesUI::ParamsToUICalled, [&] { ++shown; });
    panel->channelBox()->setCurrentIndex(1);
    EXPECT_EQ(clipped, 1);
    EXPECT_GE(shown, 1);
    panel->accept(false);
}

// The channel row and the row of droppers keep their spacing under the system's style:
// "Channel" touched the channel box, the box the mode buttons beside it, and "Auto" "Options...".
TEST_F(CurvesPanel, TheChannelRowKeepsItsSpacing)
{
    FilterTest::ensureApp();
    const QString before = QApplication::style()->objectName();
    QApplication::setStyle(Orvex::Style::createStyle(QStringLiteral("ModernDarkShadow")));
    open(0x1Cu);
    panel->adjustSize();
    QCoreApplication::processEvents();
    const QWidget* pairs[][2] = {
        {panel->findChild<QLabel*>(QStringLiteral("label_3")), panel->channelBox()},
        {panel->channelBox(), panel->findChild<QToolButton*>(QStringLiteral("btnSplineMode"))},
        {panel->autoButton(), panel->autoOptionsButton()}};
    for (const auto& pair : pairs) {
        ASSERT_TRUE(pair[0] && pair[1]);
        SCOPED_TRACE(qPrintable(pair[0]->objectName()));
        EXPECT_GE(pair[1]->geometry().left() - pair[0]->geometry().right() - 1, 6);
    }
    panel->accept(false);
    QApplication::setStyle(QStyleFactory::create(before));
}

// The range slider under the curve moves the current curve's end points along x and follows them;
// in pen mode it has no stops and is disabled.
TEST_F(CurvesPanel, RangeSliderMovesTheCurvesEndPoints)
{
    Adjustment_Curves::sCurve red;
    red.points = {{0.1f, 0.0f}, {0.5f, 0.6f}, {0.8f, 1.0f}};
    open(0x1Cu, Orvex::DataStorage::ChannelU8, {{2, red}});
    ASSERT_EQ(panel->currentChannel(), 2);
    Orvex::GUI::RangeGradientSlider* slider = panel->rangeSlider();
    ASSERT_EQ(slider->stopCount(), 2);
    EXPECT_FLOAT_EQ(slider->stopPosition(0), 0.1f);
    EXPECT_FLOAT_EQ(slider->stopPosition(1), 0.8f);
    // Stop 0 past the middle point is held 0.01 before it.
    slider->setStopPosition(0, 0.7f, false);
    const auto& points = panel->params().at(2).points;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FLOAT_EQ(points[0].x, 0.49f);
    EXPECT_FLOAT_EQ(slider->stopPosition(0), 0.49f);
    slider->setStopPosition(1, 0.95f, false);
    EXPECT_FLOAT_EQ(panel->params().at(2).points.back().x, 0.95f);
    // The composite has no curve: its stops sit at 0 and 1.
    panel->channelBox()->setCurrentIndex(0);
    EXPECT_FLOAT_EQ(slider->stopPosition(0), 0.0f);
    EXPECT_FLOAT_EQ(slider->stopPosition(1), 1.0f);
    QTest::mouseClick(panel->penButton(), Qt::LeftButton);
    EXPECT_EQ(slider->stopCount(), 0);
    EXPECT_FALSE(slider->isEnabled());
    panel->accept(true);
    EXPECT_EQ(steps(), 1);
}

// Switching channels keeps each channel's curve, in the panel and in the box; the box shows the
// current channel's curve and every edited one, and hides the other identity curves.
TEST_F(CurvesPanel, SwitchingChannelsKeepsEachCurveAndShowsTheEditedOnes)
{
    open(0x1Cu);
    struct Step
    {
        int channel;      // made current, then edited when `y` is not negative
        float x, y;
        uint32_t visible; // bit per curve index: composite, red, green, blue
    };
    const Step steps[] = {
        {0, 0, -1, 0b0001},
        {2, 0.3f, 0.6f, 0b0010},
        {3, 0.7f, 0.4f, 0b0110},
        {4, 0, -1, 0b1110},
        {2, 0, -1, 0b0110},
        {0, 0, -1, 0b0111},
    };
    std::map<int, std::vector<std::pair<float, float>>> edited;
    for (const Step& s : steps) {
        panel->channelBox()->setCurrentIndex(panel->channelBox()->findData(s.channel));
        ASSERT_EQ(panel->currentChannel(), s.channel);
        const int index = panel->CurveIndexOfChannel(s.channel);
        EXPECT_EQ(box->currentCurve(), index);
        if (s.y >= 0) {
            dragCurve(s.x, s.y);
            for (const auto& q : panel->params().at(s.channel).points)
                edited[s.channel].emplace_back(q.x, q.y);
            ASSERT_EQ(edited[s.channel].size(), 3u) << "channel " << s.channel;
        }
        for (const auto& [channel, points] : edited) {
            std::vector<std::pair<float, float>> inPanel, inBox;
            for (const auto& q : panel->params().at(channel).points)
                inPanel.emplace_back(q.x, q.y);
            for (const auto& q : box->curveAt(panel->CurveIndexOfChannel(channel)).points)
                inBox.emplace_back(q.x, q.y);
            EXPECT_EQ(inPanel, points) << "channel " << channel << " after switching to " << s.channel;
            EXPECT_EQ(inBox, points) << "channel " << channel << " after switching to " << s.channel;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(box->curveAt(i).visible, bool(s.visible & (1u << i)))
                << "curve " << i << " with channel " << s.channel << " current";
    }
    panel->accept(false);
}

// Auto in the curves panel and Auto in the levels panel make the same correction: each colour
// channel stretched so that the clipped shares of its darkest and brightest samples reach the
// ends. The levels work on CMYK inks as their light, the curves on the inks themselves.
TEST_F(CurvesPanel, AutoCorrectsAsTheLevelsPanelsAutoDoes)
{
    storeAutoOptions(ACCOptions{2, 5.0f, 5.0f});
    struct Model
    {
        const char* what;
        uint32_t colours;
    };
    const Model models[] = {{"grey", 0x2u}, {"RGB", 0x1Cu}, {"CMYK", 0x1E0u}};
    const int types[] = {Orvex::DataStorage::ChannelU8, Orvex::DataStorage::ChannelU16,
                         Orvex::DataStorage::ChannelF32};
    for (const Model& m : models)
        for (const int type : types) {
            open(m.colours, type);
            QTest::mouseClick(panel->autoButton(), Qt::LeftButton);
            panel->accept(true);
            const std::vector<uint8_t> curved = compositeBytes(*ws);
            ASSERT_NE(curved, before) << m.what << ", type " << type;
            TearDown();

            Opened<Adj_LevelsUI, Adjustment_Levels> levels(m.colours, type);
            QTest::mouseClick(levels.panel->autoButton(), Qt::LeftButton);
            levels.panel->accept(true);
            const std::vector<double> a = samplesOf(curved, type), b = samplesOf(compositeBytes(*levels.ws), type);
            ASSERT_EQ(a.size(), b.size()) << m.what << ", type " << type;
            double worst = 0;
            for (size_t i = 0; i < a.size(); ++i)
                worst = std::max(worst, std::fabs(a[i] - b[i]));
            EXPECT_LE(worst, 2.0 / 255) << m.what << ", type " << type;
        }
}

// Auto with per-channel contrast and 5 % clips, in either panel, on every colour model and sample
// type: each processed channel comes out as the straight stretch (v - k / 256) / ((j - k) / 256)
// of its samples v, k and j being the bins of the samples at the clip's rank from the low and
// the high end (the oracle sorts the samples); CMYK inks are stretched as inks, black stays.
TEST_F(CurvesPanel, AutoStretchesEachChannelBetweenItsClippedEnds)
{
    storeAutoOptions(ACCOptions{2, 5.0f, 5.0f});
    const auto binOf = [](double v, int type) {
        if (type == Orvex::DataStorage::ChannelU8)
            return int(std::lround(v * 255));
        if (type == Orvex::DataStorage::ChannelU16)
            return int(uint32_t(std::lround(v * 65535)) * 255u / 65535u);
        return std::clamp(int(float(v) * 255.0f), 0, 255);
    };
    struct Model
    {
        const char* what;
        uint32_t colours;
        std::vector<int> stretched; // positions of the processed channels among the colours
    };
    const Model models[] = {{"grey", 0x2u, {0}}, {"RGB", 0x1Cu, {0, 1, 2}}, {"CMYK", 0x1E0u, {0, 1, 2}}};
    const int types[] = {Orvex::DataStorage::ChannelU8, Orvex::DataStorage::ChannelU16,
                         Orvex::DataStorage::ChannelF32};
    const size_t n = size_t(PanelTest::W) * PanelTest::H;
    for (const bool curves : {true, false})
        for (const Model& m : models)
            for (const int type : types) {
                SCOPED_TRACE(testing::Message() << (curves ? "curves, " : "levels, ") << m.what << ", type " << type);
                std::vector<double> in, out;
                if (curves) {
                    open(m.colours, type);
                    QTest::mouseClick(panel->autoButton(), Qt::LeftButton);
                    panel->accept(true);
                    in = samplesOf(before, type);
                    out = samplesOf(compositeBytes(*ws), type);
                    TearDown();
                } else {
                    Opened<Adj_LevelsUI, Adjustment_Levels> levels(m.colours, type);
                    QTest::mouseClick(levels.panel->autoButton(), Qt::LeftButton);
                    levels.panel->accept(true);
                    in = samplesOf(levels.before, type);
                    out = samplesOf(compositeBytes(*levels.ws), type);
                }
                ASSERT_EQ(in.size(), out.size());
                const size_t colours = std::bitset<32>(m.colours).count();
                for (size_t c = 0; c < colours; ++c) {
                    const bool stretched = std::count(m.stretched.begin(), m.stretched.end(), int(c)) > 0;
                    std::vector<int> bins;
                    for (size_t i = 0; i < n; ++i)
                        bins.push_back(binOf(in[c * n + i], type));
                    std::sort(bins.begin(), bins.end());
                    const size_t rank = size_t(float(n) * 0.01f * 5.0f);
                    const double k = bins[rank - 1] / 256.0, j = bins[n - rank] / 256.0;
                    for (size_t i = 0; i < n; ++i) {
                        const double v = in[c * n + i];
                        const double want = stretched ? std::clamp((v - k) / (j - k), 0.0, 1.0) : v;
                        ASSERT_NEAR(out[c * n + i], want, 2.5 / 255) << "channel " << c << ", pixel " << i;
                    }
                }
            }
}
