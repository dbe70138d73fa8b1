// The colour functions of the photo filter, the colour balance and the noise gradient against
// their formulas written out here in double precision: sRGB, XYZ, Lab and YCbCr conversions, the
// photo filter's colour table, the chroma clip, the tone weights, the smooth ramps and the seeded
// gradient noise (with the 32-bit generator x' = 214013 x + 2531011, draws (x' >> 16) & 32767).

#include "srgb_oracle.h"

#include "filters/adjustments/color/ColorFunctions.h"
#include "filters/adjustments/gradientmap/NoiseGradient.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

using namespace Orvex::Document;

namespace {

using Orvex::Test::decode;
using Orvex::Test::encode;

// Since 0.13793103 is 16/116, the straight part gives labF(0) = 0.1379, so the L of black, 116 f -
// 16, comes out as 0.
double labF(double t)
{
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 0.13793103;
}

// The branch is chosen on t cubed, the value the cube would return, so it switches at the same
// 0.008856 as labF. For t = 0.2 the cube is 0.008, so the line is used and gives 0.00797. Below t
// = 0.1379 the result is negative.
double labFinv(double t)
{
    return t * t * t > 0.008856 ? t * t * t : (t - 0.13793103) / 7.787;
}

// There is no clamp, so callers keep t within 0..1. Example: t = 0.25 gives 0.1875 - 0.03125 =
// 0.15625.
double smoothstep(double t)
{
    return 3 * t * t - 2 * t * t * t;
}

void expectNear3(const float* got, const std::array<double, 3>& want, double tolerance, const char* what)
{
    // The tolerance is relative for wanted values beyond 1 and absolute below that: 1e-4 allows
    // 0.0095 at 95.05 but 1e-4 at 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[size_t(i)], tolerance * std::max(1.0, std::fabs(want[size_t(i)])))
            << what << " component " << i;
}

TEST(ColourFunctions, ConversionsFollowTheirFormulas)
{
    // Black and white are the ends of the range; {5, 9, 2} has a Y of about 0.0023 on the 0..1
    // scale, which reaches the straight part of labF.
    const float rgb[][3] = {{0, 0, 0}, {255, 255, 255}, {234, 26, 26}, {5, 9, 2}, {128, 64, 200}, {10, 250, 90}};
    for (const auto& c : rgb) {
        const double R = decode(c[0] / 255.0), G = decode(c[1] / 255.0), B = decode(c[2] / 255.0);
        const std::array<double, 3> xyz = {41.24 * R + 35.76 * G + 18.05 * B, 21.26 * R + 71.52 * G + 7.22 * B,
                                           1.93 * R + 11.92 * G + 95.05 * B};
        float got[3];
        Color::srgbToXyz(c[0], c[1], c[2], 255, got[0], got[1], got[2]);
        expectNear3(got, xyz, 1e-4, "srgbToXyz");

        // The expected colour is computed from xyz instead of being taken from c, because the
        // rounded matrices are not exact inverses: for white the green row sums to about 1.0001.
        const double x = xyz[0] / 100, y = xyz[1] / 100, z = xyz[2] / 100;
        const std::array<double, 3> back = {encode(3.241 * x - 1.5374 * y - 0.4986 * z) * 255,
                                            encode(-0.9692 * x + 1.876 * y + 0.0416 * z) * 255,
                                            encode(0.0556 * x - 0.204 * y + 1.057 * z) * 255};
        Color::xyzToSrgb(float(xyz[0]), float(xyz[1]), float(xyz[2]), 255, got[0], got[1], got[2]);
        expectNear3(got, back, 1e-3, "xyzToSrgb");

        // x and z are not divided by the white point here, so white gets a of about -8.4 and b of
        // about -5.8 instead of 0.
        const std::array<double, 3> lab = {116 * labF(y) - 16, 500 * (labF(x) - labF(y)), 200 * (labF(y) - labF(z))};
        Color::xyzToLab(float(xyz[0]), float(xyz[1]), float(xyz[2]), got[0], got[1], got[2]);
        expectNear3(got, lab, 1e-4, "xyzToLab");

        // fy has to come first, from L alone, because a and b only hold the distances of fx and fz
        // from it.
        const double fy = (lab[0] + 16) / 116, fx = lab[1] / 500 + fy, fz = fy - lab[2] / 200;
        Color::labToXyz(float(lab[0]), float(lab[1]), float(lab[2]), got[0], got[1], got[2]);
        expectNear3(got, {100 * labFinv(fx), 100 * labFinv(fy), 100 * labFinv(fz)}, 1e-3, "labToXyz");

        // Both chroma rows sum to 0, so a grey has Cb = Cr = 0; the values are centred on 0, with
        // no 128 added.
        const std::array<double, 3> ycc = {0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2],
                                           -0.16874 * c[0] - 0.33126 * c[1] + 0.5 * c[2],
                                           0.5 * c[0] - 0.41869 * c[1] - 0.08131 * c[2]};
        Color::rgbToYcc(c[0], c[1], c[2], got[0], got[1], got[2]);
        expectNear3(got, ycc, 1e-5, "rgbToYcc");
        Color::yccToRgb(float(ycc[0]), float(ycc[1]), float(ycc[2]), got[0], got[1], got[2]);
        expectNear3(got, {ycc[0] + 1.402 * ycc[2], ycc[0] - 0.34414 * ycc[1] - 0.71414 * ycc[2], ycc[0] + 1.772 * ycc[1]},
                    1e-5, "yccToRgb");
    }
}

TEST(ColourFunctions, PhotoFilterColourTakesTheTableOrTheRecord)
{
    // Index 6 (Red) is an sRGB entry: written into the record, then its white-relative XYZ.
    float record[3] = {1, 2, 3};
    float X, Y, Z;
    Color::photoFilterColor(record, true, 6, X, Y, Z);
    EXPECT_EQ(record[0], 234);
    EXPECT_EQ(record[1], 26);
    EXPECT_EQ(record[2], 26);
    const double R = decode(234 / 255.0), G = decode(26 / 255.0), B = decode(26 / 255.0);
    // The divisors 95.05, 100 and 108.9 are the sums of the matrix rows, so white gives 1 in X, Y
    // and Z.
    EXPECT_NEAR(X, (41.24 * R + 35.76 * G + 18.05 * B) / 95.05, 1e-5);
    EXPECT_NEAR(Y, (21.26 * R + 71.52 * G + 7.22 * B) / 100, 1e-5);
    EXPECT_NEAR(Z, (1.93 * R + 11.92 * G + 95.05 * B) / 108.9, 1e-5);

    // Index 0 is Lab 67, 32, 120: the inverse of the Lab function, each clamped to 0..1.
    Color::photoFilterColor(record, true, 0, X, Y, Z);
    // fy = 0.7155 and fx = 0.7795 give Y of about 0.366 and X of about 0.474. fz = 0.1155 falls on
    // the straight part and gives -0.0029, so Z is the one that the clamp changes, to 0.
    const double fy = (67 + 16) / 116.0, fx = 32 / 500.0 + fy, fz = fy - 120 / 200.0;
    EXPECT_NEAR(X, std::min(1.0, labFinv(fx)), 1e-5);
    EXPECT_NEAR(Y, std::min(1.0, labFinv(fy)), 1e-5);
    EXPECT_NEAR(Z, std::max(0.0, labFinv(fz)), 1e-5);

    // Without the flag, or with an index outside the table, the record is the user's sRGB colour.
    for (const auto& [flag, index] : {std::pair{false, 3}, std::pair{true, 20}, std::pair{true, -1}}) {
        float own[3] = {255, 255, 255};
        Color::photoFilterColor(own, flag, index, X, Y, Z);
        EXPECT_EQ(own[0], 255);
        EXPECT_NEAR(X, 1.0, 1e-4);
        EXPECT_NEAR(Y, 1.0, 1e-4);
        EXPECT_NEAR(Z, 1.0, 1e-3);
    }
}

TEST(ColourFunctions, ChromaClipScalesInTheSixTestsOrder)
{
    const float M = 255;
    // A chroma that fits stays as it is.
    float cb = 10, cr = -20;
    Color::clampChromaToGamut(128, cb, cr, M);
    EXPECT_EQ(cb, 10);
    EXPECT_EQ(cr, -20);

    const float cases[][3] = {{30, 100, 120}, {200, -150, 90}, {128, 300, -300}, {10, -40, -60}, {240, 20, 140}};
    for (const auto& c : cases) {
        // Each test sees the chroma already scaled by the tests before it, so their order is part
        // of the result. Cb and Cr share one factor, which keeps their ratio.
        double Y = c[0], Cb = c[1], Cr = c[2];
        const auto scale = [&](double s) {
            Cb *= s;
            Cr *= s;
        };
        // Solves green = 0 for the factor. For {30, 100, 120} the weighted sum is 120.11, green
        // would be -90.11, and the factor 0.2498 leaves Cb = 24.98 and Cr = 29.97.
        if (Y - 0.34414 * Cb - 0.71414 * Cr < 0)
            scale(Y / (0.71414 * Cr + 0.34414 * Cb));
        if (Y - 0.34414 * Cb - 0.71414 * Cr > M)
            scale((Y - M) / (0.71414 * Cr + 0.34414 * Cb));
        if (Cb < -Y / 1.772)
            scale(-Y / (1.772 * Cb));
        if (Cb > (M - Y) / 1.772)
            scale((M - Y) / (1.772 * Cb));
        // Red is Y + 1.402 Cr. For {10, -40, -60} the blue test first shrinks the pair to (-5.64,
        // -8.46); Cr is still below -7.13, so this test scales again, to (-4.76, -7.13).
        if (Cr < -Y / 1.402)
            scale(-Y / (1.402 * Cr));
        if (Cr > (M - Y) / 1.402)
            scale((M - Y) / (1.402 * Cr));
        float gotCb = c[1], gotCr = c[2];
        Color::clampChromaToGamut(c[0], gotCb, gotCr, M);
        EXPECT_NEAR(gotCb, Cb, 1e-3 * std::max(1.0, std::fabs(Cb))) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(gotCr, Cr, 1e-3 * std::max(1.0, std::fabs(Cr))) << c[0] << " " << c[1] << " " << c[2];
        // A check that does not lean on the formulas above: the clipped chroma must convert to
        // channels within 0..M, with 0.01 left for float rounding.
        float r, g, b;
        Color::yccToRgb(c[0], gotCb, gotCr, r, g, b);
        for (float v : {r, g, b}) {
            EXPECT_GE(v, -0.01f);
            EXPECT_LE(v, M + 0.01f);
        }
    }
}

TEST(ColourFunctions, ToneWeightsAndRampsFollowTheirFormulas)
{
    const double pi = 3.14159265358979323846;
    for (double a : {0.5, -0.5})
        for (int k = 0; k <= 40; ++k) {
            // The steps of 0.025 land on the peaks 0.1, 0.25, 0.5 and 0.6. The two pieces of a
            // curve meet there, so it does not matter to which side float rounding sends b.
            const double b = k / 40.0;
            // c is the distance from the peak, scaled to 1 at both ends of the range, so the
            // cosine weight is 0.125 at the peak and falls to 0 at b = 0 and b = 1.
            double c;
            if (a >= 0)
                c = b <= 0.1 ? 1 - b / 0.1 : (b - 0.1) / 0.9;
            else
                c = b <= 0.6 ? 1 - b / 0.6 : (b - 0.6) / 0.4;
            EXPECT_NEAR(Color::toneWeightCos(float(a), float(b)), std::cos(c * pi / 2) * 0.125, 1e-6) << a << " " << b;
            const double q = a >= 0 ? (b <= 0.25 ? 1 - (1 - 4 * b) * (1 - 4 * b)
                                                 : 1 - ((b - 0.25) / 0.75) * ((b - 0.25) / 0.75))
                                    : 1 - (2 * std::fabs(b - 0.5)) * (2 * std::fabs(b - 0.5));
            EXPECT_NEAR(Color::toneWeightQuad(float(a), float(b)), q, 1e-5) << a << " " << b;
        }

    const double start = 0.2, end = 0.5, width = 0.2; // end - start < 2 width: the falling edge wins
    for (int k = 0; k <= 50; ++k) {
        const double x = k / 50.0;
        const double up = x <= start ? 0 : x < start + width ? smoothstep((x - start) / width) : 1;
        const double down = x >= end ? 0 : x > end - width ? smoothstep((end - x) / width) : 1;
        double window = 0;
        // The falling edge replaces the rising one; they are neither multiplied nor compared. At x
        // = 0.34 the rise would give 0.784, but the window is the fall's 0.896.
        if (x > start && x < end) {
            window = x < start + width ? smoothstep((x - start) / width) : 1;
            if (x > end - width)
                window = smoothstep((end - x) / width);
        }
        EXPECT_NEAR(Color::smoothRampUp(float(x), float(start), float(width)), up, 1e-5) << x;
        EXPECT_NEAR(Color::smoothRampDown(float(x), float(end), float(width)), down, 1e-5) << x;
        EXPECT_NEAR(Color::smoothWindow(float(x), float(start), float(end), float(width)), window, 1e-5) << x;
    }
}

// The noise of the seed, built from the description: gradients of three draws mod 513 - 256 made
// unit length, the identity permutation shuffled by draws mod 256 and stored twice.
struct NoiseOracle
{
    double g[256][3];
    int p[512];
    uint32_t state;

    int draw()
    {
        // Unsigned arithmetic wraps modulo 2^32, as the generator needs. Seed 1234 gives state
        // 266623053 and a first draw of 4068, so the first gradient component is 4068 % 513 - 256
        // = 221 before scaling.
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 32767u);
    }

    explicit NoiseOracle(uint32_t seed) : state(seed)
    {
        // The order of draws fixes the noise: three for each gradient, 768 in total, and only then
        // the 256 of the shuffle.
        for (int i = 0; i < 256; ++i) {
            p[i] = i;
            double len = 0;
            for (double& c : g[i]) {
                c = draw() % 513 - 256;
                len += c * c;
            }
            // Three zero draws would divide by zero; length 1 keeps that gradient at zero.
            len = len == 0 ? 1 : std::sqrt(len);
            for (double& c : g[i])
                c /= len;
        }
        // Swaps keep p a permutation of 0..255, whatever is drawn. The partner comes from the
        // whole table, not just from the entries still to be visited.
        for (int i = 0; i < 256; ++i)
            std::swap(p[i], p[draw() % 256]);
        for (int i = 0; i < 256; ++i)
            p[256 + i] = p[i];
    }

    double noise(double x, double y, double z) const
    {
        // Coordinates must not be negative: -1.5 would give index -1. Large ones repeat every 256,
        // so 300.2 uses cell 44.
        const int X = int(std::trunc(x)) % 256, Y = int(std::trunc(y)) % 256, Z = int(std::trunc(z)) % 256;
        const double fx = x - std::trunc(x), fy = y - std::trunc(y), fz = z - std::trunc(z);
        const auto corner = [&](int i, int j, int k) {
            // An index is at most 255 + 255 = 510, which the doubled table covers without another
            // wrap. At x = 255.9 the right-hand corner wraps to column 0.
            const int h = p[((Z + k) % 256) + p[((Y + j) % 256) + p[(X + i) % 256]]];
            return g[h][0] * (fx - i) + g[h][1] * (fy - j) + g[h][2] * (fz - k);
        };
        const auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
        const double u = smoothstep(fx), v = smoothstep(fy), w = smoothstep(fz);
        return lerp(lerp(lerp(corner(0, 0, 0), corner(1, 0, 0), u), lerp(corner(0, 1, 0), corner(1, 1, 0), u), v),
                    lerp(lerp(corner(0, 0, 1), corner(1, 0, 1), u), lerp(corner(0, 1, 1), corner(1, 1, 1), u), v), w);
    }
};

TEST(ColourFunctions, PerlinNoiseOfASeedFollowsItsConstruction)
{
    GradientMap::PerlinNoise noise;
    noise.init(1234);
    const NoiseOracle oracle(1234);
    const float points[][3] = {{0.3f, 0.6f, 0.2f}, {12.75f, 3.5f, 1007.5f}, {255.9f, 0.01f, 40.4f}, {300.2f, 7.7f, 2014.5f}};
    for (const auto& q : points)
        EXPECT_NEAR(noise.noise(q[0], q[1], q[2]), oracle.noise(q[0], q[1], q[2]), 1e-5) << q[0];
    // At whole coordinates only corner (0, 0, 0) has any weight, and its offset is zero, so the
    // dot product is exactly 0.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(noise.noise(float(x), 3, 17), 0.0f) << "zero at the lattice";

    // The fractal sums the octaves at frequency factor^k and amplitude 1 / divisor^k.
    noise.setOctaves(3, 2.5f, 3.0f);
    const double x = 1.3, y = 0.4, z = 9.8;
    // The amplitudes are 1, 0.4 and 0.16, and the sum is not divided by their total of 1.56.
    const double want = oracle.noise(x, y, z) + oracle.noise(3 * x, 3 * y, 3 * z) / 2.5 +
                        oracle.noise(9 * x, 9 * y, 9 * z) / (2.5 * 2.5);
    EXPECT_NEAR(noise.fractal(float(x), float(y), float(z)), want, 1e-4);

    GradientMap::PerlinNoise same;
    same.init(1234);
    same.setOctaves(3, 2.5f, 3.0f);
    // Exact equality is meant: the same seed and octaves must give the same float in a second
    // object.
    EXPECT_EQ(same.fractal(float(x), float(y), float(z)), noise.fractal(float(x), float(y), float(z)));
}

} // namespace
