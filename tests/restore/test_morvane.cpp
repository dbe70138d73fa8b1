// The Morvane run: blend region and update list, the solved channels against a direct solve of
// the same equations, what it must not touch (pixels outside the coverage, other channels, the
// plane outside the region), clamping, progress shares and cancellation.

#include "restore/jobs/MorvaneRun.h"
#include "restore/solver/PoissonSolver.h"
#include "storage/ChannelId.h"
#include "test_poisson_support.h"
#include "thread_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace PoissonTest;
using Orvex::Document::Filters::MorvaneRun;

namespace {

// Channel sets are bit masks with one bit per channel id. The loops below reach the colours as
// ChannelIds::Red + c for c = 0..2, so they need Red, Green and Blue to be consecutive ids in that
// order.
constexpr unsigned kRGB = (1u << ChannelIds::Red) | (1u << ChannelIds::Green) | (1u << ChannelIds::Blue);
constexpr unsigned kRGBA = kRGB | (1u << ChannelIds::Alpha);

// Reads the whole channel into a packed, row-major vector, so pixel (x, y) is at y * width + x. T
// must be the channel's own sample type, because the row stride is given in bytes as width *
// sizeof(T) and nothing here checks it: a 16-bit channel 230 wide needs a stride of 460.
template <typename T>
std::vector<T> samplesOf(const DataChannel& c)
{
    std::vector<T> v(size_t(c.width()) * c.height());
    getData(c, c.rect(), v.data(), unsigned(c.width() * sizeof(T)));
    return v;
}

// The inverse of samplesOf, with the same demand on T. The vector must hold width * height
// samples, since its length is not compared with the channel's.
template <typename T>
void setSamples(DataChannel& c, const std::vector<T>& v)
{
    setData(c, c.rect(), v.data(), unsigned(c.width() * sizeof(T)));
}

// A test scene: a plane, its coverage (a disc and a bar) and the stroke rectangles around them.
struct Scene
{
    ISize size;
    PixelPlane plane;
    DataChannel coverage;
    // Rectangles that only bound the painted area. Which pixels inside them are solved is decided
    // by the coverage.
    RectRegion strokes;
    // Output of the run: the tile-aligned rectangles it reports as changed.
    RectRegion dirty;

    // The coverage is 16-bit whatever the sample type of the plane, because the run refuses other
    // coverages.
    Scene(ISize s, ChannelType type, unsigned channels) : size(s), plane(channels, type, s), coverage(s, ChannelU16) {}

    // Adds a disc to the coverage and its bounding box to the strokes, keeping the two in step.
    // Both are clipped to the image: centre (228, 140) with radius 12 on a 230 x 150 image fills
    // columns 216..229 and rows 128..149, and adds the rectangle (216, 128, 230, 150).
    void paintDisc(int cx, int cy, int r)
    {
        // The whole coverage is read, changed and written back, so a second disc joins the first
        // instead of replacing it.
        std::vector<uint16_t> cov = samplesOf<uint16_t>(coverage);
        for (int y = std::max(0, cy - r); y < std::min(size.height, cy + r + 1); ++y)
            for (int x = std::max(0, cx - r); x < std::min(size.width, cx + r + 1); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    cov[size_t(y) * size.width + x] = 40000;
        setSamples(coverage, cov);
        // Right and bottom are exclusive, hence the + 1 that keeps the last column and row of the
        // disc inside the rectangle.
        strokes.add(IRect(cx - r, cy - r, cx + r + 1, cy + r + 1).intersected(IRect(0, 0, size.width, size.height)));
    }

    // Builds the mask for the direct solve, indexed from the region's corner and not the image's.
    // It is the coverage inverted: 0 marks a painted pixel that is to be solved, 1 a pixel whose
    // value is fixed. With region.left = 68, mask column 0 reads coverage column 68.
    Bytes solveMaskOver(const IRect& region) const
    {
        const std::vector<uint16_t> cov = samplesOf<uint16_t>(coverage);
        Bytes m(region.width(), region.height());
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x)
                m(x, y) = cov[size_t(y + region.top) * size.width + x + region.left] ? 0 : 1;
        return m;
    }

    // Makes a new run over the scene's own plane and dirty list, so evaluating it changes the
    // scene. A test that needs the earlier samples has to copy them beforehand.
    MorvaneRun run(unsigned set, ProgressData* progress = nullptr)
    {
        return MorvaneRun(plane, set, coverage, strokes, dirty, progress);
    }
};

// 8-bit content: a smooth field outside, a pasted smooth pattern with a brightness offset inside.
std::vector<uint8_t> sceneContent(const ISize& s, const std::vector<uint16_t>& cov, int channel)
{
    std::vector<uint8_t> v(size_t(s.width) * s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // Unpainted pixels start at 90 or more and painted ones lie within 0..60, so the edge
            // of the coverage is a clear step in each channel, which the solve has to remove.
            double a = 90 + 40 * channel + 0.3 * x + 0.2 * y;
            if (cov[size_t(y) * s.width + x])
                a = 30 + 20 * std::sin(x * 0.1 + channel) + 10 * std::cos(y * 0.13);
            // The ramp can leave the byte range: channel 2 at (229, 149) gives 90 + 80 + 68.7 +
            // 29.8, about 268. Without the clamp the cast would wrap it round to a dark value.
            v[size_t(y) * s.width + x] = uint8_t(std::lround(std::min(255.0, std::max(0.0, a))));
        }
    return v;
}

// What the run should give for one 8-bit channel: the direct solve of the region, clamped and
// rounded back.
std::vector<uint8_t> expectedChannel(const std::vector<uint8_t>& before, const ISize& s, const IRect& region,
                                     const Bytes& m)
{
    // The solve works on the region alone, with samples scaled from 0..255 to 0..1, so indices
    // into the image add region.left and region.top.
    Floats f(region.width(), region.height());
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            f(x, y) = before[size_t(y + region.top) * s.width + x + region.left] * (1.0f / 255);
    const Floats solution = referenceSolve(f, referenceRhs(f, m, Floats(f.w, f.h)), m);
    // Starting from a copy leaves the pixels outside the region at their old values.
    std::vector<uint8_t> out = before;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            // Clamping comes before the conversion, as the solution may overshoot 0..1. Adding 0.5
            // turns the truncation into rounding: 0.5 becomes 128, and 1.0 becomes 255.5 and so
            // 255.
            const float c = std::min(1.0f, std::max(0.0f, solution(x, y)));
            out[size_t(y + region.top) * s.width + x + region.left] = uint8_t(int(c * 255 + 0.5f));
        }
    return out;
}

TEST(MorvaneRunRegions, BlendRegionAndUpdateList)
{
    struct Case
    {
        std::vector<IRect> strokes;
        IRect region;
        std::vector<IRect> dirty;
    };
    // The region is one box round the strokes, grown by 2 pixels and clipped to the image: (70,
    // 10, 75, 20) gives (68, 8, 77, 22). Without strokes a 2 x 2 corner remains. The dirty list
    // has one rectangle per stroke, widened to multiples of 64 and not clipped to the image:
    // 195..230 by 97..130 becomes 192..256 by 64..192, even though the image is only 100 high.
    const Case cases[] = {
        {{}, IRect(0, 0, 2, 2), {}},
        {{IRect(70, 10, 75, 20)}, IRect(68, 8, 77, 22), {IRect(64, 0, 128, 64)}},
        {{IRect(0, 0, 5, 5), IRect(190, 90, 200, 100)}, IRect(0, 0, 200, 100), {IRect(0, 0, 64, 64), IRect(128, 64, 256, 128)}},
        {{IRect(195, 97, 230, 130)}, IRect(193, 95, 200, 100), {IRect(192, 64, 256, 192)}},
    };
    for (const Case& c : cases) {
        RectRegion strokes;
        for (const IRect& r : c.strokes)
            strokes.add(r);
        EXPECT_EQ(MorvaneRun::blendRegion(strokes, ISize(200, 100)), c.region);
        RectRegion dirty(IRect(1, 1, 3, 3));  // replaced, not extended
        MorvaneRun::alignedTiles(strokes, dirty);
        EXPECT_EQ(dirty.rects(), c.dirty);
        // Neither call may change the list of strokes it is given.
        EXPECT_EQ(strokes.count(), int(c.strokes.size()));
    }
}

TEST(MorvaneRunResult, SolvesEachColourChannelInsideTheCoverage)
{
    // Strokes on the image border too: free pixels on the edge have fewer neighbours.
    Scene scene(ISize(230, 150), ChannelU8, kRGBA);
    scene.paintDisc(80, 60, 30);
    scene.paintDisc(228, 140, 12);
    const std::vector<uint16_t> cov = samplesOf<uint16_t>(scene.coverage);
    std::vector<std::vector<uint8_t>> before;
    for (int c = 0; c < 3; ++c) {
        before.push_back(sceneContent(scene.size, cov, c));
        setSamples(*scene.plane.channelRW(ChannelIds::Red + c), before.back());
    }
    // Alpha is present in the plane and named in the set given to the run, yet it must come back
    // as the constant 77: only the colours are solved.
    std::vector<uint8_t> alpha(before[0].size(), 77);
    setSamples(*scene.plane.channelRW(ChannelIds::Alpha), alpha);

    // The reference has to cover the same region as the run, since its mask and solution are
    // indexed from that corner. Here the two discs give (48, 28, 230, 150).
    const IRect region = MorvaneRun::blendRegion(scene.strokes, scene.size);
    const Bytes m = scene.solveMaskOver(region);
    // The Mask bit names a channel that the plane was not created with. The run must still
    // succeed.
    ASSERT_TRUE(scene.run(kRGBA | (1u << ChannelIds::Mask)).evalMorvaneRun());

    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const std::vector<uint8_t> got = samplesOf<uint8_t>(*scene.plane.channel(ChannelIds::Red + c));
        const std::vector<uint8_t> want = expectedChannel(before[size_t(c)], scene.size, region, m);
        int worst = 0;
        long long total = 0, count = 0;
        for (int y = 0; y < scene.size.height; ++y)
            for (int x = 0; x < scene.size.width; ++x) {
                const size_t i = size_t(y) * scene.size.width + x;
                // Unpainted pixels must match exactly, although those inside the region also go
                // through the conversion to float and back. Painted pixels are only measured here
                // and judged after the loop.
                if (!cov[i]) {
                    ASSERT_EQ(got[i], before[size_t(c)][i]) << "pixel outside the coverage changed at " << x << ", " << y;
                } else {
                    const int d = std::abs(int(got[i]) - int(want[i]));
                    worst = std::max(worst, d);
                    total += d;
                    ++count;
                }
            }
        // Full multigrid with four V-cycles per level (whose coarse correction is a plain average)
        // stays within a few 8-bit steps of the direct solve, and within two and a half on average.
        ASSERT_GT(count, 0);
        EXPECT_LE(worst, 6);
        EXPECT_LE(double(total) / double(count), 2.5);
    }
    EXPECT_EQ(samplesOf<uint8_t>(*scene.plane.channel(ChannelIds::Alpha)), alpha);
    // The discs touch the tiles (0, 0, 128, 128) and (192, 128, 256, 192), and this is the box
    // round both.
    EXPECT_EQ(scene.dirty.boundingRect(), IRect(0, 0, 256, 192));
}

// With no strokes the blend region is still the 2 x 2 corner, but the coverage is empty, so
// nothing is free to change. Random samples check that each one survives at both integer depths.
TEST(MorvaneRunResult, EmptyStrokesKeepEverySample)
{
    for (ChannelType type : {ChannelU8, ChannelU16}) {
        SCOPED_TRACE(type);
        Scene scene(ISize(100, 70), type, kRGB);
        std::mt19937 rng(4);
        for (int c = 0; c < 3; ++c) {
            DataChannel& ch = *scene.plane.channelRW(ChannelIds::Red + c);
            if (type == ChannelU8) {
                std::vector<uint8_t> v(size_t(100) * 70);
                for (auto& x : v)
                    x = uint8_t(rng());
                setSamples(ch, v);
            } else {
                std::vector<uint16_t> v(size_t(100) * 70);
                for (auto& x : v)
                    x = uint16_t(rng());
                setSamples(ch, v);
            }
        }
        // The comparison relies on this copy keeping the old samples while the run writes to the
        // original.
        const PixelPlane before(scene.plane);
        EXPECT_TRUE(scene.run(kRGB).evalMorvaneRun());
        EXPECT_TRUE(scene.dirty.isEmpty());
        for (int c = 0; c < 3; ++c) {
            const DataChannel& got = *scene.plane.channel(ChannelIds::Red + c);
            const DataChannel& want = *before.channel(ChannelIds::Red + c);
            if (type == ChannelU8)
                EXPECT_EQ(samplesOf<uint8_t>(got), samplesOf<uint8_t>(want));
            else
                EXPECT_EQ(samplesOf<uint16_t>(got), samplesOf<uint16_t>(want));
        }
    }
}

TEST(MorvaneRunResult, FloatSamplesAreClampedInsideTheRegionOnly)
{
    Scene scene(ISize(160, 130), ChannelF32, kRGB);
    scene.paintDisc(70, 70, 20);
    std::vector<float> v(size_t(160) * 130);
    // Mixes values above 1 and below 0 with plain 0.5. Multiples of 7 are tested first, so sample
    // 11 is -0.25 but sample 77 is 1.5.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (i % 7 == 0) ? 1.5f : ((i % 11 == 0) ? -0.25f : 0.5f);
    for (int c = 0; c < 3; ++c)
        setSamples(*scene.plane.channelRW(ChannelIds::Red + c), v);
    const IRect region = MorvaneRun::blendRegion(scene.strokes, scene.size);
    ASSERT_TRUE(scene.run(kRGB).evalMorvaneRun());
    const std::vector<uint16_t> cov = samplesOf<uint16_t>(scene.coverage);
    const std::vector<float> got = samplesOf<float>(*scene.plane.channel(ChannelIds::Green));
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 160; ++x) {
            const size_t i = size_t(y) * 160 + x;
            // The region here is (48, 48, 93, 93). Beyond it a sample of 1.5 has to stay 1.5.
            if (!region.contains(x, y)) {
                ASSERT_EQ(got[i], v[i]) << x << ", " << y;
            } else {
                ASSERT_GE(got[i], 0.0f);
                ASSERT_LE(got[i], 1.0f);
                if (!cov[i]) {
                    // Unpainted pixels inside the region are not solved but are still written back
                    // clamped, so 1.5 becomes 1 and -0.25 becomes 0.
                    ASSERT_EQ(got[i], std::min(1.0f, std::max(0.0f, v[i]))) << x << ", " << y;
                }
            }
        }
}

// Records the overall value at the first step of every stage.
class StageProbe : public ProgressData
{
public:
    std::vector<double> stageStarts;
    // The default of -1 never cancels, because the step counter is already 1 when it is first
    // compared.
    int cancelAtStep = -1;
    int steps = 0;
    void step() override
    {
        // The count has to be read before the base class advances it: zero means that this is the
        // first step of a stage.
        const bool first = doneCount() == 0;
        ProgressData::step();
        // Taken after the step, so the value already includes that one step. The progress test
        // allows 0.01 for it.
        if (first)
            stageStarts.push_back(value());
        // Counts across stages, not within one, which lets a test cancel in the middle of a chosen
        // channel.
        if (++steps == cancelAtStep)
            Cancel();
    }
};

TEST(MorvaneRunProgress, ThreeChannelsShareTheRunInThirds)
{
    Scene scene(ISize(120, 90), ChannelU8, kRGBA);
    scene.paintDisc(60, 45, 25);
    StageProbe progress;
    progress.Cancel();  // a stale request made before the run is dropped
    ASSERT_TRUE(scene.run(kRGBA, &progress).evalMorvaneRun());
    // Alpha is in the set but adds no stage, so the three colours split the range and start near
    // 0, 1/3 and 2/3.
    ASSERT_EQ(progress.stageStarts.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(progress.stageStarts[size_t(k)], k / 3.0, 0.01) << k;
    // Levels that the run opened on the progress object must be closed again, after a cancelled
    // run as well.
    EXPECT_EQ(progress.levelDepth(), 0);
}

TEST(MorvaneRunProgress, CancelDuringTheSecondChannel)
{
    auto makeScene = [] {
        auto s = std::make_unique<Scene>(ISize(140, 100), ChannelU8, kRGB);
        s->paintDisc(70, 50, 30);
        const std::vector<uint16_t> cov = samplesOf<uint16_t>(s->coverage);
        for (int c = 0; c < 3; ++c)
            setSamples(*s->plane.channelRW(ChannelIds::Red + c), sceneContent(s->size, cov, c));
        return s;
    };
    // A complete run on an identical scene supplies both the step count and the finished red
    // channel to compare with.
    auto reference = makeScene();
    StageProbe counting;
    ASSERT_TRUE(reference->run(kRGB, &counting).evalMorvaneRun());
    ASSERT_EQ(counting.steps % 3, 0);
    const int perChannel = counting.steps / 3;

    auto scene = makeScene();
    const PixelPlane before(scene->plane);
    StageProbe progress;
    // One and a half channels in: with 30 steps in total, perChannel is 10 and the cancel comes at
    // step 15, when red is done, green is half solved and blue has not begun.
    progress.cancelAtStep = perChannel + perChannel / 2;
    EXPECT_FALSE(scene->run(kRGB, &progress).evalMorvaneRun());
    EXPECT_EQ(progress.levelDepth(), 0);
    // Cancelling does not roll back: a channel that was finished keeps its full result.
    EXPECT_EQ(samplesOf<uint8_t>(*scene->plane.channel(ChannelIds::Red)),
              samplesOf<uint8_t>(*reference->plane.channel(ChannelIds::Red)));
    // Guards the check above, which would also pass if the run had left red unchanged in both
    // scenes.
    EXPECT_NE(samplesOf<uint8_t>(*scene->plane.channel(ChannelIds::Red)),
              samplesOf<uint8_t>(*before.channel(ChannelIds::Red)));
    // Green was being solved when the cancel came and still has its old samples, so a partial
    // solution must not reach the plane.
    for (ChannelId id : {ChannelIds::Green, ChannelIds::Blue})
        EXPECT_EQ(samplesOf<uint8_t>(*scene->plane.channel(id)), samplesOf<uint8_t>(*before.channel(id))) << id;
}

TEST(MorvaneRunInput, MissingChannelsAreSkippedAndWrongCoverageFails)
{
    Scene scene(ISize(90, 80), ChannelU8, (1u << ChannelIds::Gray));
    scene.paintDisc(40, 40, 15);
    std::vector<uint8_t> grey(size_t(90) * 80);
    // The image is 90 wide, so i % 90 is the column and each row runs from 60 to 149.
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(60 + (i % 90));
    setSamples(*scene.plane.channelRW(ChannelIds::Gray), grey);
    // Red, green and blue are named but absent: only grey is solved.
    EXPECT_TRUE(scene.run((1u << ChannelIds::Gray) | kRGB).evalMorvaneRun());
    // A run that skipped everything could also return true, so the samples must show that grey was
    // solved.
    EXPECT_NE(samplesOf<uint8_t>(*scene.plane.channel(ChannelIds::Gray)), grey);

    // A coverage that is not 16-bit is refused before anything changes.
    setSamples(*scene.plane.channelRW(ChannelIds::Gray), grey);
    DataChannel byteCoverage(scene.coverage, ChannelU8);
    RectRegion dirty;
    MorvaneRun wrong(scene.plane, 1u << ChannelIds::Gray, byteCoverage, scene.strokes, dirty, nullptr);
    EXPECT_FALSE(wrong.evalMorvaneRun());
    EXPECT_EQ(samplesOf<uint8_t>(*scene.plane.channel(ChannelIds::Gray)), grey);
}

} // namespace

// The run solves a copy of the blend region placed at the origin: the same painted patch on the
// same content gives the same samples wherever it lies, across tile borders or not, and at every
// thread count; outside the coverage every integer sample comes back exactly.
TEST(MorvaneRunResult, SamePatchAnywhereGivesTheSameSamples)
{
    const ISize size(330, 250);
    const int r = 30;
    // Each shift keeps the disc and its 2-pixel margin inside the image. Clipping would change the
    // region's size and make the patches incomparable. The shift of 64 keeps the position within
    // the tiles, while (37, 11) changes it on both axes.
    const IPoint shifts[] = {{0, 0}, {64, 64}, {37, 11}, {128, 3}};
    // Callers pass coordinates with the shift taken off, so the patch sees the same values
    // wherever it lies. Far from the patch they can be negative or large, and the clamp keeps
    // those samples in range.
    const auto content = [](int x, int y, int c, bool painted, int maxValue) {
        const double a = painted ? 0.25 + 0.1 * std::sin(x * 0.21 + c) * std::cos(y * 0.17)
                                 : 0.4 + 0.15 * c + 0.002 * x - 0.001 * y + 0.05 * ((x * 7 + y * 3) % 5);
        return int(std::lround(std::min(1.0, std::max(0.0, a)) * maxValue));
    };
    for (ChannelType type : {ChannelU8, ChannelU16}) {
        const int maxValue = type == ChannelU8 ? 255 : 65535;
        std::vector<std::vector<int>> patches;
        for (const IPoint& shift : shifts) {
            const int cx = 100 + shift.x, cy = 70 + shift.y; // the disc crosses x = 128 and y = 64 unshifted
            // The scene is built anew inside the callback, so each thread count starts from
            // unsolved content.
            retouch_test::expectSameBytesAtThreadCounts(
                [&]() {
                    Scene scene(size, type, kRGB);
                    scene.paintDisc(cx, cy, r);
                    const std::vector<uint16_t> cov = samplesOf<uint16_t>(scene.coverage);
                    std::vector<std::vector<int>> before(3);
                    for (int c = 0; c < 3; ++c) {
                        std::vector<int>& v = before[size_t(c)];
                        v.resize(size_t(size.width) * size.height);
                        for (int y = 0; y < size.height; ++y)
                            for (int x = 0; x < size.width; ++x)
                                v[size_t(y) * size.width + x] =
                                    content(x - shift.x, y - shift.y, c, cov[size_t(y) * size.width + x] != 0, maxValue);
                        DataChannel& ch = *scene.plane.channelRW(ChannelId(ChannelIds::Red + c));
                        if (type == ChannelU8)
                            setSamples(ch, std::vector<uint8_t>(v.begin(), v.end()));
                        else
                            setSamples(ch, std::vector<uint16_t>(v.begin(), v.end()));
                    }
                    EXPECT_TRUE(scene.run(kRGB).evalMorvaneRun());
                    std::vector<uint8_t> bytes;
                    std::vector<int> patch;
                    for (int c = 0; c < 3; ++c) {
                        const DataChannel& ch = *scene.plane.channel(ChannelId(ChannelIds::Red + c));
                        std::vector<int> after;
                        if (type == ChannelU8) {
                            const std::vector<uint8_t> s = samplesOf<uint8_t>(ch);
                            after.assign(s.begin(), s.end());
                        } else {
                            const std::vector<uint16_t> s = samplesOf<uint16_t>(ch);
                            after.assign(s.begin(), s.end());
                        }
                        for (size_t i = 0; i < after.size(); ++i) {
                            if (!cov[i])
                                EXPECT_EQ(after[i], before[size_t(c)][i]) << "fixed pixel " << i << " channel " << c;
                            // Two bytes per sample, low byte first, so that 16-bit results are
                            // compared in full. For 8-bit samples the second byte is 0.
                            bytes.push_back(uint8_t(after[i]));
                            bytes.push_back(uint8_t(after[i] >> 8));
                        }
                        // Covers exactly the blend region, the disc's box plus 2 pixels on each
                        // side: 65 x 65 samples per channel.
                        for (int y = cy - r - 2; y <= cy + r + 2; ++y)
                            for (int x = cx - r - 2; x <= cx + r + 2; ++x)
                                patch.push_back(after[size_t(y) * size.width + x]);
                    }
                    // The callback runs more than once per shift, but only its first call may
                    // store a patch. shift refers to the array element itself, so the pointer
                    // difference is its index: for index 1, a size of 1 stores and a size of 2
                    // does not.
                    if (patches.size() < size_t(&shift - shifts) + 1)
                        patches.push_back(patch);
                    return bytes;
                },
                {1, 2, 7});
        }
        // The patches have equal lengths, which the three-iterator mismatch needs. The position it
        // finds is only printed on failure.
        for (size_t i = 1; i < patches.size(); ++i) {
            const auto at = std::mismatch(patches[0].begin(), patches[0].end(), patches[i].begin()).first;
            EXPECT_EQ(patches[0], patches[i]) << "type " << int(type) << " shift " << shifts[i].x << "," << shifts[i].y
                                              << " first difference at " << (at - patches[0].begin());
        }
    }
}
