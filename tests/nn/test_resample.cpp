// The resize to and from the network sizes against formulas: equal sizes copy, whole reductions are
// box means, other reductions area averages (of a ramp: the footprint's centre), enlargements the
// cubic convolution of Keys computed here in double precision; transparency weights the colours.

#include "nn/Resample.h"

#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// Calls f row by row with x running fastest, so a lambda that draws from a generator fills the
// channel in a repeatable order. T must be the sample type that `type` stands for, since the row
// stride is counted in bytes of T.
template <typename T>
DataChannel channelOf(int w, int h, ChannelType type, const std::function<T(int, int)>& f)
{
    DataChannel c(ISize(w, h), type);
    std::vector<T> v(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[std::size_t(y) * std::size_t(w) + std::size_t(x)] = f(x, y);
    setData(c, c.rect(), v.data(), unsigned(w * sizeof(T)));
    return c;
}

// The counterpart of channelOf: the samples come back without gaps between rows, so (x, y) is at y
// * width + x. T must again match the channel's type.
template <typename T>
std::vector<T> samples(const DataChannel& c)
{
    std::vector<T> v(std::size_t(c.width()) * std::size_t(c.height()));
    getData(c, c.rect(), v.data(), unsigned(c.width() * sizeof(T)));
    return v;
}

// The cubic kernel with the parameter -0.75. It is 1 at distance 0 and 0 at distances 1 and 2, so
// source samples are reproduced exactly. Between 1 and 2 it is negative, which causes overshoot:
// halfway between two samples the weights are -0.09375, 0.59375, 0.59375 and -0.09375, with the
// sum 1.
double keys(double d)
{
    d = std::fabs(d);
    if (d < 1)
        return 1.25 * d * d * d - 2.25 * d * d + 1;
    if (d < 2)
        return -0.75 * d * d * d + 3.75 * d * d - 6 * d + 3;
    return 0;
}

// One axis of the cubic enlargement, in double precision.
std::vector<double> cubicRow(const std::vector<double>& s, int m)
{
    const int n = int(s.size());
    std::vector<double> out(static_cast<std::size_t>(m));
    for (int j = 0; j < m; ++j) {
        // Maps the centre of sample j to source coordinates. From 10 to 40 samples, j = 0 gives
        // 0.125 - 0.5 = -0.375, raised to 0, and j = 2 gives 0.125. Without the max, int() would
        // round a negative position towards 0 and the kernel would get a negative offset.
        const double x = std::max(0.0, (j + 0.5) * n / m - 0.5);
        const int base = int(x);
        double v = 0;
        // Five taps cover the kernel's reach; the one at -2 is at least 2 away and weighs 0.
        // Indexes beyond the ends repeat the edge sample.
        for (int k = -2; k <= 2; ++k)
            v += keys(x - base - k) * s[std::size_t(std::min(n - 1, std::max(0, base + k)))];
        out[std::size_t(j)] = v;
    }
    return out;
}

// The area average of one pass over the whole source in row order, in single precision as the
// resampler computes it: the bit pattern that any split of the work must give.
std::vector<float> serialAreaAverage(const std::vector<float>& v, int sw, int sh, int dw, int dh)
{
    // Finds for each source sample the destination cell where it starts and the share of it that
    // lies there; the rest belongs to the next cell. From 5 to 2 samples s is 0.4: sample 2 starts
    // at 0.8 in cell 0 with the share 0.2 / 0.4 = 0.5, so it is split evenly.
    const auto cover = [](int n, int m, std::vector<int>& index, std::vector<float>& weight) {
        const float s = float(m) / float(n);
        for (int i = 0; i < n; ++i) {
            const float p = float(i) * s;
            index.push_back(int(p));
            weight.push_back(std::min(1.0f, (float(int(p)) + 1.0f - p) / s));
        }
    };
    std::vector<int> cx, cy;
    std::vector<float> wx, wy;
    cover(sw, dw, cx, wx);
    cover(sh, dh, cy, wy);
    std::vector<float> acc(std::size_t(dw) * std::size_t(dh), 0.0f);
    // The last samples have no next cell. Their remaining share is at most a rounding residue, and
    // the bounds check drops it instead of writing past the end.
    const auto add = [&](int x, int y, float a) {
        if (x < dw && y < dh)
            acc[std::size_t(y) * std::size_t(dw) + std::size_t(x)] += a;
    };
    // Float addition depends on the order of its terms, so this loop order is part of the
    // reference: summing in another order could change the last bits.
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            const float value = v[std::size_t(y) * std::size_t(sw) + std::size_t(x)];
            const float s = wx[std::size_t(x)], n = wy[std::size_t(y)];
            add(cx[std::size_t(x)], cy[std::size_t(y)], value * s * n);
            add(cx[std::size_t(x)] + 1, cy[std::size_t(y)], value * (1 - s) * n);
            add(cx[std::size_t(x)], cy[std::size_t(y)] + 1, value * s * (1 - n));
            add(cx[std::size_t(x)] + 1, cy[std::size_t(y)] + 1, value * (1 - s) * (1 - n));
        }
    // A cell collects the weight (sw / dw) * (sh / dh), and this factor is its inverse: from 5 to
    // 2 samples a cell holds 2.5 samples and is scaled by 0.4. The grouping of the factors affects
    // the rounding as well.
    const float area = (float(dh) / float(sh)) * (float(dw) / float(sw));
    for (float& a : acc)
        a *= area;
    return acc;
}

// Comparing bits is stricter than comparing floats: it tells -0 from 0 and treats a NaN as equal
// to itself. memcpy reads the representation without breaking the aliasing rules.
std::vector<std::uint32_t> bitsOf(const std::vector<float>& v)
{
    std::vector<std::uint32_t> b(v.size());
    std::memcpy(b.data(), v.data(), v.size() * 4);
    return b;
}

} // namespace

TEST(Resample, EqualSizesCopyEveryType)
{
    std::mt19937 gen(3);
    // 130 x 70 is no multiple of the 64-sample tile in either direction, so the copy also has to
    // handle partial tiles at the right and bottom edges.
    const DataChannel u8 = channelOf<std::uint8_t>(130, 70, ChannelU8, [&](int, int) { return std::uint8_t(gen()); });
    const DataChannel u16 = channelOf<std::uint16_t>(130, 70, ChannelU16, [&](int, int) { return std::uint16_t(gen()); });
    // The values run from -1 to 1.999, so a hidden clamp to 0..1 would show in the last
    // comparison.
    const DataChannel f32 = channelOf<float>(130, 70, ChannelF32, [&](int, int) { return float(gen() % 3000) / 1000.0f - 1; });
    DataChannel a(ISize(130, 70), ChannelU8), b(ISize(130, 70), ChannelU16), c(ISize(130, 70), ChannelF32);
    rescaleChannel<unsigned char>(&u8, &a, nullptr, false);
    rescaleChannel<unsigned short>(&u16, &b, nullptr, false);
    rescaleChannel<float>(&f32, &c, nullptr, false);
    EXPECT_EQ(samples<std::uint8_t>(a), samples<std::uint8_t>(u8));
    EXPECT_EQ(samples<std::uint16_t>(b), samples<std::uint16_t>(u16));
    EXPECT_EQ(samples<float>(c), samples<float>(f32)) << "float without clamp keeps values beyond 0 to 1";
}

TEST(Resample, WholeReductionsAreBoxMeans)
{
    // The factors 7 and 13 with the wrap at 256 make neighbours differ, so a box that is off by
    // one sample gives another mean.
    const DataChannel src = channelOf<std::uint8_t>(1024, 1024, ChannelU8, [](int x, int y) { return std::uint8_t((x * 7 + y * 13) & 0xff); });
    DataChannel dst(ISize(512, 512), ChannelU8);
    rescaleChannel<unsigned char>(&src, &dst, nullptr, false);
    const std::vector<std::uint8_t> s = samples<std::uint8_t>(src), d = samples<std::uint8_t>(dst);
    int wrong = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const auto at = [&](int xx, int yy) { return unsigned(s[std::size_t(yy) * 1024 + std::size_t(xx)]); };
            const unsigned sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
            // The mean is rounded half up in integers: a sum of 6 is 1.5 and becomes (6 + 2) / 4 =
            // 2. Counting the mismatches gives one failure instead of up to 262144.
            wrong += d[std::size_t(y) * 512 + std::size_t(x)] != (sum + 2) / 4;
        }
    EXPECT_EQ(wrong, 0);
}

// Counts the steps and cancels itself after a given number.
class CountingProgress : public ProgressData
{
public:
    // The count starts at 1 on the first step, so the default of -1 is never reached and nothing
    // is cancelled.
    explicit CountingProgress(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
    void step() override
    {
        ProgressData::step();
        if (++steps == cancelAfter_)
            Cancel();
    }
    // A plain int without locking, so the tests that use this class run their tiles on one thread.
    int steps = 0;

private:
    int cancelAfter_;
};

TEST(Resample, WholeFactorReductionStepsOncePerDestinationTile)
{
    const DataChannel src = channelOf<std::uint16_t>(1000, 1000, ChannelU16, [](int x, int y) { return std::uint16_t(x * 61 + y * 3); });
    const std::vector<std::uint16_t> s = samples<std::uint16_t>(src);
    JobsPool::InlineScope oneThread; // the tiles in order, so the cancel lands after the first
    {
        DataChannel dst(ISize(500, 500), ChannelU16);
        CountingProgress progress;
        reduceByFactors<unsigned short>(&src, &dst, 2, 2, &progress);
        // 500 samples need 8 tiles of 64 per axis, the last one partial, which makes 64 steps.
        EXPECT_EQ(progress.steps, 8 * 8);
    }
    DataChannel dst(ISize(500, 500), ChannelU16);
    // The first step cancels, so the count of 1 below shows that no further tile was finished.
    CountingProgress progress(1);
    reduceByFactors<unsigned short>(&src, &dst, 2, 2, &progress);
    EXPECT_EQ(progress.steps, 1);
    const std::vector<std::uint16_t> d = samples<std::uint16_t>(dst);
    int wrong = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) {
            const auto at = [&](int xx, int yy) { return unsigned(s[std::size_t(yy) * 1000 + std::size_t(xx)]); };
            const unsigned sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
            // Inside the first 64 x 64 tile the box mean is expected, elsewhere the 0 that a new
            // channel holds.
            const unsigned expected = x < 64 && y < 64 ? (sum + 2) / 4 : 0;
            wrong += d[std::size_t(y) * 500 + std::size_t(x)] != expected;
        }
    EXPECT_EQ(wrong, 0) << "the first tile is the box mean, the tiles after the cancel stay 0";

    // a destination that held something keeps it in the tiles that the cancel left out
    DataChannel held(ISize(500, 500), ChannelU16);
    const std::uint16_t old = 7;
    held.fillRect(held.rect(), &old);
    CountingProgress again(1);
    reduceByFactors<unsigned short>(&src, &held, 2, 2, &again);
    const std::vector<std::uint16_t> h = samples<std::uint16_t>(held);
    int kept = 0;
    // Counts only samples outside the first tile; a match inside it would be chance and must not
    // make up for a loss outside.
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x)
            kept += (x >= 64 || y >= 64) && h[std::size_t(y) * 500 + std::size_t(x)] == old;
    EXPECT_EQ(kept, 500 * 500 - 64 * 64);
    EXPECT_EQ(h[0], d[0]) << "the finished tile is written";
}

TEST(Resample, OtherReductionsAverageTheFootprint)
{
    // a ramp averaged over a destination sample's footprint gives the footprint's centre
    const DataChannel src = channelOf<float>(1000, 1000, ChannelF32, [](int x, int) { return float(x) / 1000.0f; });
    DataChannel dst(ISize(300, 300), ChannelF32);
    rescaleChannel<float>(&src, &dst, nullptr, false);
    const std::vector<float> d = samples<float>(dst);
    double worst = 0;
    // The outermost row and column on each side are left out of the comparison.
    for (int y = 1; y < 299; ++y)
        for (int x = 1; x < 299; ++x) {
            // For x = 1 the footprint runs from 3.33 to 6.67 in the source. Its average is 1.5 *
            // 3.333 - 0.5 = 4.5, which the ramp holds as 0.0045.
            const double centre = ((x + 0.5) * 1000.0 / 300.0 - 0.5) / 1000.0;
            worst = std::max(worst, std::fabs(d[std::size_t(y) * 300 + std::size_t(x)] - centre));
        }
    EXPECT_LT(worst, 2e-4);
}

TEST(Resample, EnlargementsAreTheKeysCubic)
{
    // The jumps between values near 0 and near 1 push the cubic curve out of the range, which the
    // clamp needs in order to show an effect. The three rows are alike and the height stays the
    // same, so checking the first row is enough.
    const std::vector<double> row = {0.1, 0.9, 0.3, 0.3, 0.8, 0.0, 1.0, 0.5, 0.2, 0.7};
    const DataChannel src = channelOf<float>(10, 3, ChannelF32, [&](int x, int) { return float(row[std::size_t(x)]); });
    for (bool clamp : {false, true}) {
        SCOPED_TRACE(clamp);
        DataChannel dst(ISize(40, 3), ChannelF32);
        rescaleChannel<float>(&src, &dst, nullptr, clamp);
        const std::vector<float> d = samples<float>(dst);
        const std::vector<double> expected = cubicRow(row, 40);
        bool overshoot = false;
        for (int x = 0; x < 40; ++x) {
            double e = expected[std::size_t(x)];
            // Noted before the clamp, so it shows that the unclamped curve really leaves 0 to 1 in
            // both rounds.
            overshoot = overshoot || e < 0 || e > 1;
            if (clamp)
                e = std::min(1.0, std::max(0.0, e));
            EXPECT_NEAR(d[std::size_t(x)], e, 1e-5) << x;
        }
        EXPECT_TRUE(overshoot) << "the case shows the kernel's overshoot";
        EXPECT_FLOAT_EQ(d[0], 0.1f) << "the first samples map below 0 and take the first source sample";
    }
    // 8-bit: rounded half away from zero and clamped
    const DataChannel edge = channelOf<std::uint8_t>(10, 2, ChannelU8, [](int x, int) { return std::uint8_t(x < 5 ? 0 : 255); });
    DataChannel big(ISize(37, 2), ChannelU8);
    rescaleChannel<unsigned char>(&edge, &big, nullptr, false);
    const std::vector<std::uint8_t> b = samples<std::uint8_t>(big);
    // The curve dips below 0 before the step and rises above 255 after it, so an unclamped 8-bit
    // result would wrap around. The tolerance allows a difference of one level from the single
    // precision.
    const std::vector<double> e = cubicRow({0, 0, 0, 0, 0, 255, 255, 255, 255, 255}, 37);
    for (int x = 0; x < 37; ++x)
        EXPECT_NEAR(double(b[std::size_t(x)]), std::min(255.0, std::max(0.0, std::round(e[std::size_t(x)]))), 1.0001) << x;
}

TEST(Resample, TransparencyWeightsTheColoursOfAnAreaAverage)
{
    // From 5 to 2 samples each destination cell covers 2.5 columns, so the middle column is shared
    // by both halves.
    PixelPlane src((1u << ChannelIds::Red) | (1u << ChannelIds::Alpha), ChannelU8, ISize(5, 5));
    const std::uint8_t red = 255, opaque = 255, clear = 0, black = 0;
    src.channelRW(ChannelIds::Red)->fillRect(src.rect(), &black);
    src.channelRW(ChannelIds::Alpha)->fillRect(src.rect(), &opaque);
    // a transparent column of bright red: it must not tint the average
    src.channelRW(ChannelIds::Red)->fillRect(IRect(0, 0, 1, 5), &red);
    src.channelRW(ChannelIds::Alpha)->fillRect(IRect(0, 0, 1, 5), &clear);
    // The destination takes its format from the source, so the colour and the transparency both
    // arrive.
    PixelPlane dst(src.pixelFormat(~0u), ISize(2, 2));
    rescalePlane<unsigned char>(&src, &dst, nullptr, false);
    // Without the weighting the left half would be 255 * 1 / 2.5 = 102. With it, the transparent
    // column counts for nothing and black remains.
    const std::vector<std::uint8_t> r = samples<std::uint8_t>(*dst.channel(ChannelIds::Red));
    const std::vector<std::uint8_t> a = samples<std::uint8_t>(*dst.channel(ChannelIds::Alpha));
    EXPECT_EQ(r, std::vector<std::uint8_t>(4, 0));
    // the transparency itself is a plain average: 2 of 2.5 columns opaque in the left half
    EXPECT_EQ(a[0], 153);
    EXPECT_EQ(a[1], 255);
}

TEST(Resample, AUniformTransparencyLeavesTheColoursOfAnAreaAverageUnweighted)
{
    // 1100 x 600 to 512 x 512: 1100 / 2 = 550 is no exact box, so the area average runs
    const int sw = 1100, sh = 600, dw = 512, dh = 512;
    std::vector<float> ramp(std::size_t(sw) * std::size_t(sh));
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            ramp[std::size_t(y) * std::size_t(sw) + std::size_t(x)] = float((x * 7 + y * 3) % 256) / 255.0f;
    // The reference is the average without any weighting, and it has to be met bit for bit.
    const std::vector<std::uint32_t> plain = bitsOf(serialAreaAverage(ramp, sw, sh, dw, dh));
    // At 0 a weighted mean would divide 0 by 0, and at 0.5 multiplying and dividing could change
    // the last bits. A uniform transparency must therefore bypass the weighting, whatever its
    // value.
    for (float alphaValue : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(alphaValue);
        PixelPlane src((1u << ChannelIds::Red) | (1u << ChannelIds::Green) | (1u << ChannelIds::Alpha), ChannelF32,
                       ISize(sw, sh));
        setData(*src.channelRW(ChannelIds::Red), src.rect(), ramp.data(), unsigned(sw * sizeof(float)));
        const float green = 0.3f;
        src.channelRW(ChannelIds::Green)->fillRect(src.rect(), &green);
        src.channelRW(ChannelIds::Alpha)->fillRect(src.rect(), &alphaValue);
        PixelPlane dst(src.pixelFormat(~0u), ISize(dw, dh));
        rescalePlane<float>(&src, &dst, nullptr, false);
        // a layer transparent all over keeps its colours, as one opaque all over does
        EXPECT_EQ(bitsOf(samples<float>(*dst.channel(ChannelIds::Red))), plain);
        // Starts at a value that neither channel holds, so a result that was not written would be
        // noticed.
        float value = -1;
        EXPECT_TRUE(dst.channel(ChannelIds::Green)->isUniformAll(&value));
        // An exact comparison: a uniform channel has to come through without a rounding error.
        EXPECT_EQ(value, green);
        EXPECT_TRUE(dst.channel(ChannelIds::Alpha)->isUniformAll(&value));
        EXPECT_EQ(value, alphaValue);
    }
}

TEST(Resample, ThePreReductionBeforeAnEnlargementWeightsTheColoursByTransparency)
{
    // 1100 x 300 to 512 x 512: the width halves (550 is no exact box) while the height grows, so
    // an area average to 550 x 300 comes before the cubic stage. Every fourth column is transparent
    // and hides a bright red; every footprint holds opaque pixels of red 0.2 only.
    const int sw = 1100, sh = 300;
    PixelPlane src((1u << ChannelIds::Red) | (1u << ChannelIds::Alpha), ChannelF32, ISize(sw, sh));
    const float shown = 0.2f, hidden = 1.0f, opaque = 1.0f, clear = 0.0f;
    src.channelRW(ChannelIds::Red)->fillRect(src.rect(), &shown);
    src.channelRW(ChannelIds::Alpha)->fillRect(src.rect(), &opaque);
    // A footprint of the area stage is two columns wide and the hidden columns are four apart, so
    // it holds at most one of them. An unweighted pair would give (1.0 + 0.2) / 2 = 0.6 instead of
    // 0.2.
    for (int x = 0; x < sw; x += 4) {
        src.channelRW(ChannelIds::Red)->fillRect(IRect(x, 0, x + 1, sh), &hidden);
        src.channelRW(ChannelIds::Alpha)->fillRect(IRect(x, 0, x + 1, sh), &clear);
    }
    PixelPlane dst(src.pixelFormat(~0u), ISize(512, 512));
    rescalePlane<float>(&src, &dst, nullptr, false);
    const std::vector<float> red = samples<float>(*dst.channel(ChannelIds::Red));
    double worst = 0;
    // Every sample must be 0.2, since that is the one colour with any opacity; the largest
    // deviation stands for the whole plane.
    for (float v : red)
        worst = std::max(worst, std::fabs(double(v) - shown));
    EXPECT_LT(worst, 1e-4) << "the hidden red shows through";
}

TEST(Resample, ACancelStopsTheCubicStageAndTheAreaReduction)
{
    // A checkerboard of 0 and 1: whatever the cubic stage wrote of it would not be uniform.
    const DataChannel src = channelOf<float>(300, 300, ChannelF32, [](int x, int y) { return float((x ^ y) & 1); });
    DataChannel dst(ISize(900, 900), ChannelF32);
    ProgressData progress;
    // Cancelled before the call, so not even a first tile may be written.
    progress.Cancel();
    rescaleChannel<float>(&src, &dst, &progress, false);
    float v = 0;
    EXPECT_TRUE(dst.isUniformAll(&v)) << "nothing written";
    EXPECT_EQ(v, 0.0f);
    // the area reduction stops between tiles and keeps the destination as it was
    DataChannel reduced(ISize(130, 70), ChannelF32);
    const float old = 0.5f;
    reduced.fillRect(reduced.rect(), &old);
    rescaleChannel<float>(&src, &reduced, &progress, false);
    EXPECT_TRUE(reduced.isUniformAll(&v));
    EXPECT_EQ(v, 0.5f);
}

TEST(Resample, AnAreaReductionCancelledAfterOneTileWritesThatTileOnly)
{
    std::mt19937 gen(5);
    const DataChannel src = channelOf<float>(517, 389, ChannelF32, [&](int, int) { return float(gen() % 1000) / 1000.0f; });
    // Computed for the whole image in one pass; the comparison below uses only the part in the
    // first tile.
    const std::vector<float> expected = serialAreaAverage(samples<float>(src), 517, 389, 300, 200);
    DataChannel dst(ISize(300, 200), ChannelF32);
    const float old = 0.5f;
    dst.fillRect(dst.rect(), &old);
    JobsPool::InlineScope oneThread; // tiles in order: the cancel comes after the first
    CountingProgress progress(1);
    // Called directly, not through rescaleChannel, so the steps counted are those of the area
    // reduction alone.
    reduceChannelArea<float>(src, dst, &progress, false);
    EXPECT_EQ(progress.steps, 1);
    const std::vector<float> d = samples<float>(dst);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const std::size_t i = std::size_t(y) * 300 + std::size_t(x);
            // The comparison is exact: a finished tile must equal the same region of a full run,
            // and the rest must keep the old 0.5.
            wrong += d[i] != (x < 64 && y < 64 ? expected[i] : old);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(Resample, TilesAndBandsOnThePoolGiveTheSerialResultBitForBit)
{
    std::mt19937 gen(11);
    // Dividing by a power of two is exact, and the values go up to about 1.53, beyond the range of
    // 0 to 1, which the calls leave unclamped.
    const DataChannel src = channelOf<float>(517, 389, ChannelF32, [&](int, int) { return float(gen() % 100000) / 65536.0f; });
    const std::vector<float> values = samples<float>(src);
    // reductions by area, of many tiles, against one pass over the whole source
    for (const ISize size : {ISize(300, 200), ISize(129, 65), ISize(64, 389), ISize(517, 130)}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        DataChannel dst(size, ChannelF32);
        reduceChannelArea<float>(src, dst, nullptr, false);
        EXPECT_EQ(bitsOf(samples<float>(dst)), bitsOf(serialAreaAverage(values, 517, 389, size.width, size.height)));
    }
    // the cubic pass (and the area pre-reduction before it) and the box means against the same work
    // on one thread
    const DataChannel u16 = channelOf<std::uint16_t>(517, 389, ChannelU16, [&](int, int) { return std::uint16_t(gen()); });
    // The sizes mix the directions: both axes grow, one shrinks while the other grows, the width
    // stays as it is, or both shrink by just under 2.
    for (const ISize size : {ISize(1100, 700), ISize(200, 900), ISize(517, 1000), ISize(1100, 130), ISize(259, 195)}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        DataChannel pooled(size, ChannelF32), serial(size, ChannelF32);
        DataChannel pooled16(size, ChannelU16), serial16(size, ChannelU16);
        rescaleChannel<float>(&src, &pooled, nullptr, false);
        rescaleChannel<unsigned short>(&u16, &pooled16, nullptr, false);
        {
            // The scope opens after the pooled calls, so they may use the pool and only the serial
            // ones are held to one thread.
            JobsPool::InlineScope oneThread;
            rescaleChannel<float>(&src, &serial, nullptr, false);
            rescaleChannel<unsigned short>(&u16, &serial16, nullptr, false);
        }
        EXPECT_EQ(bitsOf(samples<float>(pooled)), bitsOf(samples<float>(serial)));
        EXPECT_EQ(samples<std::uint16_t>(pooled16), samples<std::uint16_t>(serial16));
    }
}
