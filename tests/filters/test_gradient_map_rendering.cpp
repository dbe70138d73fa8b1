// The gradient maps' rendering routines: the solid map's stop lists merged and sampled against
// the easing formulas written here, the progress each routine books and its cancellation (the
// destination never written in part), the stop and table colours against the colour engine's
// own one-colour conversion, and the noise's gradient table against its seeding formula.

#include "cmm/manager/ColorExchange.h"
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/gradientmap/GradientMapPlane.h"
#include "filters/adjustments/gradientmap/NoiseGradient.h"
#include "filters/adjustments/gradientmap/NoiseGradientMap.h"
#include "filters/adjustments/gradientmap/SolidGradient.h"
#include "filters/adjustments/gradientmap/SolidGradientMap.h"
#include "foundation/ProgressData.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::GradientMap;
using Orvex::DataStorage::GradientData;
using Orvex::DataStorage::GradientStop;
using Orvex::DataStorage::PixelFormat;
using Orvex::DataStorage::PixelPlane;
using Orvex::DataStorage::ProgressData;

namespace {

constexpr int U8 = DataStorage::ChannelU8, F32 = DataStorage::ChannelF32;

// Counts the steps booked and cancels itself once it has seen a given number.
class CountingProgress : public ProgressData
{
public:
    explicit CountingProgress(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
    void step() override { step(1); }
    void step(int n) override
    {
        ProgressData::step(n);
        steps += n;
        if (cancelAfter_ >= 0 && steps >= cancelAfter_)
            Cancel();
    }
    int steps = 0;

private:
    int cancelAfter_;
};

// A 70 x 70 plane of the mask's model (more than one 64-row band) with a pattern and transparency.
PixelPlane patternPlane(unsigned mask)
{
    PixelPlane p(mask | 0x2000u, U8, ISize(70, 70));
    for (DataStorage::ChannelIdIterator it(mask | 0x2000u); !it.atEnd(); ++it) {
        std::vector<uint8_t> v(70 * 70);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = uint8_t((i * 7 + size_t(*it) * 31) % 256);
        DataStorage::setData(*p.channelRW(*it), p.rect(), v.data(), 70);
    }
    return p;
}

std::vector<uint8_t> bytesOf(const PixelPlane& p)
{
    std::vector<uint8_t> all;
    for (DataStorage::ChannelIdIterator it(p.channelMask(0x7FFFFFFEu)); !it.atEnd(); ++it) {
        std::vector<uint8_t> v(size_t(p.width()) * size_t(p.height()));
        DataStorage::getData(*p.channel(*it), p.rect(), v.data(), unsigned(p.width()));
        all.insert(all.end(), v.begin(), v.end());
    }
    return all;
}

GradientData blackToRed()
{
    GradientData g;
    g.stops[1].color = DataStorage::ColorExchange(QColor(255, 0, 0));
    g.stops[1].opacity = 40;
    return g;
}

double eased(double h, double s, bool odd)
{
    const double curve = 3 * h * h - 2 * h * h * h;
    return odd ? s * curve + (1 - s) * h : s * (2 * h - curve) + (1 - s) * h;
}

} // namespace

TEST(GradientMapRendering, StopsCompactAndSampleByTheFormulas)
{
    const struct
    {
        std::vector<float> positions;
        std::vector<float> keptPositions;
        std::vector<float> keptValues;
    } cases[] = {
        {{0, 0.5f, 0.5f}, {0, 0.5f}, {0, 2}},
        {{0, 0, 0.5f, 0.5f, 1}, {0, 0.5f, 0.5f, 1}, {1, 2, 3, 4}},
        {{0.3f}, {0.3f}, {0}},
        // Each is held against input stop 0 while only one is kept: 0.001 apart still merges.
        {{0, 0.0005f, 0.001f, 1}, {0.001f, 1}, {2, 3}},
    };
    for (const auto& c : cases) {
        const int n = int(c.positions.size());
        const size_t count = static_cast<size_t>(n);
        std::vector<float> values(count), mids(count, 0.33f);
        for (int i = 0; i < n; ++i)
            values[size_t(i)] = float(i);
        std::vector<float> outV(count), outP(count), outM(count);
        const int kept = compactStops(1, values.data(), c.positions.data(), mids.data(), n, outV.data(), outP.data(),
                                      outM.data());
        ASSERT_EQ(kept, int(c.keptPositions.size())) << n << " stops";
        EXPECT_EQ(std::vector<float>(outP.begin(), outP.begin() + kept), c.keptPositions);
        EXPECT_EQ(std::vector<float>(outV.begin(), outV.begin() + kept), c.keptValues);
    }
    // Three stops 0, 0.5, 1 of values 0, 1, 0: the second segment eases the other way.
    const float pos[3] = {0, 0.5f, 1}, val[3] = {0, 1, 0}, mid[3] = {0.4f, 0.6f, 0.33f};
    for (float s : {0.0f, 0.3f, 0.5f})
        for (float x = 0; x <= 1.0f; x += 0.0625f) {
            float got = -1;
            sampleGradient(x, pos, val, mid, 1, 3, &got, s);
            const bool odd = x <= 0.5f;
            const double t = odd ? x / 0.5 : (x - 0.5) / 0.5, m = odd ? 0.4 : 0.6;
            const double h = t <= m ? t / m * 0.5 : (t - m) / (1 - m) * 0.5 + 0.5;
            const double e = eased(h, s, odd);
            EXPECT_NEAR(got, odd ? e : 1 - e, 1e-6) << "x " << x << " s " << s;
        }
}

TEST(GradientMapRendering, ProgressBookedAndCancelWritesNothing)
{
    const GradientMapNoiseParams noise;
    GradientMapNoiseParams hsb;
    hsb.colorModel = 1;
    const struct
    {
        const char* name;
        unsigned mask;
        bool solid;
        const GradientMapNoiseParams* params;
        int steps, lastBooking;
    } cases[] = {
        {"solid RGB", 0x1Cu, true, nullptr, 34, 15},  {"solid grey", 0x2u, true, nullptr, 31, 25},
        {"noise RGB", 0x1Cu, false, &noise, 57, 20},  {"noise CMYK", 0x1E0u, false, &noise, 56, 35},
        {"noise grey HSB", 0x2u, false, &hsb, 49, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RectRegion area;
        area.add(IRect(0, 0, 70, 70));
        const auto run = [&](PixelPlane& p, ProgressData* progress) {
            if (c.solid) {
                applyGradientMapSolid(p, p, area, blackToRed(), 50, true, progress);
                return false;
            }
            return applyGradientMapNoise(p, p, *c.params, area, progress);
        };
        PixelPlane plain = patternPlane(c.mask), counted = patternPlane(c.mask);
        const std::vector<uint8_t> before = bytesOf(plain);
        EXPECT_FALSE(run(plain, nullptr));
        EXPECT_NE(bytesOf(plain), before) << "the case must change the pixels";
        CountingProgress progress;
        EXPECT_FALSE(run(counted, &progress));
        // The bookings and the one step that closes the apply's level.
        EXPECT_EQ(progress.steps, c.steps + 1);
        EXPECT_DOUBLE_EQ(progress.value(), 1.0);
        EXPECT_EQ(bytesOf(counted), bytesOf(plain));
        // Cancelled at the first, and at the last booking after the pass: nothing is written.
        for (int after : {1, c.steps - c.lastBooking}) {
            PixelPlane p = patternPlane(c.mask);
            CountingProgress cancelling(after);
            EXPECT_FALSE(run(p, &cancelling));
            EXPECT_TRUE(cancelling.IsCanceled());
            EXPECT_EQ(bytesOf(p), before) << "cancelled after " << after;
            EXPECT_EQ(cancelling.levelDepth(), 0);
        }
        PixelPlane early = patternPlane(c.mask);
        CountingProgress cancelled;
        cancelled.Cancel();
        EXPECT_EQ(run(early, &cancelled), !c.solid) << "only the noise map reports a cancel on entry";
        EXPECT_EQ(cancelled.steps, 0);
        EXPECT_EQ(bytesOf(early), before);
    }
}

TEST(GradientMapRendering, ColoursMatchTheColourEnginesOwnConversion)
{
    // The table converter against one ColorExchange per colour (the colour engine's own path).
    const float colours[][3] = {{0, 0, 0}, {1, 1, 1}, {0.2f, 0.7f, 0.4f}, {0.9f, 0.1f, 0.05f}, {0.5f, 0.5f, 0.5f}};
    for (unsigned from : {0x201Cu, 0x2E00u})
        for (Model to : {Model::Grey, Model::Rgb, Model::Cmyk, Model::Lab}) {
            const unsigned toMask = to == Model::Grey ? 0x2002u : to == Model::Rgb ? 0x201Cu
                                                              : to == Model::Cmyk ? 0x21E0u
                                                                                  : 0x2E00u;
            if (toMask == from)
                continue;
            const PlaneColourConverter converter(PixelFormat(from, DataStorage::ChannelType(F32)), to);
            for (const auto& c : colours) {
                const float px[4] = {c[0], c[1], c[2], 1};
                float got[4], want[5] = {0, 0, 0, 0, 0};
                converter.convert(px, got);
                DataStorage::ColorExchange(PixelFormat(from, DataStorage::ChannelType(F32)),
                                           CMM::cProfile::ptr_t(), px)
                    .convertTo(PixelFormat(toMask, DataStorage::ChannelType(F32)), CMM::cProfile::ptr_t(), want);
                const int n = colourCount(to);
                EXPECT_EQ(std::memcmp(got, want, sizeof(float) * size_t(n)), 0)
                    << std::hex << from << " to " << toMask << " " << c[0] << " " << c[1] << " " << c[2];
                if (to == Model::Grey) {
                    EXPECT_TRUE(got[1] == got[0] && got[2] == got[0]);
                }
            }
        }
}

TEST(GradientMapRendering, NoiseGradientsAreUnitVectorsOfTheSeedsDraws)
{
    // The seeding formula: three draws d mod 513 - 256 a gradient, divided by its length in
    // double precision; the noise at (0.5, 0.5, 0.5) of a lattice cell sums the eight corners.
    const uint32_t seed = 4242;
    uint32_t state = seed;
    const auto draw = [&state] {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFFu);
    };
    float g[256][3];
    int perm[512];
    for (int i = 0; i < 256; ++i) {
        perm[i] = i;
        double v[3], len = 0;
        for (double& x : v) {
            x = draw() % 513 - 256;
            len += x * x;
        }
        len = len == 0 ? 1 : std::sqrt(len);
        for (int k = 0; k < 3; ++k)
            g[i][k] = float(v[k] / len);
    }
    for (int i = 0; i < 256; ++i)
        std::swap(perm[i], perm[draw() % 256]);
    for (int i = 0; i < 256; ++i)
        perm[256 + i] = perm[i];
    Lcg random;
    cPerlinNoise noise;
    noise.Seed(random, seed);
    EXPECT_EQ(random.next(), draw()) << "exactly 1024 draws";
    for (int cell : {0, 3, 200}) {
        // At a cell's centre every blend weight is 1/2: the mean of the eight corner terms.
        double sum = 0;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 2; ++k) {
                    const int h = perm[((cell + k) & 255) + perm[((cell + j) & 255) + perm[(cell + i) & 255]]];
                    sum += g[h][0] * (0.5 - i) + g[h][1] * (0.5 - j) + g[h][2] * (0.5 - k);
                }
        const float c = float(cell) + 0.5f;
        EXPECT_NEAR(noise.Noise3(c, c, c), sum / 8, 1e-6) << cell;
    }
}
