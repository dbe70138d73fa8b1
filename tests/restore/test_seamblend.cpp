#include "restore/solver/SeamBlend.h"

#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// A grey picture (three equal channels), a rectangular hole and the source map of its fill.
struct Scene
{
    int w, h;
    std::vector<std::uint8_t> image;
    std::vector<std::int32_t> source;
    std::vector<std::uint8_t> usable;

    Scene(int width, int height, const std::function<int(int, int)>& tone)
        : w(width), h(height), image(std::size_t(width) * height * 3), source(std::size_t(width) * height, -1),
          usable(std::size_t(width) * height, 1)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, tone(x, y));
    }
    void set(int x, int y, int v)
    {
        for (int c = 0; c < 3; ++c)
            image[(std::size_t(y) * w + x) * 3 + c] = std::uint8_t(v);
    }
    int at(int x, int y, int c = 0) const { return image[(std::size_t(y) * w + x) * 3 + c]; }
    // Copies the columns x0..x1, rows y0..y1 from (x + dx, y + dy), as a fill would.
    void copy(int x0, int x1, int y0, int y1, int dx, int dy)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                set(x, y, at(x + dx, y + dy));
                source[std::size_t(y) * w + x] = (y + dy) * w + x + dx;
            }
    }
    // levelsAhead: the blobs' levels made by prepareLevels before the blend, as a caller that
    // still changes the image meanwhile does.
    bool blend(bool levelsAhead = false)
    {
        SeamBlend blend(w, h, source.data(), usable.data());
        if (levelsAhead)
            blend.prepareLevels(3);
        return blend.blend(image.data(), 3, 3);
    }
    // The largest difference over the rectangle, every channel, from want(x, y).
    int worst(int x0, int x1, int y0, int y1, const std::function<int(int, int)>& want) const
    {
        int most = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int c = 0; c < 3; ++c)
                    most = std::max(most, std::abs(at(x, y, c) - want(x, y)));
        return most;
    }
};

constexpr int kX0 = 20, kX1 = 43, kY0 = 12, kY1 = 35; // the hole

// The hole's left half copied from the block at columns 64..95, its right half from 96..127.
void copyTwoPieces(Scene& s)
{
    s.copy(kX0, 31, kY0, kY1, 50, 0);
    s.copy(32, kX1, kY0, kY1, 70, 0);
}

// Two sources of different tone pasted side by side in a hole inside a linear ramp: flat ones,
// and pieces of the ramp itself, offset. The blended hole is the ramp (for flat sources, the
// harmonic fill of a ramp is the ramp itself).
struct PieceCase
{
    const char* name;
    std::function<int(int, int)> left, right; // the blocks at columns 64..95 and 96..127
};

const auto ramp = [](int x, int y) { return 30 + 2 * x + y; };

class SeamBlendPieces : public ::testing::TestWithParam<PieceCase>
{
};

TEST_P(SeamBlendPieces, FollowTheRamp)
{
    const PieceCase& p = GetParam();
    Scene s(128, 48, [&](int x, int y) { return x < 64 ? ramp(x, y) : x < 96 ? p.left(x, y) : p.right(x, y); });
    copyTwoPieces(s);
    ASSERT_TRUE(s.blend());
    EXPECT_LE(s.worst(kX0, kX1, kY0, kY1, ramp), 1);
    // Pixels that stay are never written.
    EXPECT_EQ(s.at(kX0 - 1, kY0), ramp(kX0 - 1, kY0));
    EXPECT_EQ(s.at(100, 20), p.right(100, 20));
}

INSTANTIATE_TEST_SUITE_P(
    SeamBlend, SeamBlendPieces,
    ::testing::Values(PieceCase{"flat", [](int, int) { return 70; }, [](int, int) { return 190; }},
                      PieceCase{"ramps", [](int x, int y) { return ramp(x - 50, y) - 25; },
                                [](int x, int y) { return ramp(x - 70, y) + 35; }}),
    [](const ::testing::TestParamInfo<PieceCase>& i) { return std::string(i.param.name); });

// A thin diagonal scratch (swept over its own pixels) filled from a flat block: it follows the ramp.
TEST(SeamBlend, ThinScratchFollowsTheRamp)
{
    const int w = 200, h = 100;
    Scene s(w, h, [](int x, int y) { return x < 120 ? 20 + x + y / 2 : 90; });
    for (int y = 5; y < 95; ++y)
        for (int x = y; x < y + 3; ++x) {
            s.set(x, y, 90);
            s.source[std::size_t(y) * w + x] = 50 * w + 150;
        }
    ASSERT_TRUE(s.blend());
    EXPECT_LE(s.worst(5, 97, 5, 94, [](int x, int y) { return 20 + x + y / 2; }), 1);
}

// A step that both sources hold at the same place survives whole; their tones do not.
TEST(SeamBlend, AnEdgeBothSourcesShareSurvives)
{
    const auto edge = [](int y, int lo) { return y < 24 ? lo : lo + 100; };
    Scene s(128, 48, [&](int x, int y) { return edge(y, x < 64 ? 60 : x < 96 ? 30 : 90); });
    copyTwoPieces(s);
    ASSERT_TRUE(s.blend());
    EXPECT_LE(s.worst(kX0, kX1, kY0, kY1, [&](int, int y) { return edge(y, 60); }), 1);
    for (int x = kX0; x <= kX1; ++x)
        EXPECT_GE(s.at(x, 24) - s.at(x, 23), 99) << "column " << x;
}

// One coherent copy of a textured source into a hole of another tone: the texture stays, offset
// by a smooth field that meets the surroundings.
TEST(SeamBlend, CoherentTextureIsKeptUpToASmoothOffset)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-20, 20);
    std::vector<int> texture(128 * 48);
    for (int& t : texture)
        t = 100 + noise(rng);
    Scene s(128, 48, [&](int x, int y) { return x < 64 ? 150 : texture[std::size_t(y) * 128 + x]; });
    const Scene unblended = [&] {
        Scene c = s;
        c.copy(kX0, kX1, kY0, kY1, 70, 0);
        return c;
    }();
    s = unblended;
    ASSERT_TRUE(s.blend());
    double sum = 0, kept = 0;
    int n = 0, pairs = 0;
    for (int y = kY0; y <= kY1; ++y)
        for (int x = kX0; x <= kX1; ++x) {
            sum += s.at(x, y);
            ++n;
            if (x < kX1) {
                // The horizontal differences of the copy, against those after the blend.
                kept += std::abs((s.at(x + 1, y) - s.at(x, y)) - (unblended.at(x + 1, y) - unblended.at(x, y)));
                ++pairs;
            }
        }
    EXPECT_NEAR(sum / n, 150.0, 3.0);
    EXPECT_LT(kept / pairs, 1.0);
    // The offset is about 50 everywhere inside: the texture's own values plus it.
    EXPECT_NEAR(s.at(31, 24) - unblended.at(31, 24), 50, 4);
}

// A band across the whole picture filled with one copy of a brighter, reddish block. The tone
// meets the rims everywhere (a harmonic correction of a constant offset is that offset); the
// colour is held to the fill's own, so the tint is evened out near the rims only. Across the
// band every row is alike (the picture's sides add nothing), and the colour's R - G solves the
// screened equation in one dimension: (2 + s) x(k) - x(k - 1) - x(k + 1) = 8 s, 0 at the rims,
// which is x(k) = 8 (1 - (r^k + r^(n + 1 - k)) / (1 + r^(n + 1))) with r + 1 / r = 2 + s.
TEST(SeamBlend, ToneMeetsTheRimsEverywhereColourWithinItsReach)
{
    const int w = 256, h = 1000, top = 100, rows = 400, from = 550;
    std::vector<std::uint8_t> image(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool block = y >= 520;
            std::uint8_t* px = &image[(std::size_t(y) * w + x) * 3];
            px[0] = block ? 128 : 100;
            px[1] = px[2] = block ? 120 : 100;
        }
    std::vector<std::int32_t> source(std::size_t(w) * h, -1);
    for (int y = top; y < top + rows; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t t = std::size_t(y) * w + x, f = std::size_t(y - top + from) * w + x;
            std::copy_n(&image[f * 3], 3, &image[t * 3]);
            source[t] = std::int32_t(f);
        }
    const std::vector<std::uint8_t> usable(std::size_t(w) * h, 1);
    ASSERT_TRUE(SeamBlend(w, h, source.data(), usable.data()).blend(image.data(), 3, 3));
    const double s = 1.0 / (double(SeamBlend::kColourReach) * SeamBlend::kColourReach);
    const double r = (2 + s - std::sqrt((2 + s) * (2 + s) - 4)) / 2;
    for (int k = 1; k <= rows; ++k) {
        const double tint = 8 * (1 - (std::pow(r, k) + std::pow(r, rows + 1 - k)) / (1 + std::pow(r, rows + 1)));
        for (int x : {0, 127, 255}) {
            const std::uint8_t* px = &image[(std::size_t(top + k - 1) * w + x) * 3];
            ASSERT_NEAR((px[0] + px[1] + px[2]) / 3.0, 100.0, 1.0) << "row " << k;
            ASSERT_NEAR(px[0] - px[1], tint, 1.0) << "row " << k;
            ASSERT_NEAR(px[2] - px[1], 0.0, 1.0) << "row " << k;
        }
    }
}

// Fills the square hole [hole0, hole1)^2 with pieces of side `piece` (the last row and column cut
// to the hole), every piece from a random place of the picture outside the hole.
static void copyMosaic(Scene& s, int hole0, int hole1, int piece, std::mt19937& rng)
{
    const auto corner = [&] { return int(rng() % unsigned(s.w - piece + 1)); };
    const auto outside = [&](int x, int y) { return x + piece <= hole0 || x >= hole1 || y + piece <= hole0 || y >= hole1; };
    for (int y = hole0; y < hole1; y += piece)
        for (int x = hole0; x < hole1; x += piece) {
            int fx, fy;
            do {
                fx = corner();
                fy = corner();
            } while (!outside(fx, fy));
            s.copy(x, std::min(x + piece, hole1) - 1, y, std::min(y + piece, hole1) - 1, fx - x, fy - y);
        }
}

// Flat grain (noise of sigma 8 about 128) with a 160 px hole filled by a mosaic of 8 x 8 copies of
// it: the clean picture is 128 throughout. The seams' single-pixel steps are noise, not tone; taken
// as steps to remove, they add up to a drift of several levels deep inside the hole.
TEST(SeamBlend, MosaicOfGrainDoesNotDrift)
{
    const int w = 320, h = 320, hole0 = 80, hole1 = 240, piece = 8;
    // The generator's own bits only (the distributions differ between standard libraries): a sum
    // of four uniform numbers is near enough to normal. Unblended, the copies' own means leave
    // the blocks within about 1.6 levels.
    std::mt19937 rng(56);
    const auto grain = [&] {
        double sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += double(rng()) / 4294967296.0;
        return 128.0 + (sum - 2.0) * 8.0 * std::sqrt(3.0);
    };
    Scene s(w, h, [&](int, int) { return int(std::lround(std::clamp(grain(), 0.0, 255.0))); });
    copyMosaic(s, hole0, hole1, piece, rng);
    ASSERT_TRUE(s.blend());
    double worst = 0;
    for (int y = hole0; y < hole1; y += 16)
        for (int x = hole0; x < hole1; x += 16) {
            double sum = 0;
            for (int v = y; v < y + 16; ++v)
                for (int u = x; u < x + 16; ++u)
                    sum += s.at(u, v);
            worst = std::max(worst, std::fabs(sum / 256.0 - 128.0));
        }
    EXPECT_LE(worst, 2.0);
}

// Grain as a photo taken at twice the size has it: white noise blurred by a Gaussian of the given
// sigma, scaled to a deviation of 20 about 128. The generator's own bits only, as above.
static std::vector<double> smoothGrain(int w, int h, double sigma, std::mt19937& rng)
{
    std::vector<double> v(std::size_t(w) * h), t(v.size());
    for (double& x : v)
        x = double(rng()) / 4294967296.0;
    const int r = int(std::ceil(3 * sigma));
    std::vector<double> k(std::size_t(2 * r + 1));
    for (int i = -r; i <= r; ++i)
        k[std::size_t(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
    const auto pass = [&](const std::vector<double>& in, std::vector<double>& out, int sx, int sy) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int i = -r; i <= r; ++i) {
                    const int u = std::clamp(x + i * sx, 0, w - 1), z = std::clamp(y + i * sy, 0, h - 1);
                    sum += k[std::size_t(i + r)] * in[std::size_t(z) * w + u];
                }
                out[std::size_t(y) * w + x] = sum;
            }
    };
    pass(v, t, 1, 0);
    pass(t, v, 0, 1);
    double mean = 0, sq = 0;
    for (double x : v)
        mean += x;
    mean /= double(v.size());
    for (double x : v)
        sq += (x - mean) * (x - mean);
    const double scale = 20.0 / std::sqrt(sq / double(v.size()));
    for (double& x : v)
        x = 128.0 + (x - mean) * scale;
    return v;
}

// A large hole in smooth grain filled by a mosaic of copies from random places: every seam joins
// two unrelated stretches of grain, whose tones and slopes disagree there, along straight lines no
// cut chose. Blended, a seam must stand out of the pieces beside it by little (by the squared
// Laplacian, in which a line of changed slope shows as a retoucher sees it), and the pieces keep
// the picture's own grain. Keeping each pixel's residual step about the seam's line left the
// seams 2.3 times as rough as the pieces; with it taken away but the slopes' kink left, 1.6.
TEST(SeamBlend, SeamsInSmoothGrainAreNoRougherThanThePieces)
{
    const int w = 320, h = 320, hole0 = 80, hole1 = 240, piece = 13;
    std::mt19937 rng(91);
    const std::vector<double> grain = smoothGrain(w, h, 2.4, rng);
    Scene s(w, h, [&](int x, int y) {
        return int(std::lround(std::clamp(grain[std::size_t(y) * w + x], 0.0, 255.0)));
    });
    const auto laplacian2 = [&](int x, int y) {
        const double l = 4.0 * s.at(x, y) - s.at(x - 1, y) - s.at(x + 1, y) - s.at(x, y - 1) - s.at(x, y + 1);
        return l * l;
    };
    double picture = 0;
    int counted = 0;
    for (int y = 1; y < hole0 - 1; ++y)
        for (int x = 1; x < w - 1; ++x, ++counted)
            picture += laplacian2(x, y);
    picture /= counted;
    copyMosaic(s, hole0, hole1, piece, rng);
    ASSERT_TRUE(s.blend());
    // Seam pixels: a neighbour inside the hole copied from elsewhere; the rest of the hole (away
    // from its rim, where the picture holds the fill) is the pieces'.
    const auto offset = [&](int x, int y) { return s.source[std::size_t(y) * w + x] - (y * w + x); };
    double seams = 0, pieces = 0;
    int nSeams = 0, nPieces = 0;
    for (int y = hole0 + 2; y < hole1 - 2; ++y)
        for (int x = hole0 + 2; x < hole1 - 2; ++x) {
            const int o = offset(x, y);
            const bool seam =
                offset(x - 1, y) != o || offset(x + 1, y) != o || offset(x, y - 1) != o || offset(x, y + 1) != o;
            (seam ? seams : pieces) += laplacian2(x, y);
            ++(seam ? nSeams : nPieces);
        }
    seams /= nSeams;
    pieces /= nPieces;
    EXPECT_LE(seams, 1.3 * pieces) << "the seams stand out of the pieces";
    EXPECT_GE(pieces, 0.85 * picture) << "the pieces lost their grain";
    EXPECT_LE(pieces, 1.15 * picture) << "the pieces came out rougher than the picture";
}

// A scratch 6 px wide in flat grain (sigma 8 about 128), copied from grain 6 levels brighter: held by
// its rims all over, it cannot drift, and the step at its rims goes whole although it hardly stands
// out of the grain pixel by pixel. The clean scratch is 128 on average.
TEST(SeamBlend, ThinHoleTakesAwayTheWholeStepAtItsRim)
{
    const int w = 100, h = 60, x0 = 10, x1 = 73, y0 = 10, y1 = 15, lift = 30;
    std::mt19937 rng(57);
    const auto grain = [&] {
        double sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += double(rng()) / 4294967296.0;
        return (sum - 2.0) * 8.0 * std::sqrt(3.0);
    };
    Scene s(w, h, [&](int, int y) { return int(std::lround(std::clamp((y >= 35 ? 134.0 : 128.0) + grain(), 0.0, 255.0))); });
    s.copy(x0, x1, y0, y1, 0, lift);
    ASSERT_TRUE(s.blend());
    double sum = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            sum += s.at(x, y);
    EXPECT_NEAR(sum / double((x1 - x0 + 1) * (y1 - y0 + 1)), 128.0, 1.5);
}

// A wide hole in a wall (190) among rows of windows (glass, 45), filled by two flat pieces side
// by side: the left one copied from a block of glass, the right one from the wall. In a front
// whose own pixels step that sharply all over, the glass piece is an edge between structures the
// fill laid: both pieces keep their tones instead of a smear of glass fading into the wall.
TEST(SeamBlend, GlassPieceAmongWindowsKeepsItsTone)
{
    const int w = 320, h = 200, x0 = 100, x1 = 219, y0 = 40, y1 = 159;
    const auto window = [&](int x, int y) {
        return (y < y0 - 10 || y > y1 + 10) && x % 28 >= 4 && x % 28 < 24 && y % 40 >= 5 && y % 40 < 35;
    };
    Scene s(w, h, [&](int x, int y) { return (x >= 250 && x < 310 && y >= y0 && y <= y1) || window(x, y) ? 45 : 190; });
    s.copy(x0, 159, y0, y1, 150, 0);
    s.copy(160, x1, y0, y1, -150, 0);
    ASSERT_TRUE(s.blend());
    EXPECT_LE(s.worst(x0 + 3, 156, y0 + 3, y1 - 3, [](int, int) { return 45; }), 3);
    EXPECT_LE(s.worst(163, x1 - 3, y0 + 3, y1 - 3, [](int, int) { return 190; }), 3);
}

// A fill without a source map entry, or an image edge inside the hole, changes nothing unsound.
TEST(SeamBlend, NothingRebuiltLeavesTheImage)
{
    Scene s(16, 16, [](int x, int y) { return x * 10 + y; });
    const std::vector<std::uint8_t> before = s.image;
    ASSERT_TRUE(s.blend());
    EXPECT_EQ(s.image, before);
}

// A hole on two edges of the image: there the sources' own differences alone bound it, and no
// step reads across the edge into the row before or after.
struct EdgeCase
{
    const char* name;
    int x0, y0; // the hole's corner; 10 x 10 pixels
    int dx;     // where its sources lie, in the picture's other half
};

class SeamBlendAtEdges : public ::testing::TestWithParam<EdgeCase>
{
};

TEST_P(SeamBlendAtEdges, HoleTakesTheSourcesDifferences)
{
    const EdgeCase& c = GetParam();
    const auto steep = [](int x, int y) { return 40 + 3 * x + 2 * y; };
    // The two halves hold the same ramp, the right one 20 brighter.
    Scene s(64, 32, [&](int x, int y) { return x < 32 ? steep(x, y) : steep(x - 32, y) + 20; });
    s.copy(c.x0, c.x0 + 9, c.y0, c.y0 + 9, c.dx, 0);
    ASSERT_TRUE(s.blend());
    const auto want = [&](int x, int y) { return x < 32 ? steep(x, y) : steep(x - 32, y) + 20; };
    EXPECT_LE(s.worst(c.x0, c.x0 + 9, c.y0, c.y0 + 9, want), 1);
}

INSTANTIATE_TEST_SUITE_P(SeamBlend, SeamBlendAtEdges,
                         ::testing::Values(EdgeCase{"LeftAndTop", 0, 0, 32},
                                           EdgeCase{"RightAndBottom", 54, 22, -32}),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST(SeamBlend, CancelledBlendLeavesTheFill)
{
    Scene s(128, 48, [](int x, int) { return x < 64 ? 2 * x : 200; });
    s.copy(kX0, kX1, kY0, kY1, 70, 0);
    const std::vector<std::uint8_t> fill = s.image;
    // Cancelled from the second question on; the planes are solved side by side and ask from
    // several threads.
    std::atomic<int> asked{0};
    const bool done = SeamBlend(s.w, s.h, s.source.data(), s.usable.data())
                          .blend(s.image.data(), 3, 3, [&] { return ++asked > 1; });
    EXPECT_FALSE(done);
    EXPECT_EQ(s.image, fill);
}

} // namespace

// Colour grain over a left-to-right ramp: base + channel * step, noise below spread drawn from
// rng (which the caller goes on drawing from), a level up every ramp columns.
static Scene colourGrain(int w, int h, std::mt19937& rng, int base, int step, int spread, int ramp)
{
    Scene grain(w, h, [](int, int) { return 0; });
    for (std::size_t i = 0; i < grain.image.size(); ++i)
        grain.image[i] = std::uint8_t(base + int(i % 3) * step + int(rng() % unsigned(spread)) + int(i / 3 % w) / ramp);
    return grain;
}

// Colour grain with two large holes (each filled by a mosaic of copies, so that their levels and
// planes are made side by side and the fine sweeps run in bands) and a scratch: every thread count
// gives the bytes of one thread, with the levels made by the blend or ahead of it.
TEST(SeamBlend, LargeHolesComeOutTheSameOnAnyNumberOfThreads)
{
    const int w = 560, h = 400, piece = 12;
    std::mt19937 rng(58);
    Scene grain = colourGrain(w, h, rng, 60, 40, 48, 8);
    struct Hole
    {
        int x0, y0, x1, y1;
    };
    const Hole holes[] = {{40, 40, 340, 340}, {380, 60, 524, 300}, {20, 370, 540, 374}};
    const auto outside = [&](int x, int y) {
        for (const Hole& o : holes)
            if (x + piece > o.x0 && x <= o.x1 && y + piece > o.y0 && y <= o.y1)
                return false;
        return true;
    };
    for (const Hole& o : holes)
        for (int y = o.y0; y <= o.y1; y += piece)
            for (int x = o.x0; x <= o.x1; x += piece) {
                int fx, fy;
                do {
                    fx = int(rng() % unsigned(w - piece + 1));
                    fy = int(rng() % unsigned(h - piece + 1));
                } while (!outside(fx, fy));
                for (int v = y; v <= std::min(o.y1, y + piece - 1); ++v)
                    for (int u = x; u <= std::min(o.x1, x + piece - 1); ++u) {
                        const int from = (fy + v - y) * w + fx + u - x;
                        for (int c = 0; c < 3; ++c)
                            grain.image[std::size_t(v * w + u) * 3 + c] = grain.image[std::size_t(from) * 3 + c];
                        grain.source[std::size_t(v) * w + u] = from;
                    }
            }
    const int saved = Orvex::parallelChunkLimit;
    std::vector<std::uint8_t> first;
    for (const bool ahead : {false, true})
        for (const int threads : {1, 2, 7, 15}) {
            Scene s = grain;
            Orvex::parallelChunkLimit = threads;
            const bool done = s.blend(ahead);
            Orvex::parallelChunkLimit = saved;
            ASSERT_TRUE(done) << threads << " threads";
            if (first.empty()) {
                first = s.image;
                EXPECT_NE(first, grain.image);
            } else {
                EXPECT_EQ(s.image, first) << threads << " threads" << (ahead ? ", levels made ahead" : "");
            }
        }
}

// The blobs' levels may be made while the fill's pixels still change (a fade over the rebuilt
// pixels, a change of the kept ones): made from the image before the change, they give the
// blend of the changed image with levels of its own. Two blobs of colour grain filled by
// mosaics of copies beside a scratch; the change darkens the hole's left half or brightens the
// kept pixels.
TEST(SeamBlend, LevelsMadeBeforeThePixelsChangeGiveTheBlendOfTheChangedImage)
{
    const int w = 180, h = 140, piece = 9;
    std::mt19937 rng(77);
    Scene grain = colourGrain(w, h, rng, 50, 50, 40, 6);
    const int holes[][4] = {{20, 20, 100, 110}, {120, 30, 165, 90}, {10, 128, 170, 130}};
    for (const auto& o : holes)
        for (int y = o[1]; y <= o[3]; y += piece)
            for (int x = o[0]; x <= o[2]; x += piece) {
                const int fx = int(rng() % 12), fy = int(rng() % 8);
                for (int v = y; v <= std::min(o[3], y + piece - 1); ++v)
                    for (int u = x; u <= std::min(o[2], x + piece - 1); ++u) {
                        const int from = (fy + v - y) * w + fx + u - x;
                        for (int c = 0; c < 3; ++c)
                            grain.image[std::size_t(v * w + u) * 3 + c] = grain.image[std::size_t(from) * 3 + c];
                        grain.source[std::size_t(v) * w + u] = from;
                    }
            }
    struct Change
    {
        const char* name;
        std::function<bool(int x, int y, bool rebuilt)> where;
        int by;
    };
    const Change changes[] = {{"hole's left half darkened", [](int x, int, bool rebuilt) { return rebuilt && x < 60; }, -35},
                              {"kept pixels brightened", [](int, int, bool rebuilt) { return !rebuilt; }, 28}};
    for (const Change& c : changes) {
        Scene ahead = grain, fresh = grain;
        SeamBlend early(w, h, ahead.source.data(), ahead.usable.data());
        ASSERT_GE(early.pieceCount(), 3) << c.name;
        early.prepareLevels(3);
        for (Scene* s : {&ahead, &fresh})
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (c.where(x, y, s->source[std::size_t(y) * w + x] >= 0))
                        for (int ch = 0; ch < 3; ++ch) {
                            std::uint8_t& b = s->image[(std::size_t(y) * w + x) * 3 + ch];
                            b = std::uint8_t(std::clamp(int(b) + c.by, 0, 255));
                        }
        ASSERT_TRUE(early.blend(ahead.image.data(), 3, 3)) << c.name;
        ASSERT_TRUE(fresh.blend()) << c.name;
        EXPECT_NE(fresh.image, grain.image) << c.name;
        EXPECT_EQ(ahead.image, fresh.image) << c.name;
    }
}

// Pieces are the areas of rebuilt pixels joined side to side (not corner to corner), found run by
// run along the rows: shapes whose runs meet only after turning back up or down a row.
TEST(SeamBlend, PiecesAreTheAreasJoinedSideToSide)
{
    struct ShapeCase
    {
        const char* name;
        std::vector<std::string> rows; // '#' rebuilt
        int pieces;
    };
    const ShapeCase cases[] = {
        {"nothing", {"....", "...."}, 0},
        {"u", {"#...#", "#...#", "#####"}, 1},
        {"comb", {"#.#.#.#", "#.#.#.#", "#######", "...#..."}, 1},
        {"spiral", {"#######", "#.....#", "#.###.#", "#.#.#.#", "#.#...#", "#.#####"}, 1},
        {"corners only", {"#.#", ".#.", "#.#"}, 5},
        {"two bars and a dot", {"##..#", "##...", "##.##", "...##"}, 3},
        {"edges", {"#...#", ".....", "#...#"}, 4},
    };
    for (const ShapeCase& c : cases) {
        const int w = int(c.rows[0].size()), h = int(c.rows.size());
        std::vector<std::int32_t> source(std::size_t(w) * h, -1);
        const std::vector<std::uint8_t> usable(source.size(), 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (c.rows[y][x] == '#')
                    source[std::size_t(y) * w + x] = 0;
        EXPECT_EQ(SeamBlend(w, h, source.data(), usable.data()).pieceCount(), c.pieces) << c.name;
    }
}
