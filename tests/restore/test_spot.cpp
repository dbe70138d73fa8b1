#include "restore/engines/spot/PentimoreSpot.h"
#include "restore/shared/RestoreTexts.h"
#include "restore/shared/RetouchToolOptions.h"
#include "test_line_scene.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace retouch_test;
using Orvex::Document::Filters::findSpotSource;
using Orvex::Document::Filters::PentimoreSpot;
using Orvex::Document::Filters::RetouchToolOptions;
using Orvex::Document::Filters::spotPoissonHeal;
using Orvex::Document::Filters::spotIsMild;
using Orvex::Document::Filters::spotSquareCost;
using Orvex::Document::Filters::kSpotDefectText;
using Orvex::Document::Filters::restoreText;

namespace {

RetouchToolOptions spotOptions(int size, bool ellipse = true)
{
    RetouchToolOptions o;
    o.spotSize = size;
    o.spotEllipse = ellipse;
    return o;
}

ValueFn gradient()
{
    return [](int x, int y, int k) { return 0.15 + 0.005 * x + 0.003 * y + 0.05 * k; };
}

// A blemish of radius rb around c painted over the clean image.
ValueFn withBlemish(const ValueFn& clean, IPoint c, double rb)
{
    return [=](int x, int y, int k) {
        const double d2 = double(x - c.x) * (x - c.x) + double(y - c.y) * (y - c.y);
        return d2 <= rb * rb ? (k == 1 ? 0.95 : 0.05) : clean(x, y, k);
    };
}

MarkFn noMarks()
{
    return [](int, int) -> std::uint8_t { return 0; };
}

// The ring of candidates, from the layout the search follows.
std::vector<IPoint> ringCandidates(IPoint a, int r, int W, int H)
{
    std::vector<IPoint> out;
    const int N = 4 * r, g = int(std::floor(3.0f * r + 0.5f)), l = int(std::floor(1.5f * r + 0.5f));
    const int u = g - l, v = u / 2;
    const float A = float(l + g) * 0.5f;
    std::uint32_t m = std::uint32_t(7 * (a.x + a.y));
    auto draw = [&]() {
        m = m * 214013u + 2531011u;
        return int((m >> 16) & 0x7fff) % u - v;
    };
    const float step = float(6.283185307179586 / N);
    for (int k = 0; k < N; ++k) {
        const float theta = float(k) * step;
        int j = draw();
        for (int attempt = 0; attempt < 5; ++attempt) {
            const float rho = float(j) + A;
            const int D = a.x + int(std::floor(std::cos(theta) * rho + 0.5f));
            const int C = a.y + int(std::floor(std::sin(theta) * rho + 0.5f));
            if (D >= 0 && D < W && C >= 0 && C < H) {
                out.emplace_back(D, C);
                break;
            }
            j = draw();
        }
    }
    return out;
}

bool inDisc(int x, int y, IPoint c, int r) { return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= r * r; }

} // namespace

TEST(PentimoreSpot, SpotOnASmoothGradientHealsBackToTheGradient)
{
    // The gradient's Laplacian is zero wherever the source lies, so the healed spot is the
    // harmonic fill of its border: the gradient itself, up to 8-bit rounding and convergence.
    struct Case
    {
        int size;
        bool ellipse;
        unsigned ids;
        ChannelType type;
        double maxError; // in 8-bit levels
    };
    // 251 sweeps converge fully on a 15 x 15 square; on 31 x 31 the slowest mode keeps about 9 %
    // of the blemish, which the smooth start leaves far below that.
    // Against the unrounded gradient: 8-bit samples add up to half a level each way.
    const Case cases[] = {{15, true, kRgb, ChannelU8, 1.5},  {15, false, kRgb, ChannelU8, 1.5},
                          {15, true, kRgba, ChannelU16, 1.0}, {30, true, kRgb, ChannelU8, 5.0},
                          {31, false, kGrey, ChannelF32, 6.0}};
    const IPoint pt(60, 55);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << (c.ellipse ? " disc" : " square") << " type "
                                          << c.type);
        const ValueFn clean = gradient();
        Scene s(120, 110, c.ids, c.type, withBlemish(clean, pt, 5.5), noMarks());
        ASSERT_TRUE(PentimoreSpot(s.filter, pt, spotOptions(c.size, c.ellipse)));
        const int r = c.size / 2;
        const std::vector<std::uint8_t> rgb = s.rgb();
        const int channels = (c.ids & kGrey) ? 1 : 3;
        double worst = 0.0;
        for (int y = pt.y - r; y <= pt.y + r; ++y)
            for (int x = pt.x - r; x <= pt.x + r; ++x) {
                if (c.ellipse && !inDisc(x, y, pt, r))
                    continue;
                for (int k = 0; k < channels; ++k)
                    worst = std::max(worst, std::abs(double(rgb[s.index(x, y) * 3 + k]) - clean(x, y, k) * 255.0));
            }
        EXPECT_LE(worst, c.maxError);
        EXPECT_EQ(s.filter.dirtyTiles.boundingRect(), IRect(pt.x - r, pt.y - r, pt.x + r + 1, pt.y + r + 1));
        EXPECT_EQ(s.strokeValues(), s.originalStrokes);
    }
}

TEST(PentimoreSpot, SpotOnStripesIsClonedInPhaseFromTheRing)
{
    const ValueFn clean = stripes(6);
    const IPoint pt(50, 40);
    Scene s(100, 80, kRgb, ChannelU8, withBlemish(clean, pt, 5.0), noMarks());
    ASSERT_TRUE(PentimoreSpot(s.filter, pt, spotOptions(15)));
    const std::vector<std::uint8_t> rgb = s.rgb();
    int worst = 0;
    for (int y = pt.y - 7; y <= pt.y + 7; ++y)
        for (int x = pt.x - 7; x <= pt.x + 7; ++x)
            if (inDisc(x, y, pt, 7))
                worst = std::max(worst, std::abs(int(rgb[s.index(x, y) * 3]) - int(std::lround(clean(x, y, 0) * 255))));
    EXPECT_LE(worst, 1);
}

TEST(SpotSource, TheBestRingCandidateIsChosen)
{
    // Noise everywhere; find where the search looks, then plant a copy of the target square (spot
    // included) there: that candidate costs 0 and must win.
    const int W = 121, H = 121, ch = 3, r = 15;
    std::vector<float> buffer(std::size_t(W) * H * ch);
    std::uint32_t n = 12345;
    for (float& v : buffer) {
        n = n * 1664525u + 1013904223u;
        v = float(n >> 8) / float(1 << 24);
    }
    const IPoint a(60, 60);
    const IPoint first = findSpotSource(a, r, W, H, ch, buffer.data(), nullptr);
    const double dist = std::hypot(first.x - a.x, first.y - a.y);
    // Distances from round(1.5 r) to round(3 r) - 1, give or take the rounding of the position.
    EXPECT_GE(dist, 23 - 1);
    EXPECT_LE(dist, 44 + 1);
    EXPECT_EQ(findSpotSource(a, r, W, H, ch, buffer.data(), nullptr), first) << "deterministic";

    // The candidates as the ring is laid out (one per direction, 4r directions from +x, jittered
    // distances from the generator seeded with 7 (a.x + a.y)); the result is the first of least
    // cost, the cost summed here in double.
    const std::vector<IPoint> ring = ringCandidates(a, r, W, H);
    ASSERT_EQ(int(ring.size()), 4 * r);
    double best = 1e300;
    IPoint want = a;
    for (const IPoint& q : ring) {
        EXPECT_GE(std::hypot(q.x - a.x, q.y - a.y), 23 - 1);
        EXPECT_LE(std::hypot(q.x - a.x, q.y - a.y), 44 + 1);
        double cost = 0.0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                for (int k = 0; k < ch; ++k) {
                    const double d = (double(buffer[(std::size_t(q.y + dy) * W + q.x + dx) * ch + k]) -
                                      double(buffer[(std::size_t(a.y + dy) * W + a.x + dx) * ch + k])) *
                                     255.0;
                    cost += d * d;
                }
        EXPECT_NEAR(spotSquareCost(q, a, r, W, H, ch, buffer.data()), cost, cost * 1e-4);
        if (cost < best) {
            best = cost;
            want = q;
        }
    }
    EXPECT_EQ(first, want);

    // Outside pixels cost the maximum: a candidate at the corner rates worse than the same
    // candidate's square inside the buffer.
    EXPECT_FLOAT_EQ(spotSquareCost(IPoint(-100, -100), a, 1, W, H, 1, buffer.data()), 9 * 65025.0f);
}

TEST(SpotSource, TexturedSpotTakesItsSourceFromTheRing)
{
    // On a texture that repeats only at one distance from the spot, the heal copies it.
    const int W = 141, H = 141, ch = 1, r = 10;
    const IPoint a(70, 70);
    std::vector<float> buffer(std::size_t(W) * H * ch);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            buffer[std::size_t(y) * W + x] = 0.5f + 0.4f * std::sin(0.9f * x) * std::cos(0.7f * y);
    const IPoint b = findSpotSource(a, r, W, H, ch, buffer.data(), nullptr);
    const double dist = std::hypot(b.x - a.x, b.y - a.y);
    EXPECT_GE(dist, 15 - 1);
    EXPECT_LE(dist, 29 + 1);
    // Put a blemish on the spot and heal it from b: the spot takes b's structure, joined to its
    // own border.
    std::vector<float> healed = buffer;
    for (int y = a.y - 4; y <= a.y + 4; ++y)
        for (int x = a.x - 4; x <= a.x + 4; ++x)
            healed[std::size_t(y) * W + x] = 1.0f;
    std::vector<unsigned char> touched(std::size_t(W) * H, 0);
    spotPoissonHeal(a, b, r, true, W, H, ch, healed.data(), nullptr, touched.data());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            ASSERT_EQ(touched[i] != 0, inDisc(x, y, a, r)) << x << "," << y;
            if (!touched[i]) {
                ASSERT_EQ(healed[i], buffer[i]);
            }
        }
    // The healed disc follows the source's gradients: its Laplacian matches the source's.
    double worst = 0.0;
    for (int y = a.y - r + 1; y <= a.y + r - 1; ++y)
        for (int x = a.x - r + 1; x <= a.x + r - 1; ++x) {
            if (!inDisc(x, y, a, r - 1))
                continue;
            auto lap = [&](const std::vector<float>& v, int px, int py) {
                const std::size_t i = std::size_t(py) * W + px;
                return v[i - 1] + v[i + 1] + v[i - W] + v[i + W] - 4 * v[i];
            };
            worst = std::max(worst, double(std::abs(lap(healed, x, y) - lap(buffer, x + b.x - a.x, y + b.y - a.y))));
        }
    EXPECT_LT(worst, 1e-3);
}

// ---- Every plane kind: only the healed disc changes, bit for bit elsewhere, twins agree.

class PentimoreSpotByPlane : public ::testing::TestWithParam<PlaneCase>
{
};

TEST_P(PentimoreSpotByPlane, OnlyTheHealedDiscChanges)
{
    const PlaneCase c = GetParam();
    const IPoint pt(45, 37);
    // Float planes get samples above 1 outside the disc: the clamp must not reach them.
    const ValueFn clean = [&](int x, int y, int k) {
        const double v = noisyTexture(4)(x, y, k);
        return c.type == ChannelF32 && !inDisc(x, y, pt, 9) && (x + y) % 3 == 0 ? v + 1.5 : v;
    };
    Scene a(90, 80, c.ids, c.type, withBlemish(clean, pt, 4.0), noMarks());
    Scene b(90, 80, c.ids, c.type, withBlemish(clean, pt, 4.0), noMarks());
    ASSERT_TRUE(PentimoreSpot(a.filter, pt, spotOptions(17)));
    ASSERT_TRUE(PentimoreSpot(b.filter, pt, spotOptions(17)));
    EXPECT_EQ(a.pixels(), b.pixels());

    const std::vector<std::uint8_t> now = a.pixels();
    int changedInside = 0;
    for (int y = 0; y < a.h(); ++y)
        for (int x = 0; x < a.w(); ++x) {
            const bool same = a.pixelUnchanged(now, a.index(x, y));
            if (inDisc(x, y, pt, 8))
                changedInside += !same;
            else
                ASSERT_TRUE(same) << "(" << x << ", " << y << ") changed outside the disc";
        }
    EXPECT_GT(changedInside, 40);
    EXPECT_TRUE(a.alphaUnchanged(now));
}

INSTANTIATE_TEST_SUITE_P(Planes, PentimoreSpotByPlane,
                         ::testing::Values(PlaneCase{"rgb8", kRgb, ChannelU8}, PlaneCase{"rgba16", kRgba, ChannelU16},
                                           PlaneCase{"rgbFloat", kRgb, ChannelF32},
                                           PlaneCase{"greyAlpha8", kGreyAlpha, ChannelU8}),
                         PlaneCaseName());

TEST(PentimoreSpot, SquareModeHealsTheCornersToo)
{
    const IPoint pt(40, 40);
    const ValueFn clean = gradient();
    // Blemish in the square's corner, outside the disc.
    const ValueFn value = [&](int x, int y, int k) { return x >= 45 && x <= 47 && y >= 45 && y <= 47 ? 1.0 : clean(x, y, k); };
    for (const bool ellipse : {true, false}) {
        Scene s(80, 80, kRgb, ChannelU8, value, noMarks());
        ASSERT_TRUE(PentimoreSpot(s.filter, pt, spotOptions(15, ellipse)));
        const std::vector<std::uint8_t> rgb = s.rgb();
        const int corner = rgb[s.index(46, 46) * 3];
        if (ellipse)
            EXPECT_EQ(corner, 255);
        else
            EXPECT_NEAR(corner, clean(46, 46, 0) * 255.0, 1.0);
    }
}

TEST(PentimoreSpot, SpotAtTheImageBorder)
{
    // A mild blemish keeps the image's edge pixels (they hold the healing fixed); a defect heals up
    // to the edge, else the edge would keep the defect and pull the healed spot towards it. On a
    // gradient the source's differences are the gradient's, so either way the healed pixels must
    // come back to it.
    const ValueFn clean = gradient();
    const ValueFn mild = [&](int x, int y, int k) { return x * x + y * y <= 16 ? clean(x, y, k) + 0.03 : clean(x, y, k); };
    for (const bool defect : {false, true}) {
        SCOPED_TRACE(defect ? "defect" : "mild");
        Scene s(60, 50, kRgb, ChannelU8, defect ? withBlemish(clean, IPoint(0, 0), 4.0) : mild, noMarks());
        ASSERT_TRUE(PentimoreSpot(s.filter, IPoint(0, 0), spotOptions(15)));
        const std::vector<std::uint8_t> now = s.pixels();
        const std::vector<std::uint8_t> rgb = s.rgb();
        for (int i = 0; i < 8; ++i)
            for (const IPoint p : {IPoint(i, 0), IPoint(0, i)}) {
                if (!defect) {
                    EXPECT_TRUE(s.pixelUnchanged(now, s.index(p.x, p.y))) << p.x << "," << p.y;
                } else if (inDisc(p.x, p.y, IPoint(0, 0), 7)) {
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(rgb[s.index(p.x, p.y) * 3 + k], clean(p.x, p.y, k) * 255.0, 1.5) << p.x << "," << p.y;
                }
            }
        if (defect) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(rgb[s.index(2, 2) * 3 + k], clean(2, 2, k) * 255.0, 1.5);
        }
        EXPECT_FALSE(s.pixelUnchanged(now, s.index(2, 2)));
        EXPECT_EQ(s.filter.dirtyTiles.boundingRect(), IRect(0, 0, 8, 8));
    }
}

TEST(PentimoreSpot, BadInputAndCancelWriteNothing)
{
    const ValueFn value = withBlemish(gradient(), IPoint(30, 30), 4.0);
    {
        Scene s(60, 60, kRgb, ChannelU8, value, noMarks());
        EXPECT_FALSE(PentimoreSpot(s.filter, IPoint(-1, 30), spotOptions(15)));
        EXPECT_FALSE(PentimoreSpot(s.filter, IPoint(30, 60), spotOptions(15)));
        EXPECT_TRUE(s.unchanged());
        s.filter.snapshot = nullptr;
        EXPECT_FALSE(PentimoreSpot(s.filter, IPoint(30, 30), spotOptions(15)));
    }
    // Cancelled during the search (first candidate) and during the healing (sweep 10).
    for (const int at : {1, 28 + 10}) {
        SCOPED_TRACE(at);
        Scene s(60, 60, kRgb, ChannelU8, value, noMarks());
        CancelAtStep cancel(at);
        s.filter.setJobProgress(&cancel);
        EXPECT_FALSE(PentimoreSpot(s.filter, IPoint(30, 30), spotOptions(15)));
        EXPECT_TRUE(s.unchanged());
        EXPECT_EQ(cancel.levelDepth(), 0);
    }
    {
        // One pixel: no candidate, no pixel inside the healable region; nothing written, and no
        // tile reported, so the click leaves no undo step.
        Scene s(1, 1, kRgb, ChannelU8, gradient(), noMarks());
        EXPECT_TRUE(PentimoreSpot(s.filter, IPoint(0, 0), spotOptions(30)));
        EXPECT_TRUE(s.unchanged());
        EXPECT_TRUE(s.filter.dirtyTiles.isEmpty());
        // No colour channel (transparency alone): nothing to heal, no tile either.
        Scene bare(20, 20, 1u << 13, ChannelU8, gradient(), noMarks());
        EXPECT_TRUE(PentimoreSpot(bare.filter, IPoint(10, 10), spotOptions(15)));
        EXPECT_TRUE(bare.unchanged());
        EXPECT_TRUE(bare.filter.dirtyTiles.isEmpty());
    }
    {
        // Sizes outside the panel's range are clamped (7..100), not turned into huge loops. On a
        // 60 x 60 image the clamped spot covers all of it: no source, nothing changes, no tile.
        Scene s(60, 60, kRgb, ChannelU8, value, noMarks());
        EXPECT_TRUE(PentimoreSpot(s.filter, IPoint(30, 30), spotOptions(1 << 30)));
        EXPECT_TRUE(s.unchanged());
        EXPECT_TRUE(s.filter.dirtyTiles.isEmpty());
        Scene wide(240, 240, kRgb, ChannelU8, withBlemish(gradient(), IPoint(120, 120), 4.0), noMarks());
        EXPECT_TRUE(PentimoreSpot(wide.filter, IPoint(120, 120), spotOptions(1 << 30)));
        EXPECT_EQ(wide.filter.dirtyTiles.boundingRect(), IRect(70, 70, 171, 171));
        // (A blemish that the smallest tool covers: one that it does not cover stays, a failure.)
        Scene t(60, 60, kRgb, ChannelU8, withBlemish(gradient(), IPoint(30, 30), 2.0), noMarks());
        EXPECT_TRUE(PentimoreSpot(t.filter, IPoint(30, 30), spotOptions(0)));
        EXPECT_EQ(t.filter.dirtyTiles.boundingRect(), IRect(27, 27, 34, 34));
    }
}

// ---- A spot that stands out from its surroundings (a defect, not a mild blemish).

TEST(PentimoreSpot, LargeDefectHealsToTheHarmonicFillOfItsBorder)
{
    // A saturated disc of radius 38 on a gradient: 251 sweeps alone leave most of it in place
    // (the slowest mode of a 79-pixel region falls by about 0.3 % a sweep); the healing must go on
    // until the gradient is back. The gradient's Laplacian is zero, so the answer is the gradient.
    const IPoint pt(120, 110);
    // Shallower than gradient(), so that no sample of the picture saturates.
    const ValueFn clean = [](int x, int y, int k) { return 0.05 + 0.002 * x + 0.0015 * y + 0.04 * k; };
    for (const bool ellipse : {true, false}) {
        SCOPED_TRACE(ellipse ? "disc" : "square");
        Scene s(240, 220, kRgb, ChannelU8, withBlemish(clean, pt, 38.0), noMarks());
        ASSERT_TRUE(PentimoreSpot(s.filter, pt, spotOptions(80, ellipse)));
        const std::vector<std::uint8_t> rgb = s.rgb();
        double worst = 0.0;
        for (int y = pt.y - 40; y <= pt.y + 40; ++y)
            for (int x = pt.x - 40; x <= pt.x + 40; ++x)
                if (!ellipse || inDisc(x, y, pt, 40))
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(double(rgb[s.index(x, y) * 3 + k]) - clean(x, y, k) * 255.0));
        EXPECT_LE(worst, 1.5);
    }
}

TEST(SpotSource, DefectIsNotClonedFromALookAlikeOnTheRing)
{
    // Noise texture with a magenta defect at a and a second magenta disc on the ring: rated with
    // the spot, that look-alike would win and the healing would clone its edge. Rated by the
    // surroundings, a clean square is chosen.
    const int W = 161, H = 161, ch = 3, r = 12;
    const IPoint a(80, 80), twin(80 + 27, 80);
    auto texture = [](int x, int y, int k) {
        std::uint32_t n = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^ (977u * k);
        n *= 2654435761u;
        return 0.4f + 0.1f * std::sin(0.3f * x + k) + float((n >> 24) % 21) / 255.0f;
    };
    std::vector<float> buffer(std::size_t(W) * H * ch);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < ch; ++k) {
                const bool spot = inDisc(x, y, a, r) || inDisc(x, y, twin, r);
                buffer[(std::size_t(y) * W + x) * ch + k] = spot ? (k == 1 ? 0.0f : 1.0f) : texture(x, y, k);
            }
    ASSERT_FALSE(spotIsMild(a, r, W, H, ch, buffer.data()));
    const IPoint b = findSpotSource(a, r, W, H, ch, buffer.data(), nullptr);
    // The chosen source holds none of either disc.
    int magenta = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (dx * dx + dy * dy <= r * r)
                magenta += buffer[(std::size_t(b.y + dy) * W + b.x + dx) * ch + 1] == 0.0f;
    EXPECT_EQ(magenta, 0) << "source (" << b.x << ", " << b.y << ")";
    // Healed from it, the disc keeps nothing of the defect.
    spotPoissonHeal(a, b, r, true, W, H, ch, buffer.data(), nullptr);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (dx * dx + dy * dy <= r * r) {
                ASSERT_GT(buffer[(std::size_t(a.y + dy) * W + a.x + dx) * ch + 1], 0.15f) << dx << "," << dy;
            }
}

TEST(SpotSource, MildSpotKeepsTheRatingWithTheSpot)
{
    // A faint blemish on noise: the spot is mild, and the chosen source is the one that
    // spotSquareCost (which includes the spot) rates best, as for a spot-free square.
    const int W = 121, H = 121, ch = 3, r = 10;
    std::vector<float> buffer(std::size_t(W) * H * ch);
    std::uint32_t n = 99;
    for (float& v : buffer) {
        n = n * 1664525u + 1013904223u;
        v = 0.3f + 0.2f * float(n >> 8) / float(1 << 24);
    }
    const IPoint a(60, 60);
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            buffer[(std::size_t(a.y + dy) * W + a.x + dx) * ch] += 0.02f;
    ASSERT_TRUE(spotIsMild(a, r, W, H, ch, buffer.data()));
    const IPoint b = findSpotSource(a, r, W, H, ch, buffer.data(), nullptr);
    IPoint want = a;
    float best = 1e30f;
    for (const IPoint& q : ringCandidates(a, r, W, H)) {
        const float cost = spotSquareCost(q, a, r, W, H, ch, buffer.data());
        if (cost < best) {
            best = cost;
            want = q;
        }
    }
    EXPECT_EQ(b, want);
}

TEST(SpotSource, DefectAmongManyColoursIsNotClonedFromALookAlike)
{
    // Stripes of black, white and green: each channel's spread around the spot is so wide that
    // magenta lies within the band's means give or take three deviations. Its pixels still match
    // no colour of the band, so the spot is a defect, and the magenta twin on the ring, which a
    // rating with the spot would pick, is not its source.
    const int W = 161, H = 161, ch = 3, r = 12;
    const IPoint a(80, 80), twin(80 + 30, 80); // beyond the band around a
    const float colours[3][3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.1f, 0.6f, 0.2f}};
    std::vector<float> buffer(std::size_t(W) * H * ch);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < ch; ++k) {
                const bool spot = inDisc(x, y, a, r) || inDisc(x, y, twin, r);
                buffer[(std::size_t(y) * W + x) * ch + k] = spot ? (k == 1 ? 0.0f : 1.0f) : colours[(x / 3) % 3][k];
            }
    ASSERT_FALSE(spotIsMild(a, r, W, H, ch, buffer.data()));
    const IPoint b = findSpotSource(a, r, W, H, ch, buffer.data(), nullptr);
    spotPoissonHeal(a, b, r, true, W, H, ch, buffer.data(), nullptr);
    int magenta = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const float* p = &buffer[(std::size_t(a.y + dy) * W + a.x + dx) * ch];
            magenta += dx * dx + dy * dy <= r * r && p[0] > 0.7f && p[1] < 0.3f && p[2] > 0.7f;
        }
    EXPECT_EQ(magenta, 0) << "source (" << b.x << ", " << b.y << ")";
}

TEST(SpotSource, SourceWithDetailTheBandLacksCostsMore)
{
    // Two candidates with the same flat surroundings; one holds a faint line inside its disc, of
    // colours the band has, so only its detail tells it apart: healed from it, the spot would
    // take the line. Its cost exceeds the flat one's by the line's detail, less the band's share.
    const int W = 161, H = 161, ch = 1, r = 10;
    const IPoint a(80, 80), flatQ(80 - 30, 80), lineQ(80 + 30, 80);
    std::vector<float> buffer(std::size_t(W) * H * ch, 0.3f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (inDisc(x, y, a, r))
                buffer[std::size_t(y) * W + x] = 0.9f;
            if (x == lineQ.x && std::abs(y - lineQ.y) <= 5)
                buffer[std::size_t(y) * W + x] = 0.36f;
        }
    const Orvex::Document::Filters::SpotBand band = Orvex::Document::Filters::spotBand(a, r, W, H, ch, buffer.data());
    ASSERT_FALSE(band.mild);
    ASSERT_EQ(band.detail, 0.0);
    using Orvex::Document::Filters::spotSurroundCost;
    const float flat = spotSurroundCost(flatQ, a, r, true, W, H, ch, buffer.data(), band);
    const float line = spotSurroundCost(lineQ, a, r, true, W, H, ch, buffer.data(), band);
    // Each of the line's 11 pixels differs by 0.06 from its left and right neighbours (both steps
    // counted, from the left neighbour and from the line); its ends add one step each downwards.
    const double step = (0.06 * 255.0) * (0.06 * 255.0);
    const double detail = (11 * 2 + 2) * step;
    EXPECT_NEAR(line - flat, detail, detail * 0.05 + 1.0);
}

TEST(SpotSource, DefectHealsFromTheMatchBeyondTheRing)
{
    // Noise everywhere; around the defect the picture repeats the square 25 pixels down and to the
    // right, about 3.9r away: beyond the ring (1.5r to 3r), inside the read square. That square is
    // the only one whose surroundings match, and healed from it the defect takes back the true
    // pixels. Through the tool's own entry, on an 8-bit plane and on a float one.
    const IPoint pt(100, 100);
    const int size = 19, r = size / 2, shift = 25, copied = 12;
    auto noise = [](int x, int y, int k) {
        std::uint32_t n = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^ (977u * std::uint32_t(k));
        n *= 2654435761u;
        return 0.3 + 0.4 * double(n >> 24) / 255.0;
    };
    const ValueFn clean = [=](int x, int y, int k) {
        const bool near = std::abs(x - pt.x) <= copied && std::abs(y - pt.y) <= copied;
        return near ? noise(x + shift, y + shift, k) : noise(x, y, k);
    };
    const ValueFn defect = [=](int x, int y, int k) {
        return inDisc(x, y, pt, r - 1) ? (k == 1 ? 0.0 : 1.0) : clean(x, y, k);
    };
    for (ChannelType type : {ChannelU8, ChannelF32}) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        Scene s(200, 200, kRgb, type, defect, noMarks());
        ASSERT_TRUE(PentimoreSpot(s.filter, pt, spotOptions(size)));
        const std::vector<std::uint8_t> rgb = s.rgb();
        double worst = 0.0;
        for (int y = pt.y - r; y <= pt.y + r; ++y)
            for (int x = pt.x - r; x <= pt.x + r; ++x)
                if (inDisc(x, y, pt, r))
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(double(rgb[s.index(x, y) * 3 + k]) - clean(x, y, k) * 255.0));
        EXPECT_LE(worst, 1.0);
    }
}

TEST(SpotSource, DefectIsRatedByTheRingAroundItsDiscOnly)
{
    // Flat grey with the defect at a and another defect just off its disc's diagonal, inside the
    // corner of the square around the disc but beyond the ring that the rating reads. A flat
    // square is a perfect source; one that holds a like defect at the same place must not rate
    // better for it (it would steer the choice towards whatever resembles the other defect).
    const int W = 161, H = 161, ch = 3, r = 16;
    const int m = Orvex::Document::Filters::spotSurroundMargin(r);
    const IPoint a(80, 80), flatQ(80 - 45, 80), twinQ(80 + 45, 80);
    const int off = int(std::ceil((r + m + 3) / std::sqrt(2.0))); // beyond the ring, within the square
    ASSERT_LE(off + 2, r + m);
    std::vector<float> buffer(std::size_t(W) * H * ch, 0.5f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < ch; ++k) {
                const bool defect = inDisc(x, y, a, r) || inDisc(x, y, IPoint(a.x + off, a.y + off), 2) ||
                                    inDisc(x, y, IPoint(twinQ.x + off, twinQ.y + off), 2);
                if (defect)
                    buffer[(std::size_t(y) * W + x) * ch + k] = k == 1 ? 0.0f : 1.0f;
            }
    const Orvex::Document::Filters::SpotBand band = Orvex::Document::Filters::spotBand(a, r, W, H, ch, buffer.data());
    ASSERT_FALSE(band.mild);
    using Orvex::Document::Filters::spotSurroundCost;
    EXPECT_EQ(spotSurroundCost(flatQ, a, r, true, W, H, ch, buffer.data(), band), 0.0f);
    EXPECT_EQ(spotSurroundCost(twinQ, a, r, true, W, H, ch, buffer.data(), band), 0.0f);
}

TEST(PentimoreSpot, DefectOnTheImageEdgeHealsFromItsOwnDistanceToTheEdge)
{
    // The picture darkens steeply towards one edge and does not change along it; a defect sits on
    // that edge. A source wholly inside the read square lies at least the radius farther in, in
    // brighter pixels, which only the disc's inner arc would correct. A source beside the defect,
    // cut by the edge as the defect is, heals back to the picture's own pixels.
    const int w = 200, h = 120, size = 21, r = size / 2;
    auto profile = [](int d, int k) {
        const double t = 1.0 - std::min(1.0, d / 119.0);
        return 0.1 + 0.8 * (1.0 - t * t * t * t) - 0.05 * k;
    };
    struct Case
    {
        IPoint pt;
        int edge; // 0 bottom, 1 top, 2 left
    };
    for (const Case& c : {Case{IPoint(100, 117), 0}, Case{IPoint(100, 2), 1}, Case{IPoint(3, 60), 2}}) {
        SCOPED_TRACE(::testing::Message() << "edge " << c.edge);
        const ValueFn picture = [=](int x, int y, int k) {
            return profile(c.edge == 0 ? h - 1 - y : (c.edge == 1 ? y : x), k);
        };
        const IPoint pt = c.pt;
        const ValueFn defect = [=](int x, int y, int k) {
            return inDisc(x, y, pt, r - 2) ? (k == 1 ? 0.0 : 1.0) : picture(x, y, k);
        };
        Scene s(w, h, kRgb, ChannelF32, defect, noMarks());
        ASSERT_TRUE(PentimoreSpot(s.filter, pt, spotOptions(size)));
        const std::vector<std::uint8_t> rgb = s.rgb();
        double worst = 0.0;
        for (int y = std::max(0, pt.y - r); y <= std::min(h - 1, pt.y + r); ++y)
            for (int x = std::max(0, pt.x - r); x <= std::min(w - 1, pt.x + r); ++x)
                if (inDisc(x, y, pt, r))
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(double(rgb[s.index(x, y) * 3 + k]) - picture(x, y, k) * 255.0));
        EXPECT_LE(worst, 1.5);
    }
}

namespace {

// A picture with texture to match and no colour near the paint of the holes.
double texturedGrey(int x, int y, int k)
{
    return 0.32 + 0.0012 * x + 0.0009 * y + 0.04 * std::sin(x / 5.0) * std::sin(y / 7.0) + 0.03 * k;
}

struct Disc
{
    IPoint c;
    double radius;
};

// The clicks of two holes, one after the other, with the tool just covering each (as a user
// places it: a disc 1.5 pixels beyond the hole).
int coveringSize(double radius) { return 2 * int(std::ceil(radius)) + 3; }

// Pixels of the paint (magenta) within a quarter of full scale in every channel.
long long paintedPixels(const std::vector<std::uint8_t>& rgb)
{
    long long n = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += rgb[i] >= 192 && rgb[i + 1] <= 63 && rgb[i + 2] >= 192;
    return n;
}

// The largest and the summed error against the clean picture (the textured one unless given) over
// the disc of radius r around c.
struct DiscError
{
    double worst = 0.0, sum = 0.0;
    long long n = 0;
    void add(const Scene& s, const std::vector<std::uint8_t>& rgb, IPoint c, int r, const ValueFn& clean = texturedGrey)
    {
        for (int y = c.y - r; y <= c.y + r; ++y)
            for (int x = c.x - r; x <= c.x + r; ++x)
                if (inDisc(x, y, c, r))
                    for (int k = 0; k < 3; ++k) {
                        const double e = std::abs(double(rgb[s.index(x, y) * 3 + k]) - clean(x, y, k) * 255.0);
                        worst = std::max(worst, e);
                        sum += e;
                        ++n;
                    }
    }
    double mean() const { return n ? sum / double(n) : 0.0; }
};

} // namespace

TEST(PentimoreSpot, TouchingSpotsAreHealedWithoutCopyingEachOther)
{
    // Two painted holes that touch or nearly touch, each healed by its own click: the disc that
    // heals one reaches its neighbour, which is not healed yet. The neighbour's paint must neither
    // be cloned in as source nor held as the healing's border, and both holes end as the picture
    // (the true pixels, an independent oracle) within the texture's own spread.
    struct Case
    {
        double ra, rb;
        int gap; // pixels between the holes' edges
        bool firstA;
    };
    const Case cases[] = {{8, 8, 0, true}, {8, 8, 1, true}, {8, 8, 3, false}, {12, 5, 0, true}, {12, 5, 2, false},
                          {5, 12, 1, true}, {20, 9, 0, false}, {20, 9, 2, true}, {10, 11, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "radii " << c.ra << "," << c.rb << " gap " << c.gap << " first "
                                          << (c.firstA ? "A" : "B"));
        const Disc A{IPoint(110, 120), c.ra};
        const Disc B{IPoint(110 + int(std::lround(c.ra + c.rb + c.gap + 0.5)), 120 + int(c.gap) % 2), c.rb};
        auto inHole = [&](int x, int y) {
            return std::hypot(x - A.c.x, y - A.c.y) <= A.radius || std::hypot(x - B.c.x, y - B.c.y) <= B.radius;
        };
        const ValueFn painted = [&](int x, int y, int k) { return inHole(x, y) ? (k == 1 ? 0.0 : 1.0) : texturedGrey(x, y, k); };
        Scene s(260, 240, kRgb, ChannelU8, painted, noMarks());
        ASSERT_GT(paintedPixels(s.rgb()), 0);
        for (const Disc& d : c.firstA ? std::vector<Disc>{A, B} : std::vector<Disc>{B, A})
            EXPECT_TRUE(PentimoreSpot(s.filter, d.c, spotOptions(coveringSize(d.radius))));
        const std::vector<std::uint8_t> rgb = s.rgb();
        EXPECT_EQ(paintedPixels(rgb), 0);
        DiscError error;
        for (const Disc& d : {A, B})
            error.add(s, rgb, d.c, coveringSize(d.radius) / 2);
        EXPECT_LE(error.worst, 24.0);
        EXPECT_LE(error.mean(), 4.0);
    }
}

TEST(PentimoreSpot, HealingThatKeepsTheDefectIsNoSuccess)
{
    // Paint dots on a grid finer than any source square, all over the read square: every source
    // holds paint, so the healed spot would too. The call fails and writes nothing.
    const IPoint pt(80, 80);
    const int size = 25;
    const ValueFn dotted = [=](int x, int y, int k) {
        const bool dot = (x % 9 < 3 && y % 9 < 3) || inDisc(x, y, pt, 10);
        return dot ? (k == 1 ? 0.0 : 1.0) : texturedGrey(x, y, k);
    };
    Scene s(160, 160, kRgb, ChannelU8, dotted, noMarks());
    EXPECT_FALSE(PentimoreSpot(s.filter, pt, spotOptions(size)));
    EXPECT_EQ(s.rgb(), s.originalRgb);
    EXPECT_TRUE(s.filter.dirtyTiles.isEmpty());
    // The user is told why, not left with a click that did nothing.
    EXPECT_EQ(s.filter.errorText, restoreText(kSpotDefectText));
}

TEST(PentimoreSpot, OnlyAHealingThatKeepsTheDefectSaysSo)
{
    // A blemish a little wider than the tool keeps its rim: a failure with the message. The same
    // blemish under a tool that covers it, a cancelled run and a click outside the image set no text.
    const IPoint pt(60, 60);
    const ValueFn blemish = withBlemish(texturedGrey, pt, 8.0);
    struct Case
    {
        int size;
        IPoint at;
        int cancelAt; // 0: not cancelled
        bool ok;
        bool message;
    };
    const Case cases[] = {{15, pt, 0, false, true}, {24, pt, 0, true, false}, {24, pt, 1, false, false},
                          {24, IPoint(-3, 60), 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " cancel at " << c.cancelAt);
        Scene s(120, 120, kRgb, ChannelU8, blemish, noMarks());
        CancelAtStep cancel(c.cancelAt);
        if (c.cancelAt)
            s.filter.setJobProgress(&cancel);
        EXPECT_EQ(PentimoreSpot(s.filter, c.at, spotOptions(c.size)), c.ok);
        EXPECT_EQ(s.filter.errorText.isEmpty(), !c.message) << s.filter.errorText.toStdString();
        if (!c.ok) {
            EXPECT_EQ(s.rgb(), s.originalRgb);
        }
    }
}

TEST(PentimoreSpot, SpotSmallerThanTheToolHealsClean)
{
    // Spots of 20 to 24 pixels under a 32 pixel tool, dark and pale ones: the disc holds the spot
    // and a ring of the picture. The healed disc must be the picture again, neither a pale disc
    // nor a dark crescent of the spot's own pixels cloned back.
    for (const double diameter : {20.0, 22.0, 24.0})
        for (const double shade : {0.05, 0.9}) {
            SCOPED_TRACE(::testing::Message() << "diameter " << diameter << " shade " << shade);
            const IPoint pt(120, 110);
            const ValueFn spotted = [=](int x, int y, int k) {
                return std::hypot(x - pt.x, y - pt.y) <= diameter / 2 ? shade : texturedGrey(x, y, k);
            };
            Scene s(240, 220, kRgb, ChannelU8, spotted, noMarks());
            ASSERT_TRUE(PentimoreSpot(s.filter, pt, spotOptions(32)));
            const std::vector<std::uint8_t> rgb = s.rgb();
            DiscError error;
            error.add(s, rgb, pt, 16);
            EXPECT_LE(error.worst, 24.0);
            EXPECT_LE(error.mean(), 4.0);
        }
}

namespace {

// Pixels of a dark spot's paint (every channel below 40 of 255, far below the textured picture).
long long darkPixelsIn(const Scene& s, const std::vector<std::uint8_t>& rgb, IPoint c, int r)
{
    long long n = 0;
    for (int y = c.y - r; y <= c.y + r; ++y)
        for (int x = c.x - r; x <= c.x + r; ++x)
            if (inDisc(x, y, c, r)) {
                const std::uint8_t* p = &rgb[s.index(x, y) * 3];
                n += p[0] < 40 && p[1] < 40 && p[2] < 40;
            }
    return n;
}

} // namespace

TEST(PentimoreSpot, SpotsWhoseBandIsDefectAreHealedOrRefused)
{
    // The band just outside the tool's disc is itself paint: a cluster of three touching spots, a
    // spot wider than the tool, a spot filling a small tool. A click either leaves no paint in its
    // disc, or fails with the message and writes nothing. The paint (the oracle) is what was drawn.
    struct Case
    {
        std::vector<Disc> spots;
        int size;
        bool mustHeal; // the disc can hold the whole defect
    };
    const Case cases[] = {
        {{{IPoint(130, 120), 10}, {IPoint(140, 137), 10}, {IPoint(120, 137), 10}}, 32, true},
        {{{IPoint(130, 120), 11}, {IPoint(152, 120), 11}}, 32, true},
        {{{IPoint(130, 130), 10}}, 16, false},
        {{{IPoint(130, 130), 12}}, 16, false},
        {{{IPoint(130, 130), 17}}, 32, false},
        {{{IPoint(130, 130), 30}}, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "spots " << c.spots.size() << " radius " << c.spots[0].radius << " tool "
                                          << c.size);
        auto inSpot = [&](int x, int y) {
            for (const Disc& d : c.spots)
                if (std::hypot(x - d.c.x, y - d.c.y) <= d.radius)
                    return true;
            return false;
        };
        const ValueFn painted = [&](int x, int y, int k) { return inSpot(x, y) ? 0.08 + 0.02 * k : texturedGrey(x, y, k); };
        Scene s(260, 260, kRgb, ChannelU8, painted, noMarks());
        const int r = c.size / 2;
        long long left = 0;
        for (const Disc& d : c.spots) {
            const std::vector<std::uint8_t> before = s.rgb();
            s.filter.errorText.clear();
            const bool ok = PentimoreSpot(s.filter, d.c, spotOptions(c.size));
            const std::vector<std::uint8_t> after = s.rgb();
            const long long dark = darkPixelsIn(s, after, d.c, r);
            std::printf("spot (%d,%d) r %g tool %d: %s, %lld dark pixels left in its disc\n", d.c.x, d.c.y, d.radius,
                        c.size, ok ? "healed" : "refused", dark);
            if (ok) {
                EXPECT_EQ(dark, 0);
            } else {
                EXPECT_EQ(after, before);
                EXPECT_EQ(s.filter.errorText, restoreText(kSpotDefectText));
            }
            if (c.mustHeal) {
                EXPECT_TRUE(ok);
            }
            left += dark;
        }
        if (c.mustHeal) {
            EXPECT_EQ(left, 0);
            // Healed from the picture around, not smeared: the true pixels are the oracle.
            const std::vector<std::uint8_t> rgb = s.rgb();
            DiscError error;
            for (const Disc& d : c.spots)
                error.add(s, rgb, d.c, r);
            std::printf("mean error %.2f, worst %.0f of 255\n", error.mean(), error.worst);
            EXPECT_LE(error.worst, 24.0);
            EXPECT_LE(error.mean(), 4.0);
        }
    }
}

namespace {

// Noise of the given depth around base (hashed: the same picture every run).
double noisy(int x, int y, int k, double base, double depth)
{
    std::uint32_t n = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^ (977u * std::uint32_t(k + 1));
    n *= 2654435761u;
    return base + depth * (double((n >> 24) % 41) / 20.0 - 1.0);
}

} // namespace

TEST(PentimoreSpot, SoundSpotBesideOddPixelsOfThePictureIsHealed)
{
    // A magenta hole under a tool that just covers it, on noisy texture with odd pixels of varied
    // shade all over it (dark hairs in fur, bright flecks in an iris). The disc's rim holds some
    // whose shade the band around it lacks: they are the picture, not the defect, so neither the
    // sources that hold such pixels nor a healing that shows them are refused. The spot heals,
    // copies none of the paint, and its texture is close to the true picture's (the oracle).
    struct Case
    {
        const char* name;
        double base, depth; // the texture
        double odd;         // the odd pixels' shade
        int period;         // they lie on a grid of this period
        IPoint pt;
        double hole;
    };
    const Case cases[] = {{"fur", 0.45, 0.03, 0.08, 6, IPoint(62, 63), 3.5},
                          {"iris", 0.22, 0.02, 0.92, 5, IPoint(61, 62), 5.5},
                          {"iris, denser flecks", 0.22, 0.02, 0.92, 4, IPoint(66, 59), 5.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int r = coveringSize(c.hole) / 2;
        auto truth = [&](int x, int y, int k) {
            const bool odd = x % c.period == 0 && y % c.period == 0;
            return odd ? noisy(x, y, 3, c.odd, 0.12) + 0.02 * k : noisy(x, y, k, c.base + 0.03 * k, c.depth);
        };
        const ValueFn painted = [&](int x, int y, int k) {
            return std::hypot(x - c.pt.x, y - c.pt.y) <= c.hole ? (k == 1 ? 0.0 : 1.0) : truth(x, y, k);
        };
        Scene s(130, 130, kRgb, ChannelU8, painted, noMarks());
        int rimOdd = 0;
        for (int y = c.pt.y - r; y <= c.pt.y + r; ++y)
            for (int x = c.pt.x - r; x <= c.pt.x + r; ++x)
                rimOdd += inDisc(x, y, c.pt, r) && std::hypot(x - c.pt.x, y - c.pt.y) > c.hole && x % c.period == 0 &&
                          y % c.period == 0;
        ASSERT_GT(rimOdd, 0) << "the fixture puts odd pixels in the disc's rim";
        ASSERT_TRUE(PentimoreSpot(s.filter, c.pt, spotOptions(coveringSize(c.hole)))) << s.filter.errorText.toStdString();
        const std::vector<std::uint8_t> rgb = s.rgb();
        EXPECT_EQ(paintedPixels(rgb), 0);
        // The odd pixels may land elsewhere in the healed hole than in the picture, so they are
        // counted, and the texture between them is held against the true pixels.
        auto oddAt = [&](const std::uint8_t* p) { return std::abs(double(p[0]) - c.odd * 255.0) < 40.0; };
        double se = 0.0;
        long long n = 0, oddHealed = 0, holePixels = 0;
        for (int y = c.pt.y - r; y <= c.pt.y + r; ++y)
            for (int x = c.pt.x - r; x <= c.pt.x + r; ++x) {
                if (std::hypot(x - c.pt.x, y - c.pt.y) > c.hole)
                    continue;
                const std::uint8_t* p = &rgb[s.index(x, y) * 3];
                ++holePixels;
                oddHealed += oddAt(p);
                if (oddAt(p) || (x % c.period == 0 && y % c.period == 0))
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const double e = double(p[k]) - std::round(truth(x, y, k) * 255.0);
                    se += e * e;
                    ++n;
                }
            }
        ASSERT_GT(n, 0);
        EXPECT_LE(oddHealed, holePixels / (c.period * c.period) + 2);
        const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(1e-9, se / double(n)));
        std::printf("%s: PSNR over the hole's texture %.1f dB, %lld odd pixels\n", c.name, psnr, oddHealed);
        EXPECT_GE(psnr, 24.0);
    }
}

namespace {

// Pixel noise of a few far-apart colours (a printed screen, a dithered graphic), none within a
// quarter of full scale of the paint; hashed, the same picture every run.
double screenNoise(int x, int y, int k)
{
    static const double palette[][3] = {{1.0, 0.35, 0.56},  {1.0, 0.35, 0.56},  {1.0, 0.35, 0.56}, {0.23, 0.35, 0.56},
                                        {0.66, 0.35, 1.0},  {0.58, 0.0, 0.56},  {0.23, 0.35, 1.0}, {0.23, 0.0, 0.56},
                                        {0.58, 0.0, 0.91},  {0.23, 0.0, 0.91}};
    std::uint32_t n = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u);
    n *= 2654435761u;
    return palette[(n >> 24) % 10][k];
}

// Pixels of the paint (every channel within 20 of 255) with such a neighbour: what a user sees
// as paint left behind.
long long paintedClumps(const Scene& s, const std::vector<std::uint8_t>& rgb)
{
    auto painted = [&](int x, int y) {
        const std::uint8_t* p = &rgb[s.index(x, y) * 3];
        return p[0] >= 235 && p[1] <= 20 && p[2] >= 235;
    };
    long long n = 0;
    for (int y = 1; y + 1 < s.h(); ++y)
        for (int x = 1; x + 1 < s.w(); ++x) {
            if (!painted(x, y))
                continue;
            bool touching = false;
            for (int dy = -1; dy <= 1 && !touching; ++dy)
                for (int dx = -1; dx <= 1 && !touching; ++dx)
                    touching = (dx || dy) && painted(x + dx, y + dy);
            n += touching;
        }
    return n;
}

} // namespace

TEST(PentimoreSpot, SpotOnNoiseOfFarApartColoursIsHealed)
{
    // A magenta hole under a tool that just covers it, on pixel noise whose channels jump by most
    // of full scale from pixel to pixel. The healing's rim takes up the differences of two such
    // noises, so now and then a lone healed pixel clamps to near the paint's colour: that is no
    // defect kept, and a retoucher would heal the spot. It heals, leaves no clump of paint, and
    // comes near the picture's tone (the oracle: the noise's own mean, channel by channel; the
    // paint lies 0.2 to 0.4 off it in every channel).
    struct Case
    {
        IPoint pt;
        double hole;
    };
    const Case cases[] = {{IPoint(76, 76), 17.5}, {IPoint(72, 72), 16.5}, {IPoint(81, 74), 12.5},
                          {IPoint(70, 83), 9.5},  {IPoint(78, 69), 14.5}, {IPoint(75, 79), 6.5}};
    double mean[3] = {0.0, 0.0, 0.0};
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            for (int k = 0; k < 3; ++k)
                mean[k] += screenNoise(x, y, k) / (160.0 * 160.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "hole at (" << c.pt.x << ", " << c.pt.y << ") radius " << c.hole);
        const ValueFn painted = [&](int x, int y, int k) {
            return std::hypot(x - c.pt.x, y - c.pt.y) <= c.hole ? (k == 1 ? 0.0 : 1.0) : screenNoise(x, y, k);
        };
        Scene s(160, 160, kRgb, ChannelU8, painted, noMarks());
        const int size = coveringSize(c.hole), r = size / 2;
        EXPECT_TRUE(PentimoreSpot(s.filter, c.pt, spotOptions(size))) << s.filter.errorText.toStdString();
        const std::vector<std::uint8_t> rgb = s.rgb();
        EXPECT_EQ(paintedClumps(s, rgb), 0);
        double healed[3] = {0.0, 0.0, 0.0};
        long long n = 0;
        for (int y = c.pt.y - r; y <= c.pt.y + r; ++y)
            for (int x = c.pt.x - r; x <= c.pt.x + r; ++x)
                if (std::hypot(x - c.pt.x, y - c.pt.y) <= c.hole) {
                    ++n;
                    for (int k = 0; k < 3; ++k)
                        healed[k] += rgb[s.index(x, y) * 3 + k] / 255.0;
                }
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(healed[k] / double(n), mean[k], 0.15) << "channel " << k;
    }
}

TEST(SpotSource, SourceOfColoursTheSurroundingsLackIsNotChosen)
{
    // Dark and pale grey stripes with a magenta defect at a. The square at q has the very
    // surroundings of a (its ring copied), but its disc holds an orange patch that lies within the
    // band's mean give or take three deviations in every channel: only the band's colours tell it
    // apart. Healed from it, the spot would turn orange; a square of the stripes is chosen instead
    // and the healed disc holds no orange.
    const int W = 161, H = 161, ch = 3, r = 10;
    const IPoint a(80, 80), q(80 + 30, 80 + 3); // q on the grid of candidates
    std::vector<float> buffer(std::size_t(W) * H * ch);
    auto at = [&](int x, int y, int k) -> float& { return buffer[(std::size_t(y) * W + x) * ch + k]; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < ch; ++k)
                at(x, y, k) = float(noisy(x, y, k, (x / 3) % 2 ? 0.8 : 0.2, 0.02));
    for (int dy = -r - 3; dy <= r + 3; ++dy)
        for (int dx = -r - 3; dx <= r + 3; ++dx)
            for (int k = 0; k < ch; ++k) {
                const bool inner = dx * dx + dy * dy <= r * r;
                at(q.x + dx, q.y + dy, k) = inner ? (k == 0 ? 0.9f : (k == 1 ? 0.5f : 0.1f)) : at(a.x + dx, a.y + dy, k);
                if (inner)
                    at(a.x + dx, a.y + dy, k) = k == 1 ? 0.0f : 1.0f;
            }
    const Orvex::Document::Filters::SpotBand band = Orvex::Document::Filters::spotBand(a, r, W, H, ch, buffer.data());
    ASSERT_FALSE(band.mild);
    const IPoint b = findSpotSource(a, r, W, H, ch, buffer.data(), nullptr);
    EXPECT_GT(std::abs(b.x - q.x) + std::abs(b.y - q.y), r) << "source (" << b.x << ", " << b.y << ")";
    spotPoissonHeal(a, b, r, true, W, H, ch, buffer.data(), nullptr);
    int orange = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            orange += dx * dx + dy * dy <= r * r && at(a.x + dx, a.y + dy, 0) > 0.85f && at(a.x + dx, a.y + dy, 2) < 0.15f;
    EXPECT_EQ(orange, 0);
}

TEST(SpotSource, SourceWithAToneStepInsideItsRimIsNotChosen)
{
    // A faintly noisy, softly lit picture with a magenta defect at a. The square at q has the very
    // surroundings of a (its ring copied) and inside them the true pixels of a's disc with a soft
    // dark blob at its centre, as shallow as the band's colours and as smooth as the picture: its
    // rating is the best of all, yet healed from it the spot would take the blob as a tone step.
    // The other sources agree that nothing of the kind lies inside; one of them is chosen, and the
    // healed disc comes back to the true pixels (the oracle), centre and all.
    struct Case
    {
        double depth;  // the blob's, full scale
        double radius; // the blob's, as a share of r
    };
    const Case cases[] = {{0.07, 0.5}, {0.05, 0.7}, {-0.06, 0.5}};
    const int W = 161, H = 161, ch = 3, r = 10;
    const IPoint a(80, 80), q(80 + 30, 80 + 3); // q on the grid of candidates
    auto truth = [](int x, int y, int k) { return noisy(x, y, k, 0.45 + 0.001 * x + 0.0006 * y + 0.04 * k, 0.01); };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "blob depth " << c.depth << " radius " << c.radius);
        std::vector<float> buffer(std::size_t(W) * H * ch);
        auto at = [&](int x, int y, int k) -> float& { return buffer[(std::size_t(y) * W + x) * ch + k]; };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int k = 0; k < ch; ++k)
                    at(x, y, k) = float(truth(x, y, k));
        const double blob = c.radius * r;
        for (int dy = -r - 3; dy <= r + 3; ++dy)
            for (int dx = -r - 3; dx <= r + 3; ++dx)
                for (int k = 0; k < ch; ++k) {
                    const double d2 = double(dx * dx + dy * dy);
                    at(q.x + dx, q.y + dy, k) =
                        float(truth(a.x + dx, a.y + dy, k) - c.depth * std::exp(-d2 / (2.0 * blob * blob)) *
                                                                 (d2 <= double(r * r) ? 1.0 : 0.0));
                    if (d2 <= double(r * r))
                        at(a.x + dx, a.y + dy, k) = k == 1 ? 0.0f : 1.0f;
                }
        const IPoint b = findSpotSource(a, r, W, H, ch, buffer.data(), nullptr);
        EXPECT_GT(std::abs(b.x - q.x) + std::abs(b.y - q.y), r / 2) << "source (" << b.x << ", " << b.y << ")";
        spotPoissonHeal(a, b, r, true, W, H, ch, buffer.data(), nullptr);
        double centre = 0.0, whole = 0.0;
        long long nc = 0, nw = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                if (dx * dx + dy * dy > r * r)
                    continue;
                for (int k = 0; k < ch; ++k) {
                    const double e = (at(a.x + dx, a.y + dy, k) - truth(a.x + dx, a.y + dy, k)) * 255.0;
                    whole += e, ++nw;
                    if (dx * dx + dy * dy <= r * r / 4)
                        centre += e, ++nc;
                }
            }
        EXPECT_LE(std::abs(whole / double(nw)), 2.0);
        EXPECT_LE(std::abs(centre / double(nc)), 3.0);
    }
}

namespace {

// A soft straight edge running down and to the right through c, under light that grows towards
// the bottom: the copies of the spot along the edge are as sharp as it but lighter or darker.
ValueFn litEdge(IPoint c, double contrast, double light)
{
    return [=](int x, int y, int k) {
        const double across = double((x - c.x) - (y - c.y)) / std::sqrt(2.0);
        return 0.25 + 0.05 * k + contrast * 0.5 * (1.0 + std::tanh(across / 1.5)) + light * (y - c.y);
    };
}

} // namespace

TEST(PentimoreSpot, DefectOnALitEdgeHealsFromTheEdgeNotFromItsShiftedCopy)
{
    // The squares beside the spot along the edge continue it exactly, but the light makes them
    // lighter or darker, which the healing takes up; a square off the edge where the light is the
    // same would shift the edge inside the spot. The clean picture is the oracle.
    struct Case
    {
        double contrast, light;
    };
    const Case cases[] = {{0.4, 0.003}, {0.4, 0.005}, {0.3, 0.004}, {0.3, -0.004}, {0.5, 0.004}, {0.5, -0.006}};
    const IPoint pt(100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "contrast " << c.contrast << " light " << c.light);
        const ValueFn clean = litEdge(pt, c.contrast, c.light);
        const ValueFn painted = [&](int x, int y, int k) {
            return std::hypot(x - pt.x, y - pt.y) <= 14.5 ? (k == 1 ? 0.0 : 1.0) : clean(x, y, k);
        };
        Scene s(200, 200, kRgb, ChannelU8, painted, noMarks());
        const int size = coveringSize(14.5), r = size / 2;
        ASSERT_TRUE(PentimoreSpot(s.filter, pt, spotOptions(size)));
        DiscError error;
        error.add(s, s.rgb(), pt, r, clean);
        EXPECT_LE(error.worst, 3.0);
        EXPECT_LE(error.mean(), 1.0);
    }
}

namespace {

// The healing written out on its own: 251 in-place Gauss-Seidel sweeps over the square of radius r
// around a (inside the buffer's outermost rows and columns), each target pixel taking its
// source's value plus a quarter of (its four neighbours less the source's four), pixels outside
// the disc or whose source leaves [1, W - 2] x [1, H - 2] skipped; then the square clamped.
void referenceHeal(IPoint a, IPoint b, int r, bool disc, int W, int H, int ch, std::vector<float>& v)
{
    auto at = [&](int x, int y, int c) -> float& { return v[(std::size_t(y) * W + x) * ch + c]; };
    const int ox = b.x - a.x, oy = b.y - a.y;
    const int y0 = std::max(a.y - r, 1), y1 = std::min(a.y + r, H - 2);
    const int x0 = std::max(a.x - r, 1), x1 = std::min(a.x + r, W - 2);
    for (int sweep = 0; sweep < 251; ++sweep)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int sx = x + ox, sy = y + oy;
                if (disc && (sx - b.x) * (sx - b.x) + (sy - b.y) * (sy - b.y) > r * r)
                    continue;
                if (sx < 1 || sx > W - 2 || sy < 1 || sy > H - 2)
                    continue;
                for (int c = 0; c < ch; ++c)
                    at(x, y, c) = at(sx, sy, c) + 0.25f * ((at(x + 1, y, c) + at(x - 1, y, c) + at(x, y - 1, c) +
                                                            at(x, y + 1, c)) -
                                                           (at(sx - 1, sy, c) + at(sx + 1, sy, c) + at(sx, sy - 1, c) +
                                                            at(sx, sy + 1, c)));
            }
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            for (int c = 0; c < ch; ++c)
                at(x, y, c) = std::min(1.0f, std::max(0.0f, at(x, y, c)));
}

} // namespace

TEST(SpotHeal, SmallSpotIsTheGaussSeidelSolutionOfItsPoissonEquation)
{
    // Small regions settle within the 251 sweeps, so the healing must match the plain sweeps bit
    // for bit: sources that overlap the spot (their values feed back while being healed), sources
    // cut by the buffer's edge, targets clipped by it, and the target itself as source.
    struct Case
    {
        const char* name;
        IPoint a, b;
        int r;
        bool disc;
    };
    const Case cases[] = {
        {"overlapping disc", IPoint(10, 10), IPoint(15, 10), 3, true},
        {"overlapping square", IPoint(10, 10), IPoint(10, 16), 3, false},
        {"diagonal overlap", IPoint(11, 9), IPoint(7, 13), 4, true},
        {"target at the edge", IPoint(2, 3), IPoint(9, 3), 4, false},
        {"source leaves the buffer", IPoint(10, 10), IPoint(17, 9), 3, false},
        {"source is the target", IPoint(10, 10), IPoint(10, 10), 3, true},
    };
    const int W = 21, H = 19, ch = 2;
    std::vector<float> start(std::size_t(W) * H * ch);
    std::uint32_t n = 4242;
    for (float& v : start) {
        n = n * 1664525u + 1013904223u;
        // Strong contrast, so that some healed values overshoot and are clamped.
        v = (n >> 31) ? 0.95f + 0.05f * float((n >> 8) & 0xff) / 255.0f : 0.05f * float((n >> 8) & 0xff) / 255.0f;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> want = start, got = start;
        referenceHeal(c.a, c.b, c.r, c.disc, W, H, ch, want);
        spotPoissonHeal(c.a, c.b, c.r, c.disc, W, H, ch, got.data(), nullptr);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], want[i]) << "pixel " << (i / ch) % W << "," << (i / ch) / W << " channel " << i % ch;
        }
        if (c.a == c.b) {
            EXPECT_EQ(got, start);
        } else {
            EXPECT_NE(got, start);
        }
    }
}

TEST(PentimoreSpot, DefectOnAPetalAtTheImageEdgeHealsFromThePetal)
{
    // A photo of the system's backgrounds: a petal runs out at the image's left edge, and a defect
    // covers its end. The rest of the ring, cut by the edge, matches the flat ground beside the
    // petal about as well as the petal farther along; healed from the ground, the spot becomes a
    // haze of the petal's colours. The true pixels under the spot are the oracle.
    QImage photo("/usr/share/backgrounds/mate/nature/FreshFlower.jpg");
    if (photo.isNull())
        GTEST_SKIP() << "no FreshFlower.jpg";
    const QImage part = photo.copy(0, 200, 400, 500).convertToFormat(QImage::Format_RGB888);
    const ValueFn picture = [&](int x, int y, int k) { return part.constScanLine(y)[x * 3 + k] / 255.0; };
    const IPoint c(5, 222), pt(6, 222);
    const double radius = 33.5;
    const ValueFn defect = [=](int x, int y, int k) {
        const double d2 = double(x - c.x) * (x - c.x) + double(y - c.y) * (y - c.y);
        return d2 <= radius * radius ? (k == 1 ? 0.0 : 1.0) : picture(x, y, k);
    };
    Scene s(part.width(), part.height(), kRgb, ChannelF32, defect, noMarks());
    ASSERT_TRUE(PentimoreSpot(s.filter, pt, spotOptions(71)));
    const std::vector<std::uint8_t> rgb = s.rgb();
    double sum = 0.0;
    long long n = 0;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < 40; ++x)
            if (double(x - c.x) * (x - c.x) + double(y - c.y) * (y - c.y) <= radius * radius)
                for (int k = 0; k < 3; ++k, ++n) {
                    const double e = double(rgb[s.index(x, y) * 3 + k]) - picture(x, y, k) * 255.0;
                    sum += e * e;
                }
    // RMS over the disc: OpenCV's Telea fill leaves about 30 here, the haze from the ground about 42.
    EXPECT_LE(std::sqrt(sum / double(n)), 32.0);
}

// A large magenta defect of the given radius painted on a photo of the system's backgrounds at c,
// healed by the tool of the given size on the square of 4r + 8 around it (clipped to the photo, so
// that a spot near the photo's edge stays as near to the part's): the RMS (0..255) of the healed
// disc against the true pixels, or -1 without the photo.
double healedPhotoRms(const char* name, IPoint c, double radius, int size)
{
    QImage photo(QString("/usr/share/backgrounds/mate/nature/%1.jpg").arg(name));
    if (photo.isNull())
        return -1.0;
    const int half = 4 * (size / 2) + 8;
    const IRect box = IRect(c.x - half, c.y - half, c.x + half + 1, c.y + half + 1)
                          .intersected(IRect(0, 0, photo.width(), photo.height()));
    const QImage part = photo.copy(box.left, box.top, box.width(), box.height()).convertToFormat(QImage::Format_RGB888);
    const ValueFn picture = [&](int x, int y, int k) { return part.constScanLine(y)[x * 3 + k] / 255.0; };
    const IPoint pt(c.x - box.left, c.y - box.top);
    auto inDefect = [&](int x, int y) {
        return double(x - pt.x) * (x - pt.x) + double(y - pt.y) * (y - pt.y) <= radius * radius;
    };
    const ValueFn defect = [&](int x, int y, int k) {
        return inDefect(x, y) ? (k == 1 ? 0.0 : 1.0) : picture(x, y, k);
    };
    Scene s(part.width(), part.height(), kRgb, ChannelU8, defect, noMarks());
    EXPECT_TRUE(PentimoreSpot(s.filter, pt, spotOptions(size)));
    const std::vector<std::uint8_t> rgb = s.rgb();
    double sum = 0.0;
    long long n = 0;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            if (inDefect(x, y))
                for (int k = 0; k < 3; ++k, ++n) {
                    const double e = double(rgb[s.index(x, y) * 3 + k]) - picture(x, y, k) * 255.0;
                    sum += e * e;
                }
    return std::sqrt(sum / double(n));
}

struct PhotoDefect
{
    const char* photo;
    IPoint c;      // the defect's centre in the photo
    double radius; // the defect's
    int size;      // the tool's
    double rms;    // the most the healed disc may leave (RMS, 0..255)
};

void expectPhotoDefectsHeal(const std::vector<PhotoDefect>& cases)
{
    for (const PhotoDefect& c : cases) {
        SCOPED_TRACE(c.photo);
        const double rms = healedPhotoRms(c.photo, c.c, c.radius, c.size);
        if (rms < 0.0)
            GTEST_SKIP() << "no " << c.photo << ".jpg";
        EXPECT_LE(rms, c.rms);
    }
}

TEST(PentimoreSpot, DefectOnPhotosHealsFromTheSourceTheOthersAgreeWith)
{
    // Photos of the system's backgrounds, each with a large defect where the best rated source on
    // the thin ring around it holds what the spot lacks (a bright yellow blob on a red petal, a
    // dark fleck among yellow petals, a patch of other tone): its neighbours on the grid rate as
    // well and share it, so only sources apart from one another tell it from the picture. The true
    // pixels under the spot are the oracle; the limits lie below what OpenCV's Telea fill leaves
    // on the same discs (about 35, 18 and 47) and what the best rated source alone leaves (about
    // 35, 29 and 43). The last defect lies near the photo's bottom edge, which cuts the read square
    // but neither the disc nor the ring around it: the healing's border is closed as anywhere, and
    // the best rated source alone brings in a white bulge of the flower beside it (about 50; Telea
    // about 46).
    expectPhotoDefectsHeal({
        {"Garden", {1763, 891}, 42.5, 89, 32.0},
        {"YellowFlower", {2082, 1360}, 21.5, 47, 18.0},
        {"Aqua", {1505, 683}, 17.5, 39, 37.0},
        {"TwoWings", {1479, 1547}, 29.5, 63, 41.0},
    });
}

TEST(PentimoreSpot, DefectNearThePhotosEdgeHealsWithoutAToneStep)
{
    // A photo of the system's backgrounds with a large defect a few pixels from its corner: the
    // read square is cut by the photo's edges, the disc and the ring around it are not. The best
    // rated source holds a patch of other tone inside its rim that the ring cannot tell and heals
    // it into the spot as a tone step, as far from the edge as anywhere. The true pixels under the
    // spot are the oracle; the limit lies near what OpenCV's Telea fill leaves on the disc (11.8)
    // and far below what the best rated source leaves (18.6).
    expectPhotoDefectsHeal({{"LadyBird", {127, 83}, 35.5, 75, 12.5}});
}

TEST(PentimoreSpot, DefectOnASharpLineHealsFromTheSourceThatMeetsIt)
{
    // A photo of the system's backgrounds with a large defect on the horizon's sharp line: the
    // candidates lie a third of the radius apart, and the best rated one meets the line a pixel
    // off, which shows as a jog in the healed spot. The true pixels under the spot are the oracle;
    // the limit lies far below what OpenCV's Telea fill leaves on the disc (33.8) and below what
    // the source a pixel off leaves (6.8).
    expectPhotoDefectsHeal({{"Storm", {603, 919}, 30.5, 65, 4.5}});
}

TEST(PentimoreSpot, DefectOnACurvedEdgeHealsFromTheSourceThatMeetsItAFewPixelsOff)
{
    // A photo of the system's backgrounds with a large defect on the curved edge of a bright
    // petal: the best rated candidate meets the edge a few pixels off, more than the one-pixel
    // step around it reaches, and the healed edge comes out with a kink. The true pixels under the
    // spot are the oracle; the limit lies far below what OpenCV's Telea fill leaves on the disc
    // (36.7) and below what the source a few pixels off leaves (23.1).
    expectPhotoDefectsHeal({{"LadyBird", {2366, 233}, 35.5, 75, 18.0}});
}

TEST(PentimoreSpot, DefectOnAStraightEdgeHealsFromTheLineAlongIt)
{
    // Photos of the system's backgrounds, each with a large defect that a straight edge crosses (a
    // wall's edge under a stormy sky, a stem). The edge continues only in sources on the line
    // through the spot along it, which the grid of candidates a third of the radius apart misses:
    // healed from a source a few pixels off that line, the edge comes out broken or doubled. The
    // true pixels under the spot are the oracle; the limits lie below what OpenCV's Telea fill
    // leaves on the same discs (about 25 and 36) and what the best rated source off the line
    // leaves (about 10 and 35).
    expectPhotoDefectsHeal({
        {"Storm", {1843, 1239}, 34.5, 73, 5.0},
        {"FreshFlower", {354, 1092}, 26.5, 57, 25.0},
    });
}

TEST(PentimoreSpot, DefectOnAStructureThatTheRingMeetsHealsFromItsContinuation)
{
    // Photos of the system's backgrounds, each with a large defect that a structure crosses (a
    // stalk against the sky, a blade of grass at the photo's top edge). The source that continues
    // it matches the ring around the spot far better than any other, but the band around the spot
    // barely holds the structure, and the best rated sources, all off it, agree on a plain inside:
    // the charges on the source's own inside (its colours, its detail, its tone against theirs)
    // put it far down the list, and the spot healed from a plain source breaks the structure. The
    // true pixels under the spot are the oracle; the limits lie below what OpenCV's Telea fill
    // leaves on the same discs (about 28 and 31) and what the plain source leaves (about 37 and 36).
    expectPhotoDefectsHeal({
        {"Dune", {877, 191}, 25.0, 55, 23.0},
        {"RainDrops", {1459, 2}, 39.5, 83, 20.0},
    });
}

TEST(PentimoreSpot, DefectOnABladeOfOtherLightHealsFromTheBladeGoingOn)
{
    // A photo of the system's backgrounds with a large defect on a lit blade of grass among darker
    // ones: the blade is a thin part of the band around the spot, its colours lie beyond the band's
    // spread, and the sources along the blade, whose own rings hold the same colours, paid for them
    // as for a defect's. The true pixels under the spot are the oracle; the limit lies below what
    // OpenCV's Telea fill leaves on the disc (about 24) and what the source off the blade leaves
    // (about 28).
    expectPhotoDefectsHeal({{"GreenMeadow", {360, 695}, 37.0, 79, 21.0}});
}

TEST(PentimoreSpot, LargeDefectHealsWithoutTheToneStepItsBestRatedSourcesShare)
{
    // Photos of the system's backgrounds, each with a large defect whose best rated sources all lie
    // in one shadowed patch beside it (a dark fold of a petal, a darker patch of a flower): they
    // share the patch's tone step inside their rims, so held against one another none pays for it,
    // and the spot healed from any of them shows a dark blob the picture lacks there. The true pixels
    // under the spot are the oracle; the limits lie below what the shadowed source leaves (about 56
    // and 20), the second also below what OpenCV's Telea fill leaves on the disc (about 15).
    expectPhotoDefectsHeal({
        {"Garden", {1500, 460}, 38.0, 81, 40.0},
        {"FreshFlower", {603, 496}, 38.5, 81, 15.0},
    });
}
