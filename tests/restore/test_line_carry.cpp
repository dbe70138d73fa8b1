#include "restore/engines/line/detail/LineCarry.h"
#include "test_gradient_energy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

using Orvex::DataStorage::lineCarryStructure;

namespace {

constexpr double kPi = 3.141592653589793;

// A picture of W x H pixels, rows y0..y1 rebuilt with a flat grey (as a smooth level leaves a
// band across strands), the rest known and true.
struct Band
{
    int W, H, y0, y1;
    std::function<double(int, int)> truth; // grey level of the true picture
    std::vector<std::uint8_t> image, role;

    bool rebuilt(int x, int y) const { return y >= y0 && y <= y1 && x >= 0 && x < W; }

    void paint(double flat)
    {
        image.assign(std::size_t(W) * H * 3, 0);
        role.assign(std::size_t(W) * H, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t p = std::size_t(y) * W + x;
                role[p] = rebuilt(x, y) ? 1 : 0;
                const double v = rebuilt(x, y) ? flat : truth(x, y);
                for (int k = 0; k < 3; ++k)
                    image[p * 3 + k] = std::uint8_t(std::lround(v));
            }
    }

    // Mean squared error against the truth over the rebuilt pixels away from the left and right
    // sides (there a direction leaves the buffer before it meets known pixels).
    double error(int margin) const
    {
        double sum = 0;
        long n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = margin; x < W - margin; ++x) {
                const std::size_t p = std::size_t(y) * W + x;
                for (int k = 0; k < 3; ++k) {
                    const double d = image[p * 3 + k] - truth(x, y);
                    sum += d * d;
                    ++n;
                }
            }
        return sum / double(n);
    }

    std::vector<std::uint8_t> trueImage() const
    {
        std::vector<std::uint8_t> out(std::size_t(W) * H * 3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int k = 0; k < 3; ++k)
                    out[(std::size_t(y) * W + x) * 3 + k] = std::uint8_t(std::lround(truth(x, y)));
        return out;
    }
};

// Strands (a sine of `period` pixels across them) running at `angle` degrees from the horizontal.
std::function<double(int, int)> strands(double angle, double period = 8.0)
{
    const double a = angle * kPi / 180.0, nx = -std::sin(a), ny = std::cos(a);
    return [nx, ny, period](int x, int y) {
        return 128.0 + 60.0 * std::sin(2.0 * kPi * (nx * x + ny * y) / period);
    };
}

} // namespace

TEST(LineCarry, StrandsCrossingTheRebuiltBandAreCarriedAcrossIt)
{
    // Strands crossing a band of rebuilt rows at several angles, the band holding only their
    // mean: the estimate along the strands replaces up to half of that flat level, so the error
    // against the true strands must fall well below the flat fill's and the band's gradient
    // energy must come back towards the picture's. The fine strands in a taller band run between
    // the sampled directions, which read them only roughly: the estimate must follow the best
    // direction rather than an average of its neighbours, which blurs them back towards the flat.
    struct Case
    {
        double angle, period;
        int y0, y1;
        double errorShare; // of the flat fill's error, at most
    };
    const std::vector<Case> cases = {
        {90.0, 8.0, 13, 17, 0.45},  {67.5, 8.0, 13, 17, 0.45}, {45.0, 8.0, 13, 17, 0.45},
        {135.0, 8.0, 13, 17, 0.45}, {56.25, 5.0, 12, 18, 0.55}, {67.5, 5.0, 12, 18, 0.55},
        {120.0, 5.0, 12, 18, 0.55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees, period " << c.period);
        Band b{64, 30, c.y0, c.y1, strands(c.angle, c.period), {}, {}};
        b.paint(128.0);
        const double flatError = b.error(12);
        const auto inBand = [&](int x, int y) { return b.rebuilt(x, y) && x >= 12 && x < b.W - 12; };
        const double trueEnergy = retouch_test::meanSobel(b.trueImage(), b.W, b.H, inBand);
        const double flatEnergy = retouch_test::meanSobel(b.image, b.W, b.H, inBand);
        lineCarryStructure(b.W, b.H, b.image.data(), b.role.data(), nullptr);
        EXPECT_LT(b.error(12), c.errorShare * flatError);
        const double energy = retouch_test::meanSobel(b.image, b.W, b.H, inBand);
        EXPECT_GT(energy - flatEnergy, 0.3 * (trueEnergy - flatEnergy));
    }
}

TEST(LineCarry, OnlyUntrustedRebuiltPixelsThatADirectionCrossesChange)
{
    // The same strands under three conditions that must leave the image as it was: copies
    // trusted by half or more; a band too tall for any direction to meet known pixels on both
    // sides within reach; no structure at all (a flat picture: every direction fits alike). Known
    // pixels and pixels still unknown (role 2) are never written.
    struct Case
    {
        const char* name;
        int y0, y1;
        float trust;
        std::function<double(int, int)> truth;
    };
    const std::vector<Case> cases = {
        {"trusted copies", 13, 17, 0.5f, strands(90.0)},
        {"a band out of reach", 2, 27, 0.f, strands(90.0)},
        {"a flat picture", 13, 17, 0.f, [](int, int) { return 90.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Band b{64, 30, c.y0, c.y1, c.truth, {}, {}};
        b.paint(90.0);
        // A block of still unknown pixels inside the band, left as it is. It stops a row short of
        // the band's edges: reaching the known rows it would be a rim the directions cross.
        for (int y = c.y0 + 1; y < c.y1; ++y)
            for (int x = 30; x < 34; ++x)
                b.role[std::size_t(y) * b.W + x] = 2;
        const std::vector<std::uint8_t> before = b.image;
        lineCarryStructure(b.W, b.H, b.image.data(), b.role.data(),
                           std::vector<float>(std::size_t(b.W) * b.H, c.trust).data());
        EXPECT_EQ(b.image, before);
    }
    // Untrusted, the strands do change the band, but not its unknown block nor the known rows.
    Band b{64, 30, 13, 17, strands(90.0), {}, {}};
    b.paint(90.0);
    for (int y = 13; y <= 17; ++y)
        for (int x = 30; x < 34; ++x)
            b.role[std::size_t(y) * b.W + x] = 2;
    const std::vector<std::uint8_t> before = b.image;
    lineCarryStructure(b.W, b.H, b.image.data(), b.role.data(), nullptr);
    int changed = 0;
    for (std::size_t p = 0; p < b.role.size(); ++p)
        for (int k = 0; k < 3; ++k) {
            if (b.role[p] != 1)
                EXPECT_EQ(b.image[p * 3 + k], before[p * 3 + k]) << p;
            else
                changed += b.image[p * 3 + k] != before[p * 3 + k];
        }
    EXPECT_GT(changed, 0);
}

TEST(LineCarry, StrandsAreCarriedAcrossTheRimOfAWideMarkLeftMarked)
{
    // A wide mark: the rebuilt band in its middle, a rim of still unknown rows on either side
    // (rows no square reached) and the known picture beyond. The band's rows lie up to 18 pixels
    // from the known ones, past the reach through rebuilt pixels alone: counted as such, the rim
    // cut the band's far half off, which kept the flat level. Read across the rim, the strands
    // must come back over the whole band, and the rim stays as it was. The strands lie far apart:
    // at a finer period other directions land on the same phase across so wide a gap.
    struct Case
    {
        double angle;
        int rim;
    };
    for (const Case& c : {Case{90.0, 5}, Case{90.0, 7}, Case{78.75, 5}, Case{101.25, 6}}) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees, rim " << c.rim);
        const int y0 = 10, y1 = 20;
        Band b{64, 31 + 2 * (c.rim - 5), y0 + c.rim - 5, y1 + c.rim - 5, strands(c.angle, 24.0), {}, {}};
        b.paint(128.0);
        for (int y = b.y0 - c.rim; y < b.y0; ++y)
            for (int x = 0; x < b.W; ++x)
                b.role[std::size_t(y) * b.W + x] = b.role[std::size_t(y + b.y1 - b.y0 + 1 + c.rim) * b.W + x] = 2;
        const double flatError = b.error(16);
        const std::vector<std::uint8_t> before = b.image;
        lineCarryStructure(b.W, b.H, b.image.data(), b.role.data(), nullptr);
        for (int y = b.y0; y <= b.y1; ++y) {
            SCOPED_TRACE(testing::Message() << "row " << y);
            Band row = b;
            row.y0 = row.y1 = y;
            EXPECT_LT(row.error(16), 0.3 * flatError);
        }
        for (std::size_t p = 0; p < b.role.size(); ++p)
            if (b.role[p] != 1)
                ASSERT_EQ(b.image[p * 3], before[p * 3]) << p;
    }
}

TEST(LineCarry, AToneThatCurvesAcrossTheBandIsNotLiftedTowardsTheFartherRows)
{
    // Strands crossing a band that lies in the floor of a tone curving across it (a parabola in
    // the rows, its lowest row the band's middle), the band filled as a level between its rims
    // leaves it: each column straight from the row above the band to the row below. The known
    // pixels beside the band rise away from it, so a straight line through them all, read at
    // the band, lies well above the rows next to it; the strands' estimate must take its tone from
    // those nearest rows and leave the band no lighter than the level it was given.
    struct Case
    {
        int y0, y1;
        double curve; // levels a row squared
    };
    for (const Case& c : {Case{13, 17, 1.5}, Case{12, 18, 1.0}, Case{13, 17, 2.5}}) {
        SCOPED_TRACE(testing::Message() << "rows " << c.y0 << "-" << c.y1 << ", curve " << c.curve);
        const double middle = 0.5 * (c.y0 + c.y1);
        const auto strandsOf = strands(90.0, 24.0);
        const auto truth = [&](int x, int y) { return strandsOf(x, y) - 40.0 + c.curve * (y - middle) * (y - middle); };
        Band b{64, 31, c.y0, c.y1, truth, {}, {}};
        b.paint(0.0);
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = 0; x < b.W; ++x) {
                const double share = double(y - c.y0 + 1) / double(c.y1 - c.y0 + 2);
                const double level = truth(x, c.y0 - 1) + (truth(x, c.y1 + 1) - truth(x, c.y0 - 1)) * share;
                for (int k = 0; k < 3; ++k)
                    b.image[(std::size_t(y) * b.W + x) * 3 + k] = std::uint8_t(std::lround(level));
            }
        const auto bias = [&] {
            double sum = 0;
            long n = 0;
            for (int y = b.y0; y <= b.y1; ++y)
                for (int x = 12; x < b.W - 12; ++x, ++n)
                    sum += b.image[(std::size_t(y) * b.W + x) * 3] - truth(x, y);
            return sum / double(n);
        };
        const double levelBias = bias();
        lineCarryStructure(b.W, b.H, b.image.data(), b.role.data(), nullptr);
        EXPECT_LE(bias(), levelBias + 1.0);
    }
}

TEST(LineCarry, TheDefectsStillMarkedRestIsNoWayToGroundAlongIt)
{
    // A thin horizontal defect over the top of a dark patch that rises into it under the
    // middle; a line across it rebuilt that middle (with a true copy), the defect's ends are
    // still marked. Along the defect, past those ends, lies light ground on both sides: a clean
    // fit that says nothing of what the line crossed, and would lay the light over the dark.
    struct Case
    {
        int rebuiltHalf; // rebuilt columns 30 +- this
        int markedEnd;   // still marked columns from there to 30 +- this
        int darkHalf;    // the dark rises to row 20 over columns 30 +- this
    };
    for (const Case& c : {Case{6, 9, 8}, Case{5, 10, 9}, Case{7, 12, 10}}) {
        SCOPED_TRACE(testing::Message() << "rebuilt +-" << c.rebuiltHalf << ", marked to +-" << c.markedEnd);
        const int W = 64, H = 40, y0 = 19, y1 = 21;
        const auto truth = [&](int x, int y) { return y >= (std::abs(x - 30) <= c.darkHalf ? 20 : 22) ? 40.0 : 200.0; };
        std::vector<std::uint8_t> image(std::size_t(W) * H * 3), role(std::size_t(W) * H, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t p = std::size_t(y) * W + x;
                const int d = std::abs(x - 30);
                if (y >= y0 && y <= y1)
                    role[p] = d <= c.rebuiltHalf ? 1 : (d <= c.markedEnd ? 2 : 0);
                for (int k = 0; k < 3; ++k)
                    image[p * 3 + k] = std::uint8_t(role[p] == 2 ? 128 : std::lround(truth(x, y)));
            }
        lineCarryStructure(W, H, image.data(), role.data(), nullptr);
        double worst = 0;
        for (int y = 20; y <= y1; ++y)
            for (int x = 30 - c.rebuiltHalf; x <= 30 + c.rebuiltHalf; ++x)
                worst = std::max(worst, double(image[(std::size_t(y) * W + x) * 3]) - truth(x, y));
        EXPECT_LE(worst, 15.0);
    }
}

TEST(LineCarry, AnEdgeTheCopyAlreadyHoldsIsNotLaidASecondTime)
{
    // A soft edge between a light and a dark ground crosses the band, and the copies under the
    // band already hold it where it truly lies (the band is the true picture, its copies barely
    // trusted, as a copy shifted along the edge is). Carried once more on top, the edge would
    // show twice: a light rim beside the light side, a dark one beside the dark. The band must
    // keep to the true picture. An edge within a few degrees of the band's rows is reached only by
    // steeper directions, each meeting one ground at each end: they must not lay it either.
    struct Case
    {
        double angle; // of the edge, degrees from the horizontal
        double at;    // where it crosses the band's middle row
        int y0, y1;
    };
    for (const Case& c : {Case{90.0, 31.5, 13, 17}, Case{60.0, 31.5, 13, 17}, Case{45.0, 30.0, 13, 17},
                          Case{120.0, 32.0, 12, 18}, Case{8.0, 31.5, 13, 17}, Case{10.0, 31.5, 13, 17},
                          Case{15.0, 31.5, 13, 17}, Case{170.0, 31.5, 13, 17}}) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees");
        const double a = c.angle * kPi / 180.0, nx = -std::sin(a), ny = std::cos(a), middle = 0.5 * (c.y0 + c.y1);
        const auto truth = [&](int x, int y) {
            const double d = nx * (x - c.at) + ny * (y - middle);
            return 60.0 + 140.0 / (1.0 + std::exp(-d / 0.8));
        };
        Band b{64, 30, c.y0, c.y1, truth, {}, {}};
        b.paint(0.0);
        b.image = b.trueImage();
        lineCarryStructure(b.W, b.H, b.image.data(), b.role.data(), nullptr);
        double worst = 0;
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = 12; x < b.W - 12; ++x)
                worst = std::max(worst, std::fabs(b.image[(std::size_t(y) * b.W + x) * 3] - truth(x, y)));
        EXPECT_LE(worst, 11.0);
    }
}

TEST(LineCarry, AThinValleyAtASlantBetweenDirectionsKeepsItsFloor)
{
    // A thin dark valley on light ground crosses a wide band at a slant that lies between two of
    // the sampled directions, the band holding the shallow blur a level leaves of it. A direction
    // crossing the valley lands on light ground at both ends and fits as well as the valley's own
    // ones: the valley's floor in the band must stay dark, not be lightened beside a shifted copy.
    struct Case
    {
        double angle; // of the valley, degrees from the horizontal
        int y0, y1;
    };
    for (const Case& c : {Case{74.0, 15, 29}, Case{106.0, 15, 29}, Case{73.0, 16, 28}}) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees, rows " << c.y0 << "-" << c.y1);
        const double a = c.angle * kPi / 180.0, nx = -std::sin(a), ny = std::cos(a), middle = 0.5 * (c.y0 + c.y1);
        const auto across = [&](int x, int y) { return nx * (x - 31.5) + ny * (y - middle); };
        const auto truth = [&](int x, int y) {
            const double d = across(x, y);
            return 232.0 - 60.0 * std::exp(-0.5 * d * d / (1.2 * 1.2));
        };
        Band b{64, 45, c.y0, c.y1, truth, {}, {}};
        b.paint(0.0);
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = 0; x < b.W; ++x) {
                const double d = across(x, y), level = 232.0 - 14.0 * std::exp(-0.5 * d * d / (3.0 * 3.0));
                for (int k = 0; k < 3; ++k)
                    b.image[(std::size_t(y) * b.W + x) * 3 + k] = std::uint8_t(std::lround(level));
            }
        lineCarryStructure(b.W, b.H, b.image.data(), b.role.data(), nullptr);
        // The rows whose known pixels both ways lie within a direction's reach.
        double worst = 0;
        for (int y = b.y1 + 1 - 12; y <= b.y0 - 1 + 12; ++y)
            for (int x = 12; x < b.W - 12; ++x)
                if (std::fabs(across(x, y)) <= 1.0)
                    worst = std::max(worst, std::fabs(b.image[(std::size_t(y) * b.W + x) * 3] - truth(x, y)));
        EXPECT_LE(worst, 36.0);
    }
}
