// Strips larger than the decoder's band: the codecs' streams read a part at a time give the bytes
// of the whole chunk, and a one-strip image that tiffcp wrote in every codec decodes to its
// samples without a buffer of the strip's decoded size, with its preview beside it or not, and
// reduced (the largest allocation of the decode is watched through the program's operator new).
#include "formats/format_test_support.h"
#include "formats/tiff/tiff_oracle.h"

#include "formats/tiff/detail/TiffChunkStream.h"
#include "formats/tiff/detail/TiffCodecs.h"
#include "formats/tiff/detail/TiffFileStruct.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace {

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

}  // namespace

void* operator new(size_t n)
{
    if (g_watching.load(std::memory_order_relaxed)) {
        size_t seen = g_largest.load(std::memory_order_relaxed);
        while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
        }
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

namespace {

// Runs of one value and stretches of noise, as photographs and drawings mix them.
std::vector<quint8> mixedBytes(size_t n)
{
    std::mt19937 rng(7);
    std::vector<quint8> v(n);
    for (size_t i = 0; i < n;) {
        const size_t len = std::min<size_t>(n - i, 1 + rng() % 3000);
        const bool run = rng() & 1;
        const quint8 value = quint8(rng());
        for (size_t j = 0; j < len; ++j)
            v[i + j] = run ? value : quint8(rng());
        i += len;
    }
    return v;
}

std::vector<quint8> streamed(quint32 compression, const std::vector<quint8>& in, size_t total)
{
    TiffChunkStream stream(compression, in.data(), in.size());
    std::vector<quint8> out(total + 70000);
    const size_t steps[] = {1, 3, 17, 4096, 65537, 250};
    size_t at = 0;
    for (int i = 0; at < total; ++i) {
        const size_t want = std::min(steps[i % 6], out.size() - at);
        const size_t got = stream.Read(out.data() + at, want);
        at += got;
        if (got < want)
            break;
    }
    out.resize(at);
    return out;
}

TEST(TiffChunkStream, ReadsOfAnySizeGiveTheBytesOfTheWholeChunk)
{
    const std::vector<quint8> data = mixedBytes(3 << 20);
    for (quint32 compression : {1u, 5u, 8u, 32773u}) {
        SCOPED_TRACE(compression);
        std::vector<quint8> encoded;
        TiffCodecs::EncodeChunk(compression, data.data(), data.size(), encoded, 6, 7001);
        EXPECT_EQ(streamed(compression, encoded, data.size() + 1000), data);
        // a stream cut short gives what the whole-chunk decoder gives of it
        encoded.resize(encoded.size() / 2);
        std::vector<quint8> whole(data.size());
        whole.resize(TiffCodecs::DecodeChunk(compression, encoded.data(), encoded.size(), whole.data(), whole.size()));
        EXPECT_EQ(streamed(compression, encoded, data.size()), whole);
    }
    // codes beyond the table are refused
    const std::vector<quint8> bad = {0x80, 0x4B, 0x00};
    EXPECT_EQ(formattest::errorOf([&] { streamed(5, bad, 100); }), QStringLiteral("Read error!"));
}

struct Image
{
    quint32 width, height, spp, bps, format;
    std::vector<quint8> data;
};

// Gradients with a little noise: large in samples, small once compressed.
Image gradient(quint32 w, quint32 h, quint32 spp, quint32 bps)
{
    Image im{w, h, spp, bps, bps == 32 ? 3u : 1u, std::vector<quint8>(size_t(w) * h * spp * bps / 8)};
    std::mt19937 rng(3);
    for (size_t i = 0; i < size_t(w) * h * spp; ++i) {
        const size_t x = i / spp % w, y = i / spp / w;
        const double v = double(x + 2 * y + (rng() & 3)) / double(w + 2 * h + 3);
        if (bps == 8) {
            im.data[i] = quint8(v * 255);
        } else {
            const float f = float(v);
            std::memcpy(im.data.data() + i * 4, &f, 4);
        }
    }
    return im;
}

// The plane holds the image's samples at every g-th column of every g-th row.
void expectSamples(const Image& im, const PixelPlane& plane, quint32 g)
{
    const quint32 w = (im.width + g - 1) / g, h = (im.height + g - 1) / g;
    int k = 0;
    const std::vector<double> got = tifftest::planeValues(plane, k);
    ASSERT_EQ(got.size(), size_t(w) * h * size_t(k)) << "at 1/" << g;
    int bad = 0;
    for (size_t p = 0; p < size_t(w) * h && bad < 5; ++p)
        for (quint32 c = 0; c < im.spp; ++c) {
            const size_t i = ((p / w * g) * im.width + p % w * g) * im.spp + c;
            double want;
            if (im.bps == 8) {
                want = im.data[i];
            } else {
                float f;
                std::memcpy(&f, im.data.data() + i * 4, 4);
                want = f;
            }
            if (got[p * size_t(k) + c] != want && ++bad <= 5)
                ADD_FAILURE() << "at 1/" << g << " sample " << i << ": " << got[p * size_t(k) + c] << " != " << want;
        }
}

TEST(TiffLargeStrips, AOneStripImageOfEveryCodecDecodesInBands)
{
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffcp")));
    QTemporaryDir dir;
    // 11.5 MB and 9.6 MB strips, beyond the 8 MB band
    const Image images[] = {gradient(2400, 1600, 3, 8), gradient(1600, 1500, 1, 32)};
    for (const Image& im : images) {
        const QString source = dir.filePath(QStringLiteral("plain-%1.tif").arg(im.bps));
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(tifftest::plainTiff(im.width, im.height, im.spp, im.bps, im.format, im.data));
        out.close();
        const QString predictor = im.bps == 32 ? QStringLiteral(":3") : QStringLiteral(":2");
        for (const QString& codec : {QStringLiteral("none"), QStringLiteral("lzw"), QStringLiteral("lzw") + predictor,
                                     QStringLiteral("zip") + predictor, QStringLiteral("packbits")}) {
            SCOPED_TRACE((codec + " " + QString::number(im.bps)).toStdString());
            const QString path = dir.filePath(QStringLiteral("strip.tif"));
            QFile::remove(path);
            const formattest::ToolRun cp = formattest::runTool(
                QStringLiteral("tiffcp"), {"-c", codec, "-r", QString::number(im.height), source, path});
            ASSERT_EQ(cp.exitCode, 0) << cp.err.toStdString();
            // alone, with a preview beside it (1/4 and 1/2 of these sizes at the loader's side),
            // and alone at 1/3
            for (const int mode : {0, 1, 2}) {
                const bool withPreview = mode == 1;
                const quint32 factor = mode == 2 ? 3 : 1;
                PixelPlane plane, preview;
                g_largest = 0;
                g_watching = true;
                const QString error = formattest::errorOf([&] {
                    if (!withPreview) {
                        tifftest::decodeFile(path, plane, factor);
                        return;
                    }
                    QFile file(path);
                    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                    TiffFileStruct tiff(&file);
                    tiff.ReadHeader();
                    tiff.ReadConfiguration(0, 1);
                    tiff.ReadImageWithPreview(plane, preview, 512, nullptr);
                });
                g_watching = false;
                ASSERT_EQ(error, QStringLiteral("(no error)"));
                // the band, or the stored strip where it hardly compresses (read whole from the file)
                const size_t stored = size_t(QFileInfo(path).size());
                EXPECT_LE(g_largest.load(), std::max(size_t(9) << 20, stored + 65536)) << stored << " " << mode;
                expectSamples(im, plane, factor);
                if (withPreview)
                    expectSamples(im, preview, im.width / 4 >= 512 ? 4 : 2);
            }
        }
    }
}

// Each row of a one-strip image, decoded a band at a time, is a step of the progress and a point
// where the load stops when cancelled.
TEST(TiffLargeStrips, EachRowIsAProgressStepAndCanCancel)
{
    QTemporaryDir dir;
    const Image im = gradient(2400, 1600, 3, 8);  // 7200-byte rows: two bands of up to 1165 rows
    const QString source = dir.filePath(QStringLiteral("plain.tif")), path = dir.filePath(QStringLiteral("zip.tif"));
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(tifftest::plainTiff(im.width, im.height, im.spp, im.bps, im.format, im.data));
    out.close();
    ASSERT_EQ(formattest::runTool(QStringLiteral("tiffcp"), {"-c", "zip", "-r", "1600", source, path}).exitCode, 0);
    // the first row, a row of the first band, the last row of the first band, a row of the second
    for (int cancelAt : {0, 1, 700, 1165, 1400}) {
        tifftest::CountingProgress progress(cancelAt);
        PixelPlane plane;
        const QString error = formattest::errorOf([&] {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            TiffFileStruct tiff(&file);
            tiff.ReadHeader();
            tiff.ReadConfiguration(0, 1);
            tiff.ReadImage(plane, 1, &progress);
        });
        EXPECT_EQ(error, cancelAt ? QStringLiteral("Canceled by user") : QStringLiteral("(no error)"));
        EXPECT_EQ(progress.steps, cancelAt ? cancelAt : 1600);
    }
}

}  // namespace
