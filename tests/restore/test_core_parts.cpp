#include "restore/engines/core/detail/AheadWorkers.h"
#include "restore/engines/core/detail/ChangeLog.h"
#include "restore/engines/core/detail/CoarseBuffers.h"
#include "restore/engines/core/detail/FillOrder.h"
#include "restore/engines/core/detail/GuideFilters.h"
#include "restore/engines/core/detail/SearchSnapshot.h"
#include "restore/shared/RunBufferPool.h"
#include "test_patch_field.h"

#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Orvex::DataStorage;

TEST(RecursiveGaussian, KeepsConstantsAndSpreadsAnImpulseBySigma)
{
    for (float sigma : {1.0f, 2.0f, 3.0f, 6.0f}) {
        const int w = 161, h = 161;
        std::vector<float> flat(std::size_t(w) * h, 0.75f), scratch(flat.size());
        recursiveGaussian(sigma, flat.data(), scratch.data(), w, h);
        for (float v : flat)
            ASSERT_NEAR(v, 0.75f, 1e-4f) << "sigma " << sigma;

        std::vector<float> impulse(std::size_t(w) * h, 0.0f);
        impulse[std::size_t(80) * w + 80] = 1.0f;
        recursiveGaussian(sigma, impulse.data(), scratch.data(), w, h);
        double sum = 0, mx = 0, vx = 0, vy = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double v = impulse[std::size_t(y) * w + x];
                sum += v;
                mx += v * (x - 80);
                vx += v * (x - 80) * (x - 80);
                vy += v * (y - 80) * (y - 80);
            }
        EXPECT_NEAR(sum, 1.0, 1e-3) << "sigma " << sigma;
        EXPECT_NEAR(mx, 0.0, 1e-3) << "forward and backward passes must cancel their shifts";
        // The third-order recursion comes out somewhat wider than the Gaussian it stands for
        // (about 10 % in sigma from 2 up, more below): a bound that still catches a wrong pass.
        EXPECT_GE(std::sqrt(vx / sum), sigma) << "sigma " << sigma;
        EXPECT_LE(std::sqrt(vx / sum), 1.3 * sigma) << "sigma " << sigma;
        EXPECT_NEAR(vx, vy, 1e-3 * vx);
        EXPECT_NEAR(impulse[std::size_t(80) * w + 79], impulse[std::size_t(80) * w + 81], 1e-3);
    }
}

TEST(GradientEnergy, FollowsTheSmoothedDerivativeDefinition)
{
    const int w = 23, h = 17;
    std::vector<float> image(std::size_t(w) * h), energy(image.size());
    std::mt19937 rng(1);
    for (auto& v : image)
        v = float(rng() % 256);
    gradientEnergy(image.data(), energy.data(), w, h);
    auto I = [&](int x, int y) {
        x = std::min(std::max(x, 0), w - 1);
        y = std::min(std::max(y, 0), h - 1);
        return double(image[std::size_t(y) * w + x]);
    };
    auto g = [](int i) { return std::exp(-i * i / 0.72); };
    auto d = [&](int i) { return -i * g(i) / 0.36; };
    auto Sx = [&](int x, int y) { return g(0) * I(x, y) + g(1) * (I(x - 1, y) + I(x + 1, y)) + g(2) * (I(x - 2, y) + I(x + 2, y)); };
    auto Sy = [&](int x, int y) { return g(0) * I(x, y) + g(1) * (I(x, y - 1) + I(x, y + 1)) + g(2) * (I(x, y - 2) + I(x, y + 2)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto cx = [&](int v) { return std::min(std::max(v, 0), w - 1); };
            auto cy = [&](int v) { return std::min(std::max(v, 0), h - 1); };
            double gx = 0, gy = 0;
            for (int i = 1; i <= 2; ++i) {
                gx += d(i) * (Sx(cx(x - i), y) - Sx(cx(x + i), y));
                gy += d(i) * (Sy(x, cy(y - i)) - Sy(x, cy(y + i)));
            }
            const double want = gx * gx + gy * gy;
            ASSERT_NEAR(energy[std::size_t(y) * w + x], want, 1e-3 * std::max(1.0, want)) << x << "," << y;
        }
    std::vector<float> flat(std::size_t(w) * h, 40.0f);
    gradientEnergy(flat.data(), energy.data(), w, h);
    for (float e : energy)
        ASSERT_EQ(e, 0.0f);
}

// Next to unknown pixels the taps stop at the hole's edge as they stop at the image's: an oracle
// that clamps every tap to the pixel's run of known pixels, whatever the unknown pixels hold.
// The engine makes the energy a band of rows at a time, over a part of its area, and asks
// single pixels outside that part: all must be the whole-image filter's values bit for bit,
// at the image's edges and next to unknown runs too.
TEST(GradientEnergy, BandsPartsAndSinglePixelsEqualTheWholeImage)
{
    struct Case
    {
        int w, h;
        bool grey;
    };
    for (const Case c : {Case{1, 1, false}, Case{3, 70, false}, Case{77, 45, false}, Case{130, 101, true}}) {
        const int w = c.w, h = c.h;
        std::mt19937 rng(unsigned(w * 31 + h));
        std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3), known(std::size_t(w) * h, 1);
        for (auto& v : rgb)
            v = std::uint8_t(rng());
        for (int i = 0; i < w * h / 9; ++i)
            known[rng() % known.size()] = 0;
        for (int y = h / 3; y < h / 2; ++y)
            for (int x = w / 4; x < w / 2; ++x)
                known[std::size_t(y) * w + x] = 0;
        std::vector<float> luminance(known.size()), want(known.size()), got(known.size(), -1.0f);
        for (std::size_t i = 0; i < known.size(); ++i)
            luminance[i] = c.grey ? float(rgb[i * 3]) : 0.299f * rgb[i * 3] + 0.587f * rgb[i * 3 + 1] +
                                                         0.114f * rgb[i * 3 + 2];
        gradientEnergyOfKnown(luminance.data(), known.data(), want.data(), w, h);
        gradientEnergyOfKnownRgb8(rgb.data(), c.grey, known.data(), got.data(), w, h);
        const int ex = w / 5, ey = h / 7, ew = std::max(1, w - w / 5 - w / 6), eh = std::max(1, h - h / 7 - h / 9);
        std::vector<float> part(std::size_t(ew) * eh, -1.0f);
        gradientEnergyOfKnownRgb8Part(rgb.data(), c.grey, known.data(), w, h, ex, ey, ew, eh, part.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float e = want[std::size_t(y) * w + x];
                ASSERT_EQ(got[std::size_t(y) * w + x], e) << "bands at " << x << "," << y << " of " << w << "x" << h;
                ASSERT_EQ(gradientEnergyOfKnownAt(rgb.data(), c.grey, known.data(), w, h, x, y), e)
                    << "single pixel at " << x << "," << y << " of " << w << "x" << h;
                if (x >= ex && x < ex + ew && y >= ey && y < ey + eh) {
                    ASSERT_EQ(part[std::size_t(y - ey) * ew + (x - ex)], e) << "part at " << x << "," << y;
                }
            }
    }
}

TEST(GradientEnergy, OfKnownPixelsClampsTapsToTheKnownRuns)
{
    const int w = 29, h = 21;
    std::mt19937 rng(7);
    std::vector<std::uint8_t> known(std::size_t(w) * h, 1);
    for (int y = 6; y < 13; ++y)
        for (int x = 9; x < 12 + y % 3; ++x)
            known[std::size_t(y) * w + x] = 0;
    for (int i = 0; i < 12; ++i)
        known[rng() % known.size()] = 0;
    std::vector<float> image(known.size()), energy(known.size()), plain(known.size());
    for (auto& v : image)
        v = float(rng() % 256);
    gradientEnergyOfKnown(image.data(), known.data(), energy.data(), w, h);

    auto I = [&](int x, int y) { return double(image[std::size_t(y) * w + x]); };
    auto isKnown = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && known[std::size_t(y) * w + x]; };
    auto g = [](int i) { return std::exp(-i * i / 0.72); };
    auto d = [&](int i) { return -i * g(i) / 0.36; };
    // The derivative along direction (ux, uy) with taps clamped to [x + lo u, x + hi u].
    auto derivative = [&](int x, int y, int ux, int uy) {
        int lo = 0, hi = 0;
        while (isKnown(x + (lo - 1) * ux, y + (lo - 1) * uy))
            --lo;
        while (isKnown(x + (hi + 1) * ux, y + (hi + 1) * uy))
            ++hi;
        auto c = [&](int o) { return std::min(std::max(o, lo), hi); };
        auto at = [&](int o) { return I(x + c(o) * ux, y + c(o) * uy); };
        auto smooth = [&](int o) {
            return g(0) * at(o) + g(1) * (at(c(o - 1)) + at(c(o + 1))) + g(2) * (at(c(o - 2)) + at(c(o + 2)));
        };
        double r = 0;
        for (int i = 1; i <= 2; ++i)
            r += d(i) * (smooth(c(-i)) - smooth(c(i)));
        return r;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float e = energy[std::size_t(y) * w + x];
            if (!isKnown(x, y)) {
                ASSERT_EQ(e, 0.0f) << x << "," << y;
                continue;
            }
            const double gx = derivative(x, y, 1, 0), gy = derivative(x, y, 0, 1);
            const double want = gx * gx + gy * gy;
            ASSERT_NEAR(e, want, 1e-3 * std::max(1.0, want)) << x << "," << y;
        }

    // Other contents of the unknown pixels change nothing; with every pixel known it is the plain
    // energy bit for bit.
    std::vector<float> repainted = image, again(known.size());
    for (std::size_t i = 0; i < known.size(); ++i)
        if (!known[i])
            repainted[i] = float(rng() % 256);
    gradientEnergyOfKnown(repainted.data(), known.data(), again.data(), w, h);
    EXPECT_EQ(again, energy);
    std::vector<std::uint8_t> all(known.size(), 1);
    gradientEnergyOfKnown(image.data(), all.data(), again.data(), w, h);
    gradientEnergy(image.data(), plain.data(), w, h);
    EXPECT_EQ(again, plain);
}

namespace {

// Random colours, known and forbidden marks and luminance over a w x h field.
struct RandomField : retouch_test::FieldBuffers
{
    RandomField(int width, int height, unsigned seed) : FieldBuffers(width, height)
    {
        std::mt19937 rng(seed);
        for (auto& b : image)
            b = std::uint8_t(rng());
        for (std::size_t i = 0; i < known.size(); ++i) {
            known[i] = rng() % 3 ? 1 : 0;
            forbidden[i] = rng() % 4 == 0 ? 1 : 0;
            luminance[i] = float(rng() % 1000) / 7.0f;
        }
    }
};

} // namespace

TEST(CoarseBuffers, CellsAverageTheirBlocksAndFollowTheMajority)
{
    const int w = 37, h = 26;
    for (int K : {2, 3}) {
        const RandomField field(w, h, unsigned(K));
        const std::vector<std::uint8_t>& image = field.image;
        const std::vector<std::uint8_t>& known = field.known;
        const std::vector<std::uint8_t>& forbidden = field.forbidden;
        const std::vector<float>& luminance = field.luminance;
        const PatchField full = field.view();
        CoarseBuffers coarse(K, w, h);
        coarse.reduce(full, 0, w - 1, 0, h - 1);
        const PatchField c = coarse.field();
        ASSERT_EQ(c.width, (w + K / 2) / K);
        ASSERT_EQ(c.height, (h + K / 2) / K);
        const int o = (K + 1) / 2;
        for (int cy = 0; cy < c.height; ++cy)
            for (int cx = 0; cx < c.width; ++cx) {
                long long n = 0, k = 0, f = 0, r = 0;
                double l = 0;
                for (int y = std::max(0, K * cy - o); y <= std::min(h - 1, K * cy + o); ++y)
                    for (int x = std::max(0, K * cx - o); x <= std::min(w - 1, K * cx + o); ++x) {
                        const std::size_t p = std::size_t(y) * w + x;
                        ++n;
                        k += known[p];
                        f += forbidden[p];
                        r += known[p] ? image[p * 3] : 0; // unknown pixels hold no colour
                        l += luminance[p];
                    }
                const std::size_t q = std::size_t(cy) * c.width + cx;
                EXPECT_EQ(c.known[q], 2 * k >= n ? 1 : 0) << K << " cell " << cx << "," << cy;
                EXPECT_EQ(c.forbidden[q], 2 * f >= n ? 1 : 0);
                EXPECT_EQ(c.image[q * 3], k ? (r + k / 2) / k : 0);
                EXPECT_NEAR(c.luminance[q], l / n, 1e-3);
            }
    }
}

// A reduction of the whole field goes over rows of cells on the job pool; a window of one cell
// stays on the calling thread. Every cell reduced alone must give the whole field's bytes at
// every thread count (the field is large enough for several pieces of rows).
TEST(CoarseBuffers, TheWholeFieldOnThePoolEqualsEachCellReducedAlone)
{
    const int w = 403, h = 301, K = 2;
    const RandomField field(w, h, 7);
    const PatchField full = field.view();
    const auto bytes = [](const CoarseBuffers& c) {
        const PatchField f = c.field();
        const std::size_t n = std::size_t(f.width) * f.height;
        std::vector<std::uint8_t> out(f.image, f.image + n * 3);
        out.insert(out.end(), f.known, f.known + n);
        out.insert(out.end(), f.forbidden, f.forbidden + n);
        const auto* l = reinterpret_cast<const std::uint8_t*>(f.luminance);
        out.insert(out.end(), l, l + n * sizeof(float));
        return out;
    };
    CoarseBuffers alone(K, w, h);
    const PatchField c = alone.field();
    for (int cy = 0; cy < c.height; ++cy)
        for (int cx = 0; cx < c.width; ++cx)
            alone.reduce(full, K * cx, K * cx, K * cy, K * cy);
    const std::vector<std::uint8_t> expected = bytes(alone);
    const int saved = Orvex::parallelChunkLimit;
    for (const int threads : {1, 2, 7, 15}) {
        Orvex::parallelChunkLimit = threads;
        CoarseBuffers whole(K, w, h);
        whole.reduce(full, 0, w - 1, 0, h - 1);
        EXPECT_EQ(bytes(whole), expected) << threads << " threads";
    }
    Orvex::parallelChunkLimit = saved;
}

// The priority is the confidence of the known window (weights summed over the window's size)
// scaled by the structure among the known pixels; the weight is read at the known pixels, not at
// the target.
TEST(FillOrder, PrioritiesAreConfidenceScaledByStructure)
{
    const int w = 12, h = 10;
    std::vector<std::uint8_t> known(std::size_t(w) * h, 1);
    std::vector<float> weight(known.size()), energy(known.size()), priority(known.size(), 7.0f);
    for (std::size_t i = 0; i < energy.size(); ++i) {
        energy[i] = float(i % 7) * 40.0f;
        weight[i] = 0.25f + float(i % 5) * 0.125f;
    }
    for (int y = 3; y < 7; ++y)
        for (int x = 4; x < 9; ++x) {
            known[std::size_t(y) * w + x] = 0;
            weight[std::size_t(y) * w + x] = 1000.0f; // an unknown pixel's weight never counts
        }
    FillField f{w, h, known.data(), weight.data(), energy.data(), priority.data()};
    updatePriorities(f, 1.0f, 0, w - 1, 0, h - 1, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t p = std::size_t(y) * w + x;
            if (known[p]) {
                ASSERT_EQ(priority[p], -1.0f);
                continue;
            }
            int k = 0, n = 0;
            double e = 0, c = 0;
            for (int v = std::max(0, y - 3); v <= std::min(h - 1, y + 3); ++v)
                for (int u = std::max(0, x - 3); u <= std::min(w - 1, x + 3); ++u) {
                    ++n;
                    if (known[std::size_t(v) * w + u]) {
                        ++k;
                        e += energy[std::size_t(v) * w + u];
                        c += weight[std::size_t(v) * w + u];
                    }
                }
            const double want = k ? c / n * (0.007 * e / k + 10.0) : 0.0;
            ASSERT_NEAR(priority[p], want, 1e-4 * std::max(1.0, want)) << x << "," << y;
            ASSERT_NEAR(fillConfidence(f, x, y, 3), k ? c / n : 0.0, 1e-5) << x << "," << y;
        }
}

// Where stripes are expected, a front pixel that continues rebuilt stripes along themselves
// gains 20 times the share of rebuilt pixels within 5 along its stripe, either way, when that
// share passes 0.34; across the stripes the rebuilt ones give nothing.
TEST(FillOrder, ATargetContinuingRebuiltStripesComesFirst)
{
    const int w = 30, h = 20;
    std::vector<std::uint8_t> known(std::size_t(w) * h, 1), rebuilt(known.size(), 0);
    std::vector<float> weight(known.size(), 1.0f), energy(known.size(), 20.0f);
    for (int y = 8; y < h; ++y)
        for (int x = 0; x < w; ++x)
            known[std::size_t(y) * w + x] = 0;
    // A column rebuilt down to the front, and a row-long piece beside the next target.
    for (int y = 3; y < 8; ++y)
        rebuilt[std::size_t(y) * w + 10] = 1;
    for (int x = 22; x < 24; ++x)
        rebuilt[std::size_t(7) * w + x] = 1;
    struct Case
    {
        const char* name;
        float c2, s2; // expected double angle of the gradient
        int x, y;
        double share;
    };
    // Gradient along x: stripes run down the columns; along y: along the rows.
    const Case cases[] = {
        {"down the rebuilt column", 1.0f, 0.0f, 10, 8, 0.5},
        {"beside it", 1.0f, 0.0f, 11, 8, 0.0},
        {"two rebuilt above, too few", 1.0f, 0.0f, 22, 8, 0.0},
        {"stripes across the column", -1.0f, 0.0f, 10, 8, 0.0},
        {"no stripes expected", 0.0f, 0.0f, 10, 8, 0.0},
    };
    for (const Case& c : cases) {
        std::vector<float> plain(known.size(), -1.0f), along(known.size(), -1.0f);
        FillField f{w, h, known.data(), weight.data(), energy.data(), plain.data()};
        updatePriorities(f, 1.0f, 0, w - 1, 0, h - 1, 3);
        std::vector<float> expected(known.size() * 2);
        for (std::size_t i = 0; i < known.size(); ++i) {
            expected[i * 2] = c.c2;
            expected[i * 2 + 1] = c.s2;
        }
        f.priority = along.data();
        f.along = expected.data();
        f.alongW = w;
        f.alongH = h;
        f.rebuilt = rebuilt.data();
        updatePriorities(f, 1.0f, 0, w - 1, 0, h - 1, 3);
        const std::size_t p = std::size_t(c.y) * w + c.x;
        EXPECT_NEAR(along[p], plain[p] + 20.0 * c.share, 1e-4) << c.name;
    }
}

// Structure leads: of two front pixels with the same known window, the one next to an edge goes
// first even when the other sits in a concave corner with a third more known neighbours.
TEST(FillOrder, AnEdgeOutranksACornerOfTheFront)
{
    const int w = 30, h = 20;
    std::vector<std::uint8_t> known(std::size_t(w) * h, 1);
    std::vector<float> weight(known.size(), 1.0f), energy(known.size(), 20.0f), priority(known.size(), -1.0f);
    for (int y = 5; y < h; ++y)
        for (int x = 0; x < w; ++x)
            known[std::size_t(y) * w + x] = 0;
    // A notch of known pixels left of x = 20 down to row 8: (20, 5) is a concave corner, 33 known
    // neighbours against 21 on the plain front.
    for (int y = 5; y < 9; ++y)
        for (int x = 14; x < 20; ++x)
            known[std::size_t(y) * w + x] = 1;
    // A modest edge in the known rows above (6, 5): added to the count it would lose to the
    // corner (21 + 10.1 against 33.1); scaling it, it wins (21 * 20.1 against 33 * 10.1).
    for (int y = 2; y < 5; ++y)
        energy[std::size_t(y) * w + 6] = 10000.0f;
    FillField f{w, h, known.data(), weight.data(), energy.data(), priority.data()};
    updatePriorities(f, 1.0f, 0, w - 1, 0, h - 1, 3);
    int x = -1, y = -1;
    long long unknown = 0;
    ASSERT_TRUE(pickNextTarget(f, 0, w - 1, 0, h - 1, x, y, unknown));
    EXPECT_EQ(x, 3) << "the first pixel whose window holds the edge";
    EXPECT_EQ(y, 5);
    EXPECT_GT(priority[std::size_t(5) * w + 20], priority[std::size_t(5) * w + 25]) << "the corner still beats a plain front";
}

// Priority held over the hole box only, and the weight and the energy over the box grown by the
// window, must give the priorities and the targets of whole-field buffers, value for value.
TEST(FillOrder, PartialGuidesAndEnergyGiveTheWholeFieldsResults)
{
    const int w = 61, h = 47, a = 3;
    std::mt19937 rng(5);
    std::vector<std::uint8_t> known(std::size_t(w) * h, 1);
    std::vector<float> weight(known.size()), energy(known.size()), priority(known.size(), -1.0f);
    for (auto& v : energy)
        v = float(rng() % 1000) * 0.37f;
    for (auto& v : weight)
        v = float(rng() % 100) / 99.0f;
    const int bx0 = 2, bx1 = 40, by0 = 9, by1 = 44; // the hole box, near the left and bottom edges
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x)
            if (rng() % 3 || y == by0 || x == bx1)
                known[std::size_t(y) * w + x] = 0;
    const int gw = bx1 - bx0 + 1, gh = by1 - by0 + 1;
    const int ex0 = std::max(0, bx0 - a), ey0 = std::max(0, by0 - a);
    const int ex1 = std::min(w - 1, bx1 + a), ey1 = std::min(h - 1, by1 + a);
    const int ew = ex1 - ex0 + 1, eh = ey1 - ey0 + 1;
    // Weight and energy are read at the known pixels of a window: both cover the box grown by it.
    std::vector<float> partPriority(std::size_t(gw) * gh, -1.0f);
    std::vector<float> partEnergy(std::size_t(ew) * eh), partWeight(partEnergy.size());
    for (int y = ey0; y <= ey1; ++y)
        for (int x = ex0; x <= ex1; ++x) {
            partEnergy[std::size_t(y - ey0) * ew + (x - ex0)] = energy[std::size_t(y) * w + x];
            partWeight[std::size_t(y - ey0) * ew + (x - ex0)] = weight[std::size_t(y) * w + x];
        }
    FillField whole{w, h, known.data(), weight.data(), energy.data(), priority.data()};
    FillField part{w, h, known.data(), partWeight.data(), partEnergy.data(), partPriority.data()};
    part.guideX = bx0;
    part.guideY = by0;
    part.guideW = gw;
    part.guideH = gh;
    part.energyX = ex0;
    part.energyY = ey0;
    part.energyW = ew;
    part.weightX = ex0;
    part.weightY = ey0;
    part.weightW = ew;
    part.weightH = eh;
    // The engine asks for more than the box; the part field clips to it.
    updatePriorities(whole, 1.0f, 0, w - 1, 0, h - 1, a);
    updatePriorities(part, 1.0f, 0, w - 1, 0, h - 1, a);
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x)
            ASSERT_EQ(partPriority[std::size_t(y - by0) * gw + (x - bx0)], priority[std::size_t(y) * w + x])
                << x << "," << y;
    HoleBox box{bx0, bx1, by0, by1};
    TargetPicker wholePicker(whole), partPicker(part);
    for (int round = 0; round < 300; ++round) {
        int x = -1, y = -1, px = -1, py = -1, qx = -1, qy = -1;
        long long unknown = 0, partUnknown = 0;
        const bool any = pickNextTarget(whole, box.xMin, box.xMax, box.yMin, box.yMax, x, y, unknown);
        ASSERT_EQ(pickNextTarget(part, box.xMin, box.xMax, box.yMin, box.yMax, qx, qy, partUnknown), any);
        int wx = -1, wy = -1;
        ASSERT_EQ(wholePicker.pick(box, wx, wy), any);
        ASSERT_EQ(partPicker.pick(box, px, py), any);
        if (!any)
            break;
        ASSERT_EQ(qx, x) << "round " << round;
        ASSERT_EQ(qy, y) << "round " << round;
        ASSERT_EQ(partUnknown, unknown);
        ASSERT_EQ(px, wx) << "round " << round;
        ASSERT_EQ(py, wy) << "round " << round;
        // Fill around the target and re-rate its neighbourhood in both.
        for (int v = y - 2; v <= y + 2; ++v)
            for (int u = x - 2; u <= x + 2; ++u)
                if (u >= 0 && v >= 0 && u < w && v < h)
                    known[std::size_t(v) * w + u] = 1;
        updatePriorities(whole, 1.0f, x - 6, x + 6, y - 6, y + 6, a);
        updatePriorities(part, 1.0f, x - 6, x + 6, y - 6, y + 6, a);
        wholePicker.invalidateRows(y - 6, y + 6);
        partPicker.invalidateRows(y - 6, y + 6);
    }
}

// The cached picker must choose exactly the pixel the plain scan chooses, ties included, while
// pixels get filled, priorities change and the box shrinks.
TEST(FillOrder, TargetPickerAgreesWithTheScan)
{
    const int w = 70, h = 55;
    std::mt19937 rng(12);
    std::vector<std::uint8_t> known(std::size_t(w) * h, 1);
    std::vector<float> weight(known.size(), 1.0f), energy(known.size(), 0.0f), priority(known.size(), -1.0f);
    for (int y = 10; y < 45; ++y)
        for (int x = 8; x < 60; ++x)
            if (rng() % 5) {
                known[std::size_t(y) * w + x] = 0;
                priority[std::size_t(y) * w + x] = float(rng() % 6); // many ties
            }
    FillField f{w, h, known.data(), weight.data(), energy.data(), priority.data()};
    HoleBox all;
    all.xMin = 0;
    all.xMax = w - 1;
    all.yMin = 0;
    all.yMax = h - 1;
    HoleBox box = holeBounds(f, all);
    TargetPicker picker(f);
    for (int round = 0; round < 2000; ++round) {
        int x = -1, y = -1, px = -1, py = -1;
        long long unknown = 0;
        const bool any = pickNextTarget(f, box.xMin, box.xMax, box.yMin, box.yMax, x, y, unknown);
        const bool got = picker.pick(box, px, py);
        ASSERT_EQ(any, got) << "round " << round;
        if (!any)
            break;
        ASSERT_EQ(px, x) << "round " << round;
        ASSERT_EQ(py, y) << "round " << round;
        // Fill a small square around the target and change priorities in a band around it.
        for (int v = std::max(0, y - 2); v <= std::min(h - 1, y + 2); ++v)
            for (int u = std::max(0, x - 2); u <= std::min(w - 1, x + 2); ++u)
                known[std::size_t(v) * w + u] = 1;
        for (int v = std::max(0, y - 4); v <= std::min(h - 1, y + 4); ++v)
            for (int u = std::max(0, x - 6); u <= std::min(w - 1, x + 6); ++u)
                priority[std::size_t(v) * w + u] = known[std::size_t(v) * w + u] ? -1.0f : float(rng() % 6);
        picker.invalidateRows(y - 4, y + 4);
        if (round % 20 == 10)
            box = holeBounds(f, box);
    }
}

// The best target outside some rectangles, as a plain scan in row order finds it: over rows wider
// than a block, with many ties, rectangles across block edges and the picker's kept bests.
TEST(FillOrder, PickOutsideAgreesWithTheScan)
{
    const int w = 200, h = 60;
    std::mt19937 rng(7);
    std::vector<std::uint8_t> known(std::size_t(w) * h, 1);
    std::vector<float> weight(known.size(), 1.0f), energy(known.size(), 0.0f), priority(known.size(), -1.0f);
    for (int y = 5; y < 55; ++y)
        for (int x = 3; x < 197; ++x)
            if (rng() % 4) {
                known[std::size_t(y) * w + x] = 0;
                priority[std::size_t(y) * w + x] = float(rng() % 5);
            }
    FillField f{w, h, known.data(), weight.data(), energy.data(), priority.data()};
    const HoleBox box{0, w - 1, 0, h - 1};
    TargetPicker picker(f);
    int x = -1, y = -1;
    ASSERT_TRUE(picker.pick(box, x, y));
    for (int round = 0; round < 300; ++round) {
        std::vector<HoleBox> excluded;
        for (unsigned k = rng() % 6; k > 0; --k) {
            const int cx = int(rng() % w), cy = int(rng() % h), r = 1 + int(rng() % 40);
            excluded.push_back(HoleBox{cx - r, cx + r, cy - int(rng() % 20), cy + int(rng() % 20)});
        }
        auto outside = [&](int u, int v) {
            for (const HoleBox& e : excluded)
                if (u >= e.xMin && u <= e.xMax && v >= e.yMin && v <= e.yMax)
                    return false;
            return true;
        };
        float best = -1.0f;
        int bx = -1, by = -1;
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u)
                if (!known[std::size_t(v) * w + u] && outside(u, v) && priority[std::size_t(v) * w + u] > best) {
                    best = priority[std::size_t(v) * w + u];
                    bx = u;
                    by = v;
                }
        int px = -1, py = -1;
        ASSERT_EQ(picker.pickOutside(box, excluded, px, py), bx >= 0) << "round " << round;
        if (bx >= 0) {
            ASSERT_EQ(px, bx) << "round " << round;
            ASSERT_EQ(py, by) << "round " << round;
        }
        // Change a few priorities, as a paste does, and tell the picker.
        const int cx = int(rng() % w), cy = int(rng() % h);
        for (int v = std::max(0, cy - 3); v <= std::min(h - 1, cy + 3); ++v)
            for (int u = std::max(0, cx - 5); u <= std::min(w - 1, cx + 5); ++u)
                priority[std::size_t(v) * w + u] = known[std::size_t(v) * w + u] ? -1.0f : float(rng() % 5);
        picker.invalidate(cx - 5, cx + 5, cy - 3, cy + 3);
        ASSERT_TRUE(picker.pick(box, x, y));
    }
}

// Picks in turn, each excluding a window around itself from those after it, are the picks that
// as many calls of pickOutside() give with the windows added one by one; also when take stops
// early and after priorities changed between rounds. Fields of one row, of a few rows (the rows
// fall short of a power of two) and a tall one whose few priority values tie across hundreds of
// rows, where the first row of the highest priority must win.
struct PickInTurnCase
{
    const char* name;
    int w, h;
    int values; // priorities 0 .. values - 1
    unsigned seed;
};

TEST(FillOrder, PickInTurnAgreesWithPickOutside)
{
    const PickInTurnCase cases[] = {
        {"wide", 260, 90, 6, 5u},
        {"one row", 300, 1, 6, 7u},
        {"three rows", 200, 3, 3, 11u},
        {"tall with ties", 24, 1500, 2, 13u},
    };
    for (const PickInTurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.w, h = c.h;
        std::mt19937 rng(c.seed);
        std::vector<std::uint8_t> known(std::size_t(w) * h, 1);
        std::vector<float> weight(known.size(), 1.0f), energy(known.size(), 0.0f), priority(known.size(), -1.0f);
        for (int y = h > 8 ? 4 : 0; y < (h > 8 ? h - 4 : h); ++y)
            for (int x = 2; x < w - 10; ++x)
                if (rng() % 3) {
                    known[std::size_t(y) * w + x] = 0;
                    priority[std::size_t(y) * w + x] = float(rng() % unsigned(c.values));
                }
        FillField f{w, h, known.data(), weight.data(), energy.data(), priority.data()};
        const HoleBox box{0, w - 1, 0, h - 1};
        TargetPicker inTurn(f), oneByOne(f);
        for (int round = 0; round < 120; ++round) {
            const int span = 1 + int(rng() % 30), most = 1 + int(rng() % 15);
            const int cx = int(rng() % w), cy = int(rng() % h);
            auto window = [&](int u, int v) { return HoleBox{u - span, u + span, v - span / 2, v + span / 2}; };
            std::vector<HoleBox> excluded{window(cx, cy)}, expected = excluded;
            std::vector<std::pair<int, int>> picks, wanted;
            inTurn.pickInTurn(box, excluded, window, [&](int u, int v) {
                picks.emplace_back(u, v);
                return int(picks.size()) < most;
            });
            for (int u = -1, v = -1; int(wanted.size()) < most && oneByOne.pickOutside(box, expected, u, v);) {
                wanted.emplace_back(u, v);
                expected.push_back(window(u, v));
            }
            ASSERT_EQ(picks, wanted) << "round " << round;
            ASSERT_EQ(excluded.size(), expected.size()) << "round " << round;
            // Change a few priorities and known pixels, as a paste does, and tell both pickers.
            const int px = int(rng() % w), py = int(rng() % h);
            for (int v = std::max(0, py - 4); v <= std::min(h - 1, py + 4); ++v)
                for (int u = std::max(0, px - 7); u <= std::min(w - 1, px + 7); ++u) {
                    const std::size_t i = std::size_t(v) * w + u;
                    if (!known[i] && rng() % 5 == 0)
                        known[i] = 1;
                    priority[i] = known[i] ? -1.0f : float(rng() % unsigned(c.values));
                }
            inTurn.invalidate(px - 7, px + 7, py - 4, py + 4);
            oneByOne.invalidate(px - 7, px + 7, py - 4, py + 4);
        }
    }
}

// Told only the rectangle that changed, the picker rescans only its blocks, and the counts give
// the bounding box without a scan: both must still agree with the plain scans, over rows wider
// than a block and a guide rectangle that starts off the block grid.
TEST(FillOrder, PickerTakesChangedRectanglesAndCountsGiveTheBounds)
{
    const int w = 300, h = 40, gx = 7, gy = 3, gw = 280, gh = 34;
    std::mt19937 rng(31);
    std::vector<std::uint8_t> known(std::size_t(w) * h, 1);
    std::vector<float> weight(std::size_t(gw) * gh, 1.0f), energy(std::size_t(w) * h, 0.0f),
        priority(std::size_t(gw) * gh, -1.0f);
    for (int y = gy + 2; y < gy + gh - 2; ++y)
        for (int x = gx + 3; x < gx + gw - 1; ++x)
            if (rng() % 4) {
                known[std::size_t(y) * w + x] = 0;
                priority[std::size_t(y - gy) * gw + (x - gx)] = float(rng() % 5); // many ties
            }
    FillField f{w, h, known.data(), weight.data(), energy.data(), priority.data()};
    f.guideX = gx;
    f.guideY = gy;
    f.guideW = gw;
    f.guideH = gh;
    HoleBox box = holeBounds(f, HoleBox{0, w - 1, 0, h - 1});
    TargetPicker picker(f);
    UnknownCounts counts(known.data(), w, h);
    for (int round = 0; round < 3000; ++round) {
        int x = -1, y = -1, px = -1, py = -1;
        long long unknown = 0;
        const bool any = pickNextTarget(f, box.xMin, box.xMax, box.yMin, box.yMax, x, y, unknown);
        ASSERT_EQ(picker.pick(box, px, py), any) << "round " << round;
        if (!any)
            break;
        ASSERT_EQ(px, x) << "round " << round;
        ASSERT_EQ(py, y) << "round " << round;
        // Fill a square around the target, change priorities in a band that crosses block edges.
        const int x0 = std::max(0, x - 3), x1 = std::min(w - 1, x + 3), y0 = std::max(0, y - 2), y1 = std::min(h - 1, y + 2);
        counts.remove(known.data(), x0, x1, y0, y1);
        for (int v = y0; v <= y1; ++v)
            for (int u = x0; u <= x1; ++u)
                known[std::size_t(v) * w + u] = 1;
        counts.count(known.data(), x0, x1, y0, y1);
        const int bx0 = std::max(gx, x - 70), bx1 = std::min(gx + gw - 1, x + 70);
        for (int v = std::max(gy, y - 3); v <= std::min(gy + gh - 1, y + 3); ++v)
            for (int u = bx0; u <= bx1; ++u)
                priority[std::size_t(v - gy) * gw + (u - gx)] = known[std::size_t(v) * w + u] ? -1.0f : float(rng() % 5);
        picker.invalidate(bx0, bx1, y - 3, y + 3);
        if (round % 20 == 10) {
            const HoleBox scanned = holeBounds(f, box);
            box = counts.bounds(box);
            ASSERT_EQ(box.xMin, scanned.xMin);
            ASSERT_EQ(box.xMax, scanned.xMax);
            ASSERT_EQ(box.yMin, scanned.yMin);
            ASSERT_EQ(box.yMax, scanned.yMax);
        }
    }
    EXPECT_TRUE(counts.bounds(box).isEmpty());
}

// The filter with its lines on the pool, gathered sixteen at a time, must give the serial
// filter's floats bit for bit at every thread count: short last groups, lines shorter than the
// recursion's start, and images of several jobs' lines.
TEST(RecursiveGaussian, PooledEqualsTheSerialFilterAtEveryThreadCount)
{
    struct Case
    {
        int w, h;
        float sigma;
    };
    const Case cases[] = {{1, 1, 2.0f},   {1, 40, 1.5f},  {40, 1, 3.0f},    {2, 3, 0.7f},   {16, 16, 4.0f},
                          {15, 17, 2.2f}, {33, 100, 9.0f}, {517, 260, 6.0f}, {300, 70, 0.0f}};
    std::mt19937 rng(11);
    const int saved = Orvex::parallelChunkLimit;
    for (const Case& c : cases) {
        std::vector<float> input(std::size_t(c.w) * c.h);
        for (float& v : input)
            v = float(rng() % 1000) / 7.0f;
        std::vector<float> want = input, scratch(input.size());
        recursiveGaussian(c.sigma, want.data(), scratch.data(), c.w, c.h);
        for (const int threads : {1, 2, 7, 15}) {
            Orvex::parallelChunkLimit = threads;
            std::vector<float> got = input;
            recursiveGaussianPooled(c.sigma, got.data(), scratch.data(), c.w, c.h);
            EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(float)), 0)
                << c.w << "x" << c.h << " sigma " << c.sigma << " on " << threads << " threads";
        }
    }
    Orvex::parallelChunkLimit = saved;
}

// The filter of a 0/1 mask evaluated over a box only must give what the whole filter gives there,
// bit for bit: the engine's fill order depends on exact ties.
TEST(RecursiveGaussian, MaskFormOverABoxEqualsTheWholeFilter)
{
    struct Case
    {
        int w, h, x0, x1, y0, y1;
        float sigma;
        int zeroPercent;
    };
    const Case cases[] = {{37, 23, 5, 30, 2, 20, 1.3f, 10}, {64, 5, 0, 63, 0, 4, 2.7f, 30},
                          {1, 9, 0, 0, 0, 8, 0.4f, 50},    {9, 1, 0, 8, 0, 0, 3.0f, 50},
                          {101, 77, 40, 48, 30, 33, 0.9f, 2}, {50, 40, 0, 49, 39, 39, 0.0f, 20}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> mask(std::size_t(c.w) * c.h);
        for (int y = 0; y < c.h; ++y) {
            // Some rows without zeros, as most rows of a work area are.
            const bool clean = rng() % 3 == 0;
            for (int x = 0; x < c.w; ++x)
                mask[std::size_t(y) * c.w + x] = !clean && int(rng() % 100) < c.zeroPercent ? 4 : std::uint8_t(rng() % 3);
        }
        std::vector<float> image(mask.size()), scratch(mask.size());
        for (std::size_t i = 0; i < mask.size(); ++i)
            image[i] = mask[i] == 4 ? 0.0f : 1.0f;
        recursiveGaussian(c.sigma, image.data(), scratch.data(), c.w, c.h);
        const int bw = c.x1 - c.x0 + 1, stride = bw + 3;
        std::vector<float> out(std::size_t(stride) * (c.y1 - c.y0 + 1), -5.0f);
        recursiveGaussianOfMask(c.sigma, mask.data(), 4, c.w, c.h, c.x0, c.x1, c.y0, c.y1, out.data(), stride);
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) {
                const float want = image[std::size_t(y) * c.w + x];
                const float got = out[std::size_t(y - c.y0) * stride + (x - c.x0)];
                ASSERT_EQ(std::memcmp(&want, &got, sizeof(float)), 0)
                    << c.w << "x" << c.h << " at " << x << "," << y << ": " << got << " vs " << want;
            }
        for (int y = 0; y <= c.y1 - c.y0; ++y)
            for (int x = bw; x < stride; ++x)
                ASSERT_EQ(out[std::size_t(y) * stride + x], -5.0f) << "wrote past the box";
    }
}

TEST(RunBufferPool, ReusesReleasedBlocksThatFitAndKeepsABoundedAmount)
{
    const std::size_t big = std::size_t(1) << 20;
    void* a = RunBufferPool::take(big);
    std::memset(a, 7, big);
    RunBufferPool::release(a, big);
    // The next request of a similar size gets the same block, one far smaller does not.
    EXPECT_EQ(RunBufferPool::take(big * 3 / 4), a);
    void* small = RunBufferPool::take(big / 4);
    EXPECT_NE(small, a);
    RunBufferPool::release(a, big * 3 / 4);
    EXPECT_EQ(RunBufferPool::take(big), a) << "a block goes back with its own size";
    RunBufferPool::release(small, big / 4);
    RunBufferPool::release(a, big);

    // No more than the kept amount stays: releasing twice that and taking it all back serves at
    // most the kept amount from the pool, and the rest from the allocator. Reuse is counted by the
    // pool's own holdings: the allocator may well hand a freed block's address out again.
    const std::size_t n = 2 * RunBufferPool::kKeptBytes / big;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < n; ++i)
        blocks.push_back(RunBufferPool::take(big));
    for (void* b : blocks)
        RunBufferPool::release(b, big);
    EXPECT_EQ(RunBufferPool::keptBytes(), RunBufferPool::kKeptBytes) << "the newest blocks up to the bound";
    std::size_t reused = 0;
    std::vector<void*> again;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t before = RunBufferPool::keptBytes();
        again.push_back(RunBufferPool::take(big));
        const std::size_t after = RunBufferPool::keptBytes();
        EXPECT_TRUE(after == before || after + big == before) << "a kept block serves a request with its own size";
        reused += after < before ? 1 : 0;
    }
    EXPECT_LE(reused * big, RunBufferPool::kKeptBytes);
    EXPECT_EQ(reused, RunBufferPool::kKeptBytes / big) << "the pool filled up to its bound and served it all";
    EXPECT_EQ(RunBufferPool::keptBytes(), 0u);
    for (void* b : again)
        RunBufferPool::release(b, big);
}

// A thread waiting for a batch runs the pool's queued tasks meanwhile. A search loop it took
// would hold it until the loops stop: a stall of any thread that waits beside a fill, and a
// wait of the fill's own that never ends.
TEST(AheadWorkers, AThreadWaitingForABatchIsNotHeldByASearchLoop)
{
    Orvex::JobsPool& pool = Orvex::JobsPool::instance();
    const int workers = pool.threadCount();
    std::atomic<int> entered{0};
    std::atomic<bool> release{false};
    // Every worker held at a gate, so that the loop and the marker below stay queued.
    const int gate = pool.submitBatch(
        [&](std::uint64_t, std::uint64_t) {
            ++entered;
            while (!release.load())
                std::this_thread::yield();
        },
        0, std::uint64_t(workers), 1);
    while (entered.load() < workers)
        std::this_thread::yield();

    const std::thread::id waiter = std::this_thread::get_id();
    std::atomic<bool> searchOnWaiter{false};
    AheadWorkers ahead;
    ASSERT_TRUE(ahead.start(1, [&](AheadSearch& s) {
        if (std::this_thread::get_id() == waiter)
            searchOnWaiter = true;
        s.state.store(AheadSearch::kFinished);
    }));
    AheadSearch search;
    ahead.queue(&search);
    std::atomic<bool> markerRan{false};
    const int marker = pool.submitBatch([&](std::uint64_t, std::uint64_t) { markerRan = true; }, 0, 1, 1);

    // The gate opens once the waiter has been through the queue; should a loop hold the waiter,
    // the loops are stopped first so that the test ends and says so.
    std::thread opener([&] {
        while (!markerRan.load() && !searchOnWaiter.load())
            std::this_thread::yield();
        if (searchOnWaiter.load())
            ahead.stop();
        release = true;
    });
    pool.waitBatch(gate);
    opener.join();
    pool.waitBatch(marker);
    EXPECT_FALSE(searchOnWaiter.load());
    ahead.stop();
}

// A part held on a loop (as when the loop lost its core): runParts() spins no more than its
// bound, sleeps, and returns once every part has run, each once. Many rounds, the odd ones
// ending the part at any moment, so that the part's end falls on every side of the caller's
// last look.
TEST(AheadWorkers, ACallerHeldUpByAPartSleepsAfterItsBoundAndEveryPartRuns)
{
    AheadWorkers crew;
    ASSERT_TRUE(crew.start(2, [](AheadSearch& s) { s.state.store(AheadSearch::kFinished); }));
    const std::thread::id caller = std::this_thread::get_id();
    for (int round = 0; round < 200; ++round) {
        const bool hold = round % 2 == 0;
        std::atomic<bool> onLoop{false}, release{false}, sawSleep{false};
        std::atomic<int> ran[2] = {{0}, {0}};
        std::thread releaser([&] {
            for (long i = 0; i < 20000000L && !onLoop.load(); ++i)
                std::this_thread::yield();
            for (long i = 0; hold && i < 20000000L && !crew.partsSleeping(); ++i)
                std::this_thread::yield();
            sawSleep.store(crew.partsSleeping());
            release.store(true);
        });
        const long spunBefore = crew.partSpins();
        crew.runParts(2, [&](unsigned k) {
            ++ran[k];
            if (std::this_thread::get_id() != caller) {
                onLoop.store(true);
                while (!release.load())
                    std::this_thread::yield();
                return;
            }
            // The caller's own part leaves the other to a loop.
            for (long i = 0; i < 20000000L && !onLoop.load(); ++i)
                std::this_thread::yield();
        });
        const long spun = crew.partSpins() - spunBefore;
        releaser.join();
        ASSERT_TRUE(onLoop.load()) << "round " << round << ": no loop took a part";
        EXPECT_EQ(ran[0].load(), 1) << "round " << round;
        EXPECT_EQ(ran[1].load(), 1) << "round " << round;
        EXPECT_LE(spun, long(AheadWorkers::kSpinRounds)) << "round " << round;
        if (hold) {
            ASSERT_TRUE(sawSleep.load()) << "round " << round << ": runParts() never slept on the part";
        }
        EXPECT_FALSE(crew.partsSleeping());
    }
    crew.stop();
}

// A paste may go on beside a search ahead that read some of what it writes only once the search
// has ended: the part that plans the cut after it reads only what it notes itself. Every
// verdict, before and after the search ends, and a read the fence refuses.
TEST(AheadSearch, APasteWaitsOnlyForReadsStillBeingMade)
{
    const IRect window(0, 0, 40, 40), square(30, 30, 37, 37), far(60, 60, 70, 70);
    const IRect onWindow(5, 5, 8, 8), onSquare(33, 33, 34, 34), elsewhere(100, 100, 110, 110);
    {
        AheadSearch a;
        ASSERT_TRUE(a.source.probe.read(window));
        EXPECT_EQ(a.fenceOff(elsewhere), AheadSearch::kClear);
        EXPECT_EQ(a.fenceOff(onWindow), AheadSearch::kWait); // the search itself still reads
    }
    {
        AheadSearch a;
        ASSERT_TRUE(a.source.probe.read(window));
        a.source.probe.endPart();
        ASSERT_TRUE(a.source.probe.read(square));
        EXPECT_EQ(a.fenceOff(elsewhere), AheadSearch::kClear);
        EXPECT_EQ(a.fenceOff(onWindow), AheadSearch::kStale); // read by the search that ended
        EXPECT_EQ(a.fenceOff(onSquare), AheadSearch::kWait);  // by the cut still planned
        // A fence posted first is never read past.
        EXPECT_FALSE(a.source.probe.read(IRect(0, 0, 6, 6)));
    }
    {
        AheadSearch a;
        ASSERT_TRUE(a.source.probe.read(window));
        a.source.probe.endPart();
        EXPECT_EQ(a.fenceOff(far), AheadSearch::kClear);
        EXPECT_FALSE(a.source.probe.read(IRect(62, 62, 64, 64)));
        EXPECT_TRUE(a.source.probe.aborted);
    }
}

// The fill wakes a loop only when none is woken already, and a loop that takes a search wakes
// the next while more wait. Bursts of searches of every size, some queued while loops are busy:
// a wake lost (a loop woken to an empty queue that leaves no one to wake the next) leaves a
// search queued with every loop asleep, and the burst never ends.
TEST(AheadWorkers, EverySearchQueuedInBurstsRuns)
{
    const int loops = std::max(2, std::min(6, Orvex::JobsPool::instance().threadCount()));
    AheadWorkers ahead;
    std::atomic<int> ran{0};
    ASSERT_TRUE(ahead.start(loops, [&](AheadSearch& s) {
        // Searches of a few microseconds to a few hundred.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(s.source.x);
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        ++ran;
        s.state.store(AheadSearch::kFinished, std::memory_order_release);
    }));
    std::mt19937 rng(5);
    int queued = 0;
    for (int burst = 0; burst < 300; ++burst) {
        std::vector<std::unique_ptr<AheadSearch>> searches;
        const int n = 1 + int(rng() % unsigned(2 * loops + 2));
        for (int i = 0; i < n; ++i) {
            searches.push_back(std::make_unique<AheadSearch>());
            searches.back()->source.x = int(rng() % 300);
            ahead.queue(searches.back().get());
            ++queued;
        }
        // Without a stall every search is over at once; a lost wake would hold one for ever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (const auto& s : searches)
            while (!s->over() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        const bool allOver = std::all_of(searches.begin(), searches.end(), [](const auto& s) { return s->over(); });
        if (!allOver)
            ahead.stop();
        ASSERT_TRUE(allOver) << "burst " << burst << " of " << n;
    }
    ahead.stop();
    EXPECT_EQ(ran.load(), queued);
}

namespace {

// Whether done() comes true within a while (a stall would otherwise hang the test).
template <typename Done>
bool waitFor(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return done();
}

} // namespace

// Loops with nothing to do look at the queue for a while, then sleep: a search queued to loops
// that all sleep needs a wake, one queued while some still look needs none. Bursts queued right
// away (loops looking) and once every loop sleeps: a loop that stopped looking without telling
// the fill leaves a burst queued with no loop awake to take it.
TEST(AheadWorkers, SearchesQueuedToLookingAndToSleepingLoopsAllRun)
{
    const int loops = std::max(2, std::min(6, Orvex::JobsPool::instance().threadCount()));
    AheadWorkers ahead;
    std::atomic<int> ran{0};
    ASSERT_TRUE(ahead.start(loops, [&](AheadSearch& s) {
        ++ran;
        s.state.store(AheadSearch::kFinished, std::memory_order_release);
    }));
    int queued = 0;
    for (int burst = 0; burst < 12; ++burst) {
        const bool asleep = burst % 2 == 1;
        if (asleep) {
            ASSERT_TRUE(waitFor([&] { return ahead.sleepingLoops() == loops; })) << "burst " << burst;
        }
        std::vector<std::unique_ptr<AheadSearch>> searches;
        for (int i = 0; i < 1 + burst % 3 * loops; ++i) {
            searches.push_back(std::make_unique<AheadSearch>());
            ahead.queue(searches.back().get());
            ++queued;
        }
        const bool allOver = waitFor([&] {
            return std::all_of(searches.begin(), searches.end(), [](const auto& s) { return s->over(); });
        });
        if (!allOver)
            ahead.stop();
        ASSERT_TRUE(allOver) << "burst " << burst << (asleep ? ", loops asleep" : ", loops looking");
    }
    ahead.stop();
    EXPECT_EQ(ran.load(), queued);
}

// Searches queued while loops are busy are taken by the loops asleep, not left to the busy ones:
// a burst of searches that each end only once all of the burst run side by side, queued to
// loops that all sleep, that all look at the queue, and one by one to sleeping loops, each
// behind the searches already running. A loop busy with a search that kept the others from being woken ran them one at a time.
TEST(AheadWorkers, SearchesQueuedWhileLoopsAreBusyRunSideBySide)
{
    const int loops = std::min(4, Orvex::JobsPool::instance().threadCount());
    if (loops < 2)
        GTEST_SKIP() << "needs two pool threads";
    AheadWorkers ahead;
    std::atomic<int> running{0};
    std::atomic<int> wanted{0};
    std::atomic<bool> release{false};
    ASSERT_TRUE(ahead.start(loops, [&](AheadSearch& s) {
        ++running;
        while (running.load() < wanted.load() && !release.load())
            std::this_thread::yield();
        s.state.store(AheadSearch::kFinished, std::memory_order_release);
    }));
    enum class Start { Asleep, Looking, OneByOne };
    for (const Start start : {Start::Asleep, Start::Looking, Start::OneByOne, Start::Asleep}) {
        const char* name = start == Start::Asleep ? "asleep" : start == Start::Looking ? "looking" : "one by one";
        if (start != Start::Looking) {
            ASSERT_TRUE(waitFor([&] { return ahead.sleepingLoops() == loops; })) << name;
        }
        running = 0;
        wanted = loops;
        release = false;
        std::vector<std::unique_ptr<AheadSearch>> searches;
        for (int i = 0; i < loops; ++i) {
            searches.push_back(std::make_unique<AheadSearch>());
            ahead.queue(searches.back().get());
            if (start == Start::OneByOne) {
                ASSERT_TRUE(waitFor([&] { return running.load() == i + 1; })) << name << ", search " << i;
            }
        }
        const bool together = waitFor([&] { return running.load() == loops; });
        release = true;
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(searches.begin(), searches.end(), [](const auto& s) { return s->over(); });
        })) << name;
        EXPECT_TRUE(together) << name << ": " << running.load() << " of " << loops << " ran side by side";
    }
    ahead.stop();
}

// The parts of runParts reach every loop, whether the loops sleep, look at the queue or wake one
// after another: parts that each end only once all of them run side by side, one more than the
// loops (the caller takes one), must all run at once. A loop that woke for a part and left the
// last part to a sleeping loop without waking it held the caller until the part's patience ran out.
TEST(AheadWorkers, PartsRunSideBySideOnLoopsAsleepAndLooking)
{
    const int loops = std::min(4, Orvex::JobsPool::instance().threadCount());
    if (loops < 2)
        GTEST_SKIP() << "needs two pool threads";
    AheadWorkers ahead;
    ASSERT_TRUE(ahead.start(loops, [](AheadSearch& s) { s.state.store(AheadSearch::kFinished); }));
    struct Case
    {
        const char* name;
        bool asleep;
        unsigned parts;
    };
    const unsigned all = unsigned(loops) + 1;
    const Case cases[] = {{"asleep, one part a loop", true, all},   {"looking, one part a loop", false, all},
                          {"asleep, two parts", true, 2},             {"asleep, more parts than loops", true, 3 * all},
                          {"looking, more parts than loops", false, 3 * all}};
    for (const Case& c : cases) {
        if (c.asleep) {
            ASSERT_TRUE(waitFor([&] { return ahead.sleepingLoops() == loops; })) << c.name;
        } else {
            // Loops just done with a search look at the queue for a while.
            AheadSearch quick;
            ahead.queue(&quick);
            ASSERT_TRUE(waitFor([&] { return quick.over(); })) << c.name;
        }
        const unsigned together = std::min(c.parts, all);
        std::atomic<unsigned> running{0}, begun{0};
        std::atomic<int> alone{0};
        ahead.runParts(c.parts, [&](unsigned) {
            // The first `together` parts wait for each other; the others just run.
            if (begun.fetch_add(1) >= together)
                return;
            ++running;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (running.load() < together && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (running.load() < together)
                ++alone;
        });
        EXPECT_EQ(alone.load(), 0) << c.name << ": parts that waited in vain for all " << together
                                   << " to run side by side";
        EXPECT_EQ(begun.load(), c.parts) << c.name;
    }
    ahead.stop();
}

// runParts hands a search's parts to the loops that are free and runs the rest itself: every
// part runs once, the call returns only once the last is over (the caller reads what the parts
// wrote), searches queued before still run, and without loops every part runs on the caller.
TEST(AheadWorkers, RunPartsRunsEveryPartOnceAndReturnsOnceAllAreOver)
{
    struct Case
    {
        int loops; // 0: not started
        unsigned parts;
    };
    const int most = std::max(1, Orvex::JobsPool::instance().threadCount());
    const Case cases[] = {{0, 5}, {1, 1}, {1, 4}, {3, 2}, {std::min(6, most), 20}, {std::min(14, most), 15}};
    for (const Case& c : cases) {
        AheadWorkers ahead;
        std::atomic<int> searched{0};
        if (c.loops > 0) {
            ASSERT_TRUE(ahead.start(c.loops, [&](AheadSearch& s) {
                ++searched;
                s.state.store(AheadSearch::kFinished, std::memory_order_release);
            }));
        }
        const std::thread::id caller = std::this_thread::get_id();
        int elsewhere = 0;
        for (int round = 0; round < 50; ++round) {
            AheadSearch before[2];
            if (c.loops > 0)
                for (AheadSearch& b : before)
                    ahead.queue(&b);
            std::vector<std::atomic<int>> ran(c.parts);
            std::vector<int> done(c.parts, 0);
            std::vector<std::thread::id> on(c.parts);
            ahead.runParts(c.parts, [&](unsigned k) {
                ++ran[k];
                on[k] = std::this_thread::get_id();
                // A part that takes a while: the caller must wait for its last write.
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20 + 15 * (k % 4));
                while (std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                done[k] = 1;
            });
            for (unsigned k = 0; k < c.parts; ++k) {
                ASSERT_EQ(ran[k].load(), 1) << c.loops << " loops, part " << k;
                ASSERT_EQ(done[k], 1) << c.loops << " loops, part " << k << " not over at the return";
                elsewhere += on[k] != caller ? 1 : 0;
            }
            if (c.loops > 0)
                for (AheadSearch& b : before)
                    while (!b.over())
                        std::this_thread::yield();
        }
        if (c.loops == 0) {
            EXPECT_EQ(elsewhere, 0);
        } else if (c.parts > 1) {
            EXPECT_GT(elsewhere, 0) << c.loops << " loops: no part ever ran on a loop";
        }
        ahead.stop();
        EXPECT_EQ(searched.load(), c.loops > 0 ? 100 : 0);
    }
}

// A part that throws, on the caller or on a loop, hands its fault to the caller of runParts, and
// only once every part begun is over: the parts read the caller's locals, which go with the
// throw. A loop's fault went unseen (its part's results left unwritten); the caller's left
// runParts while a loop still ran a part.
TEST(AheadWorkers, RunPartsHandsAPartsFaultToTheCallerOnceEveryPartIsOver)
{
    if (Orvex::JobsPool::instance().threadCount() < 2)
        GTEST_SKIP() << "needs two workers";
    struct Case
    {
        const char* name;
        bool onCaller; // where the fault comes from
    };
    for (const Case c : {Case{"fault on the caller", true}, Case{"fault on a loop", false}}) {
        AheadWorkers ahead;
        ASSERT_TRUE(ahead.start(2, [](AheadSearch& s) { s.state.store(AheadSearch::kFinished); })) << c.name;
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> inFlight{0};
        std::atomic<bool> loopBegan{false}, thrown{false}, answered{false};
        bool caught = false;
        try {
            ahead.runParts(8, [&](unsigned) {
                ++inFlight;
                struct Leave
                {
                    std::atomic<int>& n;
                    ~Leave() { --n; }
                } leave{inFlight};
                const bool here = std::this_thread::get_id() == caller;
                if (!here)
                    loopBegan = true;
                if (here == c.onCaller && !thrown.load()) {
                    // The other side has a part in hand first.
                    if (c.onCaller)
                        waitFor([&] { return loopBegan.load(); });
                    thrown = true;
                    throw std::runtime_error("part");
                }
                if (!here && c.onCaller) {
                    // Held past the throw until the caller has its answer (a while at most).
                    waitFor([&] { return thrown.load(); });
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
                    while (!answered.load() && std::chrono::steady_clock::now() < until)
                        std::this_thread::yield();
                }
                if (here && !c.onCaller)
                    waitFor([&] { return thrown.load(); });
            });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        const int left = inFlight.load();
        answered = true;
        ASSERT_TRUE(thrown.load()) << c.name << ": no part threw";
        EXPECT_TRUE(caught) << c.name << ": the fault did not reach the caller";
        EXPECT_EQ(left, 0) << c.name << ": parts still running when runParts ended";
        // The crew serves the next search as before.
        std::vector<std::atomic<int>> ran(6);
        ahead.runParts(6, [&](unsigned k) { ++ran[k]; });
        for (unsigned k = 0; k < ran.size(); ++k)
            EXPECT_EQ(ran[k].load(), 1) << c.name << ", part " << k << " after the fault";
        ahead.stop();
    }
}

// A search run on a snapshot is taken while the change log says no change since touched what it
// read; it must then find what the same search on the buffers as they are now finds. Random
// fields, searches and changes of colour, known and forbidden marks around the target and its
// window (inside and beside it); both ways of a verdict must come up.
TEST(ChangeLog, ASearchThatStillHoldsFindsWhatItFindsNow)
{
    const int w = 72, h = 64, P = 3, a = 10;
    std::mt19937 rng(11);
    int held = 0, dropped = 0;
    for (int round = 0; round < 400; ++round) {
        // A hole beside the target, forbidden pixels in its square (they count as targets, not
        // as sources) and a few forbidden spots.
        const int tx = 14 + int(rng() % (w - 28)), ty = 14 + int(rng() % (h - 28));
        const int hx = tx + int(rng() % 7) - 3, hy = ty + int(rng() % 7) - 3, hr = 2 + int(rng() % 4);
        const int fx = tx + int(rng() % 7) - 3, fy = ty + int(rng() % 7) - 3;
        std::vector<std::uint8_t> known(std::size_t(w) * h), forbidden(known.size()), image(known.size() * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                known[i] = (x - hx) * (x - hx) + (y - hy) * (y - hy) > hr * hr ? 1 : 0;
                forbidden[i] = rng() % 200 && (std::abs(x - fx) > 1 || std::abs(y - fy) > 1) ? 0 : 1;
                for (int c = 0; c < 3; ++c)
                    image[i * 3 + c] = std::uint8_t(rng() % 40 + 100 * c);
            }
        const PatchField live{w, h, known.data(), forbidden.data(), image.data(), nullptr};
        auto search = [&](const PatchField& f, int& sx, int& sy) {
            float ratio = 1.0f;
            bool grow = false;
            sx = sy = -1;
            return searchPatch(a, 40, P, tx, ty, f, false, sx, sy, ratio, 0, &grow) && !grow;
        };
        SearchSnapshot snapshot;
        snapshot.take(live);
        ChangeLog log;
        const std::size_t since = log.now();
        int sx = -1, sy = -1;
        if (!search(snapshot.field(), sx, sy))
            continue;
        const IRect window(tx - a - P, ty - a - P, tx + a + P + 1, ty + a + P + 1);
        for (int paste = int(rng() % 3); paste >= 0; --paste) {
            // Around the target half the time, anywhere else otherwise.
            const bool near = rng() % 2;
            const int cx = near ? tx + int(rng() % 9) - 4 : int(rng() % w);
            const int cy = near ? ty + int(rng() % 9) - 4 : int(rng() % h), r = int(rng() % 3);
            log.before(live, IRect(cx - r, cy - r, cx + r + 1, cy + r + 1));
            for (int v = std::max(0, cy - r); v <= std::min(h - 1, cy + r); ++v)
                for (int u = std::max(0, cx - r); u <= std::min(w - 1, cx + r); ++u) {
                    const std::size_t i = std::size_t(v) * w + u;
                    switch (rng() % 4) {
                    case 0: known[i] = 1; break;
                    case 1: forbidden[i] = std::uint8_t(rng() % 2); break;
                    case 2: image[i * 3 + rng() % 3] = std::uint8_t(rng()); break;
                    default: break; // written as it was
                    }
                }
            log.after(live);
        }
        if (!log.holds(since, tx, ty, P, window)) {
            ++dropped;
            continue;
        }
        ++held;
        int nx = -1, ny = -1;
        ASSERT_TRUE(search(live, nx, ny)) << "round " << round;
        EXPECT_EQ(nx, sx) << "round " << round;
        EXPECT_EQ(ny, sy) << "round " << round;
        // The snapshot brought up to date holds what the field holds.
        ASSERT_TRUE(log.bringUp(snapshot, live, since));
        const PatchField now = snapshot.field();
        EXPECT_EQ(std::memcmp(now.image, image.data(), image.size()), 0) << "round " << round;
        EXPECT_EQ(std::memcmp(now.known, known.data(), known.size()), 0) << "round " << round;
        EXPECT_EQ(std::memcmp(now.forbidden, forbidden.data(), forbidden.size()), 0) << "round " << round;
    }
    EXPECT_GT(held, 50);
    EXPECT_GT(dropped, 50);
}
