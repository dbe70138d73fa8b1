// The eyedroppers of the levels and curves panels reach the image window (offscreen, QTest
// input on a shown window): a button makes the panel's eyedropper the window's tool and names the
// window in the host's "IgnoreWidget", moving between buttons keeps the first remembered tool, the
// checked one clicked again gives it back; a press in the image sets the curve from the pixel
// there (the composite's own bytes), a press outside the image changes nothing. The curves
// panel's black, white and grey point rules on RGB, CMYK, grey and Lab samples, by the numbers.

#include "filter_test_support.h"
#include "panel_test_support.h"
#include "view_test_support.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/panels/Adj_CurvesUI.h"
#include "filters/adjustments/panels/Adj_ExposureUI.h"
#include "filters/adjustments/panels/Adj_LevelsUI.h"
#include "filters/adjustments/panels/PanelEyeDropper.h"
#include "gpu/viewport/FastViewport.h"
#include "gui/colour/CurvesWidget.h"
#include "storage/ChannelType.h"
#include "storage/PixelFormat.h"

#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace PanelTest;
using Orvex::DataStorage::ColorExchange;
using Orvex::DataStorage::PixelFormat;

namespace {

using Curve = Adjustment_Curves::sCurve;

// A colour of the given model's float samples (no profile: the working one).
ColorExchange sample(uint32_t mask, std::initializer_list<float> values)
{
    // The array starts zeroed, and the opaque value goes right after the last listed one, so a
    // list may hold at most 15 values. Three values fill s[0] to s[2] and put the 1 into s[3].
    float s[16] = {};
    int i = 0;
    for (float v : values)
        s[i++] = v;
    s[i] = 1; // opaque
    return ColorExchange(PixelFormat(mask | 0x2000u, Orvex::DataStorage::ChannelF32), CMM::cProfile::ptr_t(), s);
}

// Compares a curve with the wanted points in order, x and y to 1e-5, and wants it in spline mode.
// The ASSERT leaves this helper but not the test that called it, so the caller goes on after a
// failure here.
void expectPoints(const Curve& c, std::initializer_list<std::pair<float, float>> want, const std::string& what)
{
    // The sizes have to agree before the loop, because c.points is indexed by the position in the
    // wanted list.
    ASSERT_EQ(c.points.size(), want.size()) << what;
    EXPECT_TRUE(c.splineMode) << what;
    size_t i = 0;
    for (const auto& w : want) {
        EXPECT_NEAR(c.points[i].x, w.first, 1e-5) << what << " point " << i;
        EXPECT_NEAR(c.points[i].y, w.second, 1e-5) << what << " point " << i;
        ++i;
    }
}

// A panel in a host widget, the host shown, the image window attached to the workspace.
template <class Panel, class AdjustmentT>
struct Hosted
{
    // Members are destroyed in reverse order: the image window first, then the host, then the
    // workspace and panel held here. The destructor body therefore has to cut the links between
    // them while all three still exist.
    Opened<Panel, AdjustmentT> opened;
    QWidget host;
    ViewTest::ShownWindow shown{400, 300};
    explicit Hosted(uint32_t colours) : opened(colours, Orvex::DataStorage::ChannelU8)
    {
        auto* column = new QVBoxLayout(&host);
        // The layout gives the panel the host as its Qt parent, while the panel stays owned by
        // opened. The destructor has to take it out of the host again, or the host would delete it
        // first and opened a second time.
        column->addWidget(opened.panel.get());
        host.show();
        shown.setImage(W, H);
        // The workspace keeps a plain pointer to the window from here on. It is taken back in the
        // destructor before the window is destroyed.
        opened.ws->SetImageWindow(&shown.window());
        // With a sample size of 1 a pick can be compared with the bytes of one pixel, with no
        // neighbours mixed in.
        opened.panel->eyeDropper()->tool()->sampleSize = 1;
    }
    // The panel is closed first, while the window is still attached and can get its tool back.
    // Then the workspace lets go of the window and the host lets go of the panel. Tests that have
    // already called accept come through here too, so a second accept must do no harm.
    ~Hosted()
    {
        opened.panel->accept(false);
        opened.ws->SetImageWindow(nullptr);
        opened.panel->setParent(nullptr);
    }
    // Gives the viewport position of the centre of an image pixel; pixels outside the image are
    // allowed. The half pixel keeps the position off the border between two pixels. Floor is
    // needed because a cast alone rounds towards zero: -0.5 would become 0 and land inside, where
    // floor gives -1.
    QPoint at(int x, int y)
    {
        const Orvex::DPoint v = shown.window().mainViewport()->imageToViewport(Orvex::DPoint(x + 0.5, y + 0.5));
        return QPoint(int(std::floor(v.x)), int(std::floor(v.y)));
    }
};

} // namespace

// Follows one tool through black, white, white again, and then grey with accept. At each way out
// the window must have the very tool it had before the first click.
TEST(PanelEyeDroppers, TheButtonsTakeTheWindowsToolAndGiveItBack)
{
    Hosted<Adj_LevelsUI, Adjustment_Levels> h(0x1Cu);
    auto* window = &h.shown.window();
    // Compared by address later on, so giving back another tool of the same kind would not pass.
    Orvex::DataView::AbstractTool* before = window->currentTool();
    Adj_LevelsUI& panel = *h.opened.panel;
    QTest::mouseClick(panel.blackPoint(), Qt::LeftButton);
    EXPECT_EQ(window->currentTool(), panel.eyeDropper()->tool());
    EXPECT_EQ(h.host.property("IgnoreWidget").value<QObject*>(), window);
    // The second button is clicked while the window's tool is already the panel's own. If the
    // panel remembered the current tool again here, it would remember its eyedropper and the check
    // against before further down would fail.
    QTest::mouseClick(panel.whitePoint(), Qt::LeftButton);
    EXPECT_FALSE(panel.blackPoint()->isChecked());
    EXPECT_TRUE(panel.whitePoint()->isChecked());
    EXPECT_EQ(window->currentTool(), panel.eyeDropper()->tool());
    QTest::mouseClick(panel.whitePoint(), Qt::LeftButton);
    EXPECT_FALSE(panel.whitePoint()->isChecked());
    EXPECT_EQ(window->currentTool(), before);
    // An invalid value means that the property is gone from the host, not merely set to a null
    // pointer.
    EXPECT_FALSE(h.host.property("IgnoreWidget").isValid());
    // accept gives the tool back as well.
    QTest::mouseClick(panel.grayPoint(), Qt::LeftButton);
    // Accept comes while the grey button is still checked, so the panel itself has to release both
    // the tool and the button.
    panel.accept(false);
    EXPECT_EQ(window->currentTool(), before);
    EXPECT_FALSE(panel.grayPoint()->isChecked());
}

// Picks a white point with a real press in the image window. The misses come first, on an
// untouched panel, so that an empty parameter map proves that they did nothing.
TEST(PanelEyeDroppers, APressInTheImageSetsTheCurveAndOneOutsideChangesNothing)
{
    Hosted<Adj_CurvesUI, Adjustment_Curves> h(0x1Cu);
    Adj_CurvesUI& panel = *h.opened.panel;
    // Read before any pick, because a pick changes the adjustment and with it the composite. The
    // bytes lie plane after plane: channel c of pixel (x, y) is at c * W * H + y * W + x.
    const std::vector<uint8_t> bytes = compositeBytes(*h.opened.ws);
    QTest::mouseClick(panel.samplerButton(Adj_CurvesUI::WhitePoint), Qt::LeftButton);
    ASSERT_EQ(h.shown.window().currentTool(), panel.eyeDropper()->tool());

    // Outside the image, on either side: no pick.
    const QString key = panel.presetsUI()->currentKey();
    // The three places lie left of the image, right of it and below it. The other coordinate is
    // inside each time, so one missing bounds check is enough to fail.
    for (const QPoint& p : {h.at(-6, 5), h.at(W + 4, H / 2), h.at(W / 2, H + 3)}) {
        h.shown.press(p);
        h.shown.release(p);
    }
    // Empty means that no curve was stored at all. An identity curve left behind by a miss would
    // fail here as well.
    EXPECT_TRUE(panel.params().empty());
    EXPECT_EQ(panel.presetsUI()->currentKey(), key);
    EXPECT_EQ(compositeBytes(*h.opened.ws), bytes);

    const int x = 30, y = 7;
    h.shown.press(h.at(x, y));
    h.shown.release(h.at(x, y));
    ASSERT_FALSE(panel.params().empty());
    // Channels 0 to 2 of the composite belong to the curves with the keys 2 to 4.
    for (int c = 0; c < 3; ++c) {
        // The white point is the sampled value; the black one stays at 0.
        const float v = bytes[size_t(c) * W * H + size_t(y) * W + x] / 255.0f;
        // The white end may not come nearer than 0.063 to the black one at 0. A byte of 16 is
        // 0.0627 and is raised to 0.063, while 17 is 0.0667 and stays as it is.
        expectPoints(panel.params().at(2 + c), {{0, 0}, {std::max(v, 0.063f), 1}}, "channel " + std::to_string(c));
    }
    EXPECT_EQ(panel.presetsUI()->currentKey(), QStringLiteral("Custom"));
    panel.accept(true);
    // The press and its release together with accept make a single undo step.
    EXPECT_EQ(h.opened.steps(), 1);
    EXPECT_EQ(h.shown.window().currentTool() == panel.eyeDropper()->tool(), false);
}

// Presses at the top row and drags down in three moves, checking the height of the new point after
// each one. The point is recognised by its x, which has to stay at the sample during the whole
// drag.
TEST(PanelEyeDroppers, AddPointPutsAPointAtTheSampleAndADragMovesItOrTakesItOff)
{
    Hosted<Adj_CurvesUI, Adjustment_Curves> h(0x1Cu);
    Adj_CurvesUI& panel = *h.opened.panel;
    const std::vector<uint8_t> bytes = compositeBytes(*h.opened.ws);
    QTest::mouseClick(panel.samplerButton(Adj_CurvesUI::AddPoint), Qt::LeftButton);
    // The composite's input: the root mean square of the three channels at the pixel.
    const int x = 1, y = 0;
    // For the bytes 0, 0 and 255 the sum is 1 and the root of a third gives 0.577, where a plain
    // mean would give 0.333.
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
        const double v = bytes[size_t(c) * W * H + size_t(y) * W + x] / 255.0;
        sum += v * v;
    }
    const float E = float(std::sqrt(sum / 3));
    // The point's height is the curve's value there before the point.
    const float y0 = panel.curveBox()->valueAt(E);
    h.shown.press(h.at(x, y));
    // Reads the panel's parameters anew at each call, so it sees the state after the latest move.
    // It is false when the composite has no curve and when no point lies at E. The two arms of the
    // conditional make a temporary vector, which the range loop keeps alive until it ends.
    auto pointNear = [&](float wantY) {
        for (const auto& q : panel.params().count(0) ? panel.params().at(0).points : std::vector<Curve::sPoint>())
            if (std::fabs(q.x - E) < 1e-4f)
                return std::fabs(q.y - wantY) < 1e-4f;
        return false;
    };
    EXPECT_TRUE(pointNear(y0)) << "the point at the sample";
    // A drag over the full height of the viewport stands for the curve's whole range from 0 to 1,
    // so one row is worth 1 / rows.
    const int rows = h.shown.window().activeViewport()->viewportHeight();
    // The press was at image row 0, so row 4 is a drag of 4 rows. The expected value counts on one
    // image row being one viewport row. With 300 rows the point sinks by 4 / 300, or 0.0133.
    h.shown.move(h.at(x, 4));
    EXPECT_TRUE(pointNear(y0 - 4.0f / float(rows))) << "moved down by 4 of " << rows << " rows";
    // Below 0 the point goes; back inside it returns.
    const int off = int(std::ceil((y0 + 0.01f) * float(rows)));
    // off is rounded up so that the point ends at least 0.01 below 0. A start height of 0.2 with
    // 300 rows needs about 63 rows. The drag has to stay within the image height.
    ASSERT_LT(off, H) << "the drag stays in the image";
    h.shown.move(h.at(x, off));
    EXPECT_FALSE(pointNear(y0 - float(off) / float(rows)));
    for (const auto& q : panel.params().at(0).points)
        EXPECT_GT(std::fabs(q.x - E), 1e-4f) << "no point at the sample while below 0";
    // The height is counted from the press and not from the last move: one row below the start
    // gives y0 - 1 / rows, although the point had been taken off in between. The start height
    // therefore has to survive the removal.
    h.shown.move(h.at(x, 1));
    h.shown.release(h.at(x, 1));
    EXPECT_TRUE(pointNear(y0 - 1.0f / float(rows)));
    EXPECT_EQ(panel.presetsUI()->currentKey(), QStringLiteral("Custom"));
}

// Checks which pixel the exposure panel samples, first with a miss left of the image and then with
// a hit.
TEST(PanelEyeDroppers, TheExposureSamplersPickThePixelUnderThePress)
{
    Hosted<ExposureUI, Adjustment_Exposure> h(0x1Cu);
    ExposureUI& panel = *h.opened.panel;
    const std::vector<uint8_t> bytes = compositeBytes(*h.opened.ws);
    QTest::mouseClick(panel.samplerButton(ExposureUI::WhitePoint), Qt::LeftButton);
    h.shown.press(h.at(-3, 2));
    h.shown.release(h.at(-3, 2));
    // After the miss the parameters must still equal a default set.
    EXPECT_EQ(panel.params(), ExposureParams());
    const int x = 12, y = 20;
    h.shown.press(h.at(x, y));
    h.shown.release(h.at(x, y));
    // The index of the pixel inside one plane and the size of a plane; green and blue follow one
    // and two planes later.
    const size_t at = size_t(y) * W + x, plane = size_t(W) * H;
    const QColor pixel(bytes[at], bytes[plane + at], bytes[2 * plane + at]);
    ExposureParams want;
    // The expected exposure comes from the panel's own rule applied to the pixel read from the
    // bytes. The test thus proves the path from the press to the rule, and says nothing about the
    // rule's numbers.
    ExposureUI::applyPicked(want, ExposureUI::WhitePoint, pixel);
    EXPECT_EQ(panel.params().whitePoint, pixel);
    EXPECT_NEAR(panel.params().exposition, want.exposition, 1e-6);
}

// Feeds a colour straight to the tool's signal and checks both sides: each wanted curve has its
// points, and each other curve is as it was when the panel opened.
TEST(PanelEyeDroppers, CurvesPointRulesFollowTheColourModel)
{
    // One pick on a fresh panel. The keys of want are channel numbers like those in the panel's
    // parameter map.
    struct Case
    {
        const char* what;
        uint32_t colours;
        Adj_CurvesUI::Sampler sampler;
        int channel; // current channel
        std::function<void(Adjustment_Curves&)> setup;
        ColorExchange colour;
        std::map<int, std::vector<std::pair<float, float>>> want; // changed curves only
    };
    const Curve identity{true, {{0, 0}, {1, 1}}, {}};
    // A black or white end keeps 0.063 from the other: black 0.95 is held at 0.937, and black 0.9
    // pushes a white end at 0.92 up to 0.963. Ink counts inverted, so 0.75 of black ink gives
    // 0.25. Lightness 40 counts as 0.4. With the composite current, each channel takes its own
    // component: 0.5, 0.2 and 0.95 go to the curves 2, 3 and 4. With Black current, the pick
    // changes curve 8 alone.
    const std::vector<Case> cases = {
        {"RGB black (0.5, 0.2, 0.95)", 0x1Cu, Adj_CurvesUI::BlackPoint, 0, {}, sample(0x1Cu, {0.5f, 0.2f, 0.95f}),
         {{0, {{0, 0}, {1, 1}}}, {2, {{0.5f, 0}, {1, 1}}}, {3, {{0.2f, 0}, {1, 1}}}, {4, {{0.937f, 0}, {1, 1}}}}},
        {"grey white 0.03 from x 0", 0x2u, Adj_CurvesUI::WhitePoint, 1,
         [&](Adjustment_Curves& a) { a.channels[1] = identity; }, sample(0x2u, {0.03f}),
         {{1, {{0, 0}, {0.063f, 1}}}}},
        {"grey black 0.9 below 0.92", 0x2u, Adj_CurvesUI::BlackPoint, 1,
         [](Adjustment_Curves& a) { a.channels[1] = Curve{true, {{0, 0}, {0.92f, 1}}, {}}; }, sample(0x2u, {0.9f}),
         {{1, {{0.9f, 0}, {0.963f, 1}}}}},
        {"RGB grey D 0.5 at X", 0x1Cu, Adj_CurvesUI::GrayPoint, 0, {}, sample(0x1Cu, {0.5f, 0.5f, 0.5f}),
         {{2, {{0, 0}, {0.5f, 0.5f}, {1, 1}}}, {3, {{0, 0}, {0.5f, 0.5f}, {1, 1}}}, {4, {{0, 0}, {0.5f, 0.5f}, {1, 1}}}}},
        {"RGB grey D 1 keeps the ends", 0x1Cu, Adj_CurvesUI::GrayPoint, 0, {}, sample(0x1Cu, {1, 1, 1}),
         {{2, {{0, 0}, {1, 1}}}, {3, {{0, 0}, {1, 1}}}, {4, {{0, 0}, {1, 1}}}}},
        {"CMYK black with Black current", 0x1E0u, Adj_CurvesUI::BlackPoint, 8, {},
         sample(0x1E0u, {0.1f, 0.2f, 0.3f, 0.75f}), {{8, {{0.25f, 0}, {1, 1}}}}},
        {"CMYK white on the inks", 0x1E0u, Adj_CurvesUI::WhitePoint, 0, {},
         sample(0x1E0u, {0.1f, 0.2f, 0.3f, 0.75f}),
         {{5, {{0, 0}, {0.9f, 1}}}, {6, {{0, 0}, {0.8f, 1}}}, {7, {{0, 0}, {0.7f, 1}}}}},
        {"Lab black into A from L", 0xE00u, Adj_CurvesUI::BlackPoint, 10, {}, ColorExchange(40.0f, 0.0f, 0.0f),
         {{10, {{0.4f, 0}, {1, 1}}}}},
    };
    for (const Case& c : cases) {
        // Each case opens its own panel, so no curve or checked button carries over from the case
        // before.
        Opened<Adj_CurvesUI, Adjustment_Curves> o(c.colours, Orvex::DataStorage::ChannelU8, c.setup);
        Adj_CurvesUI& panel = *o.panel;
        const Adjustment_Curves::ChannelMap before = panel.params();
        // The entry is found by its stored channel number, since its position in the list need not
        // be that number. A channel that is not listed gives index -1, which the next check
        // catches.
        panel.channelBox()->setCurrentIndex(panel.channelBox()->findData(c.channel));
        ASSERT_EQ(panel.currentChannel(), c.channel) << c.what;
        // No image window: the buttons still take turns, and the tool's pick is the sample.
        QTest::mouseClick(panel.samplerButton(c.sampler), Qt::LeftButton);
        ASSERT_EQ(panel.eyeDropper()->active(), panel.samplerButton(c.sampler)) << c.what;
        // The signal is sent directly, so the colour reaches the panel as given, without a pixel
        // read or rounding to bytes.
        emit panel.eyeDropper()->tool()->mousePress(c.colour, Orvex::IPoint(1, 1));
        for (const auto& [channel, points] : c.want) {
            // The key is checked first because at() throws for a missing one.
            ASSERT_TRUE(panel.params().count(channel)) << c.what << " channel " << channel;
            const Curve& got = panel.params().at(channel);
            ASSERT_EQ(got.points.size(), points.size()) << c.what << " channel " << channel;
            for (size_t i = 0; i < points.size(); ++i) {
                EXPECT_NEAR(got.points[i].x, points[i].first, 2e-3) << c.what << " channel " << channel << " " << i;
                EXPECT_NEAR(got.points[i].y, points[i].second, 1e-5) << c.what << " channel " << channel << " " << i;
            }
        }
        // The opposite direction: a curve that is not in want must have been there before the pick
        // and must be unchanged. A new curve fails even if it is an identity.
        for (const auto& [channel, curve] : panel.params())
            if (!c.want.count(channel)) {
                const auto it = before.find(channel);
                EXPECT_TRUE(it != before.end() && it->second.equals(curve)) << c.what << " touched " << channel;
            }
        o.panel->accept(false);
        // The pick changed the adjustment, so cancelling has to bring the composite's bytes back
        // for each colour model.
        EXPECT_EQ(compositeBytes(*o.ws), o.before) << c.what;
    }
}

// Calls the rule directly, without a panel, on curves where a middle point fits and on two where
// none may be added.
TEST(PanelEyeDroppers, TheGreyRuleMapsTheClampedSampleBetweenTheEnds)
{
    // D 0.25: x = m0 + (l - m0) * 2^(-log2 t / log2 D) with t from the sample held 0.0315 inside.
    const struct
    {
        const char* what;
        float v;
        double D;
        Curve curve;
        size_t points;
        double x;
    } cases[] = {
        {"inside", 0.3f, 0.25, Curve(), 3, std::exp2(-std::log2(0.3) / std::log2(0.25))},
        {"held below the top", 0.99f, 0.25, Curve(), 3, std::exp2(-std::log2(1 - 0.0315) / std::log2(0.25))},
        {"ends too close", 0.5f, 0.25, Curve{true, {{0.4f, 0}, {0.45f, 1}}, {}}, 2, 0},
        {"D 0", 0.5f, 0.0, Curve(), 2, 0},
    };
    for (const auto& c : cases) {
        // The rule edits the curve in place, so it works on a copy of the table's constant entry.
        Curve curve = c.curve;
        Adj_CurvesUI::grayRule(curve, c.v, c.D);
        ASSERT_EQ(curve.points.size(), c.points) << c.what;
        // The cases with two points have no middle one. Their x of 0 is a filler and is not
        // compared.
        if (c.points == 3) {
            EXPECT_NEAR(curve.points[1].x, c.x, 1e-6) << c.what;
            EXPECT_NEAR(curve.points[1].y, 0.5, 1e-6) << c.what;
        }
    }
}
