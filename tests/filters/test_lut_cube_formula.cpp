// .cube files written here from the format's public definition (red varying fastest, sizes and
// ranges as keywords), read and applied to 8-bit, 16-bit and float planes, against the two
// interpolations computed independently: trilinear as the weighted sum of the eight corners,
// tetrahedral as the walk along the axes sorted by their fractions. Identity files give every
// integer sample back unchanged.

#include "engine_test_support.h"

#include "filters/adjustments/lut/LutApply.h"
#include "filters/adjustments/lut/LutFiles.h"
#include "filters/adjustments/lut/LutTable.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

using namespace Orvex;
using namespace Orvex::Document;

namespace {

using Rgb = std::array<double, 3>;
using NodeFn = std::function<Rgb(const Rgb&)>;

// A grid of n nodes per axis as the file holds it: node(r, g, b) at b * n * n + g * n + r.
struct Grid
{
    int n = 0;
    std::vector<Rgb> nodes;
    const Rgb& at(int r, int g, int b) const { return nodes[size_t((b * n + g) * n + r)]; }
};

// Values as a file holds them: six decimals.
double sixDecimals(double v)
{
    return std::round(v * 1e6) / 1e6;
}

Grid gridOf(int n, const NodeFn& f)
{
    Grid grid{n, {}};
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                Rgb v = f({double(r) / (n - 1), double(g) / (n - 1), double(b) / (n - 1)});
                for (double& c : v)
                    c = sixDecimals(c);
                grid.nodes.push_back(v);
            }
    return grid;
}

// Outside the grid an input is held at its first or last node.
void cell(const Grid& grid, const Rgb& x, std::array<int, 3>& low, Rgb& t)
{
    for (int c = 0; c < 3; ++c) {
        const double s = std::clamp(x[size_t(c)], 0.0, 1.0) * (grid.n - 1);
        low[size_t(c)] = std::min(int(std::floor(s)), grid.n - 2);
        t[size_t(c)] = s - low[size_t(c)];
    }
}

Rgb trilinearOracle(const Grid& grid, const Rgb& x)
{
    std::array<int, 3> low;
    Rgb t, out{0, 0, 0};
    cell(grid, x, low, t);
    for (int corner = 0; corner < 8; ++corner) {
        const int d[3] = {corner & 1, (corner >> 1) & 1, (corner >> 2) & 1};
        double w = 1;
        for (int c = 0; c < 3; ++c)
            w *= d[c] ? t[size_t(c)] : 1 - t[size_t(c)];
        const Rgb& v = grid.at(low[0] + d[0], low[1] + d[1], low[2] + d[2]);
        for (int c = 0; c < 3; ++c)
            out[size_t(c)] += w * v[size_t(c)];
    }
    return out;
}

Rgb tetrahedralOracle(const Grid& grid, const Rgb& x)
{
    std::array<int, 3> low;
    Rgb t;
    cell(grid, x, low, t);
    std::array<int, 3> axes{0, 1, 2};
    std::stable_sort(axes.begin(), axes.end(), [&](int a, int b) { return t[size_t(a)] > t[size_t(b)]; });
    std::array<int, 3> at = low;
    Rgb out = grid.at(at[0], at[1], at[2]);
    for (int axis : axes) {
        const Rgb before = grid.at(at[0], at[1], at[2]);
        ++at[size_t(axis)];
        const Rgb& after = grid.at(at[0], at[1], at[2]);
        for (int c = 0; c < 3; ++c)
            out[size_t(c)] += (after[size_t(c)] - before[size_t(c)]) * t[size_t(axis)];
    }
    return out;
}

// Linear between n evenly spaced entries, held at the ends.
double curveOracle(const std::vector<double>& curve, double x)
{
    const double s = std::clamp(x, 0.0, 1.0) * double(curve.size() - 1);
    const size_t i = std::min(size_t(s), curve.size() - 2);
    return curve[i] + (curve[i + 1] - curve[i]) * (s - double(i));
}

struct Range
{
    Rgb minimum{0, 0, 0}, maximum{1, 1, 1};
    double onto(int c, double v) const
    {
        return (v - minimum[size_t(c)]) / (maximum[size_t(c)] - minimum[size_t(c)]);
    }
};

// What the file says and how it says it.
struct CubeCase
{
    const char* what;
    int size3D;           // 0: no grid
    int size1D;           // 0: no shaper
    const char* header;   // lines before the sizes
    bool domain;          // ranges as DOMAIN_MIN / DOMAIN_MAX, else as the INPUT_RANGE keywords
    Range curveRange, gridRange;
    bool crlf;
};

Rgb warm(const Rgb& c)
{
    return {1.08 * c[0] * c[0] - 0.04 + 0.1 * c[2], 0.2 * c[0] + 0.75 * std::sqrt(c[1]) + 0.1 * c[1] * c[2],
            1.1 - 1.2 * (1 - c[2]) * (1 - c[2]) - 0.15 * c[0] * c[1]};
}

double shaper(double x)
{
    return sixDecimals(std::pow(x, 0.6));
}

QByteArray number(double v)
{
    return QByteArray::number(v, 'f', 6);
}

QByteArray cubeText(const CubeCase& c, const Grid& grid, const std::vector<double>& curve)
{
    QByteArray text = c.header;
    if (c.size1D)
        text += "LUT_1D_SIZE " + QByteArray::number(c.size1D) + "\n";
    if (c.size3D)
        text += "LUT_3D_SIZE " + QByteArray::number(c.size3D) + "\n";
    const Range& part = c.size1D ? c.curveRange : c.gridRange;
    if (c.domain) {
        text += "DOMAIN_MIN " + number(part.minimum[0]) + " " + number(part.minimum[1]) + " " +
                number(part.minimum[2]) + "\n";
        text += "DOMAIN_MAX\t" + number(part.maximum[0]) + "\t" + number(part.maximum[1]) + "\t" +
                number(part.maximum[2]) + "\n";
    } else {
        if (c.size1D)
            text += "LUT_1D_INPUT_RANGE " + number(c.curveRange.minimum[0]) + " " + number(c.curveRange.maximum[0]) +
                    "\n";
        if (c.size3D)
            text += "LUT_3D_INPUT_RANGE " + number(c.gridRange.minimum[0]) + " " + number(c.gridRange.maximum[0]) +
                    "\n";
    }
    text += "\n# data\n";
    for (double v : curve)
        text += number(v) + " " + number(v) + " " + number(v) + "\n";
    for (const Rgb& v : grid.nodes)
        text += number(v[0]) + " " + number(v[1]) + " " + number(v[2]) + "\n";
    if (c.crlf)
        text.replace("\n", "\r\n");
    return text;
}

Rgb oracle(const CubeCase& c, const Grid& grid, const std::vector<double>& curve, Rgb x, bool trilinear)
{
    if (c.size1D) {
        for (int k = 0; k < 3; ++k)
            x[size_t(k)] = curveOracle(curve, c.curveRange.onto(k, x[size_t(k)]));
    }
    if (!c.size3D)
        return x;
    for (int k = 0; k < 3; ++k)
        x[size_t(k)] = c.gridRange.onto(k, x[size_t(k)]);
    return trilinear ? trilinearOracle(grid, x) : tetrahedralOracle(grid, x);
}

LutParams readText(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    LutParams p;
    p.name = QStringLiteral("case.cube");
    QString error;
    EXPECT_TRUE(readLUTCube(buffer, p, &error)) << error.toStdString();
    return p;
}

// Inputs of a sample type: every 8-bit level, 16-bit and float values spread over the range
// (floats also below 0 and above 1), the channels mixed so that all six orders of the fractions
// occur.
double inputOf(int type, int channel, int i)
{
    const int k = (i * (2 * channel + 1) + channel * 97) % 1021;
    if (type == EngineTest::kU8)
        return double((i * (channel + 1) + channel * 85) % 256);
    if (type == EngineTest::kU16)
        return double((k * 64237 + channel * 12345) % 65536);
    return -0.25 + 1.6 * double(k) / 1020.0;
}

constexpr int kWidth = 128, kHeight = 16;

void checkCase(const CubeCase& c, int type, bool trilinear)
{
    const Grid grid = c.size3D ? gridOf(c.size3D, warm) : Grid{};
    std::vector<double> curve;
    for (int i = 0; i < c.size1D; ++i)
        curve.push_back(shaper(double(i) / (c.size1D - 1)));
    const LutParams p = readText(cubeText(c, grid, curve));
    ASSERT_TRUE(p.table);
    const double top = EngineTest::topOf(type);
    DataStorage::PixelPlane plane =
        EngineTest::planeOf(EngineTest::kRgb, type, kWidth, kHeight, [&](DataStorage::ChannelId id, int x, int y) {
            return inputOf(type, int(id) - 2, y * kWidth + x);
        });
    applyLutTable(plane, plane, RectRegion(plane.rect()), *p.table, trilinear);
    std::array<std::vector<double>, 3> got;
    for (int k = 0; k < 3; ++k)
        got[size_t(k)] = EngineTest::samplesOf(plane, DataStorage::ChannelId(k + 2));
    // Integers may round either way only where the exact value lies within float error of a half.
    const double slack = type == EngineTest::kF32 ? 2e-6 : 0.5 + 2e-6 * top;
    double worst = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        Rgb x;
        for (int k = 0; k < 3; ++k)
            x[size_t(k)] = inputOf(type, k, i) / top;
        const Rgb want = oracle(c, grid, curve, x, trilinear);
        for (int k = 0; k < 3; ++k) {
            const double expected = std::clamp(want[size_t(k)], 0.0, 1.0) * top;
            worst = std::max(worst, std::fabs(got[size_t(k)][size_t(i)] - expected));
        }
    }
    EXPECT_LE(worst, slack) << c.what << " type " << type << (trilinear ? " trilinear" : " tetrahedral");
}

const Range kUnit{};

const CubeCase kCases[] = {
    {"two nodes", 2, 0, "", false, kUnit, kUnit, false},
    {"17 nodes, title and comments, CR LF", 17, 0,
     "# Created by: a script\n#comment \xc3\xa9t\xc3\xa9\nTITLE \"Caf\xc3\xa9 warm\"\n", true, kUnit, kUnit, true},
    {"33 nodes, domain", 33, 0, "TITLE \"Domain\"\n", true, kUnit, Range{{-0.1, 0, 0.2}, {1.2, 2, 0.9}}, false},
    {"65 nodes, keywords between comments", 65, 0, "# one\n\n# two\n", false, kUnit, kUnit, false},
    {"shaper and grid with input ranges", 17, 1024, "", false, Range{{-0.05, -0.05, -0.05}, {1.5, 1.5, 1.5}},
     Range{{0, 0, 0}, {1.2, 1.2, 1.2}}, false},
    {"1D only, domain", 0, 4096, "TITLE \"Curve\"\n", true, Range{{0, 0, 0}, {0.8, 1.25, 1}}, kUnit, true},
};

} // namespace

TEST(LutCubeFormula, AppliedAsTheInterpolationFormulasForEverySampleType)
{
    for (const CubeCase& c : kCases)
        for (int type : {EngineTest::kU8, EngineTest::kU16, EngineTest::kF32})
            for (bool trilinear : {true, false})
                checkCase(c, type, trilinear);
}

// Identity files of every common size give every 8-bit and 16-bit sample back as it was, and
// floats within float error, held to 0..1 outside it.
TEST(LutCubeFormula, IdentityFilesGiveTheInputBack)
{
    const NodeFn identity = [](const Rgb& c) { return c; };
    for (int n : {2, 17, 33, 65}) {
        const CubeCase c{"identity", n, 0, "", false, kUnit, kUnit, false};
        const LutParams p = readText(cubeText(c, gridOf(n, identity), {}));
        ASSERT_TRUE(p.table);
        for (int type : {EngineTest::kU8, EngineTest::kU16, EngineTest::kF32})
            for (bool trilinear : {true, false}) {
                // Every level of the type on each channel, in another order per channel.
                const auto value = [&](DataStorage::ChannelId id, int x, int y) {
                    const int i = y * 256 + x, k = int(id) - 2;
                    if (type == EngineTest::kU16)
                        return double((i + k * 7919) % 65536);
                    if (type == EngineTest::kU8)
                        return double((i + k * 31) % 256);
                    return inputOf(type, k, i);
                };
                DataStorage::PixelPlane plane = EngineTest::planeOf(EngineTest::kRgb, type, 256, 256, value);
                applyLutTable(plane, plane, RectRegion(plane.rect()), *p.table, trilinear);
                for (int k = 2; k <= 4; ++k) {
                    const auto got = EngineTest::samplesOf(plane, DataStorage::ChannelId(k));
                    for (int i = 0; i < 256 * 256; ++i) {
                        const double in = value(DataStorage::ChannelId(k), i % 256, i / 256);
                        if (type == EngineTest::kF32)
                            ASSERT_NEAR(got[size_t(i)], std::clamp(in, 0.0, 1.0), 2e-7) << n << " " << in;
                        else
                            ASSERT_EQ(got[size_t(i)], in) << n << " type " << type << (trilinear ? " tri" : " tet");
                    }
                }
            }
    }
}
