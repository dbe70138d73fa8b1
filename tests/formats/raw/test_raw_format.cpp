// Camera RAW development as the editor opens it: the suite's DNG files against raw-identify (size)
// and dcraw_emu (colour of each region), neutral grey patches, flat fields through the Bayer
// demosaicing for every layout of the two-by-two pattern, orientation, thumbnails, and damaged
// or hostile files refused with the format's message.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/raw/dng_writer.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/raw/FileFormatLibRaw.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <random>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

QString suite(const char* name)
{
    return formattest::testdata(QStringLiteral("raw/made/") + QLatin1String(name));
}

struct Rgb16
{
    int width = 0, height = 0;
    std::vector<uint16_t> v;  // RGB triples
    const uint16_t* at(int x, int y) const { return &v[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

Rgb16 rgbOf(const PixelPlane& plane)
{
    Rgb16 r;
    r.width = plane.width();
    r.height = plane.height();
    r.v.resize(size_t(r.width) * size_t(r.height) * 3);
    PlaneBandReader(plane, PixelFormat(0x1Cu, ChannelU16)).Read(plane.rect(), r.v.data(), r.width * 6);
    return r;
}

// "Output size: W x H" of raw-identify.
QSize identifiedSize(const QString& path)
{
    const formattest::ToolRun r = formattest::runTool("raw-identify", {"-v", path});
    const QRegularExpressionMatch m =
        QRegularExpression("Output size:\\s+(\\d+) x (\\d+)").match(QString::fromLatin1(r.out));
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

// dcraw_emu's 16-bit linear sRGB development with the camera's white balance and the file's
// white level (no stretch to the brightest sample), read back through ImageMagick as raw
// little-endian samples.
Rgb16 dcrawLinear(const QString& path, const QString& dir)
{
    Rgb16 r;
    const QString tiff = dir + "/dcraw.tiff";
    if (formattest::runTool("dcraw_emu", {"-T", "-4", "-o", "1", "-w", "-c", "0", "-Z", tiff, path}).exitCode != 0)
        return r;
    const QSize size = identifiedSize(path);
    const formattest::ToolRun c =
        formattest::runTool("convert", {tiff, "-depth", "16", "-endian", "LSB", "rgb:-"});
    if (c.exitCode != 0 || c.out.size() != size.width() * size.height() * 6)
        return r;
    r.width = size.width();
    r.height = size.height();
    r.v.resize(size_t(c.out.size() / 2));
    for (size_t i = 0; i < r.v.size(); ++i)
        r.v[i] = qFromLittleEndian<quint16>(c.out.constData() + 2 * i);
    return r;
}

std::array<double, 3> meanOf(const Rgb16& img, int x0, int y0, int x1, int y1)
{
    std::array<double, 3> m{};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                m[size_t(c)] += img.at(x, y)[c];
    for (double& v : m)
        v /= double((x1 - x0) * (y1 - y0)) * 65535.0;
    return m;
}

// The largest distance of any sample from the image's mean (0..1).
double largestDeviation(const Rgb16& img, const std::array<double, 3>& mean)
{
    double worst = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(img.at(x, y)[c] / 65535.0 - mean[size_t(c)]));
    return worst;
}

// CIELAB (D65) of an encoded sRGB triple 0..1, for the neutrality of grey patches.
std::array<double, 3> labOf(const std::array<double, 3>& srgb)
{
    double lin[3];
    for (int c = 0; c < 3; ++c) {
        const double v = srgb[size_t(c)];
        lin[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    const double X = (0.4124 * lin[0] + 0.3576 * lin[1] + 0.1805 * lin[2]) / 0.95047;
    const double Y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
    const double Z = (0.0193 * lin[0] + 0.1192 * lin[1] + 0.9505 * lin[2]) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

QString writeTemp(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

const char* const kSuiteFiles[] = {"cfa-rggb-16bit-le.dng", "cfa-rggb-16bit-be.dng", "cfa-bggr-16bit-le.dng",
                                   "cfa-rggb-subifd-with-thumbnail.dng", "linear-raw-rgb-16bit.dng"};

// The patches of the suite's picture: a bottom strip of eight, white second and black last.
constexpr int kPatchTop = 80, kPatchBottom = 95;
int patchLeft(int i) { return i * 130 / 8 + 3; }
int patchRight(int i) { return (i + 1) * 130 / 8 - 3; }

TEST(RawFormat, SuiteFilesOpenDevelopedAtTheSizeRawIdentifyReports)
{
    ASSERT_TRUE(formattest::haveTool("raw-identify"));
    for (const char* name : kSuiteFiles) {
        SCOPED_TRACE(name);
        const formattest::Loaded r = formattest::loadThroughManager(suite(name));
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        EXPECT_EQ(QSize(r.plane.width(), r.plane.height()), identifiedSize(suite(name)));
        EXPECT_EQ(r.plane.channelMask(0xFFFFFFFFu), 0x201Cu);
        EXPECT_EQ(r.plane.channelType(ChannelIds::Red), ChannelU16);
        // Opaque everywhere.
        EXPECT_TRUE(IsOpaqueAlpha(r.plane.channel(ChannelIds::Alpha)));
        // In sRGB: the development's own sRGB profile, which the editor's shared sRGB stands for.
        ASSERT_TRUE(r.plane.profile());
        EXPECT_TRUE(r.plane.profile()->description().startsWith("sRGB")) << qPrintable(r.plane.profile()->description());
        EXPECT_EQ(r.plane.profile().get(), GetDefaultProfile(2).get());
    }
}

// Non-square pixels are stretched to the size raw-identify gives, both ways, whichever side of
// the stored image is the longer: the pixel's own aspect says which axis to stretch.
TEST(RawFormat, NonSquarePixelsDevelopToTheSizeRawIdentifyReports)
{
    QTemporaryDir dir;
    const struct
    {
        std::array<double, 2> scale;
        int width, height;
    } cases[] = {{{{1, 2}}, 64, 48}, {{{2, 1}}, 64, 48}, {{{1, 1.5}}, 64, 48}, {{{1, 2}}, 48, 64}, {{{2, 1}}, 48, 64}};
    for (const auto& [scale, width, height] : cases) {
        SCOPED_TRACE(testing::Message() << scale[0] << " x " << scale[1] << " on " << width << " x " << height);
        dngtest::Dng d = dngtest::flatMosaic(width, height, {{0.2, 0.4, 0.3}}, {{0, 1, 1, 2}});
        d.defaultScale = scale;
        const QString path = writeTemp(dir, "aspect.dng", dngtest::makeDng(d));
        const QSize want = identifiedSize(path);
        ASSERT_TRUE(want.isValid());
        ASSERT_NE(want, QSize(width, height));
        const formattest::Loaded r = formattest::loadThroughManager(path);
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        EXPECT_EQ(QSize(r.plane.width(), r.plane.height()), want);
        FileFormatLibRaw format;
        QFile file(path);
        ImageInfo info;
        ASSERT_TRUE(format.GetImageInfo(&file, &info));
        EXPECT_EQ(QSize(info.width, info.height), want);
    }
}

// A linear (demosaiced) file of neutral greys, top half at linear level `top`, bottom half at
// `bottom`, under the file's as-shot neutral.
dngtest::Dng neutralHalves(int width, int height, double top, double bottom)
{
    dngtest::Dng d;
    d.width = width;
    d.height = height;
    d.samplesPerPixel = 3;
    d.samples.resize(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                d.samples[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] =
                    uint16_t(d.black + (y < height / 2 ? top : bottom) * d.neutral[size_t(c)] * (d.white - d.black) + 0.5);
    return d;
}

double greenAt(const Rgb16& img, int x0, int x1, int y)
{
    double sum = 0;
    for (int x = x0; x < x1; ++x)
        sum += img.at(x, y)[1];
    return sum / (x1 - x0) / 65535.0;
}

// Non-square pixels are stretched while the values are linear, before the tone curve and the
// encoding. Across an edge stretched two-fold the two rows that straddle it sample the edge at a
// quarter and three quarters of a source row; a resampling in linear light gives them linear
// levels that add up to those of the two sides (the kernel's weights sum to 1 and mirror each
// other), read back through the development of flat greys (square pixels) at many levels.
// Resampling the encoded values would give encoded values that add up instead.
TEST(RawFormat, NonSquarePixelsAreStretchedInLinearLight)
{
    QTemporaryDir dir;
    const double dark = 0.04, light = 0.5;
    // the development of flat greys: level -> encoded green
    std::vector<std::pair<double, double>> curve;
    for (int i = 0; i <= 48; ++i) {
        const double level = dark + (light - dark) * i / 48;
        const formattest::Loaded r =
            formattest::loadThroughManager(writeTemp(dir, "flat.dng", dngtest::makeDng(neutralHalves(32, 24, level, level))));
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        curve.emplace_back(level, greenAt(rgbOf(r.plane), 4, 28, 6));
    }
    const auto linearOf = [&](double encoded) {
        for (size_t i = 1; i < curve.size(); ++i)
            if (encoded <= curve[i].second) {
                const auto& [x0, y0] = curve[i - 1];
                const auto& [x1, y1] = curve[i];
                return x0 + (x1 - x0) * (encoded - y0) / (y1 - y0);
            }
        return curve.back().first;
    };
    dngtest::Dng d = neutralHalves(32, 24, dark, light);
    d.defaultScale = {{1, 2}};
    const QString path = writeTemp(dir, "tall-pixels.dng", dngtest::makeDng(d));
    ASSERT_EQ(identifiedSize(path), QSize(32, 48));
    const formattest::Loaded r = formattest::loadThroughManager(path);
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    const Rgb16 img = rgbOf(r.plane);
    ASSERT_EQ(img.height, 48);
    // far from the edge each side keeps its flat value
    EXPECT_NEAR(greenAt(img, 4, 28, 6), curve.front().second, 2 / 65535.0);
    EXPECT_NEAR(greenAt(img, 4, 28, 42), curve.back().second, 2 / 65535.0);
    const double a = greenAt(img, 4, 28, 23), b = greenAt(img, 4, 28, 24);
    ASSERT_GT(a, curve.front().second);
    ASSERT_LT(b, curve.back().second);
    EXPECT_NEAR(linearOf(a) + linearOf(b), dark + light, 0.003) << "encoded " << a << " and " << b;
}

// A flat field stays flat when it is stretched, at the value the same field develops to with
// square pixels, for the Bayer, X-Trans and four-colour layouts, both ways.
TEST(RawFormat, StretchedFlatFieldsKeepTheirSquareValue)
{
    QTemporaryDir dir;
    const dngtest::Dng layouts[] = {dngtest::flatMosaic(64, 48, {{0.2, 0.4, 0.3}}, {{0, 1, 1, 2}}),
                                    dngtest::flatXTrans(66, 48, {{0.2, 0.5, 0.3}}),
                                    dngtest::gmcyMosaic(64, 48, {{0.2, 0.4, 0.3, 0.5}})};
    const char* const names[] = {"Bayer", "X-Trans", "four colours"};
    for (size_t i = 0; i < 3; ++i) {
        const formattest::Loaded square = formattest::loadThroughManager(writeTemp(dir, "square.dng", dngtest::makeDng(layouts[i])));
        ASSERT_TRUE(square.ok) << qPrintable(square.error);
        const Rgb16 flat = rgbOf(square.plane);
        const std::array<double, 3> want = meanOf(flat, 8, 8, flat.width - 8, flat.height - 8);
        for (const std::array<double, 2>& scale : {std::array<double, 2>{{1, 2}}, std::array<double, 2>{{1.5, 1}}}) {
            SCOPED_TRACE(testing::Message() << names[i] << " " << scale[0] << " x " << scale[1]);
            dngtest::Dng d = layouts[i];
            d.defaultScale = scale;
            const QString path = writeTemp(dir, "stretched.dng", dngtest::makeDng(d));
            const formattest::Loaded r = formattest::loadThroughManager(path);
            ASSERT_TRUE(r.ok) << qPrintable(r.error);
            ASSERT_EQ(QSize(r.plane.width(), r.plane.height()), identifiedSize(path));
            const Rgb16 img = rgbOf(r.plane);
            const std::array<double, 3> got = meanOf(img, 12, 12, img.width - 12, img.height - 12);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 2 / 65535.0) << c;
            EXPECT_LT(largestDeviation(img, got), 0.002);
            EXPECT_TRUE(IsOpaqueAlpha(r.plane.channel(ChannelIds::Alpha)));
        }
    }
}

// The record of the development: the multipliers are the reciprocal as-shot neutral of the file
// (0.45, 1, 0.65, as LibRaw reads it), the camera is the file's.
TEST(RawFormat, DevelopmentRecordHoldsTheFilesWhiteBalanceAndCamera)
{
    const formattest::Loaded r = formattest::loadThroughManager(suite("cfa-rggb-16bit-le.dng"));
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    EXPECT_NEAR(r.value("/TMP/FILTER_Raw", "WhiteBalance0").toDouble(), 1 / 0.45, 1e-3);
    EXPECT_NEAR(r.value("/TMP/FILTER_Raw", "WhiteBalance1").toDouble(), 1.0, 1e-6);
    EXPECT_NEAR(r.value("/TMP/FILTER_Raw", "WhiteBalance2").toDouble(), 1 / 0.65, 1e-3);
    EXPECT_EQ(r.value("/TMP/FILTER_Raw", "Make").toString(), QStringLiteral("TestCam"));
    EXPECT_EQ(r.value("/TMP/FILTER_Raw", "CameraToPCS").toList().size(), 9);
    const int kelvin = r.value("/TMP/FILTER_Raw", "ColorTempAsShot").toInt();
    EXPECT_GT(kelvin, 2000);
    EXPECT_LT(kelvin, 12000);
    EXPECT_EQ(r.value("/STD", "Width").toUInt(), 130u);
}

// What raw-identify prints of the suite's file (camera, unique model, DNG 1.4) lands in the
// document's sections, whether the file is developed or only its metadata read.
TEST(RawFormat, MetadataOfTheFileReachesTheDocument)
{
    const formattest::ToolRun id = formattest::runTool("raw-identify", {"-v", suite("cfa-rggb-16bit-le.dng")});
    ASSERT_TRUE(id.out.contains("UniqueCameraModel: =TestCam Model 1="));
    ASSERT_TRUE(id.out.contains("DNG Version: 1.4.0.0"));
    const formattest::Loaded developed = formattest::loadThroughManager(suite("cfa-rggb-16bit-le.dng"));
    ASSERT_TRUE(developed.ok);
    FileFormatLibRaw format;
    QFile file(suite("cfa-rggb-16bit-le.dng"));
    MetaData::ptr_t only(new MetaData());
    ASSERT_TRUE(format.LoadMetaInfo(&file, only));
    for (const MetaData::ptr_t& m : {developed.metadata, only}) {
        auto value = [&](const char* section, const char* key) {
            const MetaDataSection::ptr_t& s = m->GetSection(section);
            return s ? s->GetValue(key) : QVariant();
        };
        EXPECT_EQ(value("/STD", "Make").toString(), QStringLiteral("TestCam"));
        EXPECT_EQ(value("/STD", "Model").toString(), QStringLiteral("Model 1"));
        EXPECT_EQ(value("/EXIF", "UniqueCameraModel").toString(), QStringLiteral("TestCam Model 1"));
        EXPECT_EQ(value("/EXIF", "dng_version").toUInt(), 0x01040000u);
        EXPECT_EQ(value("/EXIF", "width").toInt(), 130);
        EXPECT_TRUE(value("/TMP/LensInfo", "Lens").isValid());
        EXPECT_EQ(value("/STD", "Width").toUInt(), 130u);
    }
}

// LoadMetaInfo on a DNG with margins: the raw size (raw-identify's full size) in STD and EXIF, the
// lens containers with LibRaw's maker-note values, GPS and XMP present though the file has neither,
// and the development record; null metadata opens nothing.
TEST(RawFormat, MetadataOnlyGivesTheRawSizeLensContainersAndTheRecord)
{
    dngtest::Dng d = dngtest::flatMosaic(64, 48, {0.4, 0.5, 0.3}, {0, 1, 1, 2});
    d.activeArea = {2, 4, 46, 60};
    QTemporaryDir dir;
    const QString path = writeTemp(dir, "margins.dng", dngtest::makeDng(d));
    const formattest::ToolRun id = formattest::runTool("raw-identify", {"-v", path});
    const QRegularExpressionMatch full = QRegularExpression("Full size:\\s+(\\d+) x (\\d+)").match(id.out);
    const QRegularExpressionMatch image = QRegularExpression("Image size:\\s+(\\d+) x (\\d+)").match(id.out);
    const QRegularExpressionMatch lensId = QRegularExpression("LensID: (\\d+)").match(id.out);
    ASSERT_TRUE(full.hasMatch() && image.hasMatch() && lensId.hasMatch()) << id.out.toStdString();
    ASSERT_NE(full.captured(1), image.captured(1)) << "the file must have margins";

    FileFormatLibRaw format;
    QFile file(path);
    MetaData::ptr_t none;
    EXPECT_FALSE(format.LoadMetaInfo(&file, none));
    MetaData::ptr_t m(new MetaData());
    ASSERT_TRUE(format.LoadMetaInfo(&file, m));
    auto value = [&](const char* section, const char* key) {
        const MetaDataSection::ptr_t& s = m->GetSection(section);
        return s ? s->GetValue(key) : QVariant();
    };
    EXPECT_EQ(value("/STD", "Width").toInt(), full.captured(1).toInt());
    EXPECT_EQ(value("/STD", "Height").toInt(), full.captured(2).toInt());
    EXPECT_EQ(value("/EXIF", "width").toInt(), full.captured(1).toInt());
    EXPECT_EQ(value("/STD", "CreationDate").toLongLong(), value("/EXIF", "timestamp").toLongLong());
    EXPECT_EQ(value("/TMP/LensInfo/makernotes", "LensID").toULongLong(), lensId.captured(1).toULongLong());
    EXPECT_TRUE(m->GetSection("/TMP/LensInfo/nikon"));
    EXPECT_TRUE(value("/TMP/LensInfo/nikon", "LensType").isValid());
    EXPECT_EQ(value("/GPS", "gpsparsed").toInt(), 0);
    EXPECT_TRUE(value("/GPS/Longitude", "Deg").isValid());
    const QVariant packet = value("/XMP", "XMLPacket");
    EXPECT_EQ(packet.type(), QVariant::String);
    EXPECT_TRUE(packet.toString().isEmpty());
    EXPECT_EQ(value("/TMP/FILTER_Raw", "Make").toString(), QStringLiteral("TestCam"));
}

TEST(RawFormat, GreyPatchesComeOutNeutral)
{
    for (const char* name : kSuiteFiles) {
        SCOPED_TRACE(name);
        const formattest::Loaded r = formattest::loadThroughManager(suite(name));
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        const Rgb16 img = rgbOf(r.plane);
        for (int patch : {1, 7}) {
            const auto lab = labOf(meanOf(img, patchLeft(patch), kPatchTop, patchRight(patch), kPatchBottom));
            EXPECT_LE(std::hypot(lab[1], lab[2]), 3.0) << "patch " << patch << " L " << lab[0];
        }
    }
}

// A DNG with a forward matrix, a camera calibration and analog gains: the camera -> PCS matrix is
// the DNG camera model's FM * inverse(diag(reference neutral)) * inverse(AB * CC), the reference
// neutral being inverse(AB * CC) times the camera white (the as-shot neutral over its largest
// value); it takes the camera white to the forward matrix's white, D50, and a flat field at the
// neutral develops grey. Without the forward matrix the colour matrix gives another matrix.
TEST(RawFormat, ForwardMatrixMapsTheCameraWhiteToD50)
{
    QTemporaryDir dir;
    dngtest::Dng d = dngtest::flatMosaic(64, 48, {{0.45 * 0.6, 0.6, 0.65 * 0.6}}, {{0, 1, 1, 2}});
    const std::vector<double> fm = {0.6, 0.25, 0.1142, 0.25, 0.7, 0.05, 0.05, 0.1, 0.6749};
    const std::vector<double> cc = {1.05, 0.02, 0, 0, 1, 0, 0, 0.03, 0.95};
    const std::vector<double> ab = {1.1, 1, 0.9};
    const auto cameraToPcs = [&](const dngtest::Dng& dng, std::vector<double>& m) {
        const formattest::Loaded r = formattest::loadThroughManager(writeTemp(dir, "forward.dng", dngtest::makeDng(dng)));
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        for (const QVariant& v : r.value("/TMP/FILTER_Raw", "CameraToPCS").toList())
            m.push_back(v.toDouble());
        ASSERT_EQ(m.size(), 9u);
        if (!dng.forwardMatrix.empty()) {
            const auto lab = labOf(meanOf(rgbOf(r.plane), 8, 8, 56, 40));
            EXPECT_LE(std::hypot(lab[1], lab[2]), 1.0) << "L " << lab[0];
        }
    };
    std::vector<double> colourPath;
    cameraToPcs(d, colourPath);
    d.forwardMatrix = fm;
    d.cameraCalibration = cc;
    d.analogBalance = ab;
    std::vector<double> got;
    cameraToPcs(d, got);
    ASSERT_FALSE(HasFailure());

    // The expected matrix, from the tags' values.
    using M3 = std::array<std::array<double, 3>, 3>;
    const auto mul = [](const M3& a, const M3& b) {
        M3 r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    r[i][j] += a[i][k] * b[k][j];
        return r;
    };
    const auto inverse = [](const M3& m) {
        M3 r;
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
                r[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
            }
        return r;
    };
    M3 FM, CC, AB{}, D{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            FM[i][j] = fm[size_t(i * 3 + j)];
            CC[i][j] = cc[size_t(i * 3 + j)];
        }
    for (int i = 0; i < 3; ++i)
        AB[i][i] = ab[size_t(i)];
    const M3 A = inverse(mul(AB, CC));
    const double white[3] = {d.neutral[0], d.neutral[1], d.neutral[2]};  // largest value 1
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            D[i][i] += A[i][k] * white[k];
    const M3 want = mul(mul(FM, inverse(D)), A);
    double apart = 0;
    for (int i = 0; i < 3; ++i) {
        double pcs = 0;
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(got[size_t(i * 3 + j)], want[i][j], 1e-4) << i << ", " << j;
            pcs += got[size_t(i * 3 + j)] * white[j];
            apart = std::max(apart, std::fabs(got[size_t(i * 3 + j)] - colourPath[size_t(i * 3 + j)]));
        }
        EXPECT_NEAR(pcs, fm[size_t(i * 3)] + fm[size_t(i * 3 + 1)] + fm[size_t(i * 3 + 2)], 1e-4) << "row " << i;
    }
    EXPECT_GT(apart, 0.01) << "the forward matrix was not used";
}

// The as-shot neutral becomes the camera's response to D65 (green 1).
void setD65Neutral(dngtest::Dng& d)
{
    const double d65[3] = {0.95047, 1.0, 1.08883};
    for (int r = 0; r < 3; ++r) {
        double v = 0;
        for (int c = 0; c < 3; ++c)
            v += d.colorMatrix[size_t(r * 3 + c)] * d65[c];
        d.neutral[size_t(r)] = v;
    }
    for (int r : {0, 2})
        d.neutral[size_t(r)] /= d.neutral[1];
    d.neutral[1] = 1;
}

// The suite's sensor samples (unprocessed_raw's 16-bit PGM of a copy in dir) in a DNG of our own
// whose as-shot neutral is the camera's response to D65: there dcraw_emu's balance in camera
// space and our Bradford adaptation of the shot's white meet, so the two developments must agree
// but for demosaicing and rounding.
QByteArray rebalancedToD65(const QString& path, std::array<uint8_t, 4> cfa, const QString& dir)
{
    const QString copy = dir + "/sensor.dng";
    QFile::remove(copy);
    QFile::copy(path, copy);
    if (formattest::runTool("unprocessed_raw", {copy}).exitCode != 0)
        return {};
    const QByteArray pgm = formattest::readFile(copy + ".pgm");
    const QList<QByteArray> head = pgm.left(32).split('\n');
    if (head.size() < 3 || head[0] != "P5")
        return {};
    const QList<QByteArray> dims = head[1].split(' ');
    dngtest::Dng d;
    d.width = dims.value(0).toInt();
    d.height = dims.value(1).toInt();
    d.cfa = cfa;
    const int offset = head[0].size() + head[1].size() + head[2].size() + 3;
    if (d.width < 1 || pgm.size() - offset != d.width * d.height * 2)
        return {};
    d.samples.resize(size_t(d.width) * size_t(d.height));
    for (size_t i = 0; i < d.samples.size(); ++i)
        d.samples[i] = qFromBigEndian<quint16>(pgm.constData() + offset + 2 * i);
    setD65Neutral(d);
    return dngtest::makeDng(d);
}

// Our development ending in linear sRGB (no tone curve); empty when it failed.
Rgb16 developedLinear(const QString& path)
{
    QFile file(path);
    FileFormatLibRaw format;
    PixelPlane plane;
    if (!format.CheckFormat(&file))
        return Rgb16();
    try {
        format.Develop(&file, plane, true, nullptr);
    } catch (...) {
        return Rgb16();
    }
    return rgbOf(plane);
}

TEST(RawFormat, RegionMeansMatchDcrawEmu)
{
    ASSERT_TRUE(formattest::haveTool("dcraw_emu"));
    ASSERT_TRUE(formattest::haveTool("unprocessed_raw"));
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        std::array<uint8_t, 4> cfa;
    } files[] = {{"cfa-rggb-16bit-le.dng", {{0, 1, 1, 2}}},
                 {"cfa-rggb-16bit-be.dng", {{0, 1, 1, 2}}},
                 {"cfa-bggr-16bit-le.dng", {{2, 1, 1, 0}}}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QByteArray dng = rebalancedToD65(suite(f.name), f.cfa, dir.path());
        ASSERT_FALSE(dng.isEmpty());
        const QString path = writeTemp(dir, "d65.dng", dng);
        const Rgb16 ref = dcrawLinear(path, dir.path());
        ASSERT_GT(ref.width, 0);
        const Rgb16 ours = developedLinear(path);
        ASSERT_EQ(ours.width, ref.width);
        // The patches, the disc and a grid of blocks over the gradients above them.
        std::vector<std::array<int, 4>> regions;
        for (int i = 0; i < 8; ++i)
            regions.push_back({patchLeft(i), kPatchTop, patchRight(i), kPatchBottom});
        regions.push_back({58, 38, 72, 52});
        // (The block at the origin would straddle the edge of the red corner.)
        for (int y = 4; y + 12 <= 70; y += 16)
            for (int x = y == 4 ? 20 : 4; x + 12 <= 126; x += 16)
                regions.push_back({x, y, x + 12, y + 12});
        for (const auto& g : regions) {
            const auto a = meanOf(ours, g[0], g[1], g[2], g[3]);
            const auto b = meanOf(ref, g[0], g[1], g[2], g[3]);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(a[size_t(c)], b[size_t(c)], 0.05 * std::max(b[size_t(c)], 0.2))
                    << "region " << g[0] << "," << g[1] << " channel " << c;
        }
    }
}

// The suite's linear (demosaiced) file with its as-shot neutral made the camera's response to
// D65 (exiftool rewrites the tag): with nothing to demosaic, every sample of our linear
// development is dcraw_emu's within 1/1000 (black, white level, channel order, matrix and
// balance all take part).
TEST(RawFormat, LinearFileMatchesDcrawEmuSampleForSample)
{
    ASSERT_TRUE(formattest::haveTool("exiftool"));
    QTemporaryDir dir;
    dngtest::Dng d65;
    setD65Neutral(d65);
    const QString path = dir.path() + "/linear-d65.dng";
    const formattest::ToolRun r = formattest::runTool(
        "exiftool", {"-q", "-q",
                     QString("-AsShotNeutral=%1 %2 %3").arg(d65.neutral[0], 0, 'f', 7).arg(d65.neutral[1]).arg(d65.neutral[2], 0, 'f', 7),
                     "-o", path, suite("linear-raw-rgb-16bit.dng")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const Rgb16 ref = dcrawLinear(path, dir.path());
    ASSERT_GT(ref.width, 0);
    const Rgb16 ours = developedLinear(path);
    ASSERT_EQ(QSize(ours.width, ours.height), QSize(ref.width, ref.height));
    double worst = 0;
    for (size_t i = 0; i < ours.v.size(); ++i)
        worst = std::max(worst, std::fabs(double(ours.v[i]) - double(ref.v[i])) / 65535.0);
    EXPECT_LE(worst, 1e-3);
}

// Flat bands (greys at three levels, a colour, and a clipped band with every site at the white
// level) on the black the file gives, 0 included: each band's level is dcraw_emu's, both scaling the
// range above black to full scale, so the clipped band reaches white. A black taken from the
// samples' lowest values would turn them black.
TEST(RawFormat, LevelsAboveTheFilesBlackMatchDcrawEmuAndClippedSitesReachWhite)
{
    ASSERT_TRUE(formattest::haveTool("dcraw_emu"));
    constexpr int kBandWidth = 32, kBands = 5, kHeight = 48;
    QTemporaryDir dir;
    for (const uint16_t black : {uint16_t(0), uint16_t(64), uint16_t(600)}) {
        SCOPED_TRACE(black);
        dngtest::Dng d = dngtest::flatMosaic(kBands * kBandWidth, kHeight, {{0, 0, 0}}, {{0, 1, 1, 2}});
        d.black = black;
        setD65Neutral(d);
        const auto grey = [&](double g) {
            return std::array<double, 3>{{g * d.neutral[0], g * d.neutral[1], g * d.neutral[2]}};
        };
        // Camera values above black; the last band is clipped.
        const std::array<double, 3> bands[kBands] = {grey(0.1), grey(0.3), grey(0.6), {{0.3, 0.5, 0.4}}, {{1, 1, 1}}};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < d.width; ++x) {
                const double camera = bands[x / kBandWidth][d.cfa[size_t((y & 1) * 2 + (x & 1))]];
                d.samples[size_t(y) * size_t(d.width) + size_t(x)] = uint16_t(black + camera * (d.white - black) + 0.5);
            }
        const QString path = writeTemp(dir, "bands.dng", dngtest::makeDng(d));
        const Rgb16 ref = dcrawLinear(path, dir.path());
        ASSERT_GT(ref.width, 0);
        const Rgb16 ours = developedLinear(path);
        ASSERT_EQ(ours.width, ref.width);
        for (int band = 0; band < kBands; ++band) {
            SCOPED_TRACE(testing::Message() << "band " << band);
            const int x0 = band * kBandWidth + 6, x1 = (band + 1) * kBandWidth - 6;
            const auto a = meanOf(ours, x0, 6, x1, kHeight - 6), b = meanOf(ref, x0, 6, x1, kHeight - 6);
            for (int c = 0; c < 3; ++c) {
                EXPECT_GT(b[size_t(c)], 0.05);
                EXPECT_NEAR(a[size_t(c)], b[size_t(c)], 0.01 * b[size_t(c)]) << "channel " << c;
                if (band == kBands - 1) {
                    EXPECT_GE(a[size_t(c)], 0.999) << "channel " << c;
                    EXPECT_GE(b[size_t(c)], 0.999) << "channel " << c;
                }
            }
        }
    }
}

struct FlatCase
{
    std::array<uint8_t, 4> cfa;
    std::array<double, 3> camera;
};

// A flat field in every Bayer layout comes back flat (every pixel within 1 % of full scale of
// the field's mean) and, where the white balance makes it grey, grey.
TEST(RawFormat, FlatFieldsStayFlatThroughTheBayerDemosaicing)
{
    const FlatCase cases[] = {
        {{{0, 1, 1, 2}}, {{0.45 * 0.5, 0.5, 0.65 * 0.5}}},  // RGGB, the as-shot neutral: grey
        {{{2, 1, 1, 0}}, {{0.2, 0.6, 0.3}}},                 // BGGR
        {{{1, 0, 2, 1}}, {{0.7, 0.3, 0.1}}},                 // GRBG
        {{{1, 2, 0, 1}}, {{0.05, 0.1, 0.4}}},                // GBRG
    };
    QTemporaryDir dir;
    for (const FlatCase& fc : cases) {
        SCOPED_TRACE(testing::Message() << int(fc.cfa[0]) << int(fc.cfa[1]) << int(fc.cfa[2]) << int(fc.cfa[3]));
        const QString path = writeTemp(dir, "flat.dng", dngtest::makeDng(dngtest::flatMosaic(96, 80, fc.camera, fc.cfa)));
        const formattest::Loaded r = formattest::loadThroughManager(path);
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        ASSERT_EQ(r.plane.width(), 96);
        const Rgb16 img = rgbOf(r.plane);
        const auto mean = meanOf(img, 0, 0, img.width, img.height);
        EXPECT_LE(largestDeviation(img, mean), 0.01);
        if (&fc == &cases[0]) {
            const auto lab = labOf(mean);
            EXPECT_LE(std::hypot(lab[1], lab[2]), 1.0);
        }
    }
}

// The same for the six-by-six X-Trans layout, at sizes that end on every phase of the pattern.
TEST(RawFormat, FlatFieldsStayFlatThroughTheXTransDemosaicing)
{
    QTemporaryDir dir;
    const struct
    {
        int width, height;
        std::array<double, 3> camera;
    } cases[] = {{96, 72, {{0.45 * 0.5, 0.5, 0.65 * 0.5}}}, {101, 77, {{0.2, 0.6, 0.3}}}, {64, 50, {{0.7, 0.3, 0.1}}}};
    for (const auto& fc : cases) {
        SCOPED_TRACE(testing::Message() << fc.width << " x " << fc.height);
        const QString path = writeTemp(dir, "xtrans.dng", dngtest::makeDng(dngtest::flatXTrans(fc.width, fc.height, fc.camera)));
        const formattest::Loaded r = formattest::loadThroughManager(path);
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        ASSERT_EQ(QSize(r.plane.width(), r.plane.height()), identifiedSize(path));
        const Rgb16 img = rgbOf(r.plane);
        const auto mean = meanOf(img, 0, 0, img.width, img.height);
        EXPECT_LE(largestDeviation(img, mean), 0.01);
        if (&fc == &cases[0]) {
            const auto lab = labOf(mean);
            EXPECT_LE(std::hypot(lab[1], lab[2]), 1.0);
        }
    }
}

// exiftool's reading of the shooting data (make, exposure, f-number, ISO, focal length, date) and
// of the position (signed degrees, metres, time of day).
QStringList shootingData(const QString& path)
{
    const formattest::ToolRun r = formattest::runTool(
        "exiftool", {"-T", "-n", "-Make", "-ExposureTime", "-FNumber", "-ISO", "-FocalLength", "-DateTimeOriginal",
                     "-GPSLatitude", "-GPSLongitude", "-GPSAltitude", "-GPSTimeStamp", path});
    return QString::fromUtf8(r.out).trimmed().split('\t');
}

// The camera's shooting data, date and position, as exiftool reads them from the DNG, survive a
// save as JPEG, and the shot's date is the document's creation date: the file's own dates are
// not the shot's.
TEST(RawFormat, ShootingDataDateAndPositionSurviveASaveAsJpeg)
{
    for (const bool position : {false, true}) {
        SCOPED_TRACE(position);
        dngtest::Dng d = dngtest::flatMosaic(64, 48, {0.4, 0.5, 0.3}, {0, 1, 1, 2});
        d.shot.dateTimeOriginal = "2019:05:17 13:45:21";
        d.shot.position = position;
        QTemporaryDir dir;
        const QString path = writeTemp(dir, "shot.dng", dngtest::makeDng(d));
        const QStringList oracle = shootingData(path);
        const QStringList where = position ? QStringList{"48.8567666666667", "2.35195", "35", "10:20:30"}
                                           : QStringList{"-", "-", "-", "-"};
        ASSERT_EQ(oracle, QStringList({"TestCam", "0.004", "5.6", "400", "50", "2019:05:17 13:45:21"}) + where);

        const formattest::Loaded r = formattest::loadThroughManager(path);
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        EXPECT_EQ(r.value("/STD", "CreationDate").toDateTime().toString("yyyy:MM:dd HH:mm:ss"), oracle[5]);
        FileFormatManager manager;
        const QString jpeg = dir.path() + "/shot.jpg";
        const SaveOptionsPtr options = manager.PrepareSave(jpeg, r.plane, r.metadata, QString());
        ASSERT_TRUE(options && manager.Save(options, nullptr)) << qPrintable(manager.GetLastError());
        // LibRaw holds the position in single precision: equal within a millimetre on the ground.
        const QStringList saved = shootingData(jpeg);
        ASSERT_EQ(saved.size(), oracle.size());
        for (int i = 0; i < oracle.size(); ++i)
            if (position && (i == 6 || i == 7))
                EXPECT_NEAR(saved[i].toDouble(), oracle[i].toDouble(), 1e-8) << i;
            else
                EXPECT_EQ(saved[i], oracle[i]) << i;
    }
}

// The file's XMP packet says how its stored pixels turn, as its orientation tag does; the
// development delivers them upright, so a saved copy's XMP orientation reads as normal to
// exiftool (which a reader of the XMP would otherwise turn once more), in the attribute and the
// element form, while the rest of the packet is kept.
TEST(RawFormat, SavedCopiesOfATurnedFileDoNotTurnAgainThroughTheirXmp)
{
    const char* const attribute =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:tiff='http://ns.adobe.com/tiff/1.0/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
        " tiff:Orientation='%1' xmp:Label='kept'/></rdf:RDF></x:xmpmeta>";
    const char* const element =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:tiff='http://ns.adobe.com/tiff/1.0/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
        "<tiff:Orientation>%1</tiff:Orientation><xmp:Label>kept</xmp:Label></rdf:Description></rdf:RDF></x:xmpmeta>";
    const struct
    {
        uint16_t orientation;
        const char* form;
        const char* saved;
    } cases[] = {{6, attribute, "tif"}, {8, element, "tif"}, {6, element, "jpg"}, {3, attribute, "jpg"}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << (c.form == element ? " element " : " attribute ") << c.saved);
        dngtest::Dng d = dngtest::flatMosaic(64, 48, {0.4, 0.5, 0.3}, {0, 1, 1, 2});
        d.orientation = c.orientation;
        const QByteArray packet = QString::fromLatin1(c.form).arg(c.orientation).toLatin1();
        d.xmp = packet.constData();
        const QString path = writeTemp(dir, "turned.dng", dngtest::makeDng(d));
        const auto xmpOf = [](const QString& file) {
            const formattest::ToolRun r = formattest::runTool("exiftool", {"-T", "-n", "-XMP-tiff:Orientation", "-XMP-xmp:Label", file});
            return QString::fromUtf8(r.out).trimmed().split('\t');
        };
        ASSERT_EQ(xmpOf(path), (QStringList{QString::number(c.orientation), "kept"}));
        const formattest::Loaded r = formattest::loadThroughManager(path);
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        FileFormatManager manager;
        const QString saved = dir.path() + "/turned." + c.saved;
        const SaveOptionsPtr options = manager.PrepareSave(saved, r.plane, r.metadata, QString());
        ASSERT_TRUE(options && manager.Save(options, nullptr)) << qPrintable(manager.GetLastError());
        EXPECT_EQ(xmpOf(saved), (QStringList{"1", "kept"}));
    }
}

// A camera past ISO 65535 stores 65535 there and the true speed as its recommended exposure
// index, which LibRaw reports: the saved ISO (a 16-bit field) is 65535 as in the camera's file,
// not the speed's low 16 bits.
TEST(RawFormat, ASpeedPastTheIsoFieldSavesAsItsLargestValue)
{
    dngtest::Dng d = dngtest::flatMosaic(64, 48, {0.4, 0.5, 0.3}, {0, 1, 1, 2});
    d.shot.dateTimeOriginal = "2019:05:17 13:45:21";
    d.shot.iso = 65535;
    d.shot.exposureIndex = 102400;
    d.make = "SONY"; // whose index LibRaw takes for the speed
    QTemporaryDir dir;
    const QString path = writeTemp(dir, "fast.dng", dngtest::makeDng(d));
    ASSERT_EQ(shootingData(path).value(3), "65535");
    const formattest::Loaded r = formattest::loadThroughManager(path);
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    EXPECT_EQ(r.value("/EXIF", "iso_speed").toDouble(), 102400.0) << "LibRaw's speed";
    FileFormatManager manager;
    const QString jpeg = dir.path() + "/fast.jpg";
    const SaveOptionsPtr options = manager.PrepareSave(jpeg, r.plane, r.metadata, QString());
    ASSERT_TRUE(options && manager.Save(options, nullptr)) << qPrintable(manager.GetLastError());
    EXPECT_EQ(shootingData(jpeg).value(3), "65535");
}

// A bright block in the top-left corner of an upright file lands where the orientation puts it,
// for the turns and the mirrors; dcraw_emu's development puts it in the same corner.
TEST(RawFormat, OrientationTurnsTheDevelopedImage)
{
    struct Case
    {
        uint16_t orientation;
        int width, height;
        bool right, bottom;  // corner of the block
    } const cases[] = {{1, 64, 48, false, false}, {2, 64, 48, true, false}, {3, 64, 48, true, true},
                       {4, 64, 48, false, true},  {5, 48, 64, false, false}, {6, 48, 64, true, false},
                       {7, 48, 64, true, true},   {8, 48, 64, false, true}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        dngtest::Dng d = dngtest::flatMosaic(64, 48, {{0.05, 0.05, 0.05}}, {{0, 1, 1, 2}});
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                d.samples[size_t(y) * 64 + size_t(x)] = 4000;
        d.orientation = c.orientation;
        const QString path = writeTemp(dir, "turn.dng", dngtest::makeDng(d));
        const formattest::Loaded r = formattest::loadThroughManager(path);
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        ASSERT_EQ(QSize(r.plane.width(), r.plane.height()), QSize(c.width, c.height));
        const Rgb16 img = rgbOf(r.plane);
        const int x = c.right ? c.width - 4 : 3, y = c.bottom ? c.height - 4 : 3;
        EXPECT_GT(img.at(x, y)[1], 50000);
        EXPECT_LT(img.at(c.width - 1 - x, c.height - 1 - y)[1], 30000);
        EXPECT_LT(img.at(c.width - 1 - x, y)[1], 30000);
        EXPECT_LT(img.at(x, c.height - 1 - y)[1], 30000);
        const Rgb16 oracle = dcrawLinear(path, dir.path());
        ASSERT_EQ(QSize(oracle.width, oracle.height), QSize(c.width, c.height));
        EXPECT_GT(oracle.at(x, y)[1], 20000);
        EXPECT_LT(oracle.at(c.width - 1 - x, c.height - 1 - y)[1], 20000);
    }
}

// An embedded thumbnail is turned by the file's flip code as the developed image is: the 3 x 2
// image [a b c; d e f] in each EXIF orientation.
TEST(RawFormat, ThumbnailsTurnAsTheirOrientationSays)
{
    QImage image(3, 2, QImage::Format_RGB32);
    const char* letters = "abcdef";
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, qRgb(letters[i], 0, 0));
    const struct
    {
        int flip;  // LibRaw's code of the orientation
        const char* rows;
    } cases[] = {{0, "abc/def"},   {1, "cba/fed"},   {3, "fed/cba"},   {2, "def/abc"},
                 {4, "ad/be/cf"},  {6, "da/eb/fc"},  {7, "fc/eb/da"},  {5, "cf/be/ad"}};
    for (const auto& c : cases) {
        const QImage t = FileFormatLibRaw::TurnedByFlip(image, c.flip);
        QString rows;
        for (int y = 0; y < t.height(); ++y) {
            if (y)
                rows += '/';
            for (int x = 0; x < t.width(); ++x)
                rows += QChar(qRed(t.pixel(x, y)));
        }
        EXPECT_EQ(rows, QString::fromLatin1(c.rows)) << "flip " << c.flip;
    }
}

TEST(RawFormat, EmbeddedThumbnailIsListedAndDecoded)
{
    FileFormatLibRaw format;
    QFile file(suite("cfa-rggb-subifd-with-thumbnail.dng"));
    EXPECT_EQ(format.GetThumbnailSizes(&file), QList<QSize>{QSize(32, 24)});
    QImage thumb;
    ASSERT_TRUE(format.LoadThumbnail(&file, &thumb, 16, nullptr));
    EXPECT_EQ(thumb.size(), QSize(16, 12));
    // At its own size, the thumbnail's pixels are those tifffile reads from the first directory.
    ASSERT_TRUE(format.LoadThumbnail(&file, &thumb, 32, nullptr));
    const formattest::ToolRun py = formattest::runTool(
        QStringLiteral("/usr/bin/python3"),
        {"-c", "import sys, tifffile; sys.stdout.write(tifffile.TiffFile(sys.argv[1]).pages[0].asarray().tobytes().hex())",
         suite("cfa-rggb-subifd-with-thumbnail.dng")});
    ASSERT_EQ(py.exitCode, 0) << py.err.constData();
    const QImage rgb = thumb.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    for (int y = 0; y < rgb.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    EXPECT_EQ(pixels.toHex(), py.out);
    // A file without one gives the developed picture.
    QFile plain(suite("cfa-rggb-16bit-le.dng"));
    EXPECT_TRUE(format.GetThumbnailSizes(&plain).isEmpty());
    ASSERT_TRUE(format.LoadThumbnail(&plain, &thumb, 65, nullptr));
    EXPECT_EQ(thumb.size(), QSize(65, 49));
    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&plain, &info));
    EXPECT_EQ(QSize(info.width, info.height), QSize(130, 98));
}

// The first directory of a little-endian TIFF with the one-value entry of `tag` changed: its
// value set to v (SHORT or LONG), or with v = -1 its tag renamed to one no reader knows.
QByteArray withFirstDirectoryEntry(QByteArray tiff, quint16 tag, qint64 v)
{
    const quint32 ifd = qFromLittleEndian<quint32>(tiff.constData() + 4);
    const int count = qFromLittleEndian<quint16>(tiff.constData() + ifd);
    for (int i = 0; i < count; ++i) {
        char* e = tiff.data() + ifd + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(e) != tag)
            continue;
        if (v < 0)
            qToLittleEndian<quint16>(0xC7FF, e);
        else if (qFromLittleEndian<quint16>(e + 2) == 3)
            qToLittleEndian<quint16>(quint16(v), e + 8);
        else
            qToLittleEndian<quint32>(quint32(v), e + 8);
    }
    return tiff;
}

// An embedded thumbnail that is damaged is not decoded: its bytes running past the end of the
// file (its strip moved to 100 bytes before the end, or past it), which LibRaw reads as far as
// they go and leaves the rest of its buffer as allocated; or its directory without a
// compression, which LibRaw takes for a layered thumbnail and reads past the buffer it
// allocates (the sanitizer build sees that). The thumbnail is the developed picture, as for the
// same picture without a thumbnail.
TEST(RawFormat, ADamagedThumbnailGivesWayToTheDevelopedPicture)
{
    const QByteArray good = formattest::readFile(suite("cfa-rggb-subifd-with-thumbnail.dng"));
    ASSERT_FALSE(good.isEmpty());
    FileFormatLibRaw format;
    QFile plain(suite("cfa-rggb-16bit-le.dng"));
    QImage developed;
    ASSERT_TRUE(format.LoadThumbnail(&plain, &developed, 256, nullptr));
    ASSERT_EQ(developed.size(), QSize(130, 98));
    const struct
    {
        const char* name;
        quint16 tag;
        qint64 value;
    } cases[] = {{"strip at the end", 273, good.size() - 100},
                 {"strip past the end", 273, good.size() + 10},
                 {"compression 0", 259, 0},
                 {"no compression", 259, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = withFirstDirectoryEntry(good, c.tag, c.value);
        ASSERT_NE(bytes, good);
        QBuffer device(&bytes);
        QImage thumb;
        ASSERT_TRUE(format.LoadThumbnail(&device, &thumb, 256, nullptr));
        EXPECT_EQ(thumb.convertToFormat(QImage::Format_RGB888), developed.convertToFormat(QImage::Format_RGB888));
    }
    // the intact file's own thumbnail, enlarged to the side asked
    QByteArray bytes = good;
    QBuffer device(&bytes);
    QImage thumb;
    ASSERT_TRUE(format.LoadThumbnail(&device, &thumb, 256, nullptr));
    EXPECT_EQ(thumb.size(), QSize(256, 192));
}

TEST(RawFormat, DamagedAndHostileFilesAreRefusedWithTheFormatsMessage)
{
    QTemporaryDir dir;
    const QByteArray good = formattest::readFile(suite("cfa-rggb-16bit-le.dng"));
    ASSERT_FALSE(good.isEmpty());
    dngtest::Dng huge = dngtest::flatMosaic(8, 8, {{0.1, 0.1, 0.1}}, {{0, 1, 1, 2}});
    QByteArray hugeBytes = dngtest::makeDng(huge);
    // Width and height (LONG values of the first two size entries) grown to 65535 on a tiny file.
    for (int tag : {256, 257}) {
        const int at = hugeBytes.indexOf(QByteArray::fromRawData(reinterpret_cast<const char*>(&tag), 2) +
                                         QByteArray("\x04\x00\x01\x00\x00\x00", 6));
        ASSERT_GT(at, 0);
        qToLittleEndian<quint32>(65535, hugeBytes.data() + at + 8);
    }
    // Two samples a pixel: LibRaw opens it as a full-colour image of two colours.
    dngtest::Dng twoColours = dngtest::flatMosaic(32, 24, {{0.1, 0.1, 0.1}}, {{0, 1, 1, 2}});
    twoColours.samplesPerPixel = 2;
    twoColours.samples.resize(twoColours.samples.size() * 2, 500);
    // A six-by-six pattern whose repeat says otherwise, or nothing: LibRaw 0.20's parser crashes.
    const QByteArray xtrans = dngtest::makeDng(dngtest::flatXTrans(36, 24, {{0.2, 0.3, 0.4}}));
    // No range between black and white: every sample would develop to one flat value.
    dngtest::Dng whiteBelowBlack = dngtest::flatMosaic(32, 24, {{0.1, 0.1, 0.1}}, {{0, 1, 1, 2}});
    whiteBelowBlack.white = 50;
    dngtest::Dng blackAtWhite = dngtest::flatMosaic(32, 24, {{0.1, 0.1, 0.1}}, {{0, 1, 1, 2}});
    blackAtWhite.black = blackAtWhite.white;
    dngtest::Dng singular = dngtest::flatMosaic(32, 24, {{0.1, 0.1, 0.1}}, {{0, 1, 1, 2}});
    singular.colorMatrix = {{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.2, 0.3, 0.4}};
    // A calibration that takes the camera white's red to 0: the reference neutral cannot be divided out.
    dngtest::Dng noReference = dngtest::flatMosaic(32, 24, {{0.1, 0.1, 0.1}}, {{0, 1, 1, 2}});
    noReference.forwardMatrix = {0.6, 0.25, 0.1142, 0.25, 0.7, 0.05, 0.05, 0.1, 0.6749};
    noReference.cameraCalibration = {1, noReference.neutral[0], 0, 0, 1, 0, 0, 0, 1};
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* message;
    } const cases[] = {
        {"singular-matrix.dng", dngtest::makeDng(singular), "Matrix Invert3by3 error"},
        {"no-reference-neutral.dng", dngtest::makeDng(noReference), "Matrix Invert3by3 error"},
        {"two-colours.dng", dngtest::makeDng(twoColours), "Unsupported color space!"},
        {"white-below-black.dng", dngtest::makeDng(whiteBelowBlack), "Bad File Format"},
        {"black-at-white.dng", dngtest::makeDng(blackAtWhite), "Bad File Format"},
        {"xtrans-repeat-2x6.dng", withFirstDirectoryEntry(xtrans, 33421, 2), "Bad File Format"},
        {"xtrans-repeat-7x6.dng", withFirstDirectoryEntry(xtrans, 33421, 7), "Bad File Format"},
        {"xtrans-no-repeat.dng", withFirstDirectoryEntry(xtrans, 33421, -1), "Bad File Format"},
        {"bad-truncated.dng", formattest::readFile(suite("bad-truncated.dng")), "Bad File Format"},
        {"empty.dng", QByteArray(), "Bad File Format"},
        {"header.dng", good.left(16), "Bad File Format"},
        {"cut.dng", good.left(good.size() / 2), "Bad File Format"},
        {"png.dng", formattest::readFile(formattest::testdata("png/pngsuite/basn6a08.png")), "Bad File Format"},
        {"huge.dng", hugeBytes, "Bad File Format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(writeTemp(dir, c.name, c.bytes));
        FileFormatLibRaw format;
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata(new MetaData());
        QImage preview;
        EXPECT_FALSE(format.LoadPlane(&file, plane, profile, metadata, &preview, nullptr));
        EXPECT_TRUE(format.GetLastError().startsWith(QLatin1String(c.message))) << qPrintable(format.GetLastError());
        // The editor's road refuses them too, whichever format answers.
        if (QByteArray(c.name) != "png.dng") {
            EXPECT_FALSE(formattest::loadThroughManager(file.fileName()).ok);
        }
    }
}

// One to four bytes of the file set at random, each in one of the regions [begin, end).
QByteArray withRandomBytes(QByteArray bytes, std::mt19937& random, const std::vector<std::pair<int, int>>& regions)
{
    const int flips = 1 + int(random() % 4);
    for (int k = 0; k < flips; ++k) {
        const auto& [lo, hi] = regions.size() > 1 ? regions[random() % regions.size()] : regions.front();
        bytes[lo + int(random() % unsigned(hi - lo))] = char(random() & 0xFF);
    }
    return bytes;
}

// Bytes of the directory and of the tag values changed at random (a fixed seed): every load
// either develops an image of the size the file states or fails with a message; none crashes
// or reads past LibRaw's buffers (the sanitizer build checks that).
TEST(RawFormat, DamagedDirectoriesNeverCrashTheDevelopment)
{
    dngtest::Dng d = dngtest::flatMosaic(40, 30, {{0.2, 0.4, 0.3}}, {{0, 1, 1, 2}});
    const QByteArray good = dngtest::makeDng(d);
    const int directory = int(8 + d.samples.size() * 2);  // the writer puts it after the image
    std::mt19937 random(30);
    FileFormatLibRaw format;
    int developed = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = withRandomBytes(good, random, {{directory, int(good.size())}});
        QBuffer device(&bytes);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata(new MetaData());
        if (format.LoadPlane(&device, plane, profile, metadata, nullptr, nullptr)) {
            ++developed;
            EXPECT_GT(plane.width(), 0);
        } else {
            EXPECT_FALSE(format.GetLastError().isEmpty()) << round;
        }
    }
    EXPECT_GT(developed, 0);
}

// The same for the operations of the file browser on the suite's file with a thumbnail: bytes
// of its two directories and their values changed at random (a fixed seed), every answer of
// the image information, the thumbnail list, the thumbnail and the metadata is a result or a
// refusal with a message; none crashes or touches memory outside LibRaw's buffers (which the
// sanitizer build checks, LibRaw's thumbnail reading included).
TEST(RawFormat, DamagedThumbnailDirectoriesNeverCrashTheBrowser)
{
    const QByteArray good = formattest::readFile(suite("cfa-rggb-subifd-with-thumbnail.dng"));
    ASSERT_FALSE(good.isEmpty());
    // after the thumbnail's strip: the first directory, its values, and the raw directory past
    // the sensor data
    const int first = 8 + 32 * 24 * 3, rawEnd = 2700 + 130 * 98 * 2;
    std::mt19937 random(62);
    FileFormatLibRaw format;
    int thumbnails = 0;
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes = withRandomBytes(good, random, {{first, 2700}, {rawEnd, int(good.size())}});
        QBuffer device(&bytes);
        ImageInfo info;
        if (format.GetImageInfo(&device, &info)) {
            EXPECT_GT(info.width, 0) << round;
        }
        format.GetThumbnailSizes(&device);
        QImage thumb;
        if (format.LoadThumbnail(&device, &thumb, 64, nullptr)) {
            EXPECT_FALSE(thumb.isNull()) << round;
            ++thumbnails;
        }
        MetaData::ptr_t metadata(new MetaData());
        format.LoadMetaInfo(&device, metadata);
    }
    EXPECT_GT(thumbnails, 0);
}

TEST(RawFormat, ASequentialDeviceIsRefused)
{
    FileFormatLibRaw format;
    struct Sequential : QBuffer
    {
        bool isSequential() const override { return true; }
    } seq;
    seq.setData(formattest::readFile(suite("cfa-rggb-16bit-le.dng")));
    seq.open(QIODevice::ReadOnly);
    EXPECT_FALSE(format.CheckFormat(&seq));
    EXPECT_EQ(format.GetLastError(), QStringLiteral("File is sequential!"));
}

}  // namespace

namespace {

// Camera values of the four-colour sensor of dngtest::gmcyMosaic for the camera's own red, green
// and blue.
std::array<double, 4> gmcyOf(std::array<double, 3> rgb)
{
    return {{rgb[1], (rgb[0] + rgb[2]) / 2, (rgb[1] + rgb[2]) / 2, (rgb[0] + rgb[1]) / 2}};
}

}  // namespace

// LibRaw reads a DNG of four colour planes as the "GMCY" sensor it is (colours 4, its four
// numbers in the pattern), so the four-colour path develops it.
TEST(RawFormat, FourColourDngIsReadAsAGmcySensor)
{
    QTemporaryDir dir;
    const QString path =
        writeTemp(dir, "gmcy.dng", dngtest::makeDng(dngtest::gmcyMosaic(64, 48, gmcyOf({{0.3, 0.3, 0.3}}))));
    const QString info = QString::fromLatin1(formattest::runTool("raw-identify", {"-v", path}).out);
    EXPECT_TRUE(info.contains("Raw colors: 4")) << qPrintable(info);
    EXPECT_TRUE(info.contains("Filter pattern: GMCYGMCYGMCYGMCY")) << qPrintable(info);
    const formattest::Loaded r = formattest::loadThroughManager(path);
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    EXPECT_EQ(QSize(r.plane.width(), r.plane.height()), identifiedSize(path));
}

// The record of a four-colour camera: four multipliers and its 3 x 4 camera -> PCS matrix, which
// takes the camera's white (the reciprocal multipliers) to the PCS white's luminance. A Bayer
// camera has three multipliers and a 3 x 3 matrix.
TEST(RawFormat, DevelopmentRecordOfFourColoursAndOfACrop)
{
    QTemporaryDir dir;
    const struct
    {
        dngtest::Dng dng;
        int colours;
    } cases[] = {{dngtest::gmcyMosaic(64, 48, gmcyOf({{0.3, 0.3, 0.3}})), 4},
                 {dngtest::flatMosaic(64, 48, {{0.2, 0.4, 0.3}}, {{0, 1, 1, 2}}), 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colours);
        const formattest::Loaded r =
            formattest::loadThroughManager(writeTemp(dir, "record.dng", dngtest::makeDng(c.dng)));
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        auto value = [&](const char* key) { return r.value("/TMP/FILTER_Raw", key); };
        EXPECT_EQ(value("WhiteBalance3").isValid(), c.colours == 4);
        EXPECT_EQ(value("CameraToPCS_Size").toList(), (QVariantList{3, c.colours}));
        const QVariantList m = value("CameraToPCS").toList();
        ASSERT_EQ(m.size(), 3 * c.colours);
        double luminance = 0;
        for (int k = 0; k < c.colours; ++k) {
            const QVariant wb = value(QByteArray("WhiteBalance").append(char('0' + k)).constData());
            luminance += m[c.colours + k].toDouble() / wb.toDouble();
        }
        EXPECT_NEAR(luminance, 1.0, 1e-3);
    }
}

// Flat fields of the four-colour sensor come back flat (every pixel within 1 % of full scale of
// the mean), at sizes that end on either phase of the pattern; the as-shot neutral comes out grey.
TEST(RawFormat, FlatFieldsStayFlatThroughTheFourColourDemosaicing)
{
    const struct
    {
        int width, height;
        std::array<double, 4> camera;
        bool grey;
    } cases[] = {{96, 80, {}, true},
                 {97, 81, gmcyOf({{0.2, 0.6, 0.3}}), false},
                 {64, 49, gmcyOf({{0.7, 0.3, 0.1}}), false},
                 {65, 50, gmcyOf({{0.05, 0.1, 0.4}}), false}};
    QTemporaryDir dir;
    for (const auto& fc : cases) {
        SCOPED_TRACE(testing::Message() << fc.width << " x " << fc.height);
        dngtest::Dng d = dngtest::gmcyMosaic(fc.width, fc.height, fc.camera);
        if (fc.grey) {
            std::array<double, 4> grey;
            for (int c = 0; c < 4; ++c)
                grey[size_t(c)] = 0.5 * d.neutral4[size_t(c)];
            d = dngtest::gmcyMosaic(fc.width, fc.height, grey);
        }
        const QString path = writeTemp(dir, "gmcy.dng", dngtest::makeDng(d));
        const formattest::Loaded r = formattest::loadThroughManager(path);
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        ASSERT_EQ(QSize(r.plane.width(), r.plane.height()), QSize(fc.width, fc.height));
        const Rgb16 img = rgbOf(r.plane);
        const auto mean = meanOf(img, 0, 0, img.width, img.height);
        EXPECT_LE(largestDeviation(img, mean), 0.01);
        if (fc.grey) {
            const auto lab = labOf(mean);
            EXPECT_LE(std::hypot(lab[1], lab[2]), 1.0) << "L " << lab[0];
        }
    }
}

// A four-colour file that gives no neutral is balanced on the one measured on its samples: shot
// under illuminant A, its brightest band (a grey) and a darker grey come out grey, which the
// daylight white the calibration falls back on would leave orange.
TEST(RawFormat, AFourColourFileWithoutANeutralIsBalancedOnItsMeasuredNeutral)
{
    const double a[3] = {1.09850, 1.0, 0.35585};  // illuminant A, Y = 1
    const std::array<double, 3> bands[] = {{{0.8 * a[0], 0.8, 0.8 * a[2]}},
                                           {{0.25, 0.18, 0.03}},
                                           {{0.3 * a[0], 0.3, 0.3 * a[2]}},
                                           {{0.12, 0.2, 0.05}},
                                           {{0.1, 0.09, 0.1}}};
    const int bandWidth = 32, width = bandWidth * 5, height = 48;
    dngtest::Dng d = dngtest::gmcyMosaic(width, height, {});
    d.asShotNeutral = false;
    std::array<std::array<double, 4>, 5> camera{};
    for (int b = 0; b < 5; ++b)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                camera[size_t(b)][size_t(r)] += d.colorMatrix4[size_t(r * 3 + c)] * bands[b][size_t(c)] / 1.2;
    for (int r = 0; r < 4; ++r)
        for (int b = 0; b < 5; ++b) {
            ASSERT_GT(camera[size_t(b)][size_t(r)], 0.0);
            ASSERT_LT(camera[size_t(b)][size_t(r)], 1.0);
            ASSERT_LE(camera[size_t(b)][size_t(r)], camera[0][size_t(r)]) << "the grey is the brightest";
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double v = camera[size_t(x / bandWidth)][size_t((y & 1) * 2 + (x & 1))];
            d.samples[size_t(y) * size_t(width) + size_t(x)] = uint16_t(d.black + v * (d.white - d.black) + 0.5);
        }
    QTemporaryDir dir;
    const Rgb16 ours = developedLinear(writeTemp(dir, "tungsten.dng", dngtest::makeDng(d)));
    ASSERT_EQ(ours.width, width);
    for (int b : {0, 2}) {
        const auto m = meanOf(ours, b * bandWidth + 8, 8, (b + 1) * bandWidth - 8, height - 8);
        EXPECT_NEAR(m[0] / m[1], 1.0, 0.02) << "band " << b;
        EXPECT_NEAR(m[2] / m[1], 1.0, 0.02) << "band " << b;
    }
}

namespace {

// The four-colour camera's response to XYZ, on the scale where D65 white reaches 1 in its
// largest colour.
std::array<double, 4> gmcyResponse(const dngtest::Dng& d, const std::array<double, 3>& xyz)
{
    const double d65[3] = {0.95047, 1.0, 1.08883};
    double scale = 0;
    std::array<double, 4> v{};
    for (int r = 0; r < 4; ++r) {
        double white = 0;
        for (int c = 0; c < 3; ++c) {
            white += d.colorMatrix4[size_t(r * 3 + c)] * d65[c];
            v[size_t(r)] += d.colorMatrix4[size_t(r * 3 + c)] * xyz[size_t(c)];
        }
        scale = std::max(scale, white);
    }
    for (double& x : v)
        x /= scale;
    return v;
}

// Linear sRGB of XYZ (D65), the matrix of IEC 61966-2-1.
std::array<double, 3> linearSrgbOf(const std::array<double, 3>& xyz)
{
    static const double xyzToSrgb[3][3] = {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
    std::array<double, 3> e{};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            e[size_t(c)] += xyzToSrgb[c][k] * xyz[size_t(k)];
    return e;
}

}  // namespace

// Bands of known colours (XYZ, shot under D65) on the four-colour sensor: the mean of each band's
// inside is the colour's linear sRGB (IEC 61966-2-1 matrix) within 5 %. (dcraw_emu is no oracle
// here: for a four-colour DNG it leaves the colours in camera space.)
TEST(RawFormat, FourColourPatchesComeOutAsTheirColours)
{
    const std::array<double, 3> bands[] = {{{0.19, 0.2, 0.218}},  // grey
                                           {{0.21, 0.13, 0.06}},  // orange
                                           {{0.12, 0.21, 0.08}},  // green
                                           {{0.14, 0.1, 0.4}},    // blue
                                           {{0.3, 0.2, 0.25}}};   // pink
    const int bandWidth = 32, width = bandWidth * 5, height = 48;
    // the whole frame, and an active area at odd margins, from whose corner the pattern counts:
    // LibRaw takes the visible area from the next even row and column (159 x 47 here) and gives
    // its pattern from there (Y C / M G), which the development reads as it is
    for (const std::array<int, 2> margin : {std::array<int, 2>{{0, 0}}, std::array<int, 2>{{1, 3}}}) {
        SCOPED_TRACE(testing::Message() << "top " << margin[0] << " left " << margin[1]);
        const int top = margin[0], left = margin[1];
        const int rawWidth = width + (left ? left + 2 : 0), rawHeight = height + (top ? top + 1 : 0);
        dngtest::Dng d = dngtest::gmcyMosaic(rawWidth, rawHeight, {});
        if (top || left)
            d.activeArea = {uint32_t(top), uint32_t(left), uint32_t(top + height), uint32_t(left + width)};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int r = (y & 1) * 2 + (x & 1), b = x / bandWidth;
                const double v = gmcyResponse(d, bands[b])[size_t(r)];
                ASSERT_GT(v, 0.0);
                d.samples[size_t(y + top) * size_t(rawWidth) + size_t(x + left)] =
                    uint16_t(d.black + v * (d.white - d.black) + 0.5);
            }
        QTemporaryDir dir;
        const QString path = writeTemp(dir, "bands.dng", dngtest::makeDng(d));
        const Rgb16 ours = developedLinear(path);
        ASSERT_EQ(QSize(ours.width, ours.height), identifiedSize(path));
        for (int b = 0; b < 5; ++b) {
            const int x0 = b * bandWidth + 8, x1 = (b + 1) * bandWidth - 8;
            const auto a = meanOf(ours, x0, 8, x1, height - 8);
            const std::array<double, 3> e = linearSrgbOf(bands[b]);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(a[size_t(c)], e[size_t(c)], 0.05 * std::max(e[size_t(c)], 0.2))
                    << "band " << b << " channel " << c;
        }
    }
}

// The same bands as a linear (demosaiced) file of the four colours, four samples a pixel: each
// band comes out as the colour's linear sRGB within 5 %, flat across the band.
TEST(RawFormat, FourColourLinearFileComesOutAsItsColours)
{
    const std::array<double, 3> bands[] = {{{0.19, 0.2, 0.218}},  // grey
                                           {{0.21, 0.13, 0.06}},  // orange
                                           {{0.12, 0.21, 0.08}},  // green
                                           {{0.14, 0.1, 0.4}}};   // blue
    const int bandWidth = 24, width = bandWidth * 4, height = 40;
    dngtest::Dng d = dngtest::gmcyMosaic(width, height, {});
    d.samplesPerPixel = 4;
    d.samples.assign(size_t(width) * size_t(height) * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int r = 0; r < 4; ++r) {
                const double v = gmcyResponse(d, bands[x / bandWidth])[size_t(r)];
                d.samples[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(r)] =
                    uint16_t(d.black + v * (d.white - d.black) + 0.5);
            }
    QTemporaryDir dir;
    const QString path = writeTemp(dir, "linear4.dng", dngtest::makeDng(d));
    ASSERT_TRUE(QString::fromLatin1(formattest::runTool("raw-identify", {"-v", path}).out).contains("Raw colors: 4"));
    const Rgb16 ours = developedLinear(path);
    ASSERT_EQ(QSize(ours.width, ours.height), QSize(width, height));
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(testing::Message() << "band " << b);
        const int x0 = b * bandWidth + 2, x1 = (b + 1) * bandWidth - 2;
        const auto a = meanOf(ours, x0, 2, x1, height - 2);
        const std::array<double, 3> e = linearSrgbOf(bands[b]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[size_t(c)], e[size_t(c)], 0.05 * std::max(e[size_t(c)], 0.2)) << "channel " << c;
        for (int y = 2; y < height - 2; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(ours.at(x, y)[c] / 65535.0, a[size_t(c)], 2 / 65535.0) << x << ", " << y;
    }
}
