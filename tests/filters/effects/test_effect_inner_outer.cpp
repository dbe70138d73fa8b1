// The outer glow, colour overlay, inner shadow, satin and inner glow: each engine against the
// formula of its mask written here with OpenCV (blurred, moved, inverted, differenced squares),
// their geometry and bad input, settings and native payloads as tables of cases, and their
// drawing by the scene graph against the same output laid on as a layer.

#include "effect_render_support.h"
#include "effect_test_support.h"

#include "document_test_support.h"
#include "scene_test_support.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/EffectMask.h"
#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/Effect_Satin.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QBuffer>

#include <climits>
#include <cmath>
#include <functional>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EffectTest;

namespace {

// The square is 100 wide and 80 high with 70 or 80 empty pixels around it, so a blur of sigma 4
// fades out before the layer's border. The unequal sides and corner coordinates also make a mix-up
// of x and y show.
const ISize kSize(240, 240);
const IRect kSquare(70, 80, 170, 160);

// This is the unblurred shape every expected mask starts from, in float samples from 0 to 1 so it
// compares directly with the rendered transparency.
cv::Mat squareMat(const IRect& sq, ISize size = kSize)
{
    return unitMat(squareAlpha(size, sq, ChannelF32));
}

// warpAffine takes the matrix as source to destination here, so the content moves right and down
// for positive values: by (7, 7) the square goes to (77, 87)-(177, 167). Nearest sampling keeps
// the samples exact, and the strip uncovered by the move becomes 0, as outside the layer.
cv::Mat moved(const cv::Mat& m, int dx, int dy)
{
    cv::Mat out;
    const cv::Mat T = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::warpAffine(m, out, T, m.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
    return out;
}

cv::Mat blurred(const cv::Mat& m, float sigma)
{
    cv::Mat out;
    // A zero kernel size lets OpenCV derive it from sigma. The constant border reads everything
    // outside the image as 0; a replicated or reflected border would keep a shape that touches the
    // edge from fading there.
    cv::GaussianBlur(m, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    return out;
}

cv::Mat alphaOf(const Rendered& r)
{
    return unitMat(*r.plane.channel(ChannelIds::Alpha));
}

} // namespace

// ---- Engines against their formulas

struct MaskCase
{
    const char* name;
    std::function<LayerEffect*()> make;
    std::function<cv::Mat()> expected;  // the effect's transparency over the compared band
    // A cv::Rect is x, y, width, height, unlike IRect's four edges: (0, 110, 240, 20) is rows 110
    // to 129. The bands cross the square's left and right edges at mid height, so its corners take
    // no part.
    cv::Rect band;
};

class EffectMaskFormula : public ::testing::TestWithParam<MaskCase>
{
};

// The effect is rendered over the whole layer and only then cut to the band. For samples with a
// peak of 1, 45 dB is a root mean square error of about 0.0056, so small blur differences pass
// while a shift by one pixel along a steep edge does not.
TEST_P(EffectMaskFormula, MatchesTheFormula)
{
    const MaskCase& c = GetParam();
    const LayerEffect::ptr_t fx(c.make());
    const Rendered r = render(*fx, squareAlpha(kSize, kSquare, ChannelF32), IRect(0, 0, kSize.width, kSize.height));
    const cv::Mat ours = alphaOf(r), want = c.expected();
    EXPECT_GE(psnr(ours(c.band), want(c.band)), 45.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Effects, EffectMaskFormula,
    ::testing::Values(
        // Outer glow, range 100: the square blurred with sigma size / 2.5.
        MaskCase{"outer glow",
                 [] {
                     // Size 10 gives sigma 10 / 2.5 = 4, and range 100 leaves the blurred mask
                     // unscaled, which makes this the plain case the next one is measured against.
                     auto* g = new OuterGlow();
                     g->params.size = 10;
                     g->params.range = 100;
                     return g;
                 },
                 [] { return blurred(squareMat(kSquare), 4.0f); }, cv::Rect(0, 110, 240, 20)},
        // Range 50: twice the blurred mask, at most 1.
        MaskCase{"outer glow range 50",
                 [] {
                     // Range is left at its default. The mask is scaled by 100 / range, so 0.3
                     // becomes 0.6 and everything from 0.5 up is cut to 1; the straight edge of
                     // the square, where the blur is about 0.5, is where the glow reaches full
                     // strength.
                     auto* g = new OuterGlow();
                     g->params.size = 10;
                     return g;
                 },
                 [] { return cv::Mat(cv::min(blurred(squareMat(kSquare), 4.0f) * 2.0, 1.0)); }, cv::Rect(0, 110, 240, 20)},
        // Inner shadow: 1 - the blurred square, moved by (7, 7).
        MaskCase{"inner shadow",
                 [] {
                     // Choke is cleared because the expected mask is only blurred, moved and
                     // inverted. Distance, angle and size stay at their defaults, so this case
                     // also fails if those stop giving the offset (7, 7) and sigma 4.
                     auto* s = new InnerShadow();
                     s->params.choke = 0;
                     return s;
                 },
                 [] { return cv::Mat(1.0 - moved(blurred(squareMat(kSquare), 4.0f), 7, 7)); },
                 cv::Rect(60, 115, 130, 20)},
        // Inner glow, range 100: 1 - the blurred square where the glow is produced.
        MaskCase{"inner glow",
                 [] {
                     // The band for this case ends 10 pixels outside the square on either side,
                     // because the formula is compared only near the shape and not across the
                     // empty rest of the layer.
                     auto* g = new InnerGlow();
                     g->params.size = 10;
                     g->params.range = 100;
                     return g;
                 },
                 [] { return cv::Mat(1.0 - blurred(squareMat(kSquare), 4.0f)); }, cv::Rect(60, 115, 120, 20)},
        // Satin: |a - b| of the square moved both ways by (18, 18), each blurred with sigma 10.
        MaskCase{"satin",
                 [] { return new Satin(); },
                 [] {
                     // Sigma 10 is where three boxes and a Gaussian part: the boxes' own formula.
                     cv::Mat s;
                     // The box formula runs in double precision and the result goes back to float,
                     // the type of the rendered transparency it is compared with.
                     squareMat(kSquare).convertTo(s, CV_64F);
                     cv::Mat d = cv::abs(threeBoxes(moved(s, 18, 18), 10.0f, 10.0f) - threeBoxes(moved(s, -18, -18), 10.0f, 10.0f));
                     d.convertTo(d, CV_32F);
                     return d;
                 },
                 cv::Rect(60, 110, 130, 20)},
        // A file's satin blurs past the panel's 250 (up to 300 from PSD): sigma 120, not 100.
        MaskCase{"satin size 300",
                 [] {
                     auto* s = new Satin();
                     // Distance 40 on the diagonal is 40 x 0.7071 = 28.3, rounded to the 28 used
                     // in the expected mask.
                     s->params.distance = 40;
                     s->params.size = 300;
                     return s;
                 },
                 [] {
                     cv::Mat s;
                     squareMat(kSquare).convertTo(s, CV_64F);
                     // With sigma 120 the blur is as wide as half the layer, so the zeros read
                     // from outside it count in every sample. The band therefore runs the full
                     // width, and both copies must be moved before they are blurred.
                     cv::Mat d = cv::abs(threeBoxes(moved(s, 28, 28), 120.0f, 120.0f) -
                                         threeBoxes(moved(s, -28, -28), 120.0f, 120.0f));
                     d.convertTo(d, CV_32F);
                     return d;
                 },
                 cv::Rect(0, 110, 240, 20)},
        MaskCase{"satin inverted",
                 [] {
                     // Distance 10 gives the offset (7, 7), and size 10 gives sigma 4, small
                     // enough for the Gaussian to stand in for the box formula of the other satin
                     // cases.
                     auto* s = new Satin();
                     s->params.invert = true;
                     s->params.distance = 10;
                     s->params.size = 10;
                     return s;
                 },
                 [] {
                     const cv::Mat s = squareMat(kSquare);
                     // Where the two moved copies agree, their difference is 0 and the inverted
                     // satin is full. That holds deep inside the square as well as far outside it.
                     return cv::Mat(1.0 - cv::abs(blurred(moved(s, 7, 7), 4.0f) - blurred(moved(s, -7, -7), 4.0f)));
                 },
                 cv::Rect(60, 110, 130, 20)}),
    [](const ::testing::TestParamInfo<MaskCase>& i) {
        // GoogleTest does not accept spaces in parameter names, so "outer glow range 50" becomes
        // "outer_glow_range_50". Names must still differ after this replacement, because
        // duplicates are rejected when the tests are registered.
        std::string n = i.param.name;
        // The cast to unsigned char matters: isalnum is undefined for negative values, which a
        // plain char can hold.
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// Size 0 applies no blur: each mask effect's transparency is exactly the moved (and for the
// inner ones inverted) shape, with a hard edge; a size above 0 keeps the blur's soft edge.
TEST(EffectEngines, SizeZeroIsTheHardShapeAndASizeBlursIt)
{
    // dx, dy and inverted describe the expected shape independently of the effect's own settings,
    // so the offset rounding is tested too.
    struct Case
    {
        const char* name;
        std::function<LayerEffect*(int size)> make;
        int dx, dy;
        bool inverted;
        int size;
    };
    // The inner lambda outlives the call that makes it, so it copies distance and angle; captured
    // references would dangle by the time the loop calls make.
    auto innerShadow = [](int distance, int angle) {
        return [=](int size) {
            auto* s = new InnerShadow();
            s->params.distance = distance;
            s->params.angle = angle;
            s->params.choke = 0;
            s->params.size = size;
            return static_cast<LayerEffect*>(s);
        };
    };
    auto outerGlow = [](int size) {
        auto* g = new OuterGlow();
        g->params.size = size;
        g->params.range = 100;
        return static_cast<LayerEffect*>(g);
    };
    auto innerGlow = [](int size) {
        auto* g = new InnerGlow();
        g->params.size = size;
        g->params.range = 100;
        return static_cast<LayerEffect*>(g);
    };
    // The offsets are (-cos(angle), sin(angle)) x distance, rounded. 15 at 135 degrees gives
    // (10.6, 10.6), so (11, 11); 12 at -30 degrees gives (-10.4, -6), so (-10, -6). The negative
    // case catches a sign error that the other two angles would hide.
    const Case cases[] = {
        {"inner shadow 135", innerShadow(15, 135), 11, 11, true, 0},
        {"inner shadow 90", innerShadow(9, 90), 0, 9, true, 0},
        {"inner shadow -30", innerShadow(12, -30), -10, -6, true, 0},
        {"inner shadow soft", innerShadow(15, 135), 11, 11, true, 10},
        {"outer glow", outerGlow, 0, 0, false, 0},
        {"outer glow soft", outerGlow, 0, 0, false, 10},
        {"inner glow", innerGlow, 0, 0, true, 0},
        {"inner glow soft", innerGlow, 0, 0, true, 10},
    };
    for (const Case& c : cases) {
        const LayerEffect::ptr_t fx(c.make(c.size));
        const Rendered r = render(*fx, squareAlpha(kSize, kSquare, ChannelF32), IRect(0, 0, kSize.width, kSize.height));
        cv::Mat want = moved(squareMat(kSquare), c.dx, c.dy);
        // The blur is skipped at size 0 rather than called with sigma 0, because OpenCV cannot
        // derive a kernel when both the size and sigma are 0.
        if (c.size > 0)
            want = blurred(want, c.size / 2.5f);
        // The inversion covers the whole layer, so an inner effect's expected mask is 1 outside
        // the shape as well; keeping it inside the layer is the compositor's work.
        if (c.inverted)
            want = 1.0 - want;
        const cv::Mat ours = alphaOf(r);
        double worst = 0;
        cv::minMaxLoc(cv::abs(ours - want), nullptr, &worst);
        // The largest single error is limited here, not an average, so one wrong pixel fails the
        // case. The soft limit of 0.02 leaves room for the engine's blur and OpenCV's Gaussian to
        // differ slightly; a hard shape has no such excuse.
        EXPECT_LE(worst, c.size > 0 ? 0.02 : 1e-6) << c.name;
        // Samples strictly between 0.05 and 0.95 can only come from a blurred edge. The count must
        // be 0 for a hard shape and above 0 for a soft one, which also catches a size that is
        // silently ignored.
        const int soft = cv::countNonZero((ours > 0.05f) & (ours < 0.95f));
        if (c.size > 0)
            EXPECT_GT(soft, 0) << c.name;
        else
            EXPECT_EQ(soft, 0) << c.name;
    }
}

TEST(EffectEngines, AreasGeometryAndDefaults)
{
    // The outer glow grows the area by its margin (9 for size 7), clipped to the layer.
    OuterGlow glow;
    // Growing (0, 0, 50, 50) by 9 gives (-9, -9, 59, 59), and the clip to the layer leaves (0, 0,
    // 59, 59).
    Rendered r = render(glow, squareAlpha(kSize, kSquare, ChannelF32), IRect(0, 0, 50, 50));
    EXPECT_EQ(r.area, IRect(0, 0, 59, 59));
    EXPECT_TRUE(glow.IsKnockedOut());
    // The grown area is clipped to the layer even where the area passed in reaches past it; one
    // more than the margin beyond the layer leaves nothing to draw.
    r = render(glow, squareAlpha(kSize, kSquare, ChannelF32), IRect(-5, -5, 10, 10));
    // The area grows before it is clipped: (-5, -5, 10, 10) becomes (-14, -14, 19, 19) and then
    // (0, 0, 19, 19). On the left the result is the layer's edge, not the passed edge minus the
    // margin.
    EXPECT_EQ(r.area, IRect(0, 0, 10 + 9, 10 + 9));
    // The area starts at x = 250, and 250 - 9 = 241 still lies right of the layer's edge at 240.
    // The shape touches that edge, so the empty result comes from the geometry and not from a lack
    // of anything to glow.
    r = render(glow, squareAlpha(kSize, IRect(200, 0, 240, 40), ChannelF32), IRect(240 + 10, 0, 260, 10));
    EXPECT_TRUE(r.area.isEmpty());
    EXPECT_EQ(cv::countNonZero(alphaOf(r)), 0);
    // Inner effects leave the area as it is.
    for (LayerEffect* e : std::initializer_list<LayerEffect*>{new InnerShadow(), new InnerGlow(), new Satin()}) {
        // The list holds raw pointers, so each one is handed to a ptr_t at once, which then
        // releases it at the end of the pass.
        const LayerEffect::ptr_t fx(e);
        r = render(*fx, squareAlpha(kSize, kSquare, ChannelF32), IRect(10, 10, 50, 50));
        EXPECT_EQ(r.area, IRect(10, 10, 50, 50)) << fx->metaObject()->className();
        ChannelRegions regions;
        regions.add(kRgba, IRect(100, 100, 110, 110));
        fx->AddAffectedRegion(IRect(0, 0, 240, 240), kRgba, regions);
        // The edit was recorded for colour and transparency together. Only the transparency part
        // must stay as it was; the test says nothing about how far the colour part spreads.
        EXPECT_EQ(regions.regionOf(ChannelMasks::ExtraIds).boundingRect(), IRect(100, 100, 110, 110))
            << "inner effects never add transparency";
        EXPECT_FALSE(fx->IsKnockedOut());
    }
    // Satin: distance 0 gives no satin; inverted, full satin.
    Satin s;
    // At distance 0 the two moved copies coincide, so their difference is 0 everywhere whatever
    // the blur. That is why the highest sample is checked here and, after inversion to 1 - 0, the
    // lowest one.
    s.params.distance = 0;
    r = render(s, squareAlpha(kSize, kSquare, ChannelF32), IRect(0, 0, 240, 240));
    double lo = 0, hi = 0;
    cv::minMaxLoc(alphaOf(r), &lo, &hi);
    EXPECT_EQ(hi, 0.0);
    s.params.invert = true;
    r = render(s, squareAlpha(kSize, kSquare, ChannelF32), IRect(0, 0, 240, 240));
    cv::minMaxLoc(alphaOf(r), &lo, &hi);
    EXPECT_FLOAT_EQ(float(lo), 1.0f);
    // Satin scales without clamping; damaged sizes still render.
    Satin::EffectParams sp;
    sp.distance = 2000;
    sp.scale(2.0f);
    EXPECT_EQ(sp.distance, 4000);
    Satin wild;
    // The extreme values reach the engine directly, without going through a panel or a load that
    // could limit them. INT_MIN is the harsh one, as it has no positive counterpart in an int.
    // Only the area is checked, since no reference exists for the samples.
    wild.params.size = INT_MAX;
    wild.params.distance = INT_MIN;
    r = render(wild, squareAlpha(ISize(64, 64), IRect(10, 10, 50, 50), ChannelU8), IRect(0, 0, 64, 64), 1.0f, ChannelU8);
    EXPECT_EQ(r.area, IRect(0, 0, 64, 64));
    // The inner shadow's defaults: offset (7, 7), margin 13.
    InnerShadow is;
    EXPECT_EQ(effectOffset(is.params.angle, is.params.distance), IPoint(7, 7));
    // The source is the drawn area moved back against the offset and then grown by the margin:
    // left 0 - 7 - 13 = -20, right 10 - 7 + 13 = 16. A source that is too small would cut the
    // shadow off at tile borders.
    EXPECT_EQ(is.GetSourceRect(IRect(0, 0, 10, 10), 1.0f), IRect(-7 - 13, -7 - 13, 10 - 7 + 13, 10 - 7 + 13));
    Satin sat;  // offset (-10, 10) for angle 45, distance 14; margin 17 for size 14
    sat.params.angle = 45;
    sat.params.distance = 14;
    sat.params.size = 14;
    // Satin reads from both moved copies, so the offset widens the source on both sides instead of
    // shifting it: 0 - 10 - 17 = -27 on the left and 10 + 10 + 17 = 37 on the right.
    EXPECT_EQ(sat.GetSourceRect(IRect(0, 0, 10, 10), 1.0f), IRect(-10 - 17, -10 - 17, 20 + 17, 20 + 17));
    InnerGlow ig;
    EXPECT_EQ(ig.GetSourceRect(IRect(0, 0, 10, 10), 1.0f), IRect(-9, -9, 19, 19));
    // At half scale the margin is 5, not 4: half of 9 must not be rounded down, or the blur would
    // read too few pixels.
    EXPECT_EQ(ig.GetSourceRect(IRect(0, 0, 10, 10), 0.5f), IRect(-5, -5, 15, 15));
    // A fully opaque layer filling its rectangle glows along the border (outside reads as empty).
    InnerGlow border;
    border.params.range = 100;
    r = render(border, squareAlpha(kSize, IRect(0, 0, 240, 240), ChannelF32), IRect(0, 0, 240, 240));
    // Both variables start at values that fail the checks below, so a read that delivers nothing
    // cannot pass.
    float edge = 0, middle = 1;
    getData(*r.plane.channel(ChannelIds::Alpha), IRect(0, 120, 1, 121), &edge, 4);
    getData(*r.plane.channel(ChannelIds::Alpha), IRect(120, 120, 121, 121), &middle, 4);
    // For a pixel at the border a little under half of the blur's weight falls outside the layer
    // and counts as empty, so the inverted mask is well above 0.3. The middle is 120 pixels from
    // any border and gets none.
    EXPECT_GT(edge, 0.3f);
    EXPECT_EQ(middle, 0.0f);
}

TEST(EffectEngines, ColorOverlayFillsTheChangedChannels)
{
    ColorOverlay fx;
    fx.params.colour = ColorExchange(QColor(10, 200, 30));
    PixelPlane out(kRgba, ChannelU8, ISize(64, 64));
    std::atomic<int> cancel{0};
    Orvex::Document::BufferMgr buffers;
    const DataChannel alpha = squareAlpha(ISize(64, 64), IRect(0, 0, 64, 64), ChannelU8);
    // Colour bits only: the colour channels over the area, transparency untouched.
    ChannelRegions colours;
    // The mask 0x1c has the colour bits without the transparency bit 0x2000, and the region is
    // smaller than the area, so both limits of the fill are tested in one call.
    colours.add(0x1cu, IRect(0, 0, 32, 32));
    IRect area(0, 0, 64, 64);
    fx.Apply(colours, alpha, 1.0f, out, area, cancel, buffers);
    // The start values differ from the expected ones (0 against 200, 7 against 0), so each check
    // depends on what was read from the plane.
    uint8_t g = 0, a = 7, outside = 7;
    getData(*out.channel(ChannelIds::Green), IRect(5, 5, 6, 6), &g, 1);
    getData(*out.channel(ChannelIds::Alpha), IRect(5, 5, 6, 6), &a, 1);
    getData(*out.channel(ChannelIds::Green), IRect(40, 40, 41, 41), &outside, 1);
    EXPECT_EQ(g, 200);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(outside, 0);
    // With the transparency bit the transparency is filled too, clipped to the area.
    ChannelRegions all;
    all.add(kRgba, IRect(0, 0, 64, 64));
    // This time the area is the narrower one. The fill covers only what lies in both: x = 5 gets
    // 255, while x = 20 is inside the change but outside the area and keeps 0.
    area = IRect(0, 0, 16, 64);
    fx.Apply(all, alpha, 1.0f, out, area, cancel, buffers);
    getData(*out.channel(ChannelIds::Alpha), IRect(5, 5, 6, 6), &a, 1);
    getData(*out.channel(ChannelIds::Alpha), IRect(20, 5, 21, 6), &outside, 1);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(outside, 0);
    // An empty area or record leaves the plane alone; Disabled does not take part in equality.
    PixelPlane untouched(kRgba, ChannelU8, ISize(8, 8));
    IRect none;
    fx.Apply(all, alpha, 1.0f, untouched, none, cancel, buffers);
    IRect some(0, 0, 8, 8);
    fx.Apply(ChannelRegions(), alpha, 1.0f, untouched, some, cancel, buffers);
    // g still holds 200 from the earlier read, so the check for 0 after this call relies on the
    // uniform value being written to it.
    EXPECT_TRUE(untouched.channel(ChannelIds::Green)->isUniformAll(&g));
    EXPECT_EQ(g, 0);
    ColorOverlay other(fx);
    other.SetDisabled(true);
    EXPECT_TRUE(other.IsEqual(fx));
}

namespace {

// sRGB to CIE XYZ adapted to D50 (Bradford), as profiles carry it.
cv::Vec3d xyzD50(const QColor& c)
{
    // This is the sRGB transfer curve, with its straight part near black. The matrix below applies
    // only to linear light, so the samples must pass through here first.
    const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double r = lin(c.redF()), g = lin(c.greenF()), b = lin(c.blueF());
    return {0.4360747 * r + 0.3850649 * g + 0.1430804 * b, 0.2225045 * r + 0.7168786 * g + 0.0606169 * b,
            0.0139322 * r + 0.0971045 * g + 0.7141733 * b};
}

// The colour in the unit samples of a grey (gamma 2.2) or Lab (L / 100, (a + 128) / 255) plane.
std::vector<double> inModel(const QColor& c, uint32_t colours)
{
    const cv::Vec3d xyz = xyzD50(c);
    // Grey depends on luminance alone. Pure red has Y = 0.2225, and 0.2225 to the power 1 / 2.2 is
    // about 0.505, half grey rather than the 1/3 a plain average would give.
    if (colours == 0x2u)
        return {std::pow(xyz[1], 1 / 2.2)};
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    // Dividing by the D50 white makes white come out as 1 in all three terms. It then gives L = 1
    // and a = b = 128 / 255, the neutral point of the encoding. The rows of the matrix in xyzD50
    // add up to the same white, so the two must be changed together.
    const double fx = f(xyz[0] / 0.9642), fy = f(xyz[1]), fz = f(xyz[2] / 0.8249);
    return {(116 * fy - 16) / 100, (500 * (fx - fy) + 128) / 255, (200 * (fy - fz) + 128) / 255};
}

} // namespace

// The overlay's colour lands in the plane's own colour model: grey by its luminance, Lab by the
// CIE formulas, in every sample type.
TEST(EffectEngines, ColorOverlayTakesThePlanesColourModel)
{
    // 0x2 is the grey colour bit and 0xe00 the three Lab bits; the transparency bit 0x2000 is
    // added where the plane and its changes are made.
    for (uint32_t colours : {0x2u, 0xe00u})
        for (int type : {ChannelU8, ChannelU16, ChannelF32})
            for (const QColor& c : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(200, 150, 40),
                                    QColor(255, 255, 255)}) {
                SCOPED_TRACE("colours " + std::to_string(colours) + ", type " + std::to_string(type) + ", " +
                             c.name().toStdString());
                ColorOverlay fx;
                fx.params.colour = ColorExchange(c);
                const DataChannel alpha = squareAlpha(ISize(8, 8), IRect(0, 0, 8, 8), type);
                PixelPlane plane(colours | 0x2000u, type, alpha.size());
                ChannelRegions changes;
                changes.add(colours | 0x2000u, alpha.rect());
                std::atomic<int> cancel{0};
                Orvex::Document::BufferMgr buffers;
                IRect area = alpha.rect();
                fx.Apply(changes, alpha, 1.0f, plane, area, cancel, buffers);
                const std::vector<double> want = inModel(c, colours);
                size_t k = 0;
                // The iterator gets the colour bits without transparency, and k counts along with
                // it, so inModel must return its values in channel order: L, a, b. One sample is
                // enough because the overlay fills the area evenly. The tolerance is two 8-bit
                // steps for every sample type.
                for (ChannelIdIterator it(colours); !it.atEnd(); ++it, ++k)
                    EXPECT_NEAR(unitMat(*plane.channel(*it)).at<float>(3, 3), want[k], 2.0 / 255) << "channel " << *it;
            }
}

TEST(EffectEngines, BadInputOnEveryEngine)
{
    const std::vector<std::function<LayerEffect*()>> makers = {
        [] { return new OuterGlow(); }, [] { return new InnerShadow(); }, [] { return new InnerGlow(); },
        [] { return new Satin(); }, [] { return new ColorOverlay(); }};
    // NaN fills all but a 20 x 20 opaque square, so a blur that reads beyond the square would
    // carry NaN into good samples.
    cv::Mat nan(64, 64, CV_32F, cv::Scalar(std::nanf("")));
    nan(cv::Rect(20, 20, 20, 20)) = 1.0f;
    for (const auto& make : makers) {
        const LayerEffect::ptr_t fx(make());
        const char* name = fx->metaObject()->className();
        Rendered r = render(*fx, squareAlpha(ISize(1, 1), IRect(0, 0, 1, 1), ChannelU8), IRect(0, 0, 1, 1), 1.0f,
                            ChannelU8);
        EXPECT_EQ(r.area, IRect(0, 0, 1, 1)) << name;
        // The layer is far wider than it is high, and the area is its last 64 columns. This tests
        // large x positions together with a blur taller than the layer's 4 rows.
        r = render(*fx, squareAlpha(ISize(30000, 4), IRect(29990, 0, 30000, 4), ChannelU16),
                   IRect(29936, 0, 30000, 4), 1.0f, ChannelU16);
        EXPECT_FALSE(r.area.isEmpty()) << name;
        r = render(*fx, channelOf(nan), IRect(0, 0, 64, 64));
        const cv::Mat a = alphaOf(r);
        // NaN is the only value not equal to itself, so this comparison marks exactly the NaN
        // samples.
        EXPECT_EQ(cv::countNonZero(a != a), 0) << name;
        // An empty area has to stay empty even for the outer glow, which otherwise grows its area
        // by a margin and would turn nothing into a small rectangle.
        r = render(*fx, squareAlpha(ISize(64, 64), IRect(0, 0, 64, 64), ChannelU8), IRect(), 1.0f, ChannelU8);
        EXPECT_TRUE(r.area.isEmpty()) << name;
    }
}

// ---- Settings and payloads

struct StoredCase
{
    const char* group;
    std::function<LayerEffect*()> edited;  // an effect with every value off its default
    std::function<LayerEffect*()> fresh;
    // Each pair handles one effect's native payload. The readers take the effect by reference and
    // fill an existing one, so the test hands them a fresh effect with default values.
    void (*read)(FileFormat::BaseReadWrite&, LayerEffect&, int);
    qint64 (*write)(FileFormat::BaseReadWrite&, const LayerEffect&);
};

class EffectStorage : public ::testing::TestWithParam<StoredCase>
{
};

TEST_P(EffectStorage, SettingsAndPayloadRoundTrip)
{
    const StoredCase& c = GetParam();
    const LayerEffect::ptr_t fx(c.edited());
    // IsEqual ignores the disabled state, so the test checks that state on its own, once as the
    // stored value and once after loading.
    fx->SetDisabled(true);
    const LayerEffect::ptr_t plain(c.fresh());
    // Without a real difference from the defaults, a load that did nothing would pass the round
    // trip. The next check shows that two fresh effects are equal, so the difference comes from
    // the edited values.
    EXPECT_FALSE(fx->IsEqual(*plain)) << c.group;
    EXPECT_TRUE(plain->IsEqual(*LayerEffect::ptr_t(c.fresh()))) << c.group;

    SettingsMap store;
    {
        SettingsGroupRW g(&store, "E");
        fx->SaveSettings(g);
    }
    EXPECT_TRUE(store.value(QString("E/%1/Disabled").arg(c.group)).toBool());
    const LayerEffect::ptr_t back(c.fresh());
    back->LoadSettings(SettingsGroupRO(&store, "E"));
    EXPECT_TRUE(back->IsEqual(*fx)) << c.group;
    EXPECT_TRUE(back->IsDisabled());
    // An empty group gives the defaults.
    const LayerEffect::ptr_t empty(c.fresh());
    // Loading from a group with no keys must neither fail nor leave values unset; each missing key
    // falls back to its default.
    SettingsMap none;
    empty->LoadSettings(SettingsGroupRO(&none, "E"));
    EXPECT_TRUE(empty->IsEqual(*plain)) << c.group;

    QByteArray bytes;
    {
        // This buffer lives only in the inner scope, so writing has ended before the same bytes
        // are opened for reading below.
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        FileFormat::BaseReadWrite w(&b, FileFormat::BaseReadWrite::LittleEndianMark);
        c.write(w, *fx);
    }
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    FileFormat::BaseReadWrite parent(&b, FileFormat::BaseReadWrite::LittleEndianMark);
    // The block spans exactly the bytes written, so a reader that expects more than its writer
    // produced runs past the block's end instead of into other data.
    FileFormat::BlockFileStruct block(parent, 0, bytes.size());
    const LayerEffect::ptr_t read(c.fresh());
    c.read(block, *read, 2);
    EXPECT_TRUE(read->IsEqual(*fx)) << c.group;
}

INSTANTIATE_TEST_SUITE_P(
    Effects, EffectStorage,
    ::testing::Values(
        StoredCase{"OuterGlow",
                   [] {
                       auto* e = new OuterGlow();
                       e->params.spread = 20;
                       e->params.range = 70;
                       e->params.size = 30;
                       e->params.colour = ColorExchange(QColor(1, 2, 3));
                       e->params.contour.loadPreset(6);
                       return e;
                   },
                   [] { return new OuterGlow(); }, Payloads::readOuterGlow, Payloads::writeOuterGlow},
        StoredCase{"InnerGlow",
                   [] {
                       auto* e = new InnerGlow();
                       e->params.choke = 20;
                       e->params.range = 70;
                       e->params.size = 30;
                       e->params.contour.loadPreset(3);
                       return e;
                   },
                   [] { return new InnerGlow(); }, Payloads::readInnerGlow, Payloads::writeInnerGlow},
        StoredCase{"InnerShadow",
                   [] {
                       auto* e = new InnerShadow();
                       e->params.choke = 20;
                       e->params.distance = 40;
                       e->params.angle = 30;
                       e->params.size = 30;
                       e->params.contour.loadPreset(9);
                       return e;
                   },
                   [] { return new InnerShadow(); }, Payloads::readInnerShadow, Payloads::writeInnerShadow},
        StoredCase{"Satin",
                   [] {
                       auto* e = new Satin();
                       e->params.invert = true;
                       e->params.distance = 40;
                       e->params.angle = 30;
                       e->params.size = 30;
                       e->params.contour.loadPreset(10);
                       return e;
                   },
                   [] { return new Satin(); }, Payloads::readSatin, Payloads::writeSatin},
        StoredCase{"ColorOverlay",
                   [] {
                       auto* e = new ColorOverlay();
                       e->params.colour = ColorExchange(QColor(0, 0, 255));
                       // The opacity belongs to the combiner and not to the record's own values,
                       // so this case also sends a changed combiner through both formats.
                       e->params.combiner->SetOpacity(0.5f);
                       return e;
                   },
                   [] { return new ColorOverlay(); }, Payloads::readColorOverlay, Payloads::writeColorOverlay}),
    [](const ::testing::TestParamInfo<StoredCase>& i) { return std::string(i.param.group); });

// The stored keys of each record as its header lists them, and every one of them read back:
// a stored value changed under any one key gives a record that differs.
TEST(EffectStorage, EachRecordKeepsItsKeysAndReadsEveryOne)
{
    // The key names are written out here on purpose. Renaming a key in an effect's save and load
    // together would still pass the round trip above but would lose the values in settings already
    // stored.
    struct Case
    {
        const char* group;
        std::function<LayerEffect*()> make;
        QStringList own;  // besides "Disabled", the combiner's items and the contour's
    } const cases[] = {
        {"DropShadow", [] { return new DropShadow(); }, {"OverlayColor", "Distance", "Angle", "Spread", "Size", "LayerKnocks"}},
        {"InnerShadow", [] { return new InnerShadow(); }, {"OverlayColor", "Distance", "Angle", "Choke", "Size"}},
        {"Satin", [] { return new Satin(); }, {"OverlayColor", "Distance", "Angle", "Size", "Invert"}},
        {"OuterGlow", [] { return new OuterGlow(); }, {"GlowColor", "Range", "Spread", "Size"}},
        {"InnerGlow", [] { return new InnerGlow(); }, {"GlowColor", "Range", "Choke", "Size"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const LayerEffect::ptr_t fx(c.make());
        SettingsMap store;
        {
            SettingsGroupRW g(&store, "E");
            fx->SaveSettings(g);
        }
        const SettingsGroupRO group(&store, QString("E/%1").arg(c.group));
        const QStringList keys = group.childKeys();
        EXPECT_TRUE(keys.contains("Disabled"));
        for (const QString& key : c.own) {
            SCOPED_TRACE(qPrintable(key));
            // A value is a key and a colour is a group of its own, so either form counts as
            // present. The assertion stops the test here, because the steps below need the key to
            // exist.
            ASSERT_TRUE(keys.contains(key) || group.childGroups().contains(key));
            if (group.childGroups().contains(key))
                continue;  // the colour's record
            SettingsMap changed;
            // The whole store is copied afresh for each key, so exactly one value differs and a
            // failure points to that key.
            for (const QString& k : store.allKeys())
                changed.setValue(k, store.value(k));
            const QString full = QString("E/%1/%2").arg(c.group, key);
            const QVariant was = store.value(full);
            // The new value always differs from the stored one: a bool is flipped, a number
            // becomes 60, and a stored 60 becomes 61. Both numbers lie within 1 to 100, so Range
            // is not replaced by 100 on loading.
            changed.setValue(full, was.type() == QVariant::Bool ? QVariant(!was.toBool()) : QVariant(was.toInt() == 60 ? 61 : 60));
            const LayerEffect::ptr_t back(c.make());
            back->LoadSettings(SettingsGroupRO(&changed, "E"));
            // A key that loading ignores would keep its default, which is also what was saved, and
            // the two records would then be equal.
            EXPECT_FALSE(back->IsEqual(*fx));
        }
    }
}

TEST(EffectStorage, RangeOutsideOneToHundredLoadsAsHundred)
{
    // Values out of range are not moved to the nearest limit: 0 and -3 load as 100, not as 1. 101
    // tests the first value above the range.
    for (int stored : {0, 150, -3, 101}) {
        SettingsMap store;
        store.setValue("E/OuterGlow/Range", stored);
        store.setValue("E/InnerGlow/Range", stored);
        OuterGlow o;
        InnerGlow i;
        o.LoadSettings(SettingsGroupRO(&store, "E"));
        i.LoadSettings(SettingsGroupRO(&store, "E"));
        EXPECT_EQ(o.params.range, 100) << stored;
        EXPECT_EQ(i.params.range, 100) << stored;
    }
}

// ---- Drawing by the scene graph

namespace {

using namespace SceneTest;

// The effect plane laid on as a layer: under the layer for outer effects, clipped to it for
// inner ones (the compositor keeps inner effects inside the layer's shape).
void expectCompositeEqualsLayers(LayerEffect* effect, int mode, float opacity)
{
    // The function takes over the effect it is given. Mode and opacity are not set on the effect;
    // they go only to the layer that stands in for it, so callers must pass the values the
    // effect's own combiner has by default.
    const LayerEffect::ptr_t fx(effect);
    const int side = 192;
    const IRect sq(40, 40, 130, 120);
    DocumentData::ptr_t with = newDocument(side, side, 0x1c, ChannelU8);
    add(with, squareLayer(side, IRect(0, 0, side, side), 250, 240, 230));
    RasterLayer::ptr_t top = squareLayer(side, sq, 20, 60, 200);
    top->InsertEffect(fx, -1);
    add(with, top);

    DocumentData::ptr_t plain = newDocument(side, side, 0x1c, ChannelU8);
    add(plain, squareLayer(side, IRect(0, 0, side, side), 250, 240, 230));
    // The engine runs once over the whole layer at scale 1, from the same transparency the scene
    // graph sees. Drawing by the graph in pieces must therefore give the same samples as one
    // single run.
    const Rendered r = render(*fx, *top->GetPixelPlane().channel(ChannelIds::Alpha), IRect(0, 0, side, side), 1.0f,
                              ChannelU8);
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(PixelPlane::ptr_t(new PixelPlane(r.plane)));
    layer->SetChannels(kRgba);
    layer->SetCombiner(blend(mode, opacity));
    layer->CalcBounds(nullptr);
    const bool inner = fx->GetEffectKind() == 1;
    if (!inner)
        add(plain, layer);
    // The order of adding is the stacking order. An outer effect has already gone in below this
    // layer; an inner one follows above it and is clipped to it, so it cannot show outside the
    // square.
    add(plain, squareLayer(side, sq, 20, 60, 200));
    if (inner) {
        layer->SetFlags(layer->GetFlags() | Layer::FlagClipped);
        add(plain, layer);
    }
    // A and B are references to what each graph returns, so each document gets a graph of its own
    // and both stay alive until the comparison is done.
    Graph a, b;
    const PixelPlane& A = a.run(with);
    const PixelPlane& B = b.run(plain);
    std::string where;
    EXPECT_TRUE(samePixels(A, B, kRgba, &where)) << fx->metaObject()->className() << ": " << where;
    // This runs only after the exact comparison has failed, so it cannot turn a failure into a
    // pass. It adds a second opinion by comparing the effect's composite with a reference made
    // from the plain document.
    if (!samePixels(A, B, kRgba)) {
        EXPECT_EQ(compareWithReference(A, *plain, 1.0), "") << fx->metaObject()->className();
    }
}

} // namespace

TEST(EffectComposite, EachEffectCompositesToItsEngineOutput)
{
    DocTest::ensureApp();
    // Each mode and opacity repeats the default blending of its effect, so a changed default shows
    // up here as a composite that differs.
    expectCompositeEqualsLayers(new OuterGlow(), ModeNormal, 0.35f);
    expectCompositeEqualsLayers(new ColorOverlay(), ModeNormal, 1.0f);
    expectCompositeEqualsLayers(new InnerShadow(), ModeMultiply, 0.5f);
    expectCompositeEqualsLayers(new Satin(), ModeNormal, 0.6f);
    expectCompositeEqualsLayers(new InnerGlow(), ModeNormal, 0.35f);
}
