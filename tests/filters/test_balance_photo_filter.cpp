// Colour balance and photo filter against their formulas written here in double precision: the
// black and white points and midtone bumps of the colour balance (with and without kept
// luminosity, on RGB, CMYK inks and Lab), the photo filter's XYZ blend with its preset colours and
// kept luma; 16-bit and float within one 8-bit step of 8-bit.

#include "adjustment_test_support.h"
#include "srgb_oracle.h"
#include "tile_pattern.h"

#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace Orvex;
using namespace Orvex::Document;
using namespace AdjustmentTest;
using TilePattern::clamp01;
using TilePattern::balanced;
using TilePattern::quadBump;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;

namespace {

constexpr int U8 = DataStorage::ChannelU8, U16 = DataStorage::ChannelU16, F32 = DataStorage::ChannelF32;

// Turns a formula result in 0..1 into the value a channel of that type holds. Integer types round
// half up, so 0.5 in 8 bits is 127.5 and becomes 128; float passes through unrounded.
double stored(double y, int type)
{
    if (type == F32)
        return y;
    const double top = type == U8 ? 255 : 65535;
    return std::floor(y * top + 0.5);
}

double topOf(int type)
{
    return type == U8 ? 255 : type == U16 ? 65535 : 1;
}

// The nine shifts are three tonal bands, dark to light, of three axes each: index 3 * band + axis,
// in percent from -100 to 100.
Adjustment_ColorBalance balance(std::array<int, 9> shifts, bool preserve)
{
    Adjustment_ColorBalance a;
    a.params.shifts = shifts;
    a.params.preserveLuminosity = preserve;
    return a;
}

// A 1 x n plane of one colour model, channel ids from first, samples in the type's units.
PixelPlane modelRow(unsigned mask, int first, int count, const std::vector<std::vector<double>>& px, int type)
{
    // The mask has to contain the channel ids first to first + count - 1: 0x1E0 holds ids 5 to 8,
    // 0xE00 ids 9 to 11 and 0x2 id 1.
    PixelPlane p(mask, type, ISize(int(px.size()), 1));
    for (int c = 0; c < count; ++c) {
        auto* ch = p.channelRW(first + c);
        for (size_t i = 0; i < px.size(); ++i) {
            const IRect r(int(i), 0, int(i) + 1, 1);
            if (type == U8) {
                // The casts drop fractions, so callers pass whole numbers within the range of an
                // integer type.
                const uint8_t v = uint8_t(px[i][size_t(c)]);
                ch->fillRect(r, &v);
            } else if (type == U16) {
                const uint16_t v = uint16_t(px[i][size_t(c)]);
                ch->fillRect(r, &v);
            } else {
                const float v = float(px[i][size_t(c)]);
                ch->fillRect(r, &v);
            }
        }
    }
    return p;
}

// Runs an adjustment on such a row and reads every sample back in the type's own units, one row of
// values per pixel.
std::vector<std::vector<double>> modelApplied(const Adjustment& a, unsigned mask, int first, int count,
                                              const std::vector<std::vector<double>>& px, int type)
{
    PixelPlane p = modelRow(mask, first, count, px, type);
    ChannelRegions regions;
    regions.add(mask, p.rect());
    PrecalcHolder context;
    // Source and destination are the same plane, so this also covers working in place; the regions
    // span the whole row, so no pixel is left out.
    a.Apply(p, p, regions, 0, nullptr, context);
    std::vector<std::vector<double>> out(px.size(), std::vector<double>(size_t(count)));
    for (int c = 0; c < count; ++c)
        for (size_t i = 0; i < px.size(); ++i) {
            const IRect r(int(i), 0, int(i) + 1, 1);
            if (type == U8) {
                uint8_t v;
                DataStorage::getData(*p.channel(first + c), r, &v, 1);
                out[i][size_t(c)] = v;
            } else if (type == U16) {
                uint16_t v;
                DataStorage::getData(*p.channel(first + c), r, &v, 2);
                out[i][size_t(c)] = v;
            } else {
                float v;
                DataStorage::getData(*p.channel(first + c), r, &v, 4);
                out[i][size_t(c)] = v;
            }
        }
    return out;
}

// Covers single bands at full strength, the midtones alone, all bands mixed, and all zeros, which
// must hold with and without kept luminosity.
const std::array<int, 9> kSettings[] = {
    {-100, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 100, 0, 0},    {100, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 60, -40, 20, 0, 0, 0}, {-30, 50, 10, 70, 0, -80, 40, -60, 25}, {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {20, 20, -50, -70, -70, 30, -10, 90, 0}};

} // namespace

TEST(ColorBalance, RgbMatchesTheFormula)
{
    std::mt19937 rng(2);
    auto px = randomPixels(300, 256, rng);
    // Greys on and beside the places where full shifts put the points: 102 / 255 is 0.4, the black
    // point at -100, and 153 / 255 is 0.6, the white point at +100.
    for (int v : {0, 101, 102, 103, 152, 153, 255})
        px.push_back({double(v), double(v), double(v)});
    for (const auto& shifts : kSettings)
        for (bool preserve : {false, true})
            for (int type : {U8, U16, F32}) {
                const double top = topOf(type);
                std::vector<Rgb> in;
                for (const Rgb& p : px)
                    in.push_back({p.r / 255 * top, p.g / 255 * top, p.b / 255 * top});
                // A 16-bit plane holds whole numbers, so the inputs are rounded here and the
                // oracle starts from the value that is really stored.
                if (type == U16)
                    for (Rgb& p : in)
                        p = {std::round(p.r), std::round(p.g), std::round(p.b)};
                const auto out = applied(balance(shifts, preserve), in, type);
                for (size_t i = 0; i < in.size(); ++i) {
                    SCOPED_TRACE(testing::Message() << "preserve " << preserve << " type " << type << " shifts "
                                                    << shifts[0] << "," << shifts[3] << "," << shifts[6] << " pixel "
                                                    << in[i].r);
                    // Each channel is predicted from its own input alone, narrowed to float first
                    // so that the oracle starts from the single-precision value near a break such
                    // as 0.4.
                    const double want[3] = {stored(balanced(shifts, preserve, 0, float(in[i].r / top)), type),
                                            stored(balanced(shifts, preserve, 1, float(in[i].g / top)), type),
                                            stored(balanced(shifts, preserve, 2, float(in[i].b / top)), type)};
                    // Integer results may differ by one step, since single and double precision
                    // can fall on opposite sides of a rounding boundary.
                    const double tol = type == F32 ? 1e-5 : 1;
                    EXPECT_NEAR(out[i].r, want[0], tol);
                    EXPECT_NEAR(out[i].g, want[1], tol);
                    EXPECT_NEAR(out[i].b, want[2], tol);
                }
            }
}

// Exact 8-bit results at the points. A dark red shift of -100 sends 102 to 0 and leaves 255 alone.
// With kept luminosity, +100 leaves red at 20 and instead pulls green 102 and blue 100 down to 0.
TEST(ColorBalance, PointsAndCases)
{
    const struct
    {
        std::array<int, 9> shifts;
        bool preserve;
        Rgb in, want;
    } cases[] = {
        {{-100, 0, 0, 0, 0, 0, 0, 0, 0}, false, {102, 30, 200}, {0, 30, 200}},
        {{-100, 0, 0, 0, 0, 0, 0, 0, 0}, false, {255, 255, 0}, {255, 255, 0}},
        {{0, 0, 0, 0, 0, 0, 100, 0, 0}, false, {153, 10, 240}, {255, 10, 240}},
        {{100, 0, 0, 0, 0, 0, 0, 0, 0}, true, {20, 102, 100}, {20, 0, 0}},
        {{100, 0, 0, 0, 0, 0, 0, 0, 0}, false, {0, 0, 0}, {0, 0, 0}},
        {{100, 0, 0, 0, 0, 0, 0, 0, 0}, false, {255, 255, 255}, {255, 255, 255}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, true, {1, 128, 254}, {1, 128, 254}},
    };
    for (const auto& c : cases) {
        const Rgb out = applied(balance(c.shifts, c.preserve), {c.in}, U8)[0];
        EXPECT_EQ(out.r, c.want.r) << c.in.r << " preserve " << c.preserve;
        EXPECT_EQ(out.g, c.want.g) << c.in.g << " preserve " << c.preserve;
        EXPECT_EQ(out.b, c.want.b) << c.in.b << " preserve " << c.preserve;
    }
}

TEST(ColorBalance, InksAndLab)
{
    const std::array<int, 9> shifts = {-30, 50, 10, 70, 0, -80, 40, -60, 25};
    const std::vector<std::vector<double>> inks = {{0, 0, 0, 0}, {200, 30, 90, 17}, {255, 255, 255, 255}, {12, 140, 77, 200}};
    for (bool preserve : {false, true}) {
        const auto out = modelApplied(balance(shifts, preserve), 0x1E0u, 5, 4, inks, U8);
        for (size_t i = 0; i < inks.size(); ++i) {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(out[i][size_t(c)],
                          255 - stored(balanced(shifts, preserve, c, float((255 - inks[i][size_t(c)]) / 255)), U8))
                    << i << " ink " << c;
            EXPECT_EQ(out[i][3], inks[i][3]) << "black is carried over";
        }
    }
    // Lab: a and b move by lightness-weighted quadratic bumps; the cyan-red axis does nothing.
    const auto ramp = [](double t) { return t * t * (3 - 2 * t); };
    // The band weights add up to 1 at every lightness, because ramp(t) + ramp(1 - t) is 1. At L
    // 0.325 the dark and middle bands each weigh 0.5; from 0.4 to 0.6 the middle band has the full
    // weight. Moving one limit means moving its partner in the neighbouring band.
    const auto labWeights = [&](double L, double w[3]) {
        w[0] = L >= 0.4 ? 0 : L > 0.25 ? ramp((0.4 - L) / 0.15) : 1;
        w[1] = L <= 0.25 || L >= 0.75 ? 0 : L > 0.6 ? ramp((0.75 - L) / 0.15) : L < 0.4 ? ramp((L - 0.25) / 0.15) : 1;
        w[2] = L <= 0.6 ? 0 : L < 0.75 ? ramp((L - 0.6) / 0.15) : 1;
    };
    std::vector<std::vector<double>> lab;
    // The lightness values reach every band and both crossovers: 90 / 255 is about 0.35 and 170 /
    // 255 about 0.67. The modulo keeps the derived a and b within a byte.
    for (int L : {10, 60, 90, 128, 170, 200, 250})
        lab.push_back({double(L), double((L * 7) % 256), double((L * 13) % 256)});
    std::array<int, 9> withRed = shifts;
    // Sets the first axis in all three bands. The expected values below still read the plain
    // shifts, so both runs must agree, which shows that this axis has no effect in Lab.
    withRed[0] = withRed[3] = withRed[6] = 100;
    for (const auto& s : {shifts, withRed}) {
        const auto out = modelApplied(balance(s, true), 0xE00u, 9, 3, lab, U8);
        for (size_t i = 0; i < lab.size(); ++i) {
            double w[3];
            const double L = float(lab[i][0] / 255);
            labWeights(L, w);
            EXPECT_EQ(out[i][0], lab[i][0]);
            for (int k = 1; k <= 2; ++k) {
                const double v = float(lab[i][size_t(k)] / 255);
                double d = 0;
                for (int band = 0; band < 3; ++band) {
                    // At L 128 only the middle band has weight: axis 1 reads shifts[4], which is
                    // 0, so a stays put, while axis 2 reads shifts[5] and gets o = -0.8.
                    const double o = shifts[size_t(3 * band + k)] / 100.0;
                    d += o * quadBump(o, v) / 4 * w[band];
                }
                EXPECT_NEAR(out[i][size_t(k)], stored(clamp01(v + d), U8), 1) << "L " << lab[i][0] << " axis " << k;
            }
        }
    }
    // Grey and other planes are not touched.
    const auto grey = modelApplied(balance(shifts, false), 0x2u, 1, 1, {{77}}, U8);
    EXPECT_EQ(grey[0][0], 77);
}

namespace {

// sRGB, XYZ on 0..100 and L*a*b*, as the photo filter uses them.
using Orvex::Test::decode;
using Orvex::Test::encode;

// Inverse of labFwd, with the same limit tested on the cube so that both switch branches at the
// same place. An input of 16 / 116 gives 0; smaller ones give negative values, which factors()
// clamps.
double labInv(double t)
{
    return t * t * t > 0.008856 ? t * t * t : (t - 16.0 / 116) / 7.787;
}

double labFwd(double t)
{
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116;
}

// Input is sRGB in 0..1, made linear before the matrix. White gives the row sums 95.05, 100 and
// 108.9, the same numbers factors() divides by.
void toXyz(const double rgb[3], double xyz[3])
{
    const double R = decode(rgb[0]), G = decode(rgb[1]), B = decode(rgb[2]);
    xyz[0] = 41.24 * R + 35.76 * G + 18.05 * B;
    xyz[1] = 21.26 * R + 71.52 * G + 7.22 * B;
    xyz[2] = 1.93 * R + 11.92 * G + 95.05 * B;
}

// Results can fall outside 0..1 for colours that sRGB can't show; filtered() clamps them before
// going on.
void toRgb(const double xyz[3], double rgb[3])
{
    const double x = xyz[0] / 100, y = xyz[1] / 100, z = xyz[2] / 100;
    rgb[0] = encode(3.241 * x - 1.5374 * y - 0.4986 * z);
    rgb[1] = encode(-0.9692 * x + 1.876 * y + 0.0416 * z);
    rgb[2] = encode(0.0556 * x - 0.204 * y + 1.057 * z);
}

// Gives the filter colour's X, Y and Z as shares of white. Lab input is L in 0..100 with signed a
// and b; RGB input is in 0..255. White yields 1, 1, 1, a filter that changes nothing.
std::array<double, 3> factors(bool lab, const double v[3])
{
    std::array<double, 3> f;
    if (lab) {
        const double fy = (v[0] + 16) / 116;
        f = {labInv(v[1] / 500 + fy), labInv(fy), labInv(fy - v[2] / 200)};
    } else {
        const double c[3] = {v[0] / 255, v[1] / 255, v[2] / 255};
        double xyz[3];
        toXyz(c, xyz);
        f = {xyz[0] / 95.05, xyz[1] / 100, xyz[2] / 108.9};
    }
    // Strong Lab presets leave the range: for 46, -107, 106 the Z term is 62 / 116 - 0.53, about
    // 0.004, which labInv turns negative. Clamping makes that factor 0, and no factor can
    // brighten.
    for (double& x : f)
        x = clamp01(x);
    return f;
}

// RGB in 0..1 through the filter: XYZ scaled by density-blended factors, back, clamped; with kept
// luma, the chroma scaled toward grey until the colour with the input's luma fits.
Rgb filtered(Rgb in, const std::array<double, 3>& f, double d, bool keep)
{
    const double rgb[3] = {in.r, in.g, in.b};
    double xyz[3], out[3];
    toXyz(rgb, xyz);
    // Density blends each factor with 1: at density 0 XYZ is unchanged, and at 0.5 a factor of 0.6
    // multiplies by 0.8.
    for (int c = 0; c < 3; ++c)
        xyz[c] *= d * f[size_t(c)] + 1 - d;
    toRgb(xyz, out);
    for (double& v : out)
        v = clamp01(v);
    if (keep) {
        // JPEG YCbCr with the input's luma; the chroma scaled toward 0 by six tests in turn
        // (green, blue and red below 0 and above 1).
        const double y = 0.299 * in.r + 0.587 * in.g + 0.114 * in.b;
        // Chroma comes from the filtered, clamped colour while y comes from the input, so their
        // sum may not fit in 0..1 and needs the tests below.
        double cb = -0.16874 * out[0] - 0.33126 * out[1] + 0.5 * out[2];
        double cr = 0.5 * out[0] - 0.41869 * out[1] - 0.08131 * out[2];
        const auto scale = [&](double k) {
            cb *= k;
            cr *= k;
        };
        // Each test reads the chroma left by the one before, so the order counts. Both parts
        // shrink by one factor, which keeps their ratio. With y 0.3, cb 0 and cr 0.6 green would
        // be about -0.13; the factor 0.3 / 0.428, about 0.7, brings it to 0. A test that holds
        // also implies a non-zero divisor.
        if (y - 0.34414 * cb - 0.71414 * cr < 0)
            scale(y / (0.71414 * cr + 0.34414 * cb));
        if (y - 0.34414 * cb - 0.71414 * cr > 1)
            scale((y - 1) / (0.71414 * cr + 0.34414 * cb));
        // Blue is y + 1.772 * cb, so this is blue below 0: y 0.2 with cb -0.5 scales by about
        // 0.226 and ends at 0.
        if (cb < -y / 1.772)
            scale(-y / (1.772 * cb));
        if (cb > (1 - y) / 1.772)
            scale((1 - y) / (1.772 * cb));
        if (cr < -y / 1.402)
            scale(-y / (1.402 * cr));
        if (cr > (1 - y) / 1.402)
            scale((1 - y) / (1.402 * cr));
        // The scaling has already fitted the colour, so these clamps just remove rounding residue
        // and don't disturb the kept luma.
        out[0] = clamp01(y + 1.402 * cr);
        out[1] = clamp01(y - 0.34414 * cb - 0.71414 * cr);
        out[2] = clamp01(y + 1.772 * cb);
    }
    return {out[0], out[1], out[2]};
}

Adjustment_PhotoFilter photoFilter(int density, bool isFilter, int type, QColor colour, bool keep)
{
    Adjustment_PhotoFilter a;
    a.params.density = density;
    a.params.isFilter = isFilter;
    a.params.filterType = type;
    a.params.color = colour;
    a.params.preserveLuminosity = keep;
    return a;
}

} // namespace

TEST(PhotoFilter, RgbMatchesTheFormula)
{
    std::mt19937 rng(9);
    auto px = randomPixels(200, 256, rng);
    px.push_back({255, 255, 255});
    px.push_back({0, 0, 0});
    const struct
    {
        int density;
        bool isFilter;
        int filter;
        QColor colour;
    } settings[] = {{50, true, 0, Qt::gray},  {100, true, 3, Qt::gray}, {25, true, 6, Qt::gray},
                    {80, true, 17, Qt::gray}, {60, false, 0, QColor(20, 200, 90)}, {70, true, 20, QColor(240, 30, 60)},
                    {0, true, 5, Qt::gray}};
    // The first column tells how to read the other three: 1 for Lab, 0 for RGB in 0..255. The row
    // number is the filterType of the preset.
    const auto& table = [](int i) {
        static const double colours[20][4] = {
            {1, 67, 32, 120},   {1, 71, 32, 120},   {1, 76, 13, 76},    {1, 45, 18, -123}, {1, 48, 48, -122},
            {1, 61, -59, -119}, {0, 234, 26, 26},   {0, 243, 132, 23},  {0, 249, 227, 28}, {0, 25, 201, 25},
            {0, 29, 203, 234},  {0, 29, 53, 234},   {0, 155, 29, 234},  {0, 227, 24, 227}, {0, 172, 122, 51},
            {1, 51, 115, 115},  {1, 14, 32, -110},  {1, 46, -107, 106}, {1, 87, 3, 120},   {1, 70, -47, -4}};
        return colours[i];
    };
    for (const auto& s : settings)
        for (bool keep : {false, true}) {
            std::array<double, 3> f;
            // The custom colour applies when isFilter is off or the preset number is outside
            // 0..19; the setting with filter 20 tests the second way.
            if (s.isFilter && s.filter >= 0 && s.filter < 20)
                f = factors(table(s.filter)[0] != 0, table(s.filter) + 1);
            else {
                const double c[3] = {double(s.colour.red()), double(s.colour.green()), double(s.colour.blue())};
                f = factors(false, c);
            }
            for (int type : {U8, U16, F32}) {
                const double top = topOf(type);
                std::vector<Rgb> in;
                // Rounding to four decimals removes the residue of dividing by 255 and scaling
                // back, which a truncating conversion could turn into a lost step. Float samples
                // end up on a grid of 0.0001.
                for (const Rgb& p : px)
                    in.push_back({std::round(p.r / 255 * top * 1e4) / 1e4, std::round(p.g / 255 * top * 1e4) / 1e4,
                                  std::round(p.b / 255 * top * 1e4) / 1e4});
                if (type == U16)
                    for (Rgb& p : in)
                        p = {std::round(p.r), std::round(p.g), std::round(p.b)};
                const auto out = applied(photoFilter(s.density, s.isFilter, s.filter, s.colour, keep), in, type);
                for (size_t i = 0; i < in.size(); ++i) {
                    const Rgb want = filtered({in[i].r / top, in[i].g / top, in[i].b / top}, f, s.density / 100.0, keep);
                    SCOPED_TRACE(testing::Message() << "filter " << s.filter << " density " << s.density << " keep "
                                                    << keep << " type " << type << " pixel " << in[i].r << ","
                                                    << in[i].g << "," << in[i].b);
                    // Integer types truncate: the result lies at most one step below the formula.
                    const double tol = type == F32 ? 2e-4 : type == U16 ? 3 : 1.01;
                    // A truncated value lies up to one step below the formula, so half a step is
                    // added to centre the error: 100.7 is stored as 100 and compared as 100.5.
                    const double shift = type == F32 ? 0 : 0.5;
                    EXPECT_NEAR(out[i].r + shift, want.r * top, tol);
                    EXPECT_NEAR(out[i].g + shift, want.g * top, tol);
                    EXPECT_NEAR(out[i].b + shift, want.b * top, tol);
                }
            }
        }
}

TEST(PhotoFilter, KeptLumaLabAndInks)
{
    // RGB with kept luma: the output's luma is the input's.
    std::mt19937 rng(4);
    const auto px = randomPixels(200, 1.0, rng);
    const auto out = applied(photoFilter(90, true, 11, Qt::gray, true), px, F32);
    // This holds for the output itself, without the oracle, so it would catch an error that the
    // formula and the filter had in common.
    for (size_t i = 0; i < px.size(); ++i)
        EXPECT_NEAR(0.299 * out[i].r + 0.587 * out[i].g + 0.114 * out[i].b,
                    0.299 * px[i].r + 0.587 * px[i].g + 0.114 * px[i].b, 1e-4)
            << i;
    // Lab: XYZ through the factors; kept L comes back through the scaling with truncation.
    const double filterLab[3] = {67, 32, 120};
    // The same Lab colour as preset 0, which the calls below select by number.
    const auto f = factors(true, filterLab);
    const std::vector<std::vector<double>> lab = {{45, 128, 128}, {200, 90, 170}, {250, 128, 10}, {10, 200, 60}};
    for (bool keep : {false, true}) {
        const auto got = modelApplied(photoFilter(70, true, 0, Qt::gray, keep), 0xE00u, 9, 3, lab, U8);
        for (size_t i = 0; i < lab.size(); ++i) {
            // Bytes map to L in 0..100 and to a and b in -120..120, so 128 is about 0.47 and not
            // quite neutral.
            const double L = lab[i][0] / 255 * 100, a = lab[i][1] / 255 * 240 - 120, b = lab[i][2] / 255 * 240 - 120;
            const double fy = (L + 16) / 116;
            double xyz[3] = {labInv(a / 500 + fy), labInv(fy), labInv(fy - b / 200)};
            for (int c = 0; c < 3; ++c)
                xyz[c] *= 0.7 * f[size_t(c)] + 0.3;
            // Keeping luminosity replaces just L; a and b still come from the filtered XYZ,
            // including its changed Y.
            const double L2 = keep ? L : 116 * labFwd(xyz[1]) - 16;
            const double a2 = 500 * (labFwd(xyz[0]) - labFwd(xyz[1])), b2 = 200 * (labFwd(xyz[1]) - labFwd(xyz[2]));
            const double want[3] = {L2 / 100 * 255, (a2 + 120) / 240 * 255, (b2 + 120) / 240 * 255};
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[i][size_t(c)] + 0.5, std::min(255.0, std::max(0.0, want[c])), 1.01)
                    << i << " channel " << c << " keep " << keep;
        }
    }
    // Pins the truncation: by the formula L is unchanged, and a rounding conversion would return
    // 45.
    EXPECT_EQ(modelApplied(photoFilter(70, true, 0, Qt::gray, true), 0xE00u, 9, 3, {{45, 128, 128}}, U8)[0][0], 44)
        << "an 8-bit L of 45 comes back as 44";
    // Inks with kept luminosity: black unchanged, C, M, Y from the filtered complement.
    const std::vector<std::vector<double>> inks = {{10, 200, 90, 33}, {0, 0, 0, 0}, {255, 128, 40, 250}};
    // Preset 7 is an RGB entry, so the expected factors are built from its 0..255 colour.
    const auto got = modelApplied(photoFilter(60, true, 7, Qt::gray, true), 0x1E0u, 5, 4, inks, U8);
    const double orange[3] = {243, 132, 23};
    for (size_t i = 0; i < inks.size(); ++i) {
        const Rgb want = filtered({(255 - inks[i][0]) / 255, (255 - inks[i][1]) / 255, (255 - inks[i][2]) / 255},
                                  factors(false, orange), 0.6, true);
        // Compared without the half-step offset, so the tolerance allows a full step to either
        // side of the complemented formula.
        EXPECT_NEAR(got[i][0], 255 - want.r * 255, 1.01) << i;
        EXPECT_NEAR(got[i][1], 255 - want.g * 255, 1.01) << i;
        EXPECT_NEAR(got[i][2], 255 - want.b * 255, 1.01) << i;
        EXPECT_EQ(got[i][3], inks[i][3]);
    }
    // CMYK without kept luminosity works in RGB; grey is refused.
    Adjustment_PhotoFilter plain;
    // Bits 5 to 8 are the inks and bit 13 is an extra channel. RequestFormat rewrites the mask in
    // place: the inks become bits 2 to 4 and bit 13 stays, giving 0x201C.
    uint32_t ch = 0x21E0u;
    int type = U8;
    DataStorage::ProfilePtr profile;
    plain.RequestFormat(ch, type, profile);
    EXPECT_EQ(ch, 0x201Cu);
    EXPECT_FALSE(plain.IsValidForColorModel(1));
    // Applying the filter to a grey plane anyway must leave its sample as it was.
    EXPECT_EQ(modelApplied(plain, 0x2u, 1, 1, {{77}}, U8)[0][0], 77);
}

TEST(PhotoFilter, EqualityCountsTheColoursAlpha)
{
    Adjustment_PhotoFilter a, b;
    EXPECT_TRUE(a.IsEqual(b));
    // Changes alpha alone, leaving red, green and blue equal, so a comparison of those three would
    // miss it. ResetParams must then bring back the state of a newly built filter, alpha included.
    b.params.color.setAlpha(10);
    EXPECT_FALSE(a.IsEqual(b));
    b.ResetParams();
    EXPECT_TRUE(a.IsEqual(b));
}
