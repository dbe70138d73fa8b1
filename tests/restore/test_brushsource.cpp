// Brush source compositing: coverage 0 keeps the snapshot, full coverage takes the source, partial
// coverage mixes by the formula of each path (no transparency, history, clone), the clone offset,
// the transparency lock, the apply step, and inputs that must be refused or skipped safely.

#include "restore/pens/BrushSourceCompositing.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;

namespace {

// Channel sets are passed around as bit masks with one bit for a channel id, so sets are joined
// with | and tested with &.
constexpr unsigned bit(int id) { return 1u << id; }
constexpr unsigned kRGB = bit(ChannelIds::Red) | bit(ChannelIds::Green) | bit(ChannelIds::Blue);
constexpr unsigned kRGBA = kRGB | bit(ChannelIds::Alpha);
// Neither side is a multiple of 64, so a grid of 64-pixel cells laid over the plane would end in
// partial cells at the right and bottom.
const ISize kSize(150, 110);

// The divisor that turns a stored sample into 0..1. A type other than the two integer ones is
// treated as float and left unscaled.
double fullOf(int type) { return type == ChannelU8 ? 255.0 : (type == ChannelU16 ? 65535.0 : 1.0); }

// The value every layer pixel starts with (different from the snapshot), as stored in the type.
double stale(int type)
{
    // This has to round just as paint() does, or untouched pixels would seem changed. In 8 bits
    // 0.3 * 255 = 76.5 is stored as 77, so the value read back is 77/255, about 0.302. Floats take
    // the detour through 0.3f because paint() narrows to float too.
    return type == ChannelF32 ? double(0.3f) : std::lround(0.3 * fullOf(type)) / fullOf(type);
}

// Samples as 0..1 doubles, row-major over the channel.
std::vector<double> unit(const DataChannel& c)
{
    // The buffer holds the rows without padding, so sample (x, y) is at index y * width + x. The
    // tests index the returned vector in the same way.
    const size_t n = size_t(c.width()) * c.height();
    std::vector<double> out(n);
    std::vector<unsigned char> raw(n * size_t(c.elementSize()));
    getData(c, c.rect(), raw.data(), unsigned(c.width() * c.elementSize()));
    for (size_t i = 0; i < n; ++i) {
        // Wider samples are copied out with memcpy because the buffer is made of bytes, and
        // reading it through a uint16_t or float pointer would break the aliasing rules.
        if (c.type() == ChannelU8) out[i] = raw[i] / 255.0;
        else if (c.type() == ChannelU16) { uint16_t v; std::memcpy(&v, &raw[i * 2], 2); out[i] = v / 65535.0; }
        else { float v; std::memcpy(&v, &raw[i * 4], 4); out[i] = v; }
    }
    return out;
}

// The stored bytes without conversion, in the same packed row order as unit(). The tests use them
// where a result has to match exactly and a tolerance would hide a small change.
std::vector<unsigned char> raw(const DataChannel& c)
{
    std::vector<unsigned char> r(size_t(c.width()) * c.height() * size_t(c.elementSize()));
    getData(c, c.rect(), r.data(), unsigned(c.width() * c.elementSize()));
    return r;
}

// Fills the channel from f(x, y) in 0..1, quantised to its type.
void paint(DataChannel& c, const std::function<double(int, int)>& f)
{
    // Values are rounded to the nearest step but not clamped, so f must stay within 0..1. In 8
    // bits a value of 1.2 would become 306 and wrap to 50.
    const int t = c.type();
    std::vector<unsigned char> r(size_t(c.width()) * c.height() * size_t(c.elementSize()));
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const size_t i = size_t(y) * c.width() + x;
            const double v = f(x, y);
            if (t == ChannelU8) r[i] = uint8_t(std::lround(v * 255));
            else if (t == ChannelU16) { const uint16_t s = uint16_t(std::lround(v * 65535)); std::memcpy(&r[i * 2], &s, 2); }
            else { const float s = float(v); std::memcpy(&r[i * 4], &s, 4); }
        }
    // The whole channel is built in memory first and stored with one call, using the same packed
    // row length that unit() and raw() read with.
    setData(c, c.rect(), r.data(), unsigned(c.width() * c.elementSize()));
}

// Coverage: 0 in the left band, full in the middle band, varying on the right.
double coverageAt(int x, int y)
{
    // The bands are wide enough for the tests to use x = 20 as a column of zero coverage and x =
    // 60 as one of full coverage.
    if (x < 40) return 0.0;
    if (x < 80) return 1.0;
    // Within kSize the sum runs from 80 * 37 = 2960 to 149 * 37 + 109 * 91 = 15432, so the
    // coverage here lies between about 0.045 and 0.235. It is a whole number of 16-bit steps, so
    // storing it in the coverage channel loses nothing.
    return double((x * 37 + y * 91) % 65536) / 65535.0;
}

// One complete set of inputs and output for a compositing call. The constructor fills the planes
// with repeatable patterns, a test then adjusts state or repaints channels, and apply() runs the
// call. Two scenes built with the same arguments hold the same samples.
struct Scene
{
    int type;
    PixelPlane snapshot, source, layer;
    // Coverage has 16 bits whatever the sample type of the layer is, which is why the tests
    // convert it with 65535 even for 8-bit scenes.
    DataChannel coverage{kSize, ChannelU16};
    BrushSourceState state;

    Scene(int t, unsigned snapIds, unsigned sourceIds)
        : type(t), snapshot(snapIds, t, kSize), source(sourceIds, t, kSize), layer(snapIds, t, kSize)
    {
        // The snapshot and the layer have the same channels, so one loop fills both. The source
        // has its own set and may lack some of them.
        for (ChannelIdIterator it(snapIds); !it.atEnd(); ++it) {
            const int id = *it;
            paint(*snapshot.channelRW(id), [id](int x, int y) {
                // Alpha runs from 0.25 to 1 and does not reach 0, so the expected-value formulas
                // can divide by the resulting alpha. The colour patterns depend on the id, so that
                // mixed-up channels show as wrong values.
                return id == ChannelIds::Alpha ? 0.25 + 0.75 * ((x + 2 * y) % 97) / 96.0 : ((x * id + y * 3) % 251) / 250.0;
            });
            // The layer starts different from the snapshot, so that a pixel left alone is seen.
            paint(*layer.channelRW(id), [](int, int) { return 0.3; });
        }
        for (ChannelIdIterator it(sourceIds); !it.atEnd(); ++it) {
            const int id = *it;
            paint(*source.channelRW(id), [id](int x, int y) {
                // Source alpha runs from 0.3 to 1, and the patterns differ from those of the
                // snapshot, so taking a sample from the wrong plane shows up.
                return id == ChannelIds::Alpha ? 0.3 + 0.7 * ((3 * x + y) % 89) / 88.0 : ((x * 7 + y * id * 5) % 241) / 240.0;
            });
        }
        paint(coverage, coverageAt);
        state.channelSet = snapIds;
        // True only for alpha together with at least one colour. A layer of alpha alone gets false
        // and is mixed like an opaque channel, which LockedTransparencyStaysUnchanged relies on.
        state.layerHasTransparency = (snapIds & bit(ChannelIds::Alpha)) && (snapIds & ~bit(ChannelIds::Alpha));
    }

    bool apply(const IRect& r, float opacity)
    {
        // The result is computed from snapshot, source and coverage and written to layer. The
        // state is passed as the test left it, including a sourceMask that the call may write to.
        return ApplyPenSource(state, r, coverage, opacity, snapshot, source, layer);
    }

    // Allows one 8-bit step with a little slack, or two and a half 16-bit steps. Float scenes
    // share the 16-bit figure because their interpolation may pass through 16-bit values.
    double tol() const { return type == ChannelU8 ? 1.01 / 255 : 2.5 / 65535; }
};

// Leaves a margin of 5 pixels on the left, 3 at the top and 9 on the right and at the bottom,
// where writes outside the rectangle can be noticed. It still crosses all three coverage bands.
const IRect kRect(5, 3, 141, 101);

// Checks every pixel of a layer channel: outside the rectangle 0.3, inside want(i).
void expectChannel(const Scene& s, int id, const std::function<double(size_t)>& want, double tol, const char* what)
{
    // want() gets the index into the whole channel, not into the rectangle, so it can index
    // vectors from unit() directly. It is called only for pixels inside kRect.
    const std::vector<double> got = unit(*s.layer.channel(id));
    for (int y = 0; y < kSize.height; ++y)
        for (int x = 0; x < kSize.width; ++x) {
            const size_t i = size_t(y) * kSize.width + x;
            const double w = kRect.contains(x, y) ? want(i) : stale(s.type);
            // Outside the rectangle the tolerance is far below one 16-bit step (about 1.5e-5), so
            // a change of a single step there fails even when the inside is allowed several.
            const double t = kRect.contains(x, y) ? tol : 1e-6;
            if (std::fabs(got[i] - w) > t) {
                ADD_FAILURE() << what << " type " << s.type << " id " << id << " at (" << x << ", " << y
                              << "): got " << got[i] << ", want " << w << ", coverage " << coverageAt(x, y);
                // Stops at the first wrong pixel, since a broken formula would otherwise report
                // thousands of failures for one channel.
                return;
            }
        }
}

// The parameter is the sample type of the snapshot, source and layer planes.
class BrushSourceTypes : public ::testing::TestWithParam<int> {};

// Without transparency the result is a straight mix by coverage times opacity. With snapshot 0.2,
// source 0.8, full coverage and opacity 0.6 it is 0.2 + 0.6 * 0.6 = 0.56.
TEST_P(BrushSourceTypes, OpaqueLayerMixesSnapshotAndSource)
{
    for (float op : {1.0f, 0.6f}) {
        Scene s(GetParam(), kRGB, kRGB);
        s.state.taskKind = eTaskHistoryPen;
        // Taken before the call, so that the comparison further down shows whether compositing
        // wrote into its own input.
        const std::vector<unsigned char> snapRed = raw(*s.snapshot.channel(ChannelIds::Red));
        ASSERT_TRUE(s.apply(kRect, op));
        const std::vector<double> cov = unit(s.coverage);
        for (ChannelIdIterator it(kRGB); !it.atEnd(); ++it) {
            const std::vector<double> a = unit(*s.snapshot.channel(*it)), b = unit(*s.source.channel(*it));
            expectChannel(s, *it, [&](size_t i) { return a[i] + (b[i] - a[i]) * cov[i] * op; }, s.tol(), "opaque");
        }
        // Zero coverage keeps the snapshot exactly, full coverage at opacity 1 the source exactly
        // (float layers: zero coverage beside non-zero coverage in one tile goes through the
        // interpolation's 16-bit working type, so only within the tolerance checked above).
        const std::vector<unsigned char> out = raw(*s.layer.channel(ChannelIds::Green));
        const std::vector<unsigned char> sn = raw(*s.snapshot.channel(ChannelIds::Green));
        const std::vector<unsigned char> src = raw(*s.source.channel(ChannelIds::Green));
        const size_t es = size_t(s.layer.channel(ChannelIds::Green)->elementSize());
        for (int y = kRect.top; y < kRect.bottom; ++y) {
            // Byte offsets of the pixels at x = 20 (zero coverage) and x = 60 (full coverage) in
            // this row. The pixel index has to be multiplied by the element size because raw()
            // returns bytes.
            const size_t z = (size_t(y) * kSize.width + 20) * es, f = (size_t(y) * kSize.width + 60) * es;
            if (s.type != ChannelF32) {
                EXPECT_EQ(std::memcmp(&out[z], &sn[z], es), 0) << y;
            }
            if (op == 1.0f) {
                EXPECT_EQ(std::memcmp(&out[f], &src[f], es), 0) << y;
            }
        }
        // The snapshot was shared by nothing but must stay as it was.
        EXPECT_EQ(raw(*s.snapshot.channel(ChannelIds::Red)), snapRed);
        // The same coverage applied again gives the same layer.
        const std::vector<unsigned char> once = raw(*s.layer.channel(ChannelIds::Blue));
        // This holds only while the result is built from the snapshot. If the layer's current
        // content entered the mix, the second pass would move the partly covered pixels closer to
        // the source.
        ASSERT_TRUE(s.apply(kRect, op));
        EXPECT_EQ(raw(*s.layer.channel(ChannelIds::Blue)), once);
    }
}

// The five-operand formula of the 8-bit colours under a 16-bit coverage, from the arithmetic.
uint8_t historyColour8(float opacity, unsigned x1, unsigned a1, unsigned x2, unsigned a2, unsigned m)
{
    // x1 and a1 are the snapshot's colour and alpha, x2 and a2 the source's, all in 8 bits, and m
    // is the 16-bit coverage. The early returns hand back a stored colour exactly, without a trip
    // through multiplying and dividing by alpha.
    if (m == 0) return uint8_t(x1);
    // Opacity becomes a 16-bit weight and is multiplied into the coverage with rounding. Opacity
    // 0.5 gives 32768, and with full coverage w is 32768 as well.
    const uint64_t o = uint64_t(int32_t(opacity * 65535.0f + 0.5f));
    const uint64_t w = (m * o + 32767) / 65535;
    if (w == 65535) return uint8_t(x2);
    // A side with zero alpha has no colour to contribute, so the other side's colour is taken
    // unmixed. Past these two lines both alphas are at least 1, which keeps the divisor a below
    // from being 0.
    if (a2 == 0) return uint8_t(x1);
    if (a1 == 0) return uint8_t(x2);
    // The products are rounded to 8 bits first and then widened by 257, so 255 becomes 65535.
    // Multiplying in 16 bits from the start would give slightly different results.
    const uint64_t p1 = (x1 * a1 + 127) / 255 * 257, p2 = (x2 * a2 + 127) / 255 * 257;
    const uint64_t p = (p1 * (65535 - w) + p2 * w + 32767) / 65535;
    const uint64_t h = (w + 127) / 257;
    // The alpha is mixed with the weight reduced to 8 bits, unlike the colour above, which uses
    // all 16 bits.
    const uint64_t a = ((255 - h) * a1 + h * a2 + 127) / 255 * 257;
    // Divides the alpha back out. Since colour and alpha were rounded separately, p can come out
    // above a, and the min keeps that from wrapping the byte. Example: x1 = 100, x2 = 200, both
    // alphas 255 and w = 32768 give p = 38550, a = 65535 and a result of 150.
    return uint8_t((std::min<uint64_t>(p * 65535 / a, 65535) + 127) / 257);
}

// Snapshot and source are mixed as colour times alpha, and the mixed colour is divided by the
// mixed alpha. All combinations of source alpha, mask and opacity go through the same
// expectations.
TEST_P(BrushSourceTypes, HistoryModeMixesPremultipliedPairs)
{
    for (bool sourceHasAlpha : {false, true})
        for (bool withMask : {false, true})
            for (float op : {1.0f, 0.7f}) {
                Scene s(GetParam(), kRGBA, sourceHasAlpha ? kRGBA : kRGB);
                s.state.taskKind = eTaskClonePen;
                s.state.ctrlHeld = true; // Ctrl makes any brush take the history content
                s.state.destAnchor = IPoint(30, 30); // ignored in history mode
                // The state keeps the address of this local, so it must stay alive until the last
                // apply(). The expected values below do not depend on whether the mask is given.
                DataChannel mask(kSize, GetParam());
                mask.fillRectMax(mask.rect());
                if (withMask)
                    s.state.sourceMask = &mask;
                ASSERT_TRUE(s.apply(kRect, op));
                const std::vector<double> cov = unit(s.coverage), a1 = unit(*s.snapshot.channel(ChannelIds::Alpha));
                // A source without an alpha channel counts as fully opaque.
                const std::vector<double> a2 =
                    sourceHasAlpha ? unit(*s.source.channel(ChannelIds::Alpha)) : std::vector<double>(cov.size(), 1.0);
                for (ChannelIdIterator it(kRGB); !it.atEnd(); ++it) {
                    const std::vector<double> x1 = unit(*s.snapshot.channel(*it)), x2 = unit(*s.source.channel(*it));
                    // The 8-bit result is checked to the exact byte, because the order of the
                    // integer roundings matters there. The lambda q turns the 0..1 values back
                    // into the stored bytes that historyColour8 expects.
                    if (GetParam() == ChannelU8) {
                        expectChannel(s, *it, [&](size_t i) {
                            auto q = [](double v) { return unsigned(std::lround(v * 255)); };
                            return historyColour8(op, q(x1[i]), q(a1[i]), q(x2[i]), q(a2[i]),
                                                  unsigned(std::lround(cov[i] * 65535))) / 255.0;
                        }, 1e-9, "history 8-bit");
                    } else {
                        expectChannel(s, *it, [&](size_t i) {
                            const double w = cov[i] * op;
                            // With x1 = 0.2, a1 = 0.5, x2 = 0.8, a2 = 1 and w = 0.5, A is 0.75 and
                            // the colour is (0.05 + 0.4) / 0.75 = 0.6. A is at least about 0.25
                            // with the alphas Scene paints, so the division is defined.
                            const double A = a1[i] * (1 - w) + a2[i] * w;
                            return (x1[i] * a1[i] * (1 - w) + x2[i] * a2[i] * w) / A;
                        }, 6.0 / 65535, "history");
                    }
                }
                expectChannel(s, ChannelIds::Alpha, [&](size_t i) { return a1[i] + (a2[i] - a1[i]) * cov[i] * op; },
                              s.tol(), "history alpha");
            }
}

// Here the source is laid over the snapshot with the mask m = source alpha * coverage * opacity,
// so alpha can only grow, whereas history mode can also lower it.
TEST_P(BrushSourceTypes, CloneModeLaysSourceOverSnapshot)
{
    for (bool sourceHasAlpha : {false, true})
        for (float op : {1.0f, 0.5f}) {
            Scene s(GetParam(), kRGBA, sourceHasAlpha ? kRGBA : kRGB);
            s.state.taskKind = eTaskClonePen;
            DataChannel mask(kSize, GetParam());
            // 0.9 is a marker that tells mask pixels that were written from those left alone.
            paint(mask, [](int, int) { return 0.9; });
            s.state.sourceMask = &mask;
            ASSERT_TRUE(s.apply(kRect, op));
            const std::vector<double> cov = unit(s.coverage), a1 = unit(*s.snapshot.channel(ChannelIds::Alpha));
            const std::vector<double> sa =
                sourceHasAlpha ? unit(*s.source.channel(ChannelIds::Alpha)) : std::vector<double>(cov.size(), 1.0);
            // The effective mask lands in sourceMask inside the rectangle only.
            const std::vector<double> e = unit(mask);
            for (int y = 0; y < kSize.height; ++y)
                for (int x = 0; x < kSize.width; ++x) {
                    const size_t i = size_t(y) * kSize.width + x;
                    // The mask is rewritten only when the source has alpha, and only inside kRect.
                    // Opacity is not part of the stored value: it has to be sa * cov for opacity
                    // 0.5 just as for 1.
                    const double want = (!sourceHasAlpha || !kRect.contains(x, y)) ? 0.9 : sa[i] * cov[i];
                    ASSERT_NEAR(e[i], want, s.tol() + (GetParam() == ChannelU8 ? 0 : 1e-5)) << x << ", " << y;
                }
            // The expected values are computed without intermediate rounding, so two 8-bit steps
            // are allowed for the layer instead of the one in tol().
            const double tol = GetParam() == ChannelU8 ? 2.01 / 255 : 6.0 / 65535;
            for (ChannelIdIterator it(kRGB); !it.atEnd(); ++it) {
                const std::vector<double> x1 = unit(*s.snapshot.channel(*it)), x2 = unit(*s.source.channel(*it));
                expectChannel(s, *it, [&](size_t i) {
                    const double m = sa[i] * cov[i] * op;
                    // The union of both coverages. With a1 = 0.5 and m = 0.2 it is 0.6, and
                    // colours 0.3 and 0.9 give (0.12 + 0.18) / 0.6 = 0.5. It cannot fall below a1,
                    // so it is not 0 here.
                    const double outA = a1[i] + m - a1[i] * m;
                    return (x1[i] * a1[i] * (1 - m) + x2[i] * m) / outA;
                }, tol, "clone colour");
            }
            expectChannel(s, ChannelIds::Alpha, [&](size_t i) {
                const double m = sa[i] * cov[i] * op;
                return a1[i] + m - a1[i] * m;
            }, tol, "clone alpha");
        }
}

// A pixel's result depends on its own samples only: wherever the same snapshot, source and
// coverage values meet (at tile borders, in a run's tail or inside it, under an odd clone
// offset), every path stores the same bytes.
TEST_P(BrushSourceTypes, SameSamplesGiveTheSameResultAnywhere)
{
    struct Path
    {
        const char* name;
        int task;
        unsigned layerIds, sourceIds;
    };
    const Path paths[] = {{"opaque", eTaskClonePen, kRGB, kRGB},
                          {"history", eTaskHistoryPen, kRGBA, kRGBA},
                          {"clone", eTaskClonePen, kRGBA, kRGBA},
                          {"clone, opaque source", eTaskClonePen, kRGBA, kRGB}};
    // Only a few different values are used, so the same combination turns up at many positions.
    // Alpha 0 is included, which the formula tests above avoid.
    const double colours[] = {0.0, 0.3, 0.5, 1.0}, alphas[] = {0.0, 0.5, 1.0};
    // The second value is the smallest non-zero 16-bit coverage, and the third is stored as 32768,
    // just above half.
    const double covers[] = {0.0, 1.0 / 65535, 0.5000076, 1.0};
    // A repeatable hash of position and salt, reduced to 0..n-1. The salt gives the planes
    // separate patterns: the id for the snapshot, id + 20 for the source and 99 for the coverage.
    // The unsigned arithmetic is meant to wrap.
    const auto pick = [](int x, int y, int salt, int n) {
        unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(salt) * 83492791u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return h % unsigned(n);
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        Scene s(GetParam(), path.layerIds, path.sourceIds);
        for (ChannelIdIterator it(path.layerIds); !it.atEnd(); ++it) {
            const int id = *it;
            paint(*s.snapshot.channelRW(id), [&](int x, int y) {
                return id == ChannelIds::Alpha ? alphas[pick(x, y, id, 3)] : colours[pick(x, y, id, 4)];
            });
        }
        for (ChannelIdIterator it(path.sourceIds); !it.atEnd(); ++it) {
            const int id = *it;
            paint(*s.source.channelRW(id), [&](int x, int y) {
                return id == ChannelIds::Alpha ? alphas[pick(x, y, id + 20, 3)] : colours[pick(x, y, id + 20, 4)];
            });
        }
        paint(s.coverage, [&](int x, int y) { return covers[pick(x, y, 99, 4)]; });
        s.state.taskKind = path.task;
        s.state.sourceAnchor = IPoint(40, 9);
        s.state.destAnchor = IPoint(3, 4); // the source is read at q + (37, 5)
        DataChannel mask(kSize, GetParam());
        paint(mask, [](int, int) { return 1.0; });
        s.state.sourceMask = &mask;
        // The whole plane is composited rather than kRect, so that pixels on its borders are
        // compared as well.
        const IRect all(0, 0, kSize.width, kSize.height);
        ASSERT_TRUE(s.apply(all, 0.7f));
        // With these anchors the clone paths get (3 - 40, 4 - 9) = (-37, -5), and the history path
        // gets (0, 0). Taking the offset from the function lets one loop serve all paths.
        const IPoint d = brushSourceOffset(s.state);
        const bool layerAlpha = path.layerIds & bit(ChannelIds::Alpha), sourceAlpha = path.sourceIds & bit(ChannelIds::Alpha);
        const std::vector<unsigned char> cov = raw(s.coverage);
        // Without an alpha channel the coverage bytes only fill the variable. They do not enter
        // the key, because put() is then called with size 0.
        const std::vector<unsigned char> a1 = layerAlpha ? raw(*s.snapshot.channel(ChannelIds::Alpha)) : cov;
        const std::vector<unsigned char> a2 = sourceAlpha ? raw(*s.source.channel(ChannelIds::Alpha)) : cov;
        const size_t es = size_t(s.snapshot.channel(ChannelIds::Red)->elementSize());
        for (ChannelIdIterator it(path.layerIds); !it.atEnd(); ++it) {
            const std::vector<unsigned char> x1 = raw(*s.snapshot.channel(*it)), out = raw(*s.layer.channel(*it));
            // The source has no alpha in the last path, so zeros take its place. Being the same
            // everywhere, they do not split the keys.
            const std::vector<unsigned char> x2 =
                s.source.channel(*it) ? raw(*s.source.channel(*it)) : std::vector<unsigned char>(x1.size());
            std::map<std::vector<unsigned char>, std::vector<unsigned char>> seen;
            for (int y = 0; y < kSize.height; ++y)
                for (int x = 0; x < kSize.width; ++x) {
                    // Subtracting the negative offset gives x + 37 and y + 5 for clones. Pixels
                    // whose source sample falls outside the plane are left out, as they have no
                    // source value to put in the key.
                    const int sx = x - d.x, sy = y - d.y;
                    if (sx < 0 || sy < 0 || sx >= kSize.width || sy >= kSize.height)
                        continue;
                    const size_t i = size_t(y) * kSize.width + x, j = size_t(sy) * kSize.width + sx;
                    std::vector<unsigned char> key;
                    // Appends one sample's bytes to the key. The sizes are fixed within one path,
                    // so equal keys mean equal inputs.
                    const auto put = [&](const std::vector<unsigned char>& v, size_t at, size_t size) {
                        key.insert(key.end(), v.begin() + long(at * size), v.begin() + long((at + 1) * size));
                    };
                    put(x1, i, es);
                    put(a1, layerAlpha ? i : 0, layerAlpha ? es : 0);
                    put(x2, j, es);
                    put(a2, sourceAlpha ? j : 0, sourceAlpha ? es : 0);
                    put(cov, i, 2);
                    const std::vector<unsigned char> result(out.begin() + long(i * es), out.begin() + long((i + 1) * es));
                    // emplace keeps the entry already there, so found.first->second is the result
                    // first seen for these inputs. A new key is compared with itself and passes.
                    const auto found = seen.emplace(key, result);
                    ASSERT_EQ(found.first->second, result)
                        << "channel " << *it << " at (" << x << ", " << y << ") type " << GetParam();
                }
            EXPECT_GE(seen.size(), 12u); // an alpha against no source alpha: three alphas by four coverages
        }
    }
}

// Runs every TEST_P of this suite once for each of the three sample types.
INSTANTIATE_TEST_SUITE_P(SampleTypes, BrushSourceTypes, ::testing::Values(ChannelU8, ChannelU16, ChannelF32));

// The offset is destination anchor minus source anchor, here (10 - 100, 20 - 50) = (-90, -30). It
// is expected for eTaskClonePen and eTaskMorvanePen only, and a scale, a flip or Ctrl turns it
// off.
TEST(BrushSource, OffsetOnlyForUntransformedClones)
{
    BrushSourceState st;
    st.sourceAnchor = IPoint(100, 50);
    st.destAnchor = IPoint(10, 20);
    for (int kind : {eTaskHistoryPen, eTaskClonePen, eTaskMorvanePen, eTaskMorvaneRun}) {
        st.taskKind = kind;
        const IPoint o = brushSourceOffset(st);
        const bool clone = kind == eTaskClonePen || kind == eTaskMorvanePen;
        EXPECT_EQ(o.x, clone ? -90 : 0) << kind;
        EXPECT_EQ(o.y, clone ? -30 : 0) << kind;
        EXPECT_EQ(brushHistoryMode(st), kind == eTaskHistoryPen);
    }
    st.taskKind = eTaskClonePen;
    st.cloneScale = 1.5f;
    EXPECT_EQ(brushSourceOffset(st).x, 0);
    // The scale is put back before the flip is tried, and the flip before Ctrl, so that each
    // condition has to cancel the offset by itself.
    st.cloneScale = 1.0f;
    st.flipFlags = 2;
    EXPECT_EQ(brushSourceOffset(st).x, 0);
    st.flipFlags = 0;
    st.ctrlHeld = true;
    EXPECT_EQ(brushSourceOffset(st).x, 0);
    EXPECT_TRUE(brushHistoryMode(st));
}

TEST(BrushSource, CloneReadsTheSourceAtTheAnchorOffset)
{
    Scene s(ChannelU8, kRGB, kRGB);
    s.state.taskKind = eTaskClonePen;
    s.state.sourceAnchor = IPoint(100, 50);
    s.state.destAnchor = IPoint(10, 20);
    // Full coverage with opacity 1 makes the layer a plain copy of the source, so a wrong offset
    // appears directly as a wrong sample.
    s.coverage.fillRectMax(s.coverage.rect());
    ASSERT_TRUE(s.apply(kRect, 1.0f));
    const std::vector<double> got = unit(*s.layer.channel(ChannelIds::Red));
    const std::vector<double> src = unit(*s.source.channel(ChannelIds::Red));
    // One pixel worked out by hand: (30, 40) minus the offset (-90, -30) is source pixel (120,
    // 70).
    EXPECT_EQ(got[size_t(40) * kSize.width + 30], src[size_t(70) * kSize.width + 120]);
    for (int y = kRect.top; y < kRect.bottom; ++y)
        for (int x = kRect.left; x < kRect.right; ++x) {
            // From x = 60 or y = 80 on, the source position leaves the 150 x 110 plane, so the
            // loop covers both outcomes.
            const int sx = x + 90, sy = y + 30;
            // Where the shifted source lies outside its plane the layer is left as it was.
            const double want = (sx < kSize.width && sy < kSize.height) ? src[size_t(sy) * kSize.width + sx] : stale(ChannelU8);
            ASSERT_NEAR(got[size_t(y) * kSize.width + x], want, 1e-9) << x << ", " << y;
        }
}

// With transparency the source's alpha, too, is read at the clone offset for the effective mask.
TEST(BrushSource, CloneOffsetAlsoMovesTheSourceAlpha)
{
    Scene s(ChannelU8, kRGBA, kRGBA);
    s.state.taskKind = eTaskMorvanePen;
    s.state.sourceAnchor = IPoint(100, 50);
    s.state.destAnchor = IPoint(10, 20);
    DataChannel mask(kSize, ChannelU8);
    s.state.sourceMask = &mask;
    s.coverage.fillRectMax(s.coverage.rect());
    ASSERT_TRUE(s.apply(kRect, 1.0f));
    const std::vector<double> e = unit(mask), sa = unit(*s.source.channel(ChannelIds::Alpha));
    const std::vector<double> a1 = unit(*s.snapshot.channel(ChannelIds::Alpha));
    const std::vector<double> alpha = unit(*s.layer.channel(ChannelIds::Alpha));
    for (int y = kRect.top; y < kRect.bottom; ++y)
        for (int x = kRect.left; x < kRect.right; ++x) {
            const int sx = x + 90, sy = y + 30;
            // The mask was not given any content before the call, so it is checked only where a
            // source pixel exists.
            if (sx >= kSize.width || sy >= kSize.height)
                continue;
            const size_t i = size_t(y) * kSize.width + x, j = size_t(sy) * kSize.width + sx;
            // With full coverage the effective mask is the shifted source alpha itself, so it has
            // to match exactly.
            ASSERT_NEAR(e[i], sa[j], 1e-9) << x << ", " << y;
            ASSERT_NEAR(alpha[i], a1[i] + sa[j] - a1[i] * sa[j], 2.01 / 255) << x << ", " << y;
        }
}

TEST(BrushSource, LockedTransparencyStaysUnchanged)
{
    // A transparency-only layer: without the lock it is composited like any channel.
    for (bool locked : {false, true}) {
        Scene s(ChannelU8, bit(ChannelIds::Alpha), bit(ChannelIds::Alpha));
        s.state.taskKind = eTaskHistoryPen;
        s.state.layerLocks = locked ? LayerLockTransparency : 0;
        ASSERT_FALSE(s.state.layerHasTransparency);
        ASSERT_TRUE(s.apply(kRect, 1.0f));
        const std::vector<double> a = unit(*s.snapshot.channel(ChannelIds::Alpha)), b = unit(*s.source.channel(ChannelIds::Alpha));
        const std::vector<double> cov = unit(s.coverage);
        // While locked, even pixels inside the rectangle must keep their old value. Without the
        // lock the opaque mixing formula applies to alpha.
        expectChannel(s, ChannelIds::Alpha, [&](size_t i) { return locked ? stale(ChannelU8) : a[i] + (b[i] - a[i]) * cov[i]; },
                      locked ? 1e-9 : s.tol(), "alpha-only");
    }
    // With colours, in both transparency paths.
    for (int kind : {eTaskHistoryPen, eTaskClonePen}) {
        Scene s(ChannelU16, kRGBA, kRGBA);
        s.state.taskKind = kind;
        s.state.layerLocks = LayerLockTransparency | 1;
        ASSERT_TRUE(s.apply(kRect, 1.0f));
        expectChannel(s, ChannelIds::Alpha, [](size_t) { return stale(ChannelU16); }, 1e-9, "locked alpha");
        // The colours are still written (full coverage at x = 60).
        EXPECT_GT(std::fabs(unit(*s.layer.channel(ChannelIds::Red))[size_t(10) * kSize.width + 60] - stale(ChannelU16)), 0.05);
    }
}

// A step that applies returns true, empties the dirty list and reports the rectangle it changed
// through the callback. For other tasks it returns false and leaves list and layer alone.
TEST(BrushSource, ApplyStepUsesTheOpacityOfTheTaskAndEmptiesTheList)
{
    struct Case { int kind; float brushOpacity; bool applies; bool takesSource; };
    // eTaskClonePen at opacity 0 still counts as applied but yields the snapshot. eTaskMorvanePen
    // at 0 and eTaskMorvaneRun at 0.25 yield the whole source, so brushOpacity must not weaken
    // those two.
    const Case cases[] = {{eTaskNone, 1.0f, false, false}, {eTaskStrokePen, 1.0f, false, false},
                          {eTaskHistoryPen, 1.0f, true, true}, {eTaskClonePen, 0.0f, true, false},
                          {eTaskMorvanePen, 0.0f, true, true}, {eTaskMorvaneRun, 0.25f, true, true}};
    for (const Case& c : cases) {
        Scene s(ChannelU8, kRGB, kRGB);
        s.state.taskKind = c.kind;
        s.coverage.fillRectMax(s.coverage.rect());
        RectRegion dirty;
        // The two rectangles touch only at a corner. Their bounding rectangle (0, 0, 128, 110)
        // therefore contains areas in neither, such as (0, 0) to (64, 64), and the step is
        // expected to composite those too.
        dirty.add(IRect(64, 0, 128, 64));
        dirty.add(IRect(0, 64, 64, 110));
        IRect shown;
        const bool done = applyBrushSourceStep(s.state, dirty, c.brushOpacity, s.coverage, s.snapshot, s.source,
                                               s.layer, [&](const IRect& r) { shown = r; });
        EXPECT_EQ(done, c.applies) << c.kind;
        // Tasks that do not apply keep their entries. In the repeated call at the end of the loop
        // they return false because of the task, and the others because the list is now empty.
        EXPECT_EQ(dirty.isEmpty(), c.applies) << c.kind;
        const std::vector<double> got = unit(*s.layer.channel(ChannelIds::Red));
        const std::vector<double> want = unit(*(c.takesSource ? s.source : s.snapshot).channel(ChannelIds::Red));
        for (int y = 0; y < kSize.height; ++y)
            for (int x = 0; x < kSize.width; ++x) {
                const size_t i = size_t(y) * kSize.width + x;
                const bool inside = c.applies && x < 128 && y < 110; // the bounding rectangle of the list
                ASSERT_NEAR(got[i], inside ? want[i] : stale(ChannelU8), 1e-9) << c.kind << " (" << x << ", " << y << ")";
            }
        if (c.applies) {
            EXPECT_EQ(shown, IRect(0, 0, 128, 110));
        }
        // Nothing to do with an empty list.
        EXPECT_FALSE(applyBrushSourceStep(s.state, dirty, 1.0f, s.coverage, s.snapshot, s.source, s.layer));
    }
}

TEST(BrushSource, BadInputIsRefusedOrSkippedWithoutHarm)
{
    // Coverage of a type no kernel takes: refused, layer untouched.
    for (int covType : {4, ChannelF64}) {
        Scene s(ChannelU8, kRGBA, kRGBA);
        s.state.taskKind = eTaskClonePen;
        const DataChannel badCoverage(kSize, covType);
        const auto before = raw(*s.layer.channel(ChannelIds::Red));
        EXPECT_FALSE(ApplyPenSource(s.state, kRect, badCoverage, 1.0f, s.snapshot, s.source, s.layer));
        EXPECT_EQ(raw(*s.layer.channel(ChannelIds::Red)), before);
    }
    // Transparency claimed but missing in the snapshot: refused.
    {
        Scene s(ChannelU8, kRGB, kRGB);
        // Overrides what Scene worked out, since planes made with kRGB have no alpha for the
        // transparency path to read.
        s.state.layerHasTransparency = true;
        s.state.taskKind = eTaskHistoryPen;
        const auto before = raw(*s.layer.channel(ChannelIds::Red));
        EXPECT_FALSE(s.apply(kRect, 1.0f));
        EXPECT_EQ(raw(*s.layer.channel(ChannelIds::Red)), before);
    }
    // An empty or outside rectangle does nothing.
    {
        Scene s(ChannelU8, kRGB, kRGB);
        s.state.taskKind = eTaskHistoryPen;
        const auto before = raw(*s.layer.channel(ChannelIds::Red));
        // Having nothing to composite counts as success. The first rectangle lies beyond the
        // plane, and the second has zero width because its left and right are both 10.
        EXPECT_TRUE(s.apply(IRect(500, 500, 600, 600), 1.0f));
        EXPECT_TRUE(s.apply(IRect(10, 10, 10, 40), 1.0f));
        EXPECT_EQ(raw(*s.layer.channel(ChannelIds::Red)), before);
    }
    // A channel the source lacks is skipped, the others are done; a NaN opacity does not fault.
    {
        Scene s(ChannelU8, kRGB, bit(ChannelIds::Red) | bit(ChannelIds::Green));
        s.state.taskKind = eTaskHistoryPen;
        s.coverage.fillRectMax(s.coverage.rect());
        EXPECT_TRUE(s.apply(kRect, 1.0f));
        expectChannel(s, ChannelIds::Blue, [](size_t) { return stale(ChannelU8); }, 1e-9, "missing source channel");
        const std::vector<double> src = unit(*s.source.channel(ChannelIds::Green));
        expectChannel(s, ChannelIds::Green, [&](size_t i) { return src[i]; }, 1e-9, "present channel");
        // Only the return value is checked, so no particular pixels are promised for a NaN
        // opacity.
        EXPECT_TRUE(s.apply(kRect, std::nanf("")));
    }
    // A colour of another type than the snapshot's alpha has no kernel: skipped, no fatal end.
    for (int kind : {eTaskHistoryPen, eTaskClonePen}) {
        Scene s(ChannelU8, kRGBA, kRGBA);
        s.state.taskKind = kind;
        // The old channel is removed first, so that the id can be added again with 16-bit samples
        // beside the 8-bit alpha. The call still returns true, because only this channel is
        // skipped.
        s.snapshot.removeChannel(ChannelIds::Red);
        s.snapshot.addChannel(ChannelIds::Red, ChannelU16);
        EXPECT_TRUE(s.apply(kRect, 1.0f));
        expectChannel(s, ChannelIds::Red, [](size_t) { return stale(ChannelU8); }, 1e-9, "mixed types");
    }
    // A sourceMask too small for the rectangle is left alone; a scratch mask takes its place.
    {
        // Both scenes start with identical samples and differ only in the mask they are given, so
        // ref shows what the layer should be when the mask fits.
        Scene ref(ChannelU8, kRGBA, kRGBA), s(ChannelU8, kRGBA, kRGBA);
        ref.state.taskKind = s.state.taskKind = eTaskClonePen;
        // The small mask ends at 16 x 16 while kRect reaches to x = 141, so writing the effective
        // mask into it would run past its end.
        DataChannel small(ISize(16, 16), ChannelU8), fits(kSize, ChannelU8);
        paint(small, [](int, int) { return 0.5; });
        const auto smallBefore = raw(small);
        s.state.sourceMask = &small;
        ref.state.sourceMask = &fits;
        ASSERT_TRUE(s.apply(kRect, 0.8f));
        ASSERT_TRUE(ref.apply(kRect, 0.8f));
        EXPECT_EQ(raw(small), smallBefore);
        for (int id : {ChannelIds::Red, ChannelIds::Alpha})
            EXPECT_EQ(raw(*s.layer.channel(id)), raw(*ref.layer.channel(id))) << id;
    }
}

} // namespace
