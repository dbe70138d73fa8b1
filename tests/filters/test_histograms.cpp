// Histograms of planes against numpy's on the same samples (8-bit, 16-bit, float; with and
// without the transparency as mask; uniform tiles), the luminosity and composite records, the
// bin rules at their edges, and the summaries and resampling of a record.

#include "engine_test_support.h"

#include "filters/adjustments/stats/HistogramData.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <map>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace EngineTest;

namespace {

// A Python with numpy: the system's first (a user's Python may lack it).
QString numpyPython()
{
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        const QString path = candidate.startsWith('/') ? candidate : QStandardPaths::findExecutable(candidate);
        if (path.isEmpty() || !QFile::exists(path))
            continue;
        QProcess p;
        p.start(path, {"-c", "import numpy"});
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return path;
    }
    return {};
}

// numpy's histograms of the channel files: per line "id c0 .. c255". Luminosity of 2, 3, 4 (or
// the complements of 5, 6, 7) as id 25; CMYK channels counted as complements in that pass.
const char* kScript = R"(
import sys, numpy as np
kind, masked, cmyk = sys.argv[1], sys.argv[2] == '1', sys.argv[3] == '1'
dt = {'u8': np.uint8, 'u16': np.uint16, 'f32': np.float32, 'f64': np.float64}[kind]
def load(i): return np.fromfile(sys.argv[4] + '/%d.raw' % i, dtype=dt)
def bins(v):
    if kind == 'u8': b = v.astype(np.int64)
    elif kind == 'u16': b = v.astype(np.int64) * 255 // 65535
    else:
        v = v[~np.isnan(v)]
        b = np.clip(np.trunc(v * dt(255)), 0, 255).astype(np.int64)
    return np.bincount(b, minlength=256)
def comp(v): return (dt(1) - v) if kind[0] == 'f' else (np.iinfo(dt).max - v.astype(np.int64)).astype(dt)
ids = [int(a) for a in sys.argv[5:]]
keep = load(13) != 0 if masked else None
def sel(v): return v if keep is None else v[keep]
colour = {}
for i in ids:
    v = load(i)
    if cmyk: v = comp(v)
    colour[i] = v
    print(i, ' '.join(map(str, bins(sel(v)))))
r, g, b = (colour[ids[0]], colour[ids[1]], colour[ids[2]])
if kind[0] == 'f': y = (r * dt(299) + g * dt(587) + b * dt(114)) / dt(1000)
else: y = (r.astype(np.int64) * 299 + g.astype(np.int64) * 587 + b.astype(np.int64) * 114) // 1000
print(25, ' '.join(map(str, bins(sel(y.astype(dt) if kind[0] != 'f' else y)))))
)";

std::map<int, std::vector<int32_t>> numpyHistograms(const QString& python, const PixelPlane& plane, bool masked,
                                                    bool cmyk, const std::vector<int>& ids)
{
    QTemporaryDir dir;
    const int type = plane.channelType(0);
    for (int id : std::vector<int>{ids[0], ids[1], ids[2], ids.size() > 3 ? ids[3] : ids[0], 13}) {
        const auto s = samplesOf(plane, ChannelId(id));
        QByteArray raw;
        for (double v : s) {
            if (type == ChannelU8) {
                raw.append(char(uint8_t(v)));
            } else if (type == ChannelU16) {
                const uint16_t w = uint16_t(v);
                raw.append(reinterpret_cast<const char*>(&w), 2);
            } else if (type == ChannelF64) {
                raw.append(reinterpret_cast<const char*>(&v), 8);
            } else {
                const float f = float(v);
                raw.append(reinterpret_cast<const char*>(&f), 4);
            }
        }
        QFile f(dir.filePath(QStringLiteral("%1.raw").arg(id)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(raw);
    }
    QStringList args = {"-c", kScript, type == ChannelU8 ? "u8" : type == ChannelU16 ? "u16" : type == ChannelF64 ? "f64" : "f32",
                        masked ? "1" : "0", cmyk ? "1" : "0", dir.path()};
    for (int id : ids)
        args << QString::number(id);
    QProcess p;
    p.start(python, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    std::map<int, std::vector<int32_t>> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 257)
            continue;
        std::vector<int32_t>& h = out[words[0].toInt()];
        for (int i = 1; i < 257; ++i)
            h.push_back(words[i].toInt());
    }
    EXPECT_FALSE(out.empty()) << p.readAllStandardError().toStdString();
    return out;
}

constexpr int W = 150, H = 70;

bool isFloat(int type)
{
    return type == ChannelF32 || type == ChannelF64;
}

// Random samples with a uniform tile, a transparency that is zero in places (and uniformly zero
// and uniformly opaque over whole tiles); floats a little beyond 0..1 and a NaN.
PixelPlane statisticsPlane(unsigned colours, int type)
{
    return planeOf(colours | (1u << 13), type, W, H, [type](ChannelId id, int x, int y) {
        const double top = topOf(type);
        if (id == 13)
            return x < 64 ? ((x * 7 + y * 3) % 5 ? top : 0) : (x < 128 ? (y < 64 ? 0 : top) : top / 3);
        // Uniform data tiles: under an all-zero mask tile and under a mixed one.
        if ((x >= 64 && x < 128 && y < 64) || (x < 64 && y >= 64))
            return isFloat(type) ? std::fmod(0.25 + 0.1 * id, 1.0) : std::floor(std::fmod(0.25 + 0.1 * id, 1.0) * top);
        uint64_t z = uint64_t(x) * 2654435761u ^ (uint64_t(y) << 20) ^ (uint64_t(id) << 40);
        z = (z ^ (z >> 29)) * 0xBF58476D1CE4E5B9ull;
        z ^= z >> 32;
        const double u = double(z % 100000) / 99999;
        if (!isFloat(type))
            return std::floor(u * top);
        // Samples no bin holds: a NaN, and infinities that go to the end bins.
        if (x == 3 && y == 5)
            return std::nan("");
        if (x == 5 + int(id) && y == 3)
            return id % 2 ? HUGE_VAL : -HUGE_VAL;
        return u * 1.02 - 0.01;
    });
}

} // namespace

TEST(Histograms, EqualNumpyOnTheSamePlanes)
{
    const QString python = numpyPython();
    if (python.isEmpty())
        GTEST_SKIP() << "numpy is not installed (scripts/install-deps)";
    for (int type : {ChannelU8, ChannelU16, ChannelF32, ChannelF64})
        for (bool cmyk : {false, true})
            for (bool masked : {false, true}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " cmyk " << cmyk << " masked " << masked);
                const unsigned colours = cmyk ? 0x1E0u : 0x1Cu;
                PixelPlane plane = statisticsPlane(colours, type);
                if (!masked)
                    plane.removeChannel(ChannelId(13));
                const std::vector<int> ids = cmyk ? std::vector<int>{5, 6, 7, 8} : std::vector<int>{2, 3, 4};
                PixelPlane forNumpy = statisticsPlane(colours, type);
                auto want = numpyHistograms(python, forNumpy, masked, cmyk, ids);
                // The combined pass (with 25) and the individual one (with 24): individual
                // channels are not complemented.
                HistogramData combined;
                combined.setChannels(colours | (1u << 25));
                combined.update(plane);
                ASSERT_EQ(combined.count(), int(ids.size()) + 1);
                for (int i = 0; i < combined.count(); ++i) {
                    const ChannelHistogram& h = combined.histogram(i);
                    EXPECT_EQ(h.counts, want[h.channel]) << "channel " << h.channel;
                }
                if (!cmyk) {
                    HistogramData single;
                    single.setChannels(colours | (1u << 24));
                    single.update(plane);
                    ASSERT_EQ(single.count(), 4);
                    std::vector<int32_t> sum(256, 0);
                    for (int i = 0; i < 3; ++i) {
                        EXPECT_EQ(single.histogram(i).counts, want[ids[size_t(i)]]);
                        for (int b = 0; b < 256; ++b)
                            sum[size_t(b)] += want[ids[size_t(i)]][size_t(b)];
                    }
                    EXPECT_EQ(single.histogram(3).channel, 24);
                    EXPECT_EQ(single.histogram(3).counts, sum);
                }
            }
}

TEST(Histograms, RequestsAndBinEdges)
{
    const struct
    {
        unsigned requested, kept;
        std::vector<int> order;
    } requests[] = {
        {0x1Cu | (1u << 24), 0x1Cu | (1u << 24), {2, 3, 4, 24}},
        {0x1Cu | (1u << 25), 0x1Cu | (1u << 25), {2, 3, 4, 25}},
        {0xE00u | (1u << 25), 0xE00u, {9, 10, 11}},
        {0x2u | (1u << 25), 0x2u, {1}},
        {1u << 25, 1u << 25, {25}},
        {0x1Cu | (1u << 13) | (1u << 24) | (1u << 25), 0x1Cu | (1u << 13) | (1u << 24) | (1u << 25), {2, 3, 4, 13, 25, 24}},
    };
    for (const auto& r : requests) {
        HistogramData d;
        d.setChannels(r.requested);
        EXPECT_EQ(d.channels(), r.kept);
        PixelPlane any = planeOf((r.kept & 0x1FFEu) | (1u << 13), ChannelU8, 3, 2,
                                 [](ChannelId id, int x, int) { return id == 13 ? 255 : x * 100; });
        d.update(any);
        std::vector<int> order;
        for (int i = 0; i < d.count(); ++i)
            order.push_back(d.histogram(i).channel);
        EXPECT_EQ(order, r.order) << r.requested;
    }
    // Transparency counted alone, and the composite beside a combined pass leaves it out.
    PixelPlane rgba = planeOf(0x1Cu | (1u << 13), ChannelU8, 4, 1, [](ChannelId id, int x, int) {
        return id == 13 ? x * 80 : (id == 2 ? 255 : 0);
    });
    HistogramData all;
    all.setChannels(0x1Cu | (1u << 13) | (1u << 24) | (1u << 25));
    all.update(rgba);
    const ChannelHistogram& composite = all.histogram(5);
    ASSERT_EQ(composite.channel, 24);
    EXPECT_EQ(composite.total(), 3 * 3); // three opaque pixels in three channels
    EXPECT_EQ(all.histogram(4).counts[76], 3); // (255, 0, 0) has luminosity 76
    EXPECT_EQ(all.histogram(3).total(), 4);    // transparency without mask
    // Bins at their edges.
    const struct
    {
        int type;
        double value;
        int bin;
    } edges[] = {{ChannelU16, 65535, 255}, {ChannelU16, 257, 1}, {ChannelU16, 256, 0}, {ChannelF32, 1.0, 255},
                 {ChannelF32, 0.999, 254}, {ChannelF32, 7.0, 255}, {ChannelF32, -3.0, 0}};
    for (const auto& e : edges) {
        PixelPlane grey = planeOf(0x2u, e.type, 1, 1, [&](ChannelId, int, int) { return e.value; });
        HistogramData d;
        d.setChannels(0x2u);
        d.update(grey);
        EXPECT_EQ(d.histogram(0).counts[size_t(e.bin)], 1) << e.value;
    }
    // A float mask of -0.0 lets nothing through, a NaN does.
    for (const auto& [maskValue, counted] : {std::pair<double, int>{-0.0, 0}, {std::nan(""), 1}}) {
        const double m = maskValue;
        PixelPlane grey = planeOf(0x2u | (1u << 13), ChannelF32, 1, 1, [m](ChannelId id, int, int) { return id == 13 ? m : 0.5; });
        HistogramData d;
        d.setChannels(0x2u);
        d.update(grey);
        EXPECT_EQ(d.histogram(0).total(), counted);
    }
}

TEST(Histograms, SummariesAndResampling)
{
    ChannelHistogram one;
    one.counts.assign(256, 0);
    one.counts[17] = 1000;
    EXPECT_EQ(one.displayMaximum(), 1000);
    EXPECT_EQ(one.meanCount(), 1000);
    ChannelHistogram many;
    many.counts.assign(256, 10);
    many.counts[0] = 10000;
    EXPECT_EQ(many.total(), 12550);
    EXPECT_EQ(many.meanCount(), 49);
    EXPECT_EQ(many.displayMaximum(), 196);
    // Counts of a huge image: the total stops at the largest 32-bit value instead of wrapping.
    ChannelHistogram huge;
    huge.counts.assign(256, 0);
    huge.counts[3] = huge.counts[200] = 2000000000;
    EXPECT_EQ(huge.total(), 2147483647);
    EXPECT_EQ(huge.meanCount(), 1073741823);
    EXPECT_EQ(huge.displayMax(), 2000000000);
    ChannelHistogram ramp;
    for (int i = 0; i < 256; ++i)
        ramp.counts.push_back(i * 3 + 1);
    ChannelHistogram out;
    ramp.rebin(out, 256);
    EXPECT_EQ(out.counts, ramp.counts);
    ramp.rebin(out, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(out.counts[size_t(i)], ramp.counts[size_t(i / 2)]) << i;
    ramp.rebin(out, 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out.counts[size_t(i)], ramp.counts[size_t(2 * i)] + ramp.counts[size_t(2 * i + 1)]) << i;
}

namespace {

// Counts the steps and cancels at the given one.
class CancelAt : public ProgressData
{
public:
    explicit CancelAt(int at) : at_(at) {}
    void step() override
    {
        ProgressData::step();
        if (++steps == at_)
            setCanceled(true);
    }
    std::atomic<int> steps{0};

private:
    int at_;
};

} // namespace

TEST(Histograms, ProgressStepsPerTileAndCancel)
{
    PixelPlane plane = statisticsPlane(0x1Cu, ChannelU8);
    plane.removeChannel(ChannelId(13));
    // 150 x 70 is 3 x 2 tiles: one step per tile and counted channel, one walk for the combined pass.
    for (const auto& [request, steps] : {std::pair<unsigned, int>{0x1Cu | (1u << 24), 18}, {0x1Cu | (1u << 25), 6}}) {
        CancelAt never(-1);
        HistogramData d;
        d.setChannels(request);
        d.update(plane, &never);
        EXPECT_EQ(never.steps.load(), steps) << request;
        EXPECT_DOUBLE_EQ(never.value(), 1.0);
        EXPECT_EQ(d.histogram(0).total(), W * H);
    }
    // Cancelled at the first tile of green: red is whole, blue untouched, and the data stays dirty.
    CancelAt cancel(7);
    HistogramData d;
    d.setChannels(0x1Cu | (1u << 24));
    d.update(plane, &cancel);
    EXPECT_TRUE(cancel.IsCanceled());
    EXPECT_EQ(d.histogram(0).total(), W * H);
    EXPECT_LT(d.histogram(1).total(), W * H);
    EXPECT_EQ(d.histogram(2).total(), 0);
    EXPECT_EQ(d.histogram(3).total(), 0) << "no composite of partial counts";
    d.update(plane);
    HistogramData fresh;
    fresh.setChannels(0x1Cu | (1u << 24));
    fresh.update(plane);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d.histogram(i).counts, fresh.histogram(i).counts) << "recounted after the cancel: " << i;
}

// Planes of billions of pixels made of uniform tiles: a bin or the composite that would pass the
// largest 32-bit count stays there instead of wrapping. Oracle: min(w x h x channels, 2^31 - 1).
TEST(Histograms, CountsBeyond32BitsStayAtTheLargest)
{
    const struct
    {
        unsigned channels;
        int width, height;
    } cases[] = {
        {0x2u, 65536, 65536},        // 2^32 pixels: a plain wrap gives 0
        {0x2u, 65536, 32768},        // 2^31: a wrap gives a negative count
        {0x2u, 46341, 46341},        // just past 2^31 - 1, with clipped edge tiles
        {0x2u, 46340, 46340},        // just below: counted exactly
        {0x1Cu | (1u << 24), 32768, 32768}, // each 2^30, the sum of three passes 2^31
    };
    for (const auto& c : cases) {
        PixelPlane plane(c.channels & 0x1FFEu, ChannelType(ChannelU8), ISize(c.width, c.height));
        for (ChannelIdIterator it(c.channels & 0x1FFEu); !it.atEnd(); ++it)
            plane.channelRW(*it)->fillRectMax(IRect(0, 0, c.width, c.height));
        HistogramData d;
        d.setChannels(c.channels);
        d.update(plane);
        const int64_t pixels = int64_t(c.width) * c.height;
        for (int i = 0; i < d.count(); ++i) {
            const ChannelHistogram& h = d.histogram(i);
            const int64_t expected = h.channel == 24 ? 3 * pixels : pixels;
            const int32_t top = int32_t(std::min<int64_t>(expected, INT32_MAX));
            EXPECT_EQ(h.counts[255], top) << c.width << "x" << c.height << " channel " << h.channel;
            EXPECT_EQ(h.total(), top) << c.width << "x" << c.height << " channel " << h.channel;
            EXPECT_EQ(h.maxCount(), top);
        }
    }
}

// Squeezing the bins of a very large image adds several counts into one bin: the sum stops at
// the largest 32-bit count instead of wrapping to a negative bar. Oracle: the exact 64-bit sum of
// the source bins that fall on each destination bin, clamped to 2^31 - 1.
TEST(Histograms, NarrowedLargeCountsStayAtTheLargest)
{
    const struct
    {
        int32_t value;
        int bins; // destination bins; 256 is a multiple of each, so every source bin lands whole
    } cases[] = {
        {INT32_MAX, 128}, {INT32_MAX, 1}, {1 << 30, 64}, {1 << 29, 2}, {1 << 20, 16}, {INT32_MAX / 2 + 1, 128},
    };
    for (const auto& c : cases) {
        ChannelHistogram h;
        h.counts.assign(256, c.value);
        ChannelHistogram out;
        h.rebin(out, c.bins);
        ASSERT_EQ(int(out.counts.size()), c.bins);
        const int64_t each = int64_t(c.value) * (256 / c.bins);
        for (int i = 0; i < c.bins; ++i)
            ASSERT_EQ(out.counts[size_t(i)], int32_t(std::min<int64_t>(each, INT32_MAX)))
                << c.value << " onto " << c.bins << " bins, bin " << i;
        EXPECT_GE(out.displayMaximum(), 0);
    }
}
