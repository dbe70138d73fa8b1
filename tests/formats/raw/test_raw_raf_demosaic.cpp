// The demosaic of the staggered plane of rotated (45-degree) sensors, on mosaics written by the
// test from a Bayer sensor turned by 45 degrees: flat fields stay flat at every site, fields
// linear on the sensor come back exact away from the edges, nothing comes out negative, every
// row is reported once and a throw from the report stops it.

#include "formats/raw/detail/RafLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

using Orvex::Document::FileFormat::Raw::DemosaicRafImage;
using Orvex::Document::FileFormat::Raw::RafGeometry;

namespace {

// The staggered geometry of an RGGB sensor turned by 45 degrees: staggered site (y, x) is
// sensor site (row, column) = (shift + y - x / 2, y + (x + 1) / 2).
RafGeometry geometry(int width, int height, int shift)
{
    RafGeometry g;
    g.width = width;
    g.height = height;
    const int bayer[2][2] = {{0, 1}, {1, 2}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            g.cfa[size_t(y * 4 + x)] = uint8_t(bayer[(shift + y - x / 2) & 1][(y + (x + 1) / 2) & 1]);
    return g;
}

// Where a staggered site lies on the sensor, in photosite steps: even columns on one line of
// photosites, odd columns on the next.
std::array<double, 2> sensorPlace(int y, int x)
{
    return {double(x), double(2 * y + (x & 1))};
}

struct Mosaic
{
    RafGeometry g;
    std::vector<float> samples;
    std::vector<float> rgb;
};

Mosaic mosaicOf(int width, int height, int shift, const std::function<std::array<double, 3>(int, int)>& field)
{
    Mosaic m;
    m.g = geometry(width, height, shift);
    m.samples.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.samples[size_t(y) * size_t(width) + size_t(x)] = float(field(y, x)[size_t(m.g.ColorAt(x, y))]);
    m.rgb.assign(m.samples.size() * 3, -1.0f);
    DemosaicRafImage(width, height, m.g, m.samples.data(), m.rgb.data());
    return m;
}

struct SizeCase
{
    int width, height, shift;  // shift 0: odd columns green; 1: even columns green
};
const SizeCase kSizes[] = {{6, 6, 0}, {6, 6, 1}, {7, 9, 0}, {7, 9, 1}, {33, 20, 0}, {32, 21, 1}, {64, 48, 0}};

TEST(RafDemosaic, FlatFieldsStayFlatAtEverySite)
{
    const std::array<double, 3> colours[] = {{0.5, 0.5, 0.5}, {0.8, 0.3, 0.1}, {0.05, 0.6, 0.9}};
    for (const SizeCase& s : kSizes)
        for (const auto& c : colours) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " shift " << s.shift << " red " << c[0]);
            const Mosaic m = mosaicOf(s.width, s.height, s.shift, [&](int, int) { return c; });
            EXPECT_EQ(m.g.cfa[0] == 1, s.shift == 1);
            for (size_t i = 0; i < m.rgb.size(); ++i)
                ASSERT_NEAR(m.rgb[i], c[i % 3], 1e-5) << "site " << i / 3 << " channel " << i % 3;
        }
}

// A colour field linear on the sensor: every estimate is the mean of two partners placed
// symmetrically about the site, so away from the edges the result is the field itself.
TEST(RafDemosaic, LinearFieldsComeBackExactAwayFromTheEdges)
{
    const double slopes[3][2] = {{0.004, 0.002}, {-0.003, 0.005}, {0.001, -0.004}};
    for (const SizeCase& s : kSizes) {
        if (s.width < 20)
            continue;
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " shift " << s.shift);
        const auto field = [&](int y, int x) {
            const auto p = sensorPlace(y, x);
            std::array<double, 3> v{};
            for (int c = 0; c < 3; ++c)
                v[size_t(c)] = 0.5 + slopes[c][0] * p[0] + slopes[c][1] * p[1];
            return v;
        };
        const Mosaic m = mosaicOf(s.width, s.height, s.shift, field);
        for (int y = 3; y < s.height - 3; ++y)
            for (int x = 3; x < s.width - 3; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(m.rgb[(size_t(y) * size_t(s.width) + size_t(x)) * 3 + size_t(c)], field(y, x)[size_t(c)],
                                1e-4)
                        << "site " << x << "," << y << " channel " << c;
    }
}

// A sharp step of brightness along one diagonal of the sensor (colour differences constant):
// the direction along the step interpolates within one side of it and comes back exact, so
// the choice must take it at every site, along either diagonal.
TEST(RafDemosaic, StepsAlongEitherDiagonalAreFollowed)
{
    for (const int shift : {0, 1})
        for (const int diagonal : {1, 2})
            for (const int at : {-9, 13, 31}) {
                SCOPED_TRACE(testing::Message() << "shift " << shift << " diagonal " << diagonal << " at " << at);
                const int W = 40, H = 30;
                const auto field = [&](int y, int x) {
                    const auto p = sensorPlace(y, x);
                    const double across = diagonal == 1 ? p[0] - p[1] : p[0] + p[1];
                    const double l = across > at ? 0.7 : 0.2;
                    return std::array<double, 3>{l + 0.05, l, l - 0.03};
                };
                const Mosaic m = mosaicOf(W, H, shift, field);
                for (int y = 3; y < H - 3; ++y)
                    for (int x = 3; x < W - 3; ++x)
                        for (int c = 0; c < 3; ++c)
                            ASSERT_NEAR(m.rgb[(size_t(y) * W + size_t(x)) * 3 + size_t(c)], field(y, x)[size_t(c)], 1e-4)
                                << "site " << x << "," << y << " channel " << c;
            }
}

TEST(RafDemosaic, HardContrastNeverComesOutNegative)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 1);
    for (const SizeCase& s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " shift " << s.shift);
        std::vector<double> noise(size_t(s.width) * size_t(s.height));
        for (double& v : noise)
            v = pick(random) ? 1.0 : 0.0;
        const Mosaic m = mosaicOf(s.width, s.height, s.shift, [&](int y, int x) {
            const double v = noise[size_t(y) * size_t(s.width) + size_t(x)];
            return std::array<double, 3>{v, v, v};
        });
        bool clamped = false;
        for (float v : m.rgb) {
            ASSERT_GE(v, 0.0f);
            clamped = clamped || v == 0.0f;
        }
        EXPECT_TRUE(clamped);
        // own samples pass through
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                ASSERT_EQ(m.rgb[(size_t(y) * size_t(s.width) + size_t(x)) * 3 + m.g.ColorAt(x, y)],
                          m.samples[size_t(y) * size_t(s.width) + size_t(x)]);
    }
}

TEST(RafDemosaic, ReportsEachRowOnceAndStopsWhenTheReportThrows)
{
    const int W = 16, H = 12;
    const RafGeometry g = geometry(W, H, 0);
    std::vector<float> samples(size_t(W) * H, 0.25f), rgb(samples.size() * 3, -1.0f);
    int rows = 0;
    DemosaicRafImage(W, H, g, samples.data(), rgb.data(), [&] { ++rows; });
    EXPECT_EQ(rows, H);
    std::fill(rgb.begin(), rgb.end(), -1.0f);
    rows = 0;
    EXPECT_THROW(DemosaicRafImage(W, H, g, samples.data(), rgb.data(),
                                  [&] {
                                      if (++rows == 3)
                                          throw std::runtime_error("Canceled by user");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(rgb[size_t(2) * W * 3], 0.25f) << "the rows before the cancel are done";
    EXPECT_EQ(rgb[size_t(3) * W * 3], -1.0f) << "the rows after it are not";
}

// Planes too small to interpolate keep each site's own sample and nothing else.
TEST(RafDemosaic, TooSmallPlanesKeepTheirOwnSamples)
{
    for (const auto size : {std::array<int, 2>{5, 12}, std::array<int, 2>{12, 5}, std::array<int, 2>{1, 1}}) {
        const RafGeometry g = geometry(size[0], size[1], 1);
        std::vector<float> samples(size_t(size[0]) * size_t(size[1]), 0.75f), rgb(samples.size() * 3, -1.0f);
        DemosaicRafImage(size[0], size[1], g, samples.data(), rgb.data());
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(rgb[(size_t(y) * size_t(size[0]) + size_t(x)) * 3 + size_t(c)],
                              c == g.ColorAt(x, y) ? 0.75f : 0.0f);
    }
}

}  // namespace

namespace {

using Orvex::Document::FileFormat::Raw::RotateRafImage;

// The upright resampling keeps a flat colour flat (its weights sum to one), reports each
// upright row once, and stops when the report throws.
TEST(RafRotate, FlatStaysFlatAndEachUprightRowIsReported)
{
    RafGeometry g = geometry(40, 30, 0);
    g.uprightWidth = int(std::floor(40 * 0.70710677 + 0.5));
    g.uprightHeight = int(std::floor(30 * 1.4142135 + 0.5));
    std::vector<float> rgb(size_t(40) * 30 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = i % 3 == 0 ? 0.6f : i % 3 == 1 ? 0.4f : 0.1f;
    std::vector<float> out(size_t(g.uprightWidth) * size_t(g.uprightHeight) * 3, -1.0f);
    int rows = 0;
    RotateRafImage(g, rgb.data(), out.data(), [&] { ++rows; });
    EXPECT_EQ(rows, g.uprightHeight);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], i % 3 == 0 ? 0.6f : i % 3 == 1 ? 0.4f : 0.1f, 1e-5) << i;
    rows = 0;
    EXPECT_THROW(RotateRafImage(g, rgb.data(), out.data(),
                                [&] {
                                    if (++rows == 5)
                                        throw std::runtime_error("Canceled by user");
                                }),
                 std::runtime_error);
    EXPECT_EQ(rows, 5);
}

}  // namespace
