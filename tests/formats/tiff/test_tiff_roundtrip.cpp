// The TIFF writer: 8-bit, 16-bit and float planes in strips or tiles, chunky or planar, with each
// compression, read back bit for bit by our reader, decoded by libtiff to the same samples,
// passed by tiffinfo without a warning and equal (tiffcmp) to libtiff's own copy of the file.
#include "formats/format_test_support.h"
#include "formats/tiff/tiff_oracle.h"

#include "formats/framework/BandTransfer.h"
#include "formats/tiff/detail/TiffFileStruct.h"
#include "storage/ChannelId.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

namespace {

struct Case
{
    ChannelType type;
    bool tiled;
    bool planar;
    int compression;
};

std::string caseName(const Case& c)
{
    const char* type = c.type == ChannelU8 ? "u8" : c.type == ChannelU16 ? "u16" : "f32";
    return std::string(type) + (c.tiled ? "_tiles" : "_strips") + (c.planar ? "_planar" : "_chunky") + "_c" +
           std::to_string(c.compression);
}

// RGB and alpha with smooth areas (that predictors and LZW shrink) and noise (that they do not).
PixelPlane makePlane(ChannelType type, int w, int h)
{
    PixelPlane plane(0x201Cu, type, ISize(w, h));
    const PixelFormat format = plane.pixelFormat(ChannelMasks::RegionIds);
    std::mt19937 rng(7);
    const size_t n = size_t(w) * h * 4;
    std::vector<quint8> u8(n);
    std::vector<quint16> u16(n);
    std::vector<float> f32(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t p = i / 4, x = p % size_t(w), y = p / size_t(w);
        const bool noisy = x > size_t(w) * 3 / 4;
        const quint32 r = rng();
        const quint32 smooth = quint32(x * 9 + y * 5 + (i % 4) * 40);
        u8[i] = quint8(noisy ? r : smooth);
        u16[i] = quint16(noisy ? r : smooth * 257);
        f32[i] = noisy ? float(r % 100000) / 99999.0f : float(smooth % 1000) / 999.0f;
    }
    const void* data = type == ChannelU8 ? static_cast<const void*>(u8.data())
                       : type == ChannelU16 ? static_cast<const void*>(u16.data())
                                            : static_cast<const void*>(f32.data());
    const int es = type == ChannelU8 ? 1 : type == ChannelU16 ? 2 : 4;
    PlaneBandWriter writer(plane, format);
    writer.Write(plane.rect(), data, w * 4 * es);
    writer.Flush();
    return plane;
}

void writeFile(const QString& path, const PixelPlane& plane, const Case& c)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    TiffWriteSettings s;
    s.compression = c.compression;
    s.predictor = c.type == ChannelF32 ? 3 : 2;
    s.tiled = c.tiled;
    s.planar = c.planar;
    s.tileSide = 32;
    s.rowsPerStrip = 7;
    s.alpha = true;
    TiffFileStruct tiff(&file);
    tiff.WriteImage(plane, s, nullptr);
}

class TiffRoundTrip : public ::testing::TestWithParam<Case>
{
};

TEST_P(TiffRoundTrip, ReadsBackExactlyAndLibtiffAgrees)
{
    const Case c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ours = dir.filePath("ours.tif"), copy = dir.filePath("copy.tif");
    // sides that are no multiple of the strip or tile size
    const PixelPlane original = makePlane(c.type, 83, 45);
    writeFile(ours, original, c);

    PixelPlane back;
    const QString error = formattest::errorOf([&] { tifftest::decodeFile(ours, back); });
    ASSERT_EQ(error, QStringLiteral("(no error)"));
    int k = 0, kb = 0;
    const std::vector<double> want = tifftest::planeValues(original, k);
    const std::vector<double> got = tifftest::planeValues(back, kb);
    ASSERT_EQ(k, kb);
    ASSERT_EQ(back.commonType(), c.type);
    EXPECT_TRUE(std::memcmp(want.data(), got.data(), want.size() * sizeof(double)) == 0);

    tifftest::Reference ref;
    QString why;
    ASSERT_TRUE(tifftest::runOracle(ours, ref, why)) << why.toStdString();
    ASSERT_EQ(ref.samples.size(), want.size());
    // 8- and 16-bit samples are stored as they are; floats keep their bits
    const auto diff = std::mismatch(want.begin(), want.end(), ref.samples.begin());
    EXPECT_TRUE(diff.first == want.end()) << "sample " << (diff.first - want.begin()) << ": libtiff "
                                          << *diff.second << ", written " << *diff.first;

    const formattest::ToolRun info = formattest::runTool("tiffinfo", {"-D", ours});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.err.isEmpty()) << info.err.toStdString();

    const QString scheme = c.compression == 5 ? "lzw" : c.compression == 8 ? "zip" : c.compression == 32773 ? "packbits" : "none";
    const formattest::ToolRun cp = formattest::runTool("tiffcp", {"-c", scheme, ours, copy});
    ASSERT_EQ(cp.exitCode, 0) << cp.err.toStdString();
    const formattest::ToolRun cmp = formattest::runTool("tiffcmp", {ours, copy});
    EXPECT_EQ(cmp.exitCode, 0) << cmp.out.toStdString();
}

// Float samples go into the file within 0..1 (NaN as it is), as libtiff reads them back; an
// empty plane writes no strip and does not fail.
TEST(TiffWriter, FloatSamplesAreWrittenWithinUnitRangeAndAnEmptyPlaneWritesNoStrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clamped.tif");
    PixelPlane plane(0x2002u, ChannelF32, ISize(3, 2));
    const float samples[] = {1.5f, -0.5f, 0.25f, std::nanf(""), 3.0f, 0.75f, -0.0f, 1.0f, 1e30f, 0.5f, 2.0f, 0.0f};
    PlaneBandWriter writer(plane, plane.pixelFormat(ChannelMasks::RegionIds));
    writer.Write(plane.rect(), samples, 3 * 2 * 4);
    writer.Flush();
    Case c{ChannelF32, false, false, 1};
    writeFile(path, plane, c);
    tifftest::Reference ref;
    QString why;
    ASSERT_TRUE(tifftest::runOracle(path, ref, why)) << why.toStdString();
    const double want[] = {1, 0, 0.25, NAN, 1, 0.75, 0, 1, 1, 0.5, 1, 0};
    ASSERT_EQ(ref.samples.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(ref.samples[i])) << i;
        else
            EXPECT_EQ(ref.samples[i], want[i]) << i;

    for (const ISize size : {ISize(0, 4), ISize(4, 0)}) {
        PixelPlane empty(0x2002u, ChannelU8, size);
        const QString emptyPath = dir.filePath("empty.tif");
        EXPECT_EQ(formattest::errorOf([&] { writeFile(emptyPath, empty, {ChannelU8, false, false, 5}); }),
                  QStringLiteral("(no error)"));
    }
}

// The strip and tile tables as tifffile reads them: strips of the rows asked for (the last one
// shorter), planar chunks channel by channel in the file, no Predictor tag unless asked for, and
// Lab a and b stored signed (8-bit pixel 200, 128, 0 as 200, 0, 128; 16-bit b 32768 as 0).
TEST(TiffWriter, StripsAndTilesAreLaidOutAsTiffReadersExpect)
{
    QTemporaryDir dir;
    const char* script =
        "import sys, tifffile\n"
        "p = tifffile.TiffFile(sys.argv[1]).pages[0]\n"
        "t = p.tags\n"
        "off = list(p.dataoffsets); cnt = list(p.databytecounts)\n"
        "print(len(off), ','.join(map(str, cnt)), int(off == sorted(off)), int('Predictor' in t))\n"
        "print(' '.join(str(v) for v in p.asarray().reshape(-1)[:8]))\n";
    const auto layout = [&](const QString& path) {
        const formattest::ToolRun run = formattest::runTool("/usr/bin/python3", {"-c", script, path});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.out.trimmed().split('\n');
    };
    const auto write = [&](const QString& path, const PixelPlane& plane, bool planar, bool tiled) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        TiffWriteSettings s;
        s.compression = 1;
        s.rowsPerStrip = 4;
        s.planar = planar;
        s.tiled = tiled;
        s.tileSide = 16;
        TiffFileStruct(&file).WriteImage(plane, s, nullptr);
    };
    const QString rgb = dir.filePath("rgb.tif");
    write(rgb, makePlane(ChannelU8, 5, 10), true, false);
    EXPECT_EQ(layout(rgb).value(0), QStringLiteral("9 20,20,10,20,20,10,20,20,10 1 0"));
    const QString tiles = dir.filePath("tiles.tif");
    write(tiles, makePlane(ChannelU16, 20, 10), false, true);
    EXPECT_EQ(layout(tiles).value(0), QStringLiteral("2 1536,1536 1 0"));

    PixelPlane lab(0x2E00u, ChannelU8, ISize(2, 1));
    const quint8 lab8[] = {200, 128, 0, 255, 50, 77, 255, 255};
    PlaneBandWriter(lab, lab.pixelFormat(ChannelMasks::RegionIds)).Write(lab.rect(), lab8, 8);
    const QString labPath = dir.filePath("lab.tif");
    write(labPath, lab, false, false);
    EXPECT_EQ(layout(labPath).value(1), QStringLiteral("200 0 128 50 205 127"));
    PixelPlane lab16(0x2E00u, ChannelU16, ISize(1, 1));
    const quint16 lab16Values[] = {1000, 32768 + 5, 32768, 65535};
    PlaneBandWriter(lab16, lab16.pixelFormat(ChannelMasks::RegionIds)).Write(lab16.rect(), lab16Values, 8);
    const QString lab16Path = dir.filePath("lab16.tif");
    write(lab16Path, lab16, false, false);
    EXPECT_EQ(layout(lab16Path).value(1), QStringLiteral("1000 5 0"));
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (ChannelType t : {ChannelU8, ChannelU16, ChannelF32})
        for (bool tiled : {false, true})
            for (bool planar : {false, true})
                for (int comp : {1, 5, 8, 32773})
                    cases.push_back({t, tiled, planar, comp});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffRoundTrip, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return caseName(info.param); });

}  // namespace

// A file with associated (premultiplied) alpha reads as the straight colour of the same picture
// stored with unassociated alpha, within what premultiplied storage can hold (half a step of the
// stored colour, scaled up by 1 / alpha); written back, it is unassociated alpha with those
// samples, as libtiff reads it.
TEST(TiffWriter, AssociatedAlphaIsReadStraightAndWrittenUnassociated)
{
    PixelPlane associated, unassociated;
    tifftest::decodeFile(formattest::testdata("tiff/made/rgba8-associated-lzw.tif"), associated);
    tifftest::decodeFile(formattest::testdata("tiff/made/rgba8-unassociated-lzw.tif"), unassociated);
    int k = 0, ku = 0;
    const std::vector<double> got = tifftest::planeValues(associated, k);
    const std::vector<double> want = tifftest::planeValues(unassociated, ku);
    ASSERT_EQ(k, 4);
    ASSERT_EQ(got.size(), want.size());
    int bad = 0, partly = 0;
    for (size_t p = 0; p < got.size(); p += 4) {
        const double a = want[p + 3];
        EXPECT_EQ(got[p + 3], a) << "pixel " << p / 4;
        if (a == 0 || a == 255)
            continue;
        ++partly;
        for (int c = 0; c < 3; ++c)
            if (std::fabs(got[p + size_t(c)] - want[p + size_t(c)]) > 255 / (2 * a) + 1 && ++bad <= 5)
                ADD_FAILURE() << "pixel " << p / 4 << " channel " << c << ": " << got[p + size_t(c)] << " != "
                              << want[p + size_t(c)] << " at alpha " << a;
    }
    EXPECT_GT(partly, 100);

    QTemporaryDir dir;
    const QString path = dir.filePath("straight.tif");
    writeFile(path, associated, {ChannelU8, false, false, 5});
    tifftest::Reference ref;
    QString why;
    ASSERT_TRUE(tifftest::runOracle(path, ref, why)) << why.toStdString();
    EXPECT_FALSE(ref.associated);
    EXPECT_TRUE(ref.samples == got);
}
