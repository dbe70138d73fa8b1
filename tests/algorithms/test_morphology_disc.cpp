/*
 * Checks ds::DiscFilter, a running disc maximum or minimum, against a direct search over the
 * window, and ds::discPolygon against known side lengths. The offsets from discWindow serve as the
 * reference shape: bruteForce applies them sample by sample, and the filter must give identical
 * values. apply works in place and returns false when cancelled, so the tests keep the input in a
 * separate buffer whenever they need it afterwards. Further cases cover interleaved data, NaN
 * samples, progress and cancelling, and a radius far larger than the buffer.
 */
#include "algorithms/morphology/DiscFilter.h"
#include "foundation/ProgressData.h"

#include "morphology_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace ds = Orvex::DataStorage;

namespace {

using namespace MorphologyTest;

// Costs one window scan per sample, which is why the buffers in these tests stay small. Max picks
// the maximum, otherwise the minimum is taken.
template <typename T, bool Max>
std::vector<T> bruteForce(const std::vector<T>& in, int w, int h, const std::vector<Offset>& window)
{
    std::vector<T> out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Starting from the sample itself, not from a constant such as 0, keeps the result
            // right for negative floats and for minima.
            T best = in[std::size_t(y) * w + x];
            for (const Offset& o : window) {
                // Beyond the buffer's edges the nearest edge sample stands in.
                const int xx = std::clamp(x + o.first, 0, w - 1), yy = std::clamp(y + o.second, 0, h - 1);
                const T v = in[std::size_t(yy) * w + xx];
                best = Max ? std::max(best, v) : std::min(best, v);
            }
            out[std::size_t(y) * w + x] = best;
        }
    return out;
}

template <typename T>
std::vector<T> randomData(std::mt19937& rng, int n, bool mask)
{
    std::vector<T> v(static_cast<std::size_t>(n));
    // Full scale: 1 for floats, the type's largest value for integers.
    const T hi = std::is_floating_point_v<T> ? T(1) : std::numeric_limits<T>::max();
    if (mask) {
        // Sparse or dense blobs of 0 and full scale, the effects' and the engine's masks.
        const int density = std::uniform_int_distribution<int>(1, 60)(rng);
        // density counts thousandths, so between 0.1 % and 6 % of the samples are set on average.
        std::uniform_int_distribution<int> d(0, 999);
        for (auto& x : v)
            x = d(rng) < density ? hi : T(0);
        return v;
    }
    if constexpr (std::is_floating_point_v<T>) {
        // The range goes past 0..1 on both sides, so a filter that clamped its samples or started
        // from 0 would be noticed.
        std::uniform_real_distribution<float> d(-1.f, 2.f);
        for (auto& x : v)
            x = d(rng);
    } else {
        // The distribution is over int because the standard does not allow 8-bit types there;
        // 65535 still fits in int.
        std::uniform_int_distribution<int> d(0, int(hi));
        for (auto& x : v)
            x = T(d(rng));
    }
    return v;
}

// Op and Max must name the same operation, as Op drives the filter and Max the reference.
template <typename T, ds::MorphologyOp<T> Op, bool Max>
void checkDiscAgainstBruteForce(const char* typeName)
{
    std::mt19937 rng(99);
    for (int radius = 0; radius <= 30; ++radius) {
        const std::vector<Offset> window = discWindow(radius);
        // One filter serves all six trials, so anything it kept from a buffer of another size
        // would show up as a wrong sample.
        ds::DiscFilter<T, Op> filter(radius);
        for (int trial = 0; trial < 6; ++trial) {
            // Small buffers are all edge; larger ones have an inside as well.
            const int hi = trial < 2 ? 9 : 70;
            const int w = std::uniform_int_distribution<int>(1, hi)(rng);
            const int h = std::uniform_int_distribution<int>(1, hi)(rng);
            // Even trials use sparse masks, odd ones full-range noise, so both kinds occur at the
            // small and at the larger size.
            const std::vector<T> in = randomData<T>(rng, w * h, trial % 2 == 0);
            std::vector<T> got = in;
            ASSERT_TRUE(filter.apply({w, h}, got.data(), nullptr));
            // Radius 0 must leave the buffer as it was, whatever discWindow returns for it.
            const std::vector<T> want = radius == 0 ? in : bruteForce<T, Max>(in, w, h, window);
            for (std::size_t i = 0; i < in.size(); ++i)
                if (got[i] != want[i]) {
                    ADD_FAILURE() << typeName << (Max ? " dilation" : " erosion") << " radius " << radius << " " << w
                                  << "x" << h << " at (" << i % w << "," << i / w << "): got " << double(got[i])
                                  << ", want " << double(want[i]);
                    // One mismatch ends this type and operation; ADD_FAILURE does not stop the
                    // caller, so the remaining combinations still run.
                    return;
                }
        }
    }
}

TEST(MorphologyDisc, EqualsBruteForceDiscMinMax)
{
    checkDiscAgainstBruteForce<std::uint8_t, ds::fmax<std::uint8_t>, true>("u8");
    checkDiscAgainstBruteForce<std::uint8_t, ds::fmin<std::uint8_t>, false>("u8");
    checkDiscAgainstBruteForce<std::uint16_t, ds::fmax<std::uint16_t>, true>("u16");
    checkDiscAgainstBruteForce<std::uint16_t, ds::fmin<std::uint16_t>, false>("u16");
    checkDiscAgainstBruteForce<float, ds::fmax<float>, true>("float");
    checkDiscAgainstBruteForce<float, ds::fmin<float>, false>("float");
}

// The window reaches the radius along the axes but for the radii the table lists, covers the
// Euclidean disc up to radius 50 and first misses part of it at 51.
TEST(MorphologyDisc, PolygonTableKeepsItsPromises)
{
    // Radii whose window reaches one sample further than asked: 12 reaches 13.
    const std::set<int> longer = {12, 13, 20, 26, 27};
    // Radii whose window falls one sample short: 148 reaches 147. A change to the polygon table
    // that alters any reach has to be reflected in these two sets.
    const std::set<int> shorter = {148, 159, 163, 167, 169, 170, 176, 193, 196, 203, 204, 205};
    for (int r = 1; r <= 3000; ++r) {
        const ds::DiscPolygon p = ds::discPolygon(r);
        const int want = longer.count(r) ? r + 1 : shorter.count(r) ? r - 1 : r;
        ASSERT_EQ(p.axisReach(), want) << "radius " << r;
        ASSERT_TRUE(p.type == 8 || p.type == 12 || p.type == 16 || p.type == 24) << "radius " << r;
        // From 25 on only the 24-gon is used; smaller radii may take any of the four types.
        if (r >= 25) {
            ASSERT_EQ(p.type, 24) << "radius " << r;
        }
        // Above 250 all four side lengths must be positive, so no direction of the 24-gon drops
        // out.
        if (r > 250) {
            ASSERT_TRUE(p.L0 > 0 && p.L1 > 0 && p.L2 > 0 && p.L3 > 0) << "radius " << r;
        }
    }
    struct Row
    {
        int r, type, L0, L1, L2, L3;
    };
    // Spot checks of exact side lengths. Rows 250 and 251 sit on either side of the limit tested
    // above, and L0 falls from 34 to 31 between them although the radius grows.
    const Row rows[] = {{1, 8, 1, 0, 0, 0},     {3, 8, 1, 1, 0, 0},       {8, 12, 2, 0, 1, 0},
                        {10, 8, 4, 3, 0, 0},    {11, 16, 3, 1, 1, 0},     {12, 12, 1, 0, 2, 0},
                        {25, 24, 3, 3, 1, 1},   {148, 24, 21, 16, 9, 4},  {250, 24, 34, 30, 16, 6},
                        {251, 24, 31, 30, 15, 7}, {300, 24, 34, 34, 18, 9}, {1000, 24, 118, 119, 59, 29}};
    for (const Row& row : rows) {
        const ds::DiscPolygon p = ds::discPolygon(row.r);
        EXPECT_EQ(p.type, row.type) << row.r;
        EXPECT_EQ(p.L0, row.L0) << row.r;
        EXPECT_EQ(p.L1, row.L1) << row.r;
        EXPECT_EQ(p.L2, row.L2) << row.r;
        EXPECT_EQ(p.L3, row.L3) << row.r;
    }
    // Type 0 stands for no polygon at all, for zero and negative radii alike.
    EXPECT_EQ(ds::discPolygon(0).type, 0);
    EXPECT_EQ(ds::discPolygon(-4).type, 0);

    // Tests each integer offset with x² + y² <= r² for membership in the window. The window may
    // hold more than the disc; only missing offsets count.
    auto coversDisc = [](int r) {
        const std::vector<Offset> w = discWindow(r);
        const std::set<Offset> window(w.begin(), w.end());
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r && !window.count({x, y}))
                    return false;
        return true;
    };
    for (int r = 1; r <= 50; ++r)
        EXPECT_TRUE(coversDisc(r)) << "radius " << r;
    // Pins the limit from the other side: if 51 became covered, the stated bound of 50 would be
    // out of date.
    EXPECT_FALSE(coversDisc(51));
}

// One bright sample grows into the window's shape; erosion removes it.
TEST(MorphologyDisc, SingleSampleTakesTheWindowShape)
{
    struct Case
    {
        int radius, samples;
        int maxTaxicab;  // largest |x| + |y| inside the window
    };
    // Radius 1 gives the full 3 by 3 square and radius 2 the full 5 by 5. Radius 3 gives 7 by 7
    // without the three samples at each corner where |x| + |y| exceeds 4: 49 - 12 = 37.
    const Case cases[] = {{1, 9, 2}, {2, 25, 4}, {3, 37, 4}};
    for (const Case& c : cases) {
        const int n = 15;
        std::vector<std::uint8_t> buf(n * n, 10);
        // The centre of the 15 by 15 buffer is 7 samples from each edge, so no window of radius 3
        // or less is cut off.
        buf[7 * n + 7] = 200;
        // Copied before dilating, because apply overwrites buf.
        std::vector<std::uint8_t> eroded = buf;
        ds::DiscFilter<std::uint8_t, ds::fmax<std::uint8_t>> dilate(c.radius);
        ds::DiscFilter<std::uint8_t, ds::fmin<std::uint8_t>> erode(c.radius);
        dilate.apply({n, n}, buf.data(), nullptr);
        erode.apply({n, n}, eroded.data(), nullptr);
        int samples = 0, taxicab = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (buf[y * n + x] == 200) {
                    ++samples;
                    // Bounds the shape by its square; the sample count and the taxicab reach below
                    // then fix how far the corners are cut.
                    EXPECT_LE(std::max(std::abs(x - 7), std::abs(y - 7)), c.radius);
                    taxicab = std::max(taxicab, std::abs(x - 7) + std::abs(y - 7));
                }
        EXPECT_EQ(samples, c.samples) << "radius " << c.radius;
        EXPECT_EQ(taxicab, c.maxTaxicab) << "radius " << c.radius;
        // Each window also holds a sample of 10, so the minimum wipes out the bright one.
        EXPECT_TRUE(std::all_of(eroded.begin(), eroded.end(), [](std::uint8_t v) { return v == 10; }));
    }
}

// The pass sets take interleaved channels and a separate destination.
TEST(MorphologyDisc, InterleavedChannelsFilterEachChannel)
{
    std::mt19937 rng(8);
    const int w = 23, h = 17, channels = 3;
    const std::vector<std::uint16_t> in = randomData<std::uint16_t>(rng, w * h * channels, false);
    using Filter = ds::DiscFilter<std::uint16_t, ds::fmin<std::uint16_t>>;
    struct Set
    {
        // The radius whose polygon has the side lengths written in run, so that apply can be
        // compared with the direct call.
        int radius;
        // A plain function pointer is enough because the lambdas capture nothing; w and h are
        // constants known at compile time.
        void (*run)(Filter&, const std::uint16_t*, std::uint16_t*, int channels);
    };
    // The lengths must be those discPolygon picks for the radius: 11 has 3, 1, 1 and 25 has 3, 3,
    // 1, 1, as in the table test. Changing the table means changing these calls.
    const Set sets[] = {
        {5, [](Filter& f, const std::uint16_t* s, std::uint16_t* d, int c) { f.applyPolygon8(w, h, s, 3, 1, c, d, nullptr); }},
        {9, [](Filter& f, const std::uint16_t* s, std::uint16_t* d, int c) { f.applyPolygon12(w, h, s, 3, 1, c, d, nullptr); }},
        {11, [](Filter& f, const std::uint16_t* s, std::uint16_t* d, int c) { f.applyPolygon16(w, h, s, 3, 1, 1, c, d, nullptr); }},
        {25, [](Filter& f, const std::uint16_t* s, std::uint16_t* d, int c) { f.applyPolygon24(w, h, s, 3, 3, 1, 1, c, d, nullptr); }},
    };
    for (const Set& set : sets) {
        Filter filter(set.radius);
        std::vector<std::uint16_t> out(in.size(), 0);
        set.run(filter, in.data(), out.data(), channels);
        for (int c = 0; c < channels; ++c) {
            std::vector<std::uint16_t> plane(std::size_t(w * h)), single(std::size_t(w * h));
            for (int i = 0; i < w * h; ++i)
                plane[i] = in[std::size_t(i) * channels + c];
            // Has to come before apply, which overwrites plane with its own result.
            set.run(filter, plane.data(), single.data(), 1);
            filter.apply({w, h}, plane.data(), nullptr);
            for (int i = 0; i < w * h; ++i) {
                // Filtering three interleaved channels must equal filtering each alone, so no
                // neighbouring channel leaks in. Pixel 4 of channel 2 sits at index 14.
                ASSERT_EQ(out[std::size_t(i) * channels + c], single[i]) << "radius " << set.radius << " channel " << c;
                // Ties the explicit side lengths to the ones apply chooses for the same radius.
                ASSERT_EQ(single[i], plane[i]) << "radius " << set.radius << " channel " << c;
            }
        }
    }
}

// A NaN reaches at most the samples whose window holds it; those become NaN or one of their
// window's other samples. Everything else is the plain disc maximum.
TEST(MorphologyDisc, NaNStaysInsideItsWindow)
{
    std::mt19937 rng(17);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int radius : {1, 4, 9, 14, 25, 30}) {
        const std::vector<Offset> window = discWindow(radius);
        const int w = 61, h = 57;
        std::vector<float> in = randomData<float>(rng, w * h, false);
        const int nx = std::uniform_int_distribution<int>(0, w - 1)(rng), ny = std::uniform_int_distribution<int>(0, h - 1)(rng);
        in[std::size_t(ny) * w + nx] = nan;
        std::vector<float> got = in;
        ds::DiscFilter<float, ds::fmax<float>> filter(radius);
        filter.apply({w, h}, got.data(), nullptr);
        std::vector<float> clean = in;
        // The ordinary samples lie in -1..2, so -100 never wins a maximum and plain shows the
        // result as if the NaN were absent.
        clean[std::size_t(ny) * w + nx] = -100.f;  // below every other sample
        const std::vector<float> plain = bruteForce<float, true>(clean, w, h, window);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool seesNaN = false;
                std::vector<float> values;
                for (const Offset& o : window) {
                    const int xx = std::clamp(x + o.first, 0, w - 1), yy = std::clamp(y + o.second, 0, h - 1);
                    // The clamped position counts: a NaN on the border is also seen by windows
                    // that reach out of the buffer next to it.
                    seesNaN |= xx == nx && yy == ny;
                    values.push_back(clean[std::size_t(yy) * w + xx]);
                }
                const float g = got[std::size_t(y) * w + x];
                // Here the result must be exact. A NaN that spread too far fails as well, since it
                // equals nothing.
                if (!seesNaN) {
                    ASSERT_EQ(g, plain[std::size_t(y) * w + x]) << "radius " << radius << " at " << x << "," << y;
                } else if (!std::isnan(g)) {
                    ASSERT_NE(std::find(values.begin(), values.end(), g), values.end())
                        << "radius " << radius << " at " << x << "," << y << ": " << g << " is not in the window";
                }
            }
    }
}

// Progress runs to 1 over the passes; a cancel in the fourth pass of a 12-gon stops the set,
// skips the copy back and makes apply report it.
TEST(MorphologyDisc, ProgressAndCancel)
{
    std::mt19937 rng(2);
    const int w = 40, h = 30;
    const std::vector<std::uint8_t> in = randomData<std::uint8_t>(rng, w * h, false);
    {
        std::vector<std::uint8_t> buf = in;
        ds::ProgressData progress;
        ds::DiscFilter<std::uint8_t, ds::fmax<std::uint8_t>> filter(25);
        EXPECT_TRUE(filter.apply({w, h}, buf.data(), &progress));
        EXPECT_NEAR(progress.value(), 1.0, 1e-9);
        // Depth 0 means that every progress level opened during the run was closed again.
        EXPECT_EQ(progress.levelDepth(), 0);
    }
    {
        // Radius 8: 12-gon with L0 = 2, L2 = 1, padded by its reach of 8; the first three passes
        // walk (pw + 2ph - 2), (ph + 2pw - 2) and (pw + 2ph - 2) lines of the padded buffer.
        const int pw = w + 16, ph = h + 16;
        // 146 + 156 + 146 = 448 lines, so a change in the padding or in the order of passes moves
        // this count.
        const int firstThree = (pw + 2 * ph - 2) + (ph + 2 * pw - 2) + (pw + 2 * ph - 2);
        std::vector<std::uint8_t> buf = in;
        CancellingProgress progress;
        // Must be set before apply. Step 453 falls inside the fourth pass, which has 156 lines.
        progress.cancelAt = firstThree + 5;
        ds::DiscFilter<std::uint8_t, ds::fmax<std::uint8_t>> filter(8);
        EXPECT_FALSE(filter.apply({w, h}, buf.data(), &progress));
        // The passes work on scratch memory, so a cancelled run leaves the caller's samples
        // untouched.
        EXPECT_EQ(buf, in);
        // The fourth pass ends its work; the fifth never starts.
        EXPECT_GT(progress.steps, firstThree);
        // At most 448 + 156 = 604 steps: the running pass may finish, but no line of a fifth may
        // be counted.
        EXPECT_LE(progress.steps, firstThree + (ph + 2 * pw - 2));
        EXPECT_EQ(progress.levelDepth(), 0);
    }
}

// A radius whose scratch would be absurdly large is refused before anything is allocated or
// written. A NaN keeps the line passes in charge; without one a window spanning the buffer
// needs no scratch at all, and every sample takes the buffer's extreme.
TEST(MorphologyDisc, HugeRadiusIsRefused)
{
    std::vector<float> buf(100, 0.5f);
    buf[37] = std::numeric_limits<float>::quiet_NaN();
    // The same filter object is used for the refused, the cancelled and the completed run, so an
    // exception must leave it usable.
    ds::DiscFilter<float, ds::fmax<float>> filter(200000);
    EXPECT_THROW(filter.apply({10, 10}, buf.data(), nullptr), std::bad_alloc);
    // The buffer has to be unchanged after the exception, the NaN included; isnan is needed
    // because NaN never compares equal.
    for (std::size_t i = 0; i < buf.size(); ++i)
        EXPECT_TRUE(i == 37 ? std::isnan(buf[i]) : buf[i] == 0.5f) << i;

    // Replaces the NaN with the largest value in the buffer, so a completed run must turn all 100
    // samples into 0.75.
    buf[37] = 0.75f;
    ds::ProgressData cancelled;
    // Cancelled before the start: the shortcut without scratch must honour it too, and buf[0]
    // still holding 0.5 shows that it wrote nothing there.
    cancelled.Cancel();
    EXPECT_FALSE(filter.apply({10, 10}, buf.data(), &cancelled));
    EXPECT_EQ(cancelled.levelDepth(), 0);
    EXPECT_EQ(buf[0], 0.5f);
    EXPECT_TRUE(filter.apply({10, 10}, buf.data(), nullptr));
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](float v) { return v == 0.75f; }));
}

} // namespace
