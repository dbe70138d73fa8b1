// Radiance files of outside writers (OpenCV, ImageMagick and byte layouts made by hand) against
// the pictures those writers' own decoders or the Radiance formula give, damaged variants of
// them, and our saves read back by OpenCV and ImageMagick.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "hdr_test_support.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/hdr/FileFormatHDR.h"
#include "formats/hdr/detail/HdrFileStruct.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

const QString kScript = QStringLiteral(ORVEX_SOURCE_DIR "/tests/formats/hdr/outside/make_hdr_files.py");

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<float> rgb;
};

// width, height, then R G B floats per pixel, as the script writes them
Picture readPicture(const QString& path)
{
    const QByteArray b = formattest::readFile(path);
    Picture p;
    if (b.size() < 8)
        return p;
    std::memcpy(&p.width, b.constData(), 4);
    std::memcpy(&p.height, b.constData() + 4, 4);
    p.rgb.resize((size_t(b.size()) - 8) / 4);
    std::memcpy(p.rgb.data(), b.constData() + 8, p.rgb.size() * 4);
    return p;
}

Picture pictureOf(const PixelPlane& plane)
{
    static const ChannelId rgb[] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, -1};
    Picture p;
    p.width = plane.width();
    p.height = plane.height();
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    tGetData(plane, plane.rect(), p.rgb.data(), 0, PixelFormat(rgb, ChannelF32));
    return p;
}

using hdrtest::decodeRaw;
using Decoded = hdrtest::Raw;

// OpenCV's decoder gives mantissa × F, ours the middle of the step, (mantissa + 0.5) × F, and
// ImageMagick's writer may round where ours truncates: each sample is allowed one step of its
// pixel's exponent, at most 1/128 of the pixel's largest sample.
int countMismatches(const Picture& ours, const Picture& expected)
{
    if (ours.width != expected.width || ours.height != expected.height || ours.rgb.size() != expected.rgb.size())
        return -1;
    int bad = 0;
    for (size_t p = 0; p < ours.rgb.size() / 3; ++p) {
        const float* e = &expected.rgb[p * 3];
        const double step = std::max({e[0], e[1], e[2]}) / 128.0;
        for (int c = 0; c < 3; ++c)
            if (!(std::abs(double(ours.rgb[p * 3 + c]) - double(e[c])) <= step + 1e-37)) {
                if (++bad <= 3)
                    ADD_FAILURE() << "pixel " << p % size_t(ours.width) << "," << p / size_t(ours.width) << " channel " << c
                                  << ": " << ours.rgb[p * 3 + c] << " against " << e[c];
            }
    }
    return bad;
}

class HdrOutsideFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        const formattest::ToolRun r = formattest::runTool("/usr/bin/python3", {kScript, s_dir->path()});
        s_made = r.exitCode == 0;
        if (!s_made)
            s_why = r.err;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_made) << "python3 with numpy and OpenCV, ImageMagick (scripts/install-deps): " << s_why.toStdString(); }

    static QString file(const QString& name) { return s_dir->filePath(name); }

    static QTemporaryDir* s_dir;
    static bool s_made;
    static QByteArray s_why;
};

QTemporaryDir* HdrOutsideFiles::s_dir = nullptr;
bool HdrOutsideFiles::s_made = false;
QByteArray HdrOutsideFiles::s_why;

const char* const kGoodFiles[] = {
    "opencv-rle",          "opencv-narrow-flat",     "opencv-wide-flat",  "imagemagick-rle",
    "imagemagick-narrow",  "flat-no-format",         "rle-exposure-colorcorr", "rle-xyze",
    "long-header-line",    "rle-literal-128",        "flat-trailing-newline",  "rle-plusY-plusX",
    "rle-minusY-minusX",   "rle-plusX-minusY",       "flat-minusX-plusY",
};

TEST_F(HdrOutsideFiles, EachFileGivesThePictureItsWriterMeant)
{
    for (const char* name : kGoodFiles) {
        SCOPED_TRACE(name);
        const Decoded d = decodeRaw(formattest::readFile(file(QString::fromLatin1(name) + ".hdr")));
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        EXPECT_EQ(countMismatches(pictureOf(d.plane), readPicture(file(QString::fromLatin1(name) + ".f32"))), 0);
    }
}

// Loaded as the editor loads them, the pictures land in 0..1 by a tone step that keeps the order
// of the samples, with full transparency; their thumbnails are drawn.
TEST_F(HdrOutsideFiles, LoadingKeepsTheOrderOfTheSamples)
{
    for (const char* name : kGoodFiles) {
        SCOPED_TRACE(name);
        const QString path = file(QString::fromLatin1(name) + ".hdr");
        const Decoded raw = decodeRaw(formattest::readFile(path));
        ASSERT_TRUE(raw.ok) << raw.error.toStdString();
        FileFormatHDR format;
        QFile dev(path);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata(new MetaData());
        ASSERT_TRUE(format.LoadPlane(&dev, plane, profile, metadata, nullptr, nullptr)) << format.GetLastError().toStdString();
        const Picture before = pictureOf(raw.plane), after = pictureOf(plane);
        ASSERT_EQ(after.width, before.width);
        ASSERT_EQ(after.height, before.height);
        std::vector<size_t> order(before.rgb.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before.rgb[a] < before.rgb[b]; });
        for (size_t k = 0; k < order.size(); ++k) {
            const float v = after.rgb[order[k]];
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
            if (k > 0)
                ASSERT_LE(after.rgb[order[k - 1]], v) << before.rgb[order[k - 1]] << " and " << before.rgb[order[k]];
        }
        static const ChannelId alpha[] = {ChannelIds::Alpha, -1};
        std::vector<float> a(size_t(plane.width()) * size_t(plane.height()));
        tGetData(plane, plane.rect(), a.data(), 0, PixelFormat(alpha, ChannelF32));
        EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](float x) { return x == 1.0f; }));
        QImage thumb;
        ASSERT_TRUE(format.LoadThumbnail(&dev, &thumb, 64, nullptr)) << format.GetLastError().toStdString();
        EXPECT_FALSE(thumb.isNull());
    }
}

// Opened as the editor opens a file, under the Radiance names .hdr and .pic and under none.
TEST_F(HdrOutsideFiles, TheManagerOpensThemByContent)
{
    const QByteArray bytes = formattest::readFile(file("opencv-rle.hdr"));
    for (const char* name : {"copy.hdr", "copy.pic", "copy", "copy.png"}) {
        SCOPED_TRACE(name);
        const QString path = file(QString::fromLatin1(name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        const formattest::Loaded loaded = formattest::loadThroughManager(path);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_EQ(loaded.plane.width(), 49);
        EXPECT_EQ(loaded.plane.height(), 33);
        EXPECT_EQ(loaded.value("/TMP/FileHints", "FileFormat").toString(), "HDR");
    }
}

// The files cut or spoiled at the places a reader can overrun: each is refused with the
// format's message, never read as a picture, whatever its damage.
TEST_F(HdrOutsideFiles, DamagedCopiesAreRefused)
{
    const QByteArray rle = formattest::readFile(file("opencv-rle.hdr"));
    const QByteArray flat = formattest::readFile(file("opencv-wide-flat.hdr"));
    const int data = rle.indexOf("\n-Y 33 +X 49\n") + 13;
    ASSERT_GT(data, 13);
    QByteArray runPast = rle;
    runPast[data + 4] = char(0xFF);  // a run of 127 on a scanline of 49
    QByteArray literalPast = rle;
    literalPast[data + 4] = char(100);
    QByteArray zeroCount = rle;
    zeroCount[data + 4] = 0;
    QByteArray otherLength = rle;
    otherLength[data + 3] = char(200);
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"cut inside the first scanline", rle.left(data + 20)},
        {"cut inside the last scanline", rle.left(rle.size() - 5)},
        {"cut inside a run's value", rle.left(rle.size() - 1)},
        {"a run past the scanline's end", runPast},
        {"a literal past the scanline's end", literalPast},
        {"a zero count", zeroCount},
        {"a scanline header of another length", otherLength},
        {"a wide flat file cut by one pixel", flat.left(flat.size() - 4)},
        {"a wide flat file cut by one byte", flat.left(flat.size() - 1)},
        {"the header cut", rle.left(30)},
        {"sides the data cannot hold", QByteArray(rle).replace("-Y 33 +X 49", "-Y 32767 +X 32767")},
        {"a side past 2^31", QByteArray(rle).replace("-Y 33 +X 49", "-Y 33 +X 4294967345")},
        {"a negative side", QByteArray(rle).replace("-Y 33 +X 49", "-Y 33 +X -49")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decodeRaw(c.bytes);
        EXPECT_FALSE(d.ok);
        EXPECT_FALSE(d.error.isEmpty());
    }
}

bool save(const PixelPlane& plane, const QString& path)
{
    FileFormatHDR format;
    SaveOptionsPtr options = format.CreateSaveOptions(2, -3, plane.size(), 0, 0, QString());
    options->plane = plane;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    options->device = &out;
    return format.Save(options, nullptr);
}

// Our saves of the outside pictures (RLE from 8 pixels on, flat below) read back by OpenCV.
TEST_F(HdrOutsideFiles, OpenCvReadsOurSavesAsThePicture)
{
    for (const char* name : {"opencv-rle", "opencv-narrow-flat", "imagemagick-narrow", "rle-plusX-minusY", "rle-literal-128"}) {
        SCOPED_TRACE(name);
        const Decoded d = decodeRaw(formattest::readFile(file(QString::fromLatin1(name) + ".hdr")));
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        const QString saved = file(QString::fromLatin1(name) + "-ours.hdr");
        ASSERT_TRUE(save(d.plane, saved));
        const QString back = file(QString::fromLatin1(name) + "-ours.f32");
        const formattest::ToolRun r = formattest::runTool("/usr/bin/python3", {kScript, "--decode", saved, back});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(countMismatches(readPicture(back), pictureOf(d.plane)), 0);
    }
}

// ImageMagick reads our save of its own file as it reads that file.
TEST_F(HdrOutsideFiles, ImageMagickReadsOurSaveOfItsFileAsItsOwn)
{
    for (const char* name : {"imagemagick-rle", "imagemagick-narrow"}) {
        SCOPED_TRACE(name);
        const QString theirs = file(QString::fromLatin1(name) + ".hdr");
        const Decoded d = decodeRaw(formattest::readFile(theirs));
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        const QString saved = file(QString::fromLatin1(name) + "-ours.hdr");
        ASSERT_TRUE(save(d.plane, saved));
        QByteArray pixels[2];
        int w[2] = {}, h[2] = {};
        for (int k = 0; k < 2; ++k) {
            const formattest::ToolRun r = formattest::runTool("convert", {k ? saved : theirs, "-depth", "8", "ppm:-"});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            int channels = 0;
            ASSERT_TRUE(formattest::parsePnm(r.out, w[k], h[k], channels, pixels[k]));
        }
        EXPECT_EQ(w[0], w[1]);
        EXPECT_EQ(h[0], h[1]);
        // one RGBE step of truncation on our side, seen through ImageMagick's sRGB encoding
        EXPECT_LE(formattest::largestDifference(pixels[0], pixels[1]), 2);
    }
}

}  // namespace
