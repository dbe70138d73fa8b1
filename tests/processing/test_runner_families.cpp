// The kernel families run through the runners over channels with random, uniformly zero, full and
// mid-valued tiles (shared uniform tiles that classification shortcuts), edge tiles, unaligned
// source offsets and a region of several rectangles. Every destination element is checked
// against a model that classifies its block by the family's rules and applies the chosen path.

#include "kernel_models.h"
#include "runner_test_channels.h"

#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

using namespace KernelTest::RunnerChannels;

// The mid kind needs a value that is neither zero nor full in its type, so that a uniform mid tile
// gives classification a case apart from the zero and full tiles.
template <typename T> T midValue()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 200;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 30000;
    else
        return 0.3f;
}

// Tile kinds of source i: two bits of the tile number, a different pair per source.
template <int C> HostChannel<S<C>> makeChannel(int sourceIndex, std::mt19937& rng)
{
    // A negative index gives kind 0, so all tiles are random, which the destinations use.
    // Otherwise source i reads bits 2i and 2i+1 of the tile number: tile 6 (binary 0110) is kind 2
    // (full) in source 0 and kind 1 (zero) in source 1. Sixteen consecutive tiles thus run through
    // all pairs of kinds for two sources, and 64 do so for three.
    return makeHostChannel<C>([sourceIndex](int n) { return sourceIndex < 0 ? 0 : (n >> (2 * sourceIndex)) & 3; },
                              midValue<S<C>>(), rng);
}

// One placement of the sources together with the destination area to process.
struct Scene
{
    // Element i belongs to source i. Destination (x, y) meets that source at (x - offset.x, y -
    // offset.y).
    std::vector<IPoint> offsets;
    RectRegion area;
};

// Builds three scenes for the given number of sources: all aligned over the full area, the last
// source off the tile grid over a region of several rectangles, and a mix of whole-tile and
// unaligned offsets over the full area. The number must be at least 1, because back() and front()
// are used on the offset lists.
std::vector<Scene> scenes(int sources)
{
    RectRegion region(IRect(5, 3, 300, 200));
    // Overlaps the first rectangle in x 250 to 299, y 180 to 199. The membership test in
    // checkScenes ORs the rectangles, so it does not depend on how the region stores the overlap.
    region.add(IRect(250, 180, 502, 492));
    region.add(IRect(0, 400, 40, 492));
    std::vector<Scene> out;
    out.push_back({std::vector<IPoint>(sources, IPoint(0, 0)), RectRegion(IRect(0, 0, W, H))});
    std::vector<IPoint> shifted(sources, IPoint(0, 0));
    // Neither 10 nor -7 is a multiple of 64, so the tile boundaries of this source fall inside
    // destination tiles and the runner has to cut blocks there.
    shifted.back() = IPoint(10, -7);
    out.push_back({shifted, region});
    // A shift of 64 stays on the tile grid but leaves destination columns 0 to 63 without these
    // sources, so the outside fill has work to do. The first source is then moved off the grid.
    std::vector<IPoint> mixed(sources, IPoint(64, 0));
    mixed.front() = IPoint(-30, 40);
    out.push_back({mixed, RectRegion(IRect(0, 0, W, H))});
    return out;
}

// Runs the kernel over every scene and compares each destination element with expected(x, y,
// source coordinates...) for covered elements; elements of the area outside every source get the
// outside value, the others keep their content. `tolerance` allows the SSE2 forms' rounding.
template <int D, class Run, class Expect>
void checkScenes(int sources, std::mt19937& rng, Run run, Expect expect, double tolerance, const std::string& what)
{
    using T = S<D>;
    for (const Scene& sc : scenes(sources)) {
        // A fresh random destination per scene. Its host copy keeps the content from before the
        // run, which dst.at() returns below even after the kernel has written to the channel.
        HostChannel<T> dst = makeChannel<D>(-1, rng);
        ProcessingTarget target;
        target.channel = dst.channel.get();
        target.area = sc.area;
        target.fillOutside = true;
        // Given as an 8-bit value whatever the destination type is, which is why the expected
        // value below goes through conv: in a 16-bit destination 7 becomes 7 * 257 = 1799.
        target.outsideValue = 7;
        run(target, sc.offsets);
        const std::vector<T> got = readBack<T>(*dst.channel);
        const T outside = conv<T>(uint8_t(7), Rounding::HalfUp);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                bool inArea = false;
                for (const IRect& r : sc.area)
                    inArea = inArea || r.contains(x, y);
                // One missing source is enough to make an element uncovered. In the third scene x
                // = 10 lies at 40 in the first source but at -54 in the last, so it must get the
                // outside value.
                bool covered = true;
                for (const IPoint& o : sc.offsets)
                    covered = covered && IRect(0, 0, W, H).contains(x - o.x, y - o.y);
                // Starting from the old content means that a write outside the area shows up as a
                // mismatch.
                T want = dst.at(x, y);
                // expect runs for covered elements alone, so the lookups in the callers' lambdas
                // stay inside their sources. It also receives the old element, for kernels that
                // may leave the destination as it is.
                if (inArea)
                    want = covered ? expect(x, y, sc.offsets, dst.at(x, y)) : outside;
                const T g = got[size_t(y) * W + x];
                // A tolerance of 0 hands the decision to sameSample; a positive one is an absolute
                // distance in units of the destination type.
                const bool ok = tolerance > 0 ? std::fabs(double(g) - double(want)) <= tolerance : sameSample(g, want);
                if (!ok) {
                    ADD_FAILURE() << what << " at (" << x << "," << y << ") got " << show(g) << " want " << show(want);
                    // Leaves the whole function at the first mismatch. Otherwise one wrong tile
                    // could report thousands of elements; the remaining scenes of this call are
                    // skipped as well.
                    return;
                }
            }
        }
    }
}

template <typename... Ch> auto sourcesOf(const std::vector<IPoint>& o, const Ch&... ch)
{
    // The elements of a braced list are evaluated left to right, so the k-th channel is paired
    // with o[k]. In a plain function call the order of the i++ would not be fixed. The result
    // holds raw pointers, so the host channels must outlive it.
    int i = 0;
    return std::array<ProcessingSource, sizeof...(Ch)>{ProcessingSource{ch.channel.get(), o[i++]}...};
}

// T1 is the destination type, T2 and T3 are the types of the two sources. The first lambda runs
// the real kernel; the second repeats, for one element, the decision made for its block and then
// the arithmetic of the path chosen.
template <int T1, int T2, int T3> void alphaBlendScenes(float op, bool simd, std::mt19937& rng)
{
    auto s1 = makeChannel<T2>(0, rng);
    auto s2 = makeChannel<T3>(1, rng);
    // The model clamps the opacity while the kernel below gets the raw op, so 1.7 checks that the
    // kernel treats it as 1.0.
    const float c = clamp01(op);
    // At the two ends of the opacity the choice does not depend on the pixels, so even blocks
    // without a uniform source are classified.
    const bool always = c == 0.0f || c == 1.0f;
    const std::string what = std::string("alpha_blend<") + typeName<T1>() + typeName<T2>() + typeName<T3>() + "> op " +
                             std::to_string(op) + (simd ? " sse2" : " scalar");
    checkScenes<T1>(
        2, rng,
        [&](const ProcessingTarget& t, const std::vector<IPoint>& o) {
            // Declared before the kernel is created and alive until the lambda returns, so
            // creation and run both happen under the same setting.
            SimdCap cap(simd ? -1 : 0);
            auto k = createAlphaBlendProcessing(T1, T2, T3);
            k->setOpacity(op);
            auto s = sourcesOf(o, s1, s2);
            runProcessing3(*k, t, s[0], s[1]);
        },
        [&](int x, int y, const std::vector<IPoint>& o, S<T1> before) {
            const int x1 = x - o[0].x, y1 = y - o[0].y, x2 = x - o[1].x, y2 = y - o[1].y;
            const auto u1 = s1.uniform(x1, y1);
            const auto u2 = s2.uniform(x2, y2);
            Classified cl;
            // With an opacity strictly between 0 and 1 and no uniform source the runner does not
            // ask the kernel, so cl keeps its default and the element goes through the model's
            // general path.
            if (always || u1 || u2)
                cl = alphaClassify<T2, T3>(c, u1, u2);
            // Results 1 and 2 replace the formula with a conversion of that source to the
            // destination type; the other source plays no part.
            if (cl.result == 1)
                return conv<S<T1>>(s1.at(x1, y1), Rounding::HalfUp);
            if (cl.result == 2)
                return conv<S<T1>>(s2.at(x2, y2), Rounding::HalfUp);
            (void)before;
            // The source 2 element goes in twice. In a uniform tile it equals the tile's value, so
            // no separate lookup is needed for the modes that depend on it.
            return alphaModel<T1, T2, T3>(cl.mode, c, s1.at(x1, y1), s2.at(x2, y2), s2.at(x2, y2), Rounding::HalfUp);
        },
        // The SSE2 form rounds to even and scales a uniform source 2 per element instead of
        // quantising the weight once: within one step of the destination (a float destination
        // with an 8-bit source 2 moves by less than one 8-bit step).
        simd ? (std::is_same_v<S<T1>, float> ? 1.0 / 255 : 1.0) : 0.0, what);
}

// Handles multiply and inverted multiply, which share their block walk and differ in
// classification and formula. The tolerance is 0 in both forms, so the SSE2 path has to match the
// half-up model exactly, unlike in alphaBlendScenes.
template <int T1, int T2, int T3> void mulScenes(bool invert, bool simd, std::mt19937& rng)
{
    auto s1 = makeChannel<T2>(0, rng);
    auto s2 = makeChannel<T3>(1, rng);
    const std::string what = std::string(invert ? "invert_mul<" : "mul<") + typeName<T1>() + typeName<T2>() +
                             typeName<T3>() + (simd ? "> sse2" : "> scalar");
    checkScenes<T1>(
        2, rng,
        [&](const ProcessingTarget& t, const std::vector<IPoint>& o) {
            SimdCap cap(simd ? -1 : 0);
            auto k = invert ? createInvertMulProcessing(T1, T2, T3) : createMulProcessing(T1, T2, T3);
            auto s = sourcesOf(o, s1, s2);
            runProcessing3(*k, t, s[0], s[1]);
        },
        [&](int x, int y, const std::vector<IPoint>& o, S<T1>) {
            const int x1 = x - o[0].x, y1 = y - o[0].y, x2 = x - o[1].x, y2 = y - o[1].y;
            const auto u1 = s1.uniform(x1, y1);
            const auto u2 = s2.uniform(x2, y2);
            // Asked for every covered element, without the guard used for alpha blend: for two
            // non-uniform tiles both arguments are empty, and a result other than 1 or 2 falls
            // through to the formula.
            const int r = invert ? invertMulClassify(u1, u2) : mulClassify(u1, u2);
            if (r == 1)
                return conv<S<T1>>(s1.at(x1, y1), Rounding::HalfUp);
            if (r == 2)
                return conv<S<T1>>(s2.at(x2, y2), Rounding::HalfUp);
            return invert ? invertMulModel<T1, T2, T3>(s1.at(x1, y1), s2.at(x2, y2), Rounding::HalfUp)
                          : mulModel<T1, T2, T3>(s1.at(x1, y1), s2.at(x2, y2), Rounding::HalfUp);
        },
        0.0, what);
}

// The model has no classification step. The rule holds per element, so whatever shortcut the
// kernel takes for a uniform tile must lead to the same values.
template <int T1, int T2, int T3> void copyNotZeroScenes(std::mt19937& rng)
{
    auto s1 = makeChannel<T2>(0, rng);
    auto s2 = makeChannel<T3>(1, rng);
    checkScenes<T1>(
        2, rng,
        [&](const ProcessingTarget& t, const std::vector<IPoint>& o) {
            auto k = createCopyNotZeroProcessing(T1, T2, T3);
            auto s = sourcesOf(o, s1, s2);
            runProcessing3(*k, t, s[0], s[1]);
        },
        [&](int x, int y, const std::vector<IPoint>& o, S<T1> before) {
            // Tested in the source's own type before any conversion, so a 16-bit condition of 1
            // counts as set. Where it is 0 the expected value is the old destination element.
            const S<T3> cond = s2.at(x - o[1].x, y - o[1].y);
            return cond != 0 ? conv<S<T1>>(s1.at(x - o[0].x, y - o[0].y), Rounding::HalfUp) : before;
        },
        0.0, std::string("copy_not_zero<") + typeName<T1>() + typeName<T2>() + typeName<T3>() + ">");
}

// Three sources bring in the middle one, which stays at (0, 0) in the second scene and moves by a
// whole tile in the third, so blocks are cut by up to two different grids.
template <int T1, int T2, int T3, int T4> void mul3Scenes(bool simd, std::mt19937& rng)
{
    auto s1 = makeChannel<T2>(0, rng);
    auto s2 = makeChannel<T3>(1, rng);
    auto s3 = makeChannel<T4>(2, rng);
    checkScenes<T1>(
        3, rng,
        [&](const ProcessingTarget& t, const std::vector<IPoint>& o) {
            SimdCap cap(simd ? -1 : 0);
            auto k = createMul3Processing(T1, T2, T3, T4);
            auto s = sourcesOf(o, s1, s2, s3);
            runProcessing4(*k, t, s[0], s[1], s[2]);
        },
        [&](int x, int y, const std::vector<IPoint>& o, S<T1>) {
            const int x1 = x - o[0].x, y1 = y - o[0].y, x2 = x - o[1].x, y2 = y - o[1].y;
            const int x3 = x - o[2].x, y3 = y - o[2].y;
            // A result of 1, 2 or 3 names the source whose converted element is expected; anything
            // else means the triple product.
            const int r = mul3Classify(s1.uniform(x1, y1), s2.uniform(x2, y2), s3.uniform(x3, y3));
            if (r == 1)
                return conv<S<T1>>(s1.at(x1, y1), Rounding::HalfUp);
            if (r == 2)
                return conv<S<T1>>(s2.at(x2, y2), Rounding::HalfUp);
            if (r == 3)
                return conv<S<T1>>(s3.at(x3, y3), Rounding::HalfUp);
            return mul3Model<T1, T2, T3, T4>(s1.at(x1, y1), s2.at(x2, y2), s3.at(x3, y3), Rounding::HalfUp);
        },
        0.0, std::string("mul3<") + typeName<T1>() + typeName<T2>() + typeName<T3>() + typeName<T4>() + ">");
}

// T4 is the type of the third source, m, which weights the interpolation between s1 and s2
// together with the opacity.
template <int T1, int T2, int T3, int T4> void ipolScenes(float op, bool simd, std::mt19937& rng)
{
    using Wt = Work<S<T2>, S<T3>, S<T4>>;
    auto s1 = makeChannel<T2>(0, rng);
    auto s2 = makeChannel<T3>(1, rng);
    auto m = makeChannel<T4>(2, rng);
    // Rounded to the working type before the end cases are tested, so an opacity small enough to
    // round to 0 there counts as 0 and makes all blocks classified.
    const Wt o = conv<Wt>(clamp01(op), Rounding::HalfUp);
    const bool always = o == 0 || isFullValue(o);
    checkScenes<T1>(
        3, rng,
        [&](const ProcessingTarget& t, const std::vector<IPoint>& off) {
            SimdCap cap(simd ? -1 : 0);
            auto k = createIpol3Processing(T1, T2, T3, T4);
            k->setOpacity(op);
            auto s = sourcesOf(off, s1, s2, m);
            runProcessing4(*k, t, s[0], s[1], s[2]);
        },
        [&](int x, int y, const std::vector<IPoint>& off, S<T1>) {
            const int x1 = x - off[0].x, y1 = y - off[0].y, x2 = x - off[1].x, y2 = y - off[1].y;
            const int x3 = x - off[2].x, y3 = y - off[2].y;
            // For s1 and s2 classification gets just the fact that they are uniform, while for m
            // it also gets the value.
            const bool u1 = bool(s1.uniform(x1, y1)), u2 = bool(s2.uniform(x2, y2));
            const auto um = m.uniform(x3, y3);
            Classified cl;
            if (always || u1 || u2 || um)
                cl = ipolClassify<Wt, S<T4>>(o, u1, u2, um);
            if (cl.result == 1)
                return conv<S<T1>>(s1.at(x1, y1), Rounding::HalfUp);
            if (cl.result == 2)
                return conv<S<T1>>(s2.at(x2, y2), Rounding::HalfUp);
            return ipolModel<T1, T2, T3, T4>(cl.mode, o, s1.at(x1, y1), s2.at(x2, y2), m.at(x3, y3), m.at(x3, y3),
                                             Rounding::HalfUp);
        },
        0.0,
        std::string("ipol3<") + typeName<T1>() + typeName<T2>() + typeName<T3>() + typeName<T4>() + "> op " +
            std::to_string(op) + (simd ? " sse2" : " scalar"));
}

} // namespace

TEST(KernelRunnerFamilies, AlphaBlendOverSharedAndEdgeTiles)
{
    // A fixed seed makes failures repeatable. The one generator runs through all calls below, so
    // adding or reordering a call changes the data of the later ones.
    std::mt19937 rng(11);
    for (bool simd : {false, true})
        for (float op : {0.6f, 1.0f, 0.0f, 1.7f}) {
            // The three type sets cover equal types, a destination wider than its first source,
            // and a float destination, which has its own tolerance.
            alphaBlendScenes<ChannelU8, ChannelU8, ChannelU8>(op, simd, rng);
            alphaBlendScenes<ChannelU16, ChannelU8, ChannelU16>(op, simd, rng);
            alphaBlendScenes<ChannelF32, ChannelU16, ChannelU8>(op, simd, rng);
        }
}

TEST(KernelRunnerFamilies, MultiplyOverSharedAndEdgeTiles)
{
    std::mt19937 rng(12);
    // Runs all four combinations of form and formula, each on newly drawn channels.
    for (bool simd : {false, true})
        for (bool invert : {false, true}) {
            mulScenes<ChannelU8, ChannelU8, ChannelU8>(invert, simd, rng);
            mulScenes<ChannelU16, ChannelU8, ChannelU16>(invert, simd, rng);
            mulScenes<ChannelF32, ChannelU16, ChannelU16>(invert, simd, rng);
        }
}

TEST(KernelRunnerFamilies, CopyNotZeroOverSharedAndEdgeTiles)
{
    std::mt19937 rng(13);
    // The second call pairs an 8-bit value with a 16-bit condition, so copied elements are also
    // converted.
    copyNotZeroScenes<ChannelU8, ChannelU8, ChannelU8>(rng);
    copyNotZeroScenes<ChannelU16, ChannelU8, ChannelU16>(rng);
}

TEST(KernelRunnerFamilies, Mul3OverSharedAndEdgeTiles)
{
    std::mt19937 rng(14);
    for (bool simd : {false, true}) {
        mul3Scenes<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(simd, rng);
        mul3Scenes<ChannelU16, ChannelU8, ChannelU16, ChannelU8>(simd, rng);
    }
}

TEST(KernelRunnerFamilies, Ipol3OverSharedAndEdgeTiles)
{
    std::mt19937 rng(15);
    for (bool simd : {false, true})
        for (float op : {0.6f, 1.0f, 0.0f}) {
            // Besides an inner opacity, 1.0 and 0.0 reach the always-classified cases.
            ipolScenes<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(op, simd, rng);
            ipolScenes<ChannelU16, ChannelU8, ChannelU16, ChannelU8>(op, simd, rng);
            ipolScenes<ChannelF32, ChannelU8, ChannelU8, ChannelU16>(op, simd, rng);
        }
}
