/*
 * Runs twelve directional line passes of max and min filters over small random buffers and
 * compares them with a brute-force scan along the same direction. One table pairs a pass function
 * with its step (dx, dy); the tests loop over it or index into it, so its order matters. A second
 * check takes the line passes as the reference for the whole-row window passes, on input that
 * windowPassesExact accepts. Other tests pin down progress steps, cancelling, one-sample lines,
 * NaN and signed zeros, and half-lengths beyond the buffer. Scratch objects are reused between
 * calls with different sizes, so a pass must not depend on what an earlier call left there.
 */
#include "algorithms/morphology/detail/LinePasses.h"
#include "algorithms/morphology/detail/WindowPasses.h"
#include "foundation/ProgressData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace ds = Orvex::DataStorage;

namespace {

// Arguments in order: scratch, width, height, source, half-length, destination, progress. Source
// and destination may be the same buffer, and progress may be null; the tests below use both.
template <typename T>
using PassFn = void (*)(ds::LineScratch<T>&, int, int, const T*, int, T*, ds::ProgressData*);

// Op is the operation compiled into fn, while dx and dy tell the tests which samples fn has to
// combine. A wrong step here makes a correct pass fail against directDefinition.
template <typename T, ds::MorphologyOp<T> Op>
struct PassEntry
{
    const char* name;
    int dx, dy;
    PassFn<T> fn;
};

// CountOneStepPerLine picks entries by position, for example 4 for the step (2, 1) and 11 for (1,
// -4). Inserting or reordering rows means renumbering its cases; new rows are best appended.
template <typename T, ds::MorphologyOp<T> Op>
std::vector<PassEntry<T, Op>> allPasses()
{
    return {
        {"1_0", 1, 0, &ds::linePass_1_0<T, Op>},     {"0_1", 0, 1, &ds::linePass_0_1<T, Op>},
        {"1_1", 1, 1, &ds::linePass_1_1<T, Op>},     {"m1_1", -1, 1, &ds::linePass_m1_1<T, Op>},
        {"2_1", 2, 1, &ds::linePass_2_1<T, Op>},     {"1_2", 1, 2, &ds::linePass_1_2<T, Op>},
        {"2_m1", 2, -1, &ds::linePass_2_m1<T, Op>},  {"1_m2", 1, -2, &ds::linePass_1_m2<T, Op>},
        {"4_1", 4, 1, &ds::linePass_4_1<T, Op>},     {"1_4", 1, 4, &ds::linePass_1_4<T, Op>},
        {"4_m1", 4, -1, &ds::linePass_4_m1<T, Op>},  {"1_m4", 1, -4, &ds::linePass_1_m4<T, Op>},
    };
}

// Counts the steps of the pass's own sub-stage and the step count it announced; optionally
// raises the cancel flag inside a given step.
class CountingProgress : public ds::ProgressData
{
public:
    int steps = 0;
    // Stays at -1 until the first step, so a pass that reports no step at all cannot match an
    // expected line count.
    int announced = -1;
    int cancelAt = -1;  // cancel inside this (1-based) step
    void step() override
    {
        // The count is read on the first step, when the sub-stage opened by the pass is the
        // current one, and before the base class advances it.
        if (announced < 0)
            announced = stepCount();
        ++steps;
        // The flag goes up before the base step runs, so the pass can first notice it after this
        // step, when it next looks.
        if (steps == cancelAt)
            Cancel();
        ds::ProgressData::step();
    }
};

template <typename T>
std::vector<T> randomBuffer(std::mt19937& rng, int n)
{
    std::vector<T> v(static_cast<std::size_t>(n));
    if constexpr (std::is_floating_point_v<T>) {
        // The range straddles zero, so a max that wrongly started from 0 would show up in windows
        // that hold only negative samples.
        std::uniform_real_distribution<float> d(-2.f, 2.f);
        for (auto& x : v)
            x = d(rng);
    } else {
        // A narrow range gives many ties, a full one the extremes.
        const int hi = std::uniform_int_distribution<int>(0, 1)(rng) ? 3 : int(std::numeric_limits<T>::max());
        // Drawn as int and narrowed afterwards, because the standard does not allow
        // uniform_int_distribution over 8-bit types.
        std::uniform_int_distribution<int> d(0, hi);
        for (auto& x : v)
            x = T(d(rng));
    }
    return v;
}

// The reference result: the extreme of the samples at (x + k*dx, y + k*dy) for k from -r to r,
// skipping those outside the buffer. It costs up to 2r + 1 probes a sample, which is why the sizes
// stay small.
template <typename T, bool Max>
T directDefinition(const std::vector<T>& in, int w, int h, int x, int y, int dx, int dy, int r)
{
    T best = in[std::size_t(y) * w + x];
    // Besides shortening the loop, the clamp keeps k * dx within int: with r = 1 << 30 and dx = 4
    // the product would overflow. On a 31x31 buffer r becomes 62, so the largest offset is 248.
    // The result is the same, as a line moves at least one row or column per step.
    r = std::min(r, w + h);  // no line is longer
    for (int k = -r; k <= r; ++k) {
        const int xx = x + k * dx, yy = y + k * dy;
        // Skips rather than stops, since k starts outside the buffer for samples near the edge and
        // enters it later.
        if (xx < 0 || yy < 0 || xx >= w || yy >= h)
            continue;
        const T v = in[std::size_t(yy) * w + xx];
        best = Max ? std::max(best, v) : std::min(best, v);
    }
    return best;
}

// Op selects the pass and Max the reference, and nothing ties them together here, so callers must
// pair fmax with true and fmin with false.
template <typename T, ds::MorphologyOp<T> Op, bool Max>
void checkAgainstDirectDefinition(const char* typeName)
{
    std::mt19937 rng(4242);
    ds::LineScratch<T> scratch;  // shared across passes and sizes, as in a filter run
    const int sizes[] = {1, 2, 3, 4, 5, 7, 8, 13, 31};
    // 0 must give back the source, the middle values mix windows shorter and longer than the
    // lines, and 1 << 30 is a half-length whose double does not fit in int.
    const int radii[] = {0, 1, 2, 3, 5, 9, 17, 1 << 30};
    for (const auto& pass : allPasses<T, Op>()) {
        for (int w : sizes)
            for (int h : sizes)
                for (int r : radii) {
                    const std::vector<T> in = randomBuffer<T>(rng, w * h);
                    // The separate destination starts at 7 so that a sample the pass never writes
                    // is likely to differ from the expected one. The in-place copy starts as the
                    // source.
                    std::vector<T> separate(in.size(), T(7)), inPlace = in;
                    pass.fn(scratch, w, h, in.data(), r, separate.data(), nullptr);
                    pass.fn(scratch, w, h, inPlace.data(), r, inPlace.data(), nullptr);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const std::size_t i = std::size_t(y) * w + x;
                            const T want = directDefinition<T, Max>(in, w, h, x, y, pass.dx, pass.dy, r);
                            if (separate[i] != want || inPlace[i] != want) {
                                ADD_FAILURE() << typeName << (Max ? " max" : " min") << " pass " << pass.name << " " << w
                                              << "x" << h << " r=" << r << " at (" << x << "," << y << "): got "
                                              << double(separate[i]) << " / in place " << double(inPlace[i])
                                              << ", want " << double(want) << ", source " << double(in[i]);
                                // Stops at the first mismatch; otherwise one broken pass would
                                // report thousands of samples.
                                return;
                            }
                        }
                }
    }
}

TEST(MorphologyLinePasses, EqualTheDirectDefinition)
{
    checkAgainstDirectDefinition<std::uint8_t, ds::fmax<std::uint8_t>, true>("u8");
    checkAgainstDirectDefinition<std::uint8_t, ds::fmin<std::uint8_t>, false>("u8");
    checkAgainstDirectDefinition<std::uint16_t, ds::fmax<std::uint16_t>, true>("u16");
    checkAgainstDirectDefinition<std::uint16_t, ds::fmin<std::uint16_t>, false>("u16");
    checkAgainstDirectDefinition<float, ds::fmax<float>, true>("float");
    checkAgainstDirectDefinition<float, ds::fmin<float>, false>("float");
}

// One progress step per line, including the lines that have no samples in narrow buffers.
TEST(MorphologyLinePasses, CountOneStepPerLine)
{
    struct Case
    {
        int pass;  // index into allPasses
        int w, h;
        int lines;
    };
    // The expected count is h*|dx| + w*|dy| - |dx*dy|. Step (2, 1) on 5x3 gives 3*2 + 5*1 - 2 = 9.
    // On 1x6 it gives 12 + 1 - 2 = 11, more than the six samples, so at least five of those lines
    // are empty and still count.
    const Case cases[] = {
        {0, 5, 3, 3},    {1, 5, 3, 5},    {2, 3, 3, 5},    {3, 3, 3, 5},   {4, 5, 3, 9},  {5, 3, 5, 9},
        {6, 5, 3, 9},    {7, 3, 5, 9},    {8, 8, 2, 12},   {9, 2, 8, 12},  {10, 8, 2, 12}, {11, 2, 8, 12},
        {4, 1, 6, 11},   {5, 6, 1, 11},   {8, 1, 6, 21},   {9, 6, 1, 21},  {2, 7, 1, 7},  {3, 7, 1, 7},
        {0, 7, 1, 1},    {1, 7, 1, 7},    {11, 3, 1, 1 + 4 * 3 - 4},
    };
    const auto passes = allPasses<std::uint8_t, ds::fmax<std::uint8_t>>();
    ds::LineScratch<std::uint8_t> scratch;
    for (const Case& c : cases) {
        std::vector<std::uint8_t> buf(std::size_t(c.w * c.h), 1);
        CountingProgress progress;
        passes[c.pass].fn(scratch, c.w, c.h, buf.data(), 2, buf.data(), &progress);
        EXPECT_EQ(progress.steps, c.lines) << passes[c.pass].name << " " << c.w << "x" << c.h;
        EXPECT_EQ(progress.announced, c.lines) << passes[c.pass].name << " " << c.w << "x" << c.h;
        EXPECT_EQ(progress.levelDepth(), 0) << "the pass's sub-stage stays open";
    }
}

// In a buffer one sample wide (for passes that move along x) or high (along y) every line holds
// one sample, so the pass leaves the buffer as it is.
TEST(MorphologyLinePasses, NarrowBuffersAreUnchanged)
{
    std::mt19937 rng(3);
    ds::LineScratch<std::uint16_t> scratch;
    for (const auto& pass : allPasses<std::uint16_t, ds::fmax<std::uint16_t>>()) {
        for (int wide = 0; wide < 2; ++wide) {
            // With no movement along the one-sample side, the pass runs along the long side and
            // really filters, so it is left out: (0, 1) is tried on 11x1 but not on 1x11.
            if ((wide ? pass.dy : pass.dx) == 0)
                continue;
            const int w = wide ? 11 : 1, h = wide ? 1 : 11;
            const std::vector<std::uint16_t> in = randomBuffer<std::uint16_t>(rng, w * h);
            std::vector<std::uint16_t> out = in;
            pass.fn(scratch, w, h, out.data(), 3, out.data(), nullptr);
            EXPECT_EQ(out, in) << pass.name << " " << w << "x" << h;
        }
    }
}

// The block pivots decide what a NaN does: in a run it takes the cell and is then replaced,
// with all the run kept before it, by the next sample; in the combine it yields the forward cell.
TEST(MorphologyLinePasses, NaNFollowsTheOperandOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With half-length 1, the window of sample 0 holds 1 and NaN and the NaN survives. The window
    // of sample 1 holds 1, NaN and 3, yet max gives 3 and min gives 1. The outcome depends on the
    // order of folding, so a change that is harmless for ordinary numbers can still break these
    // values.
    const float row[5] = {1.f, nan, 3.f, 2.f, 0.f};
    ds::LineScratch<float> scratch;
    float out[5];
    ds::linePass_1_0<float, ds::fmax<float>>(scratch, 5, 1, row, 1, out, nullptr);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 3.f);
    EXPECT_EQ(out[2], 3.f);
    EXPECT_EQ(out[3], 3.f);
    EXPECT_EQ(out[4], 2.f);
    ds::linePass_1_0<float, ds::fmin<float>>(scratch, 5, 1, row, 1, out, nullptr);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 1.f);
    EXPECT_EQ(out[2], 2.f);
    EXPECT_EQ(out[3], 0.f);
    EXPECT_EQ(out[4], 0.f);

    // Equal values keep the kept one: of +0 and -0 the first survives.
    EXPECT_FALSE(std::signbit(ds::fmax(0.f, -0.f)));
    EXPECT_TRUE(std::signbit(ds::fmax(-0.f, 0.f)));
    // Any comparison with NaN is false, and the second operand is then returned: NaN here, 1 in
    // the next line.
    EXPECT_TRUE(std::isnan(ds::fmin(1.f, nan)));
    EXPECT_EQ(ds::fmin(nan, 1.f), 1.f);
}

// A cancel raised during a line stops the pass after that line, one step short of the lines
// done; later lines keep their old values.
TEST(MorphologyLinePasses, CancelStopsAfterTheCurrentLine)
{
    const int w = 10, h = 8;
    std::vector<std::uint8_t> in(std::size_t(w * h));
    // Within these 80 samples only i = 0 gives 0, and its window also holds 37 and 74. A filtered
    // row therefore never contains a zero, and a nonzero sample in out proves that the row was
    // written.
    for (int i = 0; i < w * h; ++i)
        in[i] = std::uint8_t(i * 37 % 251);
    std::vector<std::uint8_t> out(in.size(), 0);
    ds::LineScratch<std::uint8_t> scratch;
    CountingProgress progress;
    progress.cancelAt = 3;
    ds::linePass_1_0<std::uint8_t, ds::fmax<std::uint8_t>>(scratch, w, h, in.data(), 2, out.data(), &progress);
    EXPECT_EQ(progress.steps, 3);
    for (int y = 0; y < h; ++y) {
        bool written = false;
        for (int x = 0; x < w; ++x)
            written |= out[std::size_t(y) * w + x] != 0;
        // The third step raises the flag while four rows, 0 to 3, are already written: the step
        // count trails the finished lines by one.
        EXPECT_EQ(written, y < 4) << "row " << y;
    }
}

// The whole-row window passes give the line passes' samples wherever they are allowed.
template <typename T, ds::MorphologyOp<T> Op, bool Max>
void checkWindowPassesAgainstLinePasses(const char* typeName)
{
    std::mt19937 rng(777);
    ds::LineScratch<T> lines;
    ds::WindowScratch<T> window;
    const int sizes[] = {1, 2, 3, 5, 8, 17, 33, 64, 67};
    for (const auto& pass : allPasses<T, Op>()) {
        for (int trial = 0; trial < 60; ++trial) {
            // The modulus must match the number of entries in sizes.
            const int w = sizes[rng() % 9], h = sizes[rng() % 9];
            const int r = int(rng() % 12);
            const std::vector<T> in = randomBuffer<T>(rng, w * h);
            // The equality below is only promised for input that passes this check, so it is
            // asserted before comparing.
            ASSERT_TRUE(ds::windowPassesExact(in.data(), in.size()));
            // windowPass has a single buffer and overwrites it, so got starts as a copy of the
            // source while the line pass writes to want.
            std::vector<T> want(in.size()), got = in;
            pass.fn(lines, w, h, in.data(), r, want.data(), nullptr);
            ds::windowPass<T, Max>(window, w, h, got.data(), r, pass.dx, pass.dy);
            for (std::size_t i = 0; i < in.size(); ++i)
                if (got[i] != want[i]) {
                    ADD_FAILURE() << typeName << (Max ? " max" : " min") << " pass " << pass.name << " " << w << "x" << h
                                  << " r=" << r << " first difference at (" << i % w << "," << i / w << "): window "
                                  << double(got[i]) << ", line " << double(want[i]) << ", source " << double(in[i]);
                    return;
                }
            EXPECT_EQ(ds::linePassLineCount(pass.dx, pass.dy, w, h) > 0, true);
        }
    }
}

TEST(MorphologyWindowPasses, EqualTheLinePasses)
{
    checkWindowPassesAgainstLinePasses<std::uint8_t, ds::fmax<std::uint8_t>, true>("u8");
    checkWindowPassesAgainstLinePasses<std::uint8_t, ds::fmin<std::uint8_t>, false>("u8");
    checkWindowPassesAgainstLinePasses<std::uint16_t, ds::fmax<std::uint16_t>, true>("u16");
    checkWindowPassesAgainstLinePasses<std::uint16_t, ds::fmin<std::uint16_t>, false>("u16");
    checkWindowPassesAgainstLinePasses<float, ds::fmax<float>, true>("float");
    checkWindowPassesAgainstLinePasses<float, ds::fmin<float>, false>("float");
}

// Only NaN and -0 keep floats on the line passes.
TEST(MorphologyWindowPasses, ExactnessCheckOfFloats)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Infinities and subnormal values of either sign order normally, so they must not force the
    // line passes.
    std::vector<float> v = {0.f, 1.f, -inf, inf, -1e-40f, std::numeric_limits<float>::denorm_min()};
    EXPECT_TRUE(ds::windowPassesExact(v.data(), v.size()));
    // +0 and -0 compare equal, so which of them a max or min returns depends on operand order. The
    // value sits at the end, so the scan must reach the last sample; the later cases replace it,
    // leaving one offending value at a time.
    v.push_back(-0.f);
    EXPECT_FALSE(ds::windowPassesExact(v.data(), v.size()));
    v.back() = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(ds::windowPassesExact(v.data(), v.size()));
    v.back() = -std::numeric_limits<float>::signaling_NaN();
    EXPECT_FALSE(ds::windowPassesExact(v.data(), v.size()));
    const std::uint8_t bytes[3] = {0, 255, 7};
    EXPECT_TRUE(ds::windowPassesExact(bytes, 3));
}

// Once the window spans every line (half-length of the longest line less one), a longer one
// changes nothing, NaN included: end copies fold in without effect. So huge half-lengths cost
// no more than the longest line.
TEST(MorphologyLinePasses, HalfLengthsPastTheLongestLineChangeNothing)
{
    std::mt19937 rng(12);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ds::LineScratch<float> scratch;
    for (const auto& pass : allPasses<float, ds::fmax<float>>()) {
        for (auto [w, h] : {std::pair{13, 9}, std::pair{5, 17}, std::pair{1, 6}}) {
            // Walks forward from each sample and keeps the largest count; the walk from a line's
            // first sample covers it whole. For step (4, 1) on 13x9 the columns 0, 4, 8 and 12
            // give 4, so half-length 3 already reaches from one end to the other.
            int longest = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int n = 0;
                    for (int xx = x, yy = y; xx >= 0 && yy >= 0 && xx < w && yy < h; xx += pass.dx, yy += pass.dy)
                        ++n;
                    longest = std::max(longest, n);
                }
            std::vector<float> in = randomBuffer<float>(rng, w * h);
            // The draws may hit the same sample, so a buffer gets between one and four NaNs.
            for (int i = 0; i < 4; ++i)
                in[rng() % in.size()] = nan;
            std::vector<float> a(in.size()), b(in.size()), c(in.size());
            pass.fn(scratch, w, h, in.data(), longest - 1, a.data(), nullptr);
            pass.fn(scratch, w, h, in.data(), longest, b.data(), nullptr);
            // The largest int leaves no headroom: adding to it or doubling it inside a pass would
            // overflow.
            pass.fn(scratch, w, h, in.data(), std::numeric_limits<int>::max(), c.data(), nullptr);
            for (std::size_t i = 0; i < in.size(); ++i) {
                // Compares bytes because NaN is unequal to itself under ==, and because this also
                // tells +0 from -0.
                ASSERT_TRUE(std::memcmp(&a[i], &b[i], sizeof(float)) == 0) << pass.name << " " << w << "x" << h << " at " << i;
                ASSERT_TRUE(std::memcmp(&a[i], &c[i], sizeof(float)) == 0) << pass.name << " " << w << "x" << h << " at " << i;
            }
        }
    }
}

} // namespace
