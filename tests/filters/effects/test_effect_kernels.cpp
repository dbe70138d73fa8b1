// The kernels under the layer effects: the Gaussian blur of float and 16-bit channels against
// OpenCV, the contour record and its table, and the mask helpers (margin, spread and choke,
// contour mapping with range and noise) against the formulas they implement.

#include "effect_test_support.h"

#include "document_test_support.h"

#include "algorithms/blur/GaussianBlur.h"
#include "filters/effects/EffectContour.h"
#include "filters/effects/EffectMask.h"
#include "foundation/SettingsMap.h"
#include "foundation/SettingsGroup.h"
#include "storage/ChannelType.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QComboBox>
#include <QStringList>

#include <cmath>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using EffectTest::blobs;
using EffectTest::channelOf;
using EffectTest::matOf;
using EffectTest::psnr;
using EffectTest::threeBoxes;

namespace {

// Reference blur. The kernel reaches ceil(4 * sigma) samples each way, so 2.5 gives 2 * 10 + 1 =
// 21 weights. A sigma of 0 gives one weight, which leaves that axis unchanged; the floor of 1e-3
// hands OpenCV a positive sigma, since it derives its own value from a sigma of 0.
cv::Mat cvBlur(const cv::Mat& m, float sx, float sy)
{
    cv::Mat out;
    const auto k = [](float s) { return s > 0 ? 2 * int(std::ceil(4 * s)) + 1 : 1; };
    cv::GaussianBlur(m, out, cv::Size(k(sx), k(sy)), std::max(sx, 1e-3f), std::max(sy, 1e-3f), cv::BORDER_REPLICATE);
    return out;
}

} // namespace

// ---- Blur of float and 16-bit channels

struct BlurCase
{
    int width, height;
    // In pixels; 0 leaves that axis unblurred.
    float sx, sy;
    // CV_32F or CV_16U; picks the sample type of both channels and the scale that brings samples
    // back to 0..1.
    int depth;
};

// Fixture for the TEST_P cases only. The plain TESTs of the same suite name don't use it; the
// instantiated ones run under Sigmas/EffectBlur.
class EffectBlur : public ::testing::TestWithParam<BlurCase>
{
};

// Checks each case twice: loosely (45 dB) against a true Gaussian on the inner part, and tightly
// (90 dB) against the three-box formula over the whole image, borders included.
TEST_P(EffectBlur, MatchesOpenCvGaussian)
{
    const BlurCase c = GetParam();
    cv::Mat src = blobs(c.width, c.height, 7u + unsigned(c.width));
    // The scale 65535 maps the float range 0..1 to the full 16-bit range.
    if (c.depth == CV_16U)
        src.convertTo(src, CV_16U, 65535.0);
    DataChannel s = channelOf(src), d(s.size(), s.type());
    ASSERT_TRUE(gaussianBlur(s, d, c.sx, c.sy, s.rect(), s.rect(), nullptr, true));
    const cv::Mat ours = matOf(d), ref = cvBlur(src, c.sx, c.sy);
    // Away from the borders the blur is OpenCV's Gaussian; near them each box pass repeats its
    // own end samples, which the three-box formula written here does too.
    const int bx = std::min(c.width / 3, int(3 * c.sx)), by = std::min(c.height / 3, int(3 * c.sy));
    // At most a third is cut from each side, so the rectangle can't become empty. For 200 x 333
    // with sigma 20 the cuts are min(66, 60) and min(111, 60), leaving 80 x 213; for 1 x 1 they
    // are 0 and the single pixel is compared.
    const cv::Rect inner(bx, by, c.width - 2 * bx, c.height - 2 * by);
    EXPECT_GE(psnr(ours(inner), ref(inner)), 45.0) << "sigma " << c.sx << "," << c.sy << " size " << c.width << "x"
                                                   << c.height;
    // Both sides go to double in 0..1, so the 90 dB limit means the same for float and 16-bit
    // cases.
    cv::Mat unitSrc;
    src.convertTo(unitSrc, CV_64F, c.depth == CV_16U ? 1.0 / 65535.0 : 1.0);
    cv::Mat formula = threeBoxes(unitSrc, c.sx, c.sy), unitOurs;
    ours.convertTo(unitOurs, CV_64F, c.depth == CV_16U ? 1.0 / 65535.0 : 1.0);
    // The blur limits its output to 0..1, so the formula has to be limited too before the two are
    // compared.
    formula = cv::min(cv::max(formula, 0.0), 1.0);
    EXPECT_GE(psnr(unitOurs, formula), 90.0);
}

// Besides plain sigmas the list holds sizes that differ per axis, a zero sigma on one axis,
// unequal sigmas, and a single pixel that is far smaller than its blur window.
INSTANTIATE_TEST_SUITE_P(Sigmas, EffectBlur,
                         ::testing::Values(BlurCase{300, 200, 1.0f, 1.0f, CV_32F}, BlurCase{300, 200, 2.5f, 2.5f, CV_32F},
                                           BlurCase{257, 130, 7.6f, 7.6f, CV_32F}, BlurCase{200, 333, 20.0f, 20.0f, CV_32F},
                                           BlurCase{300, 200, 0.0f, 3.0f, CV_32F}, BlurCase{64, 64, 4.0f, 1.5f, CV_32F},
                                           BlurCase{1, 1, 3.0f, 3.0f, CV_32F}, BlurCase{300, 200, 2.5f, 2.5f, CV_16U},
                                           BlurCase{190, 70, 7.6f, 7.6f, CV_16U}, BlurCase{70, 190, 0.0f, 5.0f, CV_16U}));

TEST(EffectBlur, UniformStaysSharedAndPartialOutputLeavesTheRest)
{
    DataChannel u(ISize(300, 300), ChannelF32);
    const float half = 0.5f;
    u.fillRect(u.rect(), &half);
    // Source and destination are the same channel, so this also covers blurring in place.
    ASSERT_TRUE(gaussianBlur(u, u, 6.0f, 6.0f, u.rect(), u.rect(), nullptr, true));
    for (int n = 0; n < u.tileCount(); ++n)
        EXPECT_TRUE(u.isTileUniform(n));
    // Uniform tiles could still hold different values from one another; this checks that the whole
    // channel has one value and that it is still 0.5.
    float v = 0;
    EXPECT_TRUE(u.isUniformAll(&v));
    EXPECT_FLOAT_EQ(v, 0.5f);

    // Only the output rectangle is written; the source is read around it.
    const cv::Mat src = blobs(200, 150, 3);
    DataChannel s = channelOf(src), d(s.size(), ChannelF32);
    // Left, top, right, bottom, with right and bottom exclusive: 80 x 70 samples.
    const IRect out(40, 30, 120, 100);
    ASSERT_TRUE(gaussianBlur(s, d, 3.0f, 3.0f, out, s.rect(), nullptr, true));
    // The reference blurs the full source. A match at the edges of the output rectangle therefore
    // needs source samples from outside that rectangle, not repeated edge samples.
    const cv::Mat ours = matOf(d), ref = cvBlur(src, 3.0f, 3.0f);
    const cv::Rect roi(out.left, out.top, out.width(), out.height());
    EXPECT_GE(psnr(ours(roi), ref(roi)), 45.0);
    // Rows 0 to 29 lie above the output rectangle. The check relies on a new channel reading as
    // zero, so a nonzero sample there means the blur wrote too far.
    EXPECT_EQ(cv::countNonZero(ours(cv::Rect(0, 0, 200, 30))), 0);
}

TEST(EffectBlur, ClampsFloatsAndRefusesMixedTypes)
{
    // Blurring a constant 3.0 would give 3.0 again, so a maximum of 1.0 can only come from the
    // limit to 0..1.
    cv::Mat big(80, 80, CV_32F, cv::Scalar(3.0f));
    DataChannel s = channelOf(big), d(s.size(), ChannelF32), b(s.size(), ChannelU16);
    ASSERT_TRUE(gaussianBlur(s, d, 2.0f, 2.0f, s.rect(), s.rect(), nullptr, true));
    double lo = 0, hi = 0;
    cv::minMaxLoc(matOf(d), &lo, &hi);
    EXPECT_FLOAT_EQ(float(hi), 1.0f);
    // Float source and 16-bit destination: the blur reports failure instead of converting.
    EXPECT_FALSE(gaussianBlur(s, b, 2.0f, 2.0f, s.rect(), s.rect(), nullptr, true));
}

// Edge cases of the channel blur for each sample type, against what a Gaussian of replicated
// borders must give: zero sigmas copy, a zero sigma leaves that axis alone, a uniform channel
// stays uniform and shared, data constant along an axis stays so up to the channel border.
TEST(EffectBlur, AxesBordersAndUniformChannelsForEachSampleType)
{
    for (int type : {ChannelU8, ChannelU16, ChannelF32}) {
        SCOPED_TRACE(type);
        // Full scale of the sample type, so the tolerances below can be written as fractions of
        // it.
        const double full = type == ChannelU8 ? 255.0 : type == ChannelU16 ? 65535.0 : 1.0;
        // Varies along x only: a ramp with a step.
        cv::Mat ramp(130, 150, CV_32F);
        // The ramp climbs from 0.2 to 0.476 at x = 69, then jumps to 0.9 at x = 70. The columns
        // are constant, so a vertical blur has nothing to change.
        for (int x = 0; x < ramp.cols; ++x)
            ramp.col(x).setTo(x < 70 ? 0.2f + 0.004f * float(x) : 0.9f);
        const DataChannel src(channelOf(ramp), type);
        const cv::Mat srcMat = matOf(src);

        // One new channel for blurring into, and one converted copy for blurring in place.
        DataChannel copy(src.size(), type), same(src, type);
        // The negative sigma has to count as zero, not as an error.
        ASSERT_TRUE(gaussianBlur(src, copy, 0.0f, -1.0f, src.rect(), src.rect(), nullptr, true));
        EXPECT_EQ(cv::norm(matOf(copy), srcMat, cv::NORM_INF), 0.0) << "zero sigmas copy";
        ASSERT_TRUE(gaussianBlur(same, same, 0.0f, 0.0f, same.rect(), same.rect(), nullptr, true));
        EXPECT_EQ(cv::norm(matOf(same), srcMat, cv::NORM_INF), 0.0);

        DataChannel vertical(src.size(), type);
        ASSERT_TRUE(gaussianBlur(src, vertical, 0.0f, 2.0f, src.rect(), src.rect(), nullptr, true));
        // The tolerance is below one step for integer samples (0.00255 of 255, 0.65535 of 65535),
        // so 8-bit and 16-bit results must match exactly; only float has slack.
        EXPECT_LE(cv::norm(matOf(vertical), srcMat, cv::NORM_INF), 1e-5 * full) << "sigma (0, 2) is vertical only";

        // Blurred along x, every row is the same: the top and bottom borders repeat, nothing fades.
        DataChannel both(src.size(), type);
        ASSERT_TRUE(gaussianBlur(src, both, 3.0f, 3.0f, src.rect(), src.rect(), nullptr, true));
        const cv::Mat b = matOf(both);
        // Rows 0 and 129 are the channel's borders. Had the blur mixed in zeros from outside, they
        // would be darker than row 65.
        for (int y : {0, 1, 64, 128, 129})
            EXPECT_LE(cv::norm(b.row(y), b.row(65), cv::NORM_INF), 1e-5 * full) << y;
        // Without this a blur that merely copied its source would pass the row comparison above.
        EXPECT_GT(cv::norm(b.row(65), srcMat.row(65), cv::NORM_INF), 0.01 * full) << "the step is blurred";

        // A uniform channel comes out as shared uniform tiles of its value.
        cv::Mat flat(200, 260, CV_32F, cv::Scalar(40000.0f / 65535.0f));
        DataChannel u(channelOf(flat), type), out(u.size(), type);
        ASSERT_TRUE(gaussianBlur(u, out, 5.0f, 5.0f, u.rect(), u.rect(), nullptr, true));
        for (int n = 0; n < out.tileCount(); ++n)
            EXPECT_TRUE(out.isTileUniform(n)) << n;
        // Compared with the converted channel, not with 40000 / 65535 itself, so rounding to 8
        // bits doesn't count as an error.
        EXPECT_EQ(cv::norm(matOf(out), matOf(u), cv::NORM_INF), 0.0);
    }
}

// ---- Contours

TEST(EffectContourRecord, PresetsNamesAndEquality)
{
    EffectContour c;
    EXPECT_EQ(c.name, "Linear");
    EXPECT_TRUE(c.isLinear());
    struct Name
    {
        QString name;
        int index;
    };
    // Matching is case sensitive. When the name holds '=', the part after the first one and before
    // the next counts: "x=Cone=y" reads as Cone, while "Gaussian=" leaves an empty part and gives
    // -1.
    for (const Name& n : {Name{"Gaussian", 5}, Name{"gaussian", -1}, Name{"abc=Gaussian", 5}, Name{"Gaussian=", -1},
                          Name{"Custom", -1}, Name{"Sawtooth 1", 11}, Name{"x=Cone=y", 1}})
        EXPECT_EQ(contourPresetIndex(n.name), n.index) << n.name.toStdString();
    // Presets run from 0 to 11; an index on either side of that gives "Custom".
    EXPECT_EQ(contourPresetName(12), "Custom");
    EXPECT_EQ(contourPresetName(-1), "Custom");
    // Loading an index out of range leaves the record as it was, so the name is still that of the
    // default contour.
    c.loadPreset(12);
    EXPECT_EQ(c.name, "Linear");
    c.loadPreset(3);
    EXPECT_TRUE(c.hasCorners());
    // Marking this one point smooth is enough to make preset 3 free of corners.
    c.smooth[1] = 1;
    EXPECT_FALSE(c.hasCorners());
    c.loadPreset(11);
    EXPECT_TRUE(c.hasCorners());

    EffectContour a, b;
    b.antialias = true;
    EXPECT_NE(a, b);
    // NaN differs from itself, so a record holding one is unequal even to its own copy. Code that
    // detects changes by comparing records would see a change each time.
    a.points[0].x = std::nanf("");
    const EffectContour copy = a;
    EXPECT_NE(a, copy);

    EffectContour l;
    // Linear is judged by the shape, not by the name or the number of points: a middle point on
    // the diagonal keeps it, and moving that point by 0.01 ends it.
    l.points = {{0, 0}, {0.3f, 0.3f}, {1, 1}};
    l.smooth = {1, 1, 1};
    EXPECT_TRUE(l.isLinear());
    l.points[1].y = 0.31f;
    EXPECT_FALSE(l.isLinear());
    // A single point counts as linear even when it lies off the diagonal.
    l.points = {{0.5f, 0.2f}};
    l.smooth = {1};
    EXPECT_TRUE(l.isLinear());

    // A QComboBox is a widget, and Qt needs an application object before one is created.
    DocTest::ensureApp();
    QComboBox box;
    fillContourCombo(box);
    ASSERT_EQ(box.count(), 14);
    EXPECT_EQ(box.itemData(0).toInt(), -1);
    EXPECT_EQ(box.itemText(2), "Linear");
    // Items are offset from presets by two: item 2 is Linear, and item 13 carries preset 11.
    EXPECT_EQ(box.itemData(13).toInt(), 11);
}

TEST(EffectContourRecord, SettingsFormAndDamagedEntries)
{
    SettingsMap store;
    {
        SettingsGroupRW g(&store, "E");
        EffectContour c;
        c.points = {{0, 0}, {0.125f, 0.5f}, {1, 1}};
        c.smooth = {1, 0, 1};
        c.save(g);
    }
    EXPECT_EQ(store.value("E/Contour/Name").toString(), "Linear");
    // Coordinates are stored as whole percents, so saving loses precision: 0.125 is 12.5 %, is
    // written as 13 and comes back as 0.13.
    EXPECT_EQ(store.value("E/Contour/Points").toStringList(), QStringList({"0/0/true", "13/50/false", "100/100/true"}));
    EffectContour r;
    r.load(SettingsGroupRO(&store, "E"));
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_FLOAT_EQ(r.points[1].x, 0.13f);
    EXPECT_EQ(r.smooth[1], 0);

    // One entry leaves the curve; a two-part entry leaves its point; "TRUE" is not smooth; 5.5 reads as 0.
    struct Case
    {
        QStringList points;
        std::vector<EffectContour::Point> expected;
        std::vector<unsigned char> smooth;
    };
    // The expected values start from the default curve of two points. In the second case the
    // damaged first entry therefore keeps the default (0, 0), smooth; in the last one the third
    // point is new, and its unreadable entry leaves it at (0, 0), not smooth.
    const Case cases[] = {
        {{"0/0/true"}, {{0, 0}, {1, 1}}, {1, 1}},
        {{"50/50", "100/100/true"}, {{0, 0}, {1, 1}}, {1, 1}},
        {{"50/20/TRUE", "5.5/20/true"}, {{0.5f, 0.2f}, {0, 0.2f}}, {0, 1}},
        {{"0/0/true", "50/50/true", "x"}, {{0, 0}, {0.5f, 0.5f}, {0, 0}}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        store.setValue("F/Contour/Points", c.points);
        // A new record for each case, because skipped entries keep what the record already held.
        EffectContour e;
        e.load(SettingsGroupRO(&store, "F"));
        ASSERT_EQ(e.points.size(), c.expected.size()) << c.points.join(",").toStdString();
        for (size_t i = 0; i < e.points.size(); ++i) {
            EXPECT_FLOAT_EQ(e.points[i].x, c.expected[i].x);
            EXPECT_FLOAT_EQ(e.points[i].y, c.expected[i].y);
            EXPECT_EQ(e.smooth[i] != 0, c.smooth[i] != 0);
        }
    }
}

TEST(EffectContourTable, LinearCornersAndOuterLimit)
{
    EffectContour c;
    std::vector<float> T = buildContourTable(c, false);
    ASSERT_EQ(T.size(), 256u);
    // Steps of 17 hit both ends of the table, as 15 * 17 = 255.
    for (int i = 0; i < 256; i += 17)
        EXPECT_FLOAT_EQ(T[size_t(i)], float(i) / 255.0f);
    EXPECT_TRUE(isIdentityCurve(c));

    c.loadPreset(11);  // Sawtooth 1: straight pieces over 0..64, 64..128, 128..191, 191..255
    T = buildContourTable(c, false);
    struct At
    {
        int i;
        float v;
    };
    for (const At& a : {At{32, 0.25f}, At{64, 0.5f}, At{96, 0.25f}, At{128, 0.0f}, At{255, 0.0f}, At{0, 0.0f}})
        EXPECT_NEAR(T[size_t(a.i)], a.v, 1e-6f) << a.i;

    c.loadPreset(2);  // Cone - Inverted starts at 1: outside effects keep the far outside empty
    // With the outer limit, entry i may not exceed i / 26 for the first 26 entries: 0 at entry 0
    // and at most 0.5 at entry 13. Without the limit this curve starts above 0.9, as the last
    // check shows.
    T = buildContourTable(c, true);
    EXPECT_EQ(T[0], 0.0f);
    EXPECT_LE(T[13], 0.5f);
    for (int i = 0; i <= 25; ++i)
        EXPECT_LE(T[size_t(i)], float(i) / 26.0f + 1e-7f);
    EXPECT_GT(buildContourTable(c, false)[0], 0.9f);
}

// ---- Mask helpers

TEST(EffectMaskHelpers, Margin)
{
    // The pairs follow size + size / 5 + 1 in integer division: 7 gives 7 + 1 + 1 = 9, and 250
    // gives 250 + 50 + 1 = 301.
    for (auto [size, m] : {std::pair{0, 1}, {1, 2}, {5, 7}, {7, 9}, {10, 13}, {20, 25}, {100, 121}, {250, 301}})
        EXPECT_EQ(effectMargin(size), m) << size;
}

namespace {

// A float mask with one opaque square.
DataChannel squareMask(int side, const IRect& square)
{
    cv::Mat m(side, side, CV_32F, cv::Scalar(0));
    m(cv::Rect(square.left, square.top, square.width(), square.height())) = 1.0f;
    return channelOf(m);
}

} // namespace

TEST(EffectMaskHelpers, SpreadChokeBlurMovesTheEdgeThenBlurs)
{
    const IRect sq(60, 60, 140, 140);
    const RectRegion all(IRect(0, 0, 200, 200));
    const cv::Mat src = matOf(squareMask(200, sq));
    struct Case
    {
        int size, spread, choke;
        int edgeMove;  // pixels the square grows (negative: shrinks)
        float sigma;   // 0: no blur
    };
    // The numbers follow one rule: the edge moves by size * percent / 100, rounded, and what is
    // left of the size times 0.4 is the sigma. Size 5 at 10 % moves 0.5, rounded to 1, and leaves
    // 4 * 0.4 = 1.6; size 4 moves 0.4, rounded to 0, with the same sigma. Size 2 gets 1.0 where
    // the factor alone would give 0.8.
    for (const Case& c : {Case{10, 50, 0, 5, 2.0f}, Case{10, 100, 0, 10, 0.0f}, Case{10, 0, 0, 0, 4.0f},
                          Case{2, 0, 0, 0, 1.0f}, Case{10, 0, 50, -5, 2.0f}, Case{5, 10, 0, 1, 1.6f},
                          Case{4, 10, 0, 0, 1.6f}}) {
        // The mask is changed in place, so each case needs a new one.
        DataChannel m = squareMask(200, sq);
        ASSERT_TRUE(spreadChokeBlur(c.size, c.spread, c.choke, all, m, nullptr));
        // The circle filter of a square is the square with rounded corners; sample away from them.
        cv::Mat moved(200, 200, CV_32F, cv::Scalar(0));
        const int e = c.edgeMove;
        moved(cv::Rect(sq.left - e, sq.top - e, sq.width() + 2 * e, sq.height() + 2 * e)) = 1.0f;
        const cv::Mat expected = c.sigma > 0 ? cvBlur(moved, c.sigma, c.sigma) : moved;
        const cv::Mat ours = matOf(m);
        const cv::Rect band(0, 95, 200, 10);  // a band through the middle of two edges
        EXPECT_GE(psnr(ours(band), expected(band)), 45.0)
            << "size " << c.size << " spread " << c.spread << " choke " << c.choke;
    }
    DataChannel m = squareMask(200, sq);
    // Spread and choke together are refused, and the mask must come back unchanged; a psnr of 200
    // stands for no difference here.
    EXPECT_FALSE(spreadChokeBlur(10, 10, 10, all, m, nullptr));
    EXPECT_EQ(psnr(matOf(m), src), 200.0);
    // Size 0 is a success that does nothing, even with a spread of 50.
    EXPECT_TRUE(spreadChokeBlur(0, 50, 0, all, m, nullptr));
    EXPECT_EQ(psnr(matOf(m), src), 200.0);
    // A nonzero flag stops the work and gives false. Nothing is checked about the mask afterwards,
    // so callers shouldn't count on its contents.
    std::atomic<int> cancel{1};
    EXPECT_FALSE(spreadChokeBlur(10, 50, 0, all, m, &cancel));
}

TEST(EffectMaskHelpers, BinarizeAndSanitize)
{
    cv::Mat m(1, 4, CV_32F);
    m.at<float>(0) = 0.0f;
    m.at<float>(1) = 0.25f;
    m.at<float>(2) = std::nanf("");
    m.at<float>(3) = -2.0f;
    DataChannel a = channelOf(m), b = channelOf(m);
    binarizeMask(RectRegion(a.rect()), a);
    sanitizeMask(RectRegion(b.rect()), b);
    const cv::Mat A = matOf(a), B = matOf(b);
    // Binarizing sends whatever isn't zero to 1, NaN and negative values included; sanitizing
    // sends those two to 0 and keeps 0.25. The order matters if both are used: sanitize first, or
    // NaN becomes opaque.
    const float binary[4] = {0, 1, 1, 1}, clean[4] = {0, 0.25f, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(A.at<float>(i), binary[i]) << i;
        EXPECT_EQ(B.at<float>(i), clean[i]) << i;
    }
}

namespace {

// Runs a mapping over a one-row 8-bit channel and returns the samples as ints. Inputs must lie in
// 0..255, as they are cast to uint8_t.
std::vector<int> mapped8(const ContourMapping& m, std::vector<int> in)
{
    cv::Mat row(1, int(in.size()), CV_8U);
    for (size_t i = 0; i < in.size(); ++i)
        row.at<uint8_t>(int(i)) = uint8_t(in[i]);
    DataChannel c = channelOf(row);
    // EXPECT, not ASSERT: ASSERT returns without a value, which a function returning a vector
    // can't do.
    EXPECT_TRUE(m.applyToChannel(RectRegion(c.rect()), c, nullptr));
    const cv::Mat out = matOf(c);
    std::vector<int> r;
    for (int i = 0; i < out.cols; ++i)
        r.push_back(out.at<uint8_t>(i));
    return r;
}

} // namespace

TEST(EffectContourMapping, RangeTableAndNoiseFormulas)
{
    ContourMapping m;
    EXPECT_FALSE(m.isNeeded());
    m.range = 99;
    EXPECT_TRUE(m.isNeeded());

    m.range = 50;
    // A range of 50 % doubles the samples and then limits them: 127 becomes 254, while 128 would
    // be 256 and stops at 255.
    EXPECT_EQ(mapped8(m, {100, 127, 128, 200, 0}), (std::vector<int>{200, 254, 255, 255, 0}));
    m.range = 0;  // used as 1 %
    // At 1 % the stretch is a hundredfold: 1 becomes 100, and 3 would be 300 and stops at 255.
    EXPECT_EQ(mapped8(m, {1, 3, 255, 0}), (std::vector<int>{100, 255, 255, 0}));

    // Noise: the generator's numbers, x 214013 + 2531011, drawn sample by sample.
    ContourMapping n;
    n.contour.noise = 100;
    std::vector<int> expected;
    // The state the run over this channel starts from. First step: 1001 * 214013 + 2531011 =
    // 216758024, whose bits from 16 up give q = 3307; 2 * 3307 / 32767 is about 0.202, times 255
    // plus 0.5 gives 51.97, cut to 51.
    uint32_t seed = 1001;
    for (int i = 0; i < 3; ++i) {
        seed = seed * 214013u + 2531011u;
        const float q = float((seed >> 16) & 32767u);
        // The noise lies in -1..1 and is added to the sample's value 1, hence the final + 1.
        // Positive noise is cut off by the limit, so only the lower half of q darkens the sample.
        const float d = std::min(1.0f, std::max(0.0f, (q + q) / 32767.0f - 1.0f + 1.0f));
        expected.push_back(int(d * 255.0f + 0.5f));
    }
    EXPECT_EQ(expected[0], 51);
    EXPECT_EQ(mapped8(n, {255, 255, 255}), expected);

    // A cone maps 0.5 to about 1 and 1 to 0; 16-bit and float follow the same formula.
    ContourMapping cone;
    cone.contour.loadPreset(1);
    const std::vector<float> T = buildContourTable(cone.contour, false);
    // Full input lands exactly on entry 255, so no interpolation enters the expected value.
    EXPECT_EQ(mapped8(cone, {255})[0], int(T[255] * 255.0f + 0.5f));
    cv::Mat f(1, 2, CV_32F);
    f.at<float>(0) = 0.5f;
    f.at<float>(1) = 1.0f;
    DataChannel fc = channelOf(f);
    ASSERT_TRUE(cone.applyToChannel(RectRegion(fc.rect()), fc, nullptr));
    // 0.5 falls between entries: t = 127.5, so the result is the mean of entries 127 and 128.
    const float t = 255.0f * 0.5f;
    const int i = int(t);
    EXPECT_FLOAT_EQ(matOf(fc).at<float>(0), (1 - (t - float(i))) * T[size_t(i)] + (t - float(i)) * T[size_t(i + 1)]);
    cv::Mat w(1, 1, CV_16U, cv::Scalar(65535));
    DataChannel wc = channelOf(w);
    ASSERT_TRUE(cone.applyToChannel(RectRegion(wc.rect()), wc, nullptr));
    EXPECT_EQ(matOf(wc).at<uint16_t>(0), uint16_t(T[255] * 65535.0f + 0.5f));
}

TEST(EffectContourMapping, UniformTilesStaySharedAndNothingOutsideTheAreaChanges)
{
    ContourMapping cone;
    cone.contour.loadPreset(1);
    DataChannel c(ISize(128, 128), ChannelU8);
    c.fillRectMax(c.rect());
    // Tile 0 wholly inside, tile 1 only partly: its samples outside the area keep 255.
    ASSERT_TRUE(cone.applyToChannel(RectRegion(IRect(0, 0, 96, 64)), c, nullptr));
    // The mapped tile must remain a single shared value instead of being expanded into samples.
    EXPECT_TRUE(c.isTileUniform(0));
    const cv::Mat out = matOf(c);
    const int v = out.at<uint8_t>(0, 0);
    EXPECT_NE(v, 255);
    // OpenCV takes the row first: x = 90 and x = 100 lie on either side of the area's edge at 96,
    // and the last check is at y = 70, below it.
    EXPECT_EQ(out.at<uint8_t>(10, 90), v);
    EXPECT_EQ(out.at<uint8_t>(10, 100), 255);
    EXPECT_EQ(out.at<uint8_t>(70, 10), 255);
}

TEST(EffectContourMapping, PlaneStopsAtAChannelOfAnotherType)
{
    ContourMapping cone;
    cone.contour.loadPreset(1);
    PixelPlane p(0x2u, ChannelU8, ISize(8, 8));
    p.addChannel(2, 3);
    p.channelRW(1)->fillRectMax(p.rect());
    // Channel 1 is mapped before the mismatch in channel 2 ends the run. A false result therefore
    // doesn't mean an unchanged plane, as the checks below show.
    EXPECT_FALSE(cone.applyToPlane(RectRegion(p.rect()), p, nullptr));
    uint8_t v = 0;
    EXPECT_TRUE(p.channel(1)->isUniformAll(&v));
    EXPECT_NE(v, 255);
}

// The set-up of one contour run: range and noise percentages limited, the table applied only
// when its curve is not the identity line, the generator at 1 after the set-up, the channel
// left untouched, and two runs set up alike giving equal values.
TEST(EffectContourMapping, RunSetUpLimitsAndRepeats)
{
    DataChannel channel(ISize(128, 64), ChannelU8);
    const uint8_t grey = 90;
    channel.fillRect(channel.rect(), &grey);
    // The copy shares its tiles with the channel, so a write to either would give the written one
    // a new tile.
    DataChannel copy(channel);
    const DataStorage::Tile* before[2] = {channel.tileAt(0), channel.tileAt(1)};
    EffectContour linear;
    // Has to outlive the jobs built on it: a job refers to this table and doesn't copy it, as the
    // address check below shows.
    const ContourTable T = contourTable(linear, false);
    struct Case
    {
        int range, noise;
        float wantRange, wantNoise;
        bool addNoise;
    };
    // Range is held to 1..100 % and noise to 0..100 %, then both become fractions: -7 gives 0.01,
    // 250 gives 1. Noise is added as soon as its fraction is above 0.
    for (const Case& c : {Case{0, 0, 0.01f, 0, false}, Case{-7, -5, 0.01f, 0, false}, Case{1, 1, 0.01f, 0.01f, true},
                          Case{50, 100, 0.5f, 1, true}, Case{100, 250, 1, 1, true}, Case{400, 0, 1, 0, false}}) {
        EffectContourJob job(T, c.range, c.noise, channel);
        EXPECT_EQ(job.range, c.wantRange) << c.range;
        EXPECT_EQ(job.noiseAmount, c.wantNoise) << c.noise;
        EXPECT_EQ(job.addNoise, c.addNoise) << c.noise;
        EXPECT_FALSE(job.applyContour) << "the Linear contour";
        EXPECT_EQ(job.randomState, 1u);
        EXPECT_EQ(&job.contour, &T);
        // Noise would shift the value, so the stretch is checked only without it: with range 0.5
        // the input 0.125 maps back to 0.25.
        if (!c.addNoise) {
            EXPECT_NEAR(job.mapValue(0.25f * job.range), 0.25f, 1e-6f) << "the stretch by range";
        }
    }
    // The set-ups read, copy and commit nothing: the tiles are the same, still shared.
    EXPECT_EQ(channel.tileAt(0), before[0]);
    EXPECT_EQ(channel.tileAt(1), before[1]);
    EXPECT_EQ(channel.tileAt(0), copy.tileAt(0));
    struct Points
    {
        std::vector<EffectContour::Point> points;
        bool apply;
    };
    // The table is skipped for fewer than two points and for two points on the diagonal within a
    // tiny tolerance. Three points on the diagonal are still applied here; leaving out such a run
    // is up to ContourMapping::isNeeded, checked at the end.
    for (const Points& p : {Points{{}, false}, Points{{{0.3f, 0.7f}}, false}, Points{{{0, 0}, {1, 1}}, false},
                            Points{{{0, 1e-7f}, {1, 1 - 1e-7f}}, false}, Points{{{0, 0}, {1, 0.5f}}, true},
                            Points{{{0, 0}, {0.5f, 0.5f}, {1, 1}}, true}}) {
        EffectContour contour;
        contour.points = p.points;
        contour.smooth.assign(p.points.size(), 1);
        const ContourTable table = contourTable(contour, false);
        EXPECT_EQ(EffectContourJob(table, 100, 0, channel).applyContour, p.apply) << p.points.size() << " points";
    }
    // Two runs set up alike from the same seed give equal values, noise included.
    EffectContourJob x(T, 100, 100, channel), y(T, 100, 250, channel);
    // Each job keeps its own state and advances it as it draws noise, so both need the same seed
    // and the same sequence of calls.
    x.randomState = y.randomState = 1001;
    for (int i = 0; i < 20; ++i) {
        const float v = float(i) / 19.0f;
        EXPECT_EQ(x.mapValue(v), y.mapValue(v));
    }
    // Shows that noise was really drawn; otherwise the equal values above would prove little.
    EXPECT_NE(x.randomState, 1001u);
    // Points (0, 0), (1, 0.5) are applied; a run over three points on the diagonal is skipped.
    ContourMapping half;
    half.contour.points = {{0, 0}, {1, 0.5f}};
    EXPECT_TRUE(half.isNeeded());
    const ContourTable halfTable = contourTable(half.contour, false);
    EffectContourJob h(halfTable, half.range, half.contour.noise, channel);
    EXPECT_NEAR(h.mapValue(1.0f), 0.5f, 1e-6f);
    ContourMapping diagonal;
    diagonal.contour.points = {{0, 0}, {0.5f, 0.5f}, {1, 1}};
    diagonal.contour.smooth = {1, 1, 1};
    EXPECT_FALSE(diagonal.isNeeded());
}
