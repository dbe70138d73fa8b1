#include "filters/retouch/BrushStamp.h"

#include "restore/pens/PenStroke.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex::Document::Filters;

namespace {

constexpr double kPi = 3.14159265358979323846;

int roundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

double smoothstepDown(double t) { return 2 * t * t * t - 3 * t * t + 1; }

// The covered area of a round soft brush by integration of its radial profile.
double softDiscArea(double core, double r)
{
    const double g = r - core;
    double ring = 0;
    const int n = 20000;
    for (int k = 0; k < n; ++k) {
        const double s = core + (k + 0.5) * g / n;
        ring += smoothstepDown((s - core) / g) * 2 * kPi * s * g / n;
    }
    return kPi * core * core + ring;
}

double coveredArea(const BrushStamp& b)
{
    double sum = 0;
    for (uint16_t v : b.buffer)
        sum += v / 65535.0;
    return sum;
}

} // namespace

TEST(BrushStamp, SideFollowsRadiusShapeAndRotation)
{
    struct Case
    {
        bool ellipse;
        float angle;
        float radius;
        int side;
    } cases[] = {
        {true, 0.0f, 10.0f, 24},   {true, 0.7f, 10.0f, 24},   {false, 0.0f, 10.0f, 24},
        {false, 0.7f, 10.0f, roundHalfAway(2 * std::sqrt(2.0) * 10) + 4},
        {true, 0.0f, 0.4f, 5},     {true, 0.0f, 0.2f, 4},     {false, 0.3f, 50.0f, roundHalfAway(2 * 1.4142135 * 50) + 4},
    };
    for (const Case& c : cases) {
        BrushStamp b;
        b.configure(c.ellipse, 1.0f, c.angle, false);
        b.makeHard(c.radius);
        EXPECT_EQ(b.width, c.side) << "radius " << c.radius << " ellipse " << c.ellipse << " angle " << c.angle;
        EXPECT_EQ(b.height, b.width);
        EXPECT_EQ(b.buffer.size(), size_t(b.width) * b.height);
        EXPECT_EQ(b.type, BrushStamp::kHard);
    }
}

// A hard round stamp is exactly the set of element centres within the radius; 32 and 33 cover
// the full computation and the mirrored one.
TEST(BrushStamp, HardDiscMatchesDistanceTest)
{
    for (float r : {3.0f, 7.5f, 32.0f, 33.0f, 45.2f}) {
        BrushStamp b;
        b.makeHard(r);
        const double c = b.width * 0.5;
        int mismatches = 0;
        for (int i = 0; i < b.height; ++i)
            for (int j = 0; j < b.width; ++j) {
                const double d = std::hypot(j + 0.5 - c, i + 0.5 - c);
                if (std::fabs(d - r) < 1e-4)
                    continue; // exactly on the rim: single-precision rounding may go either way
                const uint16_t want = d <= r ? 65535 : 0;
                mismatches += b.at(j, i) != want;
            }
        EXPECT_EQ(mismatches, 0) << "radius " << r;
    }
}

TEST(BrushStamp, HardRotatedRectangleMatchesRotatedBox)
{
    const float r = 40.0f, aspect = 0.5f, angle = 0.5f;
    BrushStamp b;
    b.configure(false, aspect, angle, false);
    b.makeHard(r);
    const double c = b.width * 0.5, hx = r, hy = aspect * r;
    int mismatches = 0, inside = 0;
    for (int i = 0; i < b.height; ++i)
        for (int j = 0; j < b.width; ++j) {
            const double x = j + 0.5 - c, y = i + 0.5 - c;
            const double xr = std::cos(angle) * x - std::sin(angle) * y;
            const double yr = std::cos(angle) * y + std::sin(angle) * x;
            if (std::fabs(std::fabs(xr) - hx) < 1e-3 || std::fabs(std::fabs(yr) - hy) < 1e-3)
                continue;
            const bool in = std::fabs(xr) <= hx && std::fabs(yr) <= hy;
            inside += in;
            mismatches += b.at(j, i) != (in ? 65535 : 0);
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_NEAR(inside, 4 * hx * hy, 4 * hx * hy * 0.02);
}

TEST(BrushStamp, SoftDiscCoversTheIntegratedProfile)
{
    struct Case
    {
        float inner, outer;
    } cases[] = {{5.0f, 20.0f}, {15.0f, 20.0f}, {0.0f, 12.0f}, {20.0f, 50.0f}, {40.0f, 50.0f}};
    for (const Case& c : cases) {
        BrushStamp b;
        b.makeSoft(c.inner, c.outer);
        EXPECT_EQ(b.type, BrushStamp::kSoft);
        const double area = softDiscArea(c.inner, c.outer);
        EXPECT_NEAR(coveredArea(b), area, area * 0.01) << c.inner << " / " << c.outer;
        // Full inside the core, nothing beyond the rim's anti-aliasing band.
        const double ctr = b.width * 0.5;
        for (int i = 0; i < b.height; ++i)
            for (int j = 0; j < b.width; ++j) {
                const double d = std::hypot(j + 0.5 - ctr, i + 0.5 - ctr);
                if (d < c.inner - 0.75) {
                    ASSERT_EQ(b.at(j, i), 65535) << j << "," << i;
                }
                if (d > c.outer + 0.75) {
                    ASSERT_EQ(b.at(j, i), 0) << j << "," << i;
                }
            }
    }
}

// Hardness 1 still gets a soft rim: two pixels wide for large brushes, one for small ones.
TEST(BrushStamp, HardnessOneKeepsASmoothRim)
{
    BrushStamp big;
    big.makeSoft(20.0f, 20.0f);
    EXPECT_NEAR(coveredArea(big), softDiscArea(18.0, 20.0), softDiscArea(18.0, 20.0) * 0.01);
    BrushStamp small;
    small.makeSoft(4.0f, 4.0f);
    EXPECT_NEAR(coveredArea(small), softDiscArea(3.0, 4.0), softDiscArea(3.0, 4.0) * 0.03);
}

TEST(BrushStamp, AspectAboveOneTurnsTheLongAxisToTheRows)
{
    for (bool ellipse : {true, false}) {
        BrushStamp wide, tall;
        wide.configure(ellipse, 0.5f, 0.0f, false);
        tall.configure(ellipse, 2.0f, 0.0f, false);
        // A narrow soft rim, so that both get the anti-aliased band (it depends on aspect x width).
        wide.makeSoft(20.0f, 25.0f);
        tall.makeSoft(20.0f, 25.0f);
        ASSERT_EQ(wide.width, tall.width);
        for (int i = 0; i < wide.height; ++i)
            for (int j = 0; j < wide.width; ++j)
                ASSERT_NEAR(wide.at(j, i), tall.at(i, j), 1) << "ellipse " << ellipse << " at " << j << "," << i;
        EXPECT_GT(wide.extentWidth, wide.extentHeight);
        EXPECT_EQ(wide.extentWidth, tall.extentHeight);
    }
}

// Every centred shape is symmetric through its centre, so the mirrored half must agree with a
// computation of the whole square: compare a rotated ellipse at r = 40 with its own point mirror
// and with the same shape rotated by half a turn (computed in full above 32 as well).
TEST(BrushStamp, MirroredHalfIsThePointReflection)
{
    BrushStamp b;
    b.configure(true, 0.4f, 0.6f, false);
    b.makeSoft(10.0f, 40.0f);
    BrushStamp turned;
    turned.configure(true, 0.4f, 0.6f + float(kPi), false);
    turned.makeSoft(10.0f, 40.0f);
    int off = 0;
    for (int i = 0; i < b.height; ++i)
        for (int j = 0; j < b.width; ++j) {
            EXPECT_EQ(b.at(j, i), b.at(b.width - 1 - j, b.height - 1 - i));
            off += std::abs(int(b.at(j, i)) - int(turned.at(j, i))) > 2;
        }
    EXPECT_EQ(off, 0);
}

TEST(BrushStamp, ExtentBoundsTheNonZeroElements)
{
    BrushStamp empty;
    empty.makeHard(0.0f);
    EXPECT_EQ(empty.width, 4);
    EXPECT_EQ(empty.extentWidth, 1);
    EXPECT_EQ(empty.extentHeight, 1);

    BrushStamp b;
    b.configure(true, 0.3f, 0.0f, false);
    b.makeHard(20.0f);
    int x1 = b.width, x2 = 0, y1 = b.height, y2 = 0;
    for (int i = 0; i < b.height; ++i)
        for (int j = 0; j < b.width; ++j)
            if (b.at(j, i)) {
                x1 = std::min(x1, j), x2 = std::max(x2, j + 1);
                y1 = std::min(y1, i), y2 = std::max(y2, i + 1);
            }
    EXPECT_EQ(b.extentWidth, x2 - x1);
    EXPECT_EQ(b.extentHeight, y2 - y1);
    EXPECT_EQ(b.extentWidth, 40);
    EXPECT_EQ(b.extentHeight, 12);
}

TEST(BrushStamp, ConfigureRebuildsTheCurrentTypeAndFeedsThePen)
{
    BrushStamp b;
    b.makeSoft(5.0f, 15.0f);
    b.configure(false, 1.0f, 0.0f, true);
    EXPECT_EQ(b.type, BrushStamp::kSoft);
    // A square's soft side reaches where a disc of the same radius has faded out: its corner.
    EXPECT_GT(b.at(b.width / 2 - 12, b.height / 2 - 12), 0);
    BrushStamp round;
    round.makeSoft(5.0f, 15.0f);
    EXPECT_GT(coveredArea(b), coveredArea(round));

    PenBrush pen;
    b.toPenBrush(pen);
    EXPECT_EQ(pen.mode, PenBrush::kSoftMask);
    EXPECT_EQ(pen.maskWidth, b.width);
    EXPECT_EQ(pen.footprintWidth, b.extentWidth);
    EXPECT_EQ(pen.at(b.width / 2, b.height / 2), 65535);
    b.makeHard(6.0f);
    b.toPenBrush(pen);
    EXPECT_EQ(pen.mode, PenBrush::kHardMask);
}
