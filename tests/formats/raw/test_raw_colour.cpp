// The colour mathematics of RAW development against published values and formulas: Robertson's
// temperature and tint of standard whites, Bradford adaptation, the working spaces' matrices, the
// calibration's white point for a known neutral, the tone curve's fixed points and the sRGB
// encoding; and the Bayer demosaicing on mosaics made here: flat fields in every layout stay flat,
// a vertical line keeps its width.
#include "formats/format_test_support.h"

#include "cmm/engine/Profile.h"
#include "formats/raw/detail/BayerDemosaic.h"
#include "formats/raw/detail/RawCalibration.h"
#include "formats/raw/detail/RawColorMath.h"
#include "formats/raw/detail/RawColorSpace.h"
#include "formats/raw/detail/RawFunctions.h"
#include "formats/raw/detail/RawKernels.h"
#include "formats/raw/detail/XTransDemosaic.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat::Raw;
using namespace Orvex::DataStorage;

namespace {

TEST(RawColour, TemperatureAndTintOfStandardWhites)
{
    const struct
    {
        double x, y, temperature, tint, tintTolerance;
    } cases[] = {
        {0.3457, 0.3585, 5001, 9.6, 0.3},   // D50
        {0.3324, 0.3474, 5502, 10.0, 0.3},  // D55
        {0.3127, 0.3290, 6504, 9.8, 0.3},   // D65
        {0.44757, 0.40745, 2856, 0, 1.5},   // illuminant A
    };
    for (const auto& c : cases) {
        const TemperatureTint t = TemperatureFromChromaticity({c.x, c.y});
        EXPECT_NEAR(t.temperature, c.temperature, 2.0) << c.x;
        EXPECT_NEAR(t.tint, c.tint, c.tintTolerance) << c.x;
    }
    // Past the ends of the isotherm table.
    EXPECT_NEAR(TemperatureFromChromaticity({0.24, 0.22}).temperature, 100000, 1);
    EXPECT_NEAR(TemperatureFromChromaticity({0.6, 0.38}).temperature, 1e6 / 600, 0.5);
}

TEST(RawColour, BradfordMapsOneWhiteOntoTheOther)
{
    const Chromaticity d65{0.3127, 0.3290}, d50 = PcsWhiteChromaticity();
    const Vec3 out = BradfordAdaptation(d65, d50) * ChromaticityToXYZ(d65);
    const Vec3 want = PcsWhiteXYZ();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(out[size_t(k)], want[size_t(k)], 1e-9);
    const Mat3 same = BradfordAdaptation(d65, d65);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(same.m[i][j], i == j ? 1.0 : 0.0, 1e-12);
}

TEST(RawColour, WorkingSpacesMeetAtTheWhite)
{
    // ProPhoto white and sRGB white are the PCS white; the published sRGB (D50) inverse and the
    // ProPhoto matrix of its primaries scaled to the D50 white.
    const RawColorSpace& srgb = ColorSpace_sRGB::Instance();
    const RawColorSpace& proPhoto = ColorSpace_ProPhoto::Instance();
    const Mat3 toSrgb = srgb.fromPcs() * proPhoto.toPcs();
    const Vec3 white = toSrgb * Vec3{1, 1, 1};
    for (double v : white)
        EXPECT_NEAR(v, 1.0, 1e-9);
    for (const RawColorSpace* space : {&srgb, &proPhoto}) {
        const Vec3 pcs = space->toPcs() * Vec3{1, 1, 1};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pcs[size_t(k)], PcsWhiteXYZ()[size_t(k)], 1e-12);
    }
    const double published[3][3] = {
        {3.133617, -1.616821, -0.490740}, {-0.978655, 1.916061, 0.033513}, {0.072077, -0.229066, 1.405352}};
    const double proPhotoToPcs[3][3] = {{0.797779, 0.135213, 0.031303}, {0.288000, 0.711900, 0.000100}, {0, 0, 0.825105}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(srgb.fromPcs().m[i][j], published[i][j], 2e-3);
            EXPECT_NEAR(proPhoto.toPcs().m[i][j], proPhotoToPcs[i][j], 2e-6);
        }
    EXPECT_EQ(&proPhoto.gammaFunction(), &raw_function_GammaEncode_1_8::Instance());
}

QByteArray profileOf(const RawColorSpace& space)
{
    int32_t size = 0;
    const unsigned char* data = nullptr;
    if (!space.iccProfile(size, data) || !data)
        return {};
    return QByteArray(reinterpret_cast<const char*>(data), size);
}

// Each space's profile: a version 2.1 RGB display profile over XYZ whose colorants are the
// space's matrix, read back by our colour management; and littlecms (through Pillow) converts
// ProPhoto colours to sRGB with the two profiles as the matrices and curves say, and our sRGB
// profile to its own built-in sRGB unchanged.
TEST(RawColour, WorkingSpacesCarryTheirIccProfiles)
{
    const struct
    {
        const RawColorSpace* space;
        const char* description;
    } spaces[] = {{&ColorSpace_ProPhoto::Instance(), "ProPhoto RGB"}, {&ColorSpace_sRGB::Instance(), "sRGB IEC61966-2.1"}};
    QTemporaryDir dir;
    QStringList paths;
    for (const auto& s : spaces) {
        SCOPED_TRACE(s.description);
        const QByteArray icc = profileOf(*s.space);
        ASSERT_GT(icc.size(), 128);
        EXPECT_EQ(qFromBigEndian<quint32>(icc.constData()), quint32(icc.size()));
        EXPECT_EQ(qFromBigEndian<quint32>(icc.constData() + 8), 0x02100000u);
        EXPECT_EQ(icc.mid(12, 12), QByteArray("mntrRGB XYZ "));
        EXPECT_EQ(icc.mid(36, 4), QByteArray("acsp"));
        Orvex::CMM::cProfile parsed;
        ASSERT_TRUE(parsed.fromMemoryBlock(icc.constData(), icc.size()));
        EXPECT_EQ(parsed.description(), QLatin1String(s.description));
        const char* colorants[3] = {"rXYZ", "gXYZ", "bXYZ"};
        for (int c = 0; c < 3; ++c) {
            const Orvex::CMM::sXYZ* xyz = parsed.findXYZ(qFromBigEndian<quint32>(colorants[c]));
            ASSERT_TRUE(xyz) << colorants[c];
            EXPECT_NEAR(xyz->X, s.space->toPcs().m[0][c], 1e-4);
            EXPECT_NEAR(xyz->Y, s.space->toPcs().m[1][c], 1e-4);
            EXPECT_NEAR(xyz->Z, s.space->toPcs().m[2][c], 1e-4);
        }
        paths << dir.path() + "/" + QString::number(paths.size()) + ".icc";
        QFile f(paths.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(icc);
    }

    const int colours[][3] = {{128, 100, 60}, {200, 180, 170}, {60, 90, 40}, {255, 255, 255}, {90, 90, 130}};
    QStringList values;
    for (const auto& c : colours)
        values << QString("%1,%2,%3").arg(c[0]).arg(c[1]).arg(c[2]);
    const char* script = R"(
import sys
from PIL import Image, ImageCms
pro, srgb = ImageCms.ImageCmsProfile(sys.argv[1]), ImageCms.ImageCmsProfile(sys.argv[2])
pixels = [tuple(int(v) for v in c.split(',')) for c in sys.argv[3:]]
img = Image.new('RGB', (len(pixels), 1)); img.putdata(pixels)
for name, t in (('pro', ImageCms.buildTransform(pro, srgb, 'RGB', 'RGB', 1)),
                ('srgb', ImageCms.buildTransform(srgb, ImageCms.createProfile('sRGB'), 'RGB', 'RGB', 1))):
    print(name, ' '.join('%d,%d,%d' % p for p in ImageCms.applyTransform(img, t).getdata()))
)";
    const formattest::ToolRun r =
        formattest::runTool(QStringLiteral("/usr/bin/python3"), QStringList{"-c", script} + paths + values);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList lines = QString::fromLatin1(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const Mat3 toSrgb = ColorSpace_sRGB::Instance().fromPcs() * ColorSpace_ProPhoto::Instance().toPcs();
    const raw_1d_function& encode = raw_function_GammaEncode_sRGB::Instance();
    for (const QString& line : lines) {
        const QStringList got = line.split(' ');
        ASSERT_EQ(got.size(), int(std::size(colours)) + 1);
        for (size_t i = 0; i < std::size(colours); ++i) {
            const QStringList v = got[int(i) + 1].split(',');
            Vec3 linear;
            for (int c = 0; c < 3; ++c)
                linear[size_t(c)] = std::pow(colours[i][c] / 255.0, 1.8);
            const Vec3 srgbLinear = toSrgb * linear;
            for (int c = 0; c < 3; ++c) {
                const double want = got[0] == "pro" ? 255 * encode.evaluate(std::clamp(srgbLinear[size_t(c)], 0.0, 1.0))
                                                    : colours[i][c];
                EXPECT_NEAR(v[c].toDouble(), want, 2.0) << qPrintable(got[0]) << " colour " << i << " channel " << c;
            }
        }
    }
}

// A camera whose matrix is the identity (camera = XYZ under the shot's white) and whose neutral is
// the XYZ of D65: the white found is D65, and that neutral goes to the PCS white.
TEST(RawColour, CalibrationFindsTheShotsWhiteAndMapsItToThePcsWhite)
{
    CameraSensor s;
    s.colorMatrix1 = s.colorMatrix2 = Mat3::Identity();
    const Vec3 d65 = ChromaticityToXYZ({0.3127, 0.3290});
    s.asShotNeutral = {d65[0], d65[1], d65[2]};
    SetupWhiteBalance(s);
    EXPECT_NEAR(s.asShotTemperature, 6504, 2);
    const double m = std::max({d65[0], d65[1], d65[2]});
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(s.cameraWhite[size_t(k)], d65[size_t(k)] / m, 1e-6);
        EXPECT_NEAR(s.multipliers[size_t(k)], m / d65[size_t(k)], 1e-5);
    }
    const Vec3 pcs = s.cameraToPcs * s.cameraWhite;
    const Vec3 want = PcsWhiteXYZ();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(pcs[size_t(k)] / pcs[1], want[size_t(k)], 1e-9);
    // A singular matrix is the calibration's error, not a crash.
    s.colorMatrix1 = s.colorMatrix2 = Mat3();
    EXPECT_ANY_THROW(SetupWhiteBalance(s));
}

TEST(RawColour, ToneCurveAndGammaEncodings)
{
    const raw_1d_function& tone = raw_tone_curve_acr3_default::Instance();
    const std::pair<double, double> fixed[] = {{0, 0}, {0.25, 0.52069}, {0.5, 0.80486}, {0.75, 0.93986}, {1, 1}};
    for (const auto& [x, y] : fixed) {
        EXPECT_NEAR(tone.evaluate(x), y, 1e-6) << x;
        EXPECT_NEAR(tone.evaluateInverse(tone.evaluate(x)), x, 3e-5) << x;
    }
    for (int i = 1; i <= 1024; ++i)
        ASSERT_GT(tone.evaluate(i / 1024.0), tone.evaluate((i - 1) / 1024.0)) << i;

    const raw_1d_function& srgb = raw_function_GammaEncode_sRGB::Instance();
    EXPECT_NEAR(srgb.evaluate(0.0031308), 0.040449936, 1e-9);
    EXPECT_DOUBLE_EQ(srgb.evaluate(1), 1.0);
    for (double x : {0.0, 0.001, 0.2, 0.5, 1.0})
        EXPECT_NEAR(srgb.evaluateInverse(srgb.evaluate(x)), x, 1e-12);

    // The 1.8 gamma meets its toe at x1 = 0.00082118790552 from both sides; the toe is inverted
    // by the secant search, the rest in closed form.
    const raw_1d_function& g18 = raw_function_GammaEncode_1_8::Instance();
    const double x1 = 0.00082118790552;
    EXPECT_NEAR(g18.evaluate(x1), 0.019310851, 1e-9);
    EXPECT_NEAR(std::pow(x1, 1 / 1.8), 0.019310851, 1e-9);
    EXPECT_NEAR(g18.evaluate(std::nextafter(x1, 1.0)), 0.019310851, 1e-9);
    EXPECT_DOUBLE_EQ(g18.evaluate(1), 1.0);
    EXPECT_DOUBLE_EQ(g18.evaluateInverse(0.5), std::pow(0.5, 1.8));
    for (double x : {0.0001, 0.0004, 0.0008})
        EXPECT_NEAR(g18.evaluateInverse(g18.evaluate(x)), x, 1e-9) << x;
    for (int i = 1; i <= 100; ++i)
        ASSERT_GT(g18.evaluate(x1 * i / 100), g18.evaluate(x1 * (i - 1) / 100)) << "the toe rises " << i;
}

TEST(RawColour, TablesInterpolateAndRefuseArgumentsOutOfRange)
{
    raw_1d_table t(4096);
    t.Build(raw_tone_curve_acr3_default::Instance());
    const raw_1d_function& tone = raw_tone_curve_acr3_default::Instance();
    for (double x : {0.0, 0.01, 0.18, 0.5, 0.99, 1.0})
        EXPECT_NEAR(t.Interpolate(float(x)), tone.evaluate(x), 2e-5) << x;
    EXPECT_FLOAT_EQ(t.Interpolate(1.0002f), float(tone.evaluate(1.0))) << "the flat extension";
    EXPECT_LT(t.Interpolate(-0.0001f), 0.0f) << "just below 0 extrapolates";
    for (float x : {1.0003f, -0.001f, 7.0f, std::nanf("")})
        EXPECT_THROW(t.Interpolate(x), std::runtime_error) << x;
}

// The linearisation table over the white level (a curve's last entry repeats past its end), the
// black taken off with the white level still reaching 1, and the kernels' pinning and truncation.
TEST(RawColour, LinearisationAndKernelsFollowTheirFormulas)
{
    CameraSensor s;
    s.whiteLevel = 4095;
    BuildLinearizationTable(s);
    ASSERT_EQ(s.linearizationTable.size(), 65536u);
    EXPECT_FLOAT_EQ(s.linearizationTable[4095], 1.0f);
    EXPECT_FLOAT_EQ(s.linearizationTable[65535], 65535.0f / 4095.0f);
    s.linearizationCurve.resize(4096);
    for (uint32_t i = 0; i < 4096; ++i)
        s.linearizationCurve[i] = i / 2;
    BuildLinearizationTable(s);
    EXPECT_FLOAT_EQ(s.linearizationTable[4000], 2000.0f / 4095.0f);
    EXPECT_FLOAT_EQ(s.linearizationTable[60000], 2047.0f / 4095.0f);

    s.linearizationCurve.clear();
    BuildLinearizationTable(s);
    s.black = {{256, 256, 256, 256}};
    const ProcessingLinearize linearize(s);
    EXPECT_EQ(linearize(200, 0), 0.0f) << "below black";
    EXPECT_NEAR(linearize(4095, 1), 1.0, 1e-6);
    EXPECT_NEAR(linearize(2175, 2), (2175.0 - 256) / (4095 - 256), 1e-6);
    const CameraSensor unbuilt;
    EXPECT_THROW(ProcessingLinearize{unbuilt}, std::logic_error) << "no table built";

    BuildToneCurveTable(s);
    const ProcessingToneCurve tone{&s.toneCurveTable};
    EXPECT_FLOAT_EQ(tone(-0.5f), tone(0.0f));
    EXPECT_FLOAT_EQ(tone(7.0f), 1.0f);
    EXPECT_NEAR(tone(0.25f), 0.52069, 2e-5);

    struct Identity : raw_1d_function
    {
        double evaluate(double x) const override { return x; }
    };
    const ProcessingGamma gamma{Identity()};
    EXPECT_EQ(gamma(1.0f), 65535);
    EXPECT_EQ(gamma(0.999999f), 65534) << "truncated, not rounded";
    EXPECT_EQ(gamma(0.0f), 0);
    EXPECT_EQ(ProcessingWhiteBalance{2.5f}(0.2f), 0.5f);
}

struct Mosaic
{
    int w, h;
    int cfa[4];
    int color(int x, int y) const { return cfa[(y & 1) * 2 + (x & 1)]; }
};

std::vector<float> demosaic(const Mosaic& m, const std::vector<float>& v)
{
    std::array<uint8_t, 16> pattern;
    for (int i = 0; i < 16; ++i)
        pattern[size_t(i)] = uint8_t(m.color(i & 1, i >> 1));
    std::vector<float> rgb(v.size() * 3, -1.0f);
    BayerDemosaic(pattern).DemosaicBayerImage(m.w, m.h, 0, 0, v.data(), rgb.data());
    return rgb;
}

// Every layout, every channel back within 1 % of the field's own value.
TEST(RawColour, BayerFlatFieldsComeBackFlat)
{
    const int layouts[4][4] = {{0, 1, 1, 2}, {2, 1, 1, 0}, {1, 0, 2, 1}, {1, 2, 0, 1}};
    const float fields[][3] = {{0.5f, 0.5f, 0.5f}, {0.9f, 0.2f, 0.05f}, {0.01f, 0.3f, 0.7f}};
    for (const auto& layout : layouts)
        for (const auto& f : fields) {
            const Mosaic m{40, 32, {layout[0], layout[1], layout[2], layout[3]}};
            std::vector<float> v(size_t(m.w * m.h));
            for (int y = 0; y < m.h; ++y)
                for (int x = 0; x < m.w; ++x)
                    v[size_t(y * m.w + x)] = f[m.color(x, y)];
            const std::vector<float> rgb = demosaic(m, v);
            const int k = BayerDemosaic::Margin;
            for (int y = k; y < m.h - k; ++y)
                for (int x = k; x < m.w - k; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(rgb[size_t(y * m.w + x) * 3 + size_t(c)], f[c], 0.01f * f[c])
                            << layout[0] << layout[1] << " at " << x << "," << y << " channel " << c;
        }
}

// A one-site-wide bright grey column on a dark grey field: the sites beside it stay dark (no
// smearing across), and the column's own sites stay bright.
TEST(RawColour, BayerKeepsAVerticalLineSharp)
{
    const Mosaic m{40, 32, {0, 1, 1, 2}};
    std::vector<float> v(size_t(m.w * m.h), 0.1f);
    for (int y = 0; y < m.h; ++y)
        v[size_t(y * m.w + 20)] = 0.8f;
    const std::vector<float> rgb = demosaic(m, v);
    for (int y = 10; y < 22; ++y) {
        const float* line = &rgb[size_t(y * m.w + 20) * 3];
        const float* left = &rgb[size_t(y * m.w + 18) * 3];
        const float* right = &rgb[size_t(y * m.w + 22) * 3];
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(line[c], 0.5f) << y << " " << c;
            EXPECT_NEAR(left[c], 0.1f, 0.02f) << y << " " << c;
            EXPECT_NEAR(right[c], 0.1f, 0.02f) << y << " " << c;
        }
    }
}

const uint8_t kXTrans[36] = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                             1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};

// mosaic(x, y, colour) at every site of a w x h window whose origin sits at (ox, oy) of the pattern.
template <class F>
std::vector<float> demosaicXTrans(int w, int h, int ox, int oy, F value)
{
    std::array<uint8_t, 36> pattern;
    std::copy(std::begin(kXTrans), std::end(kXTrans), pattern.begin());
    std::vector<float> v(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y * w + x)] = value(x, y, kXTrans[((y + oy) % 6) * 6 + (x + ox) % 6]);
    std::vector<float> rgb(v.size() * 3, -1.0f);
    XTransDemosaic(pattern).DemosaicXTransImage(w, h, ox, oy, v.data(), rgb.data());
    return rgb;
}

TEST(RawColour, XTransFlatFieldsComeBackFlatAtEveryPhase)
{
    const float fields[][3] = {{0.5f, 0.5f, 0.5f}, {0.9f, 0.2f, 0.05f}, {0.01f, 0.3f, 0.7f}};
    for (int phase = 0; phase < 6; ++phase)
        for (const auto& f : fields) {
            const int w = 41, h = 37, k = XTransDemosaic::Margin;
            const std::vector<float> rgb = demosaicXTrans(w, h, phase, 5 - phase, [&](int, int, int c) { return f[c]; });
            for (int y = k; y < h - k; ++y)
                for (int x = k; x < w - k; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(rgb[size_t(y * w + x) * 3 + size_t(c)], f[c], 0.01f * f[c])
                            << "phase " << phase << " at " << x << "," << y << " channel " << c;
        }
}

// A vertical step from dark to bright grey: the vertical candidates win along it, so sites two
// columns away on either side keep their own level.
TEST(RawColour, XTransKeepsAVerticalEdgeSharp)
{
    const int w = 48, h = 36;
    const std::vector<float> rgb = demosaicXTrans(w, h, 0, 0, [](int x, int, int) { return x < 24 ? 0.1f : 0.7f; });
    for (int y = 10; y < 26; ++y)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(rgb[size_t(y * w + 21) * 3 + size_t(c)], 0.1f, 0.01f) << y << " " << c;
            EXPECT_NEAR(rgb[size_t(y * w + 26) * 3 + size_t(c)], 0.7f, 0.01f) << y << " " << c;
        }
}

}  // namespace
